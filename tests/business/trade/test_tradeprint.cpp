// Printing and export of the goods documents against the stand-in shop: a saved sales bill printed
// to a PDF and read back, the same bill printed from its quick view, the list on the list printer
// and exported to a workbook, and a saved sales order printed.
#include "../reports/reportstestutil.h"
#include "bandreport.h"
#include "clock.h"
#include "companyinfo.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "docviewframe.h"
#include "inplaceedit.h"
#include "jhexcelunit.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradetestutil.h"
#include "userinfounit.h"
#include "xsddunit.h"

#include "testmain.h"
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace PubVar;

class TestTradePrint : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    QTemporaryDir dir;

    // A sales bill shown, for 晨光超市 by 王小明.
    static void startBill(TXSDForm &F)
    {
        F.show();
        F.AttrKind = 0;
        TradeEdits::TakeItem(F.QorLabeledWLDW, "晨光超市", 10);
        TradeEdits::TakeItem(F.QorLabeledYWY, "王小明", 3);
    }

    // A line of 矿泉水 at 2.5 typed into the bill's first line, Qty of them, and the bill's totals.
    static void typeWaterLine(TXSDForm &F, const QString &Qty)
    {
        TQorExGrid *g = F.QorExGrid1;
        g->FocusCell(g->Col(), 1);
        F.AddGoodsLine(testGoods(15, "6903000000024", "矿泉水", "550ml", "瓶", 0));
        g->SetCell("SL", 1, Qty);
        g->SetCell("YDJ", 1, "2.5");
        g->FocusCell(g->IndexOfColName("YDJ"), 1);
        g->CalcLine(g->Col(), false);
        F.Totals();
    }

private slots:
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        DataForm->DefaultWarehouseId = 1;
        DataForm->UserName = QStringLiteral("系统管理员");
        RightsKind = "2";
        AccountList() = {{"现金", 1}};
        Flags().SerialNumbersOn = false;
        Flags().LineAttrColumn = 0;
        // The company strings as the start-up loads them from the shop.
        TUserInfoForm::LoadCompanyInfo();
    }

    void cleanupTestCase()
    {
        TBandReport::PrintHook() = nullptr;
        ExcelOpenHook() = nullptr;
        FreePrintServices();
        s.reset();
    }

    // 打印 where there is no printer asks for a file; a file that cannot be written is reported as
    // an export's is, and nothing is left behind; a file that can is written without a word.
    void printToAnUnwritableFileSaysSo()
    {
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        TXSDForm xs;
        startBill(xs);
        typeWaterLine(xs, "1");
        xs.SpeedButtonPOST->click();
        QVERIFY(xs.LabelDJH->text().startsWith("单据编号:XS"));
        // the report's way where the machine has no printer
        TBandReport::PrintHook() = [](TBandReport *r) { r->PrintToFile(); };
        auto unhook = qScopeGuard([] { TBandReport::PrintHook() = nullptr; });
        // a folder the clerk may not write in; where the user may write everywhere, a folder that
        // is a file
        QTemporaryDir folder;
        const QString locked = folder.filePath("只读");
        QVERIFY(QDir().mkdir(locked));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        auto unlock =
            qScopeGuard([&] { QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        QString target = locked + "/销售单.pdf";
        if (QFileInfo(locked).isWritable()) {
            QVERIFY(QFile(target).open(QIODevice::WriteOnly));
            target += "/销售单.pdf";
        }
        dialogs.expect("打印到文件", Dialogs::IdOk, target);
        dialogs.expect("文件建立失败！", Dialogs::IdOk);
        xs.SpeedButtonPrint->click();
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(" / ")));
        QVERIFY(!QFileInfo(target).exists());

        const QString good = folder.filePath("销售单.pdf");
        dialogs.expect("打印到文件", Dialogs::IdOk, good);
        xs.SpeedButtonPrint->click();
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(" / ")));
        QVERIFY(QFileInfo(good).size() > 0);
        QCOMPARE(dialogs.seen().count(QStringLiteral("消息|文件建立失败！")), 1);
    }

    void savedBillPrintsAndListExports()
    {
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        TXSDForm xs;
        startBill(xs);
        xs.QorLabeledSHR->setText("顺风快运同城配送张师傅");
        TQorExGrid *g = xs.QorExGrid1;
        typeWaterLine(xs, "3");
        xs.QorLabeledSSJE->setText("7.5");
        g->FocusCell(g->IndexOfColName("ZC_ID"), 1); // the editor on the barcode
        xs.SpeedButtonPOST->click();
        QVERIFY(xs.LabelDJH->text().startsWith("单据编号:XS"));
        const QString no = xs.LabelDJH->text().mid(5);
        // the saved bill is read-only: no editor stays drawn over its cells
        QCoreApplication::processEvents();
        QVERIFY(!g->InplaceEditor() || !g->InplaceEditor()->isVisible());
        g->FocusCell(g->IndexOfColName("SL"), 1);
        QCOMPARE(g->GetCell("ZC_ID", 1), QString("6903000000024"));

        // the saved bill, printed where there is no printer: a PDF
        const QString pdf = testArtifactDir() + "/trade_bill.pdf";
        TBandReport *bill = nullptr;
        TBandReport::PrintHook() = [&](TBandReport *r) {
            bill = r;
            QVERIFY(r->PrintToPdf(pdf));
        };
        xs.SpeedButtonPrint->click();
        QVERIFY(bill);
        // the copies note, the partner's address and the delivery line keep clear of their neighbours
        QStringList faults = printFaults(*bill);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        const QString text = squeezedText(pdfText(pdf));
        for (const QString &want :
             {QString("商品销售单"), "单据号:" + no, QString("客户:晨光超市("), QString("地址:北京市朝阳区晨光路3号"),
              QString("矿泉水"), QString("550ml"), QString("7.5"), QString("本单合计:7.50元"), QString("实收:7.50元"),
              QString("柒元伍角零分"), QString("￥7.50"), QString("演示商贸"), QString("电话:010-88886666"),
              QString("业务:王小明制单:系统管理员配送顺风快运同城配送"), QString("客户签名:")})
            QVERIFY2(text.contains(want), qPrintable(want + " in " + text));
        // the line's amount in cents, its quantity as typed
        const QStringList cells = renderedText(*bill).split('|');
        QVERIFY2(cells.contains("7.50") && cells.contains("3"), qPrintable(cells.join(',')));

        // the list: on the list printer with its title and period, then to a workbook
        xs.bsSkinSpeedButtonHostClick();
        TQorExGrid *list = xs.QorExGrid2;
        QVERIFY(list->LineCount >= 1);
        TBandReport *printed = nullptr;
        TBandReport::PrintHook() = [&](TBandReport *r) { printed = r; };
        xs.bsSkinSpeedButton6->click();
        QCOMPARE(printed, static_cast<TBandReport *>(QRDJCXB.get()));
        const QString listed = renderedText(*printed);
        for (const QString &want : {QString("销售单列表"), no, QString("查询期间：")})
            QVERIFY2(listed.contains(want), qPrintable(want));
        QVERIFY(!listed.contains("单据|")); // the detail column is not printed
        QVERIFY(!listed.contains("红冲"));  // nor the reversal action, as the export leaves it out
        QVERIFY(printed->PrintToPdf(testArtifactDir() + "/trade_list.pdf"));
        faults = printFaults(*printed);
        faults << moneyFaults(*list, {"JE", "YSYFJE", "JEF"}, printed);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

        QStringList opened;
        ExcelOpenHook() = [&](const QString &f) { opened << f; };
        const QString xlsx = dir.filePath("销售单列表.xlsx");
        dialogs.expect("另存为", Dialogs::IdOk, xlsx);
        xs.bsSkinSpeedButton5->click();
        QCOMPARE(opened, QStringList{xlsx});
        const QString strings = runTool("unzip", {"-p", xlsx, "xl/sharedStrings.xml"});
        const QString sheet = runTool("unzip", {"-p", xlsx, "xl/worksheets/sheet1.xml"});
        QVERIFY(strings.contains("销售单列表 - ("));
        for (int r = 1; r <= list->LineCount; ++r)
            QVERIFY2(strings.contains(list->GetCell("DJID", r)), qPrintable(list->GetCell("DJID", r)));
        // title, captions, one row per bill and the sums
        QCOMPARE(int(sheet.count("<row ")), list->LineCount + 3);
        QVERIFY(!strings.contains("红冲")); // the sales list leaves the reversal column out

        // the quick view prints the same bill
        xs.QorExGrid2SelectCell(list->IndexOfColName("MX"), 1);
        QVERIFY(xs.ViewFrame);
        QVERIFY(grabNotBlank(&xs, "trade_view"));
        printed = nullptr;
        xs.ViewFrame->bsSkinSpeedButton11->click();
        QVERIFY(printed);
        printed->Prepare();
        const QString viewed = renderedText(*printed);
        QVERIFY2(viewed.contains("单据号:" + list->GetCell("DJID", 1)), qPrintable(viewed));
        QVERIFY(viewed.contains("商 品 销 售 单"));
        QCOMPARE(printed->ReportTitle, QString("销售单"));
        QVERIFY(dialogs.allUsed());
    }

    // Lines entered 矿泉水, 华为, 蓝牙 (not in the goods' order) keep that order when the saved bill
    // is read back from the shop: in its quick view, on its paper and in the PDF.
    void savedLinesKeepTheOrderEntered()
    {
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        TXSDForm xs;
        startBill(xs);
        TQorExGrid *g = xs.QorExGrid1;
        const QStringList entered{"矿泉水", "华为手机P60", "蓝牙耳机"};
        const std::vector<PubVar::TGoods> goods{testGoods(15, "6903000000024", "矿泉水", "550ml", "瓶", 2),
                                                testGoods(10, "6901234567890", "华为手机P60", "8G+256G", "台", 4999),
                                                testGoods(11, "6901234567891", "蓝牙耳机", "标准版", "副", 199)};
        for (int i = 0; i < 3; ++i) {
            g->FocusCell(g->IndexOfColName("ZC_ID"), i + 1);
            xs.AddGoodsLine(goods[size_t(i)]);
            g->SetCell("SL", i + 1, "1");
            g->FocusCell(g->IndexOfColName("SL"), i + 1);
            g->CalcLine(g->Col(), false);
        }
        xs.Totals();
        g->FocusCell(g->IndexOfColName("ZC_ID"), 1);
        xs.SpeedButtonPOST->click();
        QVERIFY(xs.LabelDJH->text().startsWith("单据编号:XS"));
        const QString no = xs.LabelDJH->text().mid(5);

        xs.bsSkinSpeedButtonHostClick();
        TQorExGrid *list = xs.QorExGrid2;
        int row = 0;
        for (int r = 1; r <= list->LineCount; ++r)
            if (list->GetCell("DJID", r) == no)
                row = r;
        QVERIFY(row > 0);
        xs.QorExGrid2SelectCell(list->IndexOfColName("MX"), row);
        QVERIFY(xs.ViewFrame);
        QStringList viewed;
        for (int r = 1; r <= xs.ViewFrame->QorExGrid1->LineCount; ++r)
            viewed << xs.ViewFrame->QorExGrid1->GetCell("ZC_MC", r);
        QCOMPARE(viewed, entered);

        TBandReport *printed = nullptr;
        TBandReport::PrintHook() = [&](TBandReport *r) { printed = r; };
        xs.ViewFrame->bsSkinSpeedButton11->click();
        QVERIFY(printed);
        const QString pdf = dir.filePath("order.pdf");
        QVERIFY(printed->PrintToPdf(pdf));
        const QString text = squeezedText(pdfText(pdf));
        const qsizetype a = text.indexOf("矿泉水"), b = text.indexOf("华为"), c = text.indexOf("蓝牙耳机");
        QVERIFY2(a >= 0 && a < b && b < c, qPrintable(text));
    }

    // A saved order prints as the order, with its deposit and the amount after the discount.
    void savedOrderPrints()
    {
        TXSDDForm xd;
        startOrder(xd, 100);
        xd.QorLabeledZDZK->setText("90");
        xd.QorLabeledSSJE->setText("20");
        xd.SpeedButtonPOST->click();
        QVERIFY(xd.LabelDJH->text().startsWith("单据编号:XD"));
        TBandReport *printed = nullptr;
        TBandReport::PrintHook() = [&](TBandReport *r) { printed = r; };
        xd.SpeedButtonPrint->click();
        QVERIFY(printed);
        printed->Prepare();
        const QString text = renderedText(*printed);
        for (const QString &want :
             {QString("销 售 订 货 单"), "单据号:" + xd.OrderNo, QString("本单合计:100.00元 优惠:10.00元 订金:20.00元"),
              QString("蓝牙耳机"), QString("￥90.00"), QString("欠款签名:")})
            QVERIFY2(text.contains(want), qPrintable(want + " in " + text));
        QVERIFY2(text.split('|').contains("100.00"), qPrintable(text)); // the line's amount
        QCOMPARE(printed->ReportTitle, QString("销售订单"));
    }
};

QUELBO_TEST_MAIN(TestTradePrint)
#include "test_tradeprint.moc"
