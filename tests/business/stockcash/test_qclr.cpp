// The opening balances against the demo shop: the opening stock of a new branch saved as a draft,
// changed, kept across a category switch and finished; a partner's receivable and payable netted;
// an account's negative balance; the refusals that keep the page's edits; kept edits that stay
// with their branch; dirty pages that the close check sees; the plain steps.
#include "alphapanel.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "dialogs.h"
#include "gridrows.h"
#include "pageregistry.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qclrsteps.h"
#include "qclrunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorlistid.h"
#include "rights.h"
#include "shopserver.h"
#include "stockcashpages.h"
#include "testsupport.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {
// Searches depth first from the invisible root, so top-level nodes are covered as well. The loop
// condition also looks at found, which makes the outer levels stop as soon as an inner one has a
// hit. Gives null when no node has the id. The lambda is held in a std::function because it has to
// call itself.
QTreeWidgetItem *nodeOf(QTreeWidget *Tree, int Id)
{
    QTreeWidgetItem *found = nullptr;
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

// What the user types into a line: the cells, then the grid's change event.
void type(TQCLRForm &F, int Page, int Row, const QList<QPair<QString, QString>> &Cells)
{
    // Page counts from 1. The cells are written without an event, and the change event is then
    // raised once, for the column of the first pair, so Cells must not be empty. Values that
    // depend on each other are therefore passed together, such as 100 pieces at 0.8 with the
    // amount 80.
    TQorExGrid *g = F.GridOf(Page);
    for (const auto &[col, text] : Cells)
        g->SetCell(col, Row, text);
    g->CellValueChange(g, g->IndexOfColName(Cells.first().first), Row);
}

// Builds the batch text from the edits the page holds at this moment, with the user name and id
// that initTestCase sets. Page runs from 1 to 3 while Edits counts from 0. Calling it after a
// draft works because the saved lines are still kept there.
QString posted(TQCLRForm &F, int Page, bool Final = false)
{
    const QString no = Page == 1 ? F.FStockDocNo : Page == 2 ? F.FPartnerDocNo : F.FAccountDocNo;
    return QCLRSteps::BatchText(Page, Final, no, F.FBranchID, QStringLiteral("系统管理员"), QStringLiteral("1"),
                                *F.Edits[size_t(Page - 1)]);
}
} // namespace

// All tests share one session, and Qt Test runs the slots in the order they are declared. Later
// tests therefore meet the branches, drafts and settings left by earlier ones, so moving, removing
// or running one alone can change the numbers another expects.
class TestQCLR : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;

    // The first row of the result, with its columns joined by tabs, or an empty string when there
    // is no row.
    QString one(const QString &sql) { return s->shopRows(sql).value(0); }

private slots:
    void initTestCase()
    {
        // The session comes first: the lines below write to DataForm and insert into the shop.
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        DataForm->UserName = QStringLiteral("系统管理员");
        DataForm->UserIdText = QStringLiteral("1");
        DataForm->DefaultWarehouseId = 1;
        DataForm->DefaultWarehouseName = QStringLiteral("总店");
        RightsKind = QStringLiteral("2");
        PubVar::Flags().PurchaseLineDiscountOn = true;
        PageRegistry::Clear();
        RegisterStockCashPages();
        s->shopRows(QStringLiteral("INSERT INTO ML_CK(PID,IsMJ,JGBM,MC,PY,Stop) VALUES(0,1,'03','东城分店','DCFD',0)"));
        // The later tests spell out this id in document numbers and queries, so a change in the
        // shop's demo branches has to fail here first.
        QCOMPARE(one(QStringLiteral("SELECT ID FROM ML_CK WHERE MC='东城分店'")), QStringLiteral("3"));
    }

    void cleanupTestCase()
    {
        // The forms go while the session still exists; the session is released last.
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
        s.reset();
    }

    void docksWithItsLineColumns()
    {
        const PageEntry *e = PageRegistry::Find(PageTable::Business, QStringLiteral("期初"));
        QVERIFY(e);
        // The hook is run twice on the same widget with the flag switched in between, so the
        // discount column has to be set both ways each time and not only hidden once. The flag
        // ends up on again, as initTestCase left it, for the tests that follow.
        QVERIFY(e->BeforeDocking);
        QWidget *w = e->Form();
        PubVar::Flags().PurchaseLineDiscountOn = false;
        e->BeforeDocking(w);
        auto *f = qobject_cast<TQCLRForm *>(w);
        QVERIFY(f->QorExGrid1->IsColumnHiddenByName(QStringLiteral("ZKB")));
        PubVar::Flags().PurchaseLineDiscountOn = true;
        e->BeforeDocking(w);
        QVERIFY(!f->QorExGrid1->IsColumnHiddenByName(QStringLiteral("ZKB")));
    }

    void openingStockOfANewBranch()
    {
        TQCLRForm f;
        f.resize(1100, 600);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // the main branch's opening stock is finished: read-only, its stored lines shown
        QCOMPARE(f.FBranchID, 1);
        QVERIFY(f.PageFinished(1));
        QVERIFY(!f.FinalButtons[0]->isEnabled());
        TQorExGrid *g = f.QorExGrid1;
        // rowOf gives 0 when no line matches, so a row above 0 means found.
        int water = rowOf(g, QStringLiteral("ZC_MC"), QStringLiteral("矿泉水"));
        QVERIFY(water > 0);
        QCOMPARE(g->GetCellFloat(QStringLiteral("SL"), water), 240.0);
        // The footer adds up all goods of the branch: 240 of the 326 are this line and the other
        // 86 come from the rest.
        QCOMPARE(g->GetSumText(QStringLiteral("SL")).toDouble(), 326.0);

        // The stock page has one document per branch. Its number is QC0001 followed by the branch
        // id padded to nine digits, so branch 3 gives QC0001000000003. The new branch has no
        // finished document, which makes the page editable again.
        QVERIFY(f.ChangeBranch(3, QStringLiteral("东城分店")));
        QCOMPARE(f.FStockDocNo, QStringLiteral("QC0001000000003"));
        QVERIFY(!f.PageFinished(1));
        QVERIFY(f.FinalButtons[0]->isEnabled());
        // The branch change fills the grid anew, so the row is looked up again rather than reused.
        water = rowOf(g, QStringLiteral("ZC_MC"), QStringLiteral("矿泉水"));
        QCOMPARE(g->GetCell(QStringLiteral("SL"), water), QString());
        type(f, 1, water, {{"SL", "100"}, {"YDJ", "0.8"}, {"ZKB", "100"}, {"DJ", "0.8"}, {"JE", "80"}});
        QVERIFY(f.DraftButtons[0]->isEnabled());
        QVERIFY(f.Modified);
        f.DraftButtons[0]->click();
        // The head holds page, final flag, document number, branch, user name and user id. After
        // the column names comes the line of goods 15: quantity and money with two decimals, the
        // discount as a whole number, and an empty last field because no attributes were given.
        QCOMPARE(posted(f, 1), QStringLiteral("1,0,QC0001000000003,3,系统管理员,1;ML_ID,SL,YDJ,ZKB,DJ,JE;"
                                              "15,100.00,0.80,100,0.80,80.00,"));
        QVERIFY(!f.DraftButtons[0]->isEnabled());
        QVERIFY(!f.Modified);
        // A draft already counts as stock in the branch; it does not wait for the page to be
        // finished.
        QCOMPARE(one(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=15 AND CKID=3")), QStringLiteral("100"));

        // changed: still one line, the new quantity
        type(f, 1, water, {{"SL", "120"}, {"JE", "96"}});
        f.DraftButtons[0]->click();
        // The second draft goes out under the same number and must replace the first line, not add
        // to it. One row of 120 is left, and the stock below is 120 rather than 100 + 120 = 220.
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*),SUM(SL) FROM ZC_SF WHERE DJID='QC0001000000003'")),
                 QStringLiteral("1\t120"));
        QCOMPARE(one(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=15 AND CKID=3")), QStringLiteral("120"));

        // an edit in one category survives a switch to another and back
        f.QorTreeView1->setCurrentItem(nodeOf(f.QorTreeView1, 3));
        const int milk = rowOf(g, QStringLiteral("ZC_MC"), QStringLiteral("婴儿奶粉"));
        type(f, 1, milk, {{"SL", "5"}, {"YDJ", "190"}, {"ZKB", "100"}, {"DJ", "190"}, {"JE", "950"}});
        f.QorTreeView1->setCurrentItem(nodeOf(f.QorTreeView1, 1));
        // The goods are not listed in category 1, so the quantity seen after switching back can
        // only come from the edits kept by the page, not from a cell left in the grid. The row is
        // looked up again because each switch refills the grid.
        QCOMPARE(rowOf(g, QStringLiteral("ZC_MC"), QStringLiteral("婴儿奶粉")), 0);
        f.QorTreeView1->setCurrentItem(nodeOf(f.QorTreeView1, 3));
        QCOMPARE(g->GetCell(QStringLiteral("SL"), rowOf(g, QStringLiteral("ZC_MC"), QStringLiteral("婴儿奶粉"))),
                 QStringLiteral("5"));
        // cancelled: forgotten
        f.CancelButtons[0]->click();
        // Cancelling empties the whole list of edits, including the milk line typed above, and the
        // cell falls back to the stored state, which is empty.
        QCOMPARE(f.Edits[0]->Count(), 0);
        QCOMPARE(g->GetCell(QStringLiteral("SL"), rowOf(g, QStringLiteral("ZC_MC"), QStringLiteral("婴儿奶粉"))),
                 QString());

        // a keyword is taken literally
        f.FindOpeningStock(0, QStringLiteral("O'Neil"));
        QCOMPARE(g->LineCount, 0);
        // The search that found nothing must not leave the page stuck; the next keyword still
        // fills the grid.
        f.FindOpeningStock(0, QStringLiteral("矿泉"));
        QCOMPARE(g->LineCount, 1);

        // finished: read-only from then on
        DialogScript dialogs;
        // The final save asks first, and the answer has to be queued before the click because the
        // question opens inside it.
        dialogs.expect(QStringLiteral("直接保存将不能修改"), Dialogs::IdOk);
        f.FinalButtons[0]->click();
        QVERIFY(dialogs.allUsed());
        QCOMPARE(one(QStringLiteral("SELECT Enabled FROM DANJU WHERE DJID='QC0001000000003'")), QStringLiteral("1"));
        QVERIFY(f.PageFinished(1));
        QVERIFY(!f.FinalButtons[0]->isEnabled());
        // The change event is raised on a finished page on purpose. It must be ignored, or a draft
        // could be saved over the finished document.
        type(f, 1, 1, {{"SL", "1"}});
        QVERIFY(!f.DraftButtons[0]->isEnabled());
    }

    void partnersAndAccounts()
    {
        TQCLRForm f;
        f.show();
        // The tile's handler is called directly with the tile as its sender. Tiles and tabs count
        // from 0 and pages from 1, so Tiles[1], tab 1 and page 2 belong together.
        f.Tiles[1]->OnClick(f.Tiles[1]);
        QCOMPARE(f.RzPageControl1->currentIndex(), 1);
        TQorExGrid *g = f.QorExGrid2;
        const int shop = rowOf(g, QStringLiteral("DWMC"), QStringLiteral("晨光超市"));
        QVERIFY(shop > 0);
        type(f, 2, shop, {{"YSJE", "100"}, {"YFJE", "30"}});
        // Netting happens when the row is left, and type does not move the focus, so the step is
        // called by hand. Receivable 100 and payable 30 become 70 and 0.
        f.LeavePartnerRow(shop);
        QCOMPARE(g->GetCell(QStringLiteral("YSJE"), shop), QStringLiteral("70"));
        QCOMPARE(g->GetCell(QStringLiteral("YFJE"), shop), QStringLiteral("0"));
        f.DraftButtons[1]->click();
        // A partner's two columns travel as one amount with a direction: 70.00 and 1 for a
        // receivable. Unlike the stock page, the head carries no branch.
        QCOMPARE(posted(f, 2), QStringLiteral("2,0,QC0002,系统管理员,1;RYAID,YSYFJE,FX;10,70.00,1"));
        QCOMPARE(one(QStringLiteral("SELECT YE FROM YSYFView WHERE ID=10")), QStringLiteral("70"));
        f.CancelButtons[1]->setEnabled(true);
        // Cancelling after a saved draft must not undo it: the line still shows 70 afterwards, and
        // the footer agrees with it.
        f.CancelPage(2);
        QCOMPARE(g->GetCell(QStringLiteral("YSJE"), rowOf(g, QStringLiteral("DWMC"), QStringLiteral("晨光超市"))),
                 QStringLiteral("70"));
        QCOMPARE(g->GetSumText(QStringLiteral("YSJE")).toDouble(), 70.0);

        // another client finished the page meanwhile: refused, the edits stay for the next try
        s->shopRows(QStringLiteral("INSERT INTO SysIni(MC,QZ) VALUES('QC0002','1')"));
        const int other = rowOf(g, QStringLiteral("DWMC"), QStringLiteral("张三"));
        type(f, 2, other, {{"YFJE", "15"}});
        // The row put into SysIni marks the page as finished on the server while this form still
        // believes it is open. The refusal therefore has to come with the save, and the form must
        // react to it.
        f.DraftButtons[1]->click();
        QVERIFY(f.DraftButtons[1]->isEnabled());
        // The edit is kept under the partner's id as text. It has to survive the refusal, while
        // the count below shows that nothing was written for partner 11.
        QVERIFY(f.Edits[1]->GetDataAs<QCLRSteps::TQCDat>(QStringLiteral("11")));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE RYAID=11 AND DJID LIKE 'QC0002%'")),
                 QStringLiteral("0"));

        f.Tiles[2]->OnClick(f.Tiles[2]);
        TQorExGrid *a = f.QorExGrid3;
        const int cash = rowOf(a, QStringLiteral("MC"), QStringLiteral("现金"));
        QVERIFY(cash > 0);
        // An account has a single amount column, so the minus sign is typed by the user.
        type(f, 3, cash, {{"JE", "-50"}});
        f.DraftButtons[2]->click();
        // The sign moves into FX: -50 is sent as 50.00 with -1. This head ends after the document
        // number, without branch or user.
        QCOMPARE(posted(f, 3), QStringLiteral("3,0,QC0003;ID,JE,FX;1,50.00,-1"));
        f.CancelPage(3);
        // After cancelling, the amount and the direction have to be put together again into the
        // signed value the user typed.
        QCOMPARE(a->GetCell(QStringLiteral("JE"), rowOf(a, QStringLiteral("MC"), QStringLiteral("现金"))),
                 QStringLiteral("-50"));
    }

    // Edits kept for another branch are shown and sent for that branch, not the default one.
    void keptEditsKeepTheirBranch()
    {
        TQCLRForm f;
        f.show();
        s->shopRows(QStringLiteral("INSERT INTO ML_CK(PID,IsMJ,JGBM,MC,PY,Stop) VALUES(0,1,'04','南城分店','NCFD',0)"));
        // The id is read back instead of assumed, and the later checks are built from it.
        const int branch = one(QStringLiteral("SELECT ID FROM ML_CK WHERE MC='南城分店'")).toInt();
        QVERIFY(f.ChangeBranch(branch, QStringLiteral("南城分店")));
        const int row = rowOf(f.QorExGrid1, QStringLiteral("ZC_MC"), QStringLiteral("运动鞋"));
        type(f, 1, row, {{"SL", "2"}, {"YDJ", "220"}, {"ZKB", "100"}, {"DJ", "220"}, {"JE", "440"}});
        // Plays leaving the page and coming back: the edits are kept, the form is hidden, and a
        // new show is requested before it appears again. Without the kept branch the page could
        // come back with the right goods under the wrong branch.
        f.KeepEdits(1);
        f.hide();
        f.RequestShowStep();
        f.show();
        QCOMPARE(f.FBranchID, branch);
        QCOMPARE(f.QorFindEditCK->text(), QStringLiteral("南城分店"));
        QCOMPARE(f.QorExGrid1->GetCell(QStringLiteral("SL"),
                                       rowOf(f.QorExGrid1, QStringLiteral("ZC_MC"), QStringLiteral("运动鞋"))),
                 QStringLiteral("2"));
        // a branch change asks about them; Cancel keeps everything
        f.SetPageDirty(1, true);
        DialogScript dialogs;
        dialogs.expect(QStringLiteral("上一个分店数据修改后还未保存"), Dialogs::IdCancel);
        // ChangeBranch returns false when the user cancels, so the caller can tell that the page
        // still shows the old branch. The edit count of 1 proves that the line was neither sent
        // nor dropped.
        QVERIFY(!f.ChangeBranch(1, QStringLiteral("总店")));
        QCOMPARE(f.FBranchID, branch);
        QCOMPARE(f.Edits[0]->Count(), 1);
        // Yes: posted as a draft for the branch they were made for, then the other branch shows
        dialogs.expect(QStringLiteral("上一个分店数据修改后还未保存"), Dialogs::IdYes);
        QVERIFY(f.ChangeBranch(1, QStringLiteral("总店")));
        // The document number is worked out from the old branch, and CKID must be that branch too.
        // If the page switched first and saved afterwards, the 2 pairs would be booked to branch
        // 1.
        QCOMPARE(one(QStringLiteral("SELECT SL,CKID FROM ZC_SF WHERE DJID='%1' AND ML_ID=13")
                         .arg(QCLRSteps::PageNumber(1, branch))),
                 QStringLiteral("2\t%1").arg(branch));
        QCOMPARE(f.FBranchID, 1);
        // Once posted, the edits must be gone, otherwise they would turn up again as changes of
        // the branch now shown.
        QCOMPARE(f.Edits[0]->Count(), 0);
        QVERIFY(!f.Modified);
    }

    void enterWalksTheTypedColumns()
    {
        TQCLRForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid2;
        f.Tiles[1]->OnClick(f.Tiles[1]);
        // Enter goes from column 4 to 5, and from 5 to column 4 of the next row, so a list can be
        // typed without the mouse.
        g->FocusCell(4, 1);
        g->KeyDown(Qt::Key_Return, Qt::NoModifier);
        QCOMPARE(g->Col(), 5);
        g->KeyDown(Qt::Key_Return, Qt::NoModifier);
        QCOMPARE(g->Col(), 4);
        QCOMPARE(g->Row(), 2);
    }

    // The footer follows the lines as they are typed, from the server's totals on: quantities and
    // amounts of a new branch's opening stock, a retyped line counted once, a partner's receivable.
    void footerFollowsTypedLines()
    {
        s->shopRows(QStringLiteral("INSERT INTO ML_CK(PID,IsMJ,JGBM,MC,PY,Stop) VALUES(0,1,'09','北城分店','BCFD',0)"));
        const int branch = one(QStringLiteral("SELECT ID FROM ML_CK WHERE MC='北城分店'")).toInt();
        // the partners' openings open again (an earlier case had them finished by another client)
        s->shopRows(QStringLiteral("DELETE FROM SysIni WHERE MC='QC0002'"));
        TQCLRForm f;
        f.resize(1100, 600);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QVERIFY(f.ChangeBranch(branch, QStringLiteral("北城分店")));
        TQorExGrid *g = f.QorExGrid1;
        const int water = rowOf(g, QStringLiteral("ZC_MC"), QStringLiteral("矿泉水"));
        const int milk = rowOf(g, QStringLiteral("ZC_MC"), QStringLiteral("婴儿奶粉"));
        QVERIFY(water > 0 && milk > 0);
        QCOMPARE(g->GetCell(QStringLiteral("SL"), water), QString());
        QCOMPARE(g->GetCell(QStringLiteral("SL"), milk), QString());
        // Works like a user, unlike type: it clicks the middle of the cell, sends the keys to
        // whatever widget then has the focus, and ends with Enter. Only the one cell is typed, so
        // everything that depends on it has to be worked out by the form. The clicks and the focus
        // need a window on screen, which is why the test waits for exposure.
        auto typeCell = [](TQorExGrid *G, const char *Col, int Row, const QString &Text) {
            const QRect r = G->CellRect(G->IndexOfColName(QLatin1String(Col)), Row);
            QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, r.center());
            QTest::keyClicks(QApplication::focusWidget(), Text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        };
        auto footer = [](TQorExGrid *G, const char *Col) { return G->GetSumText(QLatin1String(Col)).toDouble(); };
        // the new branch starts from nothing
        QCOMPARE(footer(g, "SL"), 0.0);
        typeCell(g, "SL", water, QStringLiteral("100"));
        QCOMPARE(footer(g, "SL"), 100.0);
        typeCell(g, "YDJ", water, QStringLiteral("0.8"));
        // The amount is never typed: the form gets 100 x 0.8 = 80 by itself.
        QCOMPARE(g->GetCellFloat(QStringLiteral("JE"), water), 80.0);
        QCOMPARE(footer(g, "JE"), 80.0);
        typeCell(g, "SL", milk, QStringLiteral("5"));
        typeCell(g, "YDJ", milk, QStringLiteral("190"));
        // Two lines now count: 100 + 5 = 105 pieces, and 80 + 5 x 190 = 1030 in money.
        QCOMPARE(footer(g, "SL"), 105.0);
        QCOMPARE(footer(g, "JE"), 1030.0);
        // Typing over a line has to take its old share out of the footer before the new one goes
        // in. The quantity becomes 50 + 5 = 55, not 155, and the amount 50 x 0.8 + 950 = 990.
        typeCell(g, "SL", water, QStringLiteral("50"));
        QCOMPARE(g->GetCellFloat(QStringLiteral("SL"), water), 50.0);
        QCOMPARE(footer(g, "SL"), 55.0);
        QCOMPARE(footer(g, "JE"), 990.0);

        f.Tiles[1]->OnClick(f.Tiles[1]);
        TQorExGrid *p = f.QorExGrid2;
        // Earlier tests leave receivables behind, so the expected footer is relative: the total
        // before, less what this partner had, plus the 25 typed.
        const double before = footer(p, "YSJE");
        const int partner = rowOf(p, QStringLiteral("DWMC"), QStringLiteral("深圳数码批发"));
        QVERIFY(partner > 0);
        const double own = p->GetCellFloat(QStringLiteral("YSJE"), partner);
        typeCell(p, "YSJE", partner, QStringLiteral("25"));
        QCOMPARE(footer(p, "YSJE"), before - own + 25);
    }

    // Pages of 65 goods as the grid scrolls; the footer holds the whole list's totals from the first.
    void pagesOf65()
    {
        // The number is padded to three digits, from 000 to 069, and one arg call fills both
        // places of %1, so code and name match.
        for (int i = 0; i < 70; ++i)
            s->shopRows(
                QStringLiteral("INSERT INTO ML_ZCA(PID,IsMJ,TM,MC,GG,DW,PY,Stop) VALUES(0,1,'QP%1','期初翻页%1',"
                               "'g','个','QCFY',0)")
                    .arg(i, 3, 10, QLatin1Char('0')));
        TQCLRForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        QCOMPARE(g->LineCount, 65);
        QVERIFY(!f.FStockAllLoaded);
        // Only the first 65 lines are loaded, yet the footer already shows the full 326. It must
        // therefore come from the server's totals and not from adding up the rows in the grid. The
        // added goods have no opening stock and leave it unchanged.
        QCOMPARE(g->GetSumText(QStringLiteral("SL")).toDouble(), 326.0);
        f.ScrollToBottom(1);
        // The 70 goods added here and 6 others make 76, so the second page brings the last 11.
        QCOMPARE(g->LineCount, 76);
        QVERIFY(f.FStockAllLoaded);
        // A further scroll at the end must not ask for a third page; the page number stays at 2.
        f.ScrollToBottom(1);
        QCOMPARE(f.FStockPageNo, 2);
    }

    // A shop without accounts gets the four usual ones once; when they cannot be made, the grid
    // stays empty and nothing is tried again and again.
    void accountsSeededOnce()
    {
        // An earlier test saved an opening balance for the cash account, so its cash lines are
        // removed together with the accounts.
        s->shopRows(QStringLiteral("DELETE FROM XJYHMX WHERE DJID LIKE 'QC0003%';DELETE FROM ML_JSZH"));
        s->servers().shop().withEngine([](tsql::Engine &e) {
            // The trigger aborts each insert into the account table, so the form finds no accounts
            // and cannot create them either.
            e.execNative(QStringLiteral("CREATE TRIGGER test_no_accounts BEFORE INSERT ON ML_JSZH BEGIN "
                                        "SELECT RAISE(ABORT,'no'); END"));
        });
        {
            // The block ends this form's life before the trigger is dropped, so the second form
            // starts without any memory of the failed attempt.
            TQCLRForm f;
            f.show();
            f.Tiles[2]->OnClick(f.Tiles[2]);
            QCOMPARE(f.QorExGrid3->LineCount, 0);
            // Cancelling goes through the page's loading again. With the inserts still failing it
            // has to come back with an empty grid instead of looping between loading and creating.
            f.CancelPage(3);
            QCOMPARE(f.QorExGrid3->LineCount, 0);
        }
        s->servers().shop().withEngine(
            [](tsql::Engine &e) { e.execNative(QStringLiteral("DROP TRIGGER test_no_accounts")); });
        TQCLRForm f;
        f.show();
        f.Tiles[2]->OnClick(f.Tiles[2]);
        QCOMPARE(f.QorExGrid3->LineCount, 4);
        QCOMPARE(f.QorExGrid3->GetCell(QStringLiteral("MC"), 4), QStringLiteral("农业银行"));
        // The new accounts must also reach the list shared with the other pages, not just this
        // grid.
        QCOMPARE(PubVar::AccountList().size(), 4);
    }

    // These steps work on plain values and need neither a form nor the shop.
    void plainSteps()
    {
        QCOMPARE(QCLRSteps::PageNumber(1, 12), QStringLiteral("QC0001000000012"));
        // Only the last nine digits of a longer id are used, so 1234567890123 gives 567890123 and
        // the number keeps its fixed length.
        QCOMPARE(QCLRSteps::PageNumber(1, 1234567890123LL), QStringLiteral("QC0001567890123"));
        QCOMPARE(QCLRSteps::PageNumber(2), QStringLiteral("QC0002"));
        QCOMPARE(QCLRSteps::DiscountByte(QStringLiteral("85")), quint8(85));
        // Only a whole number that fits into a byte is taken. 85.5 has a fraction and 300 is above
        // 255, and both give 0 rather than a rounded or wrapped value.
        QCOMPARE(QCLRSteps::DiscountByte(QStringLiteral("85.5")), quint8(0));
        QCOMPARE(QCLRSteps::DiscountByte(QStringLiteral("300")), quint8(0));
        TQorListID list;
        // Each record is handed over to the list, which owns it from then on. FirstPrice takes the
        // receivable and SecondPrice the payable.
        auto add = [&list](const QString &Id, double In, double Out) {
            auto d = std::make_unique<QCLRSteps::TQCDat>();
            d->FirstPrice = In;
            d->SecondPrice = Out;
            list.PutRecord(Id, std::move(d));
        };
        add(QStringLiteral("7"), 0, 0);
        add(QStringLiteral("8"), 0, 25);
        add(QStringLiteral("7"), 5, 0); // kept again: replaces, keeps its place
        // The 1 after the page number is the final flag. Partner 7 comes out once, with 5.00 and
        // direction 1 from FirstPrice; partner 8 has only a SecondPrice, so its 25.00 stays
        // positive and the direction becomes -1.
        QCOMPARE(
            QCLRSteps::BatchText(2, true, QStringLiteral("QC0002"), 0, QStringLiteral("甲"), QStringLiteral("2"), list),
            QStringLiteral("2,1,QC0002,甲,2;RYAID,YSYFJE,FX;7,5.00,1;8,25.00,-1"));
        TQorListID goods;
        auto d = std::make_unique<QCLRSteps::TQCDat>();
        d->Quantity = 2;
        // Commas separate the fields of a line, so those inside the attributes are sent as ^. Left
        // as they are, the three parts would be read as three more columns.
        d->Attr = QStringLiteral("SN1,SN2,1");
        goods.PutRecord(QStringLiteral("10"), std::move(d));
        QCOMPARE(
            QCLRSteps::BatchText(1, false, QStringLiteral("QC0001000000003"), 3, QStringLiteral("甲"),
                                 QStringLiteral("2"), goods),
            QStringLiteral("1,0,QC0001000000003,3,甲,2;ML_ID,SL,YDJ,ZKB,DJ,JE;10,2.00,0.00,0,0.00,0.00,SN1^SN2^1"));
        // Both amounts are changed in place. The smaller is taken off both sides: 100 and 30 leave
        // 70 and 0, while 20 and 50 leave 0 and 30.
        double in = 100, out = 30;
        QVERIFY(QCLRSteps::NetPartner(in, out));
        QCOMPARE(in, 70.0);
        QCOMPARE(out, 0.0);
        in = 20, out = 50;
        QVERIFY(QCLRSteps::NetPartner(in, out));
        QCOMPARE(in, 0.0);
        QCOMPARE(out, 30.0);
        // One side is already 0 after the step before, so there is nothing left to net and the
        // answer is false.
        QVERIFY(!QCLRSteps::NetPartner(in, out));
    }
};

QUELBO_TEST_MAIN(TestQCLR)
#include "test_qclr.moc"
