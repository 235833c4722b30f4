#pragma once
// Check box drawn as a translucent square with a check-mark picture and a caption; with a group
// above 0 the boxes of one parent exclude each other, and IsDanXuan makes a click only check.
#include "vclcolor.h"

#include <QWidget>
#include <functional>

class QLabel;

class TQorCheckBox : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(int EnterColor MEMBER EnterColor)
    Q_PROPERTY(int LeaveColor MEMBER LeaveColor)
    Q_PROPERTY(bool IsBacKColor MEMBER IsBacKColor)
    Q_PROPERTY(int GroupIndex MEMBER GroupIndex)
    Q_PROPERTY(bool IsDanXuan MEMBER IsDanXuan)
public:
    explicit TQorCheckBox(QWidget *parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString &c);
    bool Checked() const { return m_checked; }
    void SetChecked(bool V);
    void SetEnabled(bool on);
    void Toggle();
    void Redraw();

    int EnterColor = 16759552;
    int LeaveColor = VclColor::clBtnFace;
    int Color = VclColor::clBtnFace; // panel colour used with IsBacKColor
    bool IsBacKColor = false;
    int GroupIndex = 0;
    bool IsDanXuan = false;
    bool MouseAway = true;
    QLabel *Label;
    std::function<void(QObject *)> OnClick;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool m_checked = false;
};
