/*
 * Shows one group invitation or join request and sends the user's answer to the server.
 * ShowGroupAnswer fills the dialog from a message centre row. Agreeing or refusing then posts a
 * one-record XML and closes the window on success, while a failed post leaves it open for another
 * try. The click handlers and closeEvent share m_busy and m_closeAsked, so a close that arrives
 * during a request is put off until finishBusy runs.
 */
#include "agreeform.h"

#include "dialogs.h"
#include "gbk.h"
#include "myxml.h"
#include "talkwindow.h"
#include "tppanel.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zksession.h"
#include "zkweb.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TAgreeForm::TAgreeForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("AgreeForm"));
    // An accepted close also deletes the window, so the pointer ShowGroupAnswer returned must not
    // be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    SetIsMaxIcon(false);
    SetCaption(QStringLiteral("同意"));
    resize(360, 200);
    LabelTitle = new QLabel(QStringLiteral("消息"), this);
    TPPanel1 = new TTPPanel(this);
    TPPanel1->SetWidth(60);
    LabelMsg = new QLabel(this);
    LabelMsg->setTextFormat(Qt::PlainText);
    LabelMsg->setWordWrap(true);
    EditReason = new QLineEdit(this);
    EditReason->setPlaceholderText(QStringLiteral("拒绝理由"));
    ButtonAgree = new QPushButton(QStringLiteral("同意"), this);
    ButtonRefuse = new QPushButton(QStringLiteral("拒绝"), this);
    ButtonIgnore = new QPushButton(QStringLiteral("忽略"), this);
    auto *lay = new QGridLayout(this);
    lay->setContentsMargins(12, 34, 12, 12);
    lay->addWidget(LabelTitle, 0, 0, 1, 3);
    lay->addWidget(TPPanel1, 1, 0);
    lay->addWidget(LabelMsg, 1, 1, 1, 2);
    lay->addWidget(EditReason, 2, 0, 1, 3);
    lay->addWidget(ButtonAgree, 3, 0);
    lay->addWidget(ButtonRefuse, 3, 1);
    lay->addWidget(ButtonIgnore, 3, 2);
    connect(ButtonAgree, &QPushButton::clicked, this, &TAgreeForm::AgreeClick);
    connect(ButtonRefuse, &QPushButton::clicked, this, &TAgreeForm::RefuseClick);
    connect(ButtonIgnore, &QPushButton::clicked, this, &QWidget::close);
}

void TAgreeForm::AgreeClick()
{
    if (m_busy)
        return;
    TMyXML doc;
    doc.AddRecord(QStringLiteral("REC"));
    doc.SetField(QStringLiteral("CrdID"), CrdID);
    doc.SetField(QStringLiteral("UseID"), UseID);
    TCrcDec dec;
    // While this is set, a second click returns at once and closeEvent hides the window instead of
    // freeing it. It must be cleared before finishBusy, or the close made there would be refused
    // again.
    m_busy = true;
    PostMyXml(doc, QStringLiteral("AgreeGroup"), dec);
    m_busy = false;
    if (dec.Flag != 0) {
        // The answer did not arrive: the reply is shown and the invitation can be answered again.
        if (!m_closeAsked)
            Dialogs::messageBox(Gbk::decode(dec.Text), QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError, this);
        // Closes only if the user asked for it during the request; otherwise the dialog stays up
        // with its buttons working.
        return finishBusy();
    }
    // Joining by invitation changes the user's own groups, so the main window is told to refresh
    // them and the user sees a confirmation. For a join request the dialog just closes.
    if (AnswerKind == 2) {
        if (MainNotifyProc)
            MainNotifyProc(this, QStringLiteral("更新群组对象"));
        if (OnJoined)
            OnJoined(CrdID, true);
        if (SendMsgNoticeProc)
            SendMsgNoticeProc(qint32(CrdID), XXLB_QunAddOK);
        // The window is hidden first and the box gets no parent, so the confirmation stands on its
        // own.
        hide();
        Dialogs::messageBox(QStringLiteral("已成功加入了群"), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconWarning);
    } else {
        if (OnJoined)
            OnJoined(CrdID, true);
        if (SendMsgNoticeProc)
            SendMsgNoticeProc(qint32(CrdID), XXLB_QunAddOK);
    }
    // With the flag set, finishBusy closes the window whether or not the user had asked for it.
    m_closeAsked = true;
    finishBusy();
}

void TAgreeForm::RefuseClick()
{
    if (m_busy)
        return;
    const QString reason = EditReason->text();
    if (reason.isEmpty()) {
        Dialogs::messageBox(QStringLiteral("请输入拒绝理由。"), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconError, this);
        return;
    }
    TMyXML doc;
    doc.AddRecord(QStringLiteral("REC"));
    doc.SetField(QStringLiteral("CrdID"), CrdID);
    doc.SetField(QStringLiteral("UseID"), UseID);
    if (AnswerKind == 3)
        doc.SetField(QStringLiteral("GLID"), LoginAccountNo);
    // LX tells the server which refusal this is: of an invitation for kind 2, of a join request
    // otherwise.
    doc.SetField(QStringLiteral("LX"), AnswerKind == 2 ? QStringLiteral("拒绝群邀请") : QStringLiteral("拒绝加入群"));
    doc.SetField(QStringLiteral("DonTxt"), reason);
    // Hidden before the post, so the refusal seems immediate. On failure the window comes back
    // with the typed reason still in it, unless a close was asked for meanwhile.
    hide();
    TCrcDec dec;
    m_busy = true;
    PostMyXml(doc, QStringLiteral("DonAddGroup"), dec);
    m_busy = false;
    if (dec.Flag != 0) {
        if (!m_closeAsked) {
            show();
            Dialogs::messageBox(Gbk::decode(dec.Text), QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError, this);
        }
        return finishBusy();
    }
    Dialogs::messageBox(QStringLiteral("已成功拒绝了群"), QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconWarning);
    m_closeAsked = true;
    finishBusy();
}

void TAgreeForm::finishBusy()
{
    if (m_closeAsked)
        close();
}

void TAgreeForm::closeEvent(QCloseEvent *e)
{
    if (m_busy) {
        // Freed only after the waiting request returns into this window.
        m_closeAsked = true;
        hide();
        e->ignore();
        return;
    }
    // m_marked is set before the call, so a second close event cannot send the mark twice. The
    // result is not examined, so a failed call does not hold up the close.
    if (!m_marked) {
        m_marked = true;
        TCrcDec dec;
        WebCallText(QString(),
                    QStringLiteral("UseID=%1\aFrdID=%2\aHYorQunLB=%3\aSunID=0").arg(LoginAccountNo).arg(AID).arg(0),
                    QStringLiteral("SetLookRQ"), dec);
    }
    TMyForm::closeEvent(e);
}

// The dialog has no parent and belongs to itself. Its fields are set before show, so no button can
// be clicked with the default ids.
TAgreeForm *ShowGroupAnswer(const TGroupAnswerView &View)
{
    auto *f = new TAgreeForm;
    f->SetCaption(View.Caption);
    f->TPPanel1->SetIconBmp(View.Head);
    f->LabelMsg->setText(View.Msg);
    f->AnswerKind = View.Kind;
    f->AID = View.AID;
    f->UseID = View.UseID;
    f->CrdID = View.CrdID;
    f->OnJoined = View.OnJoined;
    f->show();
    return f;
}
