#pragma once
// The self-closing message strip: fully visible for about 3.6 s, then fading out over 1.2 s.
#include <QPoint>
#include <QRect>
#include <QWidget>

class QLabel;
class SeamTimer;

// Where a strip of size goes for the point (X = -2000 centres it on the screen): left of the
// point or above it when it would pass the work area's right or bottom edge.
QPoint AutoMsgBoxPlace(const QSize &size, const QPoint &p, const QRect &workArea, const QRect &screen);

class TAutoMsgBox : public QWidget
{
    Q_OBJECT
public:
    explicit TAutoMsgBox(QWidget *parent = nullptr);

    QLabel *Image1;
    QLabel *Label1;
    SeamTimer *Timer1;
    int Tag = 0;

    void ShowAt(const QString &text, const QPoint &point);
    // Current opacity 0..255.
    int Opacity() const { return m_opacity; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void tick();
    void finish();
    int m_opacity = 255;
};
