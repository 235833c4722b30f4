/*
 * Declares a tile widget whose look is held as a caption, border, colour, opacity, down state and
 * two pictures. Values with a Set method are private and change through it, while the bare public
 * members are written directly. Clicks can be received through the clicked signal or the OnClick
 * callback, and Badge and HoverTimer are helper objects the tile points to.
 */
#pragma once
// Translucent tile drawn with rounded vector shapes, with an icon and a caption; the report
// pages use rows of them as mutually exclusive tabs (SelectInGroup).
#include "clock.h"
#include "colortran.h"
#include "numimage.h"
#include "transpanel.h"

#include <QPixmap>
#include <QWidget>
#include <functional>

class TAlphaPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Border READ Border WRITE SetBorder)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int BlendValue READ BlendValue WRITE SetBlendValue)
    Q_PROPERTY(bool IsDown READ IsDown WRITE SetIsDown)
    Q_PROPERTY(bool IsRounded MEMBER IsRounded)
    Q_PROPERTY(int BorderColor MEMBER BorderColor)
    Q_PROPERTY(int DisEnabledColor MEMBER DisEnabledColor)
    Q_PROPERTY(int GroupIndex MEMBER GroupIndex)
    Q_PROPERTY(int BoxNum READ BoxNum WRITE SetBoxNum)
public:
    explicit TAlphaPanel(QWidget *parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &c);
    bool Border() const { return m_border; }
    void SetBorder(bool b);
    int Color() const { return m_color; }
    void SetColor(int c);
    // TBlendValue is an alias of int, which is why the BlendValue property can be declared with
    // type int.
    TBlendValue BlendValue() const { return m_blend; }
    void SetBlendValue(TBlendValue v);
    bool IsDown() const { return m_down; }
    void SetIsDown(bool V);
    TNoBorder NoBorder() const { return m_noBorder; }
    void SetNoBorder(TNoBorder n);
    bool NoBorderShow() const { return m_noBorderShow; }
    void SetNoBorderShow(bool on);
    // The tile keeps no number of its own: the value is read from Badge, so Badge must exist
    // before this is called.
    int BoxNum() const { return int(Badge->Count); }
    void SetBoxNum(int n);
    QPixmap PicUp() const { return m_picUp; }
    void SetPicUp(const QPixmap &p);
    QPixmap PicDown() const { return m_picDown; }
    void SetPicDown(const QPixmap &p);
    void SetEnabled(bool on);
    // Redeclared: fires VisibleChange.
    void SetVisible(bool V);

    void SelectInGroup();
    void CheckMouseLeave();

    Qt::Alignment Alignment = Qt::AlignHCenter;
    // The second value is an opacity in percent, not an alpha value; CTDown's 90 becomes 229 in
    // TColorTran::alpha.
    TColorTran CTEnter{VclColor::clBlue, 60};
    TColorTran CTLeave{VclColor::clYellow, 50};
    TColorTran CTDown{VclColor::clWhite, 90};
    // Assigning this or the members below runs no setter, so the assignment by itself requests no
    // repaint.
    bool IsRounded = true;
    int BorderColor = VclColor::clBtnShadow;
    int DisEnabledColor = VclColor::clInactiveBorder;
    int GroupIndex = 0;
    TNumImage *Badge;
    SeamTimer *HoverTimer;
    // Either callback may be empty, and calling an empty std::function throws, so test it first.
    std::function<void(QObject *)> OnClick;
    std::function<void(QObject *)> VisibleChange;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QString m_caption;
    bool m_border = false;
    // Colour and blend start equal to CTLeave's clYellow and 50; keep the pairs in step.
    int m_color = VclColor::clYellow;
    TBlendValue m_blend = 50;
    bool m_down = false;
    TNoBorder m_noBorder = ntNone;
    bool m_noBorderShow = true;
    QPixmap m_picUp, m_picDown;
};
