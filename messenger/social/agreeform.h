#pragma once
// The answer to a group invitation (kind 2) or to a join request for a group the user manages
// (kind 3): "同意", "拒绝" with a reason, or "忽略". Closing marks the sender's messages seen.
#include "myunit.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TTPPanel;

class TAgreeForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TAgreeForm(QWidget *parent = nullptr);

    int AnswerKind = 2;
    qint64 UseID = 0;
    qint64 CrdID = 0;
    std::function<void(qint64 CrdID, bool Joined)> OnJoined;

    QLabel *LabelTitle; // "消息"
    QLabel *LabelMsg;
    TTPPanel *TPPanel1;
    QLineEdit *EditReason;
    QPushButton *ButtonAgree;  // "同意"
    QPushButton *ButtonRefuse; // "拒绝"
    QPushButton *ButtonIgnore; // "忽略"

    void AgreeClick();
    void RefuseClick();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    // A close asked for while a request waits happens when it returns.
    bool m_busy = false;
    bool m_closeAsked = false;
    bool m_marked = false;
    void finishBusy();
};

// Makes and shows the dialog of a message centre row.
TAgreeForm *ShowGroupAnswer(const struct TGroupAnswerView &View);
