/*
 * Draws a ring of twelve fading strokes that a timer turns one step every 80 ms, a full round in
 * 960 ms; ShowBusy centres the window and starts the timer, and closing or hiding stops it.
 */
#include "waitunit.h"

#include "clock.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

TWaitForm::TWaitForm(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), m_timer(new SeamTimer(this))
{
    setObjectName(QStringLiteral("WaitForm"));
    setFixedSize(24, 24);
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer->setInterval(80);
    connect(m_timer, &SeamTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % 12;
        update();
    });
}

void TWaitForm::ShowBusy()
{
    QRect area;
    if (PageArea)
        area = QRect(PageArea->mapToGlobal(QPoint(0, 0)), PageArea->size());
    else if (QScreen *s = QGuiApplication::primaryScreen())
        area = s->geometry();
    // In an 800 x 600 area the offset is (388, 288).
    move(area.topLeft() + QPoint((area.width() - width()) / 2, (area.height() - height()) / 2));
    m_frame = 0;
    m_timer->start();
    show();
}

bool TWaitForm::Animating() const
{
    return m_timer->isActive();
}

void TWaitForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
        // Steps since stroke i was the leading one: at frame 2, stroke 11 has age 3 and alpha 201.
        // The oldest, 11, still has 57.
        const int age = (m_frame - i + 12) % 12;
        p.setPen(QPen(QColor(60, 120, 200, 255 - age * 18), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.save();
        p.rotate(i * 30.0);
        p.drawLine(QPointF(0, -5), QPointF(0, -10));
        p.restore();
    }
}

void TWaitForm::closeEvent(QCloseEvent *e)
{
    m_timer->stop();
    QWidget::closeEvent(e);
}

void TWaitForm::hideEvent(QHideEvent *e)
{
    m_timer->stop();
    QWidget::hideEvent(e);
}
