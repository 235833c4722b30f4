/*
 * Builds two windows in which users are picked from a left list into a right one. Both add to
 * their PickedGroup through AddMemberCopy, which marks a row with HostState 1, and PickedIDs turns
 * the picked rows into text. TSeleQCYForm gets its left list from LoadGroupMembers, while
 * TYQAddQunForm fills it by a user search run from a timer. Modified is set when the buttons
 * really add or remove a row, so the first fill does not count as a change.
 */
#include "grouppickers.h"

#include "clock.h"
#include "dialogs.h"
#include "localdb.h"
#include "myxml.h"
#include "sqlquote.h"
#include "zknetconst.h"
#include "zkqqgroup.h"
#include "zksession.h"
#include "zkweb.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Builds a member list inside a scroll area and returns the list. The scroll area comes back
// through box, so a caller can lay it out only after this call. setWidget hands the holder to the
// scroll area, and the stretch keeps a short list at the top.
TZkQQGroup *makeGroup(QScrollArea *&box, QWidget *parent, const QString &name, bool titled)
{
    box = new QScrollArea(parent);
    box->setWidgetResizable(true);
    auto *holder = new QWidget;
    auto *lay = new QVBoxLayout(holder);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *g = new TZkQQGroup(holder, false, false);
    g->SetGroupName(name);
    g->SetIsHide(!titled);
    g->SelectState = 0;
    lay->addWidget(g);
    lay->addStretch(1);
    box->setWidget(holder);
    return g;
}

QPushButton *button(QWidget *parent, const QString &text)
{
    return new QPushButton(text, parent);
}

} // namespace

// Rows 7, 8 and 9 with HostState 1, 0 and 1 give "7,9", or "7,8,9" with All. With nothing to list
// the result is an empty string.
QString PickedIDs(const TZkQQGroup *Picked, bool All)
{
    QStringList ids;
    for (int i = 0; i < Picked->Count(); ++i) {
        const TZkQQUser *r = Picked->Row(i);
        if (All || r->HostState == 1)
            ids << QString::number(r->UID());
    }
    return ids.join(u',');
}

bool IsPickedIn(const TZkQQGroup *Picked, int UID)
{
    return Picked->FindAnyUser(UID) != nullptr;
}

// With a status other than 1 nothing is copied, and the callers leave Modified alone. HostState 1
// is what makes PickedIDs list the row even without All.
bool AddMemberCopy(TZkQQGroup *Picked, const TZkQQUser *Row)
{
    const TAddUserResult r = Picked->AddUserEx(Row->UID(), Row->ANC(), QString(), QString(), Row->IsMange, 5);
    if (r.Status != 1)
        return false;
    r.Row->SetSelectState(0);
    r.Row->SetBZName(Row->BZName());
    r.Row->SetMood(Row->Mood());
    CopyRowHead(r.Row, Row);
    r.Row->HostState = 1;
    return true;
}

// ---- TSeleQCYForm ----

TSeleQCYForm::TSeleQCYForm(QWidget *parent) : TMyForm(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("选择群成员"));
    resize(520, 420);
    MembersGroup = makeGroup(BoxLeft, this, QStringLiteral("群的全部成员"), true);
    PickedGroup = makeGroup(BoxRight, this, QStringLiteral("已选择的成员"), true);
    ButtonAdd = button(this, QStringLiteral("添加 >"));
    ButtonRemove = button(this, QStringLiteral("删除 <"));
    ButtonAddAll = button(this, QStringLiteral("全加入 >"));
    ButtonRemoveAll = button(this, QStringLiteral("全删除 <"));
    AlphaPanel3 = button(this, QStringLiteral("确定"));
    auto *mid = new QVBoxLayout;
    mid->addStretch(1);
    for (QPushButton *b : {ButtonAdd, ButtonRemove, ButtonAddAll, ButtonRemoveAll})
        mid->addWidget(b);
    mid->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addWidget(BoxLeft, 1);
    row->addLayout(mid);
    row->addWidget(BoxRight, 1);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 34, 8, 8);
    lay->addLayout(row, 1);
    lay->addWidget(AlphaPanel3, 0, Qt::AlignRight);
    connect(ButtonAdd, &QPushButton::clicked, this, [this] { AddSelected(false); });
    connect(ButtonAddAll, &QPushButton::clicked, this, [this] { AddSelected(true); });
    connect(ButtonRemove, &QPushButton::clicked, this, [this] { RemoveSelected(false); });
    connect(ButtonRemoveAll, &QPushButton::clicked, this, [this] { RemoveSelected(true); });
}

void TSeleQCYForm::showEvent(QShowEvent *e)
{
    SetCaption(AMC() + QStringLiteral(":编辑子群成员"));
    TMyForm::showEvent(e);
}

// Copies the source rows into the left list. The logged-in account also goes straight to the
// picked side with HostState 1, so SelectedIDs lists it in both modes; the IsPickedIn test keeps a
// second fill from adding it twice. Modified stays untouched.
void TSeleQCYForm::LoadGroupMembers(const TZkQQGroup *Source)
{
    MembersGroup->BeginUpdate();
    for (int i = 0; i < Source->Count(); ++i) {
        const TZkQQUser *r = Source->Row(i);
        if (r->UID() == int(LoginAccountNo) && !IsPickedIn(PickedGroup, r->UID())) {
            const TAddUserResult own = PickedGroup->AddUserEx(r->UID(), r->ANC(), QString(), r->Mood(), r->IsMange, 5);
            if (own.Row) {
                own.Row->HostState = 1;
                CopyRowHead(own.Row, r);
            }
        }
        const TAddUserResult m = MembersGroup->AddUserEx(r->UID(), r->ANC(), QString(), r->Mood(), r->IsMange, 5);
        if (m.Status == 1)
            CopyRowHead(m.Row, r);
    }
    MembersGroup->EndUpdate();
}

// The tests run left to right: a row already picked is not copied, and Modified is set only if a
// row was made. A selected row is unselected in either case, so the next click starts from none.
void TSeleQCYForm::AddSelected(bool All)
{
    for (int i = 0; i < MembersGroup->Count(); ++i) {
        TZkQQUser *r = MembersGroup->Row(i);
        if ((All || r->SelectState() == 1) && !IsPickedIn(PickedGroup, r->UID()) && AddMemberCopy(PickedGroup, r))
            Modified = true;
        if (r->SelectState() == 1)
            r->SetSelectState(0);
    }
}

// Asks once, at the first row that can go; Cancel there leaves the list whole, and if just the own
// account was chosen no question appears. The own account is unselected and kept, even with All.
void TSeleQCYForm::RemoveSelected(bool All)
{
    bool asked = false;
    // From the end, so that taking out row 2 shifts only rows already visited.
    for (int i = PickedGroup->Count() - 1; i >= 0; --i) {
        TZkQQUser *r = PickedGroup->Row(i);
        const bool chosen = All || r->SelectState() == 1;
        if (!chosen || r->UID() == int(LoginAccountNo)) {
            if (r->SelectState() == 1)
                r->SetSelectState(0);
            continue;
        }
        if (!asked) {
            if (Dialogs::messageBox(QStringLiteral("确定删除选定的群成员吗?"), QStringLiteral("消息"),
                                    Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
                return;
            asked = true;
        }
        PickedGroup->RemoveRow(r);
        Modified = true;
    }
}

// ---- TYQAddQunForm ----

TYQAddQunForm::TYQAddQunForm(QWidget *parent) : TMyForm(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("邀请他人加入群"));
    resize(520, 440);
    EditFind = new QLineEdit(this);
    EditFind->setPlaceholderText(QStringLiteral("输入关键字搜索"));
    LabelSearch = new QLabel(QStringLiteral("    搜索的人员[0]"), this);
    LabelPicked = new QLabel(QStringLiteral("    已选择的成员[0]"), this);
    SearchGroup = makeGroup(BoxLeft, this, QStringLiteral("搜索的人员"), false);
    PickedGroup = makeGroup(BoxRight, this, QStringLiteral("已选择的成员"), false);
    ButtonAdd = button(this, QStringLiteral("添加 >"));
    ButtonRemove = button(this, QStringLiteral("移除 <"));
    AlphaPanel3 = button(this, QStringLiteral("确定"));
    auto *left = new QVBoxLayout;
    left->addWidget(EditFind);
    left->addWidget(LabelSearch);
    left->addWidget(BoxLeft, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(LabelPicked);
    right->addWidget(BoxRight, 1);
    auto *mid = new QVBoxLayout;
    mid->addStretch(1);
    mid->addWidget(ButtonAdd);
    mid->addWidget(ButtonRemove);
    mid->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addLayout(left, 1);
    row->addLayout(mid);
    row->addLayout(right, 1);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 34, 8, 8);
    lay->addLayout(row, 1);
    lay->addWidget(AlphaPanel3, 0, Qt::AlignRight);
    SearchTimer = new SeamTimer(this);
    SearchTimer->setInterval(500);
    connect(SearchTimer, &SeamTimer::timeout, this, &TYQAddQunForm::SearchTick);
    connect(EditFind, &QLineEdit::textChanged, this, [this] { SearchTimer->start(); });
    connect(ButtonAdd, &QPushButton::clicked, this, &TYQAddQunForm::AddSelected);
    connect(ButtonRemove, &QPushButton::clicked, this, &TYQAddQunForm::RemoveSelected);
}

void TYQAddQunForm::showEvent(QShowEvent *e)
{
    SetCaption(QStringLiteral("邀请加入群:") + AMC());
    TMyForm::showEvent(e);
}

void TYQAddQunForm::updateCaptions()
{
    LabelSearch->setText(QStringLiteral("    搜索的人员[%1]").arg(SearchGroup->Count()));
    LabelPicked->setText(QStringLiteral("    已选择的成员[%1]").arg(PickedGroup->Count()));
}

// An empty text or the one searched last does nothing, so the results stay. The text is noted and
// the timer stopped before the query, which keeps a tick from starting the same search again.
void TYQAddQunForm::SearchTick()
{
    const QString text = EditFind->text();
    if (text.isEmpty() || text == LastSearch)
        return;
    LastSearch = text;
    SearchTimer->stop();
    SearchUsers(text);
}

// Looks for the text anywhere in ID or NC and leaves out users who already have a row in ZkCrods
// for this AID. For "li" and AID 12 the first test reads ID LIKE '%li%' and the last CrdID=12.
// Both values go in with one arg call, so a "%2" typed by the user is not taken for the second
// placeholder.
void TYQAddQunForm::SearchUsers(const QString &Text)
{
    const QString where = QStringLiteral("(ID LIKE '%%1%' OR NC LIKE '%%1%') AND ID NOT IN (SELECT UseID FROM ZkCrods "
                                         "WHERE CrdID=%2)")
                              .arg(Sql::like(Text), Sql::num(AID));
    TMyXML doc;
    // A failed query ends here, before the clearing, so the former results remain.
    if (!FastFindToDoc(doc, QStringLiteral("ZkUsers"), QStringLiteral("ID,NC"), where, QString()))
        return;
    SearchGroup->BeginUpdate();
    SearchGroup->ClearUsers();
    for (int i = 0; i < doc.RecordCount(); ++i) {
        const int uid = doc.GetInt(i, QStringLiteral("ID"), 0);
        const TAddUserResult r =
            SearchGroup->AddUserEx(uid, doc.GetStr(i, QStringLiteral("NC"), QString()), QString(), QString(), 0, 5);
        // Heads are fetched for new rows only. GetHeadProc may be unset or return false; the
        // default head then takes its place.
        if (r.Status == 1) {
            QImage head;
            if (!(GetHeadProc && GetHeadProc(head, 0, 20, uid)))
                head = TLocalDb::DefaultHead(false, 20);
            r.Row->SetMainHead(head);
        }
    }
    SearchGroup->EndUpdate();
    updateCaptions();
}

void TYQAddQunForm::AddSelected()
{
    for (int i = 0; i < SearchGroup->Count(); ++i) {
        TZkQQUser *r = SearchGroup->Row(i);
        if (r->SelectState() != 1)
            continue;
        if (!IsPickedIn(PickedGroup, r->UID()) && AddMemberCopy(PickedGroup, r))
            Modified = true;
        r->SetSelectState(0);
    }
    updateCaptions();
}

void TYQAddQunForm::RemoveSelected()
{
    // Backwards, since a removal shifts the rows behind it. Unlike in TSeleQCYForm, no question is
    // asked and no account is held back.
    for (int i = PickedGroup->Count() - 1; i >= 0; --i)
        if (PickedGroup->Row(i)->SelectState() == 1) {
            PickedGroup->RemoveRow(PickedGroup->Row(i));
            Modified = true;
        }
    updateCaptions();
}
