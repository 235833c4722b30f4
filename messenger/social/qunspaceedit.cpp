// The group space's owner side: editing and saving the fields, and the group avatar.
#include "dialogs.h"
#include "msgsboxunit.h"
#include "msgtasks.h"
#include "profilefields.h"
#include "qunspaceform.h"
#include "socialhooks.h"
#include "spacewallpanel.h"
#include "talkwindow.h"
#include "tppanel.h"
#include "zkconst.h"
#include "zkqqgroup.h"
#include "zksession.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// The button's caption is the state: "编辑" enters edit mode, anything else saves. When SaveSpace
// fails, the caption, the edit mode and the typed text stay as they are, so the next click tries
// again.
void TQunSpaceForm::bsSkinButton3Click()
{
    if (bsSkinButton3->text() == QStringLiteral("编辑")) {
        bsSkinButton3->setText(QStringLiteral("保存"));
        EditMode = true;
        Panel2->Wall.StartEdit();
        Panel2->SetEditMode(true);
        // Comes with a reset of the change marks, so an edit starts with none set and SaveSpace
        // sends just what is changed from here on.
        SetFieldsEditable(true);
        return;
    }
    if (!SaveSpace())
        return;
    bsSkinButton3->setText(QStringLiteral("编辑"));
    EditMode = false;
    Panel2->SetEditMode(false);
    Panel2->SetPage(0);
    SetFieldsEditable(false);
}

// Cancels by reading the wall and the fields from the server again. SetFieldsEditable comes last
// on purpose: refilling the introduction while it is still writable marks it as changed, and that
// call clears the mark.
void TQunSpaceForm::bsSkinButton1Click()
{
    bsSkinButton3->setText(QStringLiteral("编辑"));
    EditMode = false;
    Panel2->SetEditMode(false);
    Panel2->LoadWall();
    LoadSummary();
    Panel2->SetPage(0);
    SetFieldsEditable(false);
}

bool TQunSpaceForm::SaveSpace()
{
    // Columns, values and fields() are matched by position, so a new field must go into the same
    // place in all three. Index 0 is the web address and index 7 the signature label, saved as BZ.
    static const QStringList columns = {QStringLiteral("QunNetAdress"), QStringLiteral("JianJie"),
                                        QStringLiteral("QunLB"),        QStringLiteral("QunDiDian"),
                                        QStringLiteral("Company"),      QStringLiteral("DHHM"),
                                        QStringLiteral("SuoSuXY"),      QStringLiteral("BZ")};
    const QStringList values = {EditQunWC->text(), bsSkinRichEditQJS->toPlainText(),
                                EditQunLB->text(), EditDD->text(),
                                EditDWMC->text(),  EditLXDH->text(),
                                EditSSHY->text(),  LabelFTilte->text()};
    // A photo file gone: nothing is saved, the fields neither, and every change stays.
    if (!Panel2->FilesPresent())
        return false;
    QList<TFieldUpdate> changes;
    // Unmarked fields are left out. That also keeps the "输入网址" text, which LoadSummary shows for
    // an empty address, from being stored while the user has not edited that field.
    for (int i = 0; i < columns.size(); ++i)
        if (FieldChanged(i))
            changes.append({columns[i], values[i]});
    // Held to the end of the method, so a close during the field update or the wall's save hides
    // the window and waits.
    Busy busy(this);
    if (!changes.isEmpty()) {
        QString error;
        const bool ok = RunFieldUpdate(FieldUpdateSql(QStringLiteral("ZkCrowd"), changes, AID), &error);
        if (!busy.Form)
            return false;
        if (!ok) {
            // Told, and edit mode with its marks stays for the next "保存".
            Dialogs::messageBox(error, QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError, this);
            return false;
        }
        // Saved: a later failure of the wall sends them no second time.
        for (int i = 0; i < columns.size(); ++i)
            fields()[i]->setProperty("ChangeMark", 0);
    }
    // Runs even when no field changed, since the wall keeps its own changes.
    const bool saved = Panel2->Save();
    return busy.Form && saved;
}

// Opens the avatar editor for the owner, one per group: a second click brings up the editor
// already open.
void TQunSpaceForm::TPPanel1Click()
{
    if (!IsOwner)
        return;
    if (TMyForm *open = FindFormOf(QStringLiteral("TJIETouXiangForm"), AID, XXLB_Qun)) {
        FormNotOpen(open);
        return;
    }
    if (!AvatarEditorMaker())
        return;
    TMyForm *form = AvatarEditorMaker()(AID, XXLB_Qun);
    TAvatarEditor *editor = AvatarEditorOf(form);
    if (!editor) {
        delete form;
        return;
    }
    // The editor is a window of its own and may outlive this one, so its callbacks hold a guarded
    // pointer and do nothing once the form is gone.
    const QPointer<TQunSpaceForm> self(this);
    editor->OnOK = [self](QObject *e) {
        if (self)
            self->GroupHeadCropped(e);
    };
    editor->OnPickOld = [self](TTPPanel *p) {
        if (self)
            self->GroupHeadPicked(p);
    };
    // The current head (slot 0) and the four former ones.
    for (int slot = 0; slot < 5; ++slot) {
        // Slot 0 goes to the editor's current head, slots 1 to 4 to its former ones. The five
        // tasks are queued first and the sender is called once after the loop.
        TTaskType t;
        t.Cmd = ZkCmd::GetGroupPics;
        t.Kind = 2;
        t.Slot = quint8(slot);
        t.Panel = slot == 0 ? editor->NowPanel() : editor->OldPanel(slot);
        t.Size = 40;
        t.UserID = qint32(AID);
        PicTasks().Add(TTask::NewKey(), t);
    }
    if (SendQueuedTaskProc())
        SendQueuedTaskProc()();
    form->show();
}

// Sends the cropped picture at full size, then updates what is on screen without waiting for an
// answer: 60 pixels for this window and an open talk window, 40 for the group's row. Places that
// are not open are skipped.
void TQunSpaceForm::GroupHeadCropped(QObject *Editor)
{
    TAvatarEditor *e = AvatarEditorOf(qobject_cast<QWidget *>(Editor));
    if (!e)
        return;
    const QImage p = e->Result();
    if (p.isNull())
        return;
    if (SendGroupHeadProc())
        SendGroupHeadProc()(p, AID);
    const QImage big = p.scaled(60, 60, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    TPPanel1->SetIconBmp(big);
    const TFindFormResult talk = FindTalkForm(AID, XXLB_Qun);
    if (TTalkWindow *w = talk.Form ? TalkOf(talk.Form) : nullptr)
        w->SetHeadPicture(big);
    if (TZkQQUser *row = FindUserRow(int(AID), 1))
        row->SetMainHead(p.scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void TQunSpaceForm::GroupHeadPicked(TTPPanel *Panel)
{
    if (!Panel)
        return;
    // Copied before the question is asked: the message box runs events, and the editor that owns
    // Panel may be closed by the time it returns.
    const qint64 picId = Panel->ID;
    if (Dialogs::messageBox(QStringLiteral("确定将选择的头像作为当前头像吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    TTaskType t;
    t.Cmd = ZkCmd::SetGroupHeadFromPhoto;
    t.Kind = 1;
    // The task is tied to this window's own head panel, not to the picture that was clicked in the
    // editor.
    t.Panel = TPPanel1;
    t.Size = 100;
    t.UserID = qint32(AID);
    t.PicID = picId;
    t.Crc = 0;
    PicTasks().Add(TTask::NewKey(), t);
    if (SendQueuedTaskProc())
        SendQueuedTaskProc()();
}
