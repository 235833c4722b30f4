#include "layoutcheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>

namespace {
int textWidth(const QWidget *w, const QString &text)
{
    int width = 0;
    for (const QString &line : QString(text).remove(QLatin1Char('&')).split(QLatin1Char('\n')))
        width = qMax(width, w->fontMetrics().horizontalAdvance(line));
    return width;
}

// Parents whose children Qt places itself (frames, editors, scroll bars, stacked pages).
bool ownsItsChildren(const QWidget *w)
{
    return qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QTabWidget *>(w) || qobject_cast<const QStackedWidget *>(w) ||
           qobject_cast<const QTabBar *>(w) || qobject_cast<const QAbstractButton *>(w);
}

// Qt's own button texts as they read without its Chinese translations.
bool englishStandardText(const QString &text)
{
    static const QStringList english = {
        QStringLiteral("OK"),     QStringLiteral("Cancel"),   QStringLiteral("Open"),       QStringLiteral("Save"),
        QStringLiteral("Close"),  QStringLiteral("Yes"),      QStringLiteral("No"),         QStringLiteral("Apply"),
        QStringLiteral("Reset"),  QStringLiteral("Help"),     QStringLiteral("Discard"),    QStringLiteral("Abort"),
        QStringLiteral("Retry"),  QStringLiteral("Ignore"),   QStringLiteral("Yes to All"), QStringLiteral("No to All"),
        QStringLiteral("Choose"), QStringLiteral("Look in:"), QStringLiteral("File name:")};
    return english.contains(QString(text).remove(QLatin1Char('&')).trimmed());
}

void checkTexts(const QWidget *w, QStringList &faults)
{
    if (auto *l = qobject_cast<const QLabel *>(w)) {
        if (englishStandardText(l->text()))
            faults << QStringLiteral("label %1 in English: \"%2\"").arg(WidgetPlace(l), l->text());
        if (l->wordWrap() || l->textFormat() == Qt::RichText || l->text().isEmpty() || !l->pixmap().isNull())
            return;
        const QRect r = l->contentsRect();
        if (textWidth(l, l->text()) > r.width() || l->fontMetrics().height() > r.height())
            faults << QStringLiteral("label %1 too small for \"%2\"").arg(WidgetPlace(l), l->text());
    } else if (auto *b = qobject_cast<const QPushButton *>(w)) {
        if (englishStandardText(b->text()))
            faults << QStringLiteral("button %1 in English: \"%2\"").arg(WidgetPlace(b), b->text());
        if (!b->text().isEmpty() && textWidth(b, b->text()) > b->width() - 4)
            faults << QStringLiteral("button %1 too small for \"%2\"").arg(WidgetPlace(b), b->text());
    } else if (auto *d = qobject_cast<const QDateEdit *>(w)) {
        const QLineEdit *e = d->findChild<QLineEdit *>();
        if (e && textWidth(e, e->text()) > e->width() - 4)
            faults << QStringLiteral("date box %1 too small for \"%2\"").arg(WidgetPlace(d), e->text());
    } else if (auto *c = qobject_cast<const QComboBox *>(w)) {
        QStyleOptionComboBox o;
        o.initFrom(c);
        const QRect r = c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
        if (textWidth(c, c->currentText()) > r.width())
            faults << QStringLiteral("combo %1 too small for \"%2\"").arg(WidgetPlace(c), c->currentText());
    }
}
} // namespace

QString WidgetPlace(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    return QStringLiteral("%1[%2,%3 %4x%5]").arg(name).arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height());
}

void CheckLayout(const QWidget *Root, const QWidget *W, QStringList &Faults,
                 const std::function<void(const QWidget *, QStringList &)> &Extra)
{
    if (!W->isVisibleTo(Root))
        return;
    checkTexts(W, Faults);
    if (Extra)
        Extra(W, Faults);
    if (auto *box = qobject_cast<const QDialogButtonBox *>(W))
        for (const QAbstractButton *b : box->buttons())
            if (englishStandardText(b->text()))
                Faults << QStringLiteral("standard button %1 in English: \"%2\"").arg(WidgetPlace(b), b->text());
    if (ownsItsChildren(W))
        return;
    QList<const QWidget *> kids;
    for (const QWidget *c : W->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!c->isWindow() && c->isVisibleTo(Root) && c->width() > 0 && c->height() > 0)
            kids << c;
    for (const QWidget *c : std::as_const(kids))
        if (!W->rect().contains(c->geometry()))
            Faults << QStringLiteral("%1 sticks out of %2").arg(WidgetPlace(c), WidgetPlace(W));
    for (int i = 0; i < kids.size(); ++i)
        for (int j = i + 1; j < kids.size(); ++j)
            if (kids[i]->geometry().intersects(kids[j]->geometry()))
                Faults << QStringLiteral("%1 overlaps %2").arg(WidgetPlace(kids[i]), WidgetPlace(kids[j]));
    for (const QWidget *c : kids)
        CheckLayout(Root, c, Faults, Extra);
}
