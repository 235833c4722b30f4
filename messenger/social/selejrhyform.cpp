/*
 * Gathers people for a group from two sources, the copied friend panels and a server search, into
 * one picked list. Source rows stay where they are: AddSelected copies the selected rows of the
 * left page that is showing, copyRow marks each new copy with HostState 1, and PickedIDs returns
 * the marked ones. The constructor does not call LoadFriends, so the friends page stays empty
 * until something else does. LoadFriends also puts the own row into the picked list, and
 * RemoveSelected and ClearPicked both leave it there.
 */
#include "selejrhyform.h"

#include "dialogs.h"
#include "getadressunit.h"
#include "localdb.h"
#include "myxml.h"
#include "sqlquote.h"
#include "zkqqgroup.h"
#include "zkweb.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Group panels must be created on the inner widget, not on the scroll area itself, because
// panelsOf looks for them there.
QScrollArea *pickerBox(QWidget *parent, const QString &name)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(name);
    area->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *lay = new QVBoxLayout(inner);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // Takes up the spare height, so that a short list is not spread over the whole box.
    lay->addStretch(1);
    area->setWidget(inner);
    return area;
}

// The search stops at direct children, so widgets inside a panel are not walked through.
QList<TZkQQGroup *> panelsOf(const QScrollArea *Box)
{
    return Box->widget()->findChildren<TZkQQGroup *>(Qt::FindDirectChildrenOnly);
}
} // namespace

TSeleJRHYForm::TSeleJRHYForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("SeleJRHYForm"));
    SetCaption(QStringLiteral("选择加入好友到群"));
    // The form is still hidden here, so Qt delays the resize event until it is shown. By then the
    // child widgets that resizeEvent moves exist.
    resize(560, 320);
    ButtonFriends = new QPushButton(QStringLiteral("我的好友"), this);
    ButtonMore = new QPushButton(QStringLiteral("邀请更多…"), this);
    for (QPushButton *b : {ButtonFriends, ButtonMore}) {
        b->setCheckable(true);
        // Both buttons have the same parent, so checking one unchecks the other and they act like
        // tabs.
        b->setAutoExclusive(true);
    }
    ButtonFriends->setChecked(true);
    EditSearch = new QLineEdit(this);
    EditSearch->setPlaceholderText(QStringLiteral("输入查找关键字"));
    LeftPages = new QStackedWidget(this);
    FriendsBox = pickerBox(LeftPages, QStringLiteral("FriendsBox"));
    SearchBox = pickerBox(LeftPages, QStringLiteral("SearchBox"));
    LeftPages->addWidget(FriendsBox);
    LeftPages->addWidget(SearchBox);
    SearchGroup = NewGroupPanel(QStringLiteral("搜索的人员"), SearchBox->widget());
    SearchGroup->SetIsHide(true);
    SearchGroup->SelectState = 0;
    PickedBox = pickerBox(this, QStringLiteral("PickedBox"));
    PickedGroup = NewGroupPanel(QStringLiteral("已选择的成员"), PickedBox->widget());
    PickedGroup->SetIsHide(true);
    PickedGroup->SelectState = 0;
    LabelPicked = new QLabel(QStringLiteral("已选择的成员"), this);
    ButtonAdd = new QPushButton(QStringLiteral("添加 >"), this);
    ButtonRemove = new QPushButton(QStringLiteral("< 移除"), this);
    connect(ButtonFriends, &QPushButton::clicked, this, &TSeleJRHYForm::ShowFriends);
    connect(ButtonMore, &QPushButton::clicked, this, &TSeleJRHYForm::ShowSearch);
    connect(ButtonAdd, &QPushButton::clicked, this, &TSeleJRHYForm::AddSelected);
    connect(ButtonRemove, &QPushButton::clicked, this, &TSeleJRHYForm::RemoveSelected);
    // Each change of the text searches at once and brings the search page to the front. Emptying
    // the field does nothing, so the last results stay.
    connect(EditSearch, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (t.isEmpty())
            return;
        ShowSearch();
        SearchUsers(t);
    });
}

// Two equal panes with a 115-pixel strip between them for the buttons. At width 560 a pane is (560
// - 115) / 2 = 222, the right pane starts at 338 and the 90-pixel buttons at 222 + (116 - 90) / 2
// = 235. The max calls keep sizes from going negative in a very small form.
void TSeleJRHYForm::resizeEvent(QResizeEvent *e)
{
    TMyForm::resizeEvent(e);
    // Under the title bar when shown as a window of its own.
    const int top = isWindow() ? 30 : 0, pane = std::max(0, (width() - 115) / 2);
    ButtonFriends->setGeometry(0, top, pane / 2, 24);
    ButtonMore->setGeometry(pane / 2, top, pane - pane / 2, 24);
    EditSearch->setGeometry(0, top + 26, pane, 22);
    LeftPages->setGeometry(0, top + 50, pane, std::max(0, height() - top - 50));
    const int right = width() - pane;
    LabelPicked->move(right + 13, top + 4);
    PickedBox->setGeometry(right, top + 26, pane, std::max(0, height() - top - 26));
    const int mid = pane + (right - pane - 90) / 2;
    ButtonAdd->setGeometry(mid, height() / 2 - 30, 90, 26);
    ButtonRemove->setGeometry(mid, height() / 2 + 4, 90, 26);
}

void TSeleJRHYForm::ShowFriends()
{
    ButtonFriends->setChecked(true);
    LeftPages->setCurrentWidget(FriendsBox);
}

void TSeleJRHYForm::ShowSearch()
{
    // Needed when the search field makes the call, as no click has checked the button then.
    // setChecked emits no clicked signal, so this does not start itself again.
    ButtonMore->setChecked(true);
    LeftPages->setCurrentWidget(SearchBox);
}

QList<TZkQQGroup *> TSeleJRHYForm::FriendPanels() const
{
    return panelsOf(FriendsBox);
}

// Only a row reported with Status 1 gets the cleared selection, the head and the HostState mark;
// any other row is returned as it is. The result can be null.
TZkQQUser *TSeleJRHYForm::copyRow(const TZkQQUser *From)
{
    const TAddUserResult r = PickedGroup->AddUserEx(From->UID(), From->ANC(), From->BZName(), From->Mood(), 0, RowKind);
    if (r.Row && r.Status == 1) {
        r.Row->SetSelectState(0);
        CopyRowHead(r.Row, From);
        r.Row->HostState = 1;
    }
    return r.Row;
}

void TSeleJRHYForm::LoadFriends()
{
    // The flag is set before the copying starts, so a second call adds no second set of panels.
    // Later changes to the friend groups are therefore not picked up.
    if (FriendsLoaded)
        return;
    FriendsLoaded = true;
    QWidget *box = FriendsBox->widget();
    for (TZkQQGroup *g : FriendGroups().Groups()) {
        TZkQQGroup *ng = NewGroupPanel(g->GroupName(), box);
        ng->SetIsHide(g->IsHide());
        ng->SetExPand(g->ExPand());
        ng->SelectState = 0;
        ng->BeginUpdate();
        for (int i = 0; i < g->Count(); ++i) {
            const TZkQQUser *r = g->Row(i);
            // The own row goes into the picked list as soon as it turns up. The lookup keeps it
            // single if it stands in several groups.
            if (r->UID() == OwnRowUID() && !PickedGroup->FindAnyUser(r->UID()))
                copyRow(r);
            const TAddUserResult a = ng->AddUserEx(r->UID(), r->ANC(), r->BZName(), r->Mood(), 0, RowKind);
            if (a.Row)
                CopyRowHead(a.Row, r);
        }
        ng->EndUpdate();
    }
}

// Works on the visible page only: rows selected on the other page stay selected and are not added.
void TSeleJRHYForm::AddSelected()
{
    // Every row of the source counts, however many there are.
    const QList<TZkQQGroup *> source = LeftPages->currentWidget() == SearchBox ? panelsOf(SearchBox) : FriendPanels();
    PickedGroup->BeginUpdate();
    for (TZkQQGroup *g : source)
        for (int i = 0; i < g->Count(); ++i) {
            TZkQQUser *r = g->Row(i);
            if (r->SelectState() != 1)
                continue;
            if (!PickedGroup->FindAnyUser(r->UID()))
                copyRow(r);
            // Cleared even when the person was already picked, so the next click on the button
            // does not meet the row again.
            r->SetSelectState(0);
        }
    PickedGroup->EndUpdate();
}

void TSeleJRHYForm::RemoveSelected()
{
    bool asked = false;
    // Runs from the end because removing a row moves the later ones down; going upwards would skip
    // a row after each removal.
    for (int i = PickedGroup->Count() - 1; i >= 0; --i) {
        TZkQQUser *r = PickedGroup->Row(i);
        if (r->SelectState() != 1)
            continue;
        if (r->UID() == OwnRowUID()) {
            r->SetSelectState(0);
            continue;
        }
        // Asked once, at the first row that can go, and before anything is removed. Cancel
        // therefore leaves the list complete, and a selection of just the own row brings no
        // question.
        if (!asked) {
            asked = true;
            if (Dialogs::messageBox(QStringLiteral("确定删除选定的群成员吗?"), QStringLiteral("消息"),
                                    Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
                return;
        }
        PickedGroup->RemoveRow(r);
    }
}

// Rows 12 and 34 give "12,34"; with no marked row the result is empty. The own row is included
// when LoadFriends added it through copyRow.
QString TSeleJRHYForm::PickedIDs() const
{
    QStringList ids;
    for (int i = 0; i < PickedGroup->Count(); ++i)
        if (PickedGroup->Row(i)->HostState == 1)
            ids << QString::number(PickedGroup->Row(i)->UID());
    return ids.join(u',');
}

// Also runs from the end, for the same reason as in RemoveSelected.
void TSeleJRHYForm::ClearPicked()
{
    for (int i = PickedGroup->Count() - 1; i >= 0; --i)
        if (PickedGroup->Row(i)->UID() != OwnRowUID())
            PickedGroup->RemoveRow(PickedGroup->Row(i));
}

void TSeleJRHYForm::SearchUsers(const QString &Text)
{
    TMyXML doc;
    const QString like = Sql::like(Text);
    // Both places take the same text between two percent signs: 12 gives '%12%', which finds 12
    // anywhere in the ID or the name. If the request fails, the earlier results stay, since the
    // list is cleared only afterwards.
    if (!FastFindToDoc(doc, QStringLiteral("ZkUsers"), QStringLiteral("ID,NC"),
                       QStringLiteral("ID LIKE '%%1%' OR NC LIKE '%%1%'").arg(like), QString()))
        return;
    SearchGroup->ClearUsers();
    SearchGroup->BeginUpdate();
    // With 200 records found, 128 are shown and the rest are dropped without a notice.
    const int n = std::min(doc.RecordCount(), MaxFound);
    for (int i = 0; i < n; ++i) {
        const int id = doc.GetInt(i, QStringLiteral("ID"), 0);
        const TAddUserResult r = SearchGroup->AddUserEx(id, doc.GetStr(i, QStringLiteral("NC"), QString()), QString(),
                                                        QString(), 0, RowKind);
        // Without a newly added row there is nothing to give a head to, so the head request is
        // spared.
        if (!r.Row || r.Status != 1)
            continue;
        QByteArray bytes;
        QImage head;
        // A reply that is no picture gives the default head.
        if (!TGetAdressForm::GetHeadPic(bytes, id, QStringLiteral("20"), QStringLiteral("G")) || bytes.isEmpty() ||
            !head.loadFromData(bytes, "PNG"))
            head = TLocalDb::DefaultHead(false, 20);
        r.Row->SetMainHead(head);
    }
    SearchGroup->EndUpdate();
}
