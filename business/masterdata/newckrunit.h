#pragma once
// "新建持卡人": creates a card holder (a partner row with card number and key) for the card forms.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TNewCKRForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNewCKRForm(QWidget *parent = nullptr);

    QLineEdit *LabeledEdit1; // name
    QLineEdit *LabeledEdit2; // phone
    QLineEdit *LabeledEdit3; // card number
    QLineEdit *LabeledEdit4; // key: plate or member number
    QLabel *Label1, *Label2, *Label3, *Label4;
    QPushButton *SpeedButton1; // 确定
    QPushButton *SpeedButton2; // 取消

    QString HolderName, Phone, CardNo, Key;
    int NewHolderId = 0;

    // Empty edits, the key captioned KeyCaption; true when a holder was created.
    bool ShowNewHolder(const QString &KeyCaption);
    void SaveHolder();
    void ScanCard(const QString &Code);
};
