#pragma once
// The group creation wizard: 1 a category, 2 name, introduction, size and join rule, 3 friends to
// invite (the embedded TSeleJRHYForm). "完  成" posts "MakeQun"; on success the invited get a
// notice each, 5 ms apart, and the main window is told "新建群成功".
#include "myunit.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class TSeleJRHYForm;

class TMakeQunForm : public TMyForm
{
    Q_OBJECT
public:
    static constexpr int GroupSizes[3] = {500, 1000, 2000};
    static const QStringList &Categories();
    explicit TMakeQunForm(QWidget *parent = nullptr);

    QString Category;
    int Quota = 500;
    int SizeChoice = 0;
    int JoinRule = 0;
    TSeleJRHYForm *Picker;

    QStackedWidget *Pages; // A, B, C
    QList<QLabel *> StepLabels;
    QList<QPushButton *> CategoryButtons;
    QLineEdit *EditName;
    QPlainTextEdit *MemoIntro;
    QList<QPushButton *> SizeButtons;
    QList<QPushButton *> RuleButtons;
    QPushButton *ButtonBackB, *ButtonNextB, *ButtonBackC, *ButtonFinish;

    void ShowPage(int Page);
    void CategoryClick(int Index);
    void SizeClick(int Index);
    bool NextFromB();
    // Posts the group; false when the server refused it (the wizard stays).
    bool FinishClick();
    // The "MakeQun" parameters for the picked uids.
    QString MakeQunParams(const QString &Picked) const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void sendNotices(QStringList Uids);
    bool m_pickerPlaced = false;
};

// The quota of a QunMenBerS reply: the number, 500 when the call failed or it is no integer.
int QuotaOf(bool CallOk, const QString &Value);
