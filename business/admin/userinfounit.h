#pragma once
// "单位信息": the shop's company record (GS_Info row 1) with its copy on the central shop row; it
// also loads the session's company strings after login.
#include "qorjcunit.h"

#include <functional>

class QLabel;
class QPushButton;
class TQorLabeledEdit;

class TUserInfoForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TUserInfoForm(QWidget *owner = nullptr);

    int ShopId = 0;
    std::function<void(QObject *Sender)> OnSaved;

    QLabel *Label1;
    QPushButton *bsSkinSpeedButtonSave;
    TQorLabeledEdit *QorLabeledWLDW, *QorLabeledEditDWJC, *QorLabeledEditSJHM, *QorLabeledEditFZR, *QorLabeledEditZJHM,
        *QorLabeledEditDWDZ;

    // Fills the six company strings from the shop server; all tries failing changes nothing.
    static void LoadCompanyInfo();

    void FormShow();
    void QorLabeledWLDWChange();
    void bsSkinSpeedButtonSaveClick();

protected:
    void ShowStep() override { FormShow(); }
};
