#pragma once
// "修改密码": the logged-in user changes the account password shared by Quelbo and Miravo.
#include "qorjcunit.h"

#include <functional>

class QLabel;
class QPushButton;
class TQorLabeledEdit;

class TRePassWordForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TRePassWordForm(QWidget *owner = nullptr);

    QLabel *Label1, *Label2;
    QPushButton *bsSkinSpeedButton11;
    TQorLabeledEdit *QorLabeledYHMM, *QorLabeledEdit1, *QorLabeledEdit2;

    void FormShow();
    void bsSkinSpeedButton11Click();

    // The stored form of a remembered password (the main window plugs in the credential
    // scrambler). Without it a remembered password is forgotten rather than kept in the clear.
    static std::function<QString(const QString &Text)> CredentialScrambler;

protected:
    void ShowStep() override { FormShow(); }

private:
    void setPageEnabled(bool On);
};
