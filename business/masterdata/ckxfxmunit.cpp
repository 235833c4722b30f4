/*
 * Maintains the items of ML_FCXM on top of TListEditForm: itemSetup describes the table, editor
 * and grid, and the class adds its own queries and saving. LoadItems and the search each read a
 * document and pass it to fillRows, while fillOwnCells supplies the unit and price cells. SaveItem
 * checks the editor, inserts or updates depending on EditingItemId, then reloads the list and
 * closes the editor.
 */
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

#include <QLineEdit>

namespace {
const QString kFcxmTable = QStringLiteral("ML_FCXM");
const QString kFcxmTip = QStringLiteral("消息");

ListEditSetup itemSetup()
{
    ListEditSetup s;
    s.Name = QStringLiteral("CKXFXMForm");
    s.Title = QStringLiteral("持卡消费项目");
    s.Noun = QStringLiteral("项目");
    s.FindHint = QStringLiteral("输入项目名称关键字");
    s.Table = kFcxmTable;
    s.Right = 50;
    // The three Edit lists belong together by position, and SaveItem pairs the same edits and
    // columns in this order.
    s.EditCaptions = {QStringLiteral("项目名称"), QStringLiteral("单位"), QStringLiteral("收现单价")};
    s.EditMaxLengths = {30, 20, 0};
    s.EditColumns = {QStringLiteral("MC"), QStringLiteral("DW"), QStringLiteral("DJ")};
    // Order matters: counted from 0, SC, Stop and GD are columns 4 to 6, the ones cell clicks
    // treat as buttons. ID has width 0, so the row keeps its key without showing it.
    s.GridColumns = {"HH", "MC", "DW", "DJ", "SC", "Stop", "GD", "ID"};
    s.GridTitles = {"行号", "项目名称", "单位", "单价", "删除", "停用", "修改", "ID"};
    s.GridWidths = {40, 200, 80, 100, 50, 50, 50, 0};
    s.Tip = kFcxmTip;
    s.ErrorCaption = kFcxmTip;
    // %1 takes the item's id. The count is raised by one, so an unused item gives 1 and an item
    // with one movement gives 2.
    s.DeleteGuardSql = QStringLiteral("SELECT COUNT(*)+1 AS XX FROM FCXM_SF WHERE ML_ID=%1");
    s.DeleteGuardText = QStringLiteral("该项目已有充值消费记录,不能删除!");
    return s;
}
} // namespace

TCKXFXMForm::TCKXFXMForm(QWidget *parent) : TListEditForm(itemSetup(), parent)
{
}

void TCKXFXMForm::fillOwnCells(const TMyXML &doc, int i, int r)
{
    QorExGrid1->SetCell(QStringLiteral("DW"), r, doc.GetStr(i, QStringLiteral("DW"), {}));
    // Shows the price with four decimals, so 2.5 appears as 2.5000.
    QorExGrid1->SetCell(QStringLiteral("DJ"), r,
                        QString::number(TradeGrid::Num(doc.GetStr(i, QStringLiteral("DJ"), {})), 'f', 4));
}

void TCKXFXMForm::LoadItems(bool Clear)
{
    const QString sql = ShowingStopped()
                            ? QStringLiteral("SELECT ID,MC,DW,DJ,Stop FROM %1").arg(kFcxmTable)
                            : QStringLiteral("SELECT ID,MC,DW,DJ,Stop FROM %1 WHERE Stop=0").arg(kFcxmTable);
    TMyXML doc;
    // A failed query leaves both the rows and SearchShown as they were.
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
    // For "cut" the condition becomes LIKE '%cut%'. The three arguments are filled in by one arg
    // call, so a percent sign and digit within the search text is not taken for a placeholder.
    const QString sql =
        QStringLiteral("SELECT TOP 50 ID,MC,DW,DJ,Stop FROM %1 WHERE %3MC LIKE '%%2%' ORDER BY MC")
            .arg(kFcxmTable, Sql::like(text), ShowingStopped() ? QString() : QStringLiteral("Stop=0 AND "));
    TMyXML doc;
    if (!QueryToDocument(doc, 1, sql, false))
        return;
    fillRows(doc, true);
    SearchShown = true;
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
    // The values are complete SQL literals, already quoted and escaped. This list and edits must
    // keep the same order, as the loop pairs them by index.
    const QList<QPair<QString, QString>> fields = {{QStringLiteral("MC"), u'\'' + Sql::esc(name) + u'\''},
                                                   {QStringLiteral("DW"), u'\'' + Sql::esc(unit) + u'\''},
                                                   {QStringLiteral("DJ"), Sql::num(price)}};
    const QList<QLineEdit *> edits = {QorLabeledWLDW, QorLabeledEdit4, QorLabeledEdit9};
    QStringList items, cols, vals;
    // Only edits whose Tag is 1 enter the statement; the others are left out of it.
    for (int i = 0; i < fields.size(); ++i)
        if (edits[i]->property("Tag").toInt() == 1) {
            items << fields[i].first + u'=' + fields[i].second;
            cols << fields[i].first;
            vals << fields[i].second;
        }
    QString sql;
    if (EditingItemId) {
        // With nothing tagged there is nothing to update, and the editor stays open.
        if (items.isEmpty())
            return;
        // The answer is 1 when no other item has this name. Any other reply, an empty one
        // included, stops the save. The item's own ID is excluded so it can keep its name, and
        // stopped items count too, as there is no filter on Stop.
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
    // If the statement fails, the editor stays open with the input still in it.
    if (!RunSqlNoReturn(sql))
        return;
    LoadItems(true);
    closeEditor();
}
