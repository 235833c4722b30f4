// The grid's header menu and its dialogs driven as a user would: find (and F3), filter with pinyin,
// the exports, sorting by a header click, and the column setup.
#include "colcustom.h"
#include "gridexport.h"
#include "stringexgrid.h"
#include "testsupport.h"
#include "ugridfilterdlg.h"
#include "ugridfinddlg.h"

#include "testmain.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

namespace {
// Data columns count from 1 and row 0 is the header, so the first text of a goods row lands in
// column cName.
enum { cName = 1, cQty, cCode };

// 名称, 数量, 代码 with a spare empty row at the end.
void fill(TStringExGrid &g, const QList<QStringList> &rows)
{
    g.SetColCount(4);
    // One row for the header and one spare: five goods give seven rows, with row 6 empty.
    g.SetRowCount(int(rows.size()) + 2);
    g.Column(cName)->SetCaption("名称");
    g.Column(cQty)->SetCaption("数量");
    // The quantity type makes the column sort by number; as text, 12 would come before 3.
    g.Column(cQty)->SetDataTypePro(dpQuantity);
    g.Column(cCode)->SetCaption("代码");
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            g.SetCells(c + 1, r + 1, rows[r][c]);
}

// The values are picked for the tests below: 中国银行 has pinyin initials starting with zg, like the
// Latin letters in ZG外贸; 5.00 must equal 5; 12 tells number order from text order.
const QList<QStringList> kGoods = {{"中国银行", "3", "A01"},
                                   {"苹果", "8", "B02"},
                                   {"abc", "5.00", "C03"},
                                   {"ZG外贸", "6", "D04"},
                                   {"面包", "12", "E05"}};

// Names in the order the grid now shows them. Empty rows are left out, so the spare row and rows
// cleared by a filter do not count.
QStringList names(const TStringExGrid &g)
{
    QStringList l;
    for (int r = 1; r < g.RowCount(); ++r)
        if (!g.Cells(cName, r).isEmpty())
            l << g.Cells(cName, r);
    return l;
}

// Gives null when the grid has no header menu or no item of that object name. The menu is fetched
// anew on each call, so item visibility is read as it stands after the latest change to the grid.
QAction *action(TStringExGrid &g, const char *name)
{
    QMenu *m = g.HeaderMenu();
    return m ? m->findChild<QAction *>(QLatin1String(name)) : nullptr;
}

// Runs the filter dialog from the header menu with the conditions given as rows of four texts.
void filterBy(TStringExGrid &g, DialogScript &dlg, const QList<QStringList> &conds, bool clearFirst = true)
{
    // The handler is registered before the menu item is triggered, because the dialog runs inside
    // that call. It holds the arguments by reference, so the trigger has to stay in this function,
    // while they are alive.
    dlg.expectForm("表格过滤", [&](QDialog *d) {
        auto *f = qobject_cast<TfrmGridFilter *>(d);
        // The dialog opens with the conditions of the previous filter; without clearing, rows left
        // over from a longer set would still apply.
        if (clearFirst)
            f->BitBtn1->click();
        for (int i = 0; i < conds.size(); ++i)
            for (int c = 0; c < 4; ++c)
                f->ExGrid->SetCells(c, i + 1, conds[i][c]);
        f->bbFilter->click();
        return int(f->result());
    });
    action(g, "HMenuItem2")->trigger();
}
} // namespace

// Each test builds its own grid and drives it through the header menu, keys or mouse. Dialogs are
// answered by DialogScript: a test queues the expected messages and form handlers first, then
// triggers the action, and allUsed at the end shows that none was left waiting.
class TestBgridDialogs : public QObject
{
    Q_OBJECT
private slots:
    void headerMenuItems()
    {
        TStringExGrid g;
        fill(g, kGoods);
        for (const char *n : {"HMenuItem1", "HMenuItem2", "HMenuItem3", "HMenuItem4", "HMenuItem5"})
            QVERIFY2(action(g, n) && action(g, n)->isVisible(), n);
        QCOMPARE(g.HeaderMenu()->objectName(), QString("FHeaderMenu"));
        QCOMPARE(action(g, "HMenuItem1")->text(), QString("查  找"));
        // the column setup only for a grid with a setup name
        QVERIFY(!action(g, "HMenuItem10")->isVisible());
        // Setting the name alone is enough: the item turns visible the next time the menu is asked
        // for.
        g.SetupName = "G";
        QVERIFY(action(g, "HMenuItem10")->isVisible());
        g.SetCanHeaderMenu(false);
        QVERIFY(!g.HeaderMenu());
    }

    void rightClickInHeaderPopsTheMenu()
    {
        TStringExGrid g;
        fill(g, kGoods);
        g.resize(400, 200);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        // CellRect is in viewport coordinates, so the click goes to the viewport and not to the
        // grid widget, whose origin may differ.
        QTest::mouseClick(g.viewport(), Qt::RightButton, {}, QPoint(g.CellRect(cName, 0).center()));
        QTRY_VERIFY(g.HeaderMenu()->isVisible());
        g.HeaderMenu()->hide();
    }

    void headerClickSorts()
    {
        TStringExGrid g;
        fill(g, kGoods);
        g.resize(400, 200);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const QPoint mid = g.CellRect(cQty, 0).center();
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, mid);
        // Ascending by quantity: 3, 5.00, 6, 8, 12.
        QCOMPARE(names(g), QStringList({"中国银行", "abc", "ZG外贸", "苹果", "面包"}));
        // A second click on the same header reverses the order.
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, mid);
        QCOMPARE(names(g), QStringList({"面包", "苹果", "ZG外贸", "abc", "中国银行"}));
        // on the sizing edge or with a modifier: no sort
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(g.CellRect(cName, 0).right() - 2, mid.y()));
        QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ShiftModifier, g.CellRect(cName, 0).center());
        QCOMPARE(names(g).first(), QString("面包"));
    }

    void findMovesTheCurrentRow()
    {
        TStringExGrid g;
        fill(g, kGoods);
        g.SetRow(1);
        g.SetCol(cName);
        DialogScript dlg;
        dlg.expectForm("查找表格", [&](QDialog *d) {
            auto *f = qobject_cast<TfrmGridFind *>(d);
            f->edtValue->setText("果");
            f->rbDirection[0]->setChecked(true); // 全局
            f->bbFind->click();
            // Finding moves the row while the dialog is still open, so the search counts although
            // the dialog ends as rejected.
            return int(QDialog::Rejected);
        });
        action(g, "HMenuItem1")->trigger();
        QCOMPARE(g.Row(), 2);
        // The grid keeps text and column of the search; F3 works from these without opening the
        // dialog again.
        QCOMPARE(g.FindText, QString("果"));
        QCOMPARE(g.FindColumn, cName);

        // F3 repeats downwards from the current row, whatever the last direction
        g.SetCells(cName, 5, "红果");
        g.FindDirection = 1;
        g.KeyDown(Qt::Key_F3, {});
        QCOMPARE(g.Row(), 5);
        // Below row 5 nothing matches: F3 does not wrap round to 苹果 in row 2 but reports and
        // leaves the row alone.
        dlg.expect("没有找到符合条件的数据！", Dialogs::IdOk);
        g.KeyDown(Qt::Key_F3, {});
        QCOMPARE(g.Row(), 5);
        QVERIFY(dlg.allUsed());
    }

    void findIsCaseSensitiveAndNeedsText()
    {
        TStringExGrid g;
        fill(g, kGoods);
        g.SetRow(1);
        DialogScript dlg;
        // With no search text stored yet, F3 asks for one instead of searching.
        dlg.expect("请输入正确的查找内容！", Dialogs::IdOk);
        g.KeyDown(Qt::Key_F3, {}); // before any search
        // Queued ahead of the form although the form opens first: the message comes up during the
        // click inside the handler, so its answer must be ready by then.
        dlg.expect("没有找到符合条件的数据！", Dialogs::IdOk);
        dlg.expectForm("查找表格", [&](QDialog *d) {
            auto *f = qobject_cast<TfrmGridFind *>(d);
            f->cbxColName->setCurrentIndex(cName);
            f->edtValue->setText("ABC");
            f->bbFind->click();
            return int(QDialog::Rejected);
        });
        g.ShowFind();
        // Row 3 holds abc, which ABC must not match, so the current row stays at 1.
        QCOMPARE(g.Row(), 1);
        QVERIFY(dlg.allUsed());
    }

    void filterHidesAndShowsRows()
    {
        TStringExGrid g;
        fill(g, kGoods);
        DialogScript dlg;
        // "zg" keeps 中国 (pinyin initials) and ZG in the text; the filter is case-blind
        filterBy(g, dlg, {{"", "名称", "包含", "zg"}});
        QCOMPARE(names(g), QStringList({"中国银行", "ZG外贸"}));
        QVERIFY(!g.FilterOff);
        // the stored conditions come back in the dialog; "清空" then "确定" restores every row
        dlg.expectForm("表格过滤", [&](QDialog *d) {
            auto *f = qobject_cast<TfrmGridFilter *>(d);
            // Leaving here skips the clearing, so a lost condition shows up below as rows that are
            // still missing.
            if (f->ExGrid->Cells(3, 1) != "zg")
                return 0;
            f->BitBtn1->click();
            f->bbFilter->click();
            return int(f->result());
        });
        action(g, "HMenuItem2")->trigger();
        QCOMPARE(names(g), QStringList({"中国银行", "苹果", "abc", "ZG外贸", "面包"}));
        QVERIFY(g.FilterOff);
        QVERIFY(dlg.allUsed());
    }

    void filterGroups()
    {
        TStringExGrid g;
        fill(g, kGoods);
        DialogScript dlg;
        // (A or B) and quantity above 5
        filterBy(g, dlg, {{"", "名称", "包含", "a"}, {"或者", "名称", "包含", "pg"}, {"并且", "数量", ">", "5"}});
        QCOMPARE(names(g), QStringList({"苹果"}));
        // a "并且" condition with empty content keeps the current rows; "=" 5 matches 5.00
        filterBy(g, dlg, {{"", "数量", "=", "5"}, {"并且", "名称", "包含", ""}});
        QCOMPARE(names(g), QStringList({"abc"}));
        // cancel leaves rows and conditions
        dlg.expectForm("表格过滤", [](QDialog *d) {
            qobject_cast<TfrmGridFilter *>(d)->bbCancel->click();
            return int(QDialog::Rejected);
        });
        action(g, "HMenuItem2")->trigger();
        QCOMPARE(names(g), QStringList({"abc"}));
        QVERIFY(!g.FilterOff);
    }

    void searchWithoutDialogAndEditsKept()
    {
        TStringExGrid g;
        fill(g, kGoods);
        // With true no dialog opens, and the text is looked for in every column. B0 occurs only in
        // the code B02, so 苹果 remains.
        g.Filter(true, "B0"); // every column, "或者"
        QCOMPARE(names(g), QStringList({"苹果"}));
        // Row 1 of the filtered grid is row 2 of the full one. The edit must follow the goods row
        // and not the row number, hence the check at row 2 after the filter ends.
        g.SetCells(cQty, 1, "9"); // edited while filtered
        g.Filter(true, QString());
        QCOMPARE(names(g).size(), kGoods.size());
        QCOMPARE(g.Cells(cQty, 2), QString("9"));
        QVERIFY(g.FilterOff);
        // ClearAll ends a filter: the next one starts from the rows then present
        g.Filter(true, "面");
        g.ClearAll();
        QVERIFY(g.FilterOff);
        // Had the old snapshot outlived ClearAll, this call would bring the five goods back.
        g.Filter(true, QString());
        QVERIFY(names(g).isEmpty());
    }

    // A row shown by a search is shared with the snapshot until it is edited: the edit is the
    // grid's, and the next search over the snapshot finds the new text and no longer the old.
    void searchFindsTextsEditedWhileFiltered()
    {
        TStringExGrid g;
        fill(g, kGoods);
        g.Filter(true, "E0");
        QCOMPARE(names(g), QStringList({"面包"}));
        g.SetCells(cName, 1, "蛋糕");
        g.Filter(true, "DG"); // the initials of the new name
        QCOMPARE(names(g), QStringList({"蛋糕"}));
        // MB are the initials of the old name 面包, so a hit here would mean the snapshot still held
        // the text from before the edit.
        g.Filter(true, "MB");
        QVERIFY(names(g).isEmpty());
        g.Filter(true, QString());
        QCOMPARE(names(g), QStringList({"中国银行", "苹果", "abc", "ZG外贸", "蛋糕"}));
    }

    void filterMatch_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("match");
        // Empty content matches any cell, so a condition row left without content does not narrow
        // the result.
        QTest::newRow("empty content") << int(dpString) << "="
                                       << "x"
                                       << "" << true;
        QTest::newRow("empty cell") << int(dpString) << "包含"
                                    << ""
                                    << "a" << false;
        QTest::newRow("contains any case") << int(dpString) << "包含"
                                           << "ABC"
                                           << "b" << true;
        QTest::newRow("contains pinyin") << int(dpString) << "包含"
                                         << "中国"
                                         << "zg" << true;
        // Pinyin counts only for 包含. Here zg is compared with the text alone, which does not
        // contain it, so the condition holds.
        QTest::newRow("not contains, no pinyin") << int(dpString) << "不包含"
                                                 << "中国"
                                                 << "zg" << true;
        QTest::newRow("not contains") << int(dpString) << "不包含"
                                      << "abc"
                                      << "B" << false;
        QTest::newRow("= 5.0") << int(dpQuantity) << "="
                               << "5.0"
                               << "5" << true;
        // Equality goes by number even in a text column when both sides are numbers; otherwise the
        // text must agree exactly, including case.
        QTest::newRow("= 5.00") << int(dpString) << "="
                                << "5.00"
                                << "5" << true;
        QTest::newRow("= text exact") << int(dpString) << "="
                                      << "abc"
                                      << "abc" << true;
        QTest::newRow("= text case") << int(dpString) << "="
                                     << "ABC"
                                     << "abc" << false;
        // The two values differ only in the fourth decimal, so rounding to two or three places
        // would make them equal and lose the match.
        QTest::newRow("> four decimals") << int(dpPrice) << ">"
                                         << "1.2501"
                                         << "1.25" << true;
        QTest::newRow("> equal") << int(dpPrice) << ">"
                                 << "1.25"
                                 << "1.25" << false;
        // A blank cell counts as 0 in a price column, so it is not different from 0.
        QTest::newRow("<> blank is 0") << int(dpPrice) << "<>"
                                       << " "
                                       << "0" << false;
        QTest::newRow("date <") << int(dpDate) << "<"
                                << "2026-01-02"
                                << "2026-02-01" << true;
        // An operator that is not known matches nothing, even when cell and content are the same.
        QTest::newRow("unknown operator") << int(dpString) << "like"
                                          << "a"
                                          << "a" << false;
    }
    void filterMatch()
    {
        QFETCH(int, kind);
        QFETCH(QString, op);
        QFETCH(QString, cell);
        QFETCH(QString, content);
        QTEST(GridFilter::FilterMatch(TDataTypePro(kind), op, cell, content), "match");
    }

    void badDateStopsWithTheRowsSoFar()
    {
        TStringExGrid g;
        // The third column is turned into a date column below. Its middle value x is no date,
        // while the rows on both sides would pass the condition.
        fill(g, {{"a", "1", "2026-01-05"}, {"b", "1", "x"}, {"c", "1", "2026-03-01"}});
        g.Column(cCode)->SetDataTypePro(dpDate);
        DialogScript dlg;
        dlg.expect("is not a valid date", Dialogs::IdOk);
        // the dialog stays open after the message; cancel then
        dlg.expectForm("表格过滤", [](QDialog *d) {
            auto *f = qobject_cast<TfrmGridFilter *>(d);
            f->ExGrid->SetCells(1, 1, "代码");
            f->ExGrid->SetCells(2, 1, ">");
            f->ExGrid->SetCells(3, 1, "2026-01-01");
            f->bbFilter->click();
            return int(f->result()); // not accepted: the dialog stayed
        });
        // With false the conditions come from the dialog, and the text argument is not the search.
        g.Filter(false, QString());
        // Row a passed before x stopped the run. Row c also lies after 2026-01-01 but was not
        // reached, so it is missing until the filter is emptied.
        QCOMPARE(names(g), QStringList({"a"}));
        g.Filter(true, QString()); // empty: every row back
        QCOMPARE(names(g), QStringList({"a", "b", "c"}));
        QVERIFY(dlg.allUsed());
    }

    void exportsFromTheMenu()
    {
        TempRoot root;
        TStringExGrid g;
        fill(g, kGoods);
        QStringList offered;
        // Takes the place of the desktop's program launcher and notes each path. The opener is set
        // for all grids and holds a local list by reference, so it must be taken out again before
        // the function ends.
        GridExport::SetDesktopOpener([&](const QString &f) {
            offered << f;
            return true;
        });
        action(g, "HMenuItem3")->trigger();
        action(g, "HMenuItem4")->trigger();
        DialogScript dlg;
        const QString html = root.file("表.htm");
        // The third argument is the file name given as the answer to the save dialog. The two
        // exports above choose their names themselves and ask nothing.
        dlg.expect("导出到HTML", Dialogs::IdOk, html);
        action(g, "HMenuItem5")->trigger();
        dlg.expect("不能建立文件", Dialogs::IdOk);
        QVERIFY(!g.ExportToHtml(root.file("no/such/dir/x.htm")));
        GridExport::SetDesktopOpener({});
        // Two menu exports and the HTML file make three. The export into the missing folder failed
        // before anything was offered for opening.
        QCOMPARE(offered.size(), 3);
        QVERIFY(offered[0].endsWith(".odt") && QFile::exists(offered[0]));
        QVERIFY(offered[1].endsWith(".xlsx") && QFile::exists(offered[1]));
        QCOMPARE(offered[2], html);
        QVERIFY(QFile(html).size() > 0);
        // These two files were written under names the test did not choose, so it deletes them
        // itself.
        QFile::remove(offered[0]);
        QFile::remove(offered[1]);
        QVERIFY(dlg.allUsed());
    }

    // An export whose file cannot be opened says so instead of passing in silence; a file that was
    // written but that nothing on the machine opens is no error: the message says where it is.
    void shellOpenFailuresAreShown_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("openerWorks");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("ok");
        QTest::newRow("opened") << "表.htm" << true << "" << true;
        QTest::newRow("no file") << "无此文件.htm" << true << "错误:没有找到文件" << false;
        QTest::newRow("no folder") << "no/such/dir/x.htm" << true << "错误: 目录错误" << false;
        // The file exists but no program takes it: a message is due, yet the result stays true.
        QTest::newRow("no program for it") << "表.htm" << false << "导出完成,文件保存在:" << true;
    }
    void shellOpenFailuresAreShown()
    {
        QFETCH(QString, file);
        QFETCH(bool, openerWorks);
        QFETCH(QString, message);
        QFETCH(bool, ok);
        TempRoot root;
        QFile made(root.file(QStringLiteral("表.htm")));
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        const QString path = root.file(file);
        QStringList opened;
        GridExport::SetDesktopOpener([&](const QString &f) {
            opened << f;
            return openerWorks;
        });
        DialogScript dlg;
        if (!message.isEmpty())
            dlg.expect(message, Dialogs::IdOk);
        QCOMPARE(OpenWithShell(path), ok);
        GridExport::SetDesktopOpener({});
        QVERIFY(dlg.allUsed());
        // The opener is asked only for a file that exists; for a missing file or folder the error
        // is told without trying.
        QCOMPARE(opened.size(), QFile::exists(path) ? 1 : 0);
        // What follows applies only to the row whose opener fails; its message text is used once
        // more for the grid export.
        if (openerWorks)
            return;
        QVERIFY(dlg.seen().first().contains(QDir::toNativeSeparators(path)));
        QVERIFY(dlg.seen().first().startsWith(QStringLiteral("消息|")));
        QCOMPARE(ShellOpenErrorText(ShellOpenError::Other, path), QStringLiteral("执行") + path + "出错！");

        // The exports end the same way: the HTML file written and its place told.
        TStringExGrid g;
        fill(g, kGoods);
        GridExport::SetDesktopOpener([](const QString &) { return false; });
        dlg.expect(message, Dialogs::IdOk);
        QVERIFY(g.ExportToHtml(path));
        GridExport::SetDesktopOpener({});
        QVERIFY(dlg.allUsed());
        QVERIFY(QFile(path).size() > 0);
    }

    void columnSetupHidesAndShows()
    {
        TempRoot root;
        TStringExGrid g;
        fill(g, kGoods);
        g.SetupName = "G";
        g.Column(cName)->IsFixedVisible = true;
        DialogScript dlg;
        dlg.expectForm("自定义表格列", [](QDialog *d) {
            auto *f = qobject_cast<TfrmGridCustom *>(d);
            TStringExGrid *cg = f->CustomGrid;
            // Columns of the setup grid are looked up by name: GridCol2 holds the caption,
            // GridCol3 the shown flag. Its rows stand for the grid's columns, row 1 for 名称 and row
            // 2 for 数量.
            const int shown = cg->IndexOfColName("GridCol3");
            // layout 一: the fixed-visible 名称 cannot be hidden, 数量 can
            cg->FocusCell(shown, 1);
            const bool fixedLocked = cg->IsReadOnly();
            cg->FocusCell(shown, 2);
            if (!fixedLocked || cg->IsReadOnly())
                return 0;
            cg->SetCells(cg->IndexOfColName("GridCol2"), 2, "件数");
            cg->SetCells(shown, 2, "0");
            f->sbSave->click();
            return int(f->result());
        });
        action(g, "HMenuItem10")->trigger();
        QVERIFY(dlg.allUsed());
        const int qty = g.PositionOfColIndex(cQty);
        // A hidden column has a negative width and keeps its ColIndex, by which it can still be
        // found.
        QVERIFY(g.ColWidths(qty) < 0);
        QCOMPARE(g.Column(qty)->Caption(), QString("件数"));
        QVERIFY(g.SetupChanged);
        QSettings ini(ColCustom::FileName(), QSettings::IniFormat);
        QCOMPARE(ini.value("MasterSetup/G").toInt(), 0);
        // One flag per column. The single 0 belongs to 数量 but stands last instead of third, so
        // flags must be matched through the stored column indexes and not by place.
        QCOMPARE(ini.value("G_0/ColVisibe").toStringList().join(","), QString("1,1,1,0"));

        // "全部显示" brings it back; "恢复配置" answered with Cancel changes nothing
        dlg.expect("恢复配置要退出当前窗口才能生效", Dialogs::IdCancel);
        dlg.expectForm("自定义表格列", [](QDialog *d) {
            auto *f = qobject_cast<TfrmGridCustom *>(d);
            f->sbRevert->click();
            // After Cancel the dialog must not count as restored; it stays usable, and the two
            // clicks below go on with it.
            if (f->Restored())
                return 0;
            f->sbAllVisible->click();
            f->sbSave->click();
            return int(f->result());
        });
        g.ShowColumnSetup();
        QVERIFY(g.ColWidths(g.PositionOfColIndex(cQty)) > 0);
        QVERIFY(dlg.allUsed());
        QVERIFY(!g.SetupReverted);
    }

    void columnSetupLayoutsAndRevert()
    {
        TempRoot root;
        TStringExGrid g;
        fill(g, kGoods);
        g.SetupName = "G";
        g.Column(cCode)->SetCaption("编码");
        g.HideColumn(g.PositionOfColIndex(cCode));
        // The style picks the layout that SaveColSetup writes: number 3 gets the caption 编码 and
        // the hidden column.
        g.SetupStyle = 3;
        g.SaveColSetup();
        // The live grid goes back to layout 0 with the column shown and named 代码, so 编码 and 0 in
        // the dialog can only come from the stored layout 3.
        g.SetupStyle = 0;
        g.ShowColumn(g.PositionOfColIndex(cCode));
        g.Column(g.PositionOfColIndex(cCode))->SetCaption("代码");
        DialogScript dlg;
        // choosing layout 四 reads its names and shown flags; there every column may be hidden
        dlg.expectForm("自定义表格列", [](QDialog *d) {
            auto *f = qobject_cast<TfrmGridCustom *>(d);
            f->cbxColSetup->setCurrentIndex(3);
            // Setting the index from code does not send the combo's activated signal as a user's
            // choice would, so the dialog is told directly.
            f->LayoutChosen(3);
            TStringExGrid *cg = f->CustomGrid;
            // GridCol4 holds the column index. The row is searched by it, since a hidden column
            // need not be in its usual place.
            const int row = cg->FindRowByText(cg->IndexOfColName("GridCol4"), QString::number(cCode));
            if (cg->Cells(cg->IndexOfColName("GridCol2"), row) != "编码" ||
                cg->Cells(cg->IndexOfColName("GridCol3"), row) != "0")
                return 0;
            f->sbSave->click();
            return 1;
        });
        g.ShowColumnSetup();
        QVERIFY(dlg.allUsed());
        // Saving in the dialog also makes the chosen layout the grid's current one, and its hidden
        // column takes effect at once.
        QCOMPARE(g.SetupStyle, 3);
        QVERIFY(g.ColWidths(g.PositionOfColIndex(cCode)) < 0);
        // "恢复配置" confirmed: defaults shown, columns back in order, no more saving
        dlg.expect("恢复配置要退出当前窗口才能生效", Dialogs::IdOk);
        dlg.expectForm("自定义表格列", [](QDialog *d) {
            qobject_cast<TfrmGridCustom *>(d)->sbRevert->click();
            return 1;
        });
        g.ShowColumnSetup();
        QVERIFY(g.SetupReverted);
        // Position and ColIndex agree again for each data column, so the move caused by hiding has
        // been undone.
        for (int p = 1; p < g.ColCount(); ++p)
            QCOMPARE(g.Column(p)->ColIndex, p);
        QVERIFY(dlg.allUsed());
    }

    void noSetupNameNoFile()
    {
        TempRoot root;
        {
            // The inner block ends the grid's life before the file is looked for, so anything
            // written on destruction would be seen.
            TStringExGrid g;
            fill(g, kGoods);
            g.ShowColumnSetup(); // nothing shown (DialogScript would fail on any dialog)
            // Marks the setup as changed, so that the empty name alone has to keep a file from
            // being written.
            g.SetupChanged = true;
        }
        QVERIFY(!QFile::exists(ColCustom::FileName()));
    }
};

QUELBO_TEST_MAIN(TestBgridDialogs)
#include "test_bgrid_dialogs.moc"
