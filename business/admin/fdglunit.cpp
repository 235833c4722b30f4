/*
 * Lists, searches and saves the shop's branches on top of a generic list-and-edit form. A setup
 * record tells the base form which columns, titles and delete check to use, and the methods here
 * supply the SQL. Loading and searching both run a query into an XML document and hand it to
 * fillRows; saving writes only the fields marked as changed, then reloads the list and closes the
 * editor. The listing queries keep to rows with IsMJ=1, so an insert has to set that flag.
 */
#include "fdglunit.h"

#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "myxml.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "rights.h"
#include "sqlquote.h"

#include <QLineEdit>

namespace {
const QString kTable = QStringLiteral("ML_CK");

ListEditSetup branchSetup()
{
    ListEditSetup s;
    s.Name = QStringLiteral("FDGLForm");
    s.Title = QStringLiteral("分店管理");
    s.Noun = QStringLiteral("分店");
    s.FindHint = QStringLiteral("输入分店关键字");
    s.Table = kTable;
    s.Right = 14;
    s.EditCaptions = {QStringLiteral("分店名称"), QStringLiteral("电话"), QStringLiteral("地    址")};
    s.EditColumns = {QStringLiteral("MC"), QStringLiteral("Phone"), QStringLiteral("Adress")};
    // GridColumns, GridTitles and GridWidths match by position, as do EditCaptions and
    // EditColumns, so a column must be added or moved in all of its lists alike.
    s.GridColumns = {"HH", "MC", "Phone", "Adress", "SC", "Stop", "GD", "ID"};
    s.GridTitles = {"行号", "分店名称", "电话", "地址", "删除", "停用", "修改", "ID"};
    s.GridWidths = {40, 160, 110, 220, 50, 50, 50, 0};
    // Yields 1 for a branch without movements and 4 for one with three, the same count-plus-one
    // form as the name checks in the save.
    s.DeleteGuardSql = QStringLiteral("SELECT COUNT(*)+1 AS XX FROM ZC_SF WHERE CKID=%1");
    s.DeleteGuardText = QStringLiteral("由于该分店已有商品收发记录,不能删除!");
    return s;
}
} // namespace

TFDGLForm::TFDGLForm(QWidget *parent) : TListEditForm(branchSetup(), parent)
{
}

// Copies the two columns particular to branches from record i of the document to grid row r; a
// missing value becomes an empty cell.
void TFDGLForm::fillOwnCells(const TMyXML &doc, int i, int r)
{
    QorExGrid1->SetCell(QStringLiteral("Phone"), r, doc.GetStr(i, QStringLiteral("Phone"), {}));
    QorExGrid1->SetCell(QStringLiteral("Adress"), r, doc.GetStr(i, QStringLiteral("Adress"), {}));
}

void TFDGLForm::LoadBranches(bool Reset)
{
    const QString sql =
        ShowingStopped() ? QStringLiteral("SELECT ID,MC,Phone,Adress,Stop FROM %1 WHERE IsMJ=1").arg(kTable)
                         : QStringLiteral("SELECT ID,MC,Phone,Adress,Stop FROM %1 WHERE IsMJ=1 AND Stop=0").arg(kTable);
    TMyXML doc;
    // A failed query leaves the rows already shown in place.
    if (!QueryToDocument(doc, 1, sql, false))
        return;
    fillRows(doc, Reset);
}

void TFDGLForm::ThinkEditFindEnterClick()
{
    // The text is taken before the box is cleared; a blank search goes back to the full list.
    const QString text = ThinkEditFind->text().trimmed();
    ThinkEditFind->clear();
    if (text.isEmpty())
        return LoadBranches(true);
    const QString l = Sql::like(text), e = Sql::esc(text);
    // In '%%2%' only the middle %2 is a placeholder, so abc becomes '%abc%'. DIFFERENCE rates how
    // alike two strings sound from 0 to 4, hence DESC to put the closest PY first.
    QString sql = QStringLiteral("SELECT TOP 50 ID,MC,Phone,Adress,Stop FROM %1 WHERE IsMJ=1 AND Stop=0 AND (PY LIKE "
                                 "'%%2%' OR MC LIKE '%%2%' OR Phone LIKE '%%2%' OR Adress LIKE '%%2%') ORDER BY "
                                 "DIFFERENCE('%3',PY) DESC")
                      .arg(kTable, l, e);
    // The fragment must match the text in the query above, leading space included, or stopped
    // branches stay filtered out.
    if (ShowingStopped())
        sql.replace(QStringLiteral(" AND Stop=0"), QString());
    TMyXML doc;
    if (QueryToDocument(doc, 1, sql, false))
        fillRows(doc, true);
}

void TFDGLForm::bsSkinSpeedButtonSaveClick()
{
    if (!HasRight(this, QStringLiteral("保存")))
        return ShowControlTip(bsSkinSpeedButtonSave, QStringLiteral("您未获得该项权限"), QStringLiteral("消息"));
    const QString name = QorLabeledWLDW->text().trimmed();
    if (name.isEmpty())
        return ShowControlTip(QorLabeledWLDW, QStringLiteral("请输入分店名称!"), QStringLiteral("消息"));
    const QList<QPair<QString, QLineEdit *>> fields = {{QStringLiteral("MC"), QorLabeledWLDW},
                                                       {QStringLiteral("Phone"), QorLabeledEdit4},
                                                       {QStringLiteral("Adress"), QorLabeledEdit9}};
    QStringList items, cols, vals;
    // Only edits whose Tag property is 1 are written; an unset property reads as 0 and is skipped.
    // Items serves the UPDATE, cols and vals the INSERT.
    for (const auto &[col, edit] : fields)
        if (edit->property("Tag").toInt() == 1) {
            items << col + QStringLiteral("=") + Sql::str(edit->text());
            cols << col;
            vals << Sql::str(edit->text());
        }
    QString sql;
    if (EditingBranchId) {
        // With no field marked there is nothing to update, and the editor stays open.
        if (items.isEmpty())
            return;
        // The result is compared as text: "1" means no other branch has the name, and anything
        // else, an empty result included, stops the save. ID<>%3 leaves out the branch itself, so
        // it can keep its name. Stopped branches count too.
        if (DataForm->QueryScalar(QStringLiteral("SELECT COUNT(*)+1 XX FROM %1 WHERE MC=%2 AND ID<>%3")
                                      .arg(kTable, Sql::str(QorLabeledWLDW->text()), Sql::num(EditingBranchId))) !=
            QLatin1String("1")) {
            Dialogs::messageBox(QStringLiteral("分店名称已经存在或被隐藏!"), QStringLiteral("错误"),
                                Dialogs::IconError);
            return;
        }
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE ID=%3").arg(kTable, items.join(u','), Sql::num(EditingBranchId));
    } else {
        if (DataForm->QueryScalar(QStringLiteral("SELECT COUNT(*)+1 XX FROM %1 WHERE MC=%2")
                                      .arg(kTable, Sql::str(QorLabeledWLDW->text()))) != QLatin1String("1")) {
            Dialogs::messageBox(QStringLiteral("新增分店已经存在或被隐藏!"), QStringLiteral("错误"),
                                Dialogs::IconError);
            return;
        }
        // Without IsMJ=1 the new row would not show up in this form's own queries. Columns and
        // values must be appended in the same order.
        cols << QStringLiteral("IsMJ") << QStringLiteral("PID");
        vals << QStringLiteral("1") << QStringLiteral("0");
        sql = QStringLiteral("INSERT %1(%2) VALUES(%3)").arg(kTable, cols.join(u','), vals.join(u','));
    }
    // On failure the editor stays open with the input intact.
    if (!RunSqlNoReturn(sql))
        return;
    LoadBranches(true);
    closeEditor();
}
