/*
 * Owns the process-wide registries of friend and qun group panels, and the free functions that
 * create, find, empty and delete them. GetFriendGroup and GetQunGroup go through one helper that
 * returns the panel already registered under a name, or stacks a new one and registers it;
 * NewGroupPanel stacks one without registering it. Row functions pick the registry by Kind, 0 for
 * friend and 1 for qun, and walk its panels. The shared state sits in function-local statics, so
 * it is built on first use and must be reached through its accessors.
 */
#include "zkqqgroup.h"

#include <QBoxLayout>

// ---- TGeRenLineList ----

int TGeRenLineList::IsOnLine(int UID) const
{
    // -1 tells an unknown UID apart from a stored state of 0.
    const auto it = m_items.constFind(UID);
    return it == m_items.constEnd() ? -1 : it->Online;
}

int TGeRenLineList::GetKind(int UID) const
{
    const auto it = m_items.constFind(UID);
    return it == m_items.constEnd() ? 4 : it->Kind;
}

void TGeRenLineList::SetLine(int UID, int Kind, int Online)
{
    // For a UID already listed, just the online state is replaced; the Kind given at its first
    // insert stays.
    auto it = m_items.find(UID);
    if (it == m_items.end())
        m_items.insert(UID, Rec{quint8(Kind), quint8(Online)});
    else
        it->Online = quint8(Online);
}

// ---- Registries and routines ----

TZkQQGroup *TGroupRegistry::Find(const QString &Name) const
{
    // Names and panels are parallel lists joined by index, so each change must touch both. With
    // duplicate names the first one added is found.
    const qsizetype i = m_names.indexOf(Name);
    return i < 0 ? nullptr : m_groups.at(i);
}

void TGroupRegistry::Add(const QString &Name, TZkQQGroup *Group)
{
    m_names.append(Name);
    m_groups.append(Group);
}

void TGroupRegistry::Remove(TZkQQGroup *Group)
{
    // Walking from the end keeps the indexes still to be visited valid after a removal. The panel
    // itself is not deleted here.
    for (qsizetype i = m_groups.size(); i-- > 0;)
        if (m_groups.at(i) == Group) {
            m_groups.removeAt(i);
            m_names.removeAt(i);
        }
}

void TGroupRegistry::Rename(TZkQQGroup *Group, const QString &Name)
{
    const qsizetype i = m_groups.indexOf(Group);
    if (i >= 0)
        m_names[i] = Name;
}

void TGroupRegistry::Clear()
{
    m_names.clear();
    m_groups.clear();
}

TGroupRegistry &FriendGroups()
{
    static TGroupRegistry r;
    return r;
}

TGroupRegistry &QunGroups()
{
    static TGroupRegistry r;
    return r;
}

TGeRenLineList &LineList()
{
    static TGeRenLineList l;
    return l;
}

int &LastGroupTop()
{
    static int top = 0;
    return top;
}

QImage &DefaultRowHead()
{
    static QImage head;
    return head;
}

void CopyRowHead(TZkQQUser *To, const TZkQQUser *From)
{
    // The cache key compares image identity, not pixels. A source row showing the default head
    // leaves To untouched, so To is not given the default as a head of its own.
    const QImage head = From->MainHead();
    if (head.cacheKey() != DefaultRowHead().cacheKey())
        To->SetMainHead(head);
}

int &OwnRowUID()
{
    static int uid = 0;
    return uid;
}

QPoint UserPosInParent(const TZkQQUser *Row)
{
    return Row && Row->Group() ? Row->Group()->RowRect(Row).topLeft() : QPoint();
}

namespace {
TZkQQGroup *stackGroup(const QString &Name, QWidget *Box, bool BigIcons, bool IsQQBand)
{
    auto *g = new TZkQQGroup(Box, BigIcons, IsQQBand);
    // Groups stay in creation order: in the box's layout when it has one, else one under another.
    if (auto *layout = Box ? qobject_cast<QBoxLayout *>(Box->layout()) : nullptr) {
        // A spacer at the end of the layout must stay last: with three items, the third a spacer,
        // the new group goes in at index 2.
        const int stretch = layout->count() > 0 && layout->itemAt(layout->count() - 1)->spacerItem() ? 1 : 0;
        layout->insertWidget(layout->count() - stretch, g);
    } else {
        g->move(0, LastGroupTop() + 1);
        if (Box)
            g->resize(Box->width(), g->height());
    }
    LastGroupTop() = LastGroupTop() + 1;
    g->SetGroupName(Name);
    g->show();
    return g;
}

TZkQQGroup *registered(TGroupRegistry &reg, const QString &Name, QWidget *Box, QMenu *TitleMenu, bool BigIcons,
                       bool IsQQBand)
{
    // An existing panel comes back as it is; Box, TitleMenu and both flags count just at creation.
    if (TZkQQGroup *g = reg.Find(Name))
        return g;
    TZkQQGroup *g = stackGroup(Name, Box, BigIcons, IsQQBand);
    g->SetTitleMenu(TitleMenu);
    reg.Add(Name, g);
    return g;
}

TZkQQGroup *byId(TGroupRegistry &reg, bool Fallback, qint64 ID)
{
    // An exact ID returns at once. Otherwise the last group with LB equal to 1 is the answer, and
    // then just when Fallback is set.
    TZkQQGroup *fallback = nullptr;
    for (TZkQQGroup *g : reg.Groups()) {
        if (g->ID == ID)
            return g;
        if (g->LB == 1)
            fallback = g;
    }
    return Fallback ? fallback : nullptr;
}
} // namespace

TZkQQGroup *GetFriendGroup(const QString &Name, QWidget *Box, QMenu *TitleMenu, bool BigIcons, bool IsQQBand)
{
    return registered(FriendGroups(), Name, Box, TitleMenu, BigIcons, IsQQBand);
}

TZkQQGroup *GetQunGroup(const QString &Name, QWidget *Box, QMenu *TitleMenu, bool BigIcons, bool IsQQBand)
{
    return registered(QunGroups(), Name, Box, TitleMenu, BigIcons, IsQQBand);
}

TZkQQGroup *NewGroupPanel(const QString &Name, QWidget *Box)
{
    return stackGroup(Name, Box, false, false);
}

TZkQQUser *FindUserRow(int UID, int Kind)
{
    if (Kind != 0 && Kind != 1)
        return nullptr;
    for (TZkQQGroup *g : (Kind == 0 ? FriendGroups() : QunGroups()).Groups())
        if (TZkQQUser *r = g->FindUser(UID, quint8(Kind)))
            return r;
    return nullptr;
}

bool UserRowExists(int UID, int Kind)
{
    return FindUserRow(UID, Kind) != nullptr;
}

void MoveUserRow(TZkQQUser *Row, bool ToEnd)
{
    if (Row && Row->Group())
        Row->Group()->MoveRow(Row, ToEnd);
}

void RemoveUserEverywhere(int UID, int Kind)
{
    // Without this check any Kind other than 0 would fall through to the qun registry.
    if (Kind != 0 && Kind != 1)
        return;
    for (TZkQQGroup *g : (Kind == 0 ? FriendGroups() : QunGroups()).Groups())
        g->RemoveUserKind(UID, quint8(Kind));
}

TZkQQGroup *FindFriendGroupByID(bool Fallback, qint64 ID)
{
    return byId(FriendGroups(), Fallback, ID);
}

TZkQQGroup *FindQunGroupByID(bool Fallback, qint64 ID)
{
    return byId(QunGroups(), Fallback, ID);
}

void DeleteFriendGroupByID(qint64 ID)
{
    if (TZkQQGroup *g = byId(FriendGroups(), false, ID)) {
        // Unregistered before the delete, so the registry holds no dangling pointer. Fallback is
        // off, so an unknown ID deletes nothing.
        FriendGroups().Remove(g);
        delete g;
    }
}

bool SetFriendDownLine(int UID, bool DownLine)
{
    // The first group holding the UID decides: its result is returned and later groups are not
    // looked at.
    for (TZkQQGroup *g : FriendGroups().Groups())
        if (g->FindAnyUser(UID))
            return g->SetUserDownLine(UID, DownLine);
    return false;
}

void AllFriendsDownLine(bool IncludeSelf)
{
    for (TZkQQGroup *g : FriendGroups().Groups())
        for (int i = 0; i < g->Count(); ++i)
            if (IncludeSelf || g->Row(i)->UID() != OwnRowUID())
                g->Row(i)->SetDownLine(true);
}

void ClearFriendGroupsButSelf()
{
    for (TZkQQGroup *g : FriendGroups().Groups())
        g->RemoveAllButSelf();
}
