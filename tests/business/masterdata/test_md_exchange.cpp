// The points exchange driven against the demo shop: 张三 spends 100 points and 10.00 in cash on two
// bottles of water, earns points on the cash, and gets both back when the exchange is reversed;
// a stopped member's points cannot be spent; the view frame and the points rules alone; the points
// spent stay spent when the points earned cannot be written.
#include "../reports/reportstestutil.h"
#include "bandreport.h"
#include "cardkinds.h"
#include "clock.h"
#include "docviewframe.h"
#include "gridrows.h"
#include "immeedit.h"
#include "jfdhdunit.h"
#include "masterdatapages.h"
#include "masterfixture.h"
#include "myxml.h"
#include "pageregistry.h"
#include "pointsrules.h"
#include "pubvarunit.h"
#include "qorfindedit.h"
#include "shopserver.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradesql.h"
#include "tradesteps.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

using namespace PubVar;

namespace {
// A cell typed by the user, then its line recalculated as leaving the cell does.
void typeAndCalc(TQorExGrid *G, const QString &Col, int Row, const QString &Text)
{
    G->FocusCell(G->IndexOfColName(Col), Row);
    G->SetCell(Col, Row, Text);
    if (G->CellValueChange)
        G->CellValueChange(G, G->IndexOfColName(Col), Row);
    G->CalcLine(G->ColIndexOfName(Col), true);
}

// Two bottles of water at 5.00 for Points points, as the goods picker gives them.
void waterLine(TJFDHDForm &F, const QString &Points)
{
    auto doc = QueryToXml(TradeSql::GoodsScan(QStringLiteral("6903000000024")));
    QVERIFY(doc && !doc->Error && doc->RecordCount() == 1);
    F.QorExGrid1->FocusCell(2, 1);
    F.AddGoodsLine(*TradeEdits::GoodsOf(*doc, 0));
    TQorExGrid *g = F.QorExGrid1;
    QCOMPARE(g->GetCell(QStringLiteral("ZC_MC"), 1), QStringLiteral("矿泉水"));
    QCOMPARE(g->GetCell(QStringLiteral("SL"), 1), QStringLiteral("1"));
    typeAndCalc(g, QStringLiteral("JF"), 1, Points);
    typeAndCalc(g, QStringLiteral("YDJ"), 1, QStringLiteral("5"));
    typeAndCalc(g, QStringLiteral("SL"), 1, QStringLiteral("2"));
}

// The shop an exchange is saved in: 1.5 points a yuan, as the member levels page stores it and the
// login reads it (back to 1 when it ends), the first branch, the cash account.
struct ExchangeShop {
    ExchangeShop()
    {
        FirstBizDateCache = 0;
        PointsRate = 1.5;
        DataForm->WriteSysIni(QStringLiteral("定价积分系数"), QStringLiteral("1.5"));
        if (DataForm->DefaultWarehouseId == 0)
            DataForm->DefaultWarehouseId = 1;
    }
    ~ExchangeShop()
    {
        PointsRate = 1;
        DataForm->WriteSysIni(QStringLiteral("定价积分系数"), QStringLiteral("1"));
    }
};
} // namespace

class TestMdExchange : public QObject
{
    Q_OBJECT

private slots:
    // 1.15 x 100 is 114.99999999999999 in binary: still 115 points; 10.995 counts 10.
    void wholePoints()
    {
        struct Case {
            double rate, amount;
            int points;
        };
        for (const Case &c :
             {Case{1.15, 100, 115}, Case{1.5, 7.33, 10}, Case{1.5, 10, 15}, Case{1, 10.99, 10}, Case{1.5, 100, 150}}) {
            PointsRate = c.rate;
            QCOMPARE(TradeSteps::PointsOf(c.amount), c.points);
        }
        PointsRate = 1;
        QCOMPARE(TradeSteps::WholePoints(99.9999999), qint64(100));
        QCOMPARE(TradeSteps::WholePoints(-2.5), qint64(-2));
        // no cash, no earned row; the points used are never the client's to write
        QVERIFY(PointsRules::PointsRowsSql(11, 0, QStringLiteral("JF1")).isEmpty());
        QCOMPARE(PointsRules::PointsRowsSql(11, 10, QStringLiteral("JF1")),
                 QStringLiteral("IF EXISTS(SELECT * FROM RY_GYS WHERE ID=11 AND IsHY=1 AND HYStop=0) INSERT "
                                "HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(11,10,1,'消费积分','JF1')"));
        QCOMPARE(PointsRules::AvailablePointsSql(11),
                 QStringLiteral("SELECT HYJF FROM RY_GYS WHERE ID=11 AND IsHY=1 AND HYStop=0"));
        QVERIFY(PointsRules::ListSql(20260101, 20260131, QStringLiteral("O'Neil"))
                    .contains(QStringLiteral("RYA LIKE '%O''Neil%'")));
    }

    // The pages of the exchange and the card documents, and their rows of the document frame.
    void pagesAndRows()
    {
        PageRegistry::Clear();
        RegisterMasterDataPages();
        auto cleanup = qScopeGuard([] {
            PageRegistry::DestroyForms();
            PageRegistry::Clear();
        });
        const PageEntry *jf = PageRegistry::Find(PageTable::Business, QStringLiteral("积分兑换单"));
        QVERIFY(jf && jf->FirstPage && jf->BeforeDocking);
        for (const char *c : {"持卡充值单", "消费单", "充值消费报表", "消费项目设置"}) {
            const PageEntry *e = PageRegistry::Find(PageTable::Business, QString::fromUtf8(c));
            QVERIFY2(e && !e->FirstPage, c);
        }
        QCOMPARE(DocFrameKindOf(QStringLiteral("JF")).RightNo, 24);
        QCOMPARE(DocFrameKindOf(QStringLiteral("CK")).PrintKind, 18);
        QCOMPARE(DocFrameKindOf(QStringLiteral("KX")).UrlFX, -1);
        QCOMPARE(DocFrameKindOf(QStringLiteral("KX")).PrintKind, 19);
        QCOMPARE(DocFrameKindOf(QStringLiteral("JF")).PrintKind, 5);
    }

    // A scanned member card picks the member and shows the points; a scanned goods code gives a
    // line priced 0 for the exchange price to be typed; after a save a scan changes nothing.
    void scannedCardAndGoods()
    {
        MasterFixture f;
        QVERIFY2(f.shop.ok(), qPrintable(f.shop.error()));
        TJFDHDForm form;
        form.show();
        form.RunLookupTask(form.QorLabeledWLDW, 5, TradeSql::MemberCard(QStringLiteral("VIP0001")), {},
                           QStringLiteral("VIP0001"));
        QCOMPARE(form.QorLabeledWLDW->text(), QStringLiteral("张三"));
        QCOMPARE(form.QorLabeledWLDW->Tag(), 11);
        QCOMPARE(form.QorLabeledLSQK->text(), QStringLiteral("320"));
        form.QorExGrid1->FocusCell(1, 1);
        form.RunLookupTask(form.QorExGrid1, 2, TradeSql::GoodsScan(QStringLiteral("6903000000024")), {},
                           QStringLiteral("6903000000024"));
        QCOMPARE(form.QorExGrid1->GetCell(QStringLiteral("ZC_MC"), 1), QStringLiteral("矿泉水"));
        QCOMPARE(form.QorExGrid1->GetCell(QStringLiteral("YDJ"), 1).toDouble(), 0.0);
        QCOMPARE(form.QorExGrid1->GetCell(QStringLiteral("ML_ID"), 1), QStringLiteral("15"));
        // an unknown code stays in the code cell
        form.QorExGrid1->FocusCell(1, 2);
        form.RunLookupTask(form.QorExGrid1, 2, TradeSql::GoodsScan(QStringLiteral("000")), {}, QStringLiteral("000"));
        QCOMPARE(form.QorExGrid1->GetCell(QStringLiteral("ZC_ID"), 2), QStringLiteral("000"));
        QVERIFY(form.QorExGrid1->GetCell(QStringLiteral("ZC_MC"), 2).isEmpty());
    }

    void exchangeSavedListedAndReversed()
    {
        MasterFixture f;
        QVERIFY2(f.shop.ok(), qPrintable(f.shop.error()));
        ExchangeShop shop;
        AccountList() = {{QStringLiteral("现金"), 1}, {QStringLiteral("建设银行"), 2}};
        DialogScript dialogs;
        TJFDHDForm form;
        form.show();
        QCOMPARE(form.QorLabeledLSQK->EditLabel()->text(), QStringLiteral("可用积分"));
        QCOMPARE(f.one(QStringLiteral("SELECT COUNT(*) FROM ML_XJYHLB WHERE MC='积分兑换单收款' AND LX='JF'")),
                 QStringLiteral("1"));

        // a stopped member's points are not offered
        f.shop.shopRows(QStringLiteral("UPDATE RY_GYS SET HYStop=1 WHERE ID=12"));
        TradeEdits::TakeItem(form.QorLabeledWLDW, QStringLiteral("李四"), 12);
        QVERIFY(form.QorLabeledLSQK->text().isEmpty());
        TradeEdits::TakeItem(form.QorLabeledYWY, QStringLiteral("王小明"), 3);
        waterLine(form, QStringLiteral("100"));
        QCOMPARE(form.QorLabeledSSJE->text().toDouble(), 10.0);
        f.tips.clear();
        form.SpeedButtonPOST->click();
        QCOMPARE(f.tips, QStringList{QStringLiteral("积分不够!")});
        QVERIFY(form.SpeedButtonPOST->isEnabled());
        QCOMPARE(f.one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'JF%'")), QStringLiteral("0"));

        TradeEdits::TakeItem(form.QorLabeledWLDW, QStringLiteral("张三"), 11);
        QCOMPARE(form.QorLabeledLSQK->text(), QStringLiteral("320"));
        form.SpeedButtonPOST->click();
        const QString no = QStringLiteral("JF") + today() + QStringLiteral("00001");
        QVERIFY2(form.LabelDJH->text() == QStringLiteral("单据编号:") + no,
                 qPrintable(form.LabelDJH->text() + f.tips.join(',') + dialogs.seen().join(',')));
        QCOMPARE(f.shop.shopRows(QStringLiteral("SELECT RYA,RYAID,JE,JEF,JF,ZY FROM DANJU WHERE DJID='%1'").arg(no)),
                 QStringList{QStringLiteral("张三\t11\t10\t10\t100\t兑换【550ml】等货品给【张三】")});
        QCOMPARE(f.shop.shopRows(QStringLiteral("SELECT SL,YDJ,JE,JF FROM ZC_SF WHERE DJID='%1'").arg(no)),
                 QStringList{QStringLiteral("2\t5\t10\t100")});
        // the note nobody typed is stored empty, not as a number
        QCOMPARE(f.one(QStringLiteral("SELECT COALESCE(SMEMO,'') FROM ZC_SF WHERE DJID='%1'").arg(no)),
                 QStringLiteral(""));
        QCOMPARE(form.QorExGrid1->GetCell(QStringLiteral("SMEMO"), 1), QString());
        QCOMPARE(
            f.shop.shopRows(
                QStringLiteral("SELECT ReJF,FX,BZ,COALESCE(YXLJ,1) FROM HY_JFInfo WHERE DJID='%1' ORDER BY FX DESC")
                    .arg(no)),
            (QStringList{QStringLiteral("15\t1\t消费积分\t1"), QStringLiteral("100\t-1\t兑换使用\t0")}));
        QCOMPARE(f.one(QStringLiteral("SELECT HYJF,LJJF FROM RY_GYS WHERE ID=11")), QStringLiteral("235\t335"));
        QCOMPARE(f.one(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=15 AND CKID=1")).toDouble(), 238.0);
        QCOMPARE(form.QorLabeledLSQK->text(), QStringLiteral("235"));
        QVERIFY(!form.SpeedButtonPOST->isEnabled());
        QCOMPARE(form.QorExGrid1->GetCell(QStringLiteral("JF"), 1).toDouble(), 100.0);

        // its print: lines total, then the received amount; the member with phone and address
        TBandReport *printed = nullptr;
        TBandReport::PrintHook() = [&](TBandReport *r) { printed = r; };
        auto unhook = qScopeGuard([] { TBandReport::PrintHook() = nullptr; });
        form.SpeedButtonPrint->click();
        QVERIFY(printed);
        printed->Prepare();
        QString text = squeezedText(renderedText(*printed));
        for (const QString &want : {QStringLiteral("本单合计:10.00元收款:10.00元"), QStringLiteral("会员:张三"),
                                    QStringLiteral("积分兑换单")})
            QVERIFY2(text.contains(want), qPrintable(want + QStringLiteral(" in ") + text));

        // its list and view
        form.bsSkinSpeedButtonHost->click();
        int row = 0;
        for (int r = 1; r <= form.QorExGrid2->LineCount; ++r)
            if (form.QorExGrid2->GetCell(QStringLiteral("DJID"), r) == no)
                row = r;
        QVERIFY(row > 0);
        QCOMPARE(form.QorExGrid2->GetCell(QStringLiteral("JSZH_MC"), row), QStringLiteral("现金"));
        QCOMPARE(form.QorExGrid2->GetSumText(QStringLiteral("JF")).toDouble(), 100.0);
        // a keyword with an apostrophe is a keyword, not SQL: it finds nothing and empties the list
        form.ImmeEdit1->SetText(QStringLiteral("O'Neil"));
        form.QueryDocumentList();
        QCOMPARE(form.QorExGrid2->LineCount, 0);
        form.ImmeEdit1->SetText(QStringLiteral("张"));
        form.QueryDocumentList();
        QCOMPARE(form.QorExGrid2->GetCell(QStringLiteral("DJID"), row), no);
        bool can = true;
        form.QorExGrid2->OnSelectCell(form.QorExGrid2, form.QorExGrid2->IndexOfColName(QStringLiteral("MX")), row, can);
        auto *view = qobject_cast<TJFDHDKJFrame *>(form.ViewFrame);
        QVERIFY(view);
        QCOMPARE(view->QorLabeledWLDWF->text(), QStringLiteral("张三"));
        QCOMPARE(view->QorExGrid1->LineCount, 1);
        QCOMPARE(view->QorExGrid1->GetCell(QStringLiteral("JF"), 1).toDouble(), 100.0);
        QCOMPARE(view->QorExGrid1->GetCell(QStringLiteral("SMEMO"), 1), QString());
        QCOMPARE(view->DocTotal, 10.0);
        QCOMPARE(view->QorLabeledJSZHF->text(), QStringLiteral("现金"));
        printed = nullptr;
        view->bsSkinSpeedButton11->click();
        QVERIFY(printed);
        printed->Prepare();
        text = squeezedText(renderedText(*printed));
        for (const QString &want : {QStringLiteral("本单合计:10.00元收款:10.00元"), QStringLiteral("客户:张三")})
            QVERIFY2(text.contains(want), qPrintable(want + QStringLiteral(" in ") + text));
        QCOMPARE(printed->ReportTitle, QStringLiteral("积分兑换单"));
        view->ButtonReturn->click();

        // reversed: points and stock come back
        DataForm->SupervisorAuthorize = [](const QString &) { return TSupervisorAnswer{true, 1, "系统管理员"}; };
        auto restore = qScopeGuard([] { DataForm->SupervisorAuthorize = {}; });
        dialogs.expect(QStringLiteral("确定要红冲单据吗"), Dialogs::IdOk);
        dialogs.expect(QStringLiteral("单据红冲成功"), Dialogs::IdOk);
        form.QorExGrid2->OnSelectCell(form.QorExGrid2, form.QorExGrid2->IndexOfColName(QStringLiteral("HC")), row, can);
        QVERIFY(dialogs.allUsed());
        QCOMPARE(f.one(QStringLiteral("SELECT HYJF,LJJF FROM RY_GYS WHERE ID=11")), QStringLiteral("320\t320"));
        QCOMPARE(f.one(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=15 AND CKID=1")).toDouble(), 240.0);
    }

    // The points earned on the cash cannot be written (the request after the post is refused): the
    // exchange is kept with its points spent all the same, and the clerk is told what is missing.
    void earnedPointsFailingKeepsThePointsSpent()
    {
        MasterFixture f;
        QVERIFY2(f.shop.ok(), qPrintable(f.shop.error()));
        ExchangeShop shop;
        AccountList() = {{QStringLiteral("现金"), 1}};
        f.shop.servers().shop().withEngine([](tsql::Engine &E) {
            QVERIFY(
                E.execNative(QStringLiteral("CREATE TRIGGER EarnedRefused BEFORE INSERT ON HY_JFInfo WHEN "
                                            "NEW.BZ='消费积分' BEGIN SELECT RAISE(ABORT,'database or disk is full'); "
                                            "END"))
                    .ok);
        });
        DialogScript dialogs;
        TJFDHDForm form;
        form.show();
        TradeEdits::TakeItem(form.QorLabeledWLDW, QStringLiteral("张三"), 11);
        TradeEdits::TakeItem(form.QorLabeledYWY, QStringLiteral("王小明"), 3);
        waterLine(form, QStringLiteral("100"));
        dialogs.expect(QStringLiteral("单据已保存，但会员积分未能写入，请核对！"), Dialogs::IdOk);
        form.SpeedButtonPOST->click();
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(u'|')));
        const QString no = QStringLiteral("JF") + today() + QStringLiteral("00001");
        QCOMPARE(form.LabelDJH->text(), QStringLiteral("单据编号:") + no);
        QCOMPARE(f.shop.shopRows(
                     QStringLiteral("SELECT ReJF,FX,BZ,COALESCE(YXLJ,1) FROM HY_JFInfo WHERE DJID='%1'").arg(no)),
                 QStringList{QStringLiteral("100\t-1\t兑换使用\t0")});
        QCOMPARE(f.one(QStringLiteral("SELECT HYJF FROM RY_GYS WHERE ID=11")), QStringLiteral("220"));
        QCOMPARE(form.QorLabeledLSQK->text(), QStringLiteral("220"));
    }
};

QUELBO_TEST_MAIN(TestMdExchange)
#include "test_md_exchange.moc"
