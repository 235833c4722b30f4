/*
 * Builds and runs the window of one user's space, read-only at first and switched to editing by a
 * button that shows on the user's own space. Owner, head picture and own flag are set first; the
 * first show then loads wall and summary and takes caption and icon from what was set. Edits are
 * tracked by a Tag property on each field, set by any text change and cleared when editing is
 * switched on or off, so a save sends just the marked fields and then the wall. Requests may
 * outlast a close, so a counter of busy guards decides whether the window is freed at once or by
 * the last guard.
 */
#include "myspaceform.h"

#include "dialogs.h"
#include "dttextframe.h"
#include "jiesquareform.h"
#include "localdb.h"
#include "photoroutines.h"
#include "profilefields.h"
#include "pubfunutil.h"
#include "tppanel.h"
#include "zkweb.h"

#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

TSpaceLabel::TSpaceLabel(const QString &Text, QWidget *parent, bool Hover) : QLabel(Text, parent), m_hover(Hover)
{
    setTextFormat(Qt::PlainText);
    if (Hover)
        setCursor(Qt::PointingHandCursor);
}

// The release of any mouse button counts as a click, not only the left one. OnClick is empty until
// an owner sets it, and calling an empty std::function throws, hence the test.
void TSpaceLabel::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    if (OnClick)
        OnClick();
}

void TSpaceLabel::enterEvent(QEnterEvent *e)
{
    QLabel::enterEvent(e);
    if (m_hover)
        setStyleSheet(QStringLiteral("color: palette(mid);"));
}

// Clears the label's whole style sheet, not just the grey, so a hover label can't keep a style
// sheet of its own past the first leave.
void TSpaceLabel::leaveEvent(QEvent *e)
{
    QLabel::leaveEvent(e);
    if (m_hover)
        setStyleSheet(QString());
}

// Counts one waiting request for as long as the guard lives. Copies of a shared pointer to one
// guard count once, while separate guards add up.
TSpaceBusy::TSpaceBusy(TMySpaceForm *Form) : m_form(Form)
{
    ++Form->m_busy;
}

// The QPointer is null if the form died first, for example with its parent, and the counter is
// gone then. With two guards and a close in between, the first end takes m_busy from 2 to 1 and
// does nothing; the second reaches 0 and frees the form. deleteLater lets the calling code, which
// may be a method of the form, return first.
TSpaceBusy::~TSpaceBusy()
{
    if (!m_form)
        return;
    if (--m_form->m_busy == 0 && m_form->m_freeWhenIdle)
        m_form->deleteLater();
}

TMySpaceForm::TMySpaceForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("MySpaceForm"));
    SetIsMaxIcon(false);
    SetCaption(QStringLiteral("空间"));
    resize(560, 680);
    // The calls below use the widgets, so the layout is built first. The constructor ends in the
    // read-only state with the cancel button hidden and all marks at 0.
    buildLayout();
    for (QWidget *l :
         {static_cast<QWidget *>(LabelBT), static_cast<QWidget *>(LabelNCHM), static_cast<QWidget *>(LabelFTilte),
          static_cast<QWidget *>(LabelCity), static_cast<QWidget *>(LabelXZ), static_cast<QWidget *>(LabelSX)})
        RegisterLabel(l);
    SetMinTaskLX(1);
    SetFieldsEditable(false);
}

// The downloads go with the object, not with the close: while a request still holds the form, its
// files stay in place.
TMySpaceForm::~TMySpaceForm()
{
    for (const QString &f : std::as_const(m_ownFiles))
        QFile::remove(f);
}

// Widgets get the form or Panel17 as parent and the inner layouts are adopted by the outer ones,
// so Qt deletes them all with the form.
void TMySpaceForm::buildLayout()
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 34, 8, 8);
    // Header.
    auto *head = new QHBoxLayout;
    TPPanel1 = new TTPPanel(this);
    TPPanel1->SetWidth(60);
    TPPanel1->setFixedSize(60, 60);
    head->addWidget(TPPanel1);
    auto *texts = new QGridLayout;
    LabelNCHM = new QLabel(this);
    LabelFTilte = new QLabel(this);
    Label1XBLL = new QLabel(this);
    LabelSX = new QLabel(this);
    LabelXZ = new QLabel(this);
    LabelCity = new QLabel(this);
    for (QLabel *l : {LabelNCHM, LabelFTilte, Label1XBLL, LabelSX, LabelXZ, LabelCity})
        l->setTextFormat(Qt::PlainText);
    texts->addWidget(LabelNCHM, 0, 0, 1, 4);
    texts->addWidget(LabelFTilte, 1, 0, 1, 4);
    texts->addWidget(Label1XBLL, 2, 0);
    texts->addWidget(LabelSX, 2, 1);
    texts->addWidget(LabelXZ, 2, 2);
    texts->addWidget(LabelCity, 2, 3);
    head->addLayout(texts, 1);
    lay->addLayout(head);
    // Wall.
    Panel2 = new TSpaceWallPanel(QStringLiteral("GRZPQ"), this);
    // Each call of Hold makes a fresh guard, so the panel can keep the form alive over its own
    // requests by keeping the pointer until they end.
    Panel2->Hold = [this] { return std::make_shared<TSpaceBusy>(this); };
    lay->addWidget(Panel2);
    // Links.
    auto *links = new QGridLayout;
    bsSkinStdLabel1 = new TSpaceLabel(QString(), this, true);
    Image1 = new QLabel(this);
    bsSkinStdLabel2 = new TSpaceLabel(QString(), this, true);
    Image4 = new QLabel(this);
    Edit1 = new QLineEdit(this);
    Panel12 = new TSpaceLabel(QStringLiteral("个人资料"), this, true);
    bsSkinStdLabel4 = new TSpaceLabel(QString(), this, true);
    Image7 = new QLabel(this);
    Label11 = new TSpaceLabel(QString(), this, true);
    for (QLabel *img : {Image1, Image4, Image7})
        img->setFixedSize(20, 20);
    links->addWidget(new QLabel(QStringLiteral("动态"), this), 0, 0);
    links->addWidget(bsSkinStdLabel1, 0, 1);
    links->addWidget(Image1, 0, 2);
    links->addWidget(new QLabel(QStringLiteral("相册"), this), 1, 0);
    links->addWidget(bsSkinStdLabel2, 1, 1);
    links->addWidget(Image4, 1, 2);
    links->addWidget(new QLabel(QStringLiteral("网址"), this), 2, 0);
    links->addWidget(Edit1, 2, 1, 1, 2);
    links->addWidget(Panel12, 3, 0, 1, 3);
    links->addWidget(new QLabel(QStringLiteral("群"), this), 4, 0);
    links->addWidget(bsSkinStdLabel4, 4, 1);
    auto *groups = new QHBoxLayout;
    groups->addWidget(Image7);
    groups->addWidget(Label11);
    links->addLayout(groups, 4, 2);
    links->setColumnStretch(1, 1);
    lay->addLayout(links);
    bsSkinStdLabel1->OnClick = [this] { bsSkinStdLabel1Click(); };
    bsSkinStdLabel2->OnClick = [this] { bsSkinStdLabel2Click(); };
    Panel12->OnClick = [this] { Panel12Click(); };
    bsSkinStdLabel4->OnClick = [this] { bsSkinStdLabel4Click(); };
    Label11->OnClick = [this] { bsSkinStdLabel4Click(); };
    // QLabel and QLineEdit have no click signal, so their mouse releases are caught in
    // eventFilter.
    Image7->installEventFilter(this);
    Edit1->installEventFilter(this);
    // Fields.
    auto *form = new QGridLayout;
    Edit2 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    Edit4 = new QLineEdit(this);
    bsSkinRichEdit1 = new QTextEdit(this);
    bsSkinRichEdit2 = new QTextEdit(this);
    bsSkinRichEdit3 = new QTextEdit(this);
    bsSkinStdLabel3 = new QLabel(this);
    const QList<QPair<QString, QWidget *>> rows = {{QStringLiteral("公司"), Edit2},
                                                   {QStringLiteral("电话"), Edit3},
                                                   {QStringLiteral("行业"), Edit4},
                                                   {QStringLiteral("经营项目"), bsSkinRichEdit1},
                                                   {QStringLiteral("兴趣爱好"), bsSkinRichEdit2},
                                                   {QStringLiteral("个人说明"), bsSkinRichEdit3},
                                                   {QStringLiteral("注册日期"), bsSkinStdLabel3}};
    for (int r = 0; r < rows.size(); ++r) {
        form->addWidget(new QLabel(rows[r].first, this), r, 0);
        form->addWidget(rows[r].second, r, 1);
    }
    lay->addLayout(form, 1);
    // The order is matched by index with the columns array in SaveSpace: 0 is Edit1 for
    // GRNetAdress, 4 is bsSkinRichEdit1 for JinYinXM. A field moved or added here must move there
    // too, or its text lands in the wrong column.
    m_fields = {Edit1, Edit2, Edit3, Edit4, bsSkinRichEdit1, bsSkinRichEdit2, bsSkinRichEdit3};
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4}) {
        e->setMaxLength(50);
        // textChanged fires for setText from code as well as for typing, so filling a field marks
        // it too; SetFieldsEditable wipes such marks before editing starts.
        connect(e, &QLineEdit::textChanged, this, [e] { e->setProperty("Tag", 1); });
    }
    for (QTextEdit *e : {bsSkinRichEdit1, bsSkinRichEdit2, bsSkinRichEdit3}) {
        e->setAcceptRichText(false);
        e->setFixedHeight(48);
        connect(e, &QTextEdit::textChanged, this, [e] { e->setProperty("Tag", 1); });
    }
    // Buttons.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bsSkinButton3 = new QPushButton(QStringLiteral("编辑"), this);
    bsSkinButton1 = new QPushButton(QStringLiteral("取消"), this);
    bsSkinButton3->hide();
    buttons->addWidget(bsSkinButton3);
    buttons->addWidget(bsSkinButton1);
    lay->addLayout(buttons);
    connect(bsSkinButton3, &QPushButton::clicked, this, &TMySpaceForm::bsSkinButton3Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TMySpaceForm::bsSkinButton1Click);
    // Bottom bar.
    Panel17 = new QWidget(this);
    auto *bar = new QHBoxLayout(Panel17);
    bar->setContentsMargins(0, 0, 0, 0);
    Label19 = new TSpaceLabel(QStringLiteral("发送信息"), Panel17, true);
    Label20 = new TSpaceLabel(QStringLiteral("添加关注"), Panel17, true);
    Label21 = new TSpaceLabel(QStringLiteral("拉黑举报"), Panel17, true);
    for (TSpaceLabel *l : {Label19, Label20, Label21})
        bar->addWidget(l);
    lay->addWidget(Panel17);
    Label19->OnClick = [this] { Label19Click(); };
    Label20->OnClick = [this] { Label20Click(); };
    Label21->OnClick = [this] { Label21Click(); };
    PopupMenu1 = new QMenu(this);
    connect(PopupMenu1->addAction(QStringLiteral("拉黑")), &QAction::triggered, this, &TMySpaceForm::N8Click);
    QMenu *report = PopupMenu1->addMenu(QStringLiteral("举报"));
    for (const char *reason : {"色情", "暴力", "侵权", "隐私", "反动", "涉赌", "涉毒"}) {
        const QString r = QString::fromUtf8(reason);
        // r is captured by value because the loop variable is gone by the time the action fires.
        connect(report->addAction(r), &QAction::triggered, this, [this, r] { N1Click(r); });
    }
}

// Must run before the first show, which builds the caption from OwnerName and loads by AID. The
// name Sky with UID 42 shows as Sky(42).
void TMySpaceForm::SetSpaceOwner(const QString &Name, qint64 UID)
{
    OwnerName = Name;
    AID = UID;
    Panel2->OwnerID = UID;
    LabelNCHM->setText(QStringLiteral("%1(%2)").arg(Name).arg(UID));
}

void TMySpaceForm::SetOwnSpace(bool Own)
{
    OwnSpace = Own;
    Panel17->setHidden(Own);
    bsSkinButton3->setVisible(Own);
}

void TMySpaceForm::SetHead(const QImage &Head)
{
    m_head = Head;
    TPPanel1->SetIconBmp(Head);
}

// Hands a downloaded file to the form, which deletes it in its destructor. An empty name, as a
// failed download returns, is not stored. The name comes back unchanged, so the call can wrap the
// download.
QString TMySpaceForm::keepFile(const QString &File)
{
    if (!File.isEmpty())
        m_ownFiles.insert(File);
    return File;
}

void TMySpaceForm::LoadWall()
{
    Panel2->OwnerID = AID;
    Panel2->LoadWall();
}

// The button's caption is the state: "编辑" means reading, "保存" means editing. A new wording must
// therefore change in the comparison and in each setText alike.
void TMySpaceForm::bsSkinButton3Click()
{
    if (bsSkinButton3->text() == QStringLiteral("编辑")) {
        bsSkinButton3->setText(QStringLiteral("保存"));
        Panel2->Wall.StartEdit();
        Panel2->SetEditMode(true);
        SetFieldsEditable(true);
        return;
    }
    // After a failed save the form stays in edit mode with its caption, and the next click tries
    // again.
    if (!SaveSpace())
        return;
    bsSkinButton3->setText(QStringLiteral("编辑"));
    Panel2->SetEditMode(false);
    Panel2->SetPage(0);
    SetFieldsEditable(false);
}

// Drops local changes by loading wall and summary anew. SetFieldsEditable must follow the loads,
// since text set by a load marks its field as changed.
void TMySpaceForm::bsSkinButton1Click()
{
    bsSkinButton3->setText(QStringLiteral("编辑"));
    Panel2->SetEditMode(false);
    LoadWall();
    LoadSummary();
    Panel2->SetPage(0);
    SetFieldsEditable(false);
}

// Resets every mark in both directions, so marks count from the moment editing begins. A call in
// the middle of an edit would make the next save skip what was typed before.
void TMySpaceForm::SetFieldsEditable(bool E)
{
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4})
        e->setReadOnly(!E);
    for (QTextEdit *e : {bsSkinRichEdit1, bsSkinRichEdit2, bsSkinRichEdit3})
        e->setReadOnly(!E);
    bsSkinButton1->setVisible(E);
    for (QWidget *f : std::as_const(m_fields))
        f->setProperty("Tag", 0);
}

namespace {
void tellMissingFile(QWidget *Parent)
{
    Dialogs::messageBox(QStringLiteral("图片临时文件被第三方程序清除,无法提交,请关闭后重做!"), QStringLiteral("消息"),
                        Dialogs::Ok | Dialogs::IconError, Parent);
}
} // namespace

// Returns true only if fields and wall both went through. If the wall fails after the fields were
// saved, their marks are already 0, so a repeat sends only the wall.
bool TMySpaceForm::SaveSpace()
{
    // A photo file gone: nothing goes out, every change stays for after a new crop.
    if (!Panel2->FilesPresent())
        return false;
    // The window may be closed while a request below waits; the guard keeps the form alive until
    // this method is left by whichever return.
    TSpaceBusy busy(this);
    static const char *const columns[] = {"GRNetAdress", "Company", "DHHM",   "SuoSuXY",
                                          "JinYinXM",    "XinQuAH", "GeRenSM"};
    QList<TFieldUpdate> changed;
    for (int k = 0; k < m_fields.size(); ++k) {
        QWidget *f = m_fields[k];
        // With changes in Edit2 and bsSkinRichEdit3 alone, k = 1 and k = 6 pass, and the update
        // holds Company and GeRenSM.
        if (f->property("Tag").toInt() != 1)
            continue;
        const auto *line = qobject_cast<QLineEdit *>(f);
        changed.append(
            {QString::fromLatin1(columns[k]), line ? line->text() : static_cast<QTextEdit *>(f)->toPlainText()});
    }
    // A failed update is told and its marks stay for the next save; the wall still goes.
    bool fieldsSaved = true;
    QString error;
    if (!changed.isEmpty()) {
        fieldsSaved = RunFieldUpdate(FieldUpdateSql(QStringLiteral("ZkUsers"), changed, AID), &error);
        if (fieldsSaved)
            for (QWidget *f : std::as_const(m_fields))
                f->setProperty("Tag", 0);
        else
            Dialogs::messageBox(error, QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError, this);
    }
    switch (SaveWall(Panel2->Wall, AID, QStringLiteral("GRZPQ"))) {
    // The files were there at the check above, but one can still vanish before the wall is sent.
    case TWallSave::MissingFile:
        tellMissingFile(this);
        return false;
    case TWallSave::Failed:
        return false;
    case TWallSave::Saved:
        break;
    }
    // False here keeps the edit mode although the wall was saved, so the marked fields can be sent
    // again.
    return fieldsSaved;
}

void TMySpaceForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    if (m_shownOnce)
        return;
    // Set before the loads: should one of them let events run, a second show must not start them
    // again.
    m_shownOnce = true;
    LoadWall();
    LoadSummary();
    Panel2->SetPage(0);
    SetCaption(OwnerName + QStringLiteral("的空间"));
    LabelBT->setText(QStringLiteral("个人空间"));
    if (!m_head.isNull())
        setWindowIcon(
            QIcon(QPixmap::fromImage(m_head.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))));
    recordVisit();
}

// The base class may refuse the close, and the form then lives on with only its cropper closed.
// After an accepted close it is freed here or, with guards still open, by the last of them.
void TMySpaceForm::closeEvent(QCloseEvent *e)
{
    Panel2->CloseCropper();
    TMyForm::closeEvent(e);
    if (!e->isAccepted())
        return;
    // No longer found as this user's space; a waiting request still returns into it.
    ALX = 255;
    if (m_busy > 0)
        m_freeWhenIdle = true;
    else
        deleteLater();
}

// The event goes on to the base class in each case, so Edit1 can still handle its own mouse
// release. Edit1Click is called while editing as well as while reading.
bool TMySpaceForm::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        if (o == Edit1)
            Edit1Click();
        else if (o == Image7)
            bsSkinStdLabel4Click();
    }
    return TMyForm::eventFilter(o, e);
}
