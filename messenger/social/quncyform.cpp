/*
 * Shows the members of one group in a window of its own and supplies two helpers, one that lays
 * out a scrolled list under a header and one that fills it from a query reply, which the window
 * for a user's groups uses too. The opener sets AID, the name and the header widgets before show,
 * because the first showEvent builds the layout and then queries by AID. A row's open callback
 * leads to the personal space hook.
 */
#include "quncyform.h"

#include "myxml.h"
#include "talkwindow.h"
#include "tppanel.h"
#include "zkqqgroup.h"
#include "zksession.h"
#include "zkweb.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

void FillRoleRows(TZkQQGroup *Rows, const TMyXML &Doc, const QString &IdField, const QString &NameField, int HeadKind,
                  const QStringList &RoleTexts)
{
    Rows->BeginUpdate();
    for (int i = 0; i < Doc.RecordCount(); ++i) {
        const int id = Doc.GetInt(i, IdField, 0);
        const int role = Doc.GetInt(i, QStringLiteral("IsMange"), 0);
        const TAddUserResult r = Rows->AddUserEx(id, Doc.GetStr(i, NameField, QString()), QString(),
                                                 Doc.GetStr(i, QStringLiteral("BZ"), QString()), 0, 5);
        // Status 1 is the condition for touching r.Row; another result skips the record and the
        // loop goes on, so EndUpdate is still reached.
        if (r.Status != 1)
            continue;
        // Read and decoded when painted: a long list shows its first rows without the rest.
        r.Row->SetLazyHead(HeadKind, 20);
        r.Row->IsMange = quint8(role);
        // RoleTexts runs from the highest role down, so the index is turned round: IsMange 2 takes
        // entry 0, 1 takes entry 1 and 0 takes entry 2. The clamp turns a stray 5 into 2 and a -1
        // into 0, and value() gives an empty hint when the list is shorter.
        r.Row->SetNCHint(RoleTexts.value(2 - std::clamp(role, 0, 2)));
    }
    Rows->EndUpdate();
}

TQunCYForm::TQunCYForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("QunCYForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    SetIsMaxIcon(false);
    SetCaption(QStringLiteral("群成员列表"));
    resize(300, 480);
    TPPanel1 = new TTPPanel(this);
    TPPanel1->SetWidth(60);
    LabelName = new QLabel(this);
    LabelSign = new QLabel(this);
    LabelCount = new QLabel(this);
    for (QLabel *l : {LabelName, LabelSign, LabelCount})
        l->setTextFormat(Qt::PlainText);
}

// Form must not have a layout yet. The rows returned belong to the scroll area's holder widget and
// so go with Form; the stretch under them keeps a short list at the top.
TZkQQGroup *BuildRoleListWindow(TMyForm *Form, TTPPanel *Panel, const QList<QLabel *> &Texts, int XXLB,
                                std::function<void(TZkQQUser *)> Open)
{
    auto *lay = new QVBoxLayout(Form);
    lay->setContentsMargins(8, 34, 8, 8);
    auto *head = new QHBoxLayout;
    head->addWidget(Panel);
    auto *texts = new QVBoxLayout;
    for (QLabel *l : Texts)
        texts->addWidget(l);
    head->addLayout(texts, 1);
    lay->addLayout(head);
    auto *box = new QScrollArea(Form);
    box->setWidgetResizable(true);
    auto *holder = new QWidget;
    auto *inner = new QVBoxLayout(holder);
    inner->setContentsMargins(0, 0, 0, 0);
    auto *rows = new TZkQQGroup(holder, false, false);
    rows->SetIsHide(true);
    rows->XXLB = XXLB;
    rows->LB = 0;
    rows->MoodTexWidh = 15;
    rows->UserOpenTalk = std::move(Open);
    inner->addWidget(rows);
    inner->addStretch(1);
    box->setWidget(holder);
    lay->addWidget(box, 1);
    return rows;
}

void TQunCYForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    SetCaption(AMC() + QStringLiteral("的群成员"));
    // A later show renews the caption and stops here, since a widget takes one layout and the list
    // must not be built twice.
    if (m_loaded)
        return;
    m_loaded = true;
    Rows = BuildRoleListWindow(this, TPPanel1, {LabelName, LabelSign, LabelCount}, 0,
                               [this](TZkQQUser *r) { OpenMemberSpace(r); });
    LoadMembers();
}

void TQunCYForm::LoadMembers()
{
    TMyXML doc;
    if (!SeleSQLToDoc(doc,
                      QStringLiteral("SELECT UseID FrdID,ISNULL(BZName,NC) BZName,BZ,IsMange FROM ZkCrods A "
                                     "INNER JOIN ZkUsers B ON A.UseID=B.ID WHERE CrdID=%1 ORDER BY IsMange DESC,RQ")
                          .arg(AID)))
        return;
    FillRoleRows(Rows, doc, QStringLiteral("FrdID"), QStringLiteral("BZName"), 0,
                 {QStringLiteral("群主"), QStringLiteral("管理员"), QStringLiteral("成员")});
}

// The hook may be unset, in which case a double click does nothing.
void TQunCYForm::OpenMemberSpace(TZkQQUser *Row)
{
    if (Row && OpenPersonalSpaceProc())
        OpenPersonalSpaceProc()(Row->UID(), Row->ANC(), Row->Mood());
}
