// "货品库存" against the demo shop: the editor's uniqueness checks, stop and delete with the
// server's own refusal, paging with totals and the export of the whole listing, the searches
// with quotes and wildcards taken literally.
#include "../reports/reportstestutil.h"
#include "banbenmanage.h"
#include "findlistcheck.h"
#include "hpkcunit.h"
#include "jhexcelunit.h"
#include "masterfixture.h"
#include "pubvarunit.h"
#include "qorfindedit.h"
#include "qrdjcxb.h"
#include "shopserver.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QDir>
#include <QFormLayout>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {
// Makes the node with this text current, which is how the tests change the category the goods page
// lists. Returns the node's number from NodeSel, or -1 when the tree holds no such text. In that
// case a null item clears the current one, so a caller that needs the category should look at the
// result.
int selectNode(THPKCForm &page, const QString &text)
{
    QTreeWidgetItem *n = treeNode(page.QorTreeView1, text);
    page.QorTreeView1->setCurrentItem(n);
    return n ? NodeSel(n) : -1;
}

// The edit emptied and typed into, key by key.
void retype(TQorFindEdit *e, const QString &text)
{
    // Emptied first, so the keys that follow make up the whole text. keyClicks sends a press and a
    // release per character, so the edit's own key and change handling runs for each prefix, as it
    // would for a clerk.
    e->clear();
    e->setFocus();
    QTest::keyClicks(e, text);
}

// Opens a new item, fills the fields by position and saves. A shorter list leaves the later fields
// alone: {"苏打水", "500ml", "瓶"} sets no TM. A list of more than four would run past cols. The
// result is SaveGoods' own: after false the editor is still open with the typed values, and a test
// can correct one field and save again.
bool addGoods(THPKCForm &page, const QStringList &values) // MC, GG, DW, TM
{
    // The new item goes under the category selected at this moment, so selectNode has to come
    // before addGoods.
    page.bsSkinSpeedButton1->click();
    const QStringList cols = {"MC", "GG", "DW", "TM"};
    for (int i = 0; i < values.size(); ++i)
        page.SetEditText(cols.at(i), values.at(i));
    return page.SaveGoods();
}
} // namespace

// Each test builds its own MasterFixture and checks that the shop is up before it makes a page.
// The page is declared after the fixture and so is destroyed first, while the shop still answers.
// Refusals are read from two places: short tips collect in fx.tips, while questions and messages
// that need an answer go through a DialogScript.
class TestMdGoods : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function, also after one that failed halfway. The hooks
    // set below capture a local list by reference, so one left in place would write to a list that
    // is gone.
    void cleanup() { ExcelOpenHook() = nullptr; }

    // Goes through a new item first, then an existing one, because the two saves refuse a repeated
    // triple with different tips. The triple is name, specification and unit (MC, GG, DW).
    void editorKeepsCodesAndTriplesUnique()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        THPKCForm page;
        page.show();
        // Kept to compare with the PID the save writes for the new item.
        const int food = selectNode(page, QStringLiteral("食品饮料"));
        QVERIFY(addGoods(page, {"可乐", "330ml", "罐", "6900000000001"}));
        QVERIFY(!page.DetailOpen);
        // The save fills in what was not typed: PID from the selected category, IsMJ 1 for an
        // item, and PY from the pinyin initials of the name, so 可乐 gives KL.
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT PID,IsMJ,PY FROM ML_ZCA WHERE TM='6900000000001'")),
                 QStringList{QStringLiteral("%1\t1\tKL").arg(food)});
        // Code and triple are both taken here, and the tip is the one about the code.
        QVERIFY(!addGoods(page, {"可乐", "330ml", "罐", "6900000000001"}));
        QCOMPARE(fx.tips.last(), QStringLiteral("代码已经存在,不能重复!"));
        // The refused save left the editor open. With the code emptied only the triple can still
        // collide, which brings up the other tip.
        page.SetEditText(QStringLiteral("TM"), QString());
        QVERIFY(!page.SaveGoods());
        QCOMPARE(fx.tips.last(), QStringLiteral("货品信息已经存在,不能重复建立!"));
        page.CloseDetail();
        // Neither refused save wrote a row.
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE MC='可乐'")), QStringLiteral("1"));

        // An existing item's unit is stored trimmed like a new one's, so the triple stays unique.
        QVERIFY(addGoods(page, {"可乐", "330ml", "箱", "6900000000002"}));
        // Two items named 可乐 exist by now, so the second is looked up by its unit.
        const int row = gridRow(page.QorExGrid1, QStringLiteral("DW"), QStringLiteral("箱"));
        QVERIFY(row > 0);
        page.QorExGrid1->SetRow(row);
        // Opened by its ID, the item is saved as a change to an existing row, with the tip text
        // that belongs to changes.
        page.OpenDetail(page.QorExGrid1->GetCellInt(QStringLiteral("ID"), row));
        // The spaces matter: compared as typed, " 罐 " would differ from the first item's 罐 and the
        // triple would be stored twice once trimmed.
        page.SetEditText(QStringLiteral("DW"), QStringLiteral(" 罐 "));
        QVERIFY(!page.SaveGoods());
        QCOMPARE(fx.tips.last(), QStringLiteral("您更改的货品信息与另外的货品信息相同了,请检查!"));
        // A free unit takes the triple out of the way, so the next refusal can come from the
        // bounds alone: an upper bound of 5 under a lower bound of 10.
        page.SetEditText(QStringLiteral("DW"), QStringLiteral(" 件 "));
        page.SetEditText(QStringLiteral("KCSX"), QStringLiteral("5"));
        page.SetEditText(QStringLiteral("KCXX"), QStringLiteral("10"));
        QVERIFY(!page.SaveGoods());
        QCOMPARE(fx.tips.last(), QStringLiteral("库存上限可以不输,若要输入库存上限,则不能低于库存下限!"));
        // An upper bound of 0 counts as none given, so the lower bound of 10 no longer conflicts
        // with it.
        page.SetEditText(QStringLiteral("KCSX"), QStringLiteral("0"));
        QVERIFY(page.SaveGoods());
        // LTRIM turns the number into text so that + joins strings instead of adding. The result
        // 件|10 shows the unit stored without its spaces.
        QCOMPARE(fx.one(QStringLiteral("SELECT DW+'|'+LTRIM(KCXX) FROM ML_ZCA WHERE TM='6900000000002'")),
                 QStringLiteral("件|10"));
    }

    // The 质保 row (label and edit) shows with the batch-and-expiry option only, and the listed
    // 13-digit codes show whole.
    void newGoodsFormAndWholeCodes()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        const bool was = ShopOptions.GetBatchExpiry();
        // ShopOptions outlives this test and a failing check returns early, so the guard puts the
        // option back on every way out.
        auto restore = qScopeGuard([was] { ShopOptions.SetBatchExpiry(was); });
        THPKCForm page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *form = qobject_cast<QFormLayout *>(page.DetailPanel->layout());
        QVERIFY(form);
        QLineEdit *expiry = page.Edits.value(QStringLiteral("ZBYJ"));
        // Off first, then on, with the same page: the row has to follow the option at each opening
        // of the editor, not as it stood when the page was built.
        for (bool on : {false, true}) {
            ShopOptions.SetBatchExpiry(on);
            QTest::mouseClick(page.bsSkinSpeedButton1, Qt::LeftButton);
            QVERIFY(page.DetailOpen);
            // A form layout keeps the label as a widget of its own. Hiding only the edit would
            // leave 质保 standing beside an empty place, so both are checked.
            QWidget *label = form->labelForField(expiry);
            QVERIFY(label);
            QCOMPARE(label->isVisible(), on);
            QCOMPARE(expiry->isVisible(), on);
            page.CloseDetail();
        }
        TQorExGrid *g = page.QorExGrid1;
        const int tm = g->IndexOfColName(QStringLiteral("TM"));
        int codes = 0;
        // Row 0 holds the captions, so the goods run from 1 to RowCount() - 1.
        for (int r = 1; r <= g->RowCount() - 1; ++r) {
            const QString code = g->Cells(tm, r);
            if (code.size() < 13)
                continue;
            ++codes;
            // Measured in the grid's own font; the code has to fit the column width less 4 pixels.
            QVERIFY2(g->fontMetrics().horizontalAdvance(code) <= g->ColWidths(tm) - 4, qPrintable(code));
        }
        // Without this a listing that held no long code would pass with nothing measured.
        QVERIFY(codes > 0);
    }

    // Text in a numeric field is refused at 保存 with a tip, never stored as 0; a number goes in.
    void stockBoundsTypedAreNumbers()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        THPKCForm page;
        page.resize(1100, 700);
        page.show();
        selectNode(page, QStringLiteral("食品饮料"));
        QTest::mouseClick(page.bsSkinSpeedButton1, Qt::LeftButton);
        QVERIFY(page.DetailOpen);
        // Replaces a field's text through mouse and keyboard, so whatever the edit does with real
        // keys applies here too. An empty text sends no keys after the Delete, and that is how the
        // loop below clears a field.
        const auto type = [&page](const char *col, const QString &text) {
            QLineEdit *e = page.Edits.value(QString::fromLatin1(col));
            QTest::mouseClick(e, Qt::LeftButton);
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
            QTest::keyClicks(e, text);
        };
        // the test's keys are ASCII: the Chinese texts go in as a pasted text would
        page.SetEditText(QStringLiteral("MC"), QStringLiteral("雪碧"));
        page.SetEditText(QStringLiteral("DW"), QStringLiteral("罐"));
        type("GG", QStringLiteral("330ml"));
        type("TM", QStringLiteral("6900000000031"));
        // Three texts that are no plain number: letters, a leading minus and a comma between
        // digits. Each tip names the caption of its own field.
        const struct {
            const char *Col;
            QString Text, Tip;
        } refused[] = {{"KCSX", QStringLiteral("abc"), QStringLiteral("【库存上限】须为数字!")},
                       {"KCXX", QStringLiteral("-5"), QStringLiteral("【库存下限】须为数字!")},
                       {"KCZQ", QStringLiteral("1,5"), QStringLiteral("【积压】须为数字!")}};
        for (const auto &c : refused) {
            type(c.Col, c.Text);
            QTest::mouseClick(page.bsSkinSpeedButtonSave, Qt::LeftButton);
            // value() gives an empty string when there is no tip at all, so the comparison fails
            // with a readable message where last() would need a non-empty list.
            QCOMPARE(fx.tips.value(fx.tips.size() - 1), c.Tip);
            // No row at all: one bad field stops the whole save, rather than being left out of it.
            QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE TM='6900000000031'")),
                     QStringLiteral("0"));
            // Emptied before the next case, so that one bad field stands at a time and the tip can
            // be matched to it.
            type(c.Col, QString());
        }
        // The other two fields are empty by now, and that does not hold up the save.
        type("KCSX", QStringLiteral("50"));
        QTest::mouseClick(page.bsSkinSpeedButtonSave, Qt::LeftButton);
        QCOMPARE(fx.one(QStringLiteral("SELECT LTRIM(KCSX) FROM ML_ZCA WHERE TM='6900000000031'")),
                 QStringLiteral("50"));
    }

    // Refusals come first, for goods with stock and goods used in documents, then the accepted
    // path with a fresh item, then stock that cannot be read, and the missing rights at the end.
    // The login changes come last because they hold for the rest of the test.
    void stopAndDeleteGuarded()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        THPKCForm page;
        page.show();
        DialogScript dialogs;
        const int phone = gridRow(page.QorExGrid1, QStringLiteral("MC"), QStringLiteral("华为手机P60"));
        QVERIFY(phone > 0);
        // The answer has to be scripted before the call, because the dialog comes up and is
        // answered inside StopRow. allUsed() afterwards tells that it really appeared.
        dialogs.expect(QStringLiteral("货品【华为手机P60】【8G+256G】库存不为零,不能停用!"), Dialogs::IdOk);
        page.StopRow(phone);
        QVERIFY(dialogs.allUsed());
        QCOMPARE(fx.one(QStringLiteral("SELECT Stop FROM ML_ZCA WHERE ID=10")), QStringLiteral("0"));

        const int ear = gridRow(page.QorExGrid1, QStringLiteral("MC"), QStringLiteral("蓝牙耳机"));
        // This refusal is a tip and not a dialog, so nothing is scripted for it.
        page.DeleteRow(ear);
        QCOMPARE(fx.tips.last(), QStringLiteral("由于货品【蓝牙耳机】【标准版】已有单据使用,不能删除!"));
        // The server refuses as well, whoever asks.
        QVERIFY(fx.one(QStringLiteral("DELETE ML_ZCA WHERE ID=11")).startsWith(QStringLiteral("ERROR")));
        // The error alone would not prove it, so the row is counted as well.
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE ID=11")), QStringLiteral("1"));

        // An unused item without stock is stopped (its cell turns to 启用 while stopped goods are
        // hidden) and deleted.
        selectNode(page, QStringLiteral("食品饮料"));
        QVERIFY(addGoods(page, {"苏打水", "500ml", "瓶"}));
        int soda = gridRow(page.QorExGrid1, QStringLiteral("MC"), QStringLiteral("苏打水"));
        dialogs.expect(QStringLiteral("确定要停用货品【苏打水】【500ml】吗?"), Dialogs::IdOk);
        page.StopRow(soda);
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("Stop"), soda), QStringLiteral("启用"));
        QCOMPARE(fx.one(QStringLiteral("SELECT Stop FROM ML_ZCA WHERE MC='苏打水'")), QStringLiteral("1"));
        // Taken just before the deletion: the row has to leave the grid too, not only the table.
        const int lines = page.QorExGrid1->LineCount;
        dialogs.expect(QStringLiteral("确定要删除货品【苏打水】【500ml】吗?"), Dialogs::IdOk);
        page.DeleteRow(soda);
        QVERIFY(dialogs.allUsed());
        QCOMPARE(page.QorExGrid1->LineCount, lines - 1);
        QCOMPARE(fx.one(QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE MC='苏打水'")), QStringLiteral("0"));

        // Stock that cannot be read is no stock of 0: the stop is refused.
        QVERIFY(addGoods(page, {"苏打水", "500ml", "瓶"}));
        // The deletion freed the triple, so the same item could be entered again. Its row is
        // looked up anew, since the old number belonged to the deleted line.
        soda = gridRow(page.QorExGrid1, QStringLiteral("MC"), QStringLiteral("苏打水"));
        {
            FakeClock clock; // the request's retries wait on it
            // ALTER TABLE ... RENAME TO is not T-SQL, so the statement goes to the engine through
            // execNative and not through shopRows.
            auto rename = [&fx](const char *from, const char *to) {
                fx.shop.servers().shop().withEngine([&](tsql::Engine &e) {
                    e.execNative(
                        QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QLatin1String(from), QLatin1String(to)));
                });
            };
            rename("ML_CKKC", "ML_CKKC_away");
            // The text is the same as for goods that do have stock: a failed look-up is treated
            // like stock that is not zero.
            dialogs.expect(QStringLiteral("货品【苏打水】【500ml】库存不为零,不能停用!"), Dialogs::IdOk);
            page.StopRow(soda);
            // Put back before the checks, since a failing one would return at once and leave the
            // stock table under its other name.
            rename("ML_CKKC_away", "ML_CKKC");
            QVERIFY(dialogs.allUsed());
            QCOMPARE(fx.one(QStringLiteral("SELECT Stop FROM ML_ZCA WHERE MC='苏打水'")), QStringLiteral("0"));
        }

        // Without the rights: tips, nothing changed.
        QVERIFY(fx.loginAs(3));
        // The page was opened under the earlier login and is still the same one, so the right has
        // to be looked up at the call. No dialog is scripted: the refusal comes before any
        // question.
        page.StopRow(phone);
        page.DeleteRow(phone);
        QCOMPARE(fx.tips.mid(fx.tips.size() - 2), (QStringList{"您未获得停用权限", "您未获得删除权限"}));
        QVERIFY(fx.loginAs(4)); // nothing of the goods page
        page.bsSkinSpeedButton1->click();
        // The right is tested before the editor opens, not first at the save.
        QVERIFY(!page.DetailOpen);
        page.MoveRow(phone);
        page.ExportList();
        QCOMPARE(fx.tips.mid(fx.tips.size() - 3),
                 (QStringList{"您未获得新增权限", "您未获得移动权限", "您未获得导出权限"}));
    }

    // Fills a category with exactly two pages of goods, then reads it once by scrolling and once
    // through the export.
    void pagesOfSixtyFiveAndTheWholeListExported()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        // A category is a row with IsMJ 0, filed here under the root; the goods below it carry
        // IsMJ 1 and its ID as PID.
        fx.shop.shopRows(QStringLiteral("INSERT ML_ZCA(PID,MC,IsMJ) VALUES(0,'批量',0)"));
        const QString cat = fx.one(QStringLiteral("SELECT ID FROM ML_ZCA WHERE MC='批量'"));
        // The number is padded to three digits, so 1 gives T001 and 批量货品001, and sorting by text
        // agrees with sorting by number. The row checks at 65 and 130 rest on that.
        for (int i = 1; i <= 130; ++i)
            fx.shop.shopRows(
                QStringLiteral("INSERT ML_ZCA(PID,TM,MC,GG,DW,IsMJ) VALUES(%1,'T%2','批量货品%2','规格','个',1)")
                    .arg(cat)
                    .arg(i, 3, 10, QLatin1Char('0')));
        // Stock on the last page still counts in the first page's total.
        fx.shop.shopRows(QStringLiteral("INSERT ML_CKKC(ML_ID,CKID,KC) SELECT ID,%1,2 FROM ML_ZCA WHERE MC IN "
                                        "('批量货品001','批量货品130')")
                             .arg(DataForm->DefaultWarehouseId));
        // Built after the rows are in, so its tree already has the new category.
        THPKCForm page;
        page.show();
        selectNode(page, QStringLiteral("批量"));
        QCOMPARE(page.QorExGrid1->LineCount, 65);
        // 65 of 130 lines are loaded and the page knows there are more.
        QVERIFY(!page.ListComplete);
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("MC"), 65), QStringLiteral("批量货品065"));
        // 批量货品001 and 批量货品130 hold 2 each. Adding up the 65 loaded lines would give 2, so 4 shows
        // that the total covers the whole category.
        QCOMPARE(page.QorExGrid1->GetSumText(QStringLiteral("KC")).toDouble(), 4.0);
        // Calls the handler for reaching the bottom directly; it appends the second page, 65 + 65
        // = 130.
        page.QorExGrid1->ScrollToBottom(page.QorExGrid1);
        QCOMPARE(page.QorExGrid1->LineCount, 130);
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("MC"), 130), QStringLiteral("批量货品130"));

        // The export loads the rest first.
        selectNode(page, QStringLiteral("全部类别"));
        // Setting an item that is already current signals no change, so the way back to page 1
        // leads through another category.
        selectNode(page, QStringLiteral("批量"));
        QCOMPARE(page.QorExGrid1->LineCount, 65);
        QTemporaryDir dir;
        const QString xlsx = dir.filePath(QStringLiteral("货品库存.xlsx"));
        DialogScript dialogs;
        dialogs.expect(QStringLiteral("另存为"), Dialogs::IdOk, xlsx);
        QStringList opened;
        // The hook receives the path of the finished file, so the test can tell which file was to
        // be opened and how often.
        ExcelOpenHook() = [&](const QString &f) { opened << f; };
        page.ExportList();
        QCOMPARE(opened, QStringList{xlsx});
        // The rest was loaded into the grid itself and not only into the file.
        QCOMPARE(page.QorExGrid1->LineCount, 130);
        QProcess unzip;
        // An xlsx file is a zip archive that keeps its texts in xl/sharedStrings.xml. -p writes
        // that entry to standard output, which needs the unzip program on the machine running the
        // tests.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/sharedStrings.xml")});
        QVERIFY(unzip.waitForFinished(60000));
        const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
        // The names are all different, so each of the 130 goods appears once among the shared
        // texts. A file with page 1 only would give 65.
        QCOMPARE(strings.count(QStringLiteral("批量货品")), 130);
        // 详情 is the text of an action column, which has no place in the file.
        QVERIFY(!strings.contains(QStringLiteral("详情")));
    }

    // With no attribute kind the attribute column stands hidden between 规格型号 and 单位: 导出
    // still writes every column the clerk sees.
    void exportKeepsTheColumnsBehindAHiddenOne()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        const quint8 attr = PubVar::Flags().LineAttrColumn;
        // Set before the page is built, because the grid then comes up with the attribute column
        // hidden. The flag is shared by the whole program, hence the guard that puts it back.
        PubVar::Flags().LineAttrColumn = 0;
        auto restore = qScopeGuard([attr] { PubVar::Flags().LineAttrColumn = attr; });
        THPKCForm page;
        page.resize(1100, 700);
        page.show();
        // The rest proves something only while the column really is hidden.
        QVERIFY(page.QorExGrid1->IsColumnHiddenByName(QStringLiteral("QT")));
        const int phone = gridRow(page.QorExGrid1, QStringLiteral("MC"), QStringLiteral("华为手机P60"));
        QVERIFY(phone > 0);
        QTemporaryDir dir;
        const QString xlsx = dir.filePath(QStringLiteral("货品库存.xlsx"));
        DialogScript dialogs;
        dialogs.expect(QStringLiteral("另存为"), Dialogs::IdOk, xlsx);
        QStringList opened;
        ExcelOpenHook() = [&](const QString &f) { opened << f; };
        QTest::mouseClick(page.bsSkinSpeedButton2, Qt::LeftButton);
        QCOMPARE(opened, QStringList{xlsx});

        const XlsxSheet x = readXlsx(xlsx);
        QStringList captions;
        // Row 2 of the sheet holds the captions. Six cells are read for five columns: the empty F
        // shows that nothing follows the stock, and 单位 in D that the hidden column left no gap.
        for (const QString &col : {"A", "B", "C", "D", "E", "F"})
            captions << x.at(col + QStringLiteral("2")).Text;
        QCOMPARE(captions, (QStringList{"代码", "品名", "规格型号", "单位", "库存数量", ""}));
        // The goods start in sheet row 3, so grid row 1 is found at 2 + 1 = 3.
        const QString row = QString::number(2 + phone);
        QCOMPARE(x.at("B" + row).Text, QStringLiteral("华为手机P60"));
        QCOMPARE(x.at("D" + row).Text, page.QorExGrid1->GetCell(QStringLiteral("DW"), phone));
        QCOMPARE(x.at("E" + row).Text, QStringLiteral("5"));
    }

    // Follows one phone through the branch picker: 5 over all branches is made up of 3 in 总店 and 2
    // in 西城分店. The print at the end uses the branch and the filter set on the way, so the order of
    // the steps matters.
    void branchesAndPrint()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        THPKCForm page;
        page.show();
        const int phone = gridRow(page.QorExGrid1, QStringLiteral("MC"), QStringLiteral("华为手机P60"));
        // The login's branch (none here: all branches) first.
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("KC"), phone), QStringLiteral("5"));
        // The picker's list is filled by its button, so the handler runs before the entries are
        // counted.
        page.QorFindEditCK->ButtonClick(page.QorFindEditCK);
        QCOMPARE(page.QorFindEditCK->Count(), 3); // 全部 and the two branches
        page.SelectBranch(1, QStringLiteral("总店"));
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("KC"), phone), QStringLiteral("3"));
        page.SelectBranch(2, QStringLiteral("西城分店"));
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("KC"), phone), QStringLiteral("2"));
        const int ear = gridRow(page.QorExGrid1, QStringLiteral("MC"), QStringLiteral("蓝牙耳机"));
        // Goods the branch has no stock of show an empty cell, not a 0.
        QVERIFY(page.QorExGrid1->GetCell(QStringLiteral("KC"), ear).isEmpty());
        page.bsSkinSpeedButton6->click(); // zero stock hidden
        QCOMPARE(page.QorExGrid1->LineCount, 2);
        // The phone's 2 and 120 of 矿泉水, the two goods left in the list.
        QCOMPARE(page.QorExGrid1->GetSumText(QStringLiteral("KC")).toDouble(), 122.0);

        // The list printed: the listed goods, the branch, no action columns.
        QStringList printed;
        // Takes the report at the point of printing. The static_cast checks nothing at run time,
        // so the hook fits only the TQRDJCXB that PrintList makes. It is removed right after the
        // call, because it refers to a local list and cleanup() resets the Excel hook alone.
        TBandReport::PrintHook() = [&](TBandReport *r) {
            auto *list = static_cast<TQRDJCXB *>(r);
            for (int i = 0; i < list->Table1.RecordCount(); ++i)
                printed << list->Table1.Text(i, QStringLiteral("MC"));
            // FieldIndex gives -1 for a column the table lacks, which is how the missing action
            // column is told.
            printed << list->QRLabelLEFT->Caption << QString::number(list->Table1.FieldIndex(QStringLiteral("SC")));
        };
        page.PrintList(false);
        TBandReport::PrintHook() = nullptr;
        QCOMPARE(printed, (QStringList{"华为手机P60", "矿泉水", "西城分店", "-1"}));
    }

    // The search edit's and the branch picker's lists close on Esc and on a click elsewhere.
    void findListsCloseOnEscAndClickOut()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        THPKCForm page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        TQorFindEdit *find = page.ThinkEditFind;
        CheckListCloses(
            find, page.bsSkinSpeedButton1,
            [&] {
                // HWSJ are the initials of 华为手机, so the list has an entry to show. A failing check
                // in here leaves the lambda only, but the test still counts as failed.
                retype(find, QStringLiteral("HWSJ"));
                QVERIFY(find->ListVisible());
            },
            true, "search");
        // The click elsewhere went to the button for new goods, which opens the editor; it is
        // closed so that the grid can take the next click.
        page.CloseDetail();
        // the branch picker's list comes with its button
        TQorFindEdit *branch = page.QorFindEditCK;
        CheckListCloses(
            branch, page.QorExGrid1->viewport(),
            [&] {
                QTest::mouseClick(branch->RightButton(), Qt::LeftButton);
                QVERIFY(branch->ListVisible());
            },
            false, "branch");
    }

    // What a clerk saves is found by the very next look-up, and page 1's stock total follows a
    // stock change: the server writes on one connection and answers look-ups on others.
    void savedGoodsFoundAtOnceAndTheTotalFollows()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        THPKCForm page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        TQorFindEdit *find = page.ThinkEditFind;
        // Types the text, reads the names offered and closes the list with Esc, so that the next
        // look-up starts from a closed list.
        auto lookFor = [&](const QString &text) {
            retype(find, text);
            QStringList names;
            for (int i = 0; i < find->Count(); ++i)
                names << find->ListBox()->item(i)->text();
            QTest::keyClick(find, Qt::Key_Escape);
            return names;
        };
        // The committed text replaces the selection, so the old value goes. The check on
        // visibility matters because an event sent directly would reach a hidden edit as well.
        auto typeInto = [&](const QString &field, const QString &text) {
            QLineEdit *e = page.Edits.value(field);
            QVERIFY2(e && e->isVisible(), qPrintable(field));
            e->setFocus();
            e->selectAll();
            // Chinese comes from the input method
            QInputMethodEvent typed;
            typed.setCommitString(text);
            QApplication::sendEvent(e, &typed);
        };
        // Asked before the item exists: an empty answer that was kept somewhere would show up in
        // the same look-up after the save. The HWSJ look-up proves that the list does answer.
        QVERIFY(lookFor(QStringLiteral("HWSB")).isEmpty());
        QVERIFY(lookFor(QStringLiteral("HWSJ")).size() == 1);

        selectNode(page, QStringLiteral("食品饮料"));
        QTest::mouseClick(page.bsSkinSpeedButton1, Qt::LeftButton);
        QVERIFY(page.DetailOpen);
        typeInto(QStringLiteral("MC"), QStringLiteral("华为手表"));
        typeInto(QStringLiteral("GG"), QStringLiteral("运动版"));
        typeInto(QStringLiteral("DW"), QStringLiteral("块"));
        page.Edits.value(QStringLiteral("TM"))->setFocus();
        QTest::keyClicks(page.Edits.value(QStringLiteral("TM")), QStringLiteral("6901234567892"));
        QTest::mouseClick(page.bsSkinSpeedButtonSave, Qt::LeftButton);
        // On failure the message carries the tips so far, which name the reason for the refusal.
        QVERIFY2(!page.DetailOpen, qPrintable(fx.tips.join(u'|')));
        QCOMPARE(lookFor(QStringLiteral("HWSB")).size(), 1);

        // renamed through its 详情
        TQorExGrid *g = page.QorExGrid1;
        const int row = gridRow(g, QStringLiteral("MC"), QStringLiteral("华为手表"));
        QVERIFY(row > 0);
        const int xg = g->IndexOfColName(QStringLiteral("XG"));
        // A column outside the view has no rectangle to click, so it is scrolled in first and the
        // rectangle is checked.
        g->SetLeftCol(xg);
        const QRect cell = g->CellRect(xg, row);
        QVERIFY(!cell.isEmpty());
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(page.DetailOpen);
        typeInto(QStringLiteral("MC"), QStringLiteral("荣耀手表"));
        QTest::mouseClick(page.bsSkinSpeedButtonSave, Qt::LeftButton);
        QVERIFY2(!page.DetailOpen, qPrintable(fx.tips.join(u'|')));
        // The initials follow the name: 荣耀手表 is found under RYSB, and the old HWSB finds nothing
        // any more.
        QVERIFY(lookFor(QStringLiteral("HWSB")).isEmpty());
        QCOMPARE(lookFor(QStringLiteral("RYSB")).size(), 1);

        // the total of 全部类别, then again after a sale took 3 from the stock (of the branch and of
        // all branches)
        selectNode(page, QStringLiteral("全部类别"));
        const double before = g->GetSumText(QStringLiteral("KC")).toDouble();
        fx.shop.shopRows(QStringLiteral("UPDATE ML_CKKC SET KC=KC-3 WHERE ML_ID=(SELECT ID FROM ML_ZCA WHERE "
                                        "MC='华为手机P60') AND CKID IN (0,1)"));
        // Leaving the category and coming back makes the page read the total again. It drops by 3
        // and not by 6, although two stock rows were lowered.
        selectNode(page, QStringLiteral("食品饮料"));
        selectNode(page, QStringLiteral("全部类别"));
        QCOMPARE(g->GetSumText(QStringLiteral("KC")).toDouble(), before - 3);
    }

    // Covers both ways of searching, the type-ahead edit and SearchGoods, with one item that has a
    // quote in its name and the LIKE wildcards in its specification.
    void searchesTakeQuotesAndWildcardsLiterally()
    {
        MasterFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        THPKCForm page;
        page.show();
        selectNode(page, QStringLiteral("食品饮料"));
        QVERIFY(addGoods(page, {"O'Neil", "50%_", "个"}));
        QCOMPARE(fx.one(QStringLiteral("SELECT GG FROM ML_ZCA WHERE MC='O''Neil'")), QStringLiteral("50%_"));

        // In LIKE, % stands for any run of characters and _ for a single one. As a pattern 5_%
        // would match 50%_, but literally it occurs nowhere, so 0 hits. A bare % would match all
        // goods as a pattern; taken literally it finds just the one with a percent sign.
        const QList<QPair<QString, int>> typed = {{"O'Neil", 1}, {"50%_", 1}, {"5_%", 0}, {"%", 1}, {"HWSJ", 1}};
        for (const auto &[text, hits] : typed) {
            page.ThinkEditFind->setText(text);
            QVERIFY2(page.ThinkEditFind->Count() == hits, qPrintable(text));
        }
        // The type-ahead's choice lists exactly that item.
        page.ThinkEditFind->SeleItemEvent(page.ThinkEditFind, page.ThinkEditFind->text(),
                                          page.ThinkEditFind->ItemValue(0));
        // HWSJ came last in the loop and is still in the edit, so the choice is the phone and not
        // O'Neil.
        QCOMPARE(page.QorExGrid1->LineCount, 1);
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("MC"), 1), QStringLiteral("华为手机P60"));

        page.SearchGoods(0, QStringLiteral("O'Neil"));
        QCOMPARE(page.QorExGrid1->LineCount, 1);
        // The text is looked for anywhere in the field: 0%_ is the end of 50%_.
        page.SearchGoods(0, QStringLiteral("0%_"));
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("MC"), 1), QStringLiteral("O'Neil"));
        // As a pattern 5_ would find 50%_; read literally it finds nothing, and the list is
        // emptied instead of keeping the previous hit.
        page.SearchGoods(0, QStringLiteral("5_"));
        QCOMPARE(page.QorExGrid1->LineCount, 0);
    }
};

QUELBO_TEST_MAIN(TestMdGoods)
#include "test_md_goods.moc"
