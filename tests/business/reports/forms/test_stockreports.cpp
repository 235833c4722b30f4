// The transfer and the loss and gain reports against the demo shop with documents posted through
// the stand-in: a transfer paired line by line, the branch view split into sent and received, two
// lines of one item in one transfer, a reversed transfer, losses and gains at their cost.
#include "alphapanel.h"
#include "dataunit.h"
#include "dbbbunit.h"
#include "demoshopsession.h"
#include "fulldisk.h"
#include "gridexport.h"
#include "gridsort.h"
#include "hplsbbunit.h"
#include "jhexcelunit.h"
#include "kcbbunit.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "reportseed.h"
#include "rights.h"
#include "sybbunit.h"
#include "testsupport.h"

#include "testmain.h"
#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using ReportSeed::earphones;
using ReportSeed::post;
using ReportSeed::rec;

namespace {
// Builds the head record of a stock document as a flat list of names and values in turn, ready for
// rec(). Stem starts with the document's kind, such as DB, BS or BY, and the loss and gain
// statement selects on those two letters. A transfer names two different branches, while a loss or
// a gain passes the same one twice.
QStringList stockHead(const QString &Stem, int From, int To)
{
    return {"DJID",  Stem,
            "MC",    "单据",
            "RQA",   "20261214",
            "CKA",   QString::number(From),
            "CKB",   QString::number(To),
            "ZDR",   "系统管理员",
            "ZDRID", "1",
            "FX",    "0"};
}
} // namespace

// The documents are posted once in initTestCase and the forms then query them, so the expected
// counts depend on the order of the tests. Qt Test runs the slots as declared: the transfer test
// needs all three transfer lines and must stay ahead of the reversal, which leaves one. The loss
// and gain tests read the other two documents, and the last test compares row orders without fixed
// figures. A new document added here changes the counts in several tests.
class TestStockReports : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    // Created before the session and released after it, so the session lives wholly under the fake
    // clock.
    std::unique_ptr<FakeClock> clock;
    QStringList tips;
    // Numbers of the two posted transfers; second is the one reversed later.
    QString first, second;

private slots:
    void initTestCase()
    {
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = "2";
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        // One line of 4 in the first transfer, then lines of 3 and 2 of the same item in the
        // second: three lines, 9 pieces.
        first = post(79, 0, {rec(stockHead("DB20261214", 1, 2)), rec(earphones(4, 120))});
        second = post(79, 0, {rec(stockHead("DB20261214", 1, 2)), rec(earphones(3, 120)), rec(earphones(2, 120))});
        // A result of 15 characters counts as a document number; otherwise the returned text
        // becomes the failure message.
        QVERIFY2(first.size() == 15 && second.size() == 15, qPrintable(first + second));
        // The responsible person belongs to the goods line, not to the head, so it is appended to
        // the item's own fields.
        QStringList loss = earphones(1, 120);
        loss << "ZRR"
             << "王小明";
        const QString bs = post(79, -1, {rec(stockHead("BS20261214", 1, 1)), rec(loss)});
        const QString by = post(79, 1, {rec(stockHead("BY20261214", 1, 1)), rec(earphones(10, 120))});
        QVERIFY2(bs.size() == 15 && by.size() == 15, qPrintable(bs + by));
    }

    void cleanupTestCase()
    {
        SetTipObserver({});
        s.reset();
        clock.reset();
    }

    void statements()
    {
        // The join needs BakID as well as DJID. On DJID alone, two lines of one item in a transfer
        // would pair crosswise into four rows. Branch or category 0 adds no condition, and the
        // quote in the keyword is doubled.
        QCOMPARE(TDBBBForm::GoodsSql(1, 2, 0, true, "O'N"),
                 QStringLiteral("SELECT A.RQ,A.ZC_ID,A.ZC_MC,A.GG,A.DW,A.SL,A.MC CKA,B.MC CKB FROM HPDBView A INNER "
                                "JOIN HPDBView B ON A.DJID=B.DJID AND B.BakID=A.ID AND A.FX=-1 AND B.FX=1 WHERE "
                                "A.Enabled=1 AND A.RQ BETWEEN 1 AND 2 AND (A.ZC_ID LIKE '%O''N%' OR A.ZC_MC LIKE "
                                "'%O''N%' OR A.GG LIKE '%O''N%')"));
        // With the flag false, category 3 takes in its whole subtree, by matching the start of
        // JGBM; the next statement, with the flag true, compares ML_ID directly.
        QVERIFY(TDBBBForm::GoodsSql(1, 2, 3, false, QString())
                    .endsWith(QStringLiteral(" AND A.ML_ID IN (SELECT ID FROM ML_ZCA WHERE JGBM LIKE (SELECT JGBM FROM "
                                             "ML_ZCA WHERE ID=3)+'%')")));
        QCOMPARE(
            TSYBBForm::ReportSql(1, 2, 2, 11, true, QString()),
            QStringLiteral("SELECT ML_ID,RQ,ZC_ID,ZC_MC,GG,DW,FX*SL SL,(CASE WHEN SL=0 THEN FX*JE ELSE SL*CKJ END) "
                           "JE,ZRR FROM ZC_SF WHERE Enabled=1 AND LEFT(DJID,2) IN ('BS','BY') AND RQ BETWEEN 1 AND 2 "
                           "AND CKID=2 AND ML_ID=11"));
        // Zeros for branch and category leave both conditions out, so the keyword follows the
        // period at once.
        QVERIFY(TSYBBForm::ReportSql(1, 2, 0, 0, true, "O'N")
                    .endsWith(QStringLiteral("BETWEEN 1 AND 2 AND (ZC_ID LIKE '%O''N%' OR ZC_MC LIKE '%O''N%' OR GG "
                                             "LIKE '%O''N%')")));
    }

    void transfersByGoodsAndBranch()
    {
        DialogScript dialogs;
        TDBBBForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        // one row a sending line: the single line once, the two lines of one item twice, not four times
        QCOMPARE(g->LineCount, 3);
        QStringList qty;
        for (int r = 1; r <= g->LineCount; ++r) {
            qty << g->GetCell("SL", r);
            QCOMPARE(g->GetCell("CKA", r), QStringLiteral("总店"));
            QCOMPARE(g->GetCell("CKB", r), QStringLiteral("西城分店"));
        }
        // Sorted first, because the order of the rows is not part of what is checked.
        qty.sort();
        QCOMPARE(qty, QStringList({"2", "3", "4"}));
        QCOMPARE(g->GetSumText("SL").toDouble(), 9.0);

        // the user's own branch is 总店; 西城分店 received
        f.Tiles[1]->clicked();
        QCOMPARE(f.QorLabeledWLDW->Tag(), DataForm->DefaultWarehouseId);
        // Raises the selection event directly, with the name and id a pick from the list would
        // give.
        f.QorLabeledWLDW->SeleItemEvent(f.QorLabeledWLDW, QStringLiteral("西城分店"), 2);
        TQorExGrid *b = f.QorExGrid2;
        QCOMPARE(b->LineCount, 3);
        double received = 0;
        // Seen from the receiving branch, CKB names the other side, here the sender, and the sent
        // quantity stays 0. The received ones add up to 4 + 3 + 2 = 9.
        for (int r = 1; r <= b->LineCount; ++r) {
            QCOMPARE(b->GetCell("CSL", r), QStringLiteral("0"));
            QCOMPARE(b->GetCell("CKB", r), QStringLiteral("总店"));
            received += b->GetCellFloat("RSL", r);
        }
        QCOMPARE(received, 9.0);
        // 总店 sent
        f.QorLabeledWLDW->SeleItemEvent(f.QorLabeledWLDW, QStringLiteral("总店"), 1);
        QCOMPARE(b->GetCell("RSL", 1), QStringLiteral("0"));
        QCOMPARE(b->GetCell("CKB", 1), QStringLiteral("西城分店"));
        QVERIFY(dialogs.seen().isEmpty());

        // without a chosen branch nothing runs
        tips.clear();
        // A typed fragment with an empty item list stands for no definite branch. The query is
        // refused with a tip, and the three rows from before stay in the grid.
        f.QorLabeledWLDW->setText(QStringLiteral("西"));
        f.QorLabeledWLDW->ClearItems();
        f.bsSkinSpeedButton1->click();
        QCOMPARE(tips, QStringList({QStringLiteral("必须选择一个确定的分店!")}));
        QCOMPARE(b->LineCount, 3);
    }

    void quotedKeywordAndReversal()
    {
        TDBBBForm f;
        f.show();
        tips.clear();
        // In the goods view the same box takes a keyword, so free text is accepted. No tip and no
        // rows show that the quote did not break the statement.
        f.QorLabeledWLDW->setText(QStringLiteral("O'Neil"));
        f.bsSkinSpeedButton1->click();
        QVERIFY(tips.isEmpty());
        QCOMPARE(f.QorExGrid1->LineCount, 0);
        // Both lines of the second transfer disappear with it, which leaves the single line of 4.
        ReportSeed::reverse(*s, second);
        f.QorLabeledWLDW->setText(QString());
        f.bsSkinSpeedButton1->click();
        QCOMPARE(f.QorExGrid1->LineCount, 1);
        QCOMPARE(f.QorExGrid1->GetCell("SL", 1), QStringLiteral("4"));
    }

    void lossesAndGains()
    {
        TSYBBForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        QCOMPARE(g->LineCount, 2);
        int loss = 0, gain = 0;
        // Finds the two rows by content, since their order is not fixed: a loss quantity of 0
        // marks the gain, and the other row is the loss.
        for (int r = 1; r <= g->LineCount; ++r)
            (g->GetCell("BSSL", r) == QLatin1String("0") ? gain : loss) = r;
        QVERIFY(loss > 0 && gain > 0);
        QCOMPARE(g->GetCell("BSSL", loss), QStringLiteral("1"));
        // Amounts are quantity times cost: 1 × 120 for the loss, 10 × 120 = 1200 for the gain,
        // each in its own column with 0 in the opposite one.
        QCOMPARE(g->GetCellFloat("BSJE", loss), 120.0);
        QCOMPARE(g->GetCell("BYSL", loss), QStringLiteral("0"));
        QCOMPARE(g->GetCell("ZRR", loss), QStringLiteral("王小明"));
        QCOMPARE(g->GetCell("BYSL", gain), QStringLiteral("10"));
        QCOMPARE(g->GetCellFloat("BYJE", gain), 1200.0);
        QCOMPARE(g->GetCell("BSJE", gain), QStringLiteral("0"));
        // another branch holds none of them; a quoted keyword finds nothing
        tips.clear();
        f.QorFindEditCK->SeleItemEvent(f.QorFindEditCK, QStringLiteral("西城分店"), 2);
        QCOMPARE(g->LineCount, 0);
        // Id 0 stands for all branches and brings both rows back.
        f.QorFindEditCK->SeleItemEvent(f.QorFindEditCK, QStringLiteral("全部"), 0);
        QCOMPARE(g->LineCount, 2);
        f.QorLabeledWLDW->setText(QStringLiteral("O'Neil"));
        f.bsSkinSpeedButton1->click();
        QCOMPARE(g->LineCount, 0);
        QVERIFY(tips.isEmpty());
    }

    // 导出 with the disk filling up on the way: the clerk is told the file could not be made, and
    // the folder holds no file of it, nor a part of one.
    void exportOnAFullDiskLeavesNoFile()
    {
        TSYBBForm f;
        f.show();
        QVERIFY(f.QorExGrid1->LineCount > 0);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("损溢报表.xlsx"));
        QStringList opened;
        // Records the file name instead of opening the file, so an attempt to open a failed export
        // would be noticed. The guard puts the shell call back.
        ExcelOpenHook() = [&opened](const QString &F) { opened << F; };
        auto restore = qScopeGuard([] { ExcelOpenHook() = [](const QString &F) { OpenWithShell(F); }; });
        DialogScript dialogs;
        // Answers are scripted in the order the dialogs must come: the file name first, then the
        // failure message.
        dialogs.expect(QStringLiteral("另存为"), Dialogs::IdOk, file);
        dialogs.expect(QStringLiteral("文件建立失败！"), Dialogs::IdOk);
        {
            // The full disk lasts for the click alone and is over before the folder is examined.
            const NoRoom full(600);
            QTest::mouseClick(f.bsSkinSpeedButton2, Qt::LeftButton);
        }
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(u'|')));
        QVERIFY(opened.isEmpty());
        // Hidden and system files are listed too, so a leftover temporary file would also fail the
        // test.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    }

    // A column sorted by a click on its header, then 查询: the rows that come back stand in the
    // order the header's arrow shows, or no arrow shows.
    void sortArrowAfterQuery_data()
    {
        QTest::addColumn<QString>("report");
        for (const char *r : {"库存报表", "损溢报表", "货品流水报表"})
            QTest::newRow(r) << QString::fromUtf8(r);
    }
    void sortArrowAfterQuery()
    {
        QFETCH(QString, report);
        DialogScript dialogs;
        // Owns whichever form the branch below creates; g points into that form and is valid as
        // long as it lives.
        std::unique_ptr<ReportFormBase> f;
        TQorExGrid *g = nullptr;
        if (report == QStringLiteral("库存报表")) {
            auto *k = new TKCBBForm;
            f.reset(k);
            k->show();
            QTest::mouseClick(k->bsSkinSpeedButtonKH, Qt::LeftButton); // every item, moved or not
            g = k->QorExGrid1;
        } else if (report == QStringLiteral("损溢报表")) {
            auto *y = new TSYBBForm;
            f.reset(y);
            y->show();
            g = y->QorExGrid1;
        } else {
            auto *h = new THPLSBBForm;
            f.reset(h);
            h->show();
            // the detail: the flow of the first item, by a click on its link
            const QRect link = h->QorExGrid1->CellRect(h->QorExGrid1->IndexOfColName(QStringLiteral("LS")), 1);
            QTest::mouseClick(h->QorExGrid1->viewport(), Qt::LeftButton, {}, link.center());
            QCOMPARE(h->RzPageControl1->currentWidget(), h->FlowPage);
            g = h->QorExGrid2;
        }
        // With fewer than two rows no sort could change the order.
        QVERIFY2(g->LineCount >= 2, qPrintable(QString::number(g->LineCount)));
        QPushButton *query = nullptr;
        // Searches the current page alone, and among visible buttons, so that a query button on
        // another page is not taken.
        for (QPushButton *b : f->RzPageControl1->currentWidget()->findChildren<QPushButton *>())
            if (b->isVisible() && b->text().startsWith(QStringLiteral("查询")))
                query = b;
        QVERIFY(query);
        // Takes a snapshot of the data rows as text, one string a row, leaving out the header row
        // and column 0.
        const auto rows = [g] {
            QStringList out;
            for (int r = 1; r <= g->LineCount; ++r) {
                QStringList line;
                for (int c = 1; c < g->ColCount(); ++c)
                    line << g->Cells(c, r);
                out << line.join(QLatin1Char('\t'));
            }
            return out;
        };
        // An arrow counts as shown when the pressed column is set and is also the sorted one.
        const auto arrowShown = [g] { return g->SortPressedCol >= 0 && g->SortPressedCol == g->SortedCol; };
        const QStringList served = rows();
        // a column whose sort, by one click on its header or two, changes the server's order
        int sorted = -1;
        for (int c = 1; c < g->ColCount() && sorted < 0; ++c) {
            if (g->ColWidths(c) <= 0)
                continue;
            // One click may give the very order the server sent, and the second click then has a
            // chance to differ. Each result is compared with the order before any click, not with
            // the previous column's. Columns without width have no header to click and are
            // skipped.
            for (int click = 0; click < 2 && sorted < 0; ++click) {
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(c, 0).center());
                if (arrowShown() && g->SortedCol == c && rows() != served)
                    sorted = c;
            }
        }
        QVERIFY2(sorted > 0, "no column sorts the rows otherwise than the server");
        QTest::mouseClick(query, Qt::LeftButton);
        QVERIFY(g->LineCount >= 2);
        // Two outcomes are accepted. If the arrow is gone, any order will do; if it remains, the
        // rows must already stand as it says.
        if (arrowShown()) {
            const QStringList shown = rows();
            // Sorts the grid in place by its own current options, so the shown rows are copied
            // beforehand. Rows already in order come out unchanged, while rows left in the
            // server's order would move and fail the comparison.
            GridSort::sort(*g, g->SortOptions, g->SortedCol);
            QCOMPARE(shown, rows());
        }
        QVERIFY(dialogs.seen().isEmpty());
    }
};

QUELBO_TEST_MAIN(TestStockReports)
#include "test_stockreports.moc"
