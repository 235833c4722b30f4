#pragma once
// "持卡充值单": a quantity of card items put on a holder's card against a paid amount (CK).
#include "cardforms.h"

class QPushButton;
class TNewCKRForm;

class TCKCZDForm : public TCardDocForm
{
    Q_OBJECT
public:
    explicit TCKCZDForm(QWidget *parent = nullptr);

    QPushButton *bsSkinSpeedButton1 = nullptr; // "新建持卡人"
    TNewCKRForm *NewHolder = nullptr;

    void SpeedButtonPOSTClick() override;
    bool SubmitDocument() override;
    void bsSkinSpeedButton1Click();

protected:
    void ShowStep() override;
};
