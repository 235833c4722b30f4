// The receivables and payables report against the demo shop with a month posted through the
// stand-in: balances split into receivable and payable, the ledger of one partner with its running
// balance, a reversed document that moves nothing and exports as blank as it shows, a keyword with
// a quote, and a ledger whose carried-forward balance cannot be read; receipts' and payments'
// discounts that settle what they discount.
#include "../reportstestutil.h"
#include "cashdocform.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "gridrows.h"
#include "jhexcelunit.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "reportseed.h"
#include "rights.h"
#include "shopserver.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tsqlengine.h"
#include "ysyfbbunit.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Grid rows count from 1, so 0 stands for a name that is not listed. Callers that go on to read
// cells should check for it, as balancesAndLedger does with its three rows.
int rowOf(TQorExGrid *G, const QString &Name)
{
    for (int r = 1; r <= G->LineCount; ++r)
        if (G->GetCell("DWMC", r) == Name)
            return r;
    return 0;
}

// The list starts at index 0 while the grid starts at row 1, so index i holds row i + 1: at(2) in
// the tests below is the ledger's third row.
QStringList column(TQorExGrid *G, const char *Col)
{
    QStringList out;
    for (int r = 1; r <= G->LineCount; ++r)
        out << G->GetCell(QLatin1String(Col), r);
    return out;
}

// Calls the list's cell-selection handler directly with the MX column and the partner's row, so no
// mouse position or scrolling is involved. The row is not checked here: a name missing from the
// list would pass row 0.
void openLedger(TYSYFBBForm &F, const QString &Name)
{
    // The handler's last argument needs a variable to bind to; its value is not looked at
    // afterwards.
    bool can = true;
    F.QorExGrid1->OnSelectCell(F.QorExGrid1, F.QorExGrid1->IndexOfColName("MX"), rowOf(F.QorExGrid1, Name), can);
}
} // namespace

// The slots share one demo shop and Qt Test runs them in declaration order, so the figures depend
// on that order. The early tests expect 295 for 晨光超市, reversedReturnMovesNothing leaves the return
// reversed for the export test after it, and discountsSettleTheBalance takes the balance down to
// 100. A new test that posts documents belongs after those that need the earlier figures.
class TestYSYFBB : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<FakeClock> clock;
    // Tip texts pile up here over the whole run, so a test that counts them clears the list first.
    QStringList tips;
    // The seeded document numbers; XS, TH and SK are the sale, the return and the receipt, in the
    // order the ledger lists them.
    ReportSeed::Month month;

private slots:
    void initTestCase()
    {
        // The clock is set up before the session and released after it, so the session and the
        // seeding run entirely under the fake time.
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = "2";
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        month = ReportSeed::seedMonth(*s);
    }

    void cleanupTestCase()
    {
        // The observer captures this object, so it is removed before the object goes away.
        SetTipObserver({});
        s.reset();
        clock.reset();
    }

    void balancesAndLedger()
    {
        DialogScript dialogs;
        TYSYFBBForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        const int cg = rowOf(g, "晨光超市"), sz = rowOf(g, "深圳数码批发"), zs = rowOf(g, "张三");
        // Without this check a missing partner would have its balances read from row 0, and the
        // failure would look like a wrong amount.
        QVERIFY(cg > 0 && sz > 0 && zs > 0);
        QCOMPARE(g->GetCell("YSYE", cg), QStringLiteral("295"));
        QCOMPARE(g->GetCell("YFYE", cg), QStringLiteral("0"));
        // CE is receivable less payable: 295 - 0 = 295 here, and 0 - 80 = -80 for the supplier
        // below.
        QCOMPARE(g->GetCell("CE", cg), QStringLiteral("295"));
        QCOMPARE(g->GetCell("YSYE", sz), QStringLiteral("0"));
        QCOMPARE(g->GetCell("YFYE", sz), QStringLiteral("80"));
        QCOMPARE(g->GetCell("CE", sz), QStringLiteral("-80"));
        QCOMPARE(g->GetCell("CE", zs), QStringLiteral("0"));

        openLedger(f, "晨光超市");
        QCOMPARE(f.RzPageControl1->currentWidget(), f.LedgerPage);
        QCOMPARE(f.Label2->text(), QStringLiteral("应收应付明细 - 晨光超市"));
        TQorExGrid *l = f.QorExGrid2;
        QCOMPARE(column(l, "RQA").first(), QStringLiteral("上期结余"));
        // Opening balance 0, the sale adds 495, the return leaves 495 because its 398 stands on
        // both the payable and the paid side, and the receipt of 200 brings it to 295.
        QCOMPARE(column(l, "YE"), QStringList({"0", "495", "495", "295"}));
        // The first row is the carried-forward balance, which has no document behind it, so it is
        // skipped.
        QCOMPARE(column(l, "DJID").mid(1), QStringList({month.XS, month.TH, month.SK}));
        QCOMPARE(column(l, "YFJE").at(2), QStringLiteral("398"));
        QCOMPARE(column(l, "SFJE").at(2), QStringLiteral("398"));
        QCOMPARE(column(l, "SSJE").at(3), QStringLiteral("200"));
        QVERIFY(dialogs.seen().isEmpty());
    }

    // Balances, their difference and the ledger read in cents on the screen, in the totals and in
    // the printed list (its totals row labelled once).
    void moneyInCents()
    {
        TYSYFBBForm f;
        f.show();
        TBandReport *printed = nullptr;
        TBandReport::PrintHook() = [&](TBandReport *Report) { printed = Report; };
        // The hook refers to a local variable. The guard removes it on every way out, including
        // the early return of a failed QVERIFY.
        auto unhook = qScopeGuard([] { TBandReport::PrintHook() = {}; });
        QTest::mouseClick(f.bsSkinSpeedButton4, Qt::LeftButton);
        QVERIFY(printed);
        QStringList faults = moneyFaults(*f.QorExGrid1, {"YSYE", "YFYE", "CE"}, printed);
        openLedger(f, "晨光超市");
        for (const QString &fault : moneyFaults(*f.QorExGrid2, {"YSJE", "SSJE", "YFJE", "SFJE", "YE"}))
            faults << QStringLiteral("ledger: ") + fault;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // 明细 → 导出: the workbook's totals row is the screen's totals row, the money columns' totals
    // and no figure under the running balance, which is never summed.
    void ledgerExportTotalsAreTheScreens()
    {
        DialogScript dialogs;
        // Has to exist before the export click: its constructor scripts the answer to the save
        // dialog and installs the hook that records the opened file instead of launching it.
        ExportTo out(dialogs, QStringLiteral("明细.xlsx"));
        const QString &file = out.File;
        TYSYFBBForm f;
        f.show();
        openLedger(f, "晨光超市");
        TQorExGrid *l = f.QorExGrid2;
        QTest::mouseClick(f.Ledger.Export, Qt::LeftButton);
        QCOMPARE(out.Opened, QStringList{file});
        const XlsxSheet x = readXlsx(file);
        const int footer = x.lastRow();
        // Captions are in sheet row 2 and ledger row r is in sheet row 2 + r, so the totals follow
        // in row 3 + LineCount. With the four ledger rows, data fills rows 3 to 6 and the totals
        // are in row 7.
        QCOMPARE(footer, 3 + l->LineCount);
        const QString balance = x.columnOf(2, QStringLiteral("余额(负为应付)"));
        QVERIFY(!balance.isEmpty());
        // A cell that was not written reads back as an empty XlsxCell, so this holds for a missing
        // cell as well as for a blank one.
        QVERIFY2(x.at(balance + QString::number(footer)).Text.isEmpty(),
                 qPrintable(x.at(balance + QString::number(footer)).Text));
        // The row above the totals is the last ledger row, which proves that the balance column
        // was found and is filled, and that just its total is blank.
        QCOMPARE(x.at(balance + QString::number(footer - 1)).Text, QStringLiteral("295"));
        for (const char *name : {"YSJE", "SSJE", "YFJE", "SFJE"}) {
            const int c = l->IndexOfColName(QLatin1String(name));
            const QString col = x.columnOf(2, l->Column(c)->Caption());
            QVERIFY2(!col.isEmpty(), name);
            const XlsxCell total = x.at(col + QString::number(footer));
            QVERIFY2(total.Number, name);
            // Compared as numbers, since the sheet and the grid may write the same total with
            // different decimals.
            QCOMPARE(total.Text.toDouble(), l->GetColSumText(c).toDouble());
        }
        QVERIFY(dialogs.allUsed());
    }

    // The period starts after the seeded documents, so their whole effect of 295 has to arrive in
    // the opening row, which is then the ledger's one row.
    void ledgerOfALaterPeriodCarriesTheBalance()
    {
        TYSYFBBForm f;
        f.show();
        f.QorDatePicker1->setDate(QDate(2026, 12, 15));
        f.QorDatePicker2->setDate(QDate(2026, 12, 31));
        openLedger(f, "晨光超市");
        QCOMPARE(column(f.QorExGrid2, "YE"), QStringList({"295"}));
        QCOMPARE(f.PeriodFrom, 20261215);
    }

    void keywordAndChoice()
    {
        TYSYFBBForm f;
        f.show();
        tips.clear();
        // The apostrophe would end a SQL string literal if it were not escaped. The search has to
        // come back empty with no error tip.
        f.QorLabeledWLDW->setText(QStringLiteral("O'Neil"));
        QTest::keyClick(f.QorLabeledWLDW, Qt::Key_Return);
        QVERIFY(tips.isEmpty());
        QCOMPARE(f.QorExGrid1->LineCount, 0);
        // a partner picked from the type-ahead list
        f.QorLabeledWLDW->setText(QStringLiteral("晨光"));
        QCOMPARE(f.QorLabeledWLDW->Count(), 1);
        // Partner 10 is 晨光超市, the same id the receipt in discountsSettleTheBalance is posted
        // under.
        f.QorLabeledWLDW->SeleItemEvent(f.QorLabeledWLDW, QStringLiteral("晨光超市"), 10);
        QCOMPARE(f.QorExGrid1->LineCount, 1);
        QCOMPARE(f.QorExGrid1->GetCell("CE", 1), QStringLiteral("295"));
        // a category from the picker: every partner below it
        f.QorLabeledWLDW->SetTag(2);
        f.QorLabeledWLDW->TagIsRecord = false;
        f.QorLabeledWLDW->SelectOK(f.QorLabeledWLDW);
        QCOMPARE(f.QorExGrid1->LineCount, 2);
        QVERIFY(rowOf(f.QorExGrid1, "深圳数码批发") > 0);
    }

    void failedOpeningBalanceLoadsNothing()
    {
        TYSYFBBForm f;
        f.show();
        openLedger(f, "晨光超市");
        // A ledger that loaded properly is kept as the reference; the failed attempt must leave
        // its rows and title untouched.
        const QStringList before = column(f.QorExGrid2, "YE");
        // Back to the list first, otherwise the check that the failed ledger did not switch pages
        // would prove nothing.
        f.RzPageControl1->setCurrentIndex(0);
        // the documents are away: the carried-forward balance cannot be read
        s->servers().shop().withEngine([](tsql::Engine &E) {
            QVERIFY(E.execNative(QStringLiteral("ALTER TABLE DANJU RENAME TO DANJU_AWAY")).ok);
        });
        tips.clear();
        openLedger(f, "深圳数码批发");
        // The table gets its name back before any comparison. A failed QCOMPARE leaves the
        // function at once, and the later tests would then run without their documents.
        s->servers().shop().withEngine([](tsql::Engine &E) {
            QVERIFY(E.execNative(QStringLiteral("ALTER TABLE DANJU_AWAY RENAME TO DANJU")).ok);
        });
        QCOMPARE(tips.size(), 1);
        QCOMPARE(f.RzPageControl1->currentIndex(), 0);
        QCOMPARE(f.Label2->text(), QStringLiteral("应收应付明细 - 晨光超市"));
        QCOMPARE(column(f.QorExGrid2, "YE"), before);
    }

    void reversedReturnMovesNothing()
    {
        // The reversal stays in the shared shop; ledgerExportBlankWhereTheScreenIs relies on it.
        ReportSeed::reverse(*s, month.TH);
        TYSYFBBForm f;
        f.show();
        openLedger(f, "晨光超市");
        TQorExGrid *l = f.QorExGrid2;
        // The same balances as before the reversal: the return added 398 to both sides, so taking
        // it out changes nothing.
        QCOMPARE(column(l, "YE"), QStringList({"0", "495", "495", "295"}));
        QCOMPARE(l->GetCell("Enabled", 3), QStringLiteral("0"));
        // The reversed row is still listed, but its amounts are empty text and not 0.
        for (const char *c : {"YSJE", "SSJE", "YFJE", "SFJE"})
            QCOMPARE(l->GetCell(QLatin1String(c), 3), QString());
    }

    // 明细 → 导出 after the return was reversed: every cell is what the screen shows. The carried
    // balance's row and the reversed row have no amounts, so their cells stay empty; a shown 0 is
    // the number 0.
    void ledgerExportBlankWhereTheScreenIs()
    {
        DialogScript dialogs;
        ExportTo out(dialogs, QStringLiteral("明细.xlsx"));
        TYSYFBBForm f;
        f.show();
        openLedger(f, "晨光超市");
        TQorExGrid *l = f.QorExGrid2;
        // Holds because the test before this one reversed the return, so this slot cannot pass
        // when run alone.
        QCOMPARE(l->GetCell("Enabled", 3), QStringLiteral("0"));
        QTest::mouseClick(f.Ledger.Export, Qt::LeftButton);
        QCOMPARE(out.Opened, QStringList{out.File});
        const XlsxSheet x = readXlsx(out.File);
        QStringList faults;
        for (const char *name : {"YSJE", "SSJE", "YFJE", "SFJE", "YE"}) {
            const int c = l->IndexOfColName(QLatin1String(name));
            const QString col = x.columnOf(2, l->Column(c)->Caption());
            QVERIFY2(!col.isEmpty(), name);
            for (int r = 1; r <= l->LineCount; ++r) {
                const QString shown = l->ShownText(c, r);
                const XlsxCell cell = x.at(col + QString::number(2 + r));
                const QString where =
                    QStringLiteral("%1 row %2: shown \"%3\", written \"%4\"").arg(name).arg(r).arg(shown, cell.Text);
                // Where the screen is blank, any text in the sheet is a fault. Elsewhere the cell
                // must be a real number equal to the shown one, so "495" stored as text is
                // reported too.
                if (shown.isEmpty() ? !cell.Text.isEmpty() : !cell.Number || cell.Text.toDouble() != shown.toDouble())
                    faults << where;
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // the sale's payable side reads 0 on the screen and in the workbook
        const QString payable = x.columnOf(2, QStringLiteral("应付"));
        // Grid row 2 is the sale, which lands in sheet row 2 + 2 = 4.
        QCOMPARE(l->GetCell("YFJE", 2), QStringLiteral("0"));
        QVERIFY(x.at(payable + QStringLiteral("4")).Number);
        QCOMPARE(x.at(payable + QStringLiteral("4")).Text, QStringLiteral("0"));
        QVERIFY(dialogs.allUsed());
    }

    // A receipt's and a payment's 优惠零头 settle as much as their amounts: 晨光超市 owed 295.00 and
    // paid 190.00 with 5.00 off, 深圳数码批发 was owed 80.00 and got 70.00 with 10.00 off. Every place
    // that reads a balance says so: the list, the ledger's running balance and a bill's 历史应收.
    void discountsSettleTheBalance()
    {
        const QString sk = s->shopRows("SELECT ID FROM ML_XJYHLB WHERE MC='销售收款'").value(0);
        const QString df = s->shopRows("SELECT ID FROM ML_XJYHLB WHERE MC='电费'").value(0);
        // Builds the head record shared by both documents. FX is 1 for the receipt and -1 for the
        // payment, matching the second argument given to post.
        auto head = [](const QString &Stem, const QString &MC, const QString &Partner, int PartnerId, double Paid,
                       double Off, int FX) {
            return ReportSeed::rec({"DJID",  Stem,
                                    "MC",    MC,
                                    "RYA",   Partner,
                                    "RYAID", QString::number(PartnerId),
                                    "ZY",    "",
                                    "RQA",   "20261220",
                                    "ZDR",   "系统管理员",
                                    "ZDRID", "1",
                                    "RYB",   "王小明",
                                    "RYBID", "3",
                                    "JEF",   QString::number(Paid),
                                    "JEZK",  QString::number(Off),
                                    "FX",    QString::number(FX)});
        };
        const QString receipt =
            ReportSeed::post(78, 1,
                             {head("SK20261220", "收款单", "晨光超市", 10, 190, 5, 1),
                              ReportSeed::rec({"LBMC", "销售收款", "JE", "190", "BZ", "", "LBID", sk, "RZFS", "1"})});
        const QString payment =
            ReportSeed::post(78, -1,
                             {head("FK20261220", "付款单", "深圳数码批发", 20, 70, 10, -1),
                              ReportSeed::rec({"LBMC", "电费", "JE", "70", "BZ", "", "LBID", df, "CZFS", "1"})});
        // post returns the document number, which begins with the stem; any other text is shown as
        // the reason for the failure.
        QVERIFY2(receipt.startsWith("SK20261220"), qPrintable(receipt));
        QVERIFY2(payment.startsWith("FK20261220"), qPrintable(payment));
        // the forms' own texts read them back as they were typed
        QCOMPARE(s->shopRows(QStringLiteral("SELECT JEF,JEZK,FX FROM DANJU WHERE DJID='%1'").arg(receipt)),
                 QStringList{"190\t5\t1"});

        TYSYFBBForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        const int cg = rowOf(g, "晨光超市"), sz = rowOf(g, "深圳数码批发");
        // 295 - 190 - 5 = 100. For the supplier, -80 + 70 + 10 = 0.
        QCOMPARE(g->GetCell("CE", cg), QStringLiteral("100"));
        QCOMPARE(g->GetCell("YSYE", cg), QStringLiteral("100"));
        QCOMPARE(g->GetCell("CE", sz), QStringLiteral("0"));
        QCOMPARE(g->GetCell("YFYE", sz), QStringLiteral("0"));

        f.QorDatePicker1->setDate(QDate(2026, 12, 1));
        f.QorDatePicker2->setDate(QDate(2026, 12, 31));
        openLedger(f, "晨光超市");
        QCOMPARE(column(f.QorExGrid2, "YE").last(), QStringLiteral("100"));
        // the month after starts from what is left
        f.RzPageControl1->setCurrentIndex(0);
        // The payment of 20 December lies before this period, so the supplier's ledger is one
        // opening row of 0.
        f.QorDatePicker1->setDate(QDate(2027, 1, 1));
        f.QorDatePicker2->setDate(QDate(2027, 1, 31));
        openLedger(f, "深圳数码批发");
        QCOMPARE(column(f.QorExGrid2, "YE"), QStringList({"0"}));

        // A settled partner gets an empty value rather than 0.00, and the label reads 历史欠款.
        for (const auto &[id, label, value] : {std::tuple{10, QStringLiteral("历史应收"), QStringLiteral("100.00")},
                                               std::tuple{20, QStringLiteral("历史欠款"), QString()}}) {
            QString shownLabel, shownValue;
            ShowPartnerBalance(id, shownLabel, shownValue);
            QCOMPARE(shownLabel, label);
            QCOMPARE(shownValue, value);
        }
    }

    // The report's tab shown again after a payment made in another tab shows the new balance
    // without 查询.
    void shownAgainAfterAPayment()
    {
        DialogScript dialogs;
        QTabWidget tabs;
        // addTab hands both forms to the tab widget, which deletes them when it goes out of scope.
        auto *report = new TYSYFBBForm;
        auto *pay = new TFKDForm;
        tabs.addTab(report, QStringLiteral("应收应付报表"));
        tabs.addTab(pay, QStringLiteral("付款单"));
        tabs.resize(1100, 640);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        TQorExGrid *g = report->QorExGrid1;
        // Read from the report rather than fixed, so the test does not depend on what earlier
        // slots posted.
        const QString before = g->GetCell("CE", rowOf(g, "深圳数码批发"));
        QVERIFY(!before.isEmpty());

        tabs.setCurrentIndex(1);
        const QString lb = s->shopRows("SELECT ID FROM ML_XJYHLB WHERE MC='进货付款' AND LX='FK'").value(0);
        QVERIFY(!lb.isEmpty());
        TradeEdits::TakeItem(pay->QorLabeledWLDW, QStringLiteral("深圳数码批发"), 20);
        TradeEdits::TakeItem(pay->QorLabeledYWY, QStringLiteral("王小明"), 3);
        // The two pick calls below are given no row, so row 1 is focused first; the amount is
        // typed into that same row.
        pay->QorExGrid1->FocusCell(1, 1);
        pay->PickCategory(lb.toInt(), QStringLiteral("进货付款"));
        pay->PickAccount(QStringLiteral("CZMC"), QStringLiteral("CZFS"), 2, QStringLiteral("建设银行"));
        typeCell(pay->QorExGrid1, QStringLiteral("JE"), 1, QStringLiteral("30.5"));
        pay->SpeedButtonPOST->click();
        QVERIFY2(pay->LabelDJH->text().contains(QStringLiteral("FK")), qPrintable(tips.join(',')));

        // A real click on the tab, so the report is shown again the way a user would do it, with
        // no call to its query.
        QTest::mouseClick(tabs.tabBar(), Qt::LeftButton, {}, tabs.tabBar()->tabRect(0).center());
        QCOMPARE(tabs.currentIndex(), 0);
        const double after = g->GetCell("CE", rowOf(g, "深圳数码批发")).toDouble();
        // Paying a supplier moves CE upwards: from 0 a payment of 30.5 gives 30.5, from -80 it
        // would give -49.5. Comparing whole cents keeps floating-point rounding out of it.
        QCOMPARE(TextFmt::toCents(after), TextFmt::toCents(before.toDouble() + 30.5));
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
QUELBO_TEST_MAIN(TestYSYFBB)
#include "test_ysyfbb.moc"
