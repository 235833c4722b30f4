// The warning reports against the demo shop (today 2026-12-14): stock below and above its limits,
// slow-moving stock filled from the newest receipts with its receipts behind it, a batch past its
// expiry, the expiry tile by the shop option, a keyword kept across tiles, queued branch look-ups
// and typed text taken literally.
#include "alphapanel.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "testsupport.h"
#include "yjbbunit.h"

#include "testmain.h"
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

// Checks the three warning tiles (stock limits, slow-moving stock and expiry) against items built
// so that one figure is wrong in each. Setup books the goods, stock and receipts once, and the
// cases only read them, so they do not depend on one another's rows. They do share the global
// BatchExpiryOn option, which a case that turns it on turns off again at its end. Tiles and cell
// clicks are called directly, and the fake clock releases the queued branch look-up.
class TestYJBB : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<FakeClock> clock;
    QStringList tips;

    void exec(const QString &Sql)
    {
        const QStringList r = s->shopRows(Sql);
        QVERIFY2(r.isEmpty() || !r.first().startsWith("ERROR"), qPrintable(r.value(0)));
    }
    int idOf(const char *TM)
    {
        // An unknown code gives 0, because a missing first row converts to 0.
        return s->shopRows(QStringLiteral("SELECT ID FROM ML_ZCA WHERE TM='%1'").arg(TM)).value(0).toInt();
    }
    static int rowOf(TQorExGrid *G, const char *TM)
    {
        for (int r = 1; r <= G->LineCount; ++r)
            if (G->GetCell("TM", r) == QLatin1String(TM))
                return r;
        return 0;
    }
    static void click(TQorExGrid *G, int Row)
    {
        // Set to true beforehand so that false can only come from the form's handler accepting the
        // click.
        bool can = true;
        G->OnSelectCell(G, G->IndexOfColName("MX"), Row, can);
        QVERIFY(!can);
    }

private slots:
    void initTestCase()
    {
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = "2";
        // The stock and receipts below are booked to warehouse 1, so the default warehouse has to
        // match them.
        DataForm->DefaultWarehouseId = 1;
        DataForm->DefaultWarehouseName = QStringLiteral("总店");
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        // Each item has one threshold set and the rest at 0: a lower limit of 5, an upper limit of
        // 10, 30 days for slow stock and 30 days of expiry warning.
        exec("INSERT INTO ML_ZCA(PID,IsMJ,JGBM,TM,MC,GG,DW,KCXX,KCSX,KCZQ,ZBYJ) VALUES"
             "(1,1,'0191','YJ-LOW','缺货品','A','个',5,0,0,0),(1,1,'0192','YJ-HIGH','超储品','B','个',0,10,0,0),"
             "(1,1,'0193','YJ-SLOW','积压品','C','个',0,0,30,0),(1,1,'0194','YJ-EXP','临期品','D','罐',0,0,0,30)");
        const int low = idOf("YJ-LOW"), high = idOf("YJ-HIGH"), slow = idOf("YJ-SLOW"), exp = idOf("YJ-EXP");
        exec(QStringLiteral("INSERT INTO ML_CKKC(ML_ID,CKID,KC) VALUES(%1,1,3),(%1,0,3),(%2,1,12),(%2,0,12)")
                 .arg(low)
                 .arg(high));
        // receipts 10@50 100 days ago and 5@60 10 days ago, 3 sold yesterday: stock 12
        exec(QStringLiteral(
                 "INSERT INTO ZC_SF(DJID,RQ,CKID,ML_ID,SL,DJ,JE,CKJ,FX,Enabled) VALUES"
                 "('JH202609050001',20260905,1,%1,10,50,500,50,1,1),('JH202612040001',20261204,1,%1,5,60,300,60,1,1),"
                 "('XS202612130001',20261213,1,%1,3,80,240,0,-1,1),('JH202512100001',20251210,1,%2,6,100,600,100,1,1)")
                 .arg(slow)
                 .arg(exp));
        // The batch row refers to its receipt line by generated ID, so the line must exist first.
        const QString line = s->shopRows(QStringLiteral("SELECT ID FROM ZC_SF WHERE DJID='JH202512100001'")).value(0);
        exec(QStringLiteral("INSERT INTO ZC_SF_PHZBQ(SFID,ML_ID,PH,SCRQ,DQRQ,FX,SL,Enabled) VALUES(%1,%2,'E1',"
                            "20251210,20261210,1,6,1)")
                 .arg(line)
                 .arg(exp));
    }

    void cleanupTestCase()
    {
        SetTipObserver({});
        s.reset();
        clock.reset();
    }

    void stockLimits()
    {
        DialogScript dialogs;
        TYJBBForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        const int low = rowOf(g, "YJ-LOW"), high = rowOf(g, "YJ-HIGH");
        QVERIFY(low && high);
        // Stock 3 against the lower limit of 5 is 2 short. The unset upper limit leaves the other
        // column blank rather than 0.
        QCOMPARE(g->GetCell("DQSL", low), QStringLiteral("2"));
        QVERIFY(g->GetCell("CCSL", low).isEmpty());
        // Stock 12 against the upper limit of 10 gives 10 - 12 = -2, so an excess reads as
        // negative.
        QCOMPARE(g->GetCell("CCSL", high), QStringLiteral("-2"));
        QVERIFY(g->GetCell("DQSL", high).isEmpty());
        QVERIFY(dialogs.seen().isEmpty());
    }

    void slowMovingFromTheNewestReceipts()
    {
        TYJBBForm f;
        f.show();
        f.TileClicked(1);
        QCOMPARE(f.RzPageControl2->currentIndex(), 1);
        TQorExGrid *g = f.QorExGrid2;
        const int r = rowOf(g, "YJ-SLOW");
        QVERIFY(r);
        QCOMPARE(g->GetCellFloat("KC", r), 12.0);
        // The stock of 12 is filled from the newest receipt back: 5 from the one 10 days old,
        // which is within the 30 days, then 7 from the one 100 days old. Only those 7 count as
        // slow, at 50 each, which makes 350.
        QCOMPARE(g->GetCellFloat("SL", r), 7.0);
        QCOMPARE(g->GetCellFloat("JE", r), 350.0);
        click(g, r);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.SlowPage);
        TQorExGrid *d = f.QorExGrid4;
        // The newer receipt is not listed, and the older one shows the 7 pieces still in stock,
        // not the 10 received.
        QCOMPARE(d->LineCount, 1);
        QCOMPARE(d->GetCell("TM", 1), QStringLiteral("YJ-SLOW"));
        QCOMPARE(d->GetCellFloat("TS", 1), 100.0);
        QCOMPARE(d->GetCellFloat("SL", 1), 7.0);
        QCOMPARE(d->GetCellFloat("JE", 1), 350.0);
        QCOMPARE(d->GetCell("RQ", 1), QStringLiteral("20260905"));
    }

    void expiredBatch()
    {
        // Set before the form is first shown, because the tile's visibility is decided in the show
        // step.
        PubVar::Flags().BatchExpiryOn = false;
        TYJBBForm f;
        f.show();
        QVERIFY(f.Tiles.at(2)->isHidden());
        PubVar::Flags().BatchExpiryOn = true;
        f.hide();
        // Asks for the show step to run again at the next show(), which is where the changed
        // option is picked up.
        f.RequestShowStep();
        f.show();
        QVERIFY(!f.Tiles.at(2)->isHidden());
        f.TileClicked(2);
        TQorExGrid *g = f.QorExGrid3;
        const int r = rowOf(g, "YJ-EXP");
        QVERIFY(r);
        QCOMPARE(g->GetCellFloat("SL", r), 6.0);
        click(g, r);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.ExpiryPage);
        QCOMPARE(f.QorExGrid5->LineCount, 1);
        // The batch expired on 2026-12-10 and today is 2026-12-14, hence 4 days past.
        QCOMPARE(f.QorExGrid5->GetCell("DQTS", 1), QStringLiteral("过期4天"));
        QCOMPARE(f.QorExGrid5->GetCell("DQRQ", 1), QStringLiteral("20261210"));
        PubVar::Flags().BatchExpiryOn = false;
    }

    void keywordKeptAcrossTiles()
    {
        TYJBBForm f;
        f.show();
        f.QorLabeledWLDW->setText("YJ-LOW");
        f.Search();
        QCOMPARE(f.QorExGrid1->LineCount, 1);
        f.TileClicked(1);
        // Changing tiles empties the edit box but not Keyword, so the new tile is still filtered;
        // YJ-LOW has no slow stock and the grid is empty.
        QVERIFY(f.QorLabeledWLDW->text().isEmpty());
        QCOMPARE(f.Keyword, QStringLiteral("YJ-LOW"));
        QCOMPARE(f.QorExGrid2->LineCount, 0); // still filtered
        f.hide();
        // A repeated show step starts afresh and drops the keyword.
        f.RequestShowStep();
        f.show();
        QVERIFY(f.Keyword.isEmpty());
    }

    void branchLookupQueued()
    {
        TYJBBForm f;
        f.show();
        // Two changes before the clock moves: the look-up must answer for the later text, with the
        // single branch whose id is 2.
        f.QorFindEditFD->setText("西");
        f.QorFindEditFD->setText("西城");
        clock->advance(50);
        QCOMPARE(f.QorFindEditFD->Count(), 1);
        QCOMPARE(f.QorFindEditFD->ItemValue(0), 2);
    }

    void typedTextIsLiteral()
    {
        DialogScript dialogs;
        TYJBBForm f;
        f.show();
        tips.clear();
        // The third pass uses the expiry tile, which this option governs.
        PubVar::Flags().BatchExpiryOn = true;
        for (int tile = 0; tile < 3; ++tile) {
            f.TileClicked(tile);
            for (const QString &k : {QStringLiteral("O'Neil"), QStringLiteral("50%"), QStringLiteral("[a]"),
                                     QString(60, QLatin1Char('x'))}) {
                f.QorLabeledWLDW->setText(k);
                f.Search();
                QVERIFY2(f.RzPageControl2->currentIndex() == tile, qPrintable(k));
            }
        }
        // Line counts cannot be negative, so a sum of 0 means that the three grids are all empty.
        QCOMPARE(f.QorExGrid1->LineCount + f.QorExGrid2->LineCount + f.QorExGrid3->LineCount, 0);
        QVERIFY(tips.isEmpty());
        QVERIFY(dialogs.seen().isEmpty());
        // The option is global and would otherwise carry over into whatever runs next.
        PubVar::Flags().BatchExpiryOn = false;
    }
};

QUELBO_TEST_MAIN(TestYJBB)
#include "test_yjbb.moc"
