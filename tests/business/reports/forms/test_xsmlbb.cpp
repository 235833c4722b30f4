// The gross-profit report against the demo shop: a new item bought with a discount, sold to a
// customer with an odd-change discount and partly returned; its profit by goods and by customer,
// the drill-down to its lines and on to the return's document; an item without cost; a chosen id
// that never survives a tile change; typed text taken literally.
#include "../reportstestutil.h"
#include "alphapanel.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "docviewframe.h"
#include "jhexcelunit.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "testsupport.h"
#include "textfmt.h"
#include "xsmlbbunit.h"

#include "testmain.h"
#include <QDate>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Checks the gross-profit form's figures from the database through the grids to the printed report
// and the exported workbook. Setup books a purchase, a sale, a partial return and a sale without
// cost, and the cases share that one session. Later cases add goods and documents that stay, so
// the early cases, which expect exactly two goods rows, have to run first. The form runs its
// report on opening, so a case can read the grid straight after show().
class TestXSMLBB : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<FakeClock> clock;
    QStringList tips;
    // Database IDs of the costed item and of the one without cost, read back in setup because the
    // inserts do not name them.
    int item = 0, free = 0;

    void exec(const QString &Sql)
    {
        const QStringList r = s->shopRows(Sql);
        QVERIFY2(r.isEmpty() || !r.first().startsWith("ERROR"), qPrintable(r.value(0)));
    }
    // Books one goods line. SL is passed as a positive quantity and FX gives the direction: 1 for
    // goods coming in, including a customer's return, and -1 for a sale. The amount is SL times
    // DJ, so 4 at 150 stores 600, and CKJ is the unit cost that the profit is measured against.
    void line(const QString &No, int Date, int Goods, int FX, double SL, double DJ, double CKJ)
    {
        exec(QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,CKID,ML_ID,ZC_ID,ZC_MC,GG,SL,DJ,JE,ZDZK,CKJ,FX,FXF,Enabled) "
                            "VALUES('%1',%2,1,%3,'MLHP%3','毛利货品','新款',%4,%5,%6,1,%7,%8,%8,1)")
                 .arg(No)
                 .arg(Date)
                 .arg(Goods)
                 .arg(SL)
                 .arg(DJ)
                 .arg(SL * DJ)
                 .arg(CKJ)
                 .arg(FX));
    }
    // The goods row of a code (0 when the report has none).
    static int rowOfCode(const TQorExGrid *G, const QString &Code)
    {
        // Grid rows count from 1 up to and including LineCount, which leaves 0 free to mean not
        // found.
        for (int i = 1; i <= G->LineCount; ++i)
            if (G->GetCell("TM", i) == Code)
                return i;
        return 0;
    }
    static void click(TQorExGrid *G, const char *Col, int Row)
    {
        // The handler must turn this to false; a click it ignored would leave it true and fail the
        // check.
        bool can = true;
        G->OnSelectCell(G, G->IndexOfColName(QLatin1String(Col)), Row, can);
        QVERIFY(!can);
    }

private slots:
    void initTestCase()
    {
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = "2";
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        exec("INSERT INTO ML_ZCA(PID,IsMJ,JGBM,TM,MC,PY,GG,DW) "
             "VALUES(1,1,'0199','MLHP01','毛利货品','MLHP','新款','个'),"
             "(1,1,'0198','MLHP02','赠品杯','ZPB','小号','个')");
        item = s->shopRows("SELECT ID FROM ML_ZCA WHERE TM='MLHP01'").value(0).toInt();
        free = s->shopRows("SELECT ID FROM ML_ZCA WHERE TM='MLHP02'").value(0).toInt();
        // The header's FX runs opposite to that of its goods lines: a sale has 1 here and -1 on
        // its line. The first sale carries the odd-change discount of 5 in JEZK, and the two sales
        // belong to different salespeople, RYBID 3 and 4, which the salesperson tile relies on.
        exec("INSERT INTO DANJU(DJID,MC,RQA,RYA,RYAID,RYBID,ZDRID,CKA,JEZK,FX,Enabled) VALUES"
             "('JH202612010001','进货单',20261201,'深圳数码批发',20,3,1,1,3,-1,1),"
             "('XS202612020001','销售单',20261202,'晨光超市',10,3,1,1,5,1,1),"
             "('TH202612030001','销售退货单',20261203,'晨光超市',10,3,1,1,0,-1,1),"
             "('XS202612040001','销售单',20261204,'张三',11,4,1,1,0,1,1)");
        // For the costed item this leaves 4 sold less 1 returned: quantity 3, amount 450, cost
        // 300. The last line sells 2 at 15 with cost 0, so its 30 is profit in full.
        line("JH202612010001", 20261201, item, 1, 10, 100, 100);
        line("XS202612020001", 20261202, item, -1, 4, 150, 100);
        line("TH202612030001", 20261203, item, 1, 1, 150, 100);
        line("XS202612040001", 20261204, free, -1, 2, 15, 0);
    }

    void cleanupTestCase()
    {
        // The observer captures this object, so it is removed before the session and clock are
        // released.
        SetTipObserver({});
        s.reset();
        clock.reset();
    }

    // A period that ends before it starts says so at its end date and runs nothing: the rows of
    // the last run stay, not an empty period's.
    void periodEndingBeforeItStarts()
    {
        TXSMLBBForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        // The report has already run on opening, so there are rows whose survival can be checked
        // after the refused search.
        const int shown = g->LineCount;
        QVERIFY(shown > 0);
        // Drops tips from opening the form, so the message found below comes from the button
        // click.
        tips.clear();
        f.QorDatePicker1->setDate(QDate(2026, 12, 20));
        f.QorDatePicker2->setDate(QDate(2026, 12, 1));
        QTest::mouseClick(f.bsSkinSpeedButton1, Qt::LeftButton);
        QVERIFY2(tips.contains(QStringLiteral("结束日期不能在开始日期之前!")), qPrintable(tips.join('|')));
        QCOMPARE(g->LineCount, shown);
        tips.clear();
    }

    void profitByGoodsAndCustomer()
    {
        DialogScript dialogs;
        TXSMLBBForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        int r = rowOfCode(g, "MLHP01");
        QVERIFY(r > 0);
        // Sale less return: 4 - 1 = 3 pieces, 600 - 150 = 450 in amount and 3 x 100 = 300 in cost.
        QCOMPARE(g->GetCellFloat("SL", r), 3.0);
        QCOMPARE(g->GetCellFloat("JE", r), 450.0);
        QCOMPARE(g->GetCellFloat("CBJE", r), 300.0);
        QCOMPARE(g->GetCell("MLR", r), QStringLiteral("150.00"));
        // The rate is profit over cost, not over the amount: 150 / 300 gives 50.00, where 150 /
        // 450 would give 33.33.
        QCOMPARE(g->GetCell("MLL", r), QStringLiteral("50.00"));
        QCOMPARE(g->GetCell("MX", r), QStringLiteral("明细"));
        // no cost: the amount is all profit, no rate
        const int z = r == 1 ? 2 : 1;
        QCOMPARE(g->GetCell("TM", z), QStringLiteral("MLHP02"));
        QCOMPARE(g->GetCell("MLR", z), g->GetCell("JE", z));
        QCOMPARE(g->GetCell("MLL", z), QStringLiteral("0"));
        // the footer's rate is the rate of the totals
        QCOMPARE(g->GetSumText("MLL"), QStringLiteral("60.00"));

        // by customer: the odd change counts once for the sale
        f.TileClicked(1);
        QCOMPARE(f.RzPageControl2->currentIndex(), 1);
        TQorExGrid *c = f.QorExGrid2;
        QCOMPARE(c->LineCount, 2);
        // The row order is not assumed; the customer is found by name among the two rows.
        r = c->GetCell("MC", 1) == QStringLiteral("晨光超市") ? 1 : 2;
        // The sale's discount of 5 comes off the customer's profit, 150 - 5 = 145, and 145 / 300
        // gives 48.33. The goods tile above shows 150 because the discount belongs to the document
        // and not to an item.
        QCOMPARE(c->GetCellFloat("JEZK", r), 5.0);
        QCOMPARE(c->GetCell("MLR", r), QStringLiteral("145.00"));
        QCOMPARE(c->GetCell("MLL", r), QStringLiteral("48.33"));

        // the customer's documents, the sale's discount signed by its quantity
        click(c, "MX", r);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.GroupPage);
        QCOMPARE(f.Group.Title->text(), QStringLiteral("客户:晨光超市"));
        // The customer's sale and return. The purchase belongs to the supplier and the other sale
        // to another customer.
        QCOMPARE(f.QorExGrid5->LineCount, 2);
        QVERIFY(dialogs.seen().isEmpty());
        QVERIFY(tips.isEmpty());
    }

    void linesThenTheReturn()
    {
        TXSMLBBForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        const int r = g->GetCell("TM", 1) == "MLHP01" ? 1 : 2;
        click(g, "MX", r);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.GoodsPage);
        QCOMPARE(f.Goods.Title->text(), QStringLiteral("货品: 代码:MLHP01 品名:毛利货品 规格型号:新款 单位:个"));
        TQorExGrid *l = f.QorExGrid4;
        // Only the sale and the return are behind the profit; the purchase of the same item is not
        // listed.
        QCOMPARE(l->LineCount, 2);
        // The return is recognised by the prefix of its document number, so either row order
        // passes.
        int th = l->GetCell("DJID", 1).startsWith("TH") ? 1 : 2;
        // Stored as quantity 1 with FX 1, the return counts against sales and so shows as -1.
        QCOMPARE(l->GetCellFloat("SL", th), -1.0);
        QCOMPARE(l->GetCell("MX", th), QStringLiteral("单据"));
        QVERIFY(!l->GetCell("MC", th).isEmpty());
        click(l, "MX", th);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.DocPage);
        QVERIFY(f.DocFrame);
        // The frame must be the one for sales returns. Comparing the class name catches a document
        // opened in the wrong kind of frame.
        QCOMPARE(f.DocFrame->metaObject()->className(), "TXSTHDKJFrame");
        f.ReturnFromDocument();
        QCOMPARE(f.RzPageControl1->currentWidget(), f.GoodsPage);
        // The busy flag is global, so one left set here would outlast this form.
        QVERIFY(!ListViewBusy);
    }

    void chosenIdNeverCrossesTiles()
    {
        TXSMLBBForm f;
        f.show();
        f.TileClicked(1);
        // Imitates a choice from the drop-down: the text goes in with change handling held off,
        // then the id goes into the tag. 10 is the customer's RYAID, so the report narrows from
        // two customers to one.
        f.QorLabeledWLDW->SuppressChange = true;
        f.QorLabeledWLDW->setText("晨光超市");
        f.QorLabeledWLDW->SuppressChange = false;
        f.QorLabeledWLDW->SetTag(10);
        f.RunReport();
        QCOMPARE(f.QorExGrid2->LineCount, 1);
        // The edit box is shared by the tiles, so a customer's id left in its tag would be taken
        // for a salesperson's here. Both the tag and the text must be empty, and the report
        // unfiltered.
        f.TileClicked(2);
        QCOMPARE(f.QorLabeledWLDW->Tag(), 0);
        QVERIFY(f.QorLabeledWLDW->text().isEmpty());
        QCOMPARE(f.QorExGrid2->LineCount, 2); // 王小明 and 李丽, unfiltered
        QCOMPARE(f.QorExGrid2->Column(1)->Caption(), QStringLiteral("业务员"));
    }

    void typedTextIsLiteral()
    {
        DialogScript dialogs;
        TXSMLBBForm f;
        f.show();
        tips.clear();
        // TileGrid() gives the grid of the current tile; tiles can share one, as 1 and 2 do with
        // QorExGrid2. In each tile the quote, the LIKE patterns and the overlong text must find no
        // rows.
        for (int tile = 0; tile < 5; ++tile) {
            f.TileClicked(tile);
            for (const QString &k : {QStringLiteral("O'Neil"), QStringLiteral("50%"), QStringLiteral("[a]"),
                                     QString(60, QLatin1Char('x'))}) {
                f.QorLabeledWLDW->setText(k); // the look-up
                f.RunReport();
                QVERIFY2(f.TileGrid()->LineCount == 0, qPrintable(k));
            }
        }
        // Unlike the serial-number report, an empty result here gives no tip.
        QVERIFY(tips.isEmpty());
        QVERIFY(dialogs.seen().isEmpty());
    }

    // The printed report keeps a whole barcode on one line; the profit reads in cents on the
    // screen, in its total and in print.
    void printedCodesWholeAndProfitInCents()
    {
        // A demo item is used because its code has the full 13 digits; the codes added in setup
        // are too short to test the column width.
        const QString code = s->shopRows("SELECT TM FROM ML_ZCA WHERE ID=11").value(0);
        QCOMPARE(code.size(), 13);
        exec("INSERT INTO DANJU(DJID,MC,RQA,RYA,RYAID,RYBID,ZDRID,CKA,JEZK,FX,Enabled) VALUES"
             "('XS202612050001','销售单',20261205,'晨光超市',10,3,1,1,0,1,1)");
        // The profit is 159.1 - 100 = 59.1, which needs a padded zero to read as 59.10.
        line("XS202612050001", 20261205, 11, -1, 1, 159.1, 100);
        DialogScript dialogs;
        TXSMLBBForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        const int r = rowOfCode(g, code);
        QVERIFY(r > 0);
        // ShownText gives the cell as the screen formats it, and the same string is looked for in
        // the print below.
        const QString profit = g->ShownText(g->IndexOfColName("MLR"), r);
        QVERIFY2(twoDecimals(profit) && profit.endsWith(QLatin1String(".10")), qPrintable(profit));
        TBandReport *printed = nullptr;
        // The hook receives the report in place of a print run, and keeps a pointer to it for the
        // checks below.
        TBandReport::PrintHook() = [&](TBandReport *Report) { printed = Report; };
        // The hook is global and refers to a local variable. The guard removes it on every way
        // out, including the early return of a failed check.
        auto unhook = qScopeGuard([] { TBandReport::PrintHook() = {}; });
        QTest::mouseClick(f.bsSkinSpeedButton4, Qt::LeftButton);
        QVERIFY(printed);
        const QStringList faults = moneyFaults(*g, {"JE", "CBJE", "MLR"}, printed);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // The report is laid out first, then its text is split at the separators, so the profit
        // has to be a whole printed piece and not part of a longer number.
        printed->Prepare();
        QVERIFY(renderedText(*printed).split(QLatin1Char('|')).contains(profit));
        // the code's cell holds it on one line, as drawn and as the two-line fitting counts
        const TQRItem *cell = nullptr;
        // Items with a negative Left lie off the page and are passed over, so the cell measured is
        // the one that prints.
        for (const auto &i : printed->DetailBand1.Items)
            if (i->kind == TQRItem::DBText && i->Left >= 0 && i->DataField == QLatin1String("TM"))
                cell = i.get();
        QVERIFY(cell);
        QVERIFY2(
            TextWidthPx(cell->Font, code) <= cell->Width && LabelCharsPerLine(*cell) >= code.size(),
            qPrintable(
                QStringLiteral("%1 pixels wide, %2 characters a line").arg(cell->Width).arg(LabelCharsPerLine(*cell))));
        QVERIFY(dialogs.seen().isEmpty());
    }

    // The screen shows amounts and rates with two decimals, and 导出 writes what it shows: numbers
    // in cents with two decimals, a zero rate (sold at cost, or no cost at all) as 0.00, no cost
    // (blank on screen) as a blank cell, each column's rows adding up to its totals row.
    void exportedAmountsAreMoney()
    {
        // One item whose amount ends in half a cent and one sold at exactly its cost, to go with
        // the item without cost from setup.
        exec("INSERT INTO ML_ZCA(PID,IsMJ,JGBM,TM,MC,PY,GG,DW) "
             "VALUES(1,1,'0197','MLHP03','半分货品','BFHP','标准','个'),"
             "(1,1,'0196','MLHP04','平价货品','PJHP','标准','个')");
        const int half = s->shopRows("SELECT ID FROM ML_ZCA WHERE TM='MLHP03'").value(0).toInt();
        const int even = s->shopRows("SELECT ID FROM ML_ZCA WHERE TM='MLHP04'").value(0).toInt();
        exec("INSERT INTO DANJU(DJID,MC,RQA,RYA,RYAID,RYBID,ZDRID,CKA,JEZK,FX,Enabled) VALUES"
             "('JH202612060001','进货单',20261206,'深圳数码批发',20,3,1,1,0,-1,1),"
             "('XS202612060001','销售单',20261206,'晨光超市',10,3,1,1,0,1,1)");
        line("JH202612060001", 20261206, half, 1, 1, 160, 160);
        line("XS202612060001", 20261206, half, -1, 1, 162.545, 160); // half a cent in the amount
        line("JH202612060001", 20261206, even, 1, 1, 50, 50);
        line("XS202612060001", 20261206, even, -1, 1, 50, 50);
        DialogScript dialogs;
        // The scripted answer to the save dialog has to be in place before the export button is
        // clicked; allUsed() at the end confirms it was consumed.
        ExportTo out(dialogs, QStringLiteral("毛利.xlsx"));
        const QString &file = out.File;
        TXSMLBBForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        // Earlier cases have added rows, so the three are found by code and not by position.
        const int r = rowOfCode(g, "MLHP03"), z = rowOfCode(g, "MLHP02"), e = rowOfCode(g, "MLHP04");
        QVERIFY(z > 0);
        QVERIFY(r > 0);
        QVERIFY(e > 0);
        // 162.545 is shown rounded up to 162.55, and the workbook must hold that same value.
        QCOMPARE(g->ShownText(g->IndexOfColName("JE"), r), QStringLiteral("162.55"));
        QCOMPARE(g->ShownText(g->IndexOfColName("MLL"), z), QStringLiteral("0.00"));
        // A missing cost is blank while the rate beside it reads 0.00, so the two cells need
        // different handling of zero.
        QCOMPARE(g->ShownText(g->IndexOfColName("CBJE"), z), QString());
        QCOMPARE(g->ShownText(g->IndexOfColName("MLL"), e), QStringLiteral("0.00"));
        const QStringList faults = moneyFaults(*g, {"JE", "CBJE", "MLR", "MLL"});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QTest::mouseClick(f.bsSkinSpeedButton2, Qt::LeftButton);
        QCOMPARE(out.Opened, QStringList{file});

        const XlsxSheet x = readXlsx(file);
        // That attribute of the sheet view can hide zero values, and the zero rates have to stay
        // visible.
        QVERIFY2(!x.Xml.contains("showZeros"), qPrintable(x.Xml));
        const int footer = x.lastRow();
        // Captions are in row 2 and goods start in row 3, so grid row i is sheet row 2 + i and the
        // totals row is 3 + LineCount.
        QCOMPARE(footer, 3 + g->LineCount);
        for (const char *caption : {"折后金额", "成本金额", "毛利润", "毛利率(%)"}) {
            const QString col = x.columnOf(2, QString::fromUtf8(caption));
            QVERIFY2(!col.isEmpty(), caption);
            qint64 sum = 0;
            for (int row = 3; row < footer; ++row) {
                const XlsxCell c = x.at(col + QString::number(row));
                const QString where = QStringLiteral("%1%2 \"%3\" (%4)").arg(col).arg(row).arg(c.Text, c.Format);
                // no cost: no cost shown, on the screen as in the workbook
                if (row == 2 + z && QString::fromUtf8(caption) == QStringLiteral("成本金额")) {
                    QVERIFY2(c.Text.isEmpty() && !c.Number, qPrintable(where));
                    continue;
                }
                QVERIFY2(c.Number && c.Format == QStringLiteral("0.00"), qPrintable(where));
                // The stored number itself may have at most two decimals. 162.545 would fail even
                // though the 0.00 format displays it as 162.55, while 0 and 2.5 pass.
                static const QRegularExpression cents(QStringLiteral("^-?\\d+(\\.\\d\\d?)?$"));
                QVERIFY2(cents.match(c.Text).hasMatch(), qPrintable(where));
                // Adding whole cents keeps binary fractions from building up, so the sum can be
                // compared exactly with the total.
                sum += TextFmt::toCents(c.Text.toDouble());
            }
            const XlsxCell total = x.at(col + QString::number(footer));
            QVERIFY2(total.Number && total.Format == QStringLiteral("0.00"), caption);
            // The rate's total is worked out from the totals, so its column does not add up; the
            // money columns must.
            if (QString::fromUtf8(caption) != QStringLiteral("毛利率(%)"))
                QCOMPARE(TextFmt::toCents(total.Text.toDouble()), sum);
        }
        const QString je = x.columnOf(2, QStringLiteral("折后金额")), mlr = x.columnOf(2, QStringLiteral("毛利润")),
                      mll = x.columnOf(2, QStringLiteral("毛利率(%)"));
        QCOMPARE(x.at(je + QString::number(2 + r)).Text, QStringLiteral("162.55"));
        // Profit follows from the rounded amount: 162.55 - 160 = 2.55.
        QCOMPARE(x.at(mlr + QString::number(2 + r)).Text, QStringLiteral("2.55"));
        QCOMPARE(x.at(mll + QString::number(2 + e)).Text, QStringLiteral("0")); // shown as 0.00
        QCOMPARE(x.at(mll + QString::number(2 + z)).Text, QStringLiteral("0")); // no cost: rate 0
        QVERIFY(dialogs.allUsed());
    }
};

QUELBO_TEST_MAIN(TestXSMLBB)
#include "test_xsmlbb.moc"
