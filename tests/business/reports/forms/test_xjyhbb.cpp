// The cash and bank report against the demo shop: balances of every account over a period, a
// transfer booked out of one account and into the other, the ledger of an account with its
// running balance ending on the account's closing balance, and the link guard.
#include "../reportstestutil.h"
#include "alphapanel.h"
#include "cashreport.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "reportseed.h"
#include "rights.h"
#include "testsupport.h"
#include "xjyhbbunit.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

class TestXJYHBB : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<FakeClock> clock;
    QStringList tips;

    // A cash line: into account In, out of account Out (0 for none).
    void cash(const QString &No, int Date, int In, int Out, double Amount, const QString &Kind, int Enabled = 1)
    {
        s->shopRows(QStringLiteral("INSERT INTO XJYHMX(DJID,RQ,LBMC,RZFS,CZFS,JE,FX,Enabled) "
                                   "VALUES('%1',%2,'%3',%4,%5,%6,1,%7)")
                        .arg(No)
                        .arg(Date)
                        .arg(Kind)
                        .arg(In)
                        .arg(Out)
                        .arg(Amount)
                        .arg(Enabled));
    }

    static int rowOf(TQorExGrid *G, const QString &Name)
    {
        for (int r = 1; r <= G->LineCount; ++r)
            if (G->GetCell("MC", r) == Name)
                return r;
        return 0;
    }

    static QStringList balances(TQorExGrid *G, const QString &Name)
    {
        const int r = rowOf(G, Name);
        QStringList out;
        for (const char *c : {"QC", "RZJE", "CZJE", "QM"})
            out << QString::number(G->GetCellFloat(QLatin1String(c), r));
        return out;
    }

private slots:
    void initTestCase()
    {
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = "2";
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        // cash documents seeded as their lines: receipts into 现金, a transfer to 建设银行, a payment
        cash("SK202611300001", 20261130, 1, 0, 1000, "销售收款");
        cash("SK202612010001", 20261201, 1, 0, 500, "销售收款");
        cash("YH202612050001", 20261205, 2, 1, 300, "转帐");
        cash("FK202612140001", 20261214, 0, 1, 200, "付款");
        cash("SK202612150001", 20261215, 1, 0, 50, "销售收款");
        // a reversed line counts nowhere
        cash("SK202612020001", 20261202, 1, 0, 999, "销售收款", 0);
    }

    void cleanupTestCase()
    {
        SetTipObserver({});
        s.reset();
        clock.reset();
    }

    void balancesAndLedger()
    {
        DialogScript dialogs;
        TXJYHBBForm f;
        f.show();
        QCOMPARE(f.PeriodFrom, 20261201);
        QCOMPARE(f.PeriodTo, 20261214);
        QCOMPARE(balances(f.QorExGrid1, "现金"), QStringList({"1000", "500", "500", "1000"}));
        QCOMPARE(balances(f.QorExGrid1, "建设银行"), QStringList({"0", "300", "0", "300"}));
        // an account without movements has a row of zeros
        QCOMPARE(balances(f.QorExGrid1, "工商银行"), QStringList({"0", "0", "0", "0"}));
        QCOMPARE(f.QorExGrid1->GetCell("MX", 1), QStringLiteral("流水"));

        // the ledger through the link column, on the period of the balances, not the pickers'
        f.QorDatePicker1->setDate(QDate(2026, 11, 1));
        const int cashRow = rowOf(f.QorExGrid1, "现金");
        bool can = true;
        f.QorExGrid1->OnSelectCell(f.QorExGrid1, f.QorExGrid1->IndexOfColName("MX"), cashRow, can);
        QVERIFY(!can);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.LedgerPage);
        QCOMPARE(f.Label2->text(), QStringLiteral("现金银行流水 - 现金"));
        TQorExGrid *g = f.QorExGrid2;
        QCOMPARE(g->LineCount, 4);
        QCOMPARE(g->GetCell("RQ", 1), QStringLiteral("上期结余"));
        QStringList ye, in, out;
        for (int r = 1; r <= g->LineCount; ++r) {
            ye << g->GetCell("YE", r);
            in << g->GetCell("SRJE", r);
            out << g->GetCell("ZCJE", r);
        }
        QCOMPARE(ye, QStringList({"1000", "1500", "1200", "1000"}));
        QCOMPARE(in, QStringList({"", "500", "", ""}));
        QCOMPARE(out, QStringList({"", "", "300", "200"}));
        QCOMPARE(g->GetCellFloat("YE", g->LineCount), f.QorExGrid1->GetCellFloat("QM", cashRow));
        QVERIFY(dialogs.seen().isEmpty());
    }

    // Balances are money: the cells, the totals, the ledger and the printed list read in cents.
    void balancesReadInCents()
    {
        cash("SK202612100001", 20261210, 1, 0, 140.5, "销售收款");
        DialogScript dialogs;
        TXJYHBBForm f;
        f.show();
        const int r = rowOf(f.QorExGrid1, "现金");
        QCOMPARE(f.QorExGrid1->ShownText(f.QorExGrid1->IndexOfColName("QM"), r), QStringLiteral("1140.50"));
        TBandReport *printed = nullptr;
        TBandReport::PrintHook() = [&](TBandReport *Report) { printed = Report; };
        auto unhook = qScopeGuard([] { TBandReport::PrintHook() = {}; });
        QTest::mouseClick(f.bsSkinSpeedButton4, Qt::LeftButton);
        QVERIFY(printed);
        QStringList faults = moneyFaults(*f.QorExGrid1, {"QC", "RZJE", "CZJE", "QM"}, printed);
        f.QorExGrid1->SetRow(r);
        f.LoadLedger(f.QorExGrid1);
        QVERIFY(f.QorExGrid2->LineCount > 1);
        for (const QString &fault : moneyFaults(*f.QorExGrid2, {"SRJE", "ZCJE", "YE"}))
            faults << QStringLiteral("ledger: ") + fault;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // a balance is no total
        QVERIFY(!f.QorExGrid2->ColByName(QStringLiteral("YE"))->ColSumFooter);
        QVERIFY(dialogs.seen().isEmpty());
    }

    void ledgerBalanceInCents()
    {
        // many small amounts that do not add up exactly as doubles
        for (int i = 0; i < 10; ++i)
            cash(QStringLiteral("SK20261203%1").arg(i, 4, 10, QLatin1Char('0')), 20261203, 3, 0, 0.1, "收款");
        TXJYHBBForm f;
        f.show();
        const int r = rowOf(f.QorExGrid1, "工商银行");
        QCOMPARE(f.QorExGrid1->GetCell("QM", r).toDouble(), 1.0);
        f.QorExGrid1->SetRow(r);
        f.LoadLedger(f.QorExGrid1);
        QCOMPARE(f.QorExGrid2->GetCell("YE", f.QorExGrid2->LineCount), QStringLiteral("1"));
    }

    void linkClickWhileBusyDoesNothing()
    {
        TXJYHBBForm f;
        f.show();
        ListViewBusy = true;
        bool can = true;
        f.QorExGrid1->OnSelectCell(f.QorExGrid1, f.QorExGrid1->IndexOfColName("MX"), 1, can);
        ListViewBusy = false;
        QVERIFY(!can);
        QCOMPARE(f.RzPageControl1->currentIndex(), 0);
        // a row beyond the filled lines cannot be chosen
        can = true;
        f.QorExGrid1->OnSelectCell(f.QorExGrid1, 1, f.QorExGrid1->LineCount + 1, can);
        QVERIFY(!can);
    }

    void emptyLedgerPreviewIsRefused()
    {
        TXJYHBBForm f;
        f.show();
        tips.clear();
        f.QorExGrid2->ClearRows();
        f.Ledger.Preview->click();
        QCOMPARE(tips, QStringList({QStringLiteral("没有可打印的记录！")}));
    }

    // Goods documents posted as the forms post them, each with the cash line the server books for
    // its payment: the cash and bank report counts every payment once and agrees with the receipts
    // and payments reports; reversed documents count in neither.
    void goodsPaymentsAgreeWithReceiptsAndPayments()
    {
        ReportSeed::loadAccounts(*s);
        auto head = [](const QString &Stem, const QString &MC, double Paid, int FX) {
            return ReportSeed::rec({"DJID",   Stem,
                                    "MC",     MC,
                                    "RQA",    Stem.mid(2),
                                    "CKA",    "1",
                                    "RYA",    "晨光超市",
                                    "RYAID",  "10",
                                    "RYB",    "王小明",
                                    "RYBID",  "3",
                                    "ZDR",    "系统管理员",
                                    "ZDRID",  "1",
                                    "JSZH",   "3",
                                    "JE",     QString::number(Paid),
                                    "YSYFJE", QString::number(Paid),
                                    "JEF",    QString::number(Paid),
                                    "FX",     QString::number(FX)});
        };
        const auto bankRow = [](TXJYHBBForm &F) { return balances(F.QorExGrid1, "工商银行"); };
        TXJYHBBForm before;
        before.show();
        const QStringList was = bankRow(before);

        const QString xs = ReportSeed::post(
            79, -1, {head("XS20261210", "销售单", 500, 1), ReportSeed::rec(ReportSeed::earphones(2, 250))});
        const QString th = ReportSeed::post(
            79, 1, {head("TH20261211", "销售退货单", 398, -1), ReportSeed::rec(ReportSeed::earphones(2, 199))});
        const QString xs2 = ReportSeed::post(
            79, -1, {head("XS20261212", "销售单", 300, 1), ReportSeed::rec(ReportSeed::earphones(1, 300))});
        const QString th2 = ReportSeed::post(
            79, 1, {head("TH20261212", "销售退货单", 100, -1), ReportSeed::rec(ReportSeed::earphones(1, 100))});
        for (const QString &no : {xs, th, xs2, th2})
            QVERIFY2(no.length() == 15, qPrintable(no));
        // each payment is one cash line of the document's category
        QCOMPARE(s->shopRows("SELECT LBMC,RZFS,CZFS,JE FROM XJYHMX WHERE DJID='" + th + "'"),
                 QStringList({"销售退货单付款\t\t3\t398"}));
        ReportSeed::reverse(*s, xs2);
        ReportSeed::reverse(*s, th2);

        TXJYHBBForm f;
        f.show();
        const QStringList now = bankRow(f);
        QCOMPARE(now[1].toDouble() - was[1].toDouble(), 500.0);
        QCOMPARE(now[2].toDouble() - was[2].toDouble(), 398.0);
        QCOMPARE(now[3].toDouble() - was[3].toDouble(), 102.0);

        TSKBBForm sk;
        sk.show();
        sk.Tiles[3]->clicked();
        const int skRow = rowOf(sk.QorExGrid2, "工商银行");
        QVERIFY(skRow > 0);
        QCOMPARE(QString::number(sk.QorExGrid2->GetCellFloat("JE", skRow)), now[1]);
        TFKBBForm fk;
        fk.show();
        fk.Tiles[3]->clicked();
        const int fkRow = rowOf(fk.QorExGrid2, "工商银行");
        QVERIFY(fkRow > 0);
        QCOMPARE(QString::number(fk.QorExGrid2->GetCellFloat("JE", fkRow)), now[2]);

        // the ledger lists each live document once
        bool can = true;
        f.QorExGrid1->OnSelectCell(f.QorExGrid1, f.QorExGrid1->IndexOfColName("MX"), rowOf(f.QorExGrid1, "工商银行"),
                                   can);
        QStringList docs;
        for (int r = 2; r <= f.QorExGrid2->LineCount; ++r)
            if (f.QorExGrid2->GetCell("DJID", r).left(2) != "SK")
                docs << f.QorExGrid2->GetCell("DJID", r);
        QCOMPARE(docs, QStringList({xs, th}));
        QCOMPARE(f.QorExGrid2->GetCellFloat("YE", f.QorExGrid2->LineCount), now[3].toDouble());
    }
};

QUELBO_TEST_MAIN(TestXJYHBB)
#include "test_xjyhbb.moc"
