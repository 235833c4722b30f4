// The cash and bank report against the demo shop: balances of every account over a period, a
// transfer booked out of one account and into the other, the ledger of an account with its
// running balance ending on the account's closing balance, and the link guard.
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "rights.h"
#include "testsupport.h"
#include "xjyhbbunit.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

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

    // Last: it adds movements of its own. What goods documents paid or received on their header
    // account moves that account; a reversed one does not.
    void goodsDocumentsPaidAmounts()
    {
        s->shopRows("INSERT INTO DANJU(DJID,MC,RQA,JSZH,JEF,FX,Enabled) VALUES"
                    "('XS202612100001','销售单',20261210,2,120,1,1),('JH202612110001','进货单',20261211,2,70,-1,1),"
                    "('TH202612120001','销售退货单',20261212,2,999,-1,0)");
        TXJYHBBForm f;
        f.show();
        QCOMPARE(balances(f.QorExGrid1, "建设银行"), QStringList({"0", "420", "70", "350"}));
        bool can = true;
        f.QorExGrid1->OnSelectCell(f.QorExGrid1, f.QorExGrid1->IndexOfColName("MX"), rowOf(f.QorExGrid1, "建设银行"),
                                   can);
        QCOMPARE(f.QorExGrid2->LineCount, 4);
        QCOMPARE(f.QorExGrid2->GetCell("DJID", 3), QStringLiteral("XS202612100001"));
        QCOMPARE(f.QorExGrid2->GetCell("ZCJE", 4), QStringLiteral("70"));
        QCOMPARE(f.QorExGrid2->GetCell("YE", 4), QStringLiteral("350"));
    }
};

QUELBO_TEST_MAIN(TestXJYHBB)
#include "test_xjyhbb.moc"
