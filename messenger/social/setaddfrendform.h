#pragma once
// The follow settings dialog of a friend request: the asker's sex and age, name and place, the
// asker's note (read-only), a remark name and the friend group to put the asker in.
#include "myunit.h"
#include "talkwindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TSetAddFrendForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TSetAddFrendForm(QWidget *parent = nullptr);
    QString TimeText;    // the request's time text
    QString RequestText; // the request record; after ApplyRequest its BZName item
    int UserID = 0;
    QLabel *LabelXBNL;
    QLabel *LabelNC;
    QLabel *LabelSZD;
    QLabel *Image1;
    QComboBox *ComboBoxGroup;
    QLineEdit *EditBZName;
    QLineEdit *EditMsg;
    QPushButton *ButtonOK;
    std::function<void(TSetAddFrendForm *Dialog)> OnOK;

    void ApplyRequest();
    static QString InputText(const QLineEdit *Edit);
};

// Registers the dialogs the core shows through its hooks.
void RegisterSocialForms();
