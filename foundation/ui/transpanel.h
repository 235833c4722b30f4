#pragma once
// Translucent tile used as close and tool buttons: its colour and opacity follow hover and down
// states; an icon sits in its middle and a count badge in its top right corner.
#include "clock.h"
#include "colortran.h"
#include "numimage.h"

#include <QPixmap>
#include <QWidget>
#include <functional>

enum TNoBorder { ntNone, ntBottom };

class TTransPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Border READ Border WRITE SetBorder)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int BlendValue READ BlendValue WRITE SetBlendValue)
    Q_PROPERTY(bool IsDown READ IsDown WRITE SetIsDown)
    Q_PROPERTY(bool IsRounded READ IsRounded WRITE SetIsRounded)
    Q_PROPERTY(int BorderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(int GroupIndex MEMBER GroupIndex)
    Q_PROPERTY(int BoxNum READ BoxNum WRITE SetBoxNum)
public:
    explicit TTransPanel(QWidget *parent = nullptr);

    bool Border() const { return m_border; }
    void SetBorder(bool b);
    int Color() const { return m_color; }
    void SetColor(int c);
    TBlendValue BlendValue() const { return m_blend; }
    void SetBlendValue(TBlendValue v);
    bool IsDown() const { return m_down; }
    void SetIsDown(bool V);
    bool IsRounded() const { return m_rounded; }
    void SetIsRounded(bool r);
    int BorderColor() const { return m_borderColor; }
    void SetBorderColor(int c);
    TNoBorder NoBorder() const { return m_noBorder; }
    void SetNoBorder(TNoBorder n);
    bool NoBorderShow() const { return m_noBorderShow; }
    void SetNoBorderShow(bool on);
    int BoxNum() const { return int(Badge->Count); }
    void SetBoxNum(int n);

    QPixmap IconUp() const { return m_iconUp; }
    void SetIconUp(const QPixmap &p);
    QPixmap IocnDown() const { return m_iconDown; }
    void SetIocnDown(const QPixmap &p) { m_iconDown = p; }
    QPixmap InvalidBmp() const { return m_invalid; }
    void SetInvalidBmp(const QPixmap &p) { m_invalid = p; }
    // Redeclared: swaps the icon and colours.
    void SetEnabled(bool on);
    TColorTran CTDown() const { return m_ctDown; }
    void SetCTDown(const TColorTran &t);

    void CheckMouseLeave();
    // Makes this panel the pressed one of its group: siblings of the same class and GroupIndex
    // are released.
    void SelectInGroup();
    void CenterIcon();
    // The picture shown in the middle now.
    QPixmap CurrentIcon() const;

    Qt::Alignment Alignment = Qt::AlignHCenter;
    TColorTran CTEnter{VclColor::clBlue, 60};
    TColorTran CTLeave{VclColor::clYellow, 50};
    int GroupIndex = 0;
    class QLabel *IconImage;
    TNumImage *Badge;
    SeamTimer *HoverTimer;
    std::function<void(QObject *)> OnClick;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void setIcon(const QPixmap &p);
    void applyLeave();
    void fireClick();
    bool m_border = false;
    int m_color = VclColor::clYellow;
    TBlendValue m_blend = 50;
    bool m_down = false;
    bool m_rounded = true;
    int m_borderColor = VclColor::clBtnShadow;
    TNoBorder m_noBorder = ntNone;
    bool m_noBorderShow = true;
    QPixmap m_iconUp, m_iconDown, m_invalid;
    TColorTran m_ctDown{VclColor::clWhite, 90};
};

// Redraws a panel from scratch (the messenger's skin refresh after a new skin).
void RecreatePanelWnd(TTransPanel *Panel);
