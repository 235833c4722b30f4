// The pop-up menus of the main window's rows and group titles: each group gets its own pair,
// so an item knows the group (and the right-clicked row) it acts on. The move submenus are
// shared by all rows of a kind.
#include "inifile.h"
#include "zkconst.h"
#include "zkmainunit.h"
#include "zknetconst.h"
#include "zkqqgroup.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {
// The menu is the action's parent, so the action is destroyed with it and callers never delete the
// returned pointer.
QAction *item(QMenu *m, const char *name, const QString &caption)
{
    QAction *a = m->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}
} // namespace

// Kind 0 builds the menus for friend rows, any other value those for group chats. Both menus are
// children of G, which must not be null, so they go when the group goes.
void TZkMainForm::AttachMenus(TZkQQGroup *G, int Kind)
{
    // The handlers below hold this guarded pointer instead of G itself: it turns null once the
    // group is destroyed, and each handler tests it before use.
    QPointer<TZkQQGroup> g(G);
    auto *rows = new QMenu(G);
    auto *title = new QMenu(G);
    if (Kind == 0) {
        rows->setObjectName(QStringLiteral("PopupMenuHY"));
        QAction *send = item(rows, "MenuSendMsg", QStringLiteral("发送消息"));
        QAction *space = item(rows, "N17", QStringLiteral("查看空间"));
        rows->addSeparator();
        QAction *del = item(rows, "DelFrend", QStringLiteral("取消关注"));
        QMenu *move = MoveMenu(0);
        rows->addMenu(move);
        QAction *remark = item(rows, "N18", QStringLiteral("修改备注名称"));
        // Runs before each showing, because the right-clicked row and its group's state can differ
        // every time.
        connect(rows, &QMenu::aboutToShow, this, [this, g, send, del, remark] {
            TZkQQUser *r = g ? g->PopupRow : nullptr;
            if (!r)
                return;
            // The shared move submenu belongs to no single group, so the row to be moved is noted
            // here, before that submenu can open.
            MoveFrendRow = r;
            QMenu *move = MoveMenu(0);
            const bool own = r->UID() == LoginAccountNo;
            // In a group with a negative ID the delete, remark and move entries stay visible but
            // greyed out. On the user's own row they are hidden altogether.
            const bool movable = g->ID >= 0;
            for (QAction *a : {send, del, remark, move->menuAction()})
                a->setVisible(!own);
            for (QAction *a : {del, remark, move->menuAction()})
                a->setEnabled(movable);
            // Greys out the group the row is already in. The ID is kept as text and narrowed to 32
            // bits before comparing, so "4294967295" becomes -1 and matches a group whose ID is
            // -1.
            for (QAction *a : move->actions())
                a->setEnabled(qint32(a->data().toString().toLongLong()) != g->ID);
        });
        // PopupRow is read when the entry is chosen, not when the menu is built, so one menu
        // serves all rows of the group.
        connect(send, &QAction::triggered, this, [g] {
            if (g && g->PopupRow)
                g->PopupRow->DoDBClick();
        });
        connect(space, &QAction::triggered, this, [this, g] {
            if (g && g->PopupRow)
                OpenSpaceOfRow(g->PopupRow);
        });
        connect(del, &QAction::triggered, this, [this, g] {
            if (g && g->PopupRow)
                UnfollowRowClick(g->PopupRow);
        });
        connect(remark, &QAction::triggered, this, [this, g] {
            if (g && g->PopupRow)
                RemarkRowClick(g->PopupRow, 0);
        });
    } else {
        rows->setObjectName(QStringLiteral("PopupMenuQun"));
        QAction *send = item(rows, "MenuItem2", QStringLiteral("发送消息"));
        item(rows, "MenuItem12", QStringLiteral("删除群"));
        rows->addMenu(MoveMenu(1));
        QAction *remark = item(rows, "N26", QStringLiteral("修改备注名称"));
        connect(rows, &QMenu::aboutToShow, this, [this, g] {
            if (!g || !g->PopupRow)
                return;
            MoveQunRow = g->PopupRow;
            for (QAction *a : MoveMenu(1)->actions())
                a->setEnabled(qint32(a->data().toString().toLongLong()) != g->ID);
        });
        connect(send, &QAction::triggered, this, [g] {
            if (g && g->PopupRow)
                g->PopupRow->DoDBClick();
        });
        connect(remark, &QAction::triggered, this, [this, g] {
            if (g && g->PopupRow)
                RemarkRowClick(g->PopupRow, 1);
        });
    }
    G->UserMenu = rows;

    title->setObjectName(Kind == 0 ? QStringLiteral("PopupMenuHYGroup") : QStringLiteral("PopupMenuQunGroup"));
    QMenu *size = title->addMenu(QStringLiteral("头像大小"));
    size->menuAction()->setObjectName(QLatin1String(Kind == 0 ? "N1" : "MenuItem1"));
    QAction *big = item(size, Kind == 0 ? "BigHeadPic" : "BigHeadPicF", QStringLiteral("大头像"));
    QAction *small = item(size, Kind == 0 ? "SmallHeadPic" : "SmallHeadPicF", QStringLiteral("小头像"));
    item(size, Kind == 0 ? "N5" : "MenuItem5", QStringLiteral("显示我的头像"))->setEnabled(false);
    big->setCheckable(true);
    small->setCheckable(true);
    // The two entries are checkable but not exclusive, and a click toggles only the clicked one.
    // Setting both marks from the stored flag at each opening keeps exactly one checked.
    connect(size, &QMenu::aboutToShow, this, [this, big, small, Kind] {
        const bool large = Kind == 0 ? FriendHeadsLarge : GroupHeadsLarge;
        big->setChecked(large);
        small->setChecked(!large);
    });
    connect(big, &QAction::triggered, this, [this, Kind] { SetHeadsLarge(Kind, true); });
    connect(small, &QAction::triggered, this, [this, Kind] { SetHeadsLarge(Kind, false); });
    QAction *reload = item(title, Kind == 0 ? "N3" : "MenuItem6", QStringLiteral("刷新列表"));
    QAction *add = item(title, Kind == 0 ? "N6" : "MenuItem7", QStringLiteral("添加分组"));
    QAction *rename = item(title, Kind == 0 ? "N10" : "MenuItem9", QStringLiteral("修改分组名称"));
    QAction *drop = item(title, Kind == 0 ? "DelGroup" : "MenuItem10", QStringLiteral("删除当前分组"));
    // A group whose LB is 1 cannot be deleted from here.
    connect(title, &QMenu::aboutToShow, this, [g, drop] { drop->setEnabled(g && g->LB != 1); });
    // Only the list of this menu's kind is reloaded: Kind 0 passes true, false and Kind 1 passes
    // false, true.
    connect(reload, &QAction::triggered, this, [this, Kind] { ReloadLists(Kind == 0, Kind == 1); });
    connect(add, &QAction::triggered, this, [this, Kind] { AddGroupClick(Kind); });
    connect(rename, &QAction::triggered, this, [this, g, Kind] {
        if (g)
            RenameGroupClick(g, Kind);
    });
    connect(drop, &QAction::triggered, this, [this, g, Kind] {
        // Deleting frees the group and this menu with it: after the menu's own handling.
        if (g)
            QMetaObject::invokeMethod(
                this,
                [this, g, Kind] {
                    // Tested again because the group may have been destroyed between queuing this
                    // call and running it.
                    if (g)
                        DeleteGroupClick(g, Kind);
                },
                Qt::QueuedConnection);
    });
    G->SetTitleMenu(title);
}

void TZkMainForm::SetHeadsLarge(int Kind, bool Large)
{
    // A reference, so the assignment below changes the form's own flag for that kind.
    bool &flag = Kind == 0 ? FriendHeadsLarge : GroupHeadsLarge;
    if (flag != Large) {
        flag = Large;
        const QList<TZkQQGroup *> groups = (Kind == 0 ? FriendGroups() : QunGroups()).Groups();
        // Walks from the last group to the first. With three groups i takes 2, 1, 0, and an empty
        // list skips the body.
        for (qsizetype i = groups.size(); i-- > 0;)
            groups.at(i)->SetBigIcon(Large);
    }
    // Written even when the flag did not change. The section is the login account, so each account
    // keeps its own sizes, with a separate key per kind.
    TIniFile ini(ZkNetConst::SettingsPath());
    ini.WriteBool(LoginAccount, Kind == 0 ? QStringLiteral("头像大小") : QStringLiteral("群头大小"), Large);
}
