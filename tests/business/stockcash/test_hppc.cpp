// The stock-take against the demo shop: a scope made from the category tree, counts typed, taken
// from the book by double click and saved as a draft, the scope adjusted with the counts kept and
// the tree restored, the stock-take finished; a refused draft that stops the finish; unsaved counts
// that the close check sees; the plain steps (tree texts, goods state, packets, search).
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "dialogs.h"
#include "gridrows.h"
#include "hppcsteps.h"
#include "hppcunit.h"
#include "pageregistry.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorlistid.h"
#include "rights.h"
#include "stockcashpages.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tmscanmsg.h"
#include "tradeedits.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>

namespace {
// Searches the whole tree depth first for the node whose NodeSel is Id. The invisible root is only
// the starting point and is never compared. The result is null when no node matches.
QTreeWidgetItem *nodeOf(TQorTreeCheck *Tree, int Id)
{
    QTreeWidgetItem *found = nullptr;
    // The walk is a std::function because a lambda cannot call itself by name. Testing found in
    // the loop condition makes every open level stop as soon as one of them has a match.
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *n) {
        for (int i = 0; i < n->childCount() && !found; ++i) {
            if (NodeSel(n->child(i)) == Id)
                found = n->child(i);
            else
                walk(n->child(i));
        }
    };
    walk(Tree->invisibleRootItem());
    return found;
}

// Stands in for a click on an action cell of the stock-take list by calling the grid's select
// handler directly, with no mouse event and no need for the row to be in view.
void clickList(THPPCForm &F, const QString &Col, int Row)
{
    bool can = true;
    F.QorExGrid1->OnSelectCell(F.QorExGrid1, F.QorExGrid1->IndexOfColName(Col), Row, can);
    // The handler has to turn can to false: the click starts an action and must not leave the cell
    // selected. A failing check here returns from this helper only, so the calling test still runs
    // on.
    QVERIFY(!can);
}

// The user's click into a goods check cell.
void toggleGoods(THPPCForm &F, int Row)
{
    TQorExGrid *g = F.QorExGrid2;
    // The cell is flipped before the handler is called, so the handler finds the new value in the
    // grid, just as it would after a real click.
    g->SetCell(QStringLiteral("XZ"), Row,
               g->GetCell(QStringLiteral("XZ"), Row) == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"));
    F.QorExGrid2CheckClick(Row);
}

// Puts a count into the grid without opening an editor, then raises the value change and the
// column calculation in that order. typeIntoCell is the counterpart that goes through real mouse
// and key events.
void typeCount(THPPCForm &F, int Row, const QString &Text)
{
    TQorExGrid *g = F.QorExGrid3;
    g->SetCell(QStringLiteral("SJKC"), Row, Text);
    g->CellValueChange(g, g->IndexOfColName(QStringLiteral("SJKC")), Row);
    g->OnColumnJJS(g, g->IndexOfColName(QStringLiteral("SJKC")), Row);
}
// A click into a grid cell, the text typed there and Enter, as the counter does it.
void typeIntoCell(TQorExGrid *G, const QString &Col, int Row, const QString &Text)
{
    const QRect r = G->CellRect(G->IndexOfColName(Col), Row);
    // An empty rectangle means the cell is not on view; its centre would send the click somewhere
    // else, so the helper stops here and names the column.
    QVERIFY2(!r.isEmpty(), qPrintable(Col));
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, r.center());
    // The keys go to whatever has the focus after the click, which may be the cell's editor and
    // not the grid itself. The focus is asked for again before Enter in case it moved while
    // typing.
    QTest::keyClicks(QApplication::focusWidget(), Text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// A click on the check box of a tree node.
void clickCheckBox(QTreeWidget *T, QTreeWidgetItem *N)
{
    // The node is scrolled into view first, since the rectangle read below is in viewport
    // coordinates and a click outside the viewport would miss it.
    T->scrollToItem(N);
    QStyleOptionViewItem opt;
    opt.initFrom(T->viewport());
    opt.rect = T->visualItemRect(N);
    // The style works out a place for the check box only if the option says the item has one. The
    // text and the display flag are set too, because they take part in the same layout.
    opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    opt.text = N->text(0);
    const QRect box = T->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, T);
    QTest::mouseClick(T->viewport(), Qt::LeftButton, {}, box.center());
}

// Collects the names of the ticked goods from the filled lines, which count from 1 to LineCount.
// The list is sorted by character code, so expected lists must be written in that order, whatever
// the order in the grid.
QStringList tickedGoods(TQorExGrid *G)
{
    QStringList out;
    for (int r = 1; r <= G->LineCount; ++r)
        if (G->GetCell(QStringLiteral("XZ"), r) == QLatin1String("1"))
            out << G->GetCell(QStringLiteral("MC"), r);
    out.sort();
    return out;
}
} // namespace

// All tests share the one shop session, and Qt Test runs the slots in the order they are declared.
// Stock-takes made by one test are therefore still in the shop for the next, which matters for
// document numbers and book quantities.
class TestHPPC : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;

    // Returns the first row with its columns joined by tabs. With no rows, value(0) gives an empty
    // string, so a missing record shows as a failed comparison and not as a crash.
    QString one(const QString &sql) { return s->shopRows(sql).value(0); }
    // The running number is padded to five digits, so number(1) is PC, then today's date, then
    // 00001.
    QString number(int n) { return QStringLiteral("PC%1%2").arg(today()).arg(n, 5, 10, QLatin1Char('0')); }

    // A new stock-take of the main branch, counted by 王小明, over the checked categories.
    QString makeStockTake(THPPCForm &F, const QList<int> &Categories)
    {
        // The script has to exist before the save button is clicked, because the message comes up
        // during that click and is answered from here.
        DialogScript dialogs;
        dialogs.expect(QStringLiteral("保存成功,点击【输入】进行盘存操作!"), Dialogs::IdOk);
        F.bsSkinSpeedButton10->click();
        // QCOMPARE contains a plain return on failure, which does not compile in a function that
        // returns a QString. The lambda takes that return, so a wrong page is recorded as a
        // failure while the helper itself goes on.
        [&] { QCOMPARE(F.PageControl->currentIndex(), 1); }();
        // The 3 is the id stored with the name; countAdjustAndFinish reads it back from RYBID.
        TradeEdits::TakeItem(F.QorLabeledYWY, QStringLiteral("王小明"), 3);
        for (int id : Categories)
            nodeOf(F.QorTreeCheck1, id)->setCheckState(0, Qt::Checked); // the user's click
        // Saving is what fills DocNo, so the number can be read only after this click.
        F.SpeedButtonPOST->click();
        return F.DocNo;
    }

private slots:
    void initTestCase()
    {
        // The session comes first and is checked before anything else is set up, since every later
        // step works against its shop.
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        DataForm->UserName = QStringLiteral("系统管理员");
        DataForm->DefaultWarehouseId = 1;
        DataForm->DefaultWarehouseName = QStringLiteral("总店");
        RightsKind = QStringLiteral("2");
        FirstBizDateCache = 0;
        // The registry is emptied before registering, so that it holds the stock and cash pages
        // alone.
        PageRegistry::Clear();
        RegisterStockCashPages();
    }

    void cleanupTestCase()
    {
        // The forms go while the registry and the shop session still exist; the session is
        // released last.
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
        s.reset();
    }

    void docksByCaption()
    {
        // Looks the page up by its caption among the business pages. The form reached through the
        // entry belongs to the registry and is freed in cleanupTestCase, whereas the other tests
        // build their own form on the stack.
        const PageEntry *e = PageRegistry::Find(PageTable::Business, QStringLiteral("盘存"));
        QVERIFY(e);
        QCOMPARE(e->Form()->objectName(), QStringLiteral("HPPCForm"));
        QVERIFY(e->FirstPage);
    }

    // Takes one stock-take through its whole life. PageControl tells where the form is: page 0 is
    // the list, page 1 the scope and page 2 the counting.
    void countAdjustAndFinish()
    {
        TipWatch tips;
        THPPCForm f;
        f.resize(1100, 600);
        f.show();
        // Cell positions and the picture grabbed at the end depend on a window that is really laid
        // out and painted.
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.PageControl->currentIndex(), 0);

        // the scope: the food category checked in the tree
        const QString no = makeStockTake(f, {3});
        // This holds only for the first stock-take of the session, so a test that creates one must
        // not be placed before this one.
        QCOMPARE(no, number(1));
        // A category is stored as id-state. 3-2 is category 3 in state 2, fully checked, and 14
        // and 15 are its two goods, the milk and the water.
        QCOMPARE(one(QStringLiteral("SELECT ML_ML,ML_ID FROM ZC_PC_ML WHERE DJID='%1'").arg(no)),
                 QStringLiteral("3-2\t14,15"));
        QCOMPARE(one(QStringLiteral("SELECT CKA,RYB,RYBID,IsOver FROM DANJU WHERE DJID='%1'").arg(no)),
                 QStringLiteral("1\t王小明\t3\t0"));
        QCOMPARE(f.PageControl->currentIndex(), 0);
        QVERIFY(!f.QorLabeledWLDW->isEnabled());
        TQorExGrid *list = f.QorExGrid1;
        // A row below 1 means the document is not in the list, so the row is checked before its
        // cells are read.
        int row = rowOf(list, QStringLiteral("DJID"), no);
        QVERIFY(row > 0);
        QCOMPARE(list->GetCell(QStringLiteral("HP"), row), QStringLiteral("调整"));
        QCOMPARE(list->GetCell(QStringLiteral("MX"), row), QStringLiteral("输入"));

        // counting: the water typed, the milk taken from the book by double click
        clickList(f, QStringLiteral("MX"), row);
        QCOMPARE(f.PageControl->currentIndex(), 2);
        QCOMPARE(f.LabelDJID->text(), QStringLiteral("单据号:") + no);
        TQorExGrid *g = f.QorExGrid3;
        const int milk = rowOf(g, QStringLiteral("MC"), QStringLiteral("婴儿奶粉"));
        const int water = rowOf(g, QStringLiteral("MC"), QStringLiteral("矿泉水"));
        QVERIFY(milk > 0 && water > 0);
        QCOMPARE(g->GetCellFloat(QStringLiteral("ZMKC"), milk), 20.0);
        QCOMPARE(g->GetCellFloat(QStringLiteral("ZMKC"), water), 240.0);
        // With nothing typed yet there is no draft to save, so the button starts disabled and
        // comes on with the first changed count.
        QVERIFY(!f.bsSkinSpeedButtonPostF->isEnabled());
        typeCount(f, water, QStringLiteral("236"));
        // The difference is count minus book: 236 - 240 gives -4.
        QCOMPARE(g->GetCell(QStringLiteral("CY"), water), QStringLiteral("-4"));
        QVERIFY(f.bsSkinSpeedButtonPostF->isEnabled());
        // While counts are unsaved, the finish button also says that it will save them.
        QCOMPARE(f.bsSkinSpeedButtonOver->text(), QStringLiteral("保存并完成盘存"));
        // unsaved counts: the main window's close check asks
        QVERIFY(f.Modified);
        // The double click copies the book quantity into the count, so 20 counted against 20
        // booked leaves a difference of 0.
        f.CountDoubleClick(milk);
        QCOMPARE(g->GetCell(QStringLiteral("SJKC"), milk), QStringLiteral("20"));
        QCOMPARE(g->GetCell(QStringLiteral("CY"), milk), QStringLiteral("0"));
        QVERIFY(f.PostCountDraft());
        QCOMPARE(s->shopRows(QStringLiteral("SELECT ML_ID,SJKC FROM ZC_PC WHERE DJID='%1' ORDER BY ML_ID").arg(no)),
                 QStringList({QStringLiteral("14\t20"), QStringLiteral("15\t236")}));
        QVERIFY(!f.bsSkinSpeedButtonPostF->isEnabled());
        // A stored draft clears the line's change mark along with the form's Modified;
        // refusedDraftStopsTheFinish checks that a failed one leaves both set.
        QCOMPARE(g->GetCell(QStringLiteral("IsChange"), water), QStringLiteral("0"));
        QVERIFY(!f.Modified);

        // the search: code, name or model, the next match, then from the top again
        f.QorLabeledEdit1->setText(QStringLiteral("6903"));
        f.FindCountLine();
        QCOMPARE(g->Row(), 1);
        f.FindCountLine();
        QCOMPARE(g->Row(), 2);
        f.FindCountLine();
        QCOMPARE(tips.tips.last(), QStringLiteral("已到最后,未找到匹配的行"));
        QVERIFY(f.LastFindText.isEmpty());
        f.bsSkinSpeedButton12->click();
        QCOMPARE(f.PageControl->currentIndex(), 0);

        // adjusting: the milk dropped, the earphones added; the water keeps its count
        row = rowOf(list, QStringLiteral("DJID"), no);
        clickList(f, QStringLiteral("HP"), row);
        QCOMPARE(f.PageControl->currentIndex(), 1);
        QVERIFY(!f.NewScope);
        // Node states are 1 for unchecked, 2 for checked and 3 for partly checked. Category 3
        // comes back as 2 because both of its goods are in the scope.
        QCOMPARE(TQorTreeCheck::NodeState(nodeOf(f.QorTreeCheck1, 3)), 2);
        QCOMPARE(f.ChosenGoods->Count(), 2);
        // Making a category current loads its goods into the grid; toggleGoods below needs the
        // wanted line to be there.
        f.QorTreeCheck1->setCurrentItem(nodeOf(f.QorTreeCheck1, 3));
        QCOMPARE(f.QorExGrid2->LineCount, 2);
        toggleGoods(f, rowOf(f.QorExGrid2, QStringLiteral("MC"), QStringLiteral("婴儿奶粉")));
        // One of the two goods is left in the scope, so the category falls from 2 to 3.
        QCOMPARE(TQorTreeCheck::NodeState(nodeOf(f.QorTreeCheck1, 3)), 3);
        f.QorTreeCheck1->setCurrentItem(nodeOf(f.QorTreeCheck1, 1));
        toggleGoods(f, rowOf(f.QorExGrid2, QStringLiteral("MC"), QStringLiteral("蓝牙耳机")));
        // Both categories now have only some of their goods chosen, hence state 3 for each.
        // Category 2 is unchecked and is left out of the text.
        QCOMPARE(HPPCSteps::CheckedCategories(f.QorTreeCheck1), QStringLiteral("3-3,1-3"));
        {
            DialogScript dialogs;
            dialogs.expect(QStringLiteral("保存成功"), Dialogs::IdOk);
            f.SpeedButtonPOST->click();
            QVERIFY(dialogs.allUsed());
        }
        // Item 14 has lost its line, 11 is new with a book of 30 and no count yet, and 15 still
        // has the 236 saved before. Saving a scope must not rebuild the lines that stay in it.
        QCOMPARE(
            s->shopRows(QStringLiteral("SELECT ML_ID,ZMKC,SJKC FROM ZC_PC WHERE DJID='%1' ORDER BY ML_ID").arg(no)),
            QStringList({QStringLiteral("11\t30\t"), QStringLiteral("15\t240\t236")}));
        QCOMPARE(one(QStringLiteral("SELECT ML_ML FROM ZC_PC_ML WHERE DJID='%1'").arg(no)), QStringLiteral("3-3,1-3"));
        // reopened: the tree comes back as it was left
        row = rowOf(list, QStringLiteral("DJID"), no);
        clickList(f, QStringLiteral("HP"), row);
        QCOMPARE(TQorTreeCheck::NodeState(nodeOf(f.QorTreeCheck1, 3)), 3);
        QCOMPARE(TQorTreeCheck::NodeState(nodeOf(f.QorTreeCheck1, 1)), 3);
        // Category 2 was never touched and must not pick up a state from its neighbours.
        QCOMPARE(TQorTreeCheck::NodeState(nodeOf(f.QorTreeCheck1, 2)), 1);
        f.bsSkinSpeedButtonCancel->click();

        // finishing
        row = rowOf(list, QStringLiteral("DJID"), no);
        clickList(f, QStringLiteral("MX"), row);
        {
            DialogScript dialogs;
            // Finishing cannot be undone, so the form asks first, and OK is the answer that lets
            // it go on.
            dialogs.expect(QStringLiteral("完成盘存后将不能修改"), Dialogs::IdOk);
            f.bsSkinSpeedButtonOver->click();
        }
        QCOMPARE(one(QStringLiteral("SELECT IsOver FROM DANJU WHERE DJID='%1'").arg(no)), QStringLiteral("1"));
        QVERIFY(f.CountFinished);
        QVERIFY(!f.bsSkinSpeedButtonOver->isEnabled());
        f.bsSkinSpeedButton12->click();
        row = rowOf(list, QStringLiteral("DJID"), no);
        // The same two cells change their words once the document is finished: the scope cell
        // shows that it is done and the count cell offers viewing only.
        QCOMPARE(list->GetCell(QStringLiteral("HP"), row), QStringLiteral("完成"));
        QCOMPARE(list->GetCell(QStringLiteral("MX"), row), QStringLiteral("查询"));
        // The scope cell of a finished document still takes the click, but answers with a tip and
        // stays on the list page.
        clickList(f, QStringLiteral("HP"), row);
        QCOMPARE(tips.tips.last(), QStringLiteral("盘存单已完成,不能增减修改货品!"));
        QCOMPARE(f.PageControl->currentIndex(), 0);
        QVERIFY(grabNotBlank(&f, QStringLiteral("hppc_list")));
    }

    // A line nobody counted stays empty in the grid and NULL on the server, with no difference; a
    // typed 0 is a count.
    void uncountedLinesStayEmpty()
    {
        THPPCForm f;
        f.resize(1100, 600);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QString no = makeStockTake(f, {3});
        QVERIFY(no.startsWith(QStringLiteral("PC")));
        // The lines are created with the scope, before any counting, so both must start as NULL
        // and not as 0.
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ZC_PC WHERE DJID='%1' AND SJKC IS NULL").arg(no)),
                 QStringLiteral("2"));
        clickList(f, QStringLiteral("MX"), rowOf(f.QorExGrid1, QStringLiteral("DJID"), no));
        TQorExGrid *g = f.QorExGrid3;
        const int milk = rowOf(g, QStringLiteral("MC"), QStringLiteral("婴儿奶粉"));
        const int water = rowOf(g, QStringLiteral("MC"), QStringLiteral("矿泉水"));
        QVERIFY(milk > 0 && water > 0);
        for (int r : {milk, water}) {
            // An empty difference matters as much as an empty count: showing minus the book here
            // would make an uncounted line look like missing stock.
            QCOMPARE(g->GetCell(QStringLiteral("SJKC"), r), QString());
            QCOMPARE(g->GetCell(QStringLiteral("CY"), r), QString());
        }
        // the book is what earlier finished stock-takes left, so the count is typed against it
        const int waterBook = int(g->GetCellFloat(QStringLiteral("ZMKC"), water));
        const int milkBook = int(g->GetCellFloat(QStringLiteral("ZMKC"), milk));
        // The count is taken from the book so that the difference is -4 whatever the book holds; a
        // book of 236, for example, gives a typed count of 232.
        const QString waterCount = QString::number(waterBook - 4);
        typeIntoCell(g, QStringLiteral("SJKC"), water, waterCount);
        QCOMPARE(g->GetCell(QStringLiteral("SJKC"), water), waterCount);
        QCOMPARE(g->GetCell(QStringLiteral("CY"), water), QStringLiteral("-4"));
        QCOMPARE(g->GetCell(QStringLiteral("CY"), milk), QString());
        QTest::mouseClick(f.bsSkinSpeedButtonPostF, Qt::LeftButton);
        // COALESCE turns NULL into a dash, so that an uncounted line can be told apart from an
        // empty text or a 0 in the compared rows.
        QCOMPARE(s->shopRows(QStringLiteral("SELECT ML_ID,COALESCE(SJKC,'-') FROM ZC_PC WHERE DJID='%1' ORDER BY "
                                            "ML_ID")
                                 .arg(no)),
                 QStringList({QStringLiteral("14\t-"), QStringLiteral("15\t") + waterCount}));

        typeIntoCell(g, QStringLiteral("SJKC"), milk, QStringLiteral("0"));
        // A typed 0 says that nothing was found on the shelf, so the difference is minus the whole
        // book quantity, unlike the empty difference of an uncounted line.
        QCOMPARE(g->GetCell(QStringLiteral("CY"), milk), QString::number(-milkBook));
        QTest::mouseClick(f.bsSkinSpeedButtonPostF, Qt::LeftButton);
        QCOMPARE(one(QStringLiteral("SELECT SJKC FROM ZC_PC WHERE DJID='%1' AND ML_ID=14").arg(no)),
                 QStringLiteral("0"));
        // reopened, the counts read as stored
        QTest::mouseClick(f.bsSkinSpeedButton12, Qt::LeftButton);
        clickList(f, QStringLiteral("MX"), rowOf(f.QorExGrid1, QStringLiteral("DJID"), no));
        QCOMPARE(g->GetCell(QStringLiteral("CY"), rowOf(g, QStringLiteral("MC"), QStringLiteral("婴儿奶粉"))),
                 QString::number(-milkBook));
    }

    // Counts typed as a counter types them, a number and Enter per line, by hand (100 ms a key) and
    // at a scanner's pace (8 ms a key), through the key detector the main window runs: each count
    // lands in its own line, Enter goes on to the next line's count, and the draft stores them as
    // typed. The book, the difference and the goods stay as they are whatever is typed there.
    void countsTypedWithEnter_data()
    {
        QTest::addColumn<int>("gap");
        QTest::newRow("by hand") << 100;
        QTest::newRow("scanner pace") << 8;
    }
    void countsTypedWithEnter()
    {
        QFETCH(int, gap);
        // The fake clock starts at the present time and moves only when the test advances it, so
        // the pace of the keys does not depend on how fast the machine is.
        FakeClock clock(Clock::now());
        TTMScanMsg detector;
        qApp->installEventFilter(&detector);
        // A failed check returns early, so the filter is removed by a guard. The guard is declared
        // after the detector and is therefore destroyed before it.
        auto unhook = qScopeGuard([&detector] { qApp->removeEventFilter(&detector); });
        THPPCForm f;
        f.resize(1100, 600);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Two categories with two goods each give the four lines the test counts.
        const QString no = makeStockTake(f, {2, 3});
        clickList(f, QStringLiteral("MX"), rowOf(f.QorExGrid1, QStringLiteral("DJID"), no));
        TQorExGrid *g = f.QorExGrid3;
        QCOMPARE(g->LineCount, 4);
        // The book quantities are noted before any typing, so that they can be compared with the
        // grid afterwards.
        QStringList book;
        for (int r = 1; r <= 4; ++r)
            book << g->GetCell(QStringLiteral("ZMKC"), r);
        // Sends one key, as a character if Ch is set and otherwise by its key code, then moves the
        // clock on by the gap. The next key thus arrives 100 ms or 8 ms later, with pending events
        // handled in between.
        auto press = [&](QWidget *On, int Key, char Ch) {
            if (Ch)
                QTest::keyClick(On, Ch);
            else
                QTest::keyClick(On, Qt::Key(Key));
            clock.advance(gap);
            QCoreApplication::processEvents();
        };
        // Lets a full second pass in five steps of 200 ms, handling events after each, so that
        // anything waiting for a pause in the keys is done before the cells are read.
        auto settle = [&] {
            for (int i = 0; i < 5; ++i) {
                clock.advance(200);
                QCoreApplication::processEvents();
            }
        };

        // typed into the book, the difference or a goods cell: nothing changes
        for (const char *col : {"ZMKC", "CY", "TM", "MC"}) {
            const int c = g->IndexOfColName(QLatin1String(col));
            const QString before = g->GetCell(QLatin1String(col), 2);
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(c, 2).center());
            for (char k : {'7', '7'})
                press(QApplication::focusWidget(), 0, k);
            press(QApplication::focusWidget(), Qt::Key_Return, 0);
            settle();
            QCOMPARE(g->GetCell(QLatin1String(col), 2), before);
        }

        const int count = g->IndexOfColName(QStringLiteral("SJKC"));
        // This is the only click before the four counts. Each Enter has to move to the next line
        // by itself, or the later counts would end up in the wrong one.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(count, 1).center());
        QStringList carets;
        // The four values differ, so a count that lands in another line is noticed. 13 has two
        // digits, which shows that the digits of one count stay together.
        const QStringList counts{QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("13")};
        for (const QString &typed : counts) {
            for (const QChar ch : typed)
                press(QApplication::focusWidget(), 0, ch.toLatin1());
            press(QApplication::focusWidget(), Qt::Key_Return, 0);
        }
        settle();
        for (int r = 1; r <= 4; ++r) {
            QCOMPARE(g->GetCell(QStringLiteral("SJKC"), r), counts[r - 1]);
            QCOMPARE(g->GetCell(QStringLiteral("ZMKC"), r), book[r - 1]);
            QCOMPARE(g->GetCellFloat(QStringLiteral("CY"), r), counts[r - 1].toDouble() - book[r - 1].toDouble());
        }
        // Enter on the last line must not write anything into the row below it.
        QCOMPARE(g->GetCell(QStringLiteral("SJKC"), 5), QString());

        // Enter after a count by hand: on to the next line's count
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(count, 2).center());
        press(QApplication::focusWidget(), Qt::Key_Return, 0);
        settle();
        QCOMPARE(g->Row(), 3);
        QCOMPARE(g->Col(), count);

        QTest::mouseClick(f.bsSkinSpeedButtonPostF, Qt::LeftButton);
        QStringList stored, typed;
        // The expected rows are built from the line ids in the grid, in the same id, tab, count
        // form that shopRows returns.
        for (int r = 1; r <= 4; ++r)
            typed << g->GetCell(QStringLiteral("ID"), r) + QLatin1Char('\t') + counts[r - 1];
        for (const QString &row :
             s->shopRows(QStringLiteral("SELECT ID,SJKC FROM ZC_PC WHERE DJID='%1' ORDER BY ID").arg(no)))
            stored << row;
        // The query orders by id as the server sees it and the grid has its own order. Sorting
        // both lists as text makes the comparison independent of either.
        typed.sort();
        stored.sort();
        QCOMPARE(stored, typed);
    }

    // The count page shows the whole date of the stock-take, in a narrow window too.
    void countDateShownWhole()
    {
        THPPCForm f;
        // 800 pixels is narrower than the 1100 used by most of these tests, which is where a date
        // field would first run out of room.
        f.resize(800, 600);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QString no = makeStockTake(f, {3});
        clickList(f, QStringLiteral("MX"), rowOf(f.QorExGrid1, QStringLiteral("DJID"), no));
        TQorLabeledEdit *date = f.QorLabeledDJRQF;
        QVERIFY(date->text().endsWith(QStringLiteral("日")));
        QVERIFY(date->text().startsWith(QString::number(Clock::now().date().year())));
        // The width left for text is the contents rectangle less the text margins on both sides.
        // The drawn width of the date must not exceed it, or its end would be cut off.
        const int room = date->contentsRect().width() - date->textMargins().left() - date->textMargins().right();
        QVERIFY2(date->fontMetrics().horizontalAdvance(date->text()) <= room,
                 qPrintable(QStringLiteral("%1 in %2 pixels").arg(date->text()).arg(room)));
    }

    // With every goods item listed (全部类别), ticking one category ticks its goods only.
    void tickingACategoryTicksItsGoodsOnly()
    {
        THPPCForm f;
        f.resize(1100, 600);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QTest::mouseClick(f.bsSkinSpeedButton10, Qt::LeftButton);
        QCOMPARE(f.PageControl->currentIndex(), 1);
        // A new scope starts with no category picked, and the grid then lists all six goods.
        QCOMPARE(f.QorExGrid2->LineCount, 6);
        QTreeWidgetItem *food = nodeOf(f.QorTreeCheck1, 3);
        QVERIFY(food);
        // A real click on the box is used because it may also reach the tree as a selection; the
        // goods list must still have six lines afterwards.
        clickCheckBox(f.QorTreeCheck1, food);
        QCOMPARE(TQorTreeCheck::NodeState(food), 2);
        QCOMPARE(f.QorExGrid2->LineCount, 6);
        QCOMPARE(tickedGoods(f.QorExGrid2), QStringList({QStringLiteral("婴儿奶粉"), QStringLiteral("矿泉水")}));
        QCOMPARE(f.ChosenGoods->Count(), 2);
        // a second category adds its own; unticking the first takes only its goods out
        clickCheckBox(f.QorTreeCheck1, nodeOf(f.QorTreeCheck1, 2));
        QCOMPARE(tickedGoods(f.QorExGrid2).size(), 4);
        clickCheckBox(f.QorTreeCheck1, food);
        // The order of the clicks matters: the first category is taken out while the second stays,
        // so a handler that clears every tick would fail here.
        QCOMPARE(tickedGoods(f.QorExGrid2), QStringList({QStringLiteral("纯棉T恤"), QStringLiteral("运动鞋")}));
        QCOMPARE(f.ChosenGoods->Count(), 2);
    }

    // Goods ticked with Space, by one click and by a double click are all chosen, each by one
    // gesture: the saved scope holds exactly the goods that show ticked; Space again, or a second
    // click later on, takes one out.
    void everyWayOfTickingCounts()
    {
        DialogScript dialogs;
        dialogs.expect(QStringLiteral("保存成功,点击【输入】进行盘存操作!"), Dialogs::IdOk);
        THPPCForm f;
        f.resize(1100, 600);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Key events go to the application's focus widget, which needs an active window.
        QApplication::setActiveWindow(&f);
        QTest::mouseClick(f.bsSkinSpeedButton10, Qt::LeftButton);
        QCOMPARE(f.PageControl->currentIndex(), 1);
        TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
        TQorExGrid *g = f.QorExGrid2;
        QVERIFY(g->LineCount >= 6);
        const int xz = g->IndexOfColName(QStringLiteral("XZ"));
        const auto ticked = [g](int Row) { return g->GetCell(QStringLiteral("XZ"), Row) == QLatin1String("1"); };
        // The focus is put on the tick cell first, and the key then goes to the widget that really
        // has the focus, be it the grid or an editor it opened.
        const auto space = [&](int Row) {
            g->setFocus();
            g->FocusCell(xz, Row);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        };
        space(1);
        QVERIFY(ticked(1));
        space(2);
        QVERIFY(ticked(2));
        // the mouse through the window, as the clerk's presses land (on the grid, or on the cell's
        // editor once it is open), a double click as the system delivers it
        const auto at = [&](int Row) { return g->viewport()->mapTo(&f, g->CellRect(xz, Row).center()); };
        QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, at(3));
        QVERIFY2(ticked(3), "one click on a closed cell");
        // A double click brings two presses. If each of them flipped the tick, the line would end
        // up unticked again, so a ticked line shows that the pair counts as one gesture.
        QTest::mouseDClick(f.windowHandle(), Qt::LeftButton, {}, at(5));
        QVERIFY2(ticked(5), "a double click on a closed cell");
        QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, at(4));
        QVERIFY2(ticked(4), "one click");
        // Two separate clicks on the same cell are two gestures, so the second takes the tick away
        // again.
        QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, at(4));
        QVERIFY2(!ticked(4), "a second click later on");
        g->FocusCell(xz, 6);
        QTest::mouseDClick(f.windowHandle(), Qt::LeftButton, {}, at(6));
        QVERIFY2(ticked(6), "a double click on the open cell");
        space(6);
        QVERIFY(!ticked(6));
        space(6);
        QVERIFY(ticked(6));
        QStringList shown;
        for (int r = 1; r <= g->LineCount; ++r)
            if (g->GetCell(QStringLiteral("XZ"), r) == QLatin1String("1"))
                shown << g->GetCell(QStringLiteral("ID"), r);
        QCOMPARE(shown.size(), 5);
        QVERIFY(!shown.contains(g->GetCell(QStringLiteral("ID"), 4)));
        QStringList chosen = f.ChosenGoods->IDs();
        chosen.sort();
        shown.sort();
        // The grid shows the ticks, but ChosenGoods holds the choice that gets saved. The two are
        // kept apart, so a gesture that reaches only one of them is caught here.
        QCOMPARE(chosen, shown);

        f.SpeedButtonPOST->click();
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(" / ")));
        // The ids are stored as one comma list. Empty parts are skipped so that an empty column
        // gives an empty list and not a list with one empty id.
        QStringList stored = one(QStringLiteral("SELECT ML_ID FROM ZC_PC_ML WHERE DJID='%1'").arg(f.DocNo))
                                 .split(QLatin1Char(','), Qt::SkipEmptyParts);
        stored.sort();
        QCOMPARE(stored, shown);
    }

    // A draft the server refuses stops the finish: the stock-take stays open, the counts marked.
    void refusedDraftStopsTheFinish()
    {
        THPPCForm f;
        f.show();
        const QString no = makeStockTake(f, {2});
        QVERIFY(no.startsWith(QStringLiteral("PC")));
        clickList(f, QStringLiteral("MX"), rowOf(f.QorExGrid1, QStringLiteral("DJID"), no));
        TQorExGrid *g = f.QorExGrid3;
        QCOMPARE(g->LineCount, 2);
        typeCount(f, 1, QStringLiteral("7"));
        // the line went away meanwhile (the stock-take adjusted elsewhere): LX=75 is refused
        s->shopRows(QStringLiteral("DELETE FROM ZC_PC WHERE ID=%1").arg(g->GetCell(QStringLiteral("ID"), 1)));
        DialogScript dialogs;
        dialogs.expect(QStringLiteral("数据提交错误！"), Dialogs::IdOk);
        f.bsSkinSpeedButtonOver->click();
        QVERIFY(dialogs.allUsed());
        // Finishing saves the draft first and goes on only if that worked. The document therefore
        // stays open, and the typed 7 keeps its change mark and can be saved again.
        QCOMPARE(one(QStringLiteral("SELECT IsOver FROM DANJU WHERE DJID='%1'").arg(no)), QStringLiteral("0"));
        QCOMPARE(g->GetCell(QStringLiteral("IsChange"), 1), QStringLiteral("1"));
        QVERIFY(f.bsSkinSpeedButtonPostF->isEnabled());
        QVERIFY(f.Modified);
    }

    void refusedScopes()
    {
        TipWatch tips;
        THPPCForm f;
        f.show();
        f.bsSkinSpeedButton10->click();
        f.SpeedButtonPOST->click();
        // The checks run in a fixed order, the counter before the goods, and stop at the first
        // that fails. The tips are read by position, so each refused save must add exactly one.
        QCOMPARE(tips.tips.value(0), QStringLiteral("请输入盘存人"));
        QVERIFY(f.SpeedButtonPOST->isEnabled());
        TradeEdits::TakeItem(f.QorLabeledYWY, QStringLiteral("王小明"), 3);
        f.SpeedButtonPOST->click();
        QCOMPARE(tips.tips.value(1), QStringLiteral("请选择盘存的货品"));
        // the root checks every goods item with movements in the branch, unchecking takes them out
        f.QorTreeCheck1->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(f.ChosenGoods->Count(), 6);
        QCOMPARE(TQorTreeCheck::NodeState(nodeOf(f.QorTreeCheck1, 2)), 2);
        f.QorTreeCheck1->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(f.ChosenGoods->Count(), 0);
    }

    void plainSteps()
    {
        // This test builds its own small tree and grid and uses no form, so the steps are checked
        // apart from the shop's data.
        TQorTreeCheck tree;
        QTreeWidgetItem *root = tree.AddStateNode(nullptr, QStringLiteral("全部类别"), 0);
        QTreeWidgetItem *a = tree.AddStateNode(root, QStringLiteral("A"), 1);
        QTreeWidgetItem *a1 = tree.AddStateNode(a, QStringLiteral("A1"), 11);
        tree.AddStateNode(a, QStringLiteral("A2"), 12);
        tree.AddStateNode(root, QStringLiteral("B"), 2);
        // no events from code; the parents follow
        int events = 0;
        tree.OnCascadeComplete = [&](QTreeWidgetItem *) { ++events; };
        // A1 is set to 2 and B to 3, while x is no number and is passed over. A2 stays unchecked,
        // so A and the root both work out as 3, partly checked.
        HPPCSteps::RestoreCategoryChecks(&tree, QStringLiteral("11-2,2-3,x-2"));
        QCOMPARE(events, 0);
        QCOMPARE(TQorTreeCheck::NodeState(a), 3);
        QCOMPARE(TQorTreeCheck::NodeState(root), 3);
        // Only nodes without children are listed, the last in the tree first, so A and the root do
        // not appear. B keeps its 3 although it has no child nodes.
        QCOMPARE(HPPCSteps::CheckedCategories(&tree), QStringLiteral("2-3,11-2"));
        // a user's click cascades down and raises the event once
        a->setCheckState(0, Qt::Checked);
        QCOMPARE(events, 1);
        QCOMPARE(TQorTreeCheck::NodeState(a1), 2);
        QCOMPARE(HPPCSteps::CheckedCategories(&tree), QStringLiteral("2-3,12-2,11-2"));

        TQorExGrid g;
        g.SetupColumns({"HH", "XZ", "TM", "MC", "GG", "DW"}, {"", "", "", "", "", ""}, {40, 40, 40, 40, 40, 40},
                       std::vector<int>(6, 1), {});
        g.EnsureColumn(QStringLiteral("ID"), g.ColCount());
        // Ten rows but only two filled lines: ticking both must give state 2 further down, so the
        // empty rows may not count as unticked goods.
        g.SetRowCount(10);
        g.SetLineCount(2);
        for (int r = 1; r <= 2; ++r) {
            g.SetCell(QStringLiteral("ID"), r, QString::number(r));
            g.SetCell(QStringLiteral("GG"), r, QStringLiteral("g%1").arg(r));
            g.SetCell(QStringLiteral("MC"), r, r == 1 ? QStringLiteral("abc") : QStringLiteral("ABC"));
        }
        // The result uses the same codes as the tree nodes: 1 with no line ticked, 3 with one of
        // the two and 2 with both.
        QCOMPARE(HPPCSteps::GoodsCheckState(&g), 1);
        g.SetCell(QStringLiteral("XZ"), 1, QStringLiteral("1"));
        QCOMPARE(HPPCSteps::GoodsCheckState(&g), 3);
        g.SetCell(QStringLiteral("XZ"), 2, QStringLiteral("1"));
        QCOMPARE(HPPCSteps::GoodsCheckState(&g), 2);
        QCOMPARE(HPPCSteps::FindLine(&g, QStringLiteral("ABC"), 1), 2); // case-sensitive
        QCOMPARE(HPPCSteps::FindLine(&g, QStringLiteral("bc"), 2), 0);

        // The search text is put into the SQL twice, once for the name and once for the document
        // number. The quote is doubled and the percent sign becomes [%], so O'N% is looked for
        // literally and cannot act as a wildcard.
        QCOMPARE(HPPCSteps::ListSql(20240101, 20240131, QStringLiteral("O'N%")),
                 QStringLiteral("SELECT RQA,DJID,RYB,ZY,(SELECT MC FROM ML_CK WHERE ID=CKA) CKMC,CKA,IsOver,Enabled "
                                "FROM DANJU WHERE DJID LIKE 'PC%' AND RQA BETWEEN 20240101 AND 20240131 AND (RYB LIKE "
                                "'%O''N[%]%' OR DJID LIKE '%O''N[%]%') ORDER BY RQA DESC,CreateDT DESC"));
        HPPCSteps::ScopeHeader h;
        h.DocNo = QStringLiteral("PC20240105");
        h.Goods = QStringLiteral("14,15");
        h.Categories = QStringLiteral("3-2");
        h.BranchName = QStringLiteral("总<店>");
        h.Branch = 1;
        h.CutOff = 20240105;
        h.Maker = QStringLiteral("系统管理员");
        h.MakerId = QStringLiteral("1");
        h.Counter = QStringLiteral("王小明");
        h.CounterId = 3;
        const QString p = HPPCSteps::ScopePacket(h);
        // The start and end of the packet are compared as whole strings, which fixes the field
        // names and their order as well as the values.
        QVERIFY(p.startsWith(QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><EDITFS>E</EDITFS>"
                                            "<DJID>PC20240105</DJID><ML_ID>14,15</ML_ID><ML_ML>3-2</ML_ML>")));
        QVERIFY(p.contains(QStringLiteral("<RQA>20240105</RQA><CKA>1</CKA>")));
        QVERIFY(p.endsWith(QStringLiteral("<RYBID>3</RYBID><FX>0</FX></REC></root>")));
        // The branch name contains angle brackets on purpose: they must be escaped in the packet,
        // or the name would be read as a tag of its own.
        QVERIFY(!p.contains(QStringLiteral("<店>")));
    }
};

// The moc include after this line is needed because the class with Q_OBJECT is defined in this
// source file and not in a header.
QUELBO_TEST_MAIN(TestHPPC)
#include "test_hppc.moc"
