#pragma once
// The contact and group lists: a collapsible group (TZkQQGroup) with a title bar over its rows.
// Rows (TZkQQUser) are light records that their group lays out and paints, visible rows only;
// a group finds a row by (uid, kind) through a hash, so thousands of friends stay cheap.
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class TNumImage;
class TZkQQGroup;
class TZkQQUser;

using TRowEvent = std::function<void(TZkQQUser *Row)>;
using TNumChange = std::function<void(int Delta)>;
using TSendStringEvent = std::function<void(const QString &Caption)>;

// A panel that reports the mouse entering and leaving, and clicks.
class TQorPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TQorPanel(QWidget *parent = nullptr);
    int Color = 0xFFFFFF;
signals:
    void MouseEnter();
    void MouseLeave();
    void Click();
    void DblClick();

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
};

// One contact row: plain data its group paints. Setters with an effect tell the group. What few
// rows carry (remark, birthday, place, own handlers ...) lives in a part made on first use, so a
// plain friend costs little more than its id, name and signature.
class TZkQQUser
{
public:
    TZkQQUser(TZkQQGroup *Group, bool ShowPresence);
    ~TZkQQUser();

    TZkQQGroup *Group() const { return m_group; }

    int UID() const { return m_uid; }
    void SetUID(int V);
    QString ANC() const { return m_anc; }
    void SetANC(const QString &V);
    QString BZName() const { return rare() ? rare()->BZName : QString(); }
    void SetBZName(const QString &V);
    QString Mood() const { return m_mood; }
    void SetMood(const QString &V);
    QString OverrideMood() const { return rare() ? rare()->OverrideMood : QString(); }
    void SetOverrideMood(const QString &V);
    bool DownLine() const { return m_downLine; }
    void SetDownLine(bool V);
    // The 40-pixel head; rows without their own show DefaultRowHead.
    QImage MainHead() const;
    void SetMainHead(const QImage &V);
    // The head is read from the local store (kind as GetHeadProc takes it, Size pixels) when the
    // row is first painted; a head set with SetMainHead wins.
    void SetLazyHead(int Kind, int Size);
    bool HasLazyHead() const { return m_lazyKind >= 0; }
    int LazyHeadKind() const { return m_lazyKind; }
    int LazyHeadSize() const { return m_lazySize; }
    // The 20-pixel head, made once per picture and shared by every row that shows it.
    QImage SmallHead() const;
    int AddNum() const { return m_addNum; }
    void SetAddNum(int V);
    bool IsDelete() const { return m_isDelete; }
    void SetIsDelete(bool V);
    bool QQBigIcon() const { return m_big; }
    void SetQQBigIcon(bool V);
    int SelectState() const { return m_selectState; }
    void SetSelectState(int V);
    QString XB() const;
    void SetXB(const QString &V);
    QString SZD() const { return m_x ? m_x->SZD : QString(); }
    void SetSZD(const QString &V);
    int CSDate() const { return m_x ? m_x->CSDate : 0; }
    void SetCSDate(int V);
    QString FSTime() const { return rare() ? rare()->FSTime : QString(); }
    void SetFSTime(const QString &V);
    QString NCHint() const { return rare() ? rare()->NCHint : QString(); }
    void SetNCHint(const QString &V);
    // Handlers: the row's own when set, else the group's (UserOpenTalk, OnOpenSpace).
    TRowEvent OnDBClick() const;
    void SetOnDBClick(const TRowEvent &V);
    TRowEvent OnOpenSpace() const;
    void SetOnOpenSpace(const TRowEvent &V);
    // Told every change of AddNum (new - old) besides the group.
    TNumChange NumChange() const { return rare() ? rare()->NumChange : TNumChange(); }
    void SetNumChange(const TNumChange &V);

    bool IsQQZMB = false;
    bool IsTransBack = false;
    bool IsQunNoShowXBLL = false;
    bool ShowLLHM = false;
    qint8 HostState = 0;
    quint8 IsMange = 0;
    quint8 XXLB = 0;
    quint8 BlendValue = 0;
    int Color = 0xFFFFFF;
    int FontColor = 0;

    // What the row shows.
    QString NameText() const;
    QString MoodText() const { return rare() && rare()->MoodOverridden ? rare()->OverrideMood : m_mood; }
    // Age and zodiac are worked out when asked: a list of thousands fills without the calendar.
    int Age() const;
    QString ZodiacText() const;
    QString SexAgeText() const;
    QString ZodiacPlaceText() const;
    bool SexAgeShown() const;
    int RowHeight() const { return m_big ? 54 : 28; }
    int HeadSize() const { return m_big ? 40 : 20; }
    // The picture painted: the head for the layout, grey when offline, corners softened.
    QImage ShownHead() const;
    void DoDBClick();
    void Repaint() const;

private:
    friend class TZkQQGroup;
    // What a friend row has besides its name and signature; the rest, rare in a list of
    // thousands, lives apart so the others carry no room for it.
    struct Extra {
        struct Rare {
            QString BZName, OverrideMood, FSTime, NCHint;
            bool MoodOverridden = false;
            TRowEvent OnDBClick, OnOpenSpace;
            TNumChange NumChange;
        };
        QString SZD;
        QImage Head;
        int CSDate = 0;
        quint8 Sex = 0; // 0 "无", 1 "男", 2 "女"
        bool HasCSDate = false;
        bool OwnHead = false;
        std::unique_ptr<Rare> R;
        Rare &rare()
        {
            if (!R)
                R = std::make_unique<Rare>();
            return *R;
        }
    };
    const Extra::Rare *rare() const { return m_x ? m_x->R.get() : nullptr; }
    Extra &x();
    TZkQQGroup *m_group;
    std::unique_ptr<Extra> m_x;
    QString m_anc, m_mood;
    int m_uid = 0;
    int m_index = -1;  // place in the group's display order
    quint32 m_seq = 0; // insertion order in the group
    quint16 m_addNum = 0;
    qint8 m_selectState = -1;
    qint8 m_lazyKind = -1;
    quint8 m_lazySize = 0;
    bool m_downLine = false;
    bool m_isDelete = false;
    bool m_big = false;
};

struct TAddUserResult {
    int Status = 0; // 1 created, 2 existed
    TZkQQUser *Row = nullptr;
};

class TZkQQGroup : public TQorPanel
{
    Q_OBJECT
public:
    TZkQQGroup(QWidget *Owner, bool BigIcons, bool IsQQBand);
    ~TZkQQGroup() override;

    TQorPanel *GroupTitle;
    QLabel *Image0;
    QLabel *GroupLabel;

    QString GroupName() const { return m_groupName; }
    void SetGroupName(const QString &V);
    qint64 ID = 0;
    int XH = 0;
    quint8 LB = 0;
    bool ExPand() const { return m_expand; }
    void SetExPand(bool V);
    int LineOn() const { return m_lineOn; }
    void SetLineOn(int V);
    bool IsQQBand() const { return m_qqBand; }
    void SetIsQQBand(bool V);
    bool IsHide() const { return m_titleHeight == 0; }
    void SetIsHide(bool V);
    bool BigIcons() const { return m_big; }
    int TitleHeight() const { return m_titleHeight; }
    int FullHeight() const;
    int UnreadTotal() const { return m_unread; }
    TNumImage *GroupBadge() const { return m_badge; }

    TRowEvent UserOpenTalk;
    TRowEvent OnOpenSpace;
    int SelectState = -1;
    quint8 XXLB = 0;
    int BackColor = 0xFFFFFF;
    TSendStringEvent SendString;
    int MoodTexWidh = 0;
    bool IsQunNoShowXBLL = false;
    TNumChange NumChange;
    bool ShowLLHM = false;
    QPointer<QMenu> UserMenu;
    // The row the user menu was opened on.
    TZkQQUser *PopupRow = nullptr;

    // Rows in display order; UserList keeps the Part's "decimal id -> row" view in insertion order.
    int Count() const { return int(m_rows.size()); }
    TZkQQUser *Row(int Index) const { return m_rows[size_t(Index)].get(); }
    int IndexOf(const TZkQQUser *Row) const;
    QList<TZkQQUser *> UserList() const;

    int AddUser(int UID, const QString &ANC, const QString &BZName, const QString &Mood, quint8 IsMange, quint8 Kind);
    TAddUserResult AddUserEx(int UID, const QString &ANC, const QString &BZName, const QString &Mood, quint8 IsMange,
                             quint8 Kind);
    TZkQQUser *FindUser(int UID, quint8 Kind) const;
    // Any row of that id, whatever its kind (the first added).
    TZkQQUser *FindAnyUser(int UID) const;
    void RemoveUser(int UID);
    void RemoveUserKind(int UID, quint8 Kind);
    void RemoveRow(TZkQQUser *Row);
    void ClearUsers();
    void RemoveAllButSelf();
    bool SetUserDownLine(int UID, bool DownLine);
    void AllDownLine();
    void SetBigIcon(bool Big);
    void SetTitleMenu(QMenu *Menu);
    void UpdateCaption();
    // Between these, adding and removing rows leaves height and caption for the end (list loads).
    void BeginUpdate();
    void EndUpdate();
    // Moves a row to the end or first under the title.
    void MoveRow(TZkQQUser *Row, bool ToEnd);
    // The row at a point of the group (nullptr on the title or below the rows).
    TZkQQUser *RowAt(const QPoint &P) const;
    QRect RowRect(const TZkQQUser *Row) const;
    TZkQQUser *HoverRow() const { return m_hover; }

    // Called by the rows.
    void RowOnlineChanged(TZkQQUser *Row, bool Online);
    void RowUnreadChanged(int Delta);
    void RowChanged(const TZkQQUser *Row);
    void RowKeyChanged(TZkQQUser *Row, int OldUID);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    static quint64 key(int uid, quint8 kind) { return (quint64(quint32(uid)) << 8) | kind; }
    void applyHeight();
    void paintRow(class QPainter &p, const TZkQQUser *row, const QRect &r) const;
    void prefetchHeads(int first, int last) const;
    void eraseRowAt(size_t index);
    void renumber(size_t from);
    QString m_groupName;
    bool m_expand = true;
    int m_lineOn = 0;
    bool m_qqBand = false;
    bool m_big = false;
    int m_titleHeight = 22;
    int m_unread = 0;
    TNumImage *m_badge;
    std::vector<std::unique_ptr<TZkQQUser>> m_rows;
    QHash<quint64, TZkQQUser *> m_byKey;
    TZkQQUser *m_hover = nullptr;
    quint32 m_nextSeq = 0;
    int m_updating = 0;
    bool m_badgePending = false;
    int m_dirtyFrom = INT_MAX, m_dirtyTo = -1;
};

// Online state and relation of every person met so far.
class TGeRenLineList
{
public:
    // -1 unknown id, 1 online, 0 offline.
    int IsOnLine(int UID) const;
    // 0 friend, 3 group member; 4 for an unknown id.
    int GetKind(int UID) const;
    // A known id keeps its kind; only its online flag changes.
    void SetLine(int UID, int Kind, int Online);
    int Count() const { return int(m_items.size()); }

private:
    struct Rec {
        quint8 Kind;
        quint8 Online;
    };
    QHash<int, Rec> m_items;
};

// A registry of groups by name, in registration order.
class TGroupRegistry
{
public:
    TZkQQGroup *Find(const QString &Name) const;
    void Add(const QString &Name, TZkQQGroup *Group);
    // A group leaves its registries when it is destroyed.
    void Remove(TZkQQGroup *Group);
    // The group keeps its place under its new name.
    void Rename(TZkQQGroup *Group, const QString &Name);
    const QList<TZkQQGroup *> &Groups() const { return m_groups; }
    void Clear();

private:
    QStringList m_names;
    QList<TZkQQGroup *> m_groups;
};

TGroupRegistry &FriendGroups();
TGroupRegistry &QunGroups();
TGeRenLineList &LineList();
int &LastGroupTop();
QImage &DefaultRowHead();
// A copied row takes the head only when the source has one of its own, so rows showing the
// default head cost no picture.
void CopyRowHead(TZkQQUser *To, const TZkQQUser *From);
// The own account of the current login (its row stays in RemoveAllButSelf).
int &OwnRowUID();

QPoint UserPosInParent(const TZkQQUser *Row);
TZkQQGroup *GetFriendGroup(const QString &Name, QWidget *Box, QMenu *TitleMenu, bool BigIcons, bool IsQQBand);
TZkQQGroup *GetQunGroup(const QString &Name, QWidget *Box, QMenu *TitleMenu, bool BigIcons, bool IsQQBand);
TZkQQGroup *NewGroupPanel(const QString &Name, QWidget *Box);
TZkQQUser *FindUserRow(int UID, int Kind);
bool UserRowExists(int UID, int Kind);
void MoveUserRow(TZkQQUser *Row, bool ToEnd);
void RemoveUserEverywhere(int UID, int Kind);
TZkQQGroup *FindFriendGroupByID(bool Fallback, qint64 ID);
TZkQQGroup *FindQunGroupByID(bool Fallback, qint64 ID);
void DeleteFriendGroupByID(qint64 ID);
bool SetFriendDownLine(int UID, bool DownLine);
void AllFriendsDownLine(bool IncludeSelf);
void ClearFriendGroupsButSelf();
