// The main window's lists: the start-up loads one after another, the heads, the recent contacts,
// the online states and the friends' presence.
#include "clock.h"
#include "httpcomm.h"
#include "inifile.h"
#include "localdb.h"
#include "msgtasks.h"
#include "myxml.h"
#include "soundplayer.h"
#include "talkwindow.h"
#include "trayicon.h"
#include "zkconst.h"
#include "zkloginform.h"
#include "zkmainunit.h"
#include "zkqqgroup.h"
#include "zkweb.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <cstring>

// Fills the friend, group and recent lists from the server's XML and keeps their online states
// current. QueueStartupLoads lines up the loads, RunQueuedLoad starts one, and OnLoadReply or
// OnHeadReply uses its answer and calls Done() to let the next one run; after a failure the queue
// is started again following a pause. Groups must exist before their members, because a member
// whose group isn't found is skipped. Later reloads call the same fill functions without the
// queue. The answer for the recent contacts ends in FinishStartup, which connects the session and
// the tray.
bool OnlineStateText(const QString &State)
{
    // "1", "10" and "01" count as online; "0", "001" and an empty text don't.
    return State.startsWith(u'1') || State.startsWith(QLatin1String("01"));
}

void TZkMainForm::AddBadge(const QString &Name, int Delta)
{
    // Callers pass changes, not totals; a name not seen before starts from 0.
    Badges[Name] += Delta;
}

// Sets a picture only for kinds 0 and 1; for another kind, or a null row, Cached becomes false and
// the row is returned untouched. Cached tells whether a local head was found, which later decides
// the time sent with the head request.
TZkQQUser *TZkMainForm::SetRowHead(int Kind, int UID, TZkQQUser *Row, bool *Cached)
{
    bool found = false;
    if (Row && (Kind == 0 || Kind == 1)) {
        QImage img;
        found = GetHeadProc && GetHeadProc(img, Kind, 40, UID);
        Row->SetMainHead(found ? img : TLocalDb::DefaultHead(Kind == 1, 40));
    }
    if (Cached)
        *Cached = found;
    return Row;
}

void TZkMainForm::QueueStartupLoads()
{
    auto add = [this](quint8 flag, quint16 kind) {
        auto item = std::make_shared<TLoadItem>();
        item->Flag = flag;
        item->Kind = kind;
        LoadQueue->AddItem(item, false);
    };
    // The order matters: groups come before their members for friends and then for crowds, and the
    // heads (kind 3) follow both member loads, which fill PendingHeads. The recent contacts come
    // last and finish the start-up.
    add(0, 1);
    add(0, 2);
    add(1, 1);
    add(1, 2);
    add(0, 3);
    add(0, 4);
}

// Cases that start LoadThread return without Done(), because the reply handler calls it. The
// others have to finish the item before they return, or the queue would stand still; for kind 5
// RunFeedLoad does it.
void TZkMainForm::RunQueuedLoad(const TLoadItem &Item)
{
    const QString uid = QStringLiteral("UID=") + LoginAccount;
    switch (Item.Kind) {
    case 1:
        LoadThread->Start(Item.Flag, 1, QString(), uid,
                          Item.Flag == 0 ? QStringLiteral("MyGroup") : QStringLiteral("MyQunGrp"));
        return;
    case 2:
        LoadThread->Start(Item.Flag, 2, QString(), uid,
                          Item.Flag == 0 ? QStringLiteral("MyFrend") : QStringLiteral("MyQuing"));
        return;
    case 3: {
        if (PendingHeads.isEmpty()) {
            LoadQueue->Done();
            return;
        }
        // Taken once, before the first head is asked for. A head changed while the others are
        // downloading is then newer than the stored time and is found at the next start.
        if (HeadServerTime == 0)
            HeadServerTime = QueryValue(QStringLiteral("SELECT A=dbo.GETDATETOSECOND(GETDATE())")).toLongLong();
        // Only looked at, not removed: OnHeadReply takes it out after a good reply, so a retry
        // asks for the same head.
        const TPendingHead &h = PendingHeads.first();
        // Without a local copy the time sent is 0, so that the stored mark can't hold back a
        // picture that isn't here.
        LoadThread->Start(h.Kind, 3, QString(),
                          QStringLiteral("UID=%1\aATime=%2").arg(h.UID).arg(h.Cached ? HeadMark : 0),
                          QStringLiteral("GetHeadPic"));
        return;
    }
    case 4:
        if (LoginAccountNo == 0 || RecentList) {
            LoadQueue->Done();
            return;
        }
        RecentList = new TZkQQGroup(ScrollBox8->widget(), true, false);
        RecentList->SetIsHide(true);
        static_cast<QBoxLayout *>(ScrollBox8->widget()->layout())->insertWidget(0, RecentList);
        RecentList->UserOpenTalk = [this](TZkQQUser *r) { OpenChatFromRow(r); };
        RecentList->NumChange = [this](int d) { AddBadge(QStringLiteral("TransPanel5"), d); };
        {
            auto *m = new QMenu(RecentList);
            m->setObjectName(QStringLiteral("PopupMenuZJLXR"));
            QAction *remove = m->addAction(QStringLiteral("从当前列表中移除"));
            remove->setObjectName(QStringLiteral("N19"));
            m->addAction(QStringLiteral("修改备注名"))->setObjectName(QStringLiteral("N20"));
            // Becomes null by itself when the list is destroyed, so the menu action and the queued
            // call can test it.
            QPointer<TZkQQGroup> g(RecentList);
            connect(remove, &QAction::triggered, this, [this, g] {
                // The row goes with the removal: after the menu's own handling.
                if (g && g->PopupRow)
                    QMetaObject::invokeMethod(
                        this,
                        [this, g, uid = g->PopupRow->UID(), kind = g->PopupRow->XXLB] {
                            // The row is searched again by its id and kind, copied at the click,
                            // because it may have gone before the queued call runs.
                            if (TZkQQUser *r = g ? g->FindUser(uid, kind) : nullptr)
                                RemoveRecentClick(r);
                        },
                        Qt::QueuedConnection);
            });
            RecentList->UserMenu = m;
        }
        LoadThread->Start(0, 4, QString(), uid, QStringLiteral("FindRecently"));
        return;
    case 5:
        RunFeedLoad(Item.Sub);
        return;
    case 6:
        // This load is complete when the call returns, so Done() can follow at once.
        LoadSearchList(SearchIndexOfSub(Item.Sub));
        LoadQueue->Done();
        return;
    default:
        // An unknown kind is finished too, so that it can't block the items behind it.
        LoadQueue->Done();
    }
}

// A failed request runs again later, each time waiting twice as long, at most 5 s.
void TZkMainForm::loadFailed()
{
    const int wait = LoadRetryMs;
    // The wait used now is the value before doubling. After a success has set it to 50 ms,
    // failures wait 50, 100, 200, 400, 800, 1600, 3200 and then 5000 each time.
    LoadRetryMs = std::min(LoadRetryMs * 2, 5000);
    // Start() without Done(): the item isn't reported as finished.
    SeamTimer::singleShot(wait, this, [this] { LoadQueue->Start(); });
}

// Mode is the kind that RunQueuedLoad passed to Start. A reply that isn't valid XML is treated
// like a failed request.
void TZkMainForm::OnLoadReply(const QString &Xml, int Mode, int Flag, bool OK)
{
    TMyXML doc;
    if (!OK || !doc.LoadXml(Xml)) {
        loadFailed();
        return;
    }
    LoadRetryMs = 50;
    if (Mode == 1)
        BuildGroupsFromDoc(doc, Flag);
    else if (Mode == 2)
        FillMembersFromDoc(doc, Flag, true);
    else if (Mode == 4) {
        FillRecentFromDoc(doc);
        // Runs after the recent list is filled and before Done(), so the list is complete when the
        // handlers are connected.
        FinishStartup();
    }
    LoadQueue->Done();
}

// Handles one head per reply. The kind 3 item stays in the queue while PendingHeads has entries:
// Start() runs it again for the next head, and Done() comes only after the last.
void TZkMainForm::OnHeadReply(const QByteArray &Stream, bool OK)
{
    if (!OK) {
        loadFailed();
        return;
    }
    LoadRetryMs = 50;
    if (!PendingHeads.isEmpty()) {
        const TPendingHead h = PendingHeads.takeFirst();
        // Only a picture is stored; a short reply means the cached head is current.
        QImage check;
        // The length test avoids decoding a short status reply, and the decoding keeps data that
        // isn't an image out of the database.
        if (Stream.size() > 10 && check.loadFromData(Stream)) {
            Login->Db.SaveHeadToDb(Stream, h.UID, h.Kind == 0 ? TLocalDb::KindFriend : TLocalDb::KindGroup);
            // Read back through GetHeadProc rather than taken from the stream, so the row gets its
            // head at size 40 the same way as SetRowHead does.
            QImage img;
            if (h.Row && GetHeadProc && GetHeadProc(img, h.Kind, 40, h.UID))
                h.Row->SetMainHead(img);
        }
    }
    if (!PendingHeads.isEmpty()) {
        LoadQueue->Start();
        return;
    }
    // The time is stored only after the last head. If the program ends earlier, the old mark stays
    // and the next start asks again; 0 means no server time was obtained and mustn't replace the
    // mark.
    if (HeadServerTime > 0) {
        TIniFile ini(ZkNetConst::SettingsPath());
        ini.WriteString(QStringLiteral("本地"), QStringLiteral("头像更新"), QString::number(HeadServerTime));
    }
    LoadQueue->Done();
}

// Can be called again on filled lists: a group whose ID exists is skipped, so only new ones are
// added and present ones keep their settings.
void TZkMainForm::BuildGroupsFromDoc(const TMyXML &Doc, int Flag)
{
    auto setUp = [this, Flag](TZkQQGroup *g, qint64 id, int xh, int lb) {
        g->UserOpenTalk = [this](TZkQQUser *r) { OpenChatFromRow(r); };
        g->ID = id;
        g->XH = xh;
        g->LB = quint8(lb);
        g->XXLB = quint8(Flag);
        AttachMenus(g, Flag);
        if (Flag == 0) {
            // A change in a friend group counts on two badges, one in a crowd group on a single
            // badge.
            g->NumChange = [this](int d) {
                AddBadge(QStringLiteral("AlphaPLXR1"), d);
                AddBadge(QStringLiteral("TransPanel3"), d);
            };
        } else {
            g->NumChange = [this](int d) { AddBadge(QStringLiteral("TransPanel4"), d); };
            g->SetIsQQBand(false);
            g->IsQunNoShowXBLL = true;
        }
    };
    QWidget *box = (Flag == 0 ? ScrollBox1 : ScrollBox2)->widget();
    if (Flag == 0) {
        // Two fixed groups with negative IDs, created ahead of those in the server's answer and
        // only if they aren't there yet.
        if (!FindFriendGroupByID(false, -1))
            setUp(GetFriendGroup(QStringLiteral("Quelbo客服"), box, nullptr, true, true), -1, -1, 0);
        if (!FindFriendGroupByID(false, -2))
            setUp(GetFriendGroup(QStringLiteral("单位职员"), box, nullptr, true, true), -2, -2, 0);
    }
    for (int i = 0; i < Doc.RecordCount(); ++i) {
        const QString name = Doc.GetStr(i, QStringLiteral("GName"), QString());
        const qint64 id = Doc.GetStr(i, QStringLiteral("ID"), QStringLiteral("0")).toLongLong();
        if (Flag == 0 ? FindFriendGroupByID(false, id) : FindQunGroupByID(false, id))
            continue;
        TZkQQGroup *g =
            Flag == 0 ? GetFriendGroup(name, box, nullptr, true, true) : GetQunGroup(name, box, nullptr, true, true);
        setUp(g, id, Doc.GetInt(i, QStringLiteral("XH"), 0), Doc.GetInt(i, QStringLiteral("LB"), 0));
    }
}

// Walks the fields of a record once instead of searching for each by name. Names are compared with
// their case, unknown ones are ignored, and a field that is absent keeps the default of
// TFriendRow.
QList<TFriendRow> ReadFriendRows(const TMyXML &Doc)
{
    QList<TFriendRow> rows;
    rows.reserve(Doc.RecordCount());
    for (const pugi::xml_node &rec : Doc.Records()) {
        TFriendRow r;
        for (pugi::xml_node f = rec.first_child(); f; f = f.next_sibling()) {
            const char *n = f.name();
            const auto text = [&f] { return TMyXML::NodeText(f); };
            if (!strcmp(n, "FrdID"))
                r.FrdID = text().trimmed().toInt();
            else if (!strcmp(n, "GrpID"))
                r.GrpID = text().trimmed().toLongLong();
            else if (!strcmp(n, "NC"))
                r.NC = text();
            else if (!strcmp(n, "BZ"))
                r.BZ = text();
            else if (!strcmp(n, "BZName"))
                r.BZName = text();
            else if (!strcmp(n, "XB"))
                r.XB = text();
            else if (!strcmp(n, "CSDate"))
                r.CSDate = text().trimmed().toInt();
            else if (!strcmp(n, "Seng"))
                r.Seng = text();
            else if (!strcmp(n, "Shi"))
                r.Shi = text();
            else if (!strcmp(n, "QuXan"))
                r.QuXan = text();
        }
        rows << r;
    }
    return rows;
}

// Adds the rows to groups that already exist and calls Each, if set, for every row added. Callers
// build the groups first.
void FillFriendGroups(const QList<TFriendRow> &Rows, const std::function<void(TZkQQUser *, const TFriendRow &)> &Each)
{
    // A value no group uses, so the first row always looks up its group; -1 and -2 are taken by
    // the fixed groups.
    qint64 lastGrp = -100;
    TZkQQGroup *g = nullptr;
    QList<TZkQQGroup *> touched;
    // Friends of one place share its text.
    QSet<QString> places;
    for (const TFriendRow &f : Rows) {
        // The group is looked up only when the ID changes. IDs 5, 5, 7, 5 cause three lookups, but
        // touched holds 5 and 7 once each, so every BeginUpdate gets exactly one EndUpdate.
        if (f.GrpID != lastGrp) {
            g = FindFriendGroupByID(true, f.GrpID);
            lastGrp = f.GrpID;
            if (g && !touched.contains(g)) {
                g->BeginUpdate();
                touched << g;
            }
        }
        if (!g)
            continue;
        // The remark name is shown if there is one, otherwise the friend's own nickname.
        TZkQQUser *row = g->AddUserEx(f.FrdID, f.BZName.isEmpty() ? f.NC : f.BZName, QString(), f.BZ, 0, 0).Row;
        row->SetXB(f.XB);
        row->SetCSDate(f.CSDate);
        // insert() returns the element already in the set when an equal one exists, so the rows
        // get copies of one QString that share its data.
        row->SetSZD(*places.insert(f.Seng + u' ' + f.Shi + u' ' + f.QuXan));
        if (Each)
            Each(row, f);
    }
    for (TZkQQGroup *t : touched)
        t->EndUpdate();
}

// QueueHeads is true only for the start-up reply, whose kind 3 item works off PendingHeads. Direct
// reloads pass false and use the heads stored locally.
void TZkMainForm::FillMembersFromDoc(const TMyXML &Doc, int Flag, bool QueueHeads)
{
    if (Flag == 0) {
        FillFriendGroups(ReadFriendRows(Doc), [this, QueueHeads](TZkQQUser *row, const TFriendRow &f) {
            bool cached = false;
            SetRowHead(0, f.FrdID, row, &cached);
            if (QueueHeads)
                PendingHeads << TPendingHead{0, f.FrdID, row, cached};
            // The user is in his own friend list, and his row brings the signature shown in the
            // window.
            if (f.FrdID == LoginAccountNo)
                ShowSignature(f.BZ);
            // A negative result means the friend isn't in the line list yet; he is entered as
            // offline, while a state already known is kept.
            if (LineList().IsOnLine(f.FrdID) < 0)
                LineList().SetLine(f.FrdID, 0, 0);
        });
        return;
    }
    qint64 lastGrp = -100;
    TZkQQGroup *g = nullptr;
    QList<TZkQQGroup *> touched;
    for (int i = 0; i < Doc.RecordCount(); ++i) {
        const qint64 grp = Doc.GetStr(i, QStringLiteral("GrpID"), QStringLiteral("0")).toLongLong();
        if (grp != lastGrp) {
            g = FindQunGroupByID(true, grp);
            lastGrp = grp;
            if (g && !touched.contains(g)) {
                g->BeginUpdate();
                touched << g;
            }
        }
        if (!g)
            continue;
        bool cached = false;
        const int id = Doc.GetInt(i, QStringLiteral("CrdID"), 0);
        const TAddUserResult r = g->AddUserEx(id, Doc.GetStr(i, QStringLiteral("QunMC"), QString()), QString(),
                                              Doc.GetStr(i, QStringLiteral("BZ"), QString()), 0, 1);
        if (r.Status == 1) {
            SetRowHead(1, id, r.Row, &cached);
            if (QueueHeads)
                PendingHeads << TPendingHead{1, id, r.Row, cached};
        }
    }
    for (TZkQQGroup *t : touched)
        t->EndUpdate();
}

// The direct counterpart of queue kind 1: it waits for the answer, and after a failure it leaves
// the groups as they are without trying again.
void TZkMainForm::LoadGroups(int Flag)
{
    TMyXML doc;
    if (WebCallToDoc(doc, QString(), QStringLiteral("UID=") + LoginAccount,
                     Flag == 0 ? QStringLiteral("MyGroup") : QStringLiteral("MyQunGrp")))
        BuildGroupsFromDoc(doc, Flag);
}

void TZkMainForm::LoadMembers(int Flag)
{
    TMyXML doc;
    if (WebCallToDoc(doc, QString(), QStringLiteral("UID=") + LoginAccount,
                     Flag == 0 ? QStringLiteral("MyFrend") : QStringLiteral("MyQuing")))
        FillMembersFromDoc(doc, Flag, false);
}

void TZkMainForm::ReloadLists(bool Friends, bool Groups)
{
    // Groups first, so that members of a new group find it, and the online states last, when the
    // rows exist.
    if (Friends) {
        LoadGroups(0);
        LoadMembers(0);
        ReloadOnLines();
    }
    if (Groups) {
        LoadGroups(1);
        LoadMembers(1);
    }
}

void TZkMainForm::FillRecentFromDoc(const TMyXML &Doc)
{
    if (!RecentList)
        return;
    RecentList->ClearUsers();
    for (int i = 0; i < Doc.RecordCount(); ++i) {
        const int peer = Doc.GetInt(i, QStringLiteral("FYID"), 0);
        const int kind = Doc.GetInt(i, QStringLiteral("XXLB"), 0);
        const int cklb = Doc.GetInt(i, QStringLiteral("CKLB"), 0);
        // The message text is fetched by the function passed in, so the extra query runs only if
        // RecentItemText calls it for this CKLB.
        const QString text = RecentItemText(cklb, [&] {
            return WebGetFieldList(QStringLiteral("SELECT MSG FROM MSGTable WHERE ID=%1")
                                       .arg(Doc.GetStr(i, QStringLiteral("ID"), QStringLiteral("0")).toLongLong()));
        });
        const TAddUserResult r = RecentList->AddUserEx(peer, Doc.GetStr(i, QStringLiteral("NC"), QString()), QString(),
                                                       Doc.GetStr(i, QStringLiteral("BZ"), QString()), 0, quint8(kind));
        r.Row->SetXB(QStringLiteral("无"));
        r.Row->SetFSTime(AgoText(Doc.GetStr(i, QStringLiteral("JGSJ"), QStringLiteral("0")).toLongLong()));
        r.Row->SetOverrideMood(text);
        SetRowHead(kind, peer, r.Row);
    }
}

// Called once the recent contacts are filled. The own row is set online first, then the states of
// the others are loaded.
void TZkMainForm::FinishStartup()
{
    SetFriendDownLine(int(LoginAccountNo), false);
    ReloadOnLines();
    // A unique connection is possible here because the slot is a member function, so a repeated
    // call adds no second one.
    connect(Login->Session, &TZkSession::HYIsOnLine, this, &TZkMainForm::OnFriendLine, Qt::UniqueConnection);
    MsgsBox->OnReloadLists = [this](bool f, bool g) { ReloadLists(f, g); };
    RzTrayIcon1->OnClick = [this](QObject *) { RzTrayIcon1Click(); };
    RzTrayIcon1->OnMouseEnter = [this](QObject *, const QPoint &) { RzTrayIcon1MouseEnter(); };
    RzTrayIcon1->OnMouseExit = [this](QObject *, const QPoint &) { MsgsBox->TimerClose->start(); };
    RzTrayIcon1->OnDblClick = [this](QObject *) {
        if (TrayPendingRow)
            TrayPendingRow->DoDBClick();
    };
    RzTrayIcon1->PopupMenu = PopupMenuTrayIcon;
    // Qt can't recognise a lambda as already connected, so a flag prevents a second connection,
    // which would handle each message twice.
    if (!m_haveMsgHooked) {
        m_haveMsgHooked = true;
        connect(Login->Session, &TZkSession::HaveMsg, this, [this](int kind, int) { OnHaveMsg(kind, 1); });
    }
    RzTrayIcon1->SetHint(QStringLiteral("Miravo: %1(%2)").arg(ZkNetConst::MyNickName, LoginAccount));
    MsgsBox->OnDeliverMsg = [this](TMyForm *w, const TMsgsBoxForm::Waiting &m) {
        DeliverToWindow(m.FYID, w, m.ID, m.Msg, m.DFXM, m.FYSJ, m.XXLB, m.CKLB, m.FYDT, m.Gone);
    };
    MsgsBox->OnTrayHead = [this](const QImage &head, TZkQQUser *row) { TrayNotify(head, row); };
    LoadCounts();
    RestoreExpandedGroups();
    StartupDone = true;
    // Started last, when the handlers are in place and StartupDone is set.
    TimerGetQQMsg->start();
}

void TZkMainForm::ApplyOnLines(const QString &Text)
{
    ApplyOnLineStates(Text);
}

// Sets everyone offline first and then raises those reported online, so a friend missing from the
// text ends up offline. "12=1,15=0" leaves 12 online and 15 offline; "-1" leaves all offline.
void ApplyOnLineStates(const QString &Text)
{
    AllFriendsDownLine(false);
    if (Text == QLatin1String("-1"))
        return;
    for (const QString &pair : Text.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        // Skips a part without "=" (index -1) and one without an id before it (index 0).
        if (eq <= 0)
            continue;
        const int uid = pair.left(eq).trimmed().toInt();
        const bool on = OnlineStateText(pair.mid(eq + 1).trimmed());
        if (on)
            SetFriendDownLine(uid, false);
        LineList().SetLine(uid, 0, on ? 1 : 0);
    }
}

void TZkMainForm::ReloadOnLines()
{
    QList<QPair<qint64, bool>> during;
    // While this pointer is set, OnFriendLine also records its notices in the local list. The
    // previous pointer is kept, because a reload can start inside another one that is still
    // waiting.
    QList<QPair<qint64, bool>> *outer = std::exchange(m_linesDuringReload, &during);
    QString text = GetOnLineStates(LoginAccountNo, 0);
    // A server started again has forgotten the web login: log in anew and ask once more.
    if (text == QLatin1String("-1")) {
        CheckWebSession();
        text = GetOnLineStates(LoginAccountNo, 0);
    }
    // Put back before the local list goes out of scope, so the member never points to a dead
    // object.
    m_linesDuringReload = outer;
    // The outer reload will apply its own, perhaps older, answer later, so it needs these notices
    // too in order to repeat them afterwards.
    if (outer)
        *outer << during;
    ApplyOnLines(text);
    // Notices that came while the request waited are newer than its answer.
    for (const auto &[id, down] : std::as_const(during)) {
        // Repeated in the order of arrival: for a friend who went offline and came back during the
        // wait, the last notice wins and he is online.
        LineList().SetLine(int(id), UserRowExists(int(id), 0) ? 0 : 4, down ? 0 : 1);
        SetFriendDownLine(int(id), down);
    }
}

void TZkMainForm::OnFriendLine(qint64 ID, bool DownLine)
{
    const int id = int(ID);
    // The notice is recorded and still applied at once below, so the lists don't lag while the
    // reload waits.
    if (m_linesDuringReload)
        *m_linesDuringReload << qMakePair(ID, DownLine);
    LineList().SetLine(id, UserRowExists(id, 0) ? 0 : 4, DownLine ? 0 : 1);
    SetFriendDownLine(id, DownLine);
    if (RecentList)
        if (TZkQQUser *r = RecentList->FindUser(id, 0))
            r->SetDownLine(DownLine);
    const TFindFormResult w = FindTalkForm(id, 0);
    // An open talk window with this friend is updated as well; without one nothing is done.
    if (w.Form)
        if (TTalkWindow *t = TalkOf(w.Form))
            t->SetPeerOnline(!DownLine);
    // The sound is played only when someone comes online.
    if (!DownLine)
        SoundPlayer::play(ExeDir() + QStringLiteral("Dat/Global.wav"));
}

// Adds a crowd just joined without reloading the lists. Another kind, no answer from the server or
// a missing group with ID 0 leaves everything unchanged.
void TZkMainForm::AddJoinedGroup(int ID, int Kind)
{
    if (Kind != 1)
        return;
    std::unique_ptr<TQORNode> n = WebGetRecToNode(QStringLiteral("SELECT CName,BZ FROM ZkCrowd WHERE ID=%1").arg(ID));
    if (!n)
        return;
    TZkQQGroup *g = FindQunGroupByID(true, 0);
    if (!g)
        return;
    const TAddUserResult r =
        g->AddUserEx(ID, n->GetValue(QStringLiteral("CName")), QString(), n->GetValue(QStringLiteral("BZ")), 0, 1);
    if (r.Status == 1)
        SetRowHead(1, ID, r.Row);
}
