/*
 * Shows the groups of one user, using the layout and row filling helpers of the member list
 * window. The opener sets AID, the name and the header before show; the first showEvent builds the
 * list and queries it, and later ones renew just the caption and icon. A row's open callback
 * passes the group on to the group space hook.
 */
#include "qunlistform.h"

#include "myxml.h"
#include "quncyform.h"
#include "talkwindow.h"
#include "tppanel.h"
#include "zkqqgroup.h"
#include "zkweb.h"

#include <QIcon>
#include <QLabel>

TQunListForm::TQunListForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("QunListForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    SetIsMaxIcon(false);
    SetCaption(QStringLiteral("我的群列表"));
    resize(300, 480);
    TPPanel1 = new TTPPanel(this);
    TPPanel1->SetWidth(60);
    LabelName = new QLabel(this);
    LabelSign = new QLabel(this);
    for (QLabel *l : {LabelName, LabelSign})
        l->setTextFormat(Qt::PlainText);
}

void TQunListForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    SetCaption(AMC() + QStringLiteral("的群"));
    if (!TPPanel1->IconBmp().isNull())
        setWindowIcon(QIcon(
            QPixmap::fromImage(TPPanel1->IconBmp().scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))));
    if (m_loaded)
        return;
    m_loaded = true;
    Rows = BuildRoleListWindow(this, TPPanel1, {LabelName, LabelSign}, 1, [this](TZkQQUser *r) { OpenGroupSpace(r); });
    LoadGroups();
}

// The left join keeps a membership whose group record is missing. Head kind 1 makes the rows load
// group heads, where the member list asks for user heads.
void TQunListForm::LoadGroups()
{
    TMyXML doc;
    if (!SeleSQLToDoc(doc, QStringLiteral("SELECT CrdID,B.CName,B.BZ,IsMange FROM ZkCrods A LEFT JOIN ZkCrowd B ON "
                                          "A.CrdID=B.ID WHERE UseID=%1 ORDER BY IsMange DESC,RQ DESC")
                               .arg(AID)))
        return;
    FillRoleRows(Rows, doc, QStringLiteral("CrdID"), QStringLiteral("CName"), 1,
                 {QStringLiteral("群主"), QStringLiteral("管理"), QStringLiteral("成员")});
}

// The hint carries the role text set in LoadGroups. OpenGroupSpace compares its Role argument with
// "群主", so that wording has to stay the same in both places.
void TQunListForm::OpenGroupSpace(TZkQQUser *Row)
{
    if (Row && OpenGroupSpaceProc())
        OpenGroupSpaceProc()(Row->UID(), Row->ANC(), Row->Mood(), Row->NCHint());
}
