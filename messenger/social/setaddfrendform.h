#pragma once
// The follow settings dialog: the other user's head, name, sex/age and place, the folder to put
// them in (with "新建分组"), a remark name and a message. The opener supplies the OK action; the
// message centre also opens it for a follow request (ApplyRequest).
#include "myunit.h"
#include "socialforms.h"
#include "talkwindow.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TSetAddFrendForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TSetAddFrendForm(QWidget *parent = nullptr);
    int TargetID = 0;
    QString RequestText;  // the request record; after ApplyRequest its BZName item
    QString RequestGroup; // kept for the opener
    QPointer<QWidget> TipControl;
    bool ClearMessageOnShow = true;
    std::function<void(TSetAddFrendForm *Dialog)> OnOK;

    QLabel *LabelNC;
    QLabel *LabelXB;
    QLabel *LabelDZ;
    QLabel *Image1; // 60 x 60
    QComboBox *ComboBox1;
    QLineEdit *LabeledEdit1; // message
    QLineEdit *LabeledEdit2; // remark
    QPushButton *ButtonNewGroup;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

    void ApplyRequest();
    // The edit's text; empty when it is only the hint.
    static QString InputText(const QLineEdit *Edit);
    // "新建分组": true when a folder was selected or made.
    bool NewGroupClick();
    void SetHead(const QImage &Head);

protected:
    void showEvent(QShowEvent *e) override;
};

// A folder name the follow dialog refuses (one of ",'?&" in it).
bool BadFolderName(const QString &Name);
