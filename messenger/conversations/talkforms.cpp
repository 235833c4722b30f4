#include "talkforms.h"

#include "chatbody.h"
#include "chatpageview.h"
#include "filetransfer.h"
#include "programdir.h"
#include "soundplayer.h"
#include "zkconst.h"
#include "zknetconst.h"

#include <QLabel>
#include <QVBoxLayout>

TTalkBaseForm::TTalkBaseForm(QWidget *parent) : TMyForm(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(460, 420);
    LabelName = new QLabel(this);
    LabelName->setObjectName(QStringLiteral("LabelName"));
    LabelName->setTextFormat(Qt::PlainText);
    LabelSub = new QLabel(this);
    LabelSub->setObjectName(QStringLiteral("LabelSub"));
    LabelSub->setTextFormat(Qt::PlainText);
    MessageView = new ChatPageView(this);
    MessageView->setObjectName(QStringLiteral("MessageView"));
    MessageView->LoadPageStyle(ProgramDir::path(QStringLiteral("Drv/aminling.bin")));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 34, 8, 8);
    lay->addWidget(LabelName);
    lay->addWidget(LabelSub);
    lay->addWidget(MessageView, 1);
}

void TTalkBaseForm::ShowIncomingMessage(int, const QString &MSG, const QString &FYXM, const QString &FYSJ)
{
    // The head is ours; the body is the sender's and may only show pictures and web links.
    MessageView->Append(QStringLiteral("<div class=\"JSDX\">%1</div>").arg((FYXM + u' ' + FYSJ).toHtmlEscaped()),
                        ChatPageView::FromWindow);
    MessageView->Append(ChatTextDecode(MSG), ChatPageView::FromBody);
}

void TTalkBaseForm::SetGroupName(const QString &Name)
{
    LabelName->setText(Name);
    SetCaption(QString());
    SetAMC(Name);
}

void TTalkBaseForm::SetGroupKindText(const QString &Text)
{
    LabelSub->setText(Text.isEmpty() ? QStringLiteral("无名") : Text);
}

void TTalkBaseForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    if (FlushToWindowProc)
        FlushToWindowProc(this);
}

TTalkForm::TTalkForm(QWidget *parent) : TTalkBaseForm(parent)
{
    setObjectName(QStringLiteral("TalkForm"));
}

void TTalkForm::SetPeerName(const QString &Name)
{
    LabelName->setText(Name);
    SetCaption(QString());
    SetAMC(Name);
}

void TTalkForm::SetPeerOnline(bool Online)
{
    PeerOnline = Online;
}

void TTalkForm::SetPeerSignature(const QString &Text)
{
    LabelSub->setText(Text);
    LabelSub->setToolTip(Text);
}

void TTalkForm::ShakeWindow()
{
    ++Shakes;
    SoundPlayer::play(ExeDir() + QStringLiteral("Dat/shake.wav"));
}

void TTalkForm::showEvent(QShowEvent *e)
{
    if (ClearUnreadProc)
        ClearUnreadProc(int(AID), 0);
    TTalkBaseForm::showEvent(e);
}

TTalkQunForm::TTalkQunForm(QWidget *parent) : TTalkBaseForm(parent)
{
    setObjectName(QStringLiteral("TalkQunForm"));
    ALX = 1;
}

TTalkZiQunForm::TTalkZiQunForm(QWidget *parent) : TTalkBaseForm(parent)
{
    setObjectName(QStringLiteral("TalkZiQunForm"));
    ALX = 2;
}

void RegisterConversationForms()
{
    FilePeerAddressProc() = &RouteFilePeerAddress;
    TalkFormMaker() = [](quint8 kind) -> TMyForm * {
        switch (kind) {
        case 0:
            return new TTalkForm;
        case 1:
            return new TTalkQunForm;
        case 2:
            return new TTalkZiQunForm;
        default:
            return nullptr;
        }
    };
}
