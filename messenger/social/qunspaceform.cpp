/*
 * Runs the window of one group: its header, photo wall, member heads, profile fields, and the
 * join, leave, report and talk actions. OpenGroupSpace finds or makes the window and sets the
 * group before show; the first showEvent then loads the wall and the summary, and LoadSummary
 * settles ownership, which decides whether the edit button appears. Requests let events run, so
 * Busy guards put off a close until the answer is back, and the code tests the guard's Form before
 * it goes on. Edited fields carry a ChangeMark property, which the saving code reads through
 * FieldChanged.
 */
#include "qunspaceform.h"

#include "clock.h"
#include "cloudfilerow.h"
#include "dialogs.h"
#include "gbk.h"
#include "msgsboxunit.h"
#include "myxml.h"
#include "pubfunutil.h"
#include "quncyform.h"
#include "socialhooks.h"
#include "spacewallpanel.h"
#include "sqlquote.h"
#include "talkwindow.h"
#include "textfmt.h"
#include "tppanel.h"
#include "zkconst.h"
#include "zkdialogs.h"
#include "zknetconst.h"
#include "zkpubfun.h"
#include "zksession.h"
#include "zkweb.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// SaveSpace clears the marks with the same name written out, so the two spellings must stay equal.
const char *const kChangeMark = "ChangeMark";

QPushButton *linkButton(const QString &Text, QWidget *Parent)
{
    auto *b = new QPushButton(Text, Parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // clWindowText, clInactiveCaption under the mouse.
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;color:palette(window-text);text-align:left}"
                                    "QPushButton:hover{color:#808080}"));
    return b;
}

// The limit of 50 characters is the same one LabelFTilteClick sets for the signature.
QLineEdit *fieldEdit(QWidget *Parent)
{
    auto *e = new QLineEdit(Parent);
    e->setMaxLength(50);
    return e;
}

} // namespace

// Example: name "Li", UID 1001 and IsMange 2 give "Li(1001)-群主"; a plain member gets no ending.
QString MemberHint(const QString &Name, qint64 UID, int IsMange)
{
    const QString role = IsMange == 2 ? QStringLiteral("-群主") : IsMange == 1 ? QStringLiteral("-管理员") : QString();
    return QStringLiteral("%1(%2)%3").arg(Name).arg(UID).arg(role);
}

// The texts themselves are stored as the group's category, so rewording one does not change groups
// already saved with the old wording.
QStringList GroupCategories()
{
    return QStringLiteral("同事朋友,兴趣爱好,置业安家,行业交流,品牌产品,产品投诉,游戏玩乐,粉丝明星,生活休闲")
        .split(u',');
}

// Guards may nest, as the count goes up by one for each.
TQunSpaceForm::Busy::Busy(TQunSpaceForm *F) : Form(F)
{
    ++Form->m_busy;
}

// The last guard does the closing. With two alive the count drops from 2 to 1 and nothing happens;
// from 1 to 0 it calls close(), and closeEvent now lets it through.
TQunSpaceForm::Busy::~Busy()
{
    // The window may have asked to close while the request waited: it goes now.
    if (Form && --Form->m_busy == 0 && Form->m_closeAsked)
        Form->close();
}

// Builds the window with the owner's buttons hidden and the fields locked; LoadSummary and the
// setters open up what the user may use.
TQunSpaceForm::TQunSpaceForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("QunSpaceForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    SetIsMaxIcon(false);
    SetCaption(QStringLiteral("群空间"));
    SetMinTaskLX(1);
    resize(560, 680);

    TPPanel1 = new TTPPanel(this);
    TPPanel1->SetWidth(60);
    TPPanel1->OnClick = [this](QObject *) { TPPanel1Click(); };
    LabelNCHM = new QLabel(this);
    LabelFTilte = new QLabel(this);
    LabelFTilte->installEventFilter(this);
    bsSkinQunGM = new QLabel(this);
    for (QLabel *l : {LabelNCHM, LabelFTilte, bsSkinQunGM}) {
        l->setTextFormat(Qt::PlainText);
        RegisterLabel(l);
    }
    Panel2 = new TSpaceWallPanel(QStringLiteral("QUNZPQ"), this);

    auto *members = new QWidget(this);
    auto *memberRow = new QHBoxLayout(members);
    memberRow->setContentsMargins(0, 0, 0, 0);
    auto *label10 = linkButton(QStringLiteral("群成员"), members);
    memberRow->addWidget(label10);
    for (int i = 0; i < 6; ++i) {
        ImageCY[i] = new QLabel(members);
        ImageCY[i]->setFixedSize(20, 20);
        // The filter turns a click on a head into OpenMembers, but only while the label carries
        // the UID property that loadMembers sets.
        ImageCY[i]->setCursor(Qt::PointingHandCursor);
        ImageCY[i]->installEventFilter(this);
        memberRow->addWidget(ImageCY[i]);
    }
    bsSkinStdLabeCYS = linkButton(QString(), members);
    memberRow->addWidget(bsSkinStdLabeCYS);
    memberRow->addStretch(1);

    SpeedButtonHG = new QPushButton(QStringLiteral("等级"), this);
    SpeedButtonHG->setFlat(true);
    SpeedButtonHG->setEnabled(false);
    bsSkinStdLabelQunZu = linkButton(QString(), this);
    ImageQZ = new QLabel(this);
    ImageQZ->setFixedSize(20, 20);
    bsSkinRichEditQJS = new QPlainTextEdit(this);
    bsSkinRichEditQJS->setFixedHeight(64);
    EditQunLB = fieldEdit(this);
    // Stays read-only in edit mode too, because the category is picked from a menu that the event
    // filter opens. That is why it is missing from the textEdited loop below and from
    // SetFieldsEditable.
    EditQunLB->setReadOnly(true);
    EditQunLB->installEventFilter(this);
    EditDD = fieldEdit(this);
    EditDWMC = fieldEdit(this);
    EditLXDH = fieldEdit(this);
    EditSSHY = fieldEdit(this);
    EditQunWC = fieldEdit(this);
    EditQunWC->installEventFilter(this);
    bsSkinStdLabel3 = new QLabel(this);
    bsSkinButton3 = new QPushButton(QStringLiteral("编辑"), this);
    bsSkinButton3->hide();
    bsSkinButton1 = new QPushButton(QStringLiteral("取消"), this);
    bsSkinButton1->hide();

    Panel17 = new QWidget(this);
    auto *bar = new QHBoxLayout(Panel17);
    Label19 = linkButton(QStringLiteral("发送信息"), Panel17);
    Label20 = linkButton(QStringLiteral("加入群"), Panel17);
    Label21 = linkButton(QStringLiteral("举报该群"), Panel17);
    bar->addWidget(Label19);
    bar->addStretch(1);
    bar->addWidget(Label20);
    bar->addWidget(Label21);

    PopupMenu1 = new QMenu(this);
    for (const char *reason : {"色情", "暴力", "侵权", "隐私", "反动", "涉赌", "涉毒"}) {
        // Captured by value in the lambda, since the string ends with this turn of the loop while
        // the action lives on.
        const QString r = QString::fromUtf8(reason);
        connect(PopupMenu1->addAction(r), &QAction::triggered, this, [this, r] { ReportClick(r); });
    }

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 34, 10, 8);
    auto *head = new QGridLayout;
    head->addWidget(TPPanel1, 0, 0, 3, 1);
    head->addWidget(LabelNCHM, 0, 1);
    head->addWidget(LabelFTilte, 1, 1);
    head->addWidget(bsSkinQunGM, 2, 1);
    head->setColumnStretch(1, 1);
    lay->addLayout(head);
    lay->addWidget(Panel2);
    lay->addWidget(members);
    auto *form = new QFormLayout;
    auto *level = new QHBoxLayout;
    level->addWidget(SpeedButtonHG);
    level->addStretch(1);
    form->addRow(QStringLiteral("等级"), level);
    auto *owner = new QHBoxLayout;
    owner->addWidget(ImageQZ);
    owner->addWidget(bsSkinStdLabelQunZu, 1);
    form->addRow(QStringLiteral("群主"), owner);
    form->addRow(QStringLiteral("群介绍"), bsSkinRichEditQJS);
    form->addRow(QStringLiteral("群分类"), EditQunLB);
    form->addRow(QStringLiteral("地点"), EditDD);
    form->addRow(QStringLiteral("单位名称"), EditDWMC);
    form->addRow(QStringLiteral("联系电话"), EditLXDH);
    form->addRow(QStringLiteral("所属行业"), EditSSHY);
    form->addRow(QStringLiteral("群网址"), EditQunWC);
    form->addRow(QStringLiteral("创建日期"), bsSkinStdLabel3);
    lay->addLayout(form, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bsSkinButton1);
    buttons->addWidget(bsSkinButton3);
    lay->addLayout(buttons);
    lay->addWidget(Panel17);

    connect(bsSkinButton3, &QPushButton::clicked, this, &TQunSpaceForm::bsSkinButton3Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TQunSpaceForm::bsSkinButton1Click);
    connect(Label19, &QPushButton::clicked, this, &TQunSpaceForm::Label19Click);
    connect(Label20, &QPushButton::clicked, this, &TQunSpaceForm::Label20Click);
    connect(Label21, &QPushButton::clicked, this, [this] { PopupMenu1->popup(QCursor::pos()); });
    connect(label10, &QPushButton::clicked, this, &TQunSpaceForm::OpenMembers);
    connect(bsSkinStdLabeCYS, &QPushButton::clicked, this, &TQunSpaceForm::OpenMembers);
    connect(bsSkinStdLabelQunZu, &QPushButton::clicked, this, &TQunSpaceForm::OpenOwnerSpace);
    // textEdited comes from typing alone, so the setText calls of LoadSummary leave no marks.
    for (QLineEdit *e : {EditDD, EditDWMC, EditLXDH, EditSSHY, EditQunWC})
        connect(e, &QLineEdit::textEdited, this, [this, e] { markChanged(e); });
    // A plain text edit reports loads and typing through the same signal. The read-only test keeps
    // loads outside edit mode from counting as changes.
    connect(bsSkinRichEditQJS, &QPlainTextEdit::textChanged, this, [this] {
        if (!bsSkinRichEditQJS->isReadOnly())
            markChanged(bsSkinRichEditQJS);
    });
    SetFieldsEditable(false);
}

// The order is a contract with the columns and values of SaveSpace, which address these fields by
// index.
QList<QObject *> TQunSpaceForm::fields() const
{
    return {EditQunWC, bsSkinRichEditQJS, EditQunLB, EditDD, EditDWMC, EditLXDH, EditSSHY, LabelFTilte};
}

void TQunSpaceForm::markChanged(QObject *Field)
{
    Field->setProperty(kChangeMark, 1);
}

// An index outside the list counts as unchanged.
bool TQunSpaceForm::FieldChanged(int Index) const
{
    const QList<QObject *> f = fields();
    return Index >= 0 && Index < f.size() && f[Index]->property(kChangeMark).toInt() == 1;
}

// Has to run before the first show, because the loading there goes by AID.
void TQunSpaceForm::SetSpaceGroup(const QString &Name, qint64 GroupID)
{
    SetAMC(Name);
    AID = GroupID;
    LabelNCHM->setText(QStringLiteral("%1(%2)").arg(Name).arg(GroupID));
}

// Hides the bar for the user's own group; LoadSummary then skips the membership query too, as it
// tests whether the bar is visible.
void TQunSpaceForm::SetOwnGroup(bool Own)
{
    OwnGroup = Own;
    Panel17->setVisible(!Own);
}

void TQunSpaceForm::SetIsOwner(bool Owner)
{
    IsOwner = Owner;
    bsSkinButton3->setVisible(Owner);
}

// Clears the change marks in both directions, so call it after loading or saving; called in the
// middle of an edit it would make SaveSpace skip the changes made so far.
void TQunSpaceForm::SetFieldsEditable(bool E)
{
    for (QLineEdit *e : {EditQunWC, EditDD, EditDWMC, EditLXDH, EditSSHY})
        e->setReadOnly(!E);
    bsSkinRichEditQJS->setReadOnly(!E);
    bsSkinButton1->setVisible(E);
    for (QObject *f : fields())
        f->setProperty(kChangeMark, 0);
}

void TQunSpaceForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    // Spontaneous shows come from the window system, for example after minimising, and must not
    // load again. The same goes for a later show() of a window that was hidden.
    if (e->spontaneous() || property("Shown").toBool())
        return;
    // Set before the loads, since they let events run and another show could arrive meanwhile.
    setProperty("Shown", true);
    Panel2->OwnerID = AID;
    Panel2->LoadWall();
    LoadSummary();
    Panel2->SetPage(0);
    // Follows LoadSummary, so marks left by filling the fields are gone before the user sees them.
    SetFieldsEditable(false);
    SetCaption(AMC() + QStringLiteral("的群空间"));
    LabelBT->setText(QStringLiteral("群空间"));
}

// Fills the header and the fields from one record. When that query fails the old texts stay, yet
// the member heads and, with the bar visible, the membership are still asked for.
void TQunSpaceForm::LoadSummary()
{
    Busy busy(this);
    TMyXML doc;
    // One arg() fills both places of %1. The member count and the owner's name come as subqueries,
    // which saves two further requests.
    if (SeleSQLToDoc(doc, QStringLiteral("SELECT BZ,QunGM,(SELECT COUNT(*) FROM ZkCrods WHERE CrdID=%1) QCYSum,"
                                         "QunNetAdress,DengJI,MainID,(SELECT NC FROM ZkUsers WHERE ID=MainID) NC,"
                                         "JianJie,QunLB,QunDiDian,Company,DHHM,SuoSuXY,MKDate FROM ZkCrowd WHERE ID=%1")
                              .arg(AID)) &&
        doc.RecordCount() == 1 && busy.Form) {
        auto str = [&doc](const char *f) { return doc.GetStr(0, QString::fromLatin1(f), QString()); };
        const int sum = doc.GetInt(0, QStringLiteral("QCYSum"), 0);
        LabelFTilte->setText(str("BZ"));
        bsSkinQunGM->setText(QStringLiteral("%1/%2人").arg(sum).arg(doc.GetInt(0, QStringLiteral("QunGM"), 0)));
        bsSkinStdLabeCYS->setText(QString::number(sum));
        const QString web = str("QunNetAdress");
        EditQunWC->setText(web.trimmed().isEmpty() ? QStringLiteral("输入网址") : web);
        SpeedButtonHG->setEnabled(doc.GetInt(0, QStringLiteral("DengJI"), 0) > 0);
        OwnerID = doc.GetInt(0, QStringLiteral("MainID"), 0);
        // The test against 0 keeps a reply without an owner from matching an account number that
        // is 0 itself.
        SetIsOwner(OwnerID != 0 && OwnerID == LoginAccountNo);
        OwnerNC = str("NC");
        bsSkinStdLabelQunZu->setText(QStringLiteral("%1(%2)").arg(OwnerNC).arg(OwnerID));
        QImage head;
        // Kind 0 asks for a user's head, where OpenGroupSpace uses kind 1 for a group's. When none
        // is had, the picture shown before stays.
        if (GetHeadProc && GetHeadProc(head, 0, 20, OwnerID))
            ImageQZ->setPixmap(QPixmap::fromImage(head.scaled(20, 20)));
        bsSkinRichEditQJS->setPlainText(str("JianJie"));
        EditQunLB->setText(str("QunLB"));
        EditDD->setText(str("QunDiDian"));
        EditDWMC->setText(str("Company"));
        EditLXDH->setText(str("DHHM"));
        EditSSHY->setText(str("SuoSuXY"));
        // Tries the date with a space before the time first, then the ISO form. If neither fits,
        // today's date is shown.
        QDateTime made = QDateTime::fromString(str("MKDate"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!made.isValid())
            made = QDateTime::fromString(str("MKDate"), Qt::ISODate);
        bsSkinStdLabel3->setText(TextFmt::shortDateText((made.isValid() ? made : Clock::now()).date()));
    }
    if (!busy.Form)
        return;
    loadMembers();
    // isVisibleTo answers for the bar itself even while the window is hidden, which isVisible
    // would not.
    if (busy.Form && Panel17->isVisibleTo(this))
        loadMembership();
}

// Shows up to six members, highest role first. The old heads are cleared only after the query has
// succeeded, so a failure leaves them standing.
void TQunSpaceForm::loadMembers()
{
    TMyXML doc;
    if (!SeleSQLToDoc(doc, QStringLiteral("SELECT TOP 6 UseID,IsMange,ISNULL(BZName,B.NC) NC FROM ZkCrods A LEFT JOIN "
                                          "ZkUsers B ON A.UseID=B.ID WHERE CrdID=%1 ORDER BY IsMange DESC,RQ")
                               .arg(AID)))
        return;
    for (int i = 0; i < 6; ++i) {
        ImageCY[i]->clear();
        ImageCY[i]->setToolTip(QString());
        // An invalid QVariant removes the property, so a click on an empty place does nothing in
        // eventFilter.
        ImageCY[i]->setProperty("UID", QVariant());
    }
    for (int i = 0; i < doc.RecordCount() && i < 6; ++i) {
        const qint64 uid = doc.GetInt(i, QStringLiteral("UseID"), 0);
        QImage head;
        if (GetHeadProc && GetHeadProc(head, 0, 20, uid))
            ImageCY[i]->setPixmap(QPixmap::fromImage(head.scaled(20, 20)));
        ImageCY[i]->setToolTip(MemberHint(doc.GetStr(i, QStringLiteral("NC"), QString()), uid,
                                          doc.GetInt(i, QStringLiteral("IsMange"), 0)));
        ImageCY[i]->setProperty("UID", uid);
    }
}

// Asks whether the user belongs to the group and sets the bar to match: members can leave, send
// and report, others can only join. On an error the buttons stay as they were.
void TQunSpaceForm::loadMembership()
{
    TCrcDec dec;
    WebGetFieldValue(
        QStringLiteral("SELECT COUNT(*) N FROM ZkCrods WHERE UseID=%1 AND CrdID=%2").arg(LoginAccountNo).arg(AID), true,
        dec);
    if (dec.Flag != 0)
        return;
    const bool member = Gbk::decode(dec.Text).trimmed() == QLatin1String("1");
    Label20->setText(member ? QStringLiteral("退出群") : QStringLiteral("加入群"));
    Label19->setVisible(member);
    Label21->setVisible(member);
}

void TQunSpaceForm::Label20Click()
{
    // The caption decides between joining and leaving, so loadMembership and the end of this
    // method must set exactly these texts.
    if (Label20->text() == QStringLiteral("加入群")) {
        // One request per window: the answer waits with the managers.
        if (Label20->property("Tag").toInt() == 1)
            return;
        // Set before the request, because a second click can arrive while it waits. An error sets
        // it back to 0 for another try; after a success it stays 1.
        Label20->setProperty("Tag", 1);
        TCrcDec dec;
        {
            Busy busy(this);
            // The parameters are name=value pairs parted by the bell character \a.
            WebCallParams(QStringLiteral("UseID=%1\aMyNC=%2\aQunID=%3\aQunMC=%4")
                              .arg(LoginAccountNo)
                              .arg(ZkNetConst::MyNickName)
                              .arg(AID)
                              .arg(AMC()),
                          QStringLiteral("ReqAddOneQun"), dec);
            if (!busy.Form)
                return;
        }
        if (dec.Flag != 0) {
            Label20->setProperty("Tag", 0);
            ShowControlTip(Label20, Gbk::decode(dec.Text), QStringLiteral("消息"));
            return;
        }
        // On success the reply is a comma-separated list of account ids to be notified. From "12,
        // 15,,x" the accounts 12 and 15 get a notice: the empty part is skipped and "x" converts
        // to 0.
        if (SendMsgNoticeProc)
            for (const QString &id : Gbk::decode(dec.Text).split(u',', Qt::SkipEmptyParts))
                if (const qint32 uid = id.trimmed().toInt(); uid > 0)
                    SendMsgNoticeProc(uid, XXLB_GeRen);
        ShowControlTip(Label20, QStringLiteral("已成功提交,等待通过!"), QStringLiteral("消息"));
        return;
    }
    // Spares the owner the question and the request; the condition in the DELETE below is what
    // finally decides.
    if (IsOwner) {
        ShowControlTip(Label20, QStringLiteral("群主不能退出群!"), QStringLiteral("消息"));
        return;
    }
    if (Dialogs::messageBox(QStringLiteral("确定退出群吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    // The server keeps the owner's row whatever this window believes.
    qint64 removed = 0;
    bool ok = false;
    {
        Busy busy(this);
        ok = RunSqlInt(
            QStringLiteral("DELETE ZkCrods WHERE UseID=%1 AND CrdID=%2 AND IsMange<>2").arg(LoginAccountNo).arg(AID),
            removed);
        if (!busy.Form)
            return;
    }
    if (!ok)
        return;
    // The statement ran but matched no row, which is taken as the owner's case.
    if (removed <= 0) {
        ShowControlTip(Label20, QStringLiteral("群主不能退出群!"), QStringLiteral("消息"));
        return;
    }
    // From now on the same button sends a join request.
    Label20->setText(QStringLiteral("加入群"));
    if (MainNotifyProc)
        MainNotifyProc(this, QStringLiteral("退出群成功"));
}

// The name and signature are set before show(), so the talk window appears with its texts in
// place. A status other than 1 means there is no form to use.
void TQunSpaceForm::Label19Click()
{
    const TFindFormResult r = OpenTalkForm(AID, XXLB_Qun);
    if (r.Status != 1)
        return;
    r.Form->SetAMC(AMC());
    if (TTalkWindow *t = TalkOf(r.Form)) {
        t->SetGroupName(AMC());
        t->SetGroupKindText(LabelFTilte->text());
    }
    r.Form->show();
}

// The group's id goes into UseID with the kind 'Qun', and the account reporting it into JuBaoID.
// The user is told about a success only.
void TQunSpaceForm::ReportClick(const QString &Reason)
{
    bool ok = false;
    {
        Busy busy(this);
        ok = WebRunSql(QStringLiteral("INSERT ZkJuBao(UseID,JuBaoID,JuBaoTxt,LX) VALUES(%1,%2,'%3','Qun')")
                           .arg(AID)
                           .arg(LoginAccountNo)
                           .arg(Sql::esc(Reason)),
                       true);
        if (!busy.Form)
            return;
    }
    if (ok)
        ShowControlTip(Label21, QStringLiteral("举报成功，工作人员会尽快进行处理，感谢支持！"), QStringLiteral("消息"));
}

void TQunSpaceForm::OpenMembers()
{
    if (TMyForm *open = FindFormOf(QStringLiteral("TQunCYForm"), AID, 0)) {
        FormNotOpen(open);
        return;
    }
    // The header is copied from this window, and AID must be set before show(), because the list's
    // first showEvent queries by it. The new window frees itself on close.
    auto *w = new TQunCYForm;
    w->AID = AID;
    w->SetAMC(AMC());
    w->TPPanel1->SetOnLine(true);
    w->TPPanel1->SetIconBmp(TPPanel1->IconBmp());
    w->LabelName->setText(LabelNCHM->text());
    w->LabelSign->setText(LabelFTilte->text());
    w->LabelCount->setText(bsSkinQunGM->text());
    w->show();
}

void TQunSpaceForm::OpenOwnerSpace()
{
    if (OwnerID <= 0 || !OpenPersonalSpaceProc())
        return;
    // The owner's signature is fetched at the click, since LoadSummary reads the owner's name but
    // not this text.
    OpenPersonalSpaceProc()(OwnerID, OwnerNC,
                            QueryValue(QStringLiteral("SELECT BZ FROM ZkUsers WHERE ID=%1").arg(OwnerID)));
}

void TQunSpaceForm::EditQunWCClick()
{
    // In edit mode a click just places the cursor; otherwise it opens the address.
    if (EditMode)
        return;
    const QUrl url = SpaceWebPageUrl(EditQunWC->text(), QStringLiteral("输入网址"));
    if (url.isValid() && CloudRows::OpenUrlProc())
        CloudRows::OpenUrlProc()(url);
}

void TQunSpaceForm::EditQunLBClick()
{
    if (!EditMode)
        return;
    // Built on the first use and kept for later clicks.
    if (!PopupMenuQLB) {
        PopupMenuQLB = new QMenu(this);
        const QStringList items = GroupCategories();
        for (int i = 0; i < items.size(); ++i) {
            QAction *a = PopupMenuQLB->addAction(items[i]);
            a->setObjectName(QStringLiteral("QLBItem%1").arg(i));
            connect(a, &QAction::triggered, this, [this, a] { CategoryItemClick(a->text()); });
        }
    }
    PopupMenuQLB->popup(EditQunLB->mapToGlobal(QPoint(0, 0)));
}

// Choosing the current category again leaves no mark, so it causes no update. A real change is
// marked by hand, since setText does not send textEdited.
void TQunSpaceForm::CategoryItemClick(const QString &Caption)
{
    if (Caption == EditQunLB->text())
        return;
    EditQunLB->setText(Caption);
    markChanged(EditQunLB);
}

void TQunSpaceForm::LabelFTilteClick()
{
    if (!EditMode)
        return;
    Zk::TInputForm box(this);
    box.SetMaxLength(50);
    if (!box.Execute(LabelFTilte->text(), QStringLiteral("编辑"), true))
        return;
    LabelFTilte->setText(box.ResultText);
    // A label has no edit signal, so the mark is set here once the box was confirmed.
    markChanged(LabelFTilte);
}

// Acts on the release of a mouse button and passes the event on, so the edits keep their normal
// handling of clicks.
bool TQunSpaceForm::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        if (o == EditQunLB)
            EditQunLBClick();
        else if (o == LabelFTilte)
            LabelFTilteClick();
        else if (o == EditQunWC)
            EditQunWCClick();
        else if (o->property("UID").isValid())
            OpenMembers();
    }
    return TMyForm::eventFilter(o, e);
}

void TQunSpaceForm::closeEvent(QCloseEvent *e)
{
    // With a request waiting, the window only hides and refuses the close; the last Busy guard
    // closes it for good.
    if (m_busy > 0) {
        // Freed only after the waiting request returned into this window.
        m_closeAsked = true;
        hide();
        e->ignore();
        return;
    }
    TMyForm::closeEvent(e);
    // Taken from the event after the base class has had its say, so a refused close does not mark
    // the window as closed.
    m_closed = e->isAccepted();
}

TQunSpaceForm *OpenGroupSpace(qint64 GroupID, const QString &Name, const QString &Signature, const QString &Role)
{
    // One window per group; one that was closed and waits to be freed does not count.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *open = qobject_cast<TQunSpaceForm *>(w);
            open && open->AID == GroupID && open->ALX == XXLB_Qun && !open->Closing()) {
            // A window can be hidden here because its close is waiting for a request.
            if (open->isHidden())
                open->show();
            FormNotOpen(open);
            return open;
        }
    // Made without a parent; WA_DeleteOnClose frees it. The ALX set next is part of the search
    // above, so without it a second call would open another window.
    auto *f = new TQunSpaceForm;
    f->ALX = XXLB_Qun;
    f->TPPanel1->SetOnLine(true);
    QImage head;
    if (GetHeadProc && GetHeadProc(head, 1, 60, GroupID))
        f->TPPanel1->SetIconBmp(head);
    f->SetSpaceGroup(Name, GroupID);
    f->LabelFTilte->setText(Signature);
    // An empty role means the caller does not know it, and the join bar is left as it is.
    if (!Role.isEmpty())
        f->SetOwnGroup(Role == QStringLiteral("群主"));
    f->show();
    return f;
}
