/*
 * Runs the chat window of a group: the chat, file and album pages on top, and the member,
 * sub-group, history and transfer pages at the right. The constructor only builds and wires the
 * widgets; the first show loads the members and the group's data and starts the online poll, whose
 * replies arrive in ApplyOnline. AID is the group in the requests. Web calls made by the handlers
 * run in place, and rows, labels and pickers change only after the reply has been checked.
 * Invitation and sub-group pickers are separate windows, one of each at a time, entered in a
 * registry of child forms that is cleared on close.
 */
#include "talkqununit.h"

#include "chatpageview.h"
#include "dialogs.h"
#include "gbk.h"
#include "grouppickers.h"
#include "localdb.h"
#include "msgsboxunit.h"
#include "myxml.h"
#include "qunalbumpage.h"
#include "qunfilespage.h"
#include "sendrecvframe.h"
#include "sqlquote.h"
#include "talkmembers.h"
#include "tppanel.h"
#include "zkconst.h"
#include "zkdialogs.h"
#include "zknetconst.h"
#include "zkqqgroup.h"
#include "zksession.h"
#include "zkweb.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// The registry of child windows, created at first use. The QPointer turns null when a form is
// destroyed, but its entry stays until UnregisterGroupChildren drops the group.
QList<QPair<QString, QPointer<QWidget>>> &groupChildForms()
{
    static QList<QPair<QString, QPointer<QWidget>>> forms;
    return forms;
}
} // namespace

// Registering the same form twice for a group leaves one entry. The same form under another group
// id counts as a separate entry.
void RegisterGroupChild(qint64 GroupID, QWidget *Form)
{
    const QString key = QString::number(GroupID);
    for (const auto &[k, f] : groupChildForms())
        if (k == key && f == Form)
            return;
    groupChildForms() << qMakePair(key, QPointer<QWidget>(Form));
}

void UnregisterGroupChildren(qint64 GroupID)
{
    const QString key = QString::number(GroupID);
    groupChildForms().removeIf([&key](const auto &p) { return p.first == key; });
}

bool IsGroupChildRegistered(qint64 GroupID, QWidget *Form)
{
    const QString key = QString::number(GroupID);
    for (const auto &[k, f] : groupChildForms())
        if (k == key)
            return f == Form;
    return false;
}

TTalkQunForm::TTalkQunForm(QWidget *parent) : TTalkBaseForm(1, parent)
{
    setObjectName(QStringLiteral("TalkQunForm"));
    // Comes before the right pages are added, because History is handed to AddRightPage further
    // down.
    InitHistory();
    bsSkinSpeedButton9->hide();
    bsSkinSpeedButton2->setToolTip(QStringLiteral("群发文件"));
    LabelGM = new QLabel(PanelL);
    LabelGM->setObjectName(QStringLiteral("LabelGM"));
    LabelGM->setTextFormat(Qt::PlainText);
    RegisterLabel(LabelGM);
    LeftLayout->insertWidget(1, LabelGM);

    // The members page.
    auto *members = new QWidget;
    members->setObjectName(QStringLiteral("TabQunCY"));
    PanelQHD = new QLabel(QStringLiteral("    群成员[0]"), members);
    PanelQHD->setObjectName(QStringLiteral("PanelQHD"));
    ScrollBoxQCY = new QScrollArea(members);
    ScrollBoxQCY->setObjectName(QStringLiteral("ScrollBoxQCY"));
    ScrollBoxQCY->setWidgetResizable(true);
    auto *ml = new QVBoxLayout(members);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(PanelQHD);
    ml->addWidget(ScrollBoxQCY, 1);
    PopupMenuHY = new QMenu(this);
    MenuSendMsg = PopupMenuHY->addAction(QStringLiteral("发送消息"));
    N7 = PopupMenuHY->addAction(QStringLiteral("查看空间"));
    PopupMenuHY->addSeparator();
    N9 = PopupMenuHY->addAction(QStringLiteral("修改备注名"));
    DelFrend = PopupMenuHY->addAction(QStringLiteral("移出本群"));
    N10 = PopupMenuHY->addAction(QStringLiteral("设为管理员"));
    N11 = PopupMenuHY->addAction(QStringLiteral("取消管理员"));
    connect(PopupMenuHY, &QMenu::aboutToShow, this, &TTalkQunForm::PopupMenuHYPopup);
    connect(MenuSendMsg, &QAction::triggered, this, &TTalkQunForm::MenuSendMsgClick);
    connect(N9, &QAction::triggered, this, &TTalkQunForm::N9Click);
    connect(N7, &QAction::triggered, this, &TTalkQunForm::N7Click);
    connect(DelFrend, &QAction::triggered, this, &TTalkQunForm::DelFrendClick);

    // The sub-groups page.
    auto *subs = new QWidget;
    subs->setObjectName(QStringLiteral("TabGroup"));
    AlphaPanel5 = new QPushButton(QStringLiteral("创建"), subs);
    AlphaPanel5->setObjectName(QStringLiteral("AlphaPanel5"));
    ListBoxCYZ = new QListWidget(subs);
    ListBoxCYZ->setObjectName(QStringLiteral("ListBoxCYZ"));
    auto *sl = new QVBoxLayout(subs);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(AlphaPanel5);
    sl->addWidget(ListBoxCYZ, 1);
    PopupMenuCYZ = new QMenu(this);
    ActionCYZFY = PopupMenuCYZ->addAction(QStringLiteral("成员组发言"));
    PopupMenuCYZ->addSeparator();
    ActionEditCYZ = PopupMenuCYZ->addAction(QStringLiteral("编辑成员组"));
    ActionDelCYZ = PopupMenuCYZ->addAction(QStringLiteral("解散成员组"));
    ActionInfoCYZ = PopupMenuCYZ->addAction(QStringLiteral("成员组资料"));
    ListBoxCYZ->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBoxCYZ, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenuCYZ->popup(ListBoxCYZ->mapToGlobal(p)); });
    connect(PopupMenuCYZ, &QMenu::aboutToShow, this, &TTalkQunForm::PopupMenuCYZPopup);
    connect(ActionCYZFY, &QAction::triggered, this, &TTalkQunForm::ActionCYZFYExecute);
    connect(ListBoxCYZ, &QListWidget::itemDoubleClicked, this, &TTalkQunForm::ActionCYZFYExecute);
    // The group's avatar opens its space.
    TPPanel1->OnClick = [this](QObject *) {
        if (OpenGroupSpaceProc())
            OpenGroupSpaceProc()(AID, LabelDHBT->text(), QString(), QString());
    };
    connect(ActionEditCYZ, &QAction::triggered, this, [this] {
        if (const qint64 id = currentSubGroup())
            EditSubGroupMembers(id);
    });
    connect(ActionDelCYZ, &QAction::triggered, this, &TTalkQunForm::ActionDelCYZExecute);
    connect(AlphaPanel5, &QPushButton::clicked, this, &TTalkQunForm::AlphaPanel5Click);

    HomeIndex = AddRightPage(members, QStringLiteral("群"), false, true);
    const int subIndex = AddRightPage(subs, QStringLiteral("子群"), false, true);
    HistoryIndex = AddRightPage(History, QStringLiteral("消息"), true, false);
    FileIndex = AddRightPage(ScrollBox1, QStringLiteral("传送"), true, false);
    // The sub-groups are fetched when their tab is first clicked. LoadSubGroups sets the flag only
    // after a good reply, so a failed load is tried again at the next click.
    connect(RightTabs[subIndex], &QPushButton::clicked, this, [this] {
        if (!SubGroupsLoaded)
            LoadSubGroups();
    });

    // The top pages: the chat, and the group's files and album.
    auto *outer = static_cast<QVBoxLayout *>(layout());
    outer->removeWidget(PanelDDB);
    PageControl1 = new QStackedWidget(this);
    auto *chat = new QWidget;
    chat->setObjectName(QStringLiteral("TabSheet5"));
    auto *cl = new QVBoxLayout(chat);
    cl->setContentsMargins(0, 0, 0, 0);
    PanelDDB->setParent(chat);
    cl->addWidget(PanelDDB);
    PageControl1->addWidget(chat);
    QunFiles = new TQunFilesPage;
    QunFiles->setObjectName(QStringLiteral("TabSheet6"));
    PageControl1->addWidget(QunFiles);
    QunAlbum = new TQunAlbumPage;
    QunAlbum->setObjectName(QStringLiteral("TabSheet7"));
    PageControl1->addWidget(QunAlbum);
    auto *tabs = new QHBoxLayout;
    int tag = 0;
    // Tags 0 to 2 are checkable tabs whose number is also the page index in PageControl1. Tag 3,
    // "添加", has no page and opens the invitation instead. The order of captions must therefore
    // match the order in which the pages were added.
    for (const QString &caption :
         {QStringLiteral("群聊"), QStringLiteral("文件"), QStringLiteral("相册"), QStringLiteral("添加")}) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QStringLiteral("TransPanel%1").arg(tag + 1));
        b->setCheckable(tag < 3);
        tabs->addWidget(b);
        TopTabs << b;
        if (tag < 3)
            connect(b, &QPushButton::clicked, this, [this, tag] {
                TopTabClicked = true;
                ShowTopPage(tag);
            });
        else
            connect(b, &QPushButton::clicked, this, &TTalkQunForm::N8Click);
        ++tag;
    }
    outer->addLayout(tabs);
    outer->addWidget(PageControl1, 1);
}

TTalkQunForm::~TTalkQunForm() = default;

// Takes 0 for the chat, 1 for the files and 2 for the album. Group id and role are handed over at
// each switch, before PageShown, so the page works with the values known at that moment rather
// than those from construction.
void TTalkQunForm::ShowTopPage(int Index)
{
    PageControl1->setCurrentIndex(Index);
    for (int i = 0; i < 3; ++i)
        TopTabs[i]->setChecked(i == Index);
    if (Index == 1) {
        QunFiles->GroupId = AID;
        QunFiles->OwnRole = OwnRole;
        QunFiles->PageShown();
    } else if (Index == 2) {
        QunAlbum->GroupId = AID;
        QunAlbum->OwnRole = OwnRole;
        // TopTabClicked becomes true with the first click on one of the three page tabs and is not
        // reset here, so the album can tell a user's choice from a switch made by code.
        QunAlbum->PageShown(TopTabClicked);
    }
}

TMSGText TTalkQunForm::TypedItem(const QString &Html) const
{
    return {XXLB_Qun, 1, Html};
}

QString TTalkQunForm::LookParams() const
{
    return QStringLiteral("UseID=%1\aFrdID=%2\aHYorQunLB=1\aSunID=0").arg(LoginAccountNo).arg(AID);
}

// The lambdas read AID when a query is built, not when this object is made, so the id may be set
// later. They hold a plain pointer to the window, which must outlive the returned requests.
THistoryRequests TTalkQunForm::HistoryRequests() const
{
    THistoryRequests r;
    const TTalkQunForm *self = this;
    r.CountParams = [self](const QString &find) {
        return QStringLiteral("CKID=%1\aFYID=%2\aFinds=%3\aXXLB=1").arg(self->AID).arg(LoginAccount, find);
    };
    r.PageParams = [self](const QString &find, int page, int len) {
        return QStringLiteral("CKID=%1\aFYID=%2\aFinds=%3\aiPage=%4\aPageLen=%5\aXXLB=1")
            .arg(self->AID)
            .arg(LoginAccountNo)
            .arg(find)
            .arg(page)
            .arg(len);
    };
    r.DeleteParams = [self](const QString &b, const QString &e) {
        return QStringLiteral("BGDate=%1\aEDDate=%2\aXXLB=1\aDFID=%3\aUseID=%4")
            .arg(b, e)
            .arg(self->AID)
            .arg(LoginAccountNo);
    };
    r.OwnId = LoginAccount;
    return r;
}

void TTalkQunForm::showEvent(QShowEvent *e)
{
    // Sampled before the base handler runs, so the test after it still sees the state from before
    // this show. Without that, a change of the flag in the base class would skip the loading
    // below.
    const bool first = !m_placed;
    if (first) {
        QImage head;
        // Falls back to the default group picture when no head hook is set or it has none for this
        // group, so the icon and the panel get an image either way.
        if (!(GetHeadProc && GetHeadProc(head, 1, 60, AID)))
            head = TLocalDb::DefaultHead(true, 60);
        TPPanel1->SetIconBmp(head);
        setWindowIcon(QIcon(QPixmap::fromImage(head.scaled(16, 16))));
    }
    TTalkBaseForm::showEvent(e);
    if (!first)
        return;
    ShowTopPage(0);
    LoadMembers(0);
    LoadGroupInfo();
}

// The poll is null if the window was never shown. The two pickers are closed along with the window
// because they work on its group, and the registry entries of the group go last.
void TTalkQunForm::closeEvent(QCloseEvent *e)
{
    if (Poll)
        Poll->Stop();
    TTalkBaseForm::closeEvent(e);
    CloseIfOpen(QPointer<QWidget>(SubGroupPicker.data()));
    CloseIfOpen(QPointer<QWidget>(InviteForm.data()));
    UnregisterGroupChildren(AID);
}

// Text that does not parse as a file offer is ignored. An offer becomes a receiving frame that
// carries the message id, with 0 in the last argument.
void TTalkQunForm::OnGroupFileOffer(const QString &Msg, qint64 MsgId)
{
    TFileOffer offer;
    if (ParseFileOffer(Msg, offer))
        AddTransferFrame(offer.FN, tmRecvOffline, MsgId, offer.Size, 0);
}

// May be called again: the list widget, its callbacks and the poll are created once, and later
// calls only refill the rows. The group window passes 0, while a sub-group's members are requested
// with its own id in GrID.
void TTalkQunForm::LoadMembers(int SubGroupID)
{
    if (!MemberList) {
        auto *holder = new QWidget;
        auto *lay = new QVBoxLayout(holder);
        lay->setContentsMargins(0, 0, 0, 0);
        MemberList = new TZkQQGroup(holder, true, false);
        MemberList->setObjectName(QStringLiteral("MemberList"));
        MemberList->SetGroupName(QStringLiteral("群成员"));
        MemberList->UserMenu = PopupMenuHY;
        MemberList->UserOpenTalk = [this](TZkQQUser *row) { OpenMemberChat(row); };
        MemberList->ID = SubGroupID;
        MemberList->XXLB = 0;
        MemberList->SendString = [this](const QString &t) { MemberCaptionChanged(t); };
        MemberList->SetIsHide(true);
        MemberList->MoodTexWidh = 15;
        lay->addWidget(MemberList);
        // The stretch takes the spare height, so a short list stays at the top of the scroll area.
        lay->addStretch(1);
        ScrollBoxQCY->setWidget(holder);
    }
    // Starts at -1 so that a reply without the own row can be told from role 0. In that case, and
    // after a failed request, OwnListRole keeps its earlier value.
    int role = -1;
    if (FillMembers(MemberList, QStringLiteral("UID=%1\aGrID=%2").arg(AID).arg(SubGroupID), QStringLiteral("GetQunCY"),
                    int(LoginAccountNo), &role) &&
        role >= 0)
        OwnListRole = role;
    MemberList->UpdateCaption();
    if (!Poll) {
        Poll = new TOnlinePoll(AID, 1, this);
        connect(Poll, &TOnlinePoll::Reply, this, &TTalkQunForm::ApplyOnline);
    }
    // Asks at once; otherwise the states would show only after the first 5 s interval of the
    // timer.
    RefreshOnline();
    Poll->Start();
}

// Needs the poll that LoadMembers creates. If a request is already running, the tick does nothing
// and that reply serves instead.
void TTalkQunForm::RefreshOnline()
{
    Poll->Tick();
}

// Writes the poll's reply into the list and adds a row for each uid that had none. Every such uid
// costs one query in the calling thread. The shown name is BZName of the group entry, or NC of the
// user when that is NULL.
void TTalkQunForm::ApplyOnline(const QString &Reply)
{
    if (!MemberList)
        return;
    for (const auto &[uid, online] : ApplyOnlineStates(MemberList, Reply, int(LoginAccountNo))) {
        std::unique_ptr<TQORNode> n = WebGetRecToNode(
            QStringLiteral("SELECT ISNULL(BZName,NC) BZName,BZ FROM ZkCrods A INNER JOIN ZkUsers B ON A.UseID=B.ID "
                           "WHERE CrdID=%1 AND UseID=%2")
                .arg(Sql::num(AID), Sql::num(qint64(uid))));
        if (!n || n->Error)
            continue; // tried again at the next tick
        // The query does not ask for the role, so a row added here starts with 0; a later
        // FillMembers sets the real one.
        const TAddUserResult r = MemberList->AddUserEx(uid, n->GetValue(QStringLiteral("BZName")), QString(),
                                                       n->GetValue(QStringLiteral("BZ")), 0, 5);
        if (r.Row) {
            r.Row->SetDownLine(!online);
            if (online)
                MemberList->MoveRow(r.Row, false);
        }
    }
}

void TTalkQunForm::MemberCaptionChanged(const QString &Text)
{
    PanelQHD->setText(QStringLiteral("    ") + Text);
}

// Shared by a row's open callback and the context menu, so Row may be null. The own row does
// nothing as long as its XXLB is 0. Names are set before the window is shown, the online state
// after it.
void TTalkQunForm::OpenMemberChat(TZkQQUser *Row)
{
    if (!Row || (Row->UID() == int(LoginAccountNo) && Row->XXLB == 0))
        return;
    const TFindFormResult r = OpenTalkForm(Row->UID(), Row->XXLB);
    if (r.Status != 1 || !r.Form)
        return;
    if (TTalkWindow *t = TalkOf(r.Form)) {
        t->OwnName = ZkNetConst::MyNickName;
        t->SetPeerName(Row->ANC());
        r.Form->show();
        t->SetPeerOnline(!Row->DownLine());
    }
}

// Rights follow OwnListRole. With 0, only the own row can be renamed. With any other role every
// row can be renamed, and others can be removed while their IsMange is below 2: role 1 may remove
// another 1, but not a 2. The own row is never removable.
void TTalkQunForm::PopupMenuHYPopup()
{
    const TZkQQUser *row = MemberList ? MemberList->PopupRow : nullptr;
    const bool own = row && row->UID() == int(LoginAccountNo);
    N9->setEnabled(row && (own || OwnListRole != 0));
    DelFrend->setEnabled(row && !own && OwnListRole != 0 && row->IsMange < 2);
    N7->setEnabled(row != nullptr);
    // Not offered by the service yet.
    N10->setEnabled(false);
    N11->setEnabled(false);
}

void TTalkQunForm::MenuSendMsgClick()
{
    if (MemberList)
        OpenMemberChat(MemberList->PopupRow);
}

void TTalkQunForm::N7Click()
{
    const TZkQQUser *row = MemberList ? MemberList->PopupRow : nullptr;
    if (row && OpenPersonalSpaceProc())
        OpenPersonalSpaceProc()(row->UID(), row->ANC(), GetFieldOf(0, QStringLiteral("BZ"), row->UID()));
}

void TTalkQunForm::N9Click()
{
    TZkQQUser *row = MemberList ? MemberList->PopupRow : nullptr;
    if (!row)
        return;
    Zk::TInputForm input(this);
    if (!input.Execute(row->ANC(), QStringLiteral("修改备注名"), true))
        return;
    const QString name = input.Edit1->text().trimmed();
    // The remark shows once it is stored.
    if (WebRunSql(QStringLiteral("UPDATE ZkCrods SET BZName='%1' WHERE CrdID=%2 AND UseID=%3")
                      .arg(Sql::esc(name), Sql::num(AID), Sql::num(qint64(row->UID()))),
                  true))
        row->SetANC(name);
}

// Removes a member on the server first and from the list second. The uid is copied at the start
// because it is still needed for the notice after RemoveUser has taken the row away.
void TTalkQunForm::DelFrendClick()
{
    TZkQQUser *row = MemberList ? MemberList->PopupRow : nullptr;
    if (!row)
        return;
    const int uid = row->UID();
    const TZkQQUser *own = MemberList->FindAnyUser(int(LoginAccountNo));
    if (Dialogs::messageBox(QStringLiteral("确定要将群成员【%1】移出本群吗?").arg(row->ANC()), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    TCrcDec dec;
    // GLYMC is the own name as the list shows it, or the nickname when the own row is not in the
    // list.
    WebCallParams(QStringLiteral("QID=%1\aUID=%2\aGLYMC=%3\aQunMC=%4")
                      .arg(AID)
                      .arg(uid)
                      .arg(own ? own->ANC() : ZkNetConst::MyNickName, LabelDHBT->text()),
                  QStringLiteral("ReMoveQun"), dec);
    // A zero flag alone is not success: the decoded text must also be exactly "移除成功". Otherwise
    // the row stays and no notice goes out.
    if (dec.Flag != 0 || Gbk::decode(dec.Text).trimmed() != QStringLiteral("移除成功"))
        return;
    MemberList->RemoveUser(uid);
    if (SendMsgNoticeProc)
        SendMsgNoticeProc(uid, XXLB_GeRen);
}

// Two independent queries: if the role cannot be read, the labels are still filled, and a failed
// second query leaves them as they were. OwnRole from here goes to the file and album pages; the
// member menu uses OwnListRole from the list reply.
void TTalkQunForm::LoadGroupInfo()
{
    TCrcDec dec;
    WebGetFieldValue(QStringLiteral("SELECT IsMange FROM ZkCrods WHERE CrdID=%1 AND UseID=%2")
                         .arg(Sql::num(AID), Sql::num(LoginAccountNo)),
                     true, dec);
    if (dec.Flag == 0)
        OwnRole = Gbk::decode(dec.Text).trimmed().toInt();
    std::unique_ptr<TQORNode> n =
        WebGetRecToNode(QStringLiteral("SELECT BZ,QunGM,QunLB FROM ZkCrowd WHERE ID=%1").arg(Sql::num(AID)));
    if (!n || n->Error)
        return;
    LabelFTilte->setText(n->GetValue(QStringLiteral("BZ")));
    LabelGM->setText(GroupSizeText(n->GetValue(QStringLiteral("QunGM")), n->GetValue(QStringLiteral("QunLB"))));
}

// Opens the invitation picker unless one is up already. The form's AlphaPanel3 button leads to
// InviteChosen, which reads the choice through InviteForm.
void TTalkQunForm::N8Click()
{
    if (!FormNotOpen(QPointer<QWidget>(InviteForm.data())))
        return;
    auto *f = new TYQAddQunForm;
    f->AID = AID;
    f->SetAMC(AMC());
    connect(f->AlphaPanel3, &QPushButton::clicked, this, &TTalkQunForm::InviteChosen);
    InviteForm = f;
    f->show();
    f->PID = AID;
    RegisterGroupChild(AID, f);
}

// Nothing selected keeps the picker open. If everybody selected is a member already, it closes
// without a request. A failed request shows the server's text and leaves the picker open with its
// selection.
void TTalkQunForm::InviteChosen()
{
    if (!InviteForm)
        return;
    QStringList ids = InviteForm->SelectedIDs(false).split(u',', Qt::SkipEmptyParts);
    if (ids.isEmpty())
        return;
    // Runs backwards because removeAt shifts the later entries down. With 5, 8, 9 selected and 8
    // already a member, "5,9" is sent.
    for (qsizetype i = ids.size() - 1; i >= 0; --i)
        if (MemberList && MemberList->FindUser(ids[i].toInt(), 0))
            ids.removeAt(i);
    if (ids.isEmpty()) {
        InviteForm->close();
        return;
    }
    TCrcDec dec;
    WebCallParams(QStringLiteral("QunID=%1\aQunMC=%2\aQunCY=%3\aCKLB=2\aFYSJ=%4\aGLID=%5")
                      .arg(QString::number(AID), LabelDHBT->text(), ids.join(u','), TalkTimeText())
                      .arg(LoginAccountNo),
                  QStringLiteral("QunDDYQCY"), dec);
    if (dec.Flag != 0) {
        Dialogs::messageBox(Gbk::decode(dec.Text), QStringLiteral("错误"), Dialogs::Ok | Dialogs::IconError, this);
        return;
    }
    for (const QString &id : ids)
        if (SendMsgNoticeProc)
            SendMsgNoticeProc(id.toInt(), XXLB_GeRen);
    InviteForm->close();
}

// Returns the id of the selected sub-group, or 0 without a selection. Creator is not written in
// that case, so callers set it to 0 beforehand.
qint64 TTalkQunForm::currentSubGroup(qint64 *Creator) const
{
    const QListWidgetItem *item = ListBoxCYZ->currentItem();
    if (!item)
        return 0;
    if (Creator)
        *Creator = item->data(Qt::UserRole + 1).toLongLong();
    return item->data(Qt::UserRole).toLongLong();
}

// Lists the sub-groups of this group that the user created or belongs to. On an error the old rows
// stay and SubGroupsLoaded is unchanged.
void TTalkQunForm::LoadSubGroups()
{
    std::unique_ptr<TMyXML> x = WebQueryToXml(
        QStringLiteral("SELECT ID,MC,UID,CID,LX,dbo.GetQunBZMC(CID,UID) MakeMC FROM ZkChildMain WHERE CID=%1 AND (ID "
                       "IN (SELECT CGID FROM ZkChildMenber WHERE UID=%2) OR UID=%2)")
            .arg(Sql::num(AID), Sql::numText(LoginAccount)),
        true);
    if (!x || x->Error)
        return;
    SubGroupsLoaded = true;
    ListBoxCYZ->clear();
    for (int i = 0; i < x->RecordCount(); ++i) {
        auto *item = new QListWidgetItem(x->GetStr(i, QStringLiteral("MC"), {}) + u'(' +
                                         x->GetStr(i, QStringLiteral("MakeMC"), {}) + u')');
        // The two data roles carry the sub-group id and its creator; currentSubGroup reads them
        // back, and the menu rights depend on the second.
        item->setData(Qt::UserRole, x->GetStr(i, QStringLiteral("ID"), QStringLiteral("0")).toLongLong());
        item->setData(Qt::UserRole + 1, x->GetStr(i, QStringLiteral("UID"), QStringLiteral("0")).toLongLong());
        ListBoxCYZ->addItem(item);
    }
}

// Creates a sub-group: check the limit, ask for a name, insert, then open the member picker. The
// limit is counted on the server, as the list here may not be loaded and also holds sub-groups
// made by others. With 4 existing the dialog opens; with 5 it is refused.
void TTalkQunForm::AlphaPanel5Click()
{
    std::unique_ptr<TQORNode> n =
        WebGetRecToNode(QStringLiteral("SELECT COUNT(*) N FROM ZkChildMain WHERE UID=%1 AND CID=%2 AND LX=0")
                            .arg(Sql::numText(LoginAccount), Sql::num(AID)));
    if (!n || n->Error) {
        Dialogs::messageBox(QStringLiteral("网络错误,不能继续!"), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconError, this);
        return;
    }
    if (n->GetValue(QStringLiteral("N")).toInt() >= 5) {
        Dialogs::messageBox(QStringLiteral("您目前至多能建立 5 个成员组,若需更多,请联系客服!"), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconError, this);
        return;
    }
    Zk::TInputForm input(this);
    input.SetMaxLength(20);
    if (!input.Execute(QStringLiteral("未命名成员组"), QStringLiteral("请为成员组命名"), true))
        return;
    const QString name = input.Edit1->text().trimmed().left(20);
    for (int i = 0; i < ListBoxCYZ->count(); ++i)
        if (ListBoxCYZ->item(i)->text() == name) {
            Dialogs::messageBox(QStringLiteral("您命名的成员组名称已存在!"), QStringLiteral("消息"),
                                Dialogs::Ok | Dialogs::IconError, this);
            return;
        }
    TCrcDec dec;
    // The insert and the SELECT go out as one batch, so the reply text is the new row's identity.
    // A failed call or a text that is no number gives 0 and ends here.
    WebRunSqlReturn(QStringLiteral("INSERT ZkChildMain(CID,UID,MC,LX) VALUES(%1,%2,'%3',0) SELECT @@identity")
                        .arg(Sql::num(AID), Sql::numText(LoginAccount), Sql::esc(name)),
                    dec);
    const qint64 id = dec.Flag == 0 ? Gbk::decode(dec.Text).trimmed().toLongLong() : 0;
    if (id <= 0)
        return;
    // show() in there does not block, so the list reloads while the picker is still open.
    EditSubGroupMembers(id);
    LoadSubGroups();
}

// In this picker AID is the sub-group and PID the group, and SaveSubGroupMembers sends AID as
// SunQunID. It offers the members already loaded in MemberList, while the picked side is filled
// from the server with the sub-group's present members.
void TTalkQunForm::EditSubGroupMembers(qint64 SubGroupID)
{
    if (!FormNotOpen(QPointer<QWidget>(SubGroupPicker.data())))
        return;
    auto *f = new TSeleQCYForm;
    f->AID = SubGroupID;
    f->SetAMC(AMC());
    connect(f->AlphaPanel3, &QPushButton::clicked, this, &TTalkQunForm::SaveSubGroupMembers);
    SubGroupPicker = f;
    if (MemberList)
        f->LoadGroupMembers(MemberList);
    FillMembers(f->PickedGroup, QStringLiteral("UID=%1\aGrID=%2").arg(AID).arg(SubGroupID), QStringLiteral("GetQunCY"),
                int(LoginAccountNo), nullptr);
    f->show();
    f->PID = AID;
    RegisterGroupChild(AID, f);
}

// An unmodified selection closes the picker without a request. After an error it stays open, so
// the choice is not lost.
void TTalkQunForm::SaveSubGroupMembers()
{
    if (!SubGroupPicker)
        return;
    if (!SubGroupPicker->Modified) {
        SubGroupPicker->close();
        return;
    }
    TCrcDec dec;
    WebCallParams(
        QStringLiteral("SunQunID=%1\aUsers=%2").arg(SubGroupPicker->AID).arg(SubGroupPicker->SelectedIDs(true)),
        QStringLiteral("EditSunQun"), dec);
    if (dec.Flag != 0) {
        Dialogs::messageBox(Gbk::decode(dec.Text), QStringLiteral("错误"), Dialogs::Ok | Dialogs::IconError, this);
        return;
    }
    SubGroupPicker->close();
}

// Any selected sub-group can be spoken in, but only its creator may edit or dissolve it. With no
// selection creator stays 0 and everything is disabled.
void TTalkQunForm::PopupMenuCYZPopup()
{
    qint64 creator = 0;
    const bool selected = currentSubGroup(&creator) != 0;
    ActionCYZFY->setEnabled(selected);
    ActionEditCYZ->setEnabled(selected && creator == LoginAccountNo);
    ActionDelCYZ->setEnabled(selected && creator == LoginAccountNo);
    ActionInfoCYZ->setEnabled(false);
}

// Also reached by a double click on a row. Group id, names and pictures are set before show(), so
// the window does not appear with empty fields.
void TTalkQunForm::ActionCYZFYExecute()
{
    const qint64 id = currentSubGroup();
    if (!id)
        return;
    const TFindFormResult r = OpenTalkForm(id, 2);
    if (r.Status != 1 || !r.Form)
        return;
    if (TTalkWindow *t = TalkOf(r.Form)) {
        t->GroupID = AID;
        t->OwnName = ZkNetConst::MyNickName;
        t->SetGroupName(ListBoxCYZ->currentItem()->text());
        t->SetGroupKindText(LabelFTilte->text());
    }
    // Avatar and icon are taken from this window, so the sub-group looks like its group. The cast
    // gives null for a form of another class, which then keeps its own.
    if (auto *sub = qobject_cast<TTalkBaseForm *>(r.Form)) {
        sub->TPPanel1->SetIconBmp(TPPanel1->IconBmp());
        sub->setWindowIcon(windowIcon());
    }
    r.Form->show();
}

// Checks the creator again instead of relying on the menu state. The sub-group and its member rows
// are deleted in one batch, with %1 filled in at both places by a single arg. Only after that
// succeeds are an open chat of the sub-group closed and its row dropped.
void TTalkQunForm::ActionDelCYZExecute()
{
    qint64 creator = 0;
    const qint64 id = currentSubGroup(&creator);
    if (!id || creator != LoginAccountNo)
        return;
    if (Dialogs::messageBox(QStringLiteral("确定要解散群组【%1】吗?").arg(ListBoxCYZ->currentItem()->text()),
                            QStringLiteral("消息"), Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    if (!WebRunSql(
            QStringLiteral("DELETE ZkChildMain WHERE ID=%1;DELETE ZkChildMenber WHERE CGID=%1").arg(Sql::num(id)),
            true))
        return;
    const TFindFormResult w = FindTalkForm(id, 2);
    if (w.Form)
        w.Form->close();
    // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed.
    delete ListBoxCYZ->currentItem();
}

// Empties the list but keeps the widget, so LoadMembers can fill it again. The header returns to
// the text it had at construction.
void TTalkQunForm::DropMembers()
{
    if (MemberList)
        MemberList->ClearUsers();
    PanelQHD->setText(QStringLiteral("    群成员[0]"));
}
