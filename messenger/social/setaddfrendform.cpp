#include "setaddfrendform.h"

#include "agreeform.h"
#include "dongtaiframe.h"
#include "editdongtaiform.h"
#include "feedlist.h"
#include "jietouxiangform.h"
#include "socialrecords.h"
#include "zkmainunit.h"

#include "qornode.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

TSetAddFrendForm::TSetAddFrendForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("SetAddFrendForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    SetIsMaxIcon(false);
    resize(340, 300);
    Image1 = new QLabel(this);
    LabelXBNL = new QLabel(this);
    LabelNC = new QLabel(this);
    LabelSZD = new QLabel(this);
    for (QLabel *l : {LabelXBNL, LabelNC, LabelSZD})
        l->setTextFormat(Qt::PlainText);
    EditBZName = new QLineEdit(this);
    EditBZName->setPlaceholderText(QStringLiteral("备注名"));
    ComboBoxGroup = new QComboBox(this);
    EditMsg = new QLineEdit(this);
    EditMsg->setReadOnly(true);
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    auto *lay = new QFormLayout(this);
    lay->setContentsMargins(12, 34, 12, 12);
    lay->addRow(Image1, LabelNC);
    lay->addRow(LabelXBNL, LabelSZD);
    lay->addRow(QStringLiteral("备注名"), EditBZName);
    lay->addRow(QStringLiteral("分组"), ComboBoxGroup);
    lay->addRow(QStringLiteral("附加信息"), EditMsg);
    lay->addRow(ButtonOK, cancel);
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        if (OnOK)
            OnOK(this);
        close();
    });
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

void TSetAddFrendForm::ApplyRequest()
{
    TQORNode n;
    n.SetText(RequestText);
    QString note, kept;
    try {
        note = n.GetValue(QStringLiteral("YZtext"));
        kept = n.GetValue(QStringLiteral("BZName"));
    } catch (...) {
    }
    EditMsg->setText(note);
    RequestText = kept;
}

QString TSetAddFrendForm::InputText(const QLineEdit *Edit)
{
    return Edit ? Edit->text() : QString();
}

void RegisterSocialForms()
{
    PostFrameMaker() = [](QWidget *Owner) -> QWidget * { return new TDongTaiFrame(Owner); };
    LoadFeedPageProc() = LoadFeedPage;
    ComposePostProc() = ShowComposeWindow;
    MarkContactDeletedProc() = MarkContactDeleted;
    ShowGroupAnswerProc() = [](const TGroupAnswerView &v) { ShowGroupAnswer(v); };
    AvatarEditorMaker() = [](qint64 AID, quint8 ALX) -> TMyForm * {
        auto *f = new TJIETouXiangForm;
        f->AID = AID;
        f->ALX = ALX;
        return f;
    };
    ShowAddFriendProc() = [](const TFriendRequestView &v) {
        auto *d = new TSetAddFrendForm;
        d->TimeText = v.FYSJ;
        d->RequestText = v.Msg;
        d->ApplyRequest();
        d->UserID = v.UID;
        d->LabelXBNL->setText(v.SexAge);
        d->LabelNC->setText(v.Name);
        d->LabelSZD->setText(v.Place);
        d->ComboBoxGroup->addItems(v.Groups);
        if (d->ComboBoxGroup->count() > 0)
            d->ComboBoxGroup->setCurrentIndex(0);
        d->Image1->setPixmap(QPixmap::fromImage(v.Head));
        const auto ok = v.OnOK;
        d->OnOK = [ok](TSetAddFrendForm *f) {
            if (ok)
                ok(TSetAddFrendForm::InputText(f->EditBZName), f->ComboBoxGroup->currentText(), f->RequestText);
        };
        d->show();
    };
}
