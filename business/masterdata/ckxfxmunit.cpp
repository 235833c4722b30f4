#include "ckxfxmunit.h"

#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "myxml.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "rights.h"
#include "sqlquote.h"
#include "tradegrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kFcxmTable = QStringLiteral("ML_FCXM");
const QString kFcxmTip = QStringLiteral("消息");
enum { cItemSC = 4, cItemStop = 5, cItemGD = 6 };
} // namespace

TCKXFXMForm::TCKXFXMForm(QWidget *parent) : TQORJCForm(parent)
{
    setObjectName(QStringLiteral("CKXFXMForm"));
    setWindowTitle(QStringLiteral("持卡消费项目"));
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("持卡消费项目"), this);
    bsSkinSpeedButton4 = new QPushButton(QStringLiteral("新增项目"), this);
    bsSkinSpeedButton6 = new QPushButton(QStringLiteral("显示停用项目"), this);
    ThinkEditFind = new QLineEdit(this);
    ThinkEditFind->setPlaceholderText(QStringLiteral("输入项目名称关键字"));
    top->addWidget(Label1);
    top->addStretch();
    top->addWidget(ThinkEditFind);
    top->addWidget(bsSkinSpeedButton4);
    top->addWidget(bsSkinSpeedButton6);
    lay->addLayout(top);
    EditPanel = new QWidget(this);
    auto *ed = new QHBoxLayout(EditPanel);
    QorLabeledWLDW = new QLineEdit(EditPanel);
    QorLabeledWLDW->setMaxLength(30);
    QorLabeledEdit4 = new QLineEdit(EditPanel);
    QorLabeledEdit4->setMaxLength(20);
    QorLabeledEdit9 = new QLineEdit(EditPanel);
    bsSkinSpeedButtonSave = new QPushButton(QStringLiteral("保存"), EditPanel);
    bsSkinSpeedButton8 = new QPushButton(QStringLiteral("取消"), EditPanel);
    ed->addWidget(new QLabel(QStringLiteral("项目名称"), EditPanel));
    ed->addWidget(QorLabeledWLDW);
    ed->addWidget(new QLabel(QStringLiteral("单位"), EditPanel));
    ed->addWidget(QorLabeledEdit4);
    ed->addWidget(new QLabel(QStringLiteral("收现单价"), EditPanel));
    ed->addWidget(QorLabeledEdit9);
    ed->addWidget(bsSkinSpeedButtonSave);
    ed->addWidget(bsSkinSpeedButton8);
    lay->addWidget(EditPanel);
    QorExGrid1 = new TQorExGrid(this);
    QorExGrid1->SetupColumns({"HH", "MC", "DW", "DJ", "SC", "Stop", "GD", "ID"},
                             {"行号", "项目名称", "单位", "单价", "删除", "停用", "修改", "ID"},
                             {40, 200, 80, 100, 50, 50, 50, 0}, {1, 1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 1});
    QorExGrid1->HideColumnByName(QStringLiteral("ID"));
    lay->addWidget(QorExGrid1, 1);
    for (QLineEdit *e : {QorLabeledWLDW, QorLabeledEdit4, QorLabeledEdit9})
        connect(e, &QLineEdit::textEdited, this, [this, e] { fieldChanged(e); });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] { OpenEditor(0); });
    connect(bsSkinSpeedButton6, &QPushButton::clicked, this, &TCKXFXMForm::bsSkinSpeedButton6Click);
    connect(bsSkinSpeedButton8, &QPushButton::clicked, this, &TCKXFXMForm::CloseEditor);
    connect(bsSkinSpeedButtonSave, &QPushButton::clicked, this, &TCKXFXMForm::SaveItem);
    connect(ThinkEditFind, &QLineEdit::returnPressed, this, &TCKXFXMForm::ThinkEditFindEnterClick);
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) { ItemCellClick(c, r, can); };
    SetModified(false);
    RegisterRight(objectName(), windowTitle(), 50, QStringLiteral("新增,保存,删除,停用"));
    CloseEditor();
}

bool TCKXFXMForm::ShowingStopped() const
{
    return bsSkinSpeedButton6->text() == QStringLiteral("隐藏停用项目");
}

void TCKXFXMForm::ShowStep()
{
    CanClose = false;
    bsSkinSpeedButton6->setText(QStringLiteral("显示停用项目"));
    CloseEditor();
    LoadItems(true);
    if (ThinkEditFind->isEnabled())
        ThinkEditFind->setFocus();
    CanClose = true;
}

void TCKXFXMForm::mouseDoubleClickEvent(QMouseEvent *)
{
    if (!EditorOpen)
        LoadItems(true);
}

void TCKXFXMForm::bsSkinSpeedButton6Click()
{
    bsSkinSpeedButton6->setText(ShowingStopped() ? QStringLiteral("显示停用项目") : QStringLiteral("隐藏停用项目"));
    LoadItems(true);
}

void TCKXFXMForm::fillRows(const TMyXML &doc, bool clear)
{
    const int n = doc.RecordCount();
    if (clear) {
        QorExGrid1->ClearRows();
        QorExGrid1->SetRowCount(std::max(50, n + 1));
    }
    for (int i = 0; i < n; ++i) {
        const int r = i + 1;
        QorExGrid1->SetCell(QStringLiteral("ID"), r, doc.GetStr(i, QStringLiteral("ID"), {}));
        QorExGrid1->SetCell(QStringLiteral("MC"), r, doc.GetStr(i, QStringLiteral("MC"), {}));
        QorExGrid1->SetCell(QStringLiteral("DW"), r, doc.GetStr(i, QStringLiteral("DW"), {}));
        QorExGrid1->SetCell(QStringLiteral("DJ"), r,
                            QString::number(TradeGrid::Num(doc.GetStr(i, QStringLiteral("DJ"), {})), 'f', 4));
        QorExGrid1->SetCell(QStringLiteral("Stop"), r,
                            doc.GetInt(i, QStringLiteral("Stop"), 0) == 1 ? QStringLiteral("启用")
                                                                          : QStringLiteral("停用"));
        QorExGrid1->SetCell(QStringLiteral("SC"), r, QStringLiteral("删除"));
        QorExGrid1->SetCell(QStringLiteral("GD"), r, QStringLiteral("修改"));
    }
    QorExGrid1->SetLineCount(n);
    if (clear)
        QorExGrid1->SetRow(1);
}

void TCKXFXMForm::LoadItems(bool Clear)
{
    const QString sql = ShowingStopped()
                            ? QStringLiteral("SELECT ID,MC,DW,DJ,Stop FROM %1").arg(kFcxmTable)
                            : QStringLiteral("SELECT ID,MC,DW,DJ,Stop FROM %1 WHERE Stop=0").arg(kFcxmTable);
    TMyXML doc;
    if (!QueryToDocument(doc, 1, sql, false))
        return;
    SearchShown = false;
    fillRows(doc, Clear);
}

void TCKXFXMForm::ThinkEditFindEnterClick()
{
    const QString text = ThinkEditFind->text().trimmed();
    ThinkEditFind->clear();
    if (text.isEmpty())
        return LoadItems(true);
    const QString sql =
        QStringLiteral("SELECT TOP 50 ID,MC,DW,DJ,Stop FROM %1 WHERE %3MC LIKE '%%2%' ORDER BY MC")
            .arg(kFcxmTable, Sql::like(text), ShowingStopped() ? QString() : QStringLiteral("Stop=0 AND "));
    TMyXML doc;
    if (!QueryToDocument(doc, 1, sql, false))
        return;
    fillRows(doc, true);
    SearchShown = true;
}

void TCKXFXMForm::OpenEditor(int Id)
{
    EditingItemId = Id;
    EditorOpen = true;
    EditPanel->show();
    bsSkinSpeedButton4->setEnabled(false);
    ThinkEditFind->setEnabled(false);
    const int r = QorExGrid1->Row();
    QorLabeledWLDW->setText(Id ? QorExGrid1->GetCell(QStringLiteral("MC"), r) : QString());
    QorLabeledEdit4->setText(Id ? QorExGrid1->GetCell(QStringLiteral("DW"), r) : QString());
    QorLabeledEdit9->setText(Id ? QorExGrid1->GetCell(QStringLiteral("DJ"), r) : QString());
    for (QLineEdit *e : {QorLabeledWLDW, QorLabeledEdit4, QorLabeledEdit9})
        e->setProperty("Tag", 0);
    bsSkinSpeedButtonSave->setEnabled(false);
    SetModified(false);
}

void TCKXFXMForm::CloseEditor()
{
    EditorOpen = false;
    EditPanel->hide();
    bsSkinSpeedButton4->setEnabled(true);
    ThinkEditFind->setEnabled(true);
    SetModified(false);
}

void TCKXFXMForm::fieldChanged(QLineEdit *edit)
{
    edit->setProperty("Tag", 1);
    bsSkinSpeedButtonSave->setEnabled(true);
    SetModified(true);
}

void TCKXFXMForm::SaveItem()
{
    if (!HasRight(this, QStringLiteral("保存")))
        return ShowControlTip(bsSkinSpeedButtonSave, QStringLiteral("您未获得该项权限"), kFcxmTip);
    const QString name = QorLabeledWLDW->text().trimmed();
    const QString unit = QorLabeledEdit4->text().trimmed();
    bool priceOk = false;
    const double price = QorLabeledEdit9->text().trimmed().toDouble(&priceOk);
    if (name.isEmpty())
        return ShowControlTip(QorLabeledWLDW, QStringLiteral("请输入项目名称!"), kFcxmTip);
    if (unit.isEmpty())
        return ShowControlTip(QorLabeledEdit4, QStringLiteral("请输入计量单位!"), kFcxmTip);
    // a price of 0 or below would make every use beyond the balance free or a payout
    if (!priceOk || !(price > 0))
        return ShowControlTip(QorLabeledEdit9, QStringLiteral("请输入收现单价!"), kFcxmTip);
    const QList<QPair<QString, QString>> fields = {{QStringLiteral("MC"), u'\'' + Sql::esc(name) + u'\''},
                                                   {QStringLiteral("DW"), u'\'' + Sql::esc(unit) + u'\''},
                                                   {QStringLiteral("DJ"), Sql::num(price)}};
    const QList<QLineEdit *> edits = {QorLabeledWLDW, QorLabeledEdit4, QorLabeledEdit9};
    QStringList items, cols, vals;
    for (int i = 0; i < fields.size(); ++i)
        if (edits[i]->property("Tag").toInt() == 1) {
            items << fields[i].first + u'=' + fields[i].second;
            cols << fields[i].first;
            vals << fields[i].second;
        }
    QString sql;
    if (EditingItemId) {
        if (items.isEmpty())
            return;
        if (DataForm->QueryScalar(QStringLiteral("SELECT COUNT(*)+1 XX FROM %1 WHERE MC='%2'AND ID<>%3")
                                      .arg(kFcxmTable, Sql::esc(name), Sql::num(EditingItemId))) !=
            QLatin1String("1")) {
            Dialogs::messageBox(QStringLiteral("项目名称已经存在或被停用!"), kFcxmTip, Dialogs::IconError);
            return;
        }
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE ID=%3").arg(kFcxmTable, items.join(u','), Sql::num(EditingItemId));
    } else {
        if (DataForm->QueryScalar(
                QStringLiteral("SELECT COUNT(*)+1 XX FROM %1 WHERE MC='%2'").arg(kFcxmTable, Sql::esc(name))) !=
            QLatin1String("1")) {
            Dialogs::messageBox(QStringLiteral("新增项目已经存在或被隐藏!"), kFcxmTip, Dialogs::IconError);
            return;
        }
        sql = QStringLiteral("INSERT %1(%2) VALUES(%3)").arg(kFcxmTable, cols.join(u','), vals.join(u','));
    }
    if (!RunSqlNoReturn(sql))
        return;
    LoadItems(true);
    CloseEditor();
}

void TCKXFXMForm::ItemCellClick(int ACol, int ARow, bool &CanSelect)
{
    if (ARow < 1 || ARow > QorExGrid1->LineCount) {
        CanSelect = false;
        return;
    }
    if (ACol < cItemSC || ACol > cItemGD)
        return;
    CanSelect = false;
    QorExGrid1->SetRow(ARow);
    const int id = QorExGrid1->GetCell(QStringLiteral("ID"), ARow).toInt();
    const QString name = QorExGrid1->GetCell(QStringLiteral("MC"), ARow);
    if (ACol == cItemGD)
        return OpenEditor(id);
    if (ACol == cItemSC) {
        if (!HasRight(this, QStringLiteral("删除")))
            return ShowCursorTip(QStringLiteral("您未获得删除权限"), kFcxmTip);
        if (DataForm->QueryScalar(
                QStringLiteral("SELECT COUNT(*)+1 AS XX FROM FCXM_SF WHERE ML_ID=%1").arg(Sql::num(id))) !=
            QLatin1String("1"))
            return ShowCursorTip(QStringLiteral("该项目已有充值消费记录,不能删除!"), kFcxmTip);
        if (Dialogs::messageBox(QStringLiteral("确定要删除项目【%1】吗?").arg(name), kFcxmTip,
                                Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
            return;
        if (DataForm->ExecSql(QStringLiteral("DELETE %1 WHERE ID=%2").arg(kFcxmTable, Sql::num(id)))) {
            QorExGrid1->RemoveRow(ARow);
            QorExGrid1->SetLineCount(QorExGrid1->LineCount - 1);
        } else {
            Dialogs::messageBox(QStringLiteral("网络故障,未能删除成功!"), kFcxmTip, Dialogs::IconError);
        }
        return;
    }
    if (!HasRight(this, QStringLiteral("停用")))
        return ShowCursorTip(QStringLiteral("您未获得停用权限"), kFcxmTip);
    const bool stopped = QorExGrid1->GetCell(QStringLiteral("Stop"), ARow) == QStringLiteral("启用");
    const QString ask = stopped ? QStringLiteral("项目【%1】已经停用，确定要重新启用吗?").arg(name)
                                : QStringLiteral("确定要停用项目【%1】吗?").arg(name);
    if (Dialogs::messageBox(ask, kFcxmTip, Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    if (!DataForm->ExecSql(QStringLiteral("UPDATE %1 SET Stop=%2 WHERE ID=%3")
                               .arg(kFcxmTable, stopped ? QStringLiteral("0") : QStringLiteral("1"), Sql::num(id))))
        return;
    if (stopped || ShowingStopped())
        QorExGrid1->SetCell(QStringLiteral("Stop"), ARow, stopped ? QStringLiteral("停用") : QStringLiteral("启用"));
    else
        LoadItems(true);
}
