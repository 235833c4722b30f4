// The other-income report against the demo shop: rent into cash and interest into the bank this
// month, another income reversed; the lines, the totals by category and by account, a total's
// lines and the document behind one, and typed text taken literally.
#include "alphapanel.h"
#include "cashviewframe.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "docviewframe.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qtsrbbunit.h"
#include "rights.h"
#include "testsupport.h"

#include "testmain.h"
#include <QLabel>
#include <QTabWidget>
#include <QTest>

// Follows other income from the plain listing to totals, from a total to its lines and on to the
// document. Clicking a tile picks the grouping; tiles 1 to 5 share QorExGrid2, a total's lines go
// to QorExGrid5 and the document opens on DocPage. initTestCase seeds the shop and registers the
// cash frames once, before any form exists, and the tests only read that data. Each test makes its
// own form, while the session, the clock and the tips list are shared.
class TestQTSRBB : public QObject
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
    // Keyed by name, so a check does not hang on the order of the rows, and an unexpected extra
    // name makes the maps differ. Grid rows count from 1.
    static QMap<QString, double> totals(TQorExGrid *G)
    {
        QMap<QString, double> out;
        for (int r = 1; r <= G->LineCount; ++r)
            out[G->GetCell("MC", r)] = G->GetCellFloat("JE", r);
        return out;
    }

private slots:
    void initTestCase()
    {
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = "2";
        RegisterCashViewFrames();
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        exec("INSERT INTO ML_XJYHLB(MC,PY,LX) VALUES('租金','ZJ','SR'),('利息','LX','SR')");
        // The database numbers the categories itself, so their IDs are read back for the lines
        // below.
        const QString rent = s->shopRows("SELECT ID FROM ML_XJYHLB WHERE MC='租金'").value(0);
        const QString interest = s->shopRows("SELECT ID FROM ML_XJYHLB WHERE MC='利息'").value(0);
        // Tile 2 totals by the RYA names and tile 4 by the RYB names. The third document has
        // Enabled 0 and shares 李丽 with the second: if it counted, her total would be 1019 instead
        // of 20.
        exec("INSERT INTO DANJU(DJID,MC,RQA,RYA,RYAID,RYB,RYBID,ZDRID,FX,Enabled) VALUES"
             "('SR202612030001','其它收入单',20261203,'晨光超市',10,'王小明',3,1,1,1),"
             "('SR202612050001','其它收入单',20261205,'张三',11,'李丽',4,1,1,1),"
             "('SR202612060001','其它收入单',20261206,'李四',12,'李丽',4,1,1,0)");
        // The reversed line shares category and RZFS with the rent, so counting it would turn 300
        // into 1299 under both 租金 and 现金. RZFS 1 ends up under 现金 and 2 under 建设银行.
        exec(QStringLiteral("INSERT INTO XJYHMX(DJID,RQ,LBID,LBMC,RZFS,YSYF,JE,FX,Enabled) VALUES"
                            "('SR202612030001',20261203,%1,'租金',1,300,300,1,1),"
                            "('SR202612050001',20261205,%2,'利息',2,20,20,1,1),"
                            "('SR202612060001',20261206,%1,'租金',1,999,999,1,0)")
                 .arg(rent, interest));
    }

    void cleanupTestCase()
    {
        SetTipObserver({});
        s.reset();
        clock.reset();
    }

    void linesAndTotals()
    {
        DialogScript dialogs;
        TQTSRBBForm f;
        f.show();
        QCOMPARE(f.QorExGrid1->LineCount, 2); // the reversed income nowhere
        QVERIFY(!f.QorLabeledWLDW->isEnabled());
        QCOMPARE(f.QorExGrid1->GetCell("LBMC", 1), QStringLiteral("利息")); // newest first
        QCOMPARE(f.QorExGrid1->GetCell("MX", 1), QStringLiteral("单据"));

        f.TileClicked(1);
        // The extra parentheses keep the commas of the map type and its braces from splitting the
        // macro's arguments.
        QCOMPARE((totals(f.QorExGrid2)), (QMap<QString, double>{{"租金", 300}, {"利息", 20}}));
        QCOMPARE(f.QorExGrid2->Column(1)->Caption(), QStringLiteral("类型"));
        f.TileClicked(3);
        QCOMPARE((totals(f.QorExGrid2)), (QMap<QString, double>{{"现金", 300}, {"建设银行", 20}}));
        f.TileClicked(4);
        QCOMPARE((totals(f.QorExGrid2)), (QMap<QString, double>{{"王小明", 300}, {"李丽", 20}}));

        // by partner: a total's lines, then its document and back
        f.TileClicked(2);
        TQorExGrid *g = f.QorExGrid2;
        const int r = g->GetCell("MC", 1) == "晨光超市" ? 1 : 2;
        bool can = true;
        // Calling the handler directly stands in for a click on the MX cell of that row.
        g->OnSelectCell(g, g->IndexOfColName("MX"), r, can);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.DetailPage);
        QCOMPARE(f.Detail.Title->text(), QStringLiteral("其它收入查询: 日期 20261201 至 20261214 往来单位:晨光超市"));
        QCOMPARE(f.QorExGrid5->LineCount, 1);
        QCOMPARE(f.QorExGrid5->GetCellFloat("JE", 1), 300.0);
        f.QorExGrid5->OnSelectCell(f.QorExGrid5, f.QorExGrid5->IndexOfColName("MX"), 1, can);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.DocPage);
        QVERIFY(f.DocFrame);
        // Compares the class name at run time, so the test sees that this kind of document got its
        // own frame and not just some frame.
        QCOMPARE(f.DocFrame->metaObject()->className(), "TQTSRDKJFrame");
        // Going back leads to the total's lines the document was opened from, not to the totals.
        f.ReturnFromDocument();
        QCOMPARE(f.RzPageControl1->currentWidget(), f.DetailPage);
        QVERIFY(dialogs.seen().isEmpty());
    }

    // The line grid's columns are designed all alike: on the page they share its width (a date
    // column a little more, to show its dates whole), and every line's texts show whole.
    void columnsShareTheWidth()
    {
        DialogScript dialogs;
        TQTSRBBForm f;
        f.resize(1100, 640);
        f.show();
        // The widths are shared out over the real page, so the window has to be on screen before
        // they are measured.
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        TQorExGrid *g = f.QorExGrid1;
        QCOMPARE(g->LineCount, 2);
        QList<int> widths;
        // Column 0 takes part in the sum but not in the list of widths; hidden columns, with width
        // 0, are left out of both.
        int sum = g->ColWidths(0);
        for (int c = 1; c < g->ColCount(); ++c)
            if (g->ColWidths(c) > 0) {
                widths << g->ColWidths(c);
                sum += g->ColWidths(c);
            }
        QCOMPARE(widths.size(), 7);
        for (int w : std::as_const(widths))
            QVERIFY2(w > 100, qPrintable(QString::number(w)));
        // The columns must fill the page without running past it: in a viewport 1000 wide, sums
        // from 961 to 1000 pass.
        QVERIFY2(sum > g->viewport()->width() - 40 && sum <= g->viewport()->width(),
                 qPrintable(QStringLiteral("%1 of %2").arg(sum).arg(g->viewport()->width())));
        for (int r = 1; r <= g->LineCount; ++r)
            for (int c = 1; c < g->ColCount(); ++c)
                if (g->ColWidths(c) > 0) {
                    const QString text = g->ShownText(c, r);
                    // Keeps 4 pixels of the column free of text: a column 120 wide may show a text
                    // of at most 116.
                    QVERIFY2(g->fontMetrics().horizontalAdvance(text) <= g->ColWidths(c) - 4, qPrintable(text));
                }
    }

    void chosenAndTyped()
    {
        TQTSRBBForm f;
        f.show();
        f.TileClicked(1);
        f.QorLabeledWLDW->setText("租");
        QCOMPARE(f.QorLabeledWLDW->Count(), 1);
        // Picks the entry as the list would, passing its stored value along with the text; only
        // the chosen category is left in the totals.
        f.QorLabeledWLDW->SeleItemEvent(f.QorLabeledWLDW, "租金", f.QorLabeledWLDW->ItemValue(0));
        QCOMPARE(f.QorExGrid2->LineCount, 1);
        QCOMPARE(f.QorExGrid2->GetCell("MC", 1), QStringLiteral("租金"));
        DialogScript dialogs;
        tips.clear();
        for (int tile = 1; tile < 6; ++tile) {
            f.TileClicked(tile);
            for (const QString &k : {QStringLiteral("O'Neil"), QStringLiteral("50%"), QStringLiteral("[a]"),
                                     QString(60, QLatin1Char('x'))}) {
                // The text is typed but nothing is picked, so the report has to filter by the text
                // itself. With 5 tiles and 4 texts this makes 20 runs, covering the query of every
                // grouping.
                f.QorLabeledWLDW->setText(k);
                f.RunReport();
                QVERIFY2(f.QorExGrid2->LineCount == 0, qPrintable(k));
            }
        }
        QVERIFY(tips.isEmpty());
        QVERIFY(dialogs.seen().isEmpty());
    }
};

QUELBO_TEST_MAIN(TestQTSRBB)
#include "test_qtsrbb.moc"
