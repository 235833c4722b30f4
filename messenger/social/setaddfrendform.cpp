/*
 * Collects the settings for following a user and leaves the action itself to OnOK, which the OK
 * button runs before it closes the dialog. Showing the form wipes the remark, and the message as
 * well unless ApplyRequest ran first, so that call belongs before the show. NewGroupClick writes
 * to the server itself, so a new folder remains even if the dialog is then cancelled.
 */
#include "setaddfrendform.h"

#include "dialogs.h"
#include "gbk.h"
#include "qornode.h"
#include "sqlquote.h"
#include "zkdialogs.h"
#include "zknetconst.h"
#include "zkweb.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

// One listed character anywhere is enough: "a&b" is refused, "a b" is not. An empty name passes,
// which is why NewGroupClick tests for that separately.
bool BadFolderName(const QString &Name)
{
    for (const QChar c : QStringLiteral(",'?&"))
        if (Name.contains(c))
            return true;
    return false;
}

TSetAddFrendForm::TSetAddFrendForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("SetAddFrendForm"));
    SetIsMaxIcon(false);
    SetIsBackBmp(false);
    SetCaption(QStringLiteral("关注设置"));
    resize(360, 300);
    Image1 = new QLabel(this);
    Image1->setFixedSize(60, 60);
    QPixmap blank(60, 60);
    blank.fill(palette().window().color());
    Image1->setPixmap(blank);
    LabelNC = new QLabel(this);
    LabelXB = new QLabel(this);
    LabelDZ = new QLabel(this);
    // Plain text shows a name such as "<b>x</b>" as typed instead of rendering it as markup.
    for (QLabel *l : {LabelNC, LabelXB, LabelDZ})
        l->setTextFormat(Qt::PlainText);
    LabelDZ->setWordWrap(true);
    ComboBox1 = new QComboBox(this);
    ButtonNewGroup = new QPushButton(QStringLiteral("新建分组"), this);
    LabeledEdit2 = new QLineEdit(this);
    LabeledEdit2->setPlaceholderText(QStringLiteral("对方的昵称备注(可选)"));
    LabeledEdit1 = new QLineEdit(this);
    LabeledEdit1->setPlaceholderText(QStringLiteral("给对方的留言"));
    ButtonOK = new QPushButton(QStringLiteral("确定"), this);
    ButtonCancel = new QPushButton(QStringLiteral("取消"), this);

    auto *lay = new QGridLayout(this);
    lay->setContentsMargins(12, 34, 12, 12);
    lay->addWidget(Image1, 0, 0, 3, 1);
    lay->addWidget(LabelNC, 0, 1, 1, 2);
    lay->addWidget(LabelXB, 1, 1, 1, 2);
    lay->addWidget(LabelDZ, 2, 1, 1, 2);
    lay->addWidget(new QLabel(QStringLiteral("选择分组"), this), 3, 0);
    lay->addWidget(ComboBox1, 3, 1);
    lay->addWidget(ButtonNewGroup, 3, 2);
    lay->addWidget(new QLabel(QStringLiteral("昵称备注"), this), 4, 0);
    lay->addWidget(LabeledEdit2, 4, 1, 1, 2);
    lay->addWidget(new QLabel(QStringLiteral("留言"), this), 5, 0);
    lay->addWidget(LabeledEdit1, 5, 1, 1, 2);
    lay->addWidget(ButtonOK, 6, 1);
    lay->addWidget(ButtonCancel, 6, 2);

    connect(ButtonNewGroup, &QPushButton::clicked, this, &TSetAddFrendForm::NewGroupClick);
    // OnOK runs while the dialog is still open and can read its fields. The dialog closes
    // afterwards in any case, so the handler cannot keep it open.
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        if (OnOK)
            OnOK(this);
        close();
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &QWidget::close);
}

void TSetAddFrendForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    if (ClearMessageOnShow)
        LabeledEdit1->clear();
    // A remark filled in before the show is lost here; one set after it stays.
    LabeledEdit2->clear();
    ComboBox1->setFocus();
}

// Call it once per request: it replaces RequestText with the remark item, so a second call would
// parse that instead of the record.
void TSetAddFrendForm::ApplyRequest()
{
    TQORNode n;
    n.SetText(RequestText);
    QString note, kept;
    // An item that cannot be read leaves its text empty. The message is read first, so it survives
    // a failure on the remark.
    try {
        note = n.GetValue(QStringLiteral("YZtext"));
        kept = n.GetValue(QStringLiteral("BZName"));
    } catch (...) {
    }
    LabeledEdit1->setText(note);
    LabeledEdit1->setEnabled(false);
    RequestText = kept;
    // Without this, showEvent would erase the message just filled in.
    ClearMessageOnShow = false;
}

// Text that equals the hint counts as no input, even if the user typed it.
QString TSetAddFrendForm::InputText(const QLineEdit *Edit)
{
    if (!Edit || Edit->text() == Edit->placeholderText())
        return {};
    return Edit->text();
}

// The picture is stretched to 60 x 60 whatever its proportions, and its transparent parts show the
// window colour. A null image gives a plain square.
void TSetAddFrendForm::SetHead(const QImage &Head)
{
    QPixmap p(60, 60);
    p.fill(palette().window().color());
    if (!Head.isNull()) {
        // The painter ends with this block, before the pixmap is handed to the label.
        QPainter painter(&p);
        painter.drawImage(QRect(0, 0, 60, 60), Head);
    }
    Image1->setPixmap(p);
}

bool TSetAddFrendForm::NewGroupClick()
{
    Zk::TInputForm input(this);
    if (!input.Execute(QString(), QStringLiteral("请输入一个分组"), false))
        return false;
    const QString name = input.Edit1->text().trimmed();
    // A blank name makes nothing.
    if (name.isEmpty())
        return false;
    if (BadFolderName(name)) {
        Dialogs::messageBox(QStringLiteral("分组名称中不能含有 ,'?& 等符号!"), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconError, this);
        return false;
    }
    // A folder already in the list is just selected, with no server call. findText compares whole
    // names and case, so "Work" does not match "work".
    const int have = ComboBox1->findText(name);
    if (have >= 0) {
        ComboBox1->setCurrentIndex(have);
        return true;
    }
    TCrcDec dec;
    // The condition prevents a second row for a folder the server has but the list lacks. Both
    // values go in with one arg call, so a "%1" within the name is not replaced in turn.
    WebCallText(QStringLiteral("IF NOT EXISTS(SELECT * FROM ZkGroup WHERE UseID=%1 AND GName='%2') INSERT "
                               "ZkGroup(UseID,GName) VALUES(%1,'%2')")
                    .arg(Sql::num(LoginAccountNo), Sql::esc(name)),
                QString(), QStringLiteral("RunSql"), dec);
    if (dec.Flag != 0) {
        Dialogs::messageBox(Gbk::decode(dec.Text), QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconError, this);
        return false;
    }
    // Reached only when the server reported no error. The item is appended, so the last index is
    // the new folder.
    ComboBox1->addItem(name);
    ComboBox1->setCurrentIndex(ComboBox1->count() - 1);
    return true;
}
