/*
 * Draws itself in two steps, background and then caption, and turns a left-button release into a
 * clicked signal. The setters store their value and ask for a repaint. Writing a public field such
 * as FontColor directly does not, so the change shows at the next paint.
 */
#pragma once
// Panel base of the tab strip and its buttons: paints the piece of the window's background
// picture that lies under it (or its colour) and a caption.
#include "vclcolor.h"

#include <QWidget>

class TqpPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int DisEnabledColor MEMBER DisEnabledColor)
    Q_PROPERTY(bool IsAlphaBlend READ IsAlphaBlend WRITE SetIsAlphaBlend)
    Q_PROPERTY(int BevelWidth MEMBER BevelWidth)
    Q_PROPERTY(int BorderWidth MEMBER BorderWidth)
    Q_PROPERTY(bool FullRepaint MEMBER FullRepaint)
    Q_PROPERTY(bool Locked MEMBER Locked)
public:
    explicit TqpPanel(QWidget *parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &c);
    int Color() const { return m_color; }
    void SetColor(int c);
    bool IsAlphaBlend() const { return m_alphaBlend; }
    void SetIsAlphaBlend(bool on);
    Qt::Alignment Alignment = Qt::AlignHCenter;
    int FontColor = VclColor::clBlack;

    int DisEnabledColor = VclColor::clInactiveBorder;
    int BevelWidth = 1;
    int BorderWidth = 0;
    bool FullRepaint = true;
    bool Locked = false;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *e) override;
    // Only a release inside the panel counts, so dragging out before letting go cancels the click.
    void mouseReleaseEvent(QMouseEvent *e) override;
    // Uses the window's picture only when blending is on, the panel is not itself the window and
    // the window's brush has a texture; otherwise it fills with the panel's colour.
    void PaintBackground(QPainter &p);
    void PaintCaption(QPainter &p);

private:
    QString m_caption;
    int m_color = VclColor::clBtnFace;
    bool m_alphaBlend = true;
};
