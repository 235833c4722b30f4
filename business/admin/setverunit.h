#pragma once
// "参数设置": the page on which an entitled user edits the shop's option string (industry variant
// and business switches) kept on the central service.
#include "qorjcunit.h"

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class TBanBenManage;
class TMsgComboBox;
class TQorCheckBox;

class TSetVerForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TSetVerForm(QWidget *owner = nullptr);

    int ServiceTrade = 0;
    std::function<void(QObject *Sender)> OnSaved;

    QLabel *Label1, *Label3, *Label12, *Label14, *Label15, *Label16;
    QPushButton *bsSkinSpeedButtonSave;
    TMsgComboBox *MsgComboBox2;
    QStackedWidget *RzPageControl1;
    std::array<QWidget *, 6> TabSheets{};
    TQorCheckBox *QorCheckBoxXS, *QorCheckBoxJH;
    TQorCheckBox *QorCheckBoxXLH;
    TQorCheckBox *QorCheckBoxCMYS, *QorCheckBoxJH1, *QorCheckBoxXS1;
    TQorCheckBox *QorCheckBoxPHZB, *QorCheckBoxJH2, *QorCheckBoxXS2;
    TQorCheckBox *QorCheckBoxPHZB1, *QorCheckBoxJH3, *QorCheckBoxXS3, *QorCheckBoxLFJC;
    std::array<TQorCheckBox *, 5> QorCheckBoxFW{};
    TQorCheckBox *QorCheckBoxJH4, *QorCheckBoxXS4;
    TQorCheckBox *QorCheckBoxFKC, *QorCheckBoxFKCTS, *QorCheckBoxCKJTS, *QorCheckBoxDJXGHJG;

    void FormShow();
    void bsSkinSpeedButtonSaveClick();
    void MsgComboBox2Change();
    void QorCheckBoxFW0Click(QObject *Sender);
    void QorCheckBoxFKCClick();

    // The option string the page's controls stand for (what a save stores).
    QString BuildOptionText() const;

protected:
    void ShowStep() override { FormShow(); }

private:
    // The line-discount boxes (JH, XS) of a variant's page; nullptr for the electronics page.
    std::pair<TQorCheckBox *, TQorCheckBox *> discountBoxes(int Variant) const;
    void enableSave() const;
};
