#include "talkforms.h"

#include "soundplayer.h"
#include "zkconst.h"
#include "zknetconst.h"

#include <QLabel>
#include <QTextBrowser>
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
    MessageView = new QTextBrowser(this);
    MessageView->setObjectName(QStringLiteral("MessageView"));
    MessageView->setReadOnly(true);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 34, 8, 8);
    lay->addWidget(LabelName);
    lay->addWidget(LabelSub);
    lay->addWidget(MessageView, 1);
}

void TTalkBaseForm::ShowIncomingMessage(int, const QString &MSG, const QString &FYXM, const QString &FYSJ)
{
    // Plain text only: a message body is the sender's, never markup of ours.
    MessageView->append(QString());
    QTextCursor c = MessageView->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(FYXM + u' ' + FYSJ + u'\n' + MSG);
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
