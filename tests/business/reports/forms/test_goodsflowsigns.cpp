// The lines of one goods item in the goods flow report, one document of every kind that moves
// stock posted through the stand-in as the forms post them: the quantity carries the line's
// direction (in positive), the amount its opposite (a sale positive), whatever the kind.
#include "demoshopsession.h"
#include "hplsbbunit.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "reportseed.h"
#include "reportshop.h"
#include "testsupport.h"
#include "textfmt.h"

#include "testmain.h"
#include <QTabWidget>
#include <QTest>

using ReportSeed::earphones;
using ReportSeed::post;
using ReportSeed::rec;

namespace {
QStringList head(const QString &Stem, const QString &MC, int From, int To, const QString &Partner, int PartnerId,
                 double Amount, int FX)
{
    QStringList h{"DJID",  Stem,
                  "MC",    MC,
                  "RQA",   Stem.mid(2),
                  "CKA",   QString::number(From),
                  "CKB",   QString::number(To),
                  "ZDR",   "系统管理员",
                  "ZDRID", "1",
                  "FX",    QString::number(FX)};
    if (PartnerId != 0)
        h << QStringList{"RYA",    Partner,
                         "RYAID",  QString::number(PartnerId),
                         "RYB",    "王小明",
                         "RYBID",  "3",
                         "JSZH",   "1",
                         "JE",     QString::number(Amount),
                         "YSYFJE", QString::number(Amount),
                         "JEF",    "0"};
    return h;
}
} // namespace

class TestGoodsFlowSigns : public QObject
{
    Q_OBJECT
    std::unique_ptr<ReportShop> shop;

private slots:
    void initTestCase()
    {
        shop = std::make_unique<ReportShop>();
        QVERIFY2(shop->Session.ok(), qPrintable(shop->Session.error()));
        ReportSeed::loadAccounts(shop->Session);
        // 蓝牙耳机 (30 in 总店 from the opening stock): each kind once, a day apart
        QStringList loss = earphones(1, 120);
        loss << "ZRR"
             << "王小明";
        // an assembly: the earphones go into a phone
        QStringList part = earphones(1, 120);
        part << "FX"
             << "-1";
        const QStringList made{
            "ML_ID", "10", "ZC_ID", "6901234567890", "ZC_MC", "华为手机P60", "GG", "8G+256G", "DW", "台",
            "SL",    "1",  "DJ",    "4320",          "JE",    "4320",        "FX", "1"};
        const QStringList posted{
            post(79, 1, {rec(head("JH20261201", "进货单", 1, 1, "深圳数码批发", 20, 600, 1)), rec(earphones(5, 120))}),
            post(79, -1, {rec(head("XS20261202", "销售单", 1, 1, "晨光超市", 10, 398, -1)), rec(earphones(2, 199))}),
            post(79, 1, {rec(head("TH20261203", "销售退货单", 1, 1, "晨光超市", 10, 199, 1)), rec(earphones(1, 199))}),
            post(79, -1,
                 {rec(head("FH20261204", "进货退货单", 1, 1, "深圳数码批发", 20, 120, -1)), rec(earphones(1, 120))}),
            post(79, -1, {rec(head("BS20261205", "货品报损单", 1, 1, {}, 0, 0, -1)), rec(loss)}),
            post(79, 1, {rec(head("BY20261206", "货品报溢单", 1, 1, {}, 0, 0, 1)), rec(earphones(2, 120))}),
            post(79, 0, {rec(head("DB20261207", "调拨单", 1, 2, {}, 0, 0, 0)), rec(earphones(3, 120))}),
            post(79, 3, {rec(head("ZC20261208", "组装拆卸单", 1, 1, {}, 0, 0, 3)), rec(part), rec(made)}),
        };
        for (const QString &no : posted)
            QVERIFY2(no.size() == 15, qPrintable(no));
    }

    void cleanupTestCase() { shop.reset(); }

    void amountAgainstQuantityEveryKind()
    {
        DialogScript dialogs;
        THPLSBBForm f;
        f.show();
        int row = 0;
        for (int r = 1; r <= f.QorExGrid1->LineCount && row == 0; ++r)
            if (f.QorExGrid1->GetCell("MC", r) == QStringLiteral("蓝牙耳机"))
                row = r;
        QVERIFY(row > 0);
        bool can = true;
        f.QorExGrid1->OnSelectCell(f.QorExGrid1, f.QorExGrid1->IndexOfColName("LS"), row, can);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.FlowPage);
        TQorExGrid *g = f.QorExGrid2;
        QStringList kinds, faults;
        for (int r = 1; r <= g->LineCount; ++r) {
            const QString kind = g->GetCell("MC", r);
            const double sl = TextFmt::strToFloatDef(g->GetCell("SL", r), 0);
            const double je = TextFmt::strToFloatDef(g->GetCell("JE", r), 0);
            kinds << kind;
            // in: the money went out (negative); out: it came in (positive)
            if (sl == 0 || je == 0 || (sl > 0) == (je > 0))
                faults << QStringLiteral("%1 %2: 数量 %3, 金额 %4")
                              .arg(g->GetCell("DJID", r), kind, g->GetCell("SL", r), g->GetCell("JE", r));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // the transfer's two lines, the assembly's part
        QCOMPARE(kinds, QStringList({"进货单", "销售单", "销售退货单", "进货退货单", "货品报损单", "货品报溢单",
                                     "调拨单", "调拨单", "组装拆卸单"}));
        // the sale as the clerk read it: 2 out, 398 in
        QCOMPARE(g->GetCell("SL", 2), QStringLiteral("-2"));
        QCOMPARE(g->GetCell("JE", 2), QStringLiteral("398"));
        QCOMPARE(g->GetCell("SL", 6), QStringLiteral("2"));
        QVERIFY(g->GetCell("JE", 6).startsWith(u'-'));
        QCOMPARE(dialogs.seen(), QStringList());
    }
};

QUELBO_TEST_MAIN(TestGoodsFlowSigns)
#include "test_goodsflowsigns.moc"
