/*
 * Lets menus show rows that size and paint themselves. A menu holding a TMenuItem gets a MenuRow
 * from createWidget, and that widget hands its size hint and painting to the item's Measure and
 * Draw. The item holds text, picture and sizes, while the row adds only the hover flag and turns a
 * left click into trigger(). SetMenuLook merely stores ListHeight and IconWidth for later
 * measuring and painting, so call it before the menu is laid out.
 */
#include "zkmenuitem.h"

#include "myskin.h"
#include "zkgdiplus.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {
class MenuRow : public QWidget
{
public:
    MenuRow(TMenuItem *item, QWidget *parent) : QWidget(parent), m_item(item)
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return m_item->Measure(font()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // A disabled row stays unselected while m_hover remains set, so enabling it under the
        // mouse shows the gradient at the next paint.
        m_item->Draw(p, rect(), m_hover && m_item->isEnabled());
    }
    void enterEvent(QEnterEvent *) override
    {
        m_hover = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hover = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Separators and disabled rows end here without closing the menu or triggering anything.
        if (e->button() != Qt::LeftButton || !m_item->isEnabled() || m_item->text() == QLatin1String("-"))
            return;
        // The menu closes first, as for its own rows; the handler may then rebuild it.
        if (QMenu *menu = qobject_cast<QMenu *>(parentWidget()))
            menu->close();
        m_item->trigger();
    }

private:
    TMenuItem *m_item;
    bool m_hover = false;
};
} // namespace

TMenuItem::TMenuItem(QObject *Owner) : QWidgetAction(Owner)
{
}

void TMenuItem::SetIcon(const QString &ResourceName, const QString &)
{
    // Only the name is kept; the second argument is ignored, and DrawnPicture looks the picture up
    // each time it needs it.
    m_resource = ResourceName;
}

void TMenuItem::SetIDMC(const QString &AID, const QString &AMC)
{
    ID = AID;
    MC = AMC;
    // "12" and "Tom" give "12(Tom)". The two-argument arg() fills both places in one pass, so a
    // "%2" inside AID stays plain text.
    setText(AID.isEmpty() ? AMC : QStringLiteral("%1(%2)").arg(AID, AMC));
}

QString TMenuItem::ShortCutText() const
{
    return shortcut().toString(QKeySequence::NativeText);
}

QSize TMenuItem::Measure(const QFont &Font) const
{
    const QFontMetrics fm(Font);
    QString t = text();
    if (!ShortCutText().isEmpty())
        t += QLatin1Char('\t') + ShortCutText();
    // With IconWidth 20 the row is 24 pixels wider than its text, or 48 once a fixed ListHeight is
    // set.
    const int w = fm.horizontalAdvance(t) + (ListHeight != 0 ? IconWidth + 28 : IconWidth + 4);
    const int h = ListHeight != 0 ? ListHeight : std::max(fm.height() + 6, 22);
    if (text() == QLatin1String("-"))
        return QSize(w, 5);
    return QSize(w, h);
}

QImage TMenuItem::DrawnPicture() const
{
    // GPBitmap wins; the named resource is consulted only while it is null.
    QImage pic = GPBitmap.isNull() && !m_resource.isEmpty() ? ZkResourceImage(m_resource) : GPBitmap;
    if (pic.isNull())
        return pic;
    // Always a copy: redraws never wear the item's own picture down, and a re-enabled row is in colour.
    pic = pic.convertToFormat(QImage::Format_ARGB32);
    const int r = pic.width() - 1, b = pic.height() - 1;
    for (const QPoint c : {QPoint(0, 0), QPoint(r, 0), QPoint(0, b), QPoint(r, b)})
        ScaleBitmapAlpha(pic, c.x(), c.y(), 0);
    return isEnabled() ? pic : GrayBitmap(pic);
}

void TMenuItem::Draw(QPainter &P, const QRect &R, bool Selected) const
{
    P.save();
    P.setFont(QApplication::font("QMenu"));
    if (text() == QLatin1String("-")) {
        P.setPen(QColor(172, 168, 153));
        // The separator is a single line through the middle of the row, and this early exit needs
        // its own restore() to balance save().
        const int y = (R.top() + R.bottom()) / 2;
        P.drawLine(R.left(), y, R.right(), y);
        P.restore();
        return;
    }
    QColor textColour = Qt::black;
    if (!isEnabled()) {
        P.fillRect(R, Qt::white);
        textColour = Qt::gray;
    } else if (Selected) {
        QLinearGradient g(R.topLeft(), R.bottomLeft());
        g.setColorAt(0, QColor(0, 0, 225));
        g.setColorAt(0.5, QColor(130, 180, 255));
        g.setColorAt(1, QColor(0, 0, 225));
        P.fillRect(R, g);
        textColour = Qt::white;
    } else {
        P.fillRect(R, QApplication::palette().color(QPalette::Base));
    }
    P.setPen(textColour);
    // For a row 200 wide with IconWidth 20 the text starts at 22 and is 174 wide, leaving 4 pixels
    // free on the right.
    const QRect textRect(R.left() + IconWidth + 2, R.top(), R.width() - IconWidth - 6, R.height());
    // With a fixed row height "&" is shown as written; otherwise it marks the hot key.
    const int flags = Qt::AlignVCenter | Qt::AlignLeft | (ListHeight != 0 ? 0 : Qt::TextShowMnemonic);
    P.drawText(textRect, flags, text());
    if (!ShortCutText().isEmpty())
        P.drawText(textRect, Qt::AlignVCenter | Qt::AlignRight, ShortCutText());
    const QImage pic = DrawnPicture();
    if (!pic.isNull())
        P.drawImage(R.left() + (IconWidth - pic.width()) / 2, R.top() + (R.height() - pic.height()) / 2, pic);
    P.restore();
}

QWidget *TMenuItem::createWidget(QWidget *parent)
{
    // A menu passes itself as parent, which is what lets mouseReleaseEvent find the QMenu to
    // close.
    return new MenuRow(this, parent);
}

void SetMenuLook(QMenu *Menu, int ListHeight, int IconWidth)
{
    if (!Menu)
        return;
    for (QAction *a : Menu->actions())
        if (auto *item = qobject_cast<TMenuItem *>(a)) {
            item->ListHeight = ListHeight;
            item->IconWidth = IconWidth;
        }
}
