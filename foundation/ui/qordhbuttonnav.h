/*
 * Offers the tile's caption, colours and spacing as Qt properties, so that they can also be set by
 * name, and its hover events as callbacks. The picture and the layout have plain accessors only.
 */
#pragma once
// Navigation tile of the main window: an icon above (or left of) a caption, a translucent
// rounded fill while hovered, and an icon that blinks while there is news.
#include "clock.h"
#include "vclcolor.h"

#include <QPixmap>
#include <QWidget>
#include <functional>

// With blIocnTop the icon hangs from the top edge and the caption stands on the bottom one; with
// blIocnLeft both are centred vertically and follow each other from the left.
enum TIconLayout { blIocnTop, blIocnLeft };

class TQorDHButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int BorderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(int EnterFillColor READ EnterFillColor WRITE SetEnterFillColor)
    Q_PROPERTY(int EnterFillTMD READ EnterFillTMD WRITE SetEnterFillTMD)
    Q_PROPERTY(int IconTop READ IconTop WRITE SetIconTop)
    Q_PROPERTY(int IconBottom READ IconBottom WRITE SetIconBottom)
    Q_PROPERTY(int IconLetf READ IconLetf WRITE SetIconLetf)
    Q_PROPERTY(int IconToCapton READ IconToCapton WRITE SetIconToCapton)
public:
    explicit TQorDHButton(QWidget *parent = nullptr);

    QPixmap Png() const { return m_png; }
    void SetPng(const QPixmap &p);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &c);
    int BorderColor() const { return m_borderColor; }
    void SetBorderColor(int c);
    int EnterFillColor() const { return m_enterFill; }
    void SetEnterFillColor(int c);
    int EnterFillTMD() const { return m_enterTmd; }
    void SetEnterFillTMD(int a);
    int IconTop() const { return m_iconTop; }
    void SetIconTop(int v);
    int IconBottom() const { return m_iconBottom; }
    void SetIconBottom(int v);
    TIconLayout IconLayout() const { return m_layout; }
    void SetIconLayout(TIconLayout l);
    int IconLetf() const { return m_iconLeft; }
    void SetIconLetf(int v);
    int IconToCapton() const { return m_iconGap; }
    void SetIconToCapton(int v);

    void SetBlinking(bool On);
    // Connected to the timer; each call flips IconPhase and repaints.
    void BlinkTick();

    std::function<void(QObject *)> MouseEnter;
    std::function<void(QObject *)> MouseLeave;
    bool MouseInside = false;
    // False hides the icon for half a blink. A null picture is not drawn in either phase.
    bool IconPhase = true;
    // Made in the constructor with the tile passed as its parent, and run between
    // SetBlinking(true) and SetBlinking(false).
    SeamTimer *BlinkTimer;

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QPixmap m_png;
    QString m_caption;
    int m_borderColor = VclColor::clGradientInactiveCaption;
    int m_enterFill = VclColor::clWhite;
    int m_enterTmd = 60;
    int m_iconTop = 8;
    // Space below the caption, not below the icon; it counts only when the icon is on top.
    int m_iconBottom = 6;
    TIconLayout m_layout = blIocnTop;
    // Left edge of the icon, or of the caption when no icon is drawn; used only when the icon is
    // on the left.
    int m_iconLeft = 3;
    int m_iconGap = 3;
};
