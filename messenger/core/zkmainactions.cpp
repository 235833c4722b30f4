// The main window's contact and group actions: friend groups and group categories (add, rename,
// delete), moving a contact or a group between them, and remark names. Every change goes to the
// web service first; the lists change only after it took it.
#include "dialogs.h"
#include "gbk.h"
#include "localdb.h"
#include "myxml.h"
#include "sqlquote.h"
#include "talkwindow.h"
#include "zkdialogs.h"
#include "zkloginform.h"
#include "zkmainunit.h"
#include "zknetconst.h"
#include "zkqqgroup.h"
#include "zkweb.h"

#include <QAction>
#include <QMenu>
#include <QScrollArea>

namespace {
QString replyText(const TCrcDec &Dec)
{
    return Gbk::decode(Dec.Text);
}

void showError(QWidget *Parent, const QString &Text)
{
    Dialogs::messageBox(Text, QStringLiteral("错误"), Dialogs::Ok | Dialogs::IconError, Parent);
}

TGroupRegistry &registryOf(int Kind)
{
    return Kind == 0 ? FriendGroups() : QunGroups();
}
} // namespace

QMenu *TZkMainForm::MoveMenu(int Kind)
{
    QMenu *&m = Kind == 0 ? MoveFrend : MoveQun;
    if (!m) {
        m = new QMenu(Kind == 0 ? QStringLiteral("移动联系人至") : QStringLiteral("移动群至"), this);
        m->setObjectName(Kind == 0 ? QStringLiteral("MoveFrend") : QStringLiteral("MoveQun"));
    }
    // Every group of the lists has its item (the fixed groups below 0 take no rows).
    const TGroupRegistry &reg = registryOf(Kind);
    for (TZkQQGroup *g : reg.Groups())
        if (g->ID >= 0 && !FindMoveMenuItem(Kind, g->ID))
            AddMoveMenuItem(m, QString::number(g->ID), Kind, g->GroupName());
    return m;
}

QAction *TZkMainForm::AddMoveMenuItem(QMenu *Submenu, const QString &IDText, int Kind, const QString &Name)
{
    for (QAction *a : Submenu->actions())
        if (a->text() == Name)
            return a;
    auto *a = new QAction(Name, Submenu);
    a->setObjectName((Kind == 0 ? QStringLiteral("GR") : QStringLiteral("QN")) + QString(IDText).replace(u'-', u'F'));
    a->setData(IDText);
    Submenu->addAction(a);
    connect(a, &QAction::triggered, this,
            [this, a, Kind] { MoveRowTo(Kind == 0 ? MoveFrendRow : MoveQunRow, Kind, a); });
    return a;
}

QAction *TZkMainForm::FindMoveMenuItem(int Kind, qint64 ID) const
{
    const QMenu *m = Kind == 0 ? MoveFrend : MoveQun;
    if (m)
        for (QAction *a : m->actions())
            if (a->data().toString().toLongLong() == ID)
                return a;
    return nullptr;
}

TZkQQGroup *TZkMainForm::AddGroupClick(int Kind)
{
    Zk::TInputForm input(this);
    if (!input.Execute(QString(), QStringLiteral("添加新的分组"), true))
        return nullptr;
    const QString name = input.ResultText;
    if (registryOf(Kind).Find(name)) {
        showError(this, QStringLiteral("相同名称的分组已经存在,不能重复添加!"));
        return nullptr;
    }
    TCrcDec dec;
    WebCallText(QString(), QStringLiteral("UID=%1\aGrMC=%2").arg(LoginAccount, name),
                Kind == 0 ? QStringLiteral("AddGrup") : QStringLiteral("AddQunGrup"), dec);
    const QStringList reply = replyText(dec).split(u',');
    bool ok = false;
    const qint64 id = reply.value(0).toLongLong(&ok);
    if (dec.Flag != 0 || !ok || id == 0) {
        showError(this, replyText(dec));
        return nullptr;
    }
    QWidget *box = (Kind == 0 ? ScrollBox1 : ScrollBox2)->widget();
    TZkQQGroup *g =
        Kind == 0 ? GetFriendGroup(name, box, nullptr, true, true) : GetQunGroup(name, box, nullptr, true, true);
    g->UserOpenTalk = [this](TZkQQUser *Row) { OpenChatFromRow(Row); };
    g->ID = id;
    g->XH = reply.value(1).toInt();
    g->LB = 0;
    g->XXLB = quint8(Kind);
    AttachMenus(g, Kind);
    AddMoveMenuItem(MoveMenu(Kind), QString::number(id), Kind, name);
    return g;
}

bool TZkMainForm::RenameGroupClick(TZkQQGroup *Group, int Kind)
{
    Zk::TInputForm input(this);
    if (!input.Execute(Group->GroupName(), QStringLiteral("重命名分组"), true))
        return false;
    const QString name = input.ResultText;
    if (name == Group->GroupName())
        return false;
    if (registryOf(Kind).Find(name)) {
        if (Kind == 0)
            Dialogs::messageBox(QStringLiteral("分组名称已经存在,不能重复!"), QStringLiteral("消息"),
                                Dialogs::Ok | Dialogs::IconError, this);
        return false;
    }
    const QString sql = Kind == 0 ? QStringLiteral("UPDATE ZkGroup SET GName='%1' WHERE ID=%2")
                                  : QStringLiteral("UPDATE ZkCroGp SET GName='%1' WHERE ID=%2");
    TCrcDec dec;
    WebCallText(sql.arg(Sql::esc(name), Sql::num(Group->ID)), QString(), QStringLiteral("RunSql"), dec);
    if (dec.Flag != 0 || replyText(dec) == QLatin1String("0")) {
        showError(this, replyText(dec));
        return false;
    }
    // Registered under the new name, its move item renamed with it.
    registryOf(Kind).Rename(Group, name);
    if (QAction *a = FindMoveMenuItem(Kind, Group->ID))
        a->setText(name);
    Group->SetGroupName(name);
    return true;
}

bool TZkMainForm::DeleteGroupClick(TZkQQGroup *Group, int Kind)
{
    if (Group->Count() > 0) {
        // Categories use the friend groups' texts.
        Dialogs::messageBox(QStringLiteral("当前组不为空,请首先移去组中好友,然后再进行删除!"), QStringLiteral("消息"),
                            Dialogs::Ok, this);
        return false;
    }
    if (Dialogs::messageBox(QStringLiteral("确定要删除组【%1】吗?").arg(Group->GroupName()), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return false;
    const QString sql =
        Kind == 0 ? QStringLiteral("DELETE ZkGroup WHERE ID=%1") : QStringLiteral("DELETE ZkCroGp WHERE ID=%1");
    TCrcDec dec;
    WebCallText(sql.arg(Sql::num(Group->ID)), QString(), QStringLiteral("RunSql"), dec);
    if (dec.Flag != 0 || replyText(dec) == QLatin1String("0")) {
        showError(this, replyText(dec));
        return false;
    }
    const qint64 id = Group->ID;
    if (QAction *a = FindMoveMenuItem(Kind, id))
        delete a;
    if (Kind == 0) {
        DeleteFriendGroupByID(id);
    } else {
        QunGroups().Remove(Group);
        delete Group;
    }
    return true;
}

bool TZkMainForm::MoveRowTo(TZkQQUser *Row, int Kind, QAction *Item)
{
    if (!Row || !Item)
        return false;
    const qint64 target = Item->data().toString().toLongLong();
    const QString question = Kind == 0 ? QStringLiteral("确定要将联系人【%1】从【%2】组移动到【%3】组吗?")
                                       : QStringLiteral("确定要将群【%1】从【%2】组移动到【%3】组吗?");
    if (Dialogs::messageBox(question.arg(Row->ANC(), Row->Group()->GroupName(), Item->text()), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return false;
    // The target is found before the row leaves its group: a vanished target loses no row.
    TZkQQGroup *dest = Kind == 0 ? FindFriendGroupByID(false, target) : FindQunGroupByID(false, target);
    if (!dest)
        return false;
    TCrcDec dec;
    WebCallParams(QStringLiteral("UID=%1\aFID=%2\aDestGrID=%3").arg(LoginAccount).arg(Row->UID()).arg(target),
                  Kind == 0 ? QStringLiteral("MoveFrend") : QStringLiteral("MoveQun"), dec);
    if (dec.Flag != 0 || replyText(dec) != QStringLiteral("移动成功"))
        return false;
    const int uid = Row->UID();
    const QImage head = Row->MainHead();
    const QString bz = Row->BZName(), mood = Row->Mood(), anc = Row->ANC();
    const bool down = Row->DownLine();
    Row->Group()->RemoveRow(Row);
    dest->AddUser(uid, anc, bz, mood, 0, 5);
    if (TZkQQUser *n = dest->FindUser(uid, dest->XXLB)) {
        n->SetMainHead(head);
        n->SetDownLine(down);
    }
    return true;
}

bool TZkMainForm::RemarkRowClick(TZkQQUser *Row, int Kind)
{
    Zk::TInputForm input(this);
    if (!input.Execute(Row->ANC(), QStringLiteral("修改备注名"), true))
        return false;
    const QString text = input.ResultText;
    const QString sql = Kind == 0 ? QStringLiteral("UPDATE ZkFrnds SET BZName='%1' WHERE UseID=%2 AND FrdID=%3")
                                        .arg(Sql::esc(text), Sql::num(LoginAccountNo), Sql::num(Row->UID()))
                                  : QStringLiteral("UPDATE ZkCrods SET BZQun='%1' WHERE CrdID=%2 AND UseID=%3")
                                        .arg(Sql::esc(text), Sql::num(Row->UID()), Sql::num(LoginAccountNo));
    TCrcDec dec;
    WebCallText(sql, QString(), QStringLiteral("RunSql"), dec);
    // The screen changes only once the server took the name.
    if (dec.Flag != 0 || replyText(dec) == QLatin1String("0")) {
        Dialogs::messageBox(replyText(dec), QStringLiteral("错误"), Dialogs::Ok | Dialogs::IconError, this);
        return false;
    }
    Row->SetANC(text);
    if (Kind == 0)
        Login->Db.SetFriendName(LoginAccountNo, Row->UID(), text);
    return true;
}

void TZkMainForm::ShowSignature(const QString &Text)
{
    LabelBZ->setText(Text.isEmpty() ? QStringLiteral("点击编辑个性签名!") : Text);
    LabelBZ->setToolTip(Text.isEmpty() ? QStringLiteral("点击编辑个性签名") : Text);
}

void TZkMainForm::LoadSignature()
{
    TMyXML doc;
    if (WebCallToDoc(doc, QString(), QStringLiteral("ID=%1\aFields=BZ").arg(LoginAccountNo),
                     QStringLiteral("GetOneUser")) &&
        doc.RecordCount() > 0)
        ShowSignature(doc.GetStr(0, QStringLiteral("BZ"), QString()));
}

bool TZkMainForm::EditSignatureClick()
{
    Zk::TInputForm input(this);
    input.SetMaxLength(50);
    if (!input.Execute(LabelBZ->text(), QStringLiteral("编辑"), true))
        return false;
    const QString text = input.ResultText;
    TCrcDec dec;
    WebCallText(QStringLiteral("UPDATE ZkUsers SET BZ='%1' WHERE ID=%2").arg(Sql::esc(text), Sql::num(LoginAccountNo)),
                QString(), QStringLiteral("RunSql"), dec);
    // The label changes only once the server took the text.
    if (dec.Flag != 0 || replyText(dec) == QLatin1String("0")) {
        showError(this, replyText(dec));
        return false;
    }
    ShowSignature(text);
    return true;
}

bool TZkMainForm::RemoveRecentClick(TZkQQUser *Row)
{
    // Only what the server took leaves the list.
    if (!Row || !RecentList || !MarkContactDeletedProc() || !MarkContactDeletedProc()(Row->UID(), Row->XXLB))
        return false;
    RecentList->RemoveUserKind(Row->UID(), Row->XXLB);
    return true;
}
