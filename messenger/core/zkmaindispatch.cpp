// The main window's message poll: GetQQMsg rows into open conversation windows or the message
// centre, unread counts on the rows, the recent-contacts rows, the sound and the blinking head.
#include "clock.h"
#include "debugmsgunit.h"
#include "dialogs.h"
#include "localdb.h"
#include "myxml.h"
#include "soundplayer.h"
#include "talkwindow.h"
#include "trayicon.h"
#include "zkconst.h"
#include "zkloginform.h"
#include "zkmainunit.h"
#include "zkqqgroup.h"
#include "zkweb.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

QDateTime ReadMsgTime(const QString &Text)
{
    const QString t = Text.trimmed();
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return dt;
}

void TZkMainForm::TimerGetQQMsgTimer()
{
    TimerGetQQMsg->stop();
    OnHaveMsg(0, PolledOnce);
    PolledOnce = 1;
}

void TZkMainForm::OnHaveMsg(int XXLB, int IsFirst)
{
    if (XXLB == XXLB_GuanZhu) {
        // Someone followed, unfollowed, blocked or visited the user: the same refresh as after the
        // user's own follow.
        RefreshFollows();
        return;
    }
    if (XXLB == XXLB_QunAddOK) {
        ReloadLists(false, true);
        return;
    }
    // Events run while the request waits: a poll that comes meanwhile (the timer, another
    // window's call) runs once this one is done, so no reply is read inside another one.
    if (FetchingMsgs) {
        FetchAgain = true;
        return;
    }
    FetchingMsgs = true;
    do {
        FetchAgain = false;
        // The fetch names the last row taken by its ID and token: the server keeps every later
        // row until a fetch names it, whatever became of the replies in between.
        LoadTakenMsgs();
        TMyXML doc;
        if (WebCallToDoc(doc, QString(),
                         QStringLiteral("CKID=%1\aIsFirst=%2\aLastID=%3\aLastToken=%4")
                             .arg(Login->Session->OwnUID)
                             .arg(IsFirst)
                             .arg(TakenID)
                             .arg(TakenToken),
                         QStringLiteral("GetQQMsg")))
            ReadMsgRows(doc);
        IsFirst = 1;
    } while (FetchAgain);
    FetchingMsgs = false;
}

void TZkMainForm::LoadTakenMsgs()
{
    const qint64 account = Login->Session->OwnUID;
    if (TakenID >= 0 && account == TakenAccount)
        return;
    TakenAccount = account;
    const TTakenMsg last = Login->Db.LastTakenMsg(account);
    TakenID = last.ID;
    TakenToken = last.Token;
    ShownMsgs = Login->Db.ShownMsgTokens(account);
    // What a run that ended before the user opened it left waiting comes back first, in order.
    QList<TMsgRecno> kept;
    for (const TKeptMsg &k : Login->Db.KeptMsgs(account)) {
        TMsgRecno r;
        r.ID = k.ID;
        r.Kept = k.Key;
        r.XXLB = quint8(k.XXLB);
        r.CKLB = quint8(k.CKLB);
        r.FYID = k.FYID;
        r.FYXM = k.FYXM;
        r.FYSJ = k.FYSJ;
        r.CKID = k.CKID;
        r.FYDT = k.FYDT.isValid() ? k.FYDT : Clock::now();
        r.MSG = k.MSG;
        r.ZQID = k.ZQID;
        r.Gone = k.Gone;
        kept << r;
    }
    DispatchRows(kept);
}

// Each row to its window or the centre; a kept row that did not stay in the centre was shown (or
// had nowhere to go) and is kept no longer.
void TZkMainForm::DispatchRows(const QList<TMsgRecno> &Rows)
{
    for (const TMsgRecno &r : Rows) {
        if (r.XXLB == 0 && r.CKLB == 5) {
            DispatchMsg(r);
            ReloadLists(true, false);
        } else {
            DispatchMsg(r);
        }
    }
    QList<qint64> done;
    for (const TMsgRecno &r : Rows)
        if (r.Kept && !MsgsBox->Holds(r.Kept))
            done << r.Kept;
    Login->Db.DropKeptMsgs(done);
}

void TZkMainForm::ReadMsgRows(const TMyXML &Doc)
{
    LoadTakenMsgs();
    // Rows without tokens (a server database not brought up to date), and the first reply to a
    // mark an older build kept, are told by their IDs: a row up to the mark was taken, unless the
    // server holds no row as high (its database was restored or replaced).
    const bool recount = Doc.Root.attribute("Recount").as_int() == 1;
    const qint64 byID = recount ? 0 : TakenID;
    const bool markHasToken = !TakenToken.isEmpty();
    TTakenMsg mark{TakenID, TakenToken};
    QStringList shown;
    QSet<QString> fresh;
    QList<TMsgRecno> rows;
    QList<TKeptMsg> kept;
    int counted = 0;
    for (int i = 0; i < Doc.RecordCount(); ++i) {
        TMsgRecno r;
        r.ID = Doc.GetStr(i, QStringLiteral("ID"), QStringLiteral("0")).toLongLong();
        const QString token = Doc.GetStr(i, QStringLiteral("Token"), QString());
        // The last row of a reply is the one the next fetch names: every row before it is taken.
        if (i == Doc.RecordCount() - 1 && r.ID > 0)
            mark = {r.ID, token};
        // Shown already: handed out again before the server heard it was taken, or by a copy of
        // its database that still had it unread.
        if (!token.isEmpty() && (ShownMsgs.contains(token) || fresh.contains(token)))
            continue;
        if (!token.isEmpty()) {
            fresh.insert(token);
            shown << token;
        }
        if ((token.isEmpty() || !markHasToken) && r.ID > 0 && r.ID <= byID)
            continue;
        r.XXLB = quint8(Doc.GetInt(i, QStringLiteral("XXLB"), 0));
        r.CKLB = quint8(Doc.GetInt(i, QStringLiteral("CKLB"), 0));
        r.FYID = Doc.GetInt(i, QStringLiteral("FYID"), 0);
        r.FYXM = Doc.GetStr(i, QStringLiteral("FYXM"), QString());
        r.FYSJ = Doc.GetStr(i, QStringLiteral("FYSJ"), QString());
        r.CKID = Doc.GetInt(i, QStringLiteral("CKID"), 0);
        r.FYDT = ReadMsgTime(Doc.GetStr(i, QStringLiteral("FYDT"), QString()));
        if (!r.FYDT.isValid())
            r.FYDT = Clock::now();
        r.MSG = Doc.GetStr(i, QStringLiteral("MSG"), QString());
        r.ZQID = Doc.GetInt(i, QStringLiteral("ZQID"), 0);
        if (r.CKLB != 19)
            ++counted;
        if (r.XXLB > 3)
            continue;
        rows << r;
        kept << TKeptMsg{0, r.ID, token, r.XXLB, r.CKLB, r.FYID, r.CKID, r.ZQID, r.FYXM, r.FYSJ, r.MSG, r.FYDT};
    }
    // Taken means kept: the mark moves, and the rows are shown, only once they are on this machine
    // with the mark that names them taken. A save that fails (a full disk) leaves them untaken: the
    // server hands them out again to the next fetch, tried after the usual pause.
    if (Doc.RecordCount() > 0 && !Login->Db.SaveTakenMsgs(TakenAccount, mark, shown, &kept)) {
        TellKeepFailed(rows);
        TimerGetQQMsg->start();
        return;
    }
    if (Doc.RecordCount() > 0)
        KeepFailTold = false;
    TakenID = mark.ID;
    TakenToken = mark.Token;
    ShownMsgs.unite(fresh);
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].Kept = kept.at(i).Key;
    DispatchRows(rows);
    if (counted > 0)
        SoundPlayer::play(ExeDir() + QStringLiteral("Dat/msg.wav"));
}

void TZkMainForm::TellKeepFailed(const QList<TMsgRecno> &Rows)
{
    if (KeepFailTold)
        return;
    KeepFailTold = true;
    WriteLog(QStringLiteral("收到的消息未能保存到本机"));
    const QString text = QStringLiteral("新消息未能保存到本机(磁盘空间可能已满),稍后将自动重试。");
    // In the windows the waiting messages belong to; with none open, once from the main window.
    QSet<TMyForm *> told;
    for (const TMsgRecno &r : Rows) {
        const int kind = r.XXLB == 0 ? 0 : r.XXLB;
        const TFindFormResult w = FindTalkForm(r.XXLB == 0 ? r.FYID : r.CKID, kind);
        if (w.Form && !told.contains(w.Form))
            if (TTalkWindow *t = TalkOf(w.Form)) {
                t->TellNotice(text);
                told.insert(w.Form);
            }
    }
    if (told.isEmpty())
        QTimer::singleShot(
            0, this, [text] { Dialogs::messageBox(text, QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconWarning); });
}

QString TZkMainForm::LocalDisplayName(int ID, const QString &Name, int Kind)
{
    QSqlQuery q(QSqlDatabase::database(Login->Db.ConnectionName()));
    q.prepare(Kind == 0 ? QStringLiteral("SELECT MC FROM Frend%1 WHERE UID=?").arg(LoginAccountNo)
                        : QStringLiteral("SELECT MC FROM MyQun%1 WHERE UID=?").arg(LoginAccountNo));
    q.addBindValue(ID);
    if (q.exec() && q.next() && !q.value(0).toString().isEmpty())
        return q.value(0).toString();
    return Name;
}

TZkQQUser *TZkMainForm::FindRecentRow(int ID, int Kind) const
{
    return RecentList ? RecentList->FindUser(ID, quint8(Kind)) : nullptr;
}

void TZkMainForm::LeaveGroup(int ID)
{
    RemoveUserEverywhere(ID, 1);
    if (RecentList)
        RecentList->RemoveUserKind(ID, 1);
    // The group's window and those of its sub-groups stay open to be read, and say why nothing
    // can be sent from them any more.
    const QString text = QStringLiteral("你被移出了群，已不是本群成员。");
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *f = qobject_cast<TMyForm *>(w);
        TTalkWindow *t = f ? TalkOf(f) : nullptr;
        const QLatin1String cls(f ? f->metaObject()->className() : "");
        if (t && ((cls == TalkClassName(1) && f->AID == ID) || (cls == TalkClassName(2) && t->GroupID == ID)))
            t->OnRemovedFromGroup(text);
    }
}

void TZkMainForm::DispatchMsg(const TMsgRecno &Row)
{
    // Removed from a group (FYID the group): no person is behind the row.
    if (Row.XXLB == 0 && Row.CKLB == 7) {
        MsgsBox->AddMessage(Row);
        LeaveGroup(Row.FYID);
        return;
    }
    TZkQQUser *contact = nullptr;
    TZkQQUser *recent = nullptr;
    if (Row.XXLB == 0 || Row.XXLB == 1) {
        const int id = Row.XXLB == 0 ? Row.FYID : Row.CKID;
        contact = FindUserRow(id, Row.XXLB);
        recent = FindRecentRow(id, Row.XXLB);
        // A recent row follows the newest message of its conversation: its words, its time, first.
        const bool message = Row.XXLB == 0 ? (Row.CKLB == 0 || Row.CKLB == 8 || Row.CKLB == 11 || Row.CKLB == 19)
                                           : (Row.CKLB == 1 || Row.CKLB == 11);
        QDateTime &shownAt = RecentShownAt[(qint64(id) << 8) | Row.XXLB];
        if (recent && message && (!shownAt.isValid() || Row.FYDT >= shownAt)) {
            shownAt = Row.FYDT;
            recent->SetOverrideMood(RecentItemText(Row.CKLB, [&Row] { return Row.MSG; }));
            recent->SetFSTime(AgoText(std::max<qint64>(0, Row.FYDT.secsTo(Clock::now()) / 60)));
            RecentList->MoveRow(recent, false);
        }
        if (!recent && RecentList) {
            QString name, mood;
            bool known = contact != nullptr;
            if (contact) {
                name = contact->ANC();
                mood = contact->Mood();
            } else {
                std::unique_ptr<TQORNode> n = WebGetRecToNode(
                    Row.XXLB == 0 ? QStringLiteral("SELECT NC,BZ FROM ZkUsers WHERE ID=%1").arg(id)
                                  : QStringLiteral("SELECT CName NC,BZ FROM ZkCrowd WHERE ID=%1").arg(id));
                if (n && !n->Text.isEmpty()) {
                    known = true;
                    name = n->GetValue(QStringLiteral("NC"));
                    mood = n->GetValue(QStringLiteral("BZ"));
                }
            }
            if (known) {
                recent = RecentList->AddUserEx(id, name, QString(), mood, 0, Row.XXLB).Row;
                shownAt = Row.FYDT;
                recent->SetOverrideMood(RecentItemText(Row.CKLB, [&Row] { return Row.MSG; }));
                recent->SetXB(QStringLiteral("无"));
                recent->SetFSTime(AgoText(std::max<qint64>(0, Row.FYDT.secsTo(Clock::now()) / 60)));
                RecentList->MoveRow(recent, false);
                SetRowHead(Row.XXLB, id, recent);
            }
        }
    } else if (Row.XXLB == 2) {
        recent = FindUserRow(Row.ZQID, 1);
    }
    // A row the server handed over is never lost: without a recent row it still goes to its
    // window or the centre, under its sender's name.
    const bool listed = recent != nullptr;
    if (Row.XXLB == 2 && !listed)
        return;

    auto centre = [&](int kind) {
        TMsgRecno m = Row;
        m.FYXM = LocalDisplayName(Row.FYID, Row.FYXM, kind);
        MsgsBox->AddMessage(m);
    };
    auto badges = [&] {
        if (contact)
            contact->SetAddNum(contact->AddNum() + 1 + Row.Gone);
        if (recent && recent != contact)
            recent->SetAddNum(recent->AddNum() + 1 + Row.Gone);
    };
    auto deliver = [&](TMyForm *w) {
        DeliverToWindow(Row.FYID, w, Row.ID, Row.MSG, Row.FYXM, Row.FYSJ, Row.XXLB, Row.CKLB, Row.FYDT, Row.Gone);
    };

    if (Row.XXLB == 1) {
        if (Row.CKLB != 1 && Row.CKLB != 11)
            return;
        const TFindFormResult w = FindTalkForm(Row.CKID, 1);
        if (w.Form)
            return deliver(w.Form);
        centre(1);
        badges();
        return;
    }
    if (Row.XXLB == 2) {
        if (Row.CKLB != 6 && Row.CKLB != 11)
            return;
        const TFindFormResult w = FindTalkForm(Row.CKID, 2);
        if (w.Form)
            return deliver(w.Form);
        centre(1);
        return;
    }
    if (Row.XXLB != 0)
        return;
    switch (Row.CKLB) {
    case 0:
    case 8:
    case 11: {
        if (recent)
            recent->SetDownLine(false);
        const TFindFormResult w = FindTalkForm(Row.FYID, 0);
        if (w.Form)
            return deliver(w.Form);
        centre(0);
        badges();
        return;
    }
    case 9:
    case 10:
    case 16:
    case 17:
    case 18: {
        const TFindFormResult w = FindTalkForm(Row.FYID, 0);
        if (w.Form)
            return deliver(w.Form);
        centre(0);
        return;
    }
    case 2:
    case 3:
    case 4:
    case 5:
        MsgsBox->AddMessage(Row);
        return;
    case 19: {
        if (recent)
            recent->SetDownLine(false);
        const TFindFormResult w = FindTalkForm(Row.FYID, 0);
        if (w.Form)
            return deliver(w.Form);
        if (ZkNetConst::MyHideLog == 1) {
            const TFindFormResult o = OpenChatById(Row.FYID, 0, Row.FYXM);
            if (o.Form)
                deliver(o.Form);
            return;
        }
        centre(0);
        badges();
        return;
    }
    default:
        return;
    }
}

void TZkMainForm::DeliverToWindow(int FYID, TMyForm *Form, qint64 ID, const QString &MSG, const QString &FYXM,
                                  const QString &FYSJ, quint8 XXLB, quint8 CKLB, const QDateTime &At, int Gone)
{
    TTalkWindow *t = TalkOf(Form);
    if (!t)
        return;
    bool shown = true;
    if (XXLB == 0) {
        switch (CKLB) {
        case 19:
            if (ZkNetConst::MyHideLog == 1) {
                if (Form->isMinimized())
                    Form->showNormal();
                t->ShakeWindow();
            }
            // A shake is a text of the conversation: the oldest one kept may be a shake.
            [[fallthrough]];
        case 0:
            t->ShowStoredMessage(At, ID, FYID, MSG, FYXM, FYSJ);
            if (Gone > 0)
                t->TellEarlier(Gone, At, ID, FYID, MSG);
            break;
        case 8:
            t->OnOnlineFileOffer(MSG);
            break;
        case 9:
            t->OnPeerCancelledTransfer(MSG);
            break;
        case 10:
            t->OnPeerChoseOffline(MSG);
            break;
        case 11:
            t->OnOfflineFileOffer(MSG, ID);
            break;
        case 16:
        case 17:
        case 18:
            t->OnTransferReceipt(MSG, CKLB);
            break;
        default:
            shown = false;
        }
        // A message says nothing of the presence the sender shows (a hidden user stays grey):
        // the contact row's state.
        if (shown)
            if (const TZkQQUser *row = FindUserRow(FYID, 0))
                t->SetPeerOnline(!row->DownLine());
    } else if ((XXLB == 1 && CKLB == 1) || (XXLB == 2 && CKLB == 6)) {
        t->ShowStoredMessage(At, ID, FYID, MSG, FYXM, FYSJ);
        if (Gone > 0)
            t->TellEarlier(Gone, At, ID, FYID, MSG);
    } else if ((XXLB == 1 || XXLB == 2) && CKLB == 11) {
        t->OnGroupFileOffer(MSG, ID);
    } else {
        shown = false;
    }
    if (shown)
        QApplication::alert(Form);
}

TZkQQUser *TZkMainForm::ClearUnread(int ID, int Kind)
{
    TZkQQUser *recent = FindRecentRow(ID, Kind);
    if (recent)
        recent->SetAddNum(0);
    TZkQQUser *contact = FindUserRow(ID, Kind);
    if (contact)
        contact->SetAddNum(0);
    return contact ? contact : recent;
}

void TZkMainForm::OpenChatFromRow(TZkQQUser *Row)
{
    if (!Row)
        return;
    const int kind = Row->XXLB;
    ClearUnread(Row->UID(), kind);
    const TFindFormResult r = OpenTalkForm(Row->UID(), kind);
    if (r.Status != 1)
        return;
    TTalkWindow *t = TalkOf(r.Form);
    if (kind == 1 && t) {
        r.Form->SetAMC(Row->ANC());
        t->SetGroupName(Row->ANC());
        std::unique_ptr<TQORNode> n =
            WebGetRecToNode(QStringLiteral("SELECT QunGM,QunLB FROM ZkCrowd WHERE ID=%1").arg(Row->UID()));
        t->SetGroupKindText(
            n ? GroupSizeText(n->GetValue(QStringLiteral("QunGM")), n->GetValue(QStringLiteral("QunLB")), true)
              : QString());
        r.Form->show();
    } else if (kind == 0 && t) {
        t->OwnName = ZkNetConst::MyNickName;
        t->SetPeerName(Row->ANC());
        t->SetPeerSignature(Row->Mood());
        r.Form->show();
        t->SetPeerOnline(!Row->DownLine());
    } else if (kind == 2) {
        // A sub-group's recent row opens its window as the message centre does.
        if (t)
            t->SetGroupName(Row->ANC());
        r.Form->show();
    }
}

TFindFormResult TZkMainForm::OpenChatById(int ID, int Kind, const QString &Name)
{
    TZkQQUser *row = ClearUnread(ID, Kind);
    const TFindFormResult r = OpenTalkForm(ID, Kind);
    if (r.Status != 1)
        return r;
    TTalkWindow *t = TalkOf(r.Form);
    if (!t)
        return r;
    if (Kind == 1) {
        t->SetGroupName(Name);
    } else {
        t->OwnName = ZkNetConst::MyNickName;
        t->SetPeerName(Name);
        if (row) {
            t->SetPeerSignature(row->Mood());
            t->SetPeerOnline(!row->DownLine());
        } else if (std::unique_ptr<TQORNode> n = WebGetRecToNode(
                       QStringLiteral("SELECT BZ,dbo.GETLineZT(ID) IsOnLine FROM ZkUsers WHERE ID=%1").arg(ID))) {
            t->SetPeerSignature(n->GetValue(QStringLiteral("BZ")));
            t->SetPeerOnline(n->GetValue(QStringLiteral("IsOnLine")) == QLatin1String("1"));
        }
    }
    r.Form->show();
    return r;
}

void TZkMainForm::TrayNotify(const QImage &Head, TZkQQUser *Row)
{
    TrayPendingRow = Row;
    if (Row) {
        RzTrayIcon1->SetIcons(PutTrayHeadIcon(RzTrayIcon1->Icons(), QSize(16, 16),
                                              Head.isNull() ? TLocalDb::DefaultHead(false, 16) : Head, 3));
        RzTrayIcon1->SetIconIndex(3);
        if (!RzTrayIcon1->Animate())
            RzTrayIcon1->SetAnimate(true);
        return;
    }
    RzTrayIcon1->SetAnimate(false);
    RzTrayIcon1->SetIconIndex(PresenceIcon);
}

void TZkMainForm::AnimateStep()
{
    RzTrayIcon1->SetIconIndex(RzTrayIcon1->IconIndex() == 3 ? -1 : 3);
}
