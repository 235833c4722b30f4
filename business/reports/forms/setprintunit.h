#pragma once
// "打印设置": the template variant of each document print kind and the copies note of multi-part
// receipts, both shop-wide values of the server's SysIni.
#include "qorjcunit.h"

#include <QList>

class QLabel;
class QPushButton;
class QTabWidget;
class TQorCheckBox;
class TQorLabeledEdit;

class TSetPrintForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TSetPrintForm(QWidget *Owner = nullptr);

    QTabWidget *RzPageControl1 = nullptr;
    QWidget *FirstPage = nullptr, *SecondPage = nullptr;
    QList<QPushButton *> KindButtons; // Tag 1..18
    TQorLabeledEdit *QorLabeledEdit1 = nullptr;
    QPushButton *SpeedButtonPOST = nullptr, *bsSkinSpeedButtonSave = nullptr;
    QList<TQorCheckBox *> VariantBoxes; // QorCheckBox0..7
    int Kind = 0;

    void KindClicked(int Tag);
    void VariantClicked(int Tag);
    void SaveCopiesNote();

protected:
    void ShowStep() override;
};
