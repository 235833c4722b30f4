/*
 * Asks for a new card holder's name, phone, card number and one further key, and stores them as a
 * partner row. ShowNewHolder empties the dialog and runs it; the OK button or Enter in the last
 * edit calls SaveHolder, which checks the required edits and the card number, inserts the row and
 * closes the dialog once it has an id. After a true result the caller finds the values in
 * HolderName, Phone, CardNo, Key and NewHolderId.
 */
#include "newckrunit.h"

#include "dialogexec.h"
#include "httpcomm.h"
#include "pubfununit.h"
#include "pubfunutil.h"
#include "sqlquote.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TNewCKRForm::TNewCKRForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewCKRForm"));
    setWindowTitle(QStringLiteral("新建持卡人"));
    auto *lay = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // Adds one row to the grid: caption, edit and, for a required value, a star. The label goes
    // out through the reference because ShowNewHolder and SaveHolder need it later.
    auto edit = [this, grid](QLabel *&label, const QString &caption, const QString &hint, bool required) {
        const int row = grid->rowCount();
        label = new QLabel(caption, this);
        auto *e = new QLineEdit(this);
        e->setPlaceholderText(hint);
        grid->addWidget(label, row, 0);
        grid->addWidget(e, row, 1);
        if (required)
            grid->addWidget(new QLabel(QStringLiteral("*"), this), row, 2);
        return e;
    };
    LabeledEdit1 = edit(Label1, QStringLiteral("姓  名"), QStringLiteral("输入姓名"), true);
    LabeledEdit2 = edit(Label2, QStringLiteral("电  话"), QStringLiteral("输入电话号码"), true);
    LabeledEdit3 = edit(Label3, QStringLiteral("卡  号"), QStringLiteral("输入会员卡号"), true);
    // The caption stays empty here, as ShowNewHolder supplies it at each call.
    LabeledEdit4 = edit(Label4, QString(), QString(), false);
    lay->addLayout(grid);
    auto *row = new QHBoxLayout;
    SpeedButton1 = new QPushButton(QStringLiteral("确定"), this);
    SpeedButton2 = new QPushButton(QStringLiteral("取消"), this);
    row->addWidget(SpeedButton1);
    row->addWidget(SpeedButton2);
    lay->addLayout(row);
    connect(SpeedButton1, &QPushButton::clicked, this, &TNewCKRForm::SaveHolder);
    connect(SpeedButton2, &QPushButton::clicked, this, &QDialog::reject);
    connect(LabeledEdit1, &QLineEdit::returnPressed, LabeledEdit2, qOverload<>(&QWidget::setFocus));
    connect(LabeledEdit2, &QLineEdit::returnPressed, LabeledEdit3, qOverload<>(&QWidget::setFocus));
    connect(LabeledEdit3, &QLineEdit::returnPressed, LabeledEdit4, qOverload<>(&QWidget::setFocus));
    connect(LabeledEdit4, &QLineEdit::returnPressed, this, &TNewCKRForm::SaveHolder);
}

bool TNewCKRForm::ShowNewHolder(const QString &KeyCaption)
{
    for (QLineEdit *e : {LabeledEdit1, LabeledEdit2, LabeledEdit3, LabeledEdit4})
        e->clear();
    Label4->setText(KeyCaption);
    LabeledEdit4->setPlaceholderText(QStringLiteral("请输入") + KeyCaption);
    // Reset so that a cancelled dialog does not leave the id of an earlier holder.
    NewHolderId = 0;
    LabeledEdit1->setFocus();
    return Dialogs::execDialog(this) == QDialog::Accepted;
}

void TNewCKRForm::ScanCard(const QString &Code)
{
    LabeledEdit3->setText(Code);
}

void TNewCKRForm::SaveHolder()
{
    const QList<QPair<QLineEdit *, QLabel *>> required = {
        {LabeledEdit1, Label1}, {LabeledEdit2, Label2}, {LabeledEdit3, Label3}};
    for (const auto &[e, l] : required)
        if (e->text().trimmed().isEmpty()) {
            ShowControlTip(e, QStringLiteral("请输入【") + l->text() + QStringLiteral("】"), QStringLiteral("消息"));
            e->setFocus();
            return;
        }
    HolderName = LabeledEdit1->text().trimmed();
    Phone = LabeledEdit2->text().trimmed();
    CardNo = LabeledEdit3->text().trimmed();
    Key = LabeledEdit4->text().trimmed();
    // The key is optional: an empty one becomes the card number, so CPH gets a value.
    if (Key.isEmpty())
        Key = CardNo;
    TCrcDec count;
    try {
        // The query adds 1 to the count, so an unused card number answers 1 and one already in use
        // 2 or more. The save goes on with exactly 1.
        RunSqlReturn(QStringLiteral("SELECT COUNT(*)+1 FROM RY_GYS WHERE HYKH='%1'").arg(Sql::esc(CardNo)), count);
    } catch (const GatewayError &) {
        count.Flag = 1;
    }
    bool ok = false;
    const int n = count.Flag == 0 ? QString::fromUtf8(count.Text).trimmed().toInt(&ok) : 0;
    if (!ok || n != 1) {
        ShowControlTip(LabeledEdit3, Label3->text() + QStringLiteral("已经存在,不能重复建立"), QStringLiteral("消息"));
        LabeledEdit3->setFocus();
        return;
    }
    TCrcDec result;
    try {
        // The multi-argument arg replaces the markers in one pass, so a %2 inside a name is not
        // expanded. The name goes into both XM and DWMC.
        RunSqlReturn(QStringLiteral("INSERT RY_GYS(PID,XM,DWMC,Phone,HYKH,CPH,IsMJ,IsHY) VALUES(0,'%1','%1','%2','%3',"
                                    "'%4',1,1)")
                         .arg(Sql::esc(HolderName), Sql::esc(Phone), Sql::esc(CardNo), Sql::esc(Key)),
                     result);
    } catch (const GatewayError &) {
        result.Flag = 1;
    }
    if (result.Flag != 0)
        return;
    // The reply text is taken as the new row's id. Text that is no number converts to 0, and the
    // dialog then stays open.
    NewHolderId = QString::fromUtf8(result.Text).trimmed().toInt();
    if (NewHolderId > 0)
        accept();
}
