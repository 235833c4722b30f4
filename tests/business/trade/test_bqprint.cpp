// The label-printing page against the stand-in shop: made hidden at start outside the page
// dispatch, without a right of its own; one line entered and saved through the document frame's
// sales steps, then printed as a sales bill to a PDF.
#include "../reports/reportstestutil.h"
#include "bqprintunit.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "pageregistry.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "testsupport.h"
#include "tradeedits.h"
#include "tradepages.h"
#include "tradetestutil.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace PubVar;

class TestBQPrint : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;

private slots:
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        DataForm->DefaultWarehouseId = 1;
        RightsKind = "2";
        AccountList() = {{"现金", 1}};
        Flags().SerialNumbersOn = false;
        Flags().LineAttrColumn = 0;
    }

    void cleanupTestCase()
    {
        TBandReport::PrintHook() = nullptr;
        FreePrintServices();
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
        s.reset();
    }

    void madeHiddenOutsideTheDispatch()
    {
        ClearRightRegistry();
        PageRegistry::Clear();
        RegisterTradePages();
        PageRegistry::Find(PageTable::Business, QStringLiteral("销售单"))->Form();
        TBQPrintForm *f = CreateLabelPrintPage();
        QVERIFY(f);
        QCOMPARE(CreateLabelPrintPage(), f); // one page for the run
        QVERIFY(!f->isVisible());
        QCOMPARE(f->windowTitle(), QStringLiteral("标签打印"));
        QVERIFY(f->LabelNote->text().contains(QStringLiteral("三")));
        QVERIFY(!PageRegistry::FindAny(QStringLiteral("标签打印")));
        // The sales bill keeps its right number to itself.
        QVERIFY(RightsRegistryOK);
        QCOMPARE(RightRegistry.FormNames.count(QStringLiteral("XSDForm")), 1);
        QVERIFY(!RightRegistry.FormNames.contains(QStringLiteral("BQPrintForm")));
        // Set up as the sales bill: its line columns, the same kind but for name and caption.
        QVERIFY(f->QorExGrid1->IndexOfColName("ZC_MC") > 0);
        QCOMPARE(f->K.Prefix, QStringLiteral("XS"));
        QCOMPARE(f->K.PrintKind, 1);
        QCOMPARE(f->K.ListTitle, QStringLiteral("销售单列表"));
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
    }

    void oneLineSavedAndPrinted()
    {
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        TBQPrintForm f;
        f.show();
        f.AttrKind = 0;
        TradeEdits::TakeItem(f.QorLabeledWLDW, "晨光超市", 10);
        TradeEdits::TakeItem(f.QorLabeledYWY, "王小明", 3);
        TQorExGrid *g = f.QorExGrid1;
        g->FocusCell(g->Col(), 1);
        f.AddGoodsLine(testGoods(15, "6903000000024", "矿泉水", "550ml", "瓶", 0));
        g->SetCell("SL", 1, "4");
        g->SetCell("YDJ", 1, "2.5");
        g->FocusCell(g->IndexOfColName("YDJ"), 1);
        g->CalcLine(g->Col(), false);
        f.Totals();
        QCOMPARE(f.QorLabeledYSJE->text(), QStringLiteral("10.00"));
        f.QorLabeledSSJE->setText("10");
        f.SpeedButtonPOST->click();
        QVERIFY2(f.LabelDJH->text().startsWith("单据编号:XS"), qPrintable(f.LabelDJH->text()));
        const QString no = f.LabelDJH->text().mid(5);
        // what reached the shop: a sales bill of one line
        const QStringList head = s->shopRows("SELECT JEF FROM DANJU WHERE DJID='" + no + "'");
        QCOMPARE(head.size(), 1);
        QCOMPARE(head.at(0).toDouble(), 10.0);
        const QStringList lines = s->shopRows("SELECT ZC_MC,SL,FX FROM ZC_SF WHERE DJID='" + no + "'");
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.at(0), QStringLiteral("矿泉水\t4\t-1"));

        // printed with the sales bill's layout, to a PDF where there is no printer
        QTemporaryDir dir;
        const QString pdf = dir.filePath("label.pdf");
        TBandReport *printed = nullptr;
        TBandReport::PrintHook() = [&](TBandReport *r) {
            printed = r;
            QVERIFY(r->PrintToPdf(pdf));
        };
        f.SpeedButtonPrint->click();
        QVERIFY(printed);
        QCOMPARE(printed->ReportTitle, QStringLiteral("标签打印"));
        const QString text = squeezedText(pdfText(pdf));
        for (const QString &want : {QString("商品销售单"), "单据号:" + no, QString("矿泉水"), QString("550ml")})
            QVERIFY2(text.contains(want), qPrintable(want + " in " + text));
        TBandReport::PrintHook() = nullptr;
    }
};

QUELBO_TEST_MAIN(TestBQPrint)
#include "test_bqprint.moc"
