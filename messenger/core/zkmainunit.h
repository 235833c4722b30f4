#pragma once
// Miravo's main window: the own head and name, tab buttons over the people, group and recent
// pages, the tray icon. Its first show runs the session's start-up (login, list loads); then it
// takes the session's events: presence, new-message notices and picture replies. The lists are
// loaded in zkmainlists.cpp, messages dispatched in zkmaindispatch.cpp, presence and the tray in
// zkmainpresence.cpp.
#include "feedstate.h"
#include "getadressunit.h"
#include "msgsboxunit.h"
#include "myunit.h"
#include "sessionstartup.h"
#include "trayicon.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QSet>
#include <QStringList>
#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class TImmeEdit;
class TSingleTask;
class TThinkEdit;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class SeamTimer;
class TGetAdressForm;
class TMyXML;
class TMyXMLThred;
class TThearList;
class TTPPanel;
class TZkLoginForm;
class TZkQQGroup;
class TZkQQUser;
struct TPicMsg;

struct TLoadItem {
    quint8 Flag = 0;  // 0 friends, 1 groups
    quint16 Kind = 0; // 1 group list, 2 members, 3 heads, 4 recent contacts, 5 feed tab, 6 people list
    quint8 Sub = 0;
};

struct TPendingHead {
    quint8 Kind = 0; // 0 person, 1 group
    int UID = 0;
    TZkQQUser *Row = nullptr;
    bool Cached = false;
};

// The 8-byte place file: Top, Left, Width, Height as little-endian 16-bit integers.
struct TDockPos {
    qint16 Top = 0, Left = 0, Width = 0, Height = 0;
};
QByteArray DockPosBytes(const TDockPos &P);
// False (P unchanged) unless Bytes holds exactly 8 bytes.
bool ReadDockPos(const QByteArray &Bytes, TDockPos &P);
// "1", "01" and "10" count as online ("0", "00" not).
bool OnlineStateText(const QString &State);
// Every friend offline but the own row, then online those the comma text of "uid=state" names
// (nothing more for the failure reply "-1"); the online state table follows.
void ApplyOnLineStates(const QString &Text);
// The tip of a follow request by the service's result ("0" done .. "4" followed back).
QString FollowResultText(bool Failed, const QString &Result);
// Icons with Head (scaled to Size, on black) at Index, or added when Index is beyond the last.
QList<QIcon> PutTrayHeadIcon(QList<QIcon> Icons, QSize Size, const QImage &Head, int Index);
// Up and Down scroll the messenger's scroll box under Cursor a line, the wheel a page (unless a
// list control has the focus); true when the event was taken. Conversation windows keep theirs.
bool HandleScrollMessage(QObject *Target, QEvent *Event, const QPoint &Cursor);
// The age condition of an age box's text in Year ("(CSDate/10000 BETWEEN a AND b)"); empty for "不限".
QString AgeWhere(const QString &AgeText, int Year);
// The condition of the custom people search; typed text quoted.
QString PeopleSearchWhere(const QString &AgeText, const QString &Sex, const QString &RegionWhere,
                          const QString &Keyword, int Year);
// The SearchStates index of a people list's load kind (2, 3, 4, 5, 8); -1 for others.
int SearchIndexOfSub(int Sub);
// The filter of feed tab 0..5 for the own account.
QString FeedWhere(int Tab, qint64 Own);
// Opens the post composer for a user; AfterPost runs after a stored post. Set by the social
// library (nothing opens while unset).
std::function<void(int UserID, std::function<void()> AfterPost)> &ComposePostProc();

// One friend of a MyFrend reply.
struct TFriendRow {
    int FrdID = 0;
    qint64 GrpID = 0;
    int CSDate = 0;
    QString NC, BZ, BZName, XB, Seng, Shi, QuXan;
};
// The friends of a MyFrend reply, each record's fields read in one pass.
QList<TFriendRow> ReadFriendRows(const TMyXML &Doc);
// Adds the friends to their groups (by group id; the default group for an unknown one) with name
// (remark name, else nickname), signature, sex, birth date and place; Each gets every row added
// or found. Each touched group lays itself out once at the end.
void FillFriendGroups(const QList<TFriendRow> &Rows, const std::function<void(TZkQQUser *, const TFriendRow &)> &Each);

struct TSearchPick {
    int ID = 0;
    quint8 Kind = 0; // 0 person, 1 group
    QString Name;
};

// A GetQQMsg time text in the foundation's fixed format; invalid when it is none.
QDateTime ReadMsgTime(const QString &Text);

class TZkMainForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TZkMainForm(TZkLoginForm *Login, std::unique_ptr<TTrayBackend> TrayBackend = {},
                         QWidget *parent = nullptr);
    ~TZkMainForm() override;

    TZkLoginForm *Login;
    TStartLogin Start;

    TTPPanel *TPPanel1;
    QLabel *LabelNC;
    QLabel *LabelBZ;
    QList<QPushButton *> TabButtons; // TransPanel1..6
    QPushButton *AlphaPLXR1;         // the friends tab of the people page
    QStackedWidget *Notebook1;
    QScrollArea *ScrollBox1, *ScrollBox2, *ScrollBox8;
    TTrayIcon *RzTrayIcon1;
    QMenu *PopupMenuNoLogin, *PopupMenuTrayIcon;
    QAction *N24, *X1, *N11, *N15, *NHideLogin, *OpenMainForm, *LockMainForm, *MenuClose;
    TMsgsBoxForm *MsgsBox;
    TGetAdressForm *GetAdressForm;
    SeamTimer *TimerGetQQMsg;
    SeamTimer *TimerLeave;

    TZkQQGroup *RecentList = nullptr;
    // The time of the newest message each recent row shows, by (id, kind): an older row fetched
    // later (a kept one) leaves the row as it is.
    QHash<qint64, QDateTime> RecentShownAt;
    bool StartupDone = false;
    bool ListsStarted = false;
    bool Locked = false;
    bool HoldOpen = true;
    bool DockClamp = true;
    quint8 PolledOnce = 0;
    // One GetQQMsg at a time: an announcement while one waits asks for another after it.
    bool FetchingMsgs = false;
    // Rows could not be kept on this machine (a full disk) and the user was told; the fetch is
    // tried again until a save goes through.
    bool KeepFailTold = false;
    void TellKeepFailed(const QList<TMsgRecno> &Rows);
    bool FetchAgain = false;
    // The last message row taken for TakenAccount and the tokens of the rows it was shown, read
    // from the local database at its first fetch (TakenID -1 until then).
    qint64 TakenAccount = 0;
    qint64 TakenID = -1;
    QString TakenToken;
    QSet<QString> ShownMsgs;
    int PresenceIcon = 0;
    TZkQQUser *TrayPendingRow = nullptr;
    qint64 HeadMark = 0;
    qint64 HeadServerTime = 0;
    TDockPos DockPos;
    QRect DockHotRect;
    // The unread badges of the tab buttons by name.
    QHash<QString, int> Badges;

    TMyXMLThred *LoadThread;
    TThearList *LoadQueue;
    QList<TPendingHead> PendingHeads;
    // Delay of the next try of a failed list or head request (50 ms doubling to 5 s).
    int LoadRetryMs = 50;

    // Start-up and frame.
    void FormShow();
    bool RunStartup();
    // Forced off by the service (the account logged in elsewhere, its password changed): once the
    // notice was read the run ends as the tray's 退出 ends it, from whatever state the window is in.
    void EndForcedOff();
    QString UserFolder();
    void SaveState();
    void RestoreExpandedGroups();
    void TransPanelClick(int Tag);

    // Lists.
    void QueueStartupLoads();
    void RunQueuedLoad(const TLoadItem &Item);
    void OnLoadReply(const QString &Xml, int Mode, int Flag, bool OK);
    void OnHeadReply(const QByteArray &Stream, bool OK);
    void BuildGroupsFromDoc(const TMyXML &Doc, int Flag);
    void FillMembersFromDoc(const TMyXML &Doc, int Flag, bool QueueHeads);
    void LoadGroups(int Flag);
    void LoadMembers(int Flag);
    void ReloadLists(bool Friends, bool Groups);
    void FillRecentFromDoc(const TMyXML &Doc);
    void FinishStartup();
    void ApplyOnLines(const QString &Text);
    // The friends' presence read again from the server, as at a login.
    void ReloadOnLines();
    void OnFriendLine(qint64 ID, bool DownLine);
    void AddJoinedGroup(int ID, int Kind);
    TZkQQUser *SetRowHead(int Kind, int UID, TZkQQUser *Row, bool *Cached = nullptr);
    void AddBadge(const QString &Name, int Delta);

    // Messages.
    void TimerGetQQMsgTimer();
    void OnHaveMsg(int XXLB, int IsFirst);
    void ReadMsgRows(const TMyXML &Doc);
    void LoadTakenMsgs();
    void DispatchRows(const QList<TMsgRecno> &Rows);
    void DispatchMsg(const TMsgRecno &Row);
    // The user is no member of group ID any more: off the lists, its open windows told.
    void LeaveGroup(int ID);
    // At: when the service stored the row (invalid: shown below what the window shows); Gone: older
    // unread texts of the conversation the service alone keeps (the window tells of them).
    void DeliverToWindow(int FYID, TMyForm *Form, qint64 ID, const QString &MSG, const QString &FYXM,
                         const QString &FYSJ, quint8 XXLB, quint8 CKLB, const QDateTime &At = {}, int Gone = 0);
    QString LocalDisplayName(int ID, const QString &Name, int Kind);
    TZkQQUser *FindRecentRow(int ID, int Kind) const;
    TZkQQUser *ClearUnread(int ID, int Kind);
    void OpenChatFromRow(TZkQQUser *Row);
    TFindFormResult OpenChatById(int ID, int Kind, const QString &Name);
    void TrayNotify(const QImage &Head, TZkQQUser *Row);
    void AnimateStep();

    // Presence and tray.
    void OnUserOnLine(int A);
    void OnHeadPicture(const TPicMsg &Msg);
    void OnGroupPicture(const TPicMsg &Msg);
    // A picture reply for its queued task (Kind 0 own heads, 1 groups); the next task is sent.
    void TakePictureReply(const TPicMsg &Msg, int Kind);
    void OnUseOldAvatar(TTPPanel *Panel);
    // A click on the own head: the avatar editor (one per account).
    void TPPanel1Click();
    void OnAvatarEdited(QObject *Editor);
    QPushButton *AlphaPanel5 = nullptr; // "相册": the own album
    // The settings window (created on the first click of TransPanelSZ).
    QPushButton *TransPanelSZ = nullptr;
    // Opens the contact search (the user's own id as its AID).
    QPushButton *TransPanelCZ = nullptr;
    QPushButton *TransPanelPF = nullptr; // the skin chooser
    QPushButton *AlphaPanel4 = nullptr;  // "Ostrel": the cloud disk
    class TZkSetForm *SetForm = nullptr;
    void TransPanelSZClick();
    // Other windows' change reports ("更新群组对象", "新建群成功", "退出群成功", "更新关注列表").
    void OnNotify(QObject *Sender, const QString &Text);
    void ApplyVisibility();
    void SetTrayIndex(int Icon);
    void N11Click();
    void N15Click();
    void NHideLoginClick();
    void PopupMenuTrayIconPopup();
    void OpenMainFormClick();
    void SetLocked(bool V);
    void RzTrayIcon1Click();
    void RzTrayIcon1MouseEnter();

    // Docking at the top edge.
    void DockMoved();
    void TimerLeaveTimer();
    void DockSlideIn();

    // Link with the business client (zkmainpartner.cpp).
    QPushButton *Image1 = nullptr;
    QStringList Arguments;      // the program's command line, set by main
    QString PartnerProgram;     // the business client's program file
    quint32 StartedBy = 0;      // the business client that started us
    quint32 StartedPartner = 0; // the business client Image1 started
    bool WaitingForPartnerPassword = false;
    void ReadPartnerCommandLine(const QStringList &Arguments);
    void WMCopyData(quint32 Sender, const QByteArray &Block);
    void SendToPartner(quint8 Cmd, const QString &Text);
    void SendPasswordToPartner();
    void Image1Click();

    // Contact and group actions (zkmainactions.cpp). Kind 0 friend groups, 1 group categories.
    QMenu *MoveFrend = nullptr, *MoveQun = nullptr;
    TZkQQUser *MoveFrendRow = nullptr, *MoveQunRow = nullptr; // the rows the move menus act on
    QMenu *MoveMenu(int Kind);
    // The row and title menus of one group (zkmainmenus.cpp).
    void AttachMenus(TZkQQGroup *G, int Kind);
    // Row size of all friend groups (0) or categories (1), kept in the settings per account.
    bool FriendHeadsLarge = true, GroupHeadsLarge = true;
    void SetHeadsLarge(int Kind, bool Large);
    QAction *AddMoveMenuItem(QMenu *Submenu, const QString &IDText, int Kind, const QString &Name);
    QAction *FindMoveMenuItem(int Kind, qint64 ID) const;
    TZkQQGroup *AddGroupClick(int Kind);
    bool RenameGroupClick(TZkQQGroup *Group, int Kind);
    bool DeleteGroupClick(TZkQQGroup *Group, int Kind);
    bool MoveRowTo(TZkQQUser *Row, int Kind, QAction *Item);
    bool RemarkRowClick(TZkQQUser *Row, int Kind);
    void ShowSignature(const QString &Text);
    // The own signature from the own profile (the own row is not always among the friends).
    void LoadSignature();
    bool EditSignatureClick(); // a click on LabelBZ
    // Follows (zkmainfollow.cpp): the tip text shown; the friend list loaded again.
    QString FollowRowClick(TZkQQUser *Row);
    bool UnfollowRowClick(TZkQQUser *Row);
    // The follows, fans and visitors lists, the friends and the counts again from the server: after
    // the user's own follow and at another's notice of a follow, block or visit.
    void RefreshFollows();
    // The user blocked PeerUid: its waiting online offers are refused, here and in its window.
    void PeerBlocked(int PeerUid);
    // Follow, fan and visit counts of the header.
    QLabel *LabelGZ = nullptr, *LabelFS = nullptr, *LabelFK = nullptr;
    QLabel *LabelGZS = nullptr, *LabelFSS = nullptr, *LabelFKS = nullptr;
    int FollowCount = 0, FanCount = 0, VisitCount = 0;
    void LoadCounts();
    void ShowCounts(const struct TFollowCounts &Counts);
    // A click on a caption or number shows its people tab.
    void CountLabelClick(QLabel *Label);
    QSet<int> JoinAsked; // groups asked to join in this run
    bool AskJoinGroupClick(TZkQQUser *Row);
    // Removes a recent contact (server first).
    bool RemoveRecentClick(TZkQQUser *Row);
    void OnNotifyText(const QString &Text) { OnNotify(this, Text); }

    // People and group pages (zkmainsearch.cpp). SearchStates and SearchLists: 0 follows, 1 fans,
    // 2 recommended, 3 custom people search, 4 recommended groups, 5 custom group search, 6 visitors.
    QList<QPushButton *> PeopleButtons, QunButtons;
    QStackedWidget *RzPageCLXR = nullptr, *RzPageControlQun = nullptr;
    TFindZkQQWhere SearchStates[7];
    TZkQQGroup *SearchLists[7] = {};
    QScrollArea *SearchBoxes[7] = {};
    QComboBox *AgeBoxes[3] = {};
    QPushButton *Female[3] = {}, *Male[3] = {};
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr;
    QPushButton *Panel5 = nullptr, *Panel11 = nullptr, *AlphaPanel6 = nullptr, *AlphaPanel1 = nullptr;
    TImmeEdit *ImmeEdit1 = nullptr, *ImmeEdit2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QString PeopleRegionWhere, GroupRegionWhere, PeopleRegionText, GroupRegionText;
    TSingleTask *PageTasks = nullptr;
    TThinkEdit *TransEdit1 = nullptr;
    QList<TSearchPick> SearchPicks;
    void CShow();
    void DShow();
    void ShowPeopleTab(int Tag);
    void ShowGroupTab(int Tag);
    void LoadSearchList(int Index);
    bool FillSearchList(int Index);
    void AttachSearchMenu(TZkQQGroup *G, int Index);
    void AddRecommendBadge(int Delta);
    void OpenSpaceOfRow(TZkQQUser *Row);
    void OpenGroupSpaceOfRow(TZkQQUser *Row);
    void FilterPeople(int State); // FilterFollows (0), FilterFans (1), FilterRecommended (2)
    void SexToggleClick(int State, bool FemaleToggle);
    void SearchPeopleClick();
    void SearchGroupsClick();
    void RegionBoxClick(QPushButton *Box);
    void OnRegionChosen();
    void SearchBoxCanResize(int Index);
    void OnPageRequest(const QString &Text);
    void QuickSearch(const QString &Text);
    void QuickSearchChosen(qint32 Value);

    // Feed page (zkmainfeed.cpp).
    TDTDataStruc FeedLists[6];
    bool FeedQueued[6] = {};
    QList<QPushButton *> FeedButtons;
    QStackedWidget *RzPageControl1 = nullptr;
    QPushButton *Label1 = nullptr, *Label2 = nullptr;
    void SetupFeedFilters();
    void QueueFeedLoad(int Tab);
    void AShow();
    void ShowFeedTab(int Tab);
    void RunFeedLoad(int Tab);
    void FeedBoxCanResize(int Tab);
    // The header's places at the window's width: title-bar buttons, head, names, counts, search
    // box, the tab buttons and the page under them.
    void LayoutHeader();
    void LayoutCounts();
    void SpreadTabButtons();
    void LoadNextFeedPage();
    void Label1Click();
    void Label2Click();
    void RefreshActiveFeed();
    // The new post at the top of State's list; its frame, or nullptr when it could not be read.
    QWidget *InsertNewPost(TDTDataStruc &State, qint64 PostID);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void enterEvent(QEnterEvent *e) override;

private:
    void buildUi();
    void buildSearchPages(QWidget *PeoplePage, QWidget *GroupPage);
    void buildFeedPage(QWidget *Page);
    void buildTray(std::unique_ptr<TTrayBackend> Backend);
    void loadFailed();
    void buildPartnerLink();
    bool PartnerTrusted(quint32 Handle) const;
    void TakePartnerPassword(const QString &Password);
    bool m_firstShow = true;
    bool m_haveMsgHooked = false;
    // Presence notices that came while ReloadOnLines waited for its answer (nullptr otherwise).
    QList<QPair<qint64, bool>> *m_linesDuringReload = nullptr;
    bool m_startupRunning = false;
    // The start-up runs once a run: a later show (restored, back from the tray) after the session
    // went down does not log in again.
    bool m_startupTried = false;
    bool m_ending = false;
    int m_slideSteps = 0;
    int m_slideStep = 0;
    SeamTimer *m_slideTimer;
};
