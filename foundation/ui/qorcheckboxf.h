#pragma once
// Label version of the check box: a plain box and check mark left of the text.
#include "vclcolor.h"

#include <QLabel>
#include <QPixmap>
#include <functional>

class TQorCheckBoxF : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(int EnterColor MEMBER EnterColor)
    Q_PROPERTY(int LeaveColor MEMBER LeaveColor)
    Q_PROPERTY(int GroupIndex MEMBER GroupIndex)
    Q_PROPERTY(bool IsDanXuan MEMBER IsDanXuan)
public:
    explicit TQorCheckBoxF(QWidget *parent = nullptr);

    bool Checked() const { return m_checked; }
    void SetChecked(bool on);

    int EnterColor = 16759552;
    int LeaveColor = VclColor::clBtnFace;
    // Stored only: this box never acts as a radio button.
    int GroupIndex = 0;
    bool IsDanXuan = false;
    bool MouseAway = true;
    QPixmap CheckMark;
    std::function<void(QObject *)> OnClick;

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    bool m_checked = false;
};
