// The opening-balances report against the demo shop: the opening stock of branch 1 and of all
// branches with the server's totals, 150 goods paged and completed before a printout, a search
// in all branches, partners' receivables and payables (a search ends the paging of the listing),
// and the default accounts created once for an empty account table.
#include "alphapanel.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "httpcomm.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qcbbunit.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorlistbox.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "shopserver.h"
#include "testsupport.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QPrinterInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>

class TestQCBB : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    QStringList tips;

    void exec(const QString &Sql)
    {
        const QStringList r = s->shopRows(Sql);
        QVERIFY2(r.isEmpty() || !r.first().startsWith("ERROR"), qPrintable(r.value(0)));
    }
    void native(const QString &Sql)
    {
        s->servers().shop().withEngine([&](tsql::Engine &e) { QVERIFY(e.execNative(Sql).ok); });
    }
    void chooseBranch(TQCBBForm &F, int Id, const QString &Name)
    {
        F.QorFindEditCK->SeleItemEvent(F.QorFindEditCK, Name, Id);
    }

private slots:
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = "2";
        DataForm->DefaultWarehouseId = 1;
        DataForm->DefaultWarehouseName = QStringLiteral("总店");
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        // 144 goods beside the demo's 6, none with opening stock
        QStringList goods;
        for (int i = 0; i < 144; ++i)
            goods
                << QStringLiteral("(3,1,'03%1','QCHP%1','期初货品%1','QCHP','G','个')").arg(i, 3, 10, QLatin1Char('0'));
        exec("INSERT INTO ML_ZCA(PID,IsMJ,JGBM,TM,MC,PY,GG,DW) VALUES" + goods.join(','));
        // partners: 晨光超市 owes 500, 深圳数码批发 is owed 800
        exec("INSERT INTO DANJU(DJID,MC,RQA,RYAID,YSYFJE,JEF,FX,Enabled) "
             "VALUES('QC0002000000010','期初',20240101,10,500,0,1,1),"
             "('QC0002000000020','期初',20240101,20,800,0,-1,1)");
    }

    void cleanupTestCase()
    {
        SetTipObserver({});
        s.reset();
    }

    void openingStock()
    {
        DialogScript dialogs;
        TQCBBForm f;
        f.SetupGoodsColumns();
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        QCOMPARE(g->LineCount, 65); // the totals come before the page
        QVERIFY(!f.GoodsLastPage);
        QCOMPARE(g->GetSumText("SL").toDouble(), 326.0);
        QCOMPARE(g->GetSumText("JE").toDouble(), 22952.0);
        chooseBranch(f, 0, QStringLiteral("全部"));
        QCOMPARE(g->GetSumText("SL").toDouble(), 448.0);
        QCOMPARE(g->GetSumText("JE").toDouble(), 31448.0);
        // the next pages, then nothing more
        g->ScrollToBottom(g);
        QCOMPARE(g->LineCount, 130);
        g->ScrollToBottom(g);
        QCOMPARE(g->LineCount, 150);
        QVERIFY(f.GoodsLastPage);
        g->ScrollToBottom(g);
        QCOMPARE(g->LineCount, 150);
        QCOMPARE(g->GetSumText("SL").toDouble(), 448.0);

        // a search in all branches sums all branches
        f.FindOpeningStock(10, QString());
        QCOMPARE(g->LineCount, 1);
        QCOMPARE(g->GetCellFloat("SL", 1), 5.0);
        f.FindOpeningStock(0, QStringLiteral("O'Neil"));
        QCOMPARE(g->LineCount, 0);
        f.FindOpeningStock(0, QStringLiteral("P60"));
        QCOMPARE(g->LineCount, 1);
        QVERIFY(dialogs.seen().isEmpty());
    }

    void printoutAfterPageOne()
    {
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("this machine has printers");
        TQCBBForm f;
        f.SetupGoodsColumns();
        f.show();
        QCOMPARE(f.QorExGrid1->LineCount, 65);
        QTemporaryDir dir;
        DialogScript script;
        script.expect("打印到文件", Dialogs::IdOk, dir.filePath("qc.pdf"));
        f.bsSkinSpeedButtonQX->click();
        QVERIFY(script.allUsed());
        QCOMPARE(QRDJCXB->Table1.RecordCount(), 150);
    }

    void partners()
    {
        TQCBBForm f;
        f.SetupGoodsColumns();
        f.show();
        f.TileClicked(1);
        TQorExGrid *g = f.QorExGrid2;
        QCOMPARE(g->GetSumText("YSJE").toDouble(), 500.0);
        QCOMPARE(g->GetSumText("YFJE").toDouble(), 800.0);
        int owed = 0;
        for (int r = 1; r <= g->LineCount; ++r)
            if (g->GetCell("DWMC", r) == "深圳数码批发")
                owed = r;
        QVERIFY(owed);
        QCOMPARE(g->GetCell("YSJE", owed), QStringLiteral("0"));
        QCOMPARE(g->GetCellFloat("YFJE", owed), 800.0);
        // a search answers whole: the footers are its own, scrolling adds nothing of the listing
        f.FindOpeningPartners(10, QString());
        QCOMPARE(g->LineCount, 1);
        QCOMPARE(g->GetSumText("YSJE").toDouble(), 500.0);
        QCOMPARE(g->GetSumText("YFJE").toDouble(), 0.0);
        g->ScrollToBottom(g);
        QCOMPARE(g->LineCount, 1);
    }

    // As the clerk goes through the pages: the tiles stay above every page, the partner grid's
    // columns share out its width, and the branch list opens below its edit, five rows high.
    void tilesColumnsAndListOnEveryPage()
    {
        TQCBBForm f;
        f.SetupGoodsColumns();
        f.resize(890, 520);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        for (int page : {1, 2, 0, 1}) {
            TAlphaPanel *tile = f.Tiles.at(page);
            QVERIFY(tile->isVisible());
            QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
            QCOMPARE(f.RzPageControl1->currentIndex(), page);
            QCoreApplication::processEvents();
            for (TAlphaPanel *t : std::as_const(f.Tiles))
                QVERIFY2(t->isVisible(), qPrintable(QString::number(page)));
        }
        TQorExGrid *g = f.QorExGrid2;
        QVERIFY(g->isVisible());
        for (const char *c : {"DWMC", "XM", "Phone", "YSJE", "YFJE"}) {
            const int col = g->IndexOfColName(QString::fromLatin1(c));
            QVERIFY2(g->ColWidths(col) > g->fontMetrics().horizontalAdvance(g->Column(col)->Caption()), c);
        }

        QTest::mouseClick(f.Tiles.at(0), Qt::LeftButton, {}, f.Tiles.at(0)->rect().center());
        TQorFindEdit *branch = f.QorFindEditCK;
        QTest::mouseClick(branch->RightButton(), Qt::LeftButton);
        QVERIFY(branch->ListVisible());
        QWidget *list = branch->ListBox();
        const QRect edit(branch->mapTo(&f, QPoint(0, 0)), branch->size());
        const QRect shown(list->mapTo(&f, QPoint(0, 0)), list->size());
        QVERIFY2(shown.top() >= edit.bottom(), "the list covers its edit");
        const int rows = std::min(branch->Count(), 5);
        QVERIFY(rows >= 2);
        QVERIFY2(shown.height() >= rows * branch->ListBox()->DefaultItemHeight(), "the list is cut");
        QVERIFY(grabNotBlank(&f, QStringLiteral("qcbb_branch_list")));
        QTest::mouseClick(f.Tiles.at(1), Qt::LeftButton, {}, f.Tiles.at(1)->rect().center());
        QVERIFY(grabNotBlank(&f, QStringLiteral("qcbb_partners")));
    }

    void defaultAccountsOnce()
    {
        exec("DELETE FROM ML_JSZH");
        TQCBBForm f;
        f.SetupGoodsColumns();
        f.show();
        f.TileClicked(2);
        QCOMPARE(f.QorExGrid3->LineCount, 4);
        QCOMPARE(f.QorExGrid3->GetCell("MC", 1), QStringLiteral("现金"));
        QCOMPARE(s->shopRows("SELECT COUNT(*) FROM ML_JSZH").value(0), QStringLiteral("4"));
        // inserts that cannot be stored are asked for once per showing
        exec("DELETE FROM ML_JSZH");
        native("CREATE TRIGGER NoAccounts BEFORE INSERT ON ML_JSZH BEGIN SELECT RAISE(ABORT,'no'); END");
        f.hide();
        f.RequestShowStep();
        f.show();
        f.LoadOpeningAccounts();
        f.LoadOpeningAccounts();
        QCOMPARE(f.QorExGrid3->LineCount, 0);
        native("DROP TRIGGER NoAccounts");
    }
};

QUELBO_TEST_MAIN(TestQCBB)
#include "test_qcbb.moc"
