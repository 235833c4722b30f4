/*
 * Narrows a region down through four dependent combo boxes, each filled with the children of the
 * choice above it. PopupAt rebuilds the levels from a space-separated text and shows the window;
 * after that, each choice goes through levelChosen, which empties the lower levels and loads the
 * next one. A choice on the last level, or one without children, ends in Accept, which joins the
 * names, writes them to TargetControl and emits accepted. Each item carries its region's ID as
 * data, and that ID is the parent in the next query.
 */
#include "selexzqyunit.h"

#include "httpcomm.h"
#include "popupplace.h"
#include "sqlquote.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>

QPoint SeleXZQYPlace(const QSize &size, const QRect &anchor, const QRect &screen, const QRect &workArea)
{
    // left and right bound by the whole screen, as it always was; up and down by the work area
    const QRect room(screen.left(), workArea.top(), screen.width() - 3, workArea.height());
    return PopupPlace::place(size, anchor, room).topLeft();
}

TSeleXZQYForm::TSeleXZQYForm(QWidget *parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SeleXZQYForm"));
    setWindowTitle(QStringLiteral("选择行政区域"));
    setFixedSize(315, 62);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(3);
    for (int i = 0; i < 4; ++i) {
        auto *c = new QComboBox(this);
        c->setObjectName(QStringLiteral("ComboBox%1").arg(i + 1));
        c->setFixedWidth(153);
        c->setEnabled(false);
        grid->addWidget(c, i / 2, i % 2);
        m_levels[i] = c;
        // The activated signal comes only from the user's own choice, so the setCurrentIndex calls
        // in FillLevel and PopupAt do not run levelChosen.
        connect(c, &QComboBox::activated, this, [this, i] { levelChosen(i); });
    }
    ComboBox1 = m_levels[0];
    ComboBox2 = m_levels[1];
    ComboBox3 = m_levels[2];
    ComboBox4 = m_levels[3];
    // Regions live on the central service.
    Query = [](const QString &sql) -> std::optional<QList<QPair<int, QString>>> {
        const std::unique_ptr<TMyXML> xml = QueryToXml(sql, true);
        if (!xml || xml->Error)
            return std::nullopt;
        QList<QPair<int, QString>> rows;
        for (int i = 0; i < xml->RecordCount(); ++i)
            rows.append({xml->GetInt(i, QStringLiteral("ID"), 0), xml->GetStr(i, QStringLiteral("NameJC"), QString())});
        return rows;
    };
}

// Returns whether any rows came, which tells the callers if there is a deeper level. A failed
// query and an empty result look alike here: the box stays empty and disabled.
bool TSeleXZQYForm::FillLevel(QComboBox *combo, int parentId, QString select)
{
    // An empty name means keep the present choice, which must be read before clear wipes it.
    // Callers that want nothing preselected therefore pass "-" instead of an empty string.
    if (select.isEmpty())
        select = combo->currentText();
    combo->clear();
    const auto rows =
        Query ? Query(QStringLiteral("SELECT ID,NameJC FROM XZQuYu WHERE PID=%1 ORDER BY Sort").arg(Sql::num(parentId)))
              : std::nullopt;
    if (rows)
        for (const auto &r : *rows)
            combo->addItem(r.second, r.first);
    const bool came = combo->count() > 0;
    combo->setEnabled(came);
    // Adding the first item to an empty box selects it by itself; this replaces that selection,
    // and a name not found gives -1, which leaves the box blank.
    combo->setCurrentIndex(combo->findText(select));
    return came;
}

void TSeleXZQYForm::clearFrom(int level)
{
    for (int i = level; i < 4; ++i) {
        m_levels[i]->clear();
        m_levels[i]->setEnabled(false);
    }
}

void TSeleXZQYForm::PopupAt(const QString &text, const QRect &rect)
{
    QScreen *scr = QGuiApplication::screenAt(rect.topLeft());
    if (!scr)
        scr = QGuiApplication::primaryScreen();
    if (scr)
        move(SeleXZQYPlace(size(), rect, scr->geometry(), scr->availableGeometry()));
    // The top level is loaded once and kept between openings. After a failed query it is still
    // empty, so the next opening tries again.
    if (ComboBox1->count() == 0)
        FillLevel(ComboBox1, 0, QStringLiteral("-")); // nothing preselected yet
    const QStringList names = text.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 4);
    // For "A B", level 0 finds A and loads its children, level 1 finds B and loads the next list,
    // and level 2 has no name, so it stays open without a selection while level 3 is cleared.
    for (int i = 0; i < 4; ++i) {
        QComboBox *c = m_levels[i];
        const int idx = i < names.size() ? c->findText(names.at(i)) : -1;
        c->setCurrentIndex(idx);
        if (idx < 0) { // this level stays open for a choice; the ones below wait for it
            clearFrom(i + 1);
            break;
        }
        if (i < 3 && !FillLevel(m_levels[i + 1], c->itemData(idx).toInt(), names.value(i + 1, QStringLiteral("-")))) {
            clearFrom(i + 1);
            break;
        }
    }
    show();
}

void TSeleXZQYForm::levelChosen(int level)
{
    QComboBox *c = m_levels[level];
    if (level == 3 || c->currentIndex() < 0) {
        Accept();
        return;
    }
    clearFrom(level + 1);
    // No rows below means the choice is complete as it stands; otherwise the window stays open for
    // the next level.
    if (!FillLevel(m_levels[level + 1], c->currentData().toInt(), QStringLiteral("-")))
        Accept();
}

QString TSeleXZQYForm::RegionText() const
{
    QStringList parts;
    // Blank levels are skipped, so two chosen levels give "A B", the form that PopupAt splits
    // again.
    for (QComboBox *c : m_levels)
        if (!c->currentText().isEmpty())
            parts << c->currentText();
    return parts.join(QLatin1Char(' '));
}

void TSeleXZQYForm::Accept()
{
    const QString region = RegionText();
    setWindowTitle(region);
    if (TargetControl)
        TargetControl->setProperty("text", region);
    hide();
    emit accepted(region);
}

bool TSeleXZQYForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowDeactivate && isVisible())
        hide(); // losing activation closes without accepting
    return QWidget::event(e);
}
