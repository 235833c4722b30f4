/*
 * Shows a borderless message strip near a point and lets one timer drive its whole life. ShowAt
 * sizes the strip from its text, places it with AutoMsgBoxPlace and resets Tag and the opacity
 * before starting the timer. tick counts in Tag, first waiting, then fading, then closing. Losing
 * activation or a press on the icon ends it early through the same finish.
 */
#include "automsgboxunit.h"

#include "clock.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>

QPoint AutoMsgBoxPlace(const QSize &size, const QPoint &p, const QRect &workArea, const QRect &screen)
{
    // An x of -2000 is a marker, not a position; y is then ignored and the whole screen is used
    // instead of the work area.
    if (p.x() == -2000)
        return QPoint(screen.left() + (screen.width() - size.width()) / 2,
                      screen.top() + (screen.height() - size.height()) / 2);
    int x = p.x(), y = p.y();
    // QRect::right() is the last pixel inside, hence the + 1. With a work area 1920 wide from 0
    // and a strip of 200, x = 1720 stays, while x = 1800 becomes 1600.
    if (x + size.width() > workArea.right() + 1)
        x -= size.width();
    if (y + size.height() > workArea.bottom() + 1)
        y -= size.height();
    return QPoint(x, y);
}

TAutoMsgBox::TAutoMsgBox(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("AutoMsgBox"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 102, 204)); // the system's hot-light colour
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    Image1 = new QLabel(this);
    Image1->setFixedWidth(32);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
    Image1->setAlignment(Qt::AlignCenter);
    // Mouse presses on the icon go to the label, so the strip needs the filter to see them.
    Image1->installEventFilter(this);
    Label1 = new QLabel(this);
    QFont f = Label1->font();
    f.setPixelSize(12);
    Label1->setFont(f);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 4, 10, 4);
    lay->setSpacing(0);
    lay->addWidget(Image1);
    lay->addWidget(Label1, 0, Qt::AlignVCenter | Qt::AlignLeft);
    Timer1 = new SeamTimer(this);
    Timer1->setInterval(150);
    connect(Timer1, &SeamTimer::timeout, this, &TAutoMsgBox::tick);
}

void TAutoMsgBox::ShowAt(const QString &text, const QPoint &point)
{
    Label1->setText(text);
    // The 10 and 8 match the layout's right margin and its top plus bottom margins; a 120 by 16
    // text gives 162 by 32.
    const QSize size(Label1->sizeHint().width() + Image1->width() + 10, qMax(32, Label1->sizeHint().height() + 8));
    resize(size);
    QScreen *scr = QGuiApplication::screenAt(point.x() == -2000 ? QPoint() : point);
    if (!scr)
        scr = QGuiApplication::primaryScreen();
    const QRect work = scr ? scr->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect whole = scr ? scr->geometry() : work;
    move(AutoMsgBoxPlace(size, point, work, whole));
    m_opacity = 255;
    setWindowOpacity(1.0);
    show();
    Tag = 0;
    Timer1->start();
}

void TAutoMsgBox::tick()
{
    ++Tag;
    if (Tag >= 25 && Tag <= 32) {
        // Integer halving runs 127, 63, 31, 15, 7, 3, 1, 0, so the strip is fully transparent at
        // tick 32 and closes on the next.
        m_opacity /= 2;
        setWindowOpacity(m_opacity / 255.0);
    } else if (Tag >= 33) {
        finish();
    }
}

void TAutoMsgBox::finish()
{
    Timer1->stop();
    close();
}

bool TAutoMsgBox::event(QEvent *e)
{
    // The visibility test keeps a deactivation that arrives after hiding from closing the strip
    // again.
    if (e->type() == QEvent::WindowDeactivate && isVisible())
        finish();
    return QWidget::event(e);
}

bool TAutoMsgBox::eventFilter(QObject *o, QEvent *e)
{
    if (o == Image1 && e->type() == QEvent::MouseButtonPress)
        finish();
    return QWidget::eventFilter(o, e);
}
