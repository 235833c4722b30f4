// The goods flow report against the demo shop: 100 goods of which 60 moved this month, pages of
// 45 as the grid scrolls, the server's totals in the footers, the moved goods in one answer, every
// page before a printout, the lines of one item with a reversed one, a stand-in gone while
// scrolling, and typed text taken literally.
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "hplsbbunit.h"
#include "httpcomm.h"
#include "kcbbunit.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "testsupport.h"

#include "testmain.h"
#include <QPrinterInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestHPLSBB : public QObject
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
    static void scroll(THPLSBBForm &F) { F.QorExGrid1->ScrollToBottom(F.QorExGrid1); }
    // Every shop request fails until the guard ends.
    struct Offline {
        int port = ShopServerPort;
        QString base = ShopBaseUrl;
        Offline()
        {
            ShopServerPort = 1;
            ShopBaseUrl = QStringLiteral("http://127.0.0.1:1/");
        }
        ~Offline()
        {
            ShopServerPort = port;
            ShopBaseUrl = base;
        }
    };

private slots:
    void initTestCase()
    {
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = "2";
        DataForm->DefaultWarehouseId = 0;
        DataForm->DefaultWarehouseName = QStringLiteral("全部");
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        // 94 goods beside the demo's 6: 100 in the view; this month 60 of them moved (the demo's
        // opening stock is of 2024), goods 100 also in a reversed receipt and in a price protection,
        // stored as the stand-in stores it (no direction, reloaded by FXF)
        QStringList goods, lines;
        for (int i = 100; i < 194; ++i)
            goods << QStringLiteral("(1,1,'01%1','TM%1','流水货品%1','LSHP%1','G','个')").arg(i);
        exec("INSERT INTO ML_ZCA(PID,IsMJ,JGBM,TM,MC,PY,GG,DW) VALUES" + goods.join(','));
        const int first = s->shopRows("SELECT ID FROM ML_ZCA WHERE TM='TM100'").value(0).toInt() - 100;
        exec("INSERT INTO DANJU(DJID,MC,RQA,RYA,Enabled) VALUES('JH202612010001','进货单',20261201,'深圳数码批发',1),"
             "('XS202612020001','销售单',20261202,'晨光超市',1),('JH202612030001','进货单',20261203,'深圳数码批发',0),"
             "('JB202612040001','货品价保单',20261204,'深圳数码批发',1)");
        for (int i = 100; i < 160; ++i)
            lines << QStringLiteral("('JH202612010001',20261201,1,%1,10,5,50,1,1,1)").arg(first + i)
                  << QStringLiteral("('XS202612020001',20261202,1,%1,4,8,32,-1,-1,1)").arg(first + i);
        lines << QStringLiteral("('JH202612030001',20261203,1,%1,3,5,15,1,1,0)").arg(first + 100)
              << QStringLiteral("('JB202612040001',20261204,1,%1,5,4,-5,0,1,1)").arg(first + 100);
        exec("INSERT INTO ZC_SF(DJID,RQ,CKID,ML_ID,SL,DJ,JE,FX,FXF,Enabled) VALUES" + lines.join(','));
    }

    void cleanupTestCase()
    {
        SetTipObserver({});
        s.reset();
        clock.reset();
    }

    void pagesOfAllGoods()
    {
        DialogScript dialogs;
        THPLSBBForm f;
        f.show();
        // default: only the moved goods, in one answer
        QCOMPARE(f.bsSkinSpeedButtonKH->text(), QStringLiteral("显示空行"));
        QCOMPARE(f.QorExGrid1->LineCount, 60);
        QVERIFY(f.LastPage);
        scroll(f);
        QCOMPARE(f.QorExGrid1->LineCount, 60);
        QCOMPARE(f.QorExGrid1->GetSumText("SL1").toDouble(), 600.0);
        QCOMPARE(f.QorExGrid1->GetCell("CE", 1), QStringLiteral("6"));
        QCOMPARE(f.QorExGrid1->GetCell("LS", 1), QStringLiteral("流水"));

        // every goods item: pages of 45, 45 and 10, then nothing more
        f.bsSkinSpeedButtonKH->click();
        QCOMPARE(f.bsSkinSpeedButtonKH->text(), QStringLiteral("隐藏空行"));
        QCOMPARE(f.QorExGrid1->LineCount, 45);
        QVERIFY(!f.LastPage);
        QCOMPARE(f.QorExGrid1->GetSumText("SL1").toDouble(), 600.0); // the server's totals, not page 1's
        QCOMPARE(f.QorExGrid1->GetSumText("SL2").toDouble(), 240.0);
        scroll(f);
        QCOMPARE(f.QorExGrid1->LineCount, 90);
        scroll(f);
        QCOMPARE(f.QorExGrid1->LineCount, 100);
        QVERIFY(f.LastPage);
        QCOMPARE(f.PageNo, 3);
        scroll(f);
        QCOMPARE(f.PageNo, 3);
        QCOMPARE(f.QorExGrid1->GetCell("TM", 100), QStringLiteral("TM193"));
        QVERIFY(f.QorExGrid1->GetCell("SL1", 100).isEmpty()); // never moved: empty
        QVERIFY(dialogs.seen().isEmpty());
    }

    // A paged list's footers are the whole query's totals or follow from them (差额 = 入库 - 出库):
    // they stand as the pages load, and never add up only the rows loaded so far.
    void footersStandWhilePagesLoad()
    {
        DialogScript dialogs;
        // the footers the grid draws, by column
        const auto footers = [](TQorExGrid &G) {
            QMap<QString, double> out;
            for (int c = 1; c < G.ColCount(); ++c) {
                const TGridCol *col = G.Column(c);
                const TDataTypePro t = col ? col->DataTypePro() : dpString;
                if (col && col->ColSumFooter &&
                    (t == dpInteger || t == dpDecimal || t == dpQuantity || t == dpCurrency ||
                     col->ControlType() == ctCurrency))
                    out.insert(col->ColName, G.GetColSumText(c).toDouble());
            }
            return out;
        };
        {
            THPLSBBForm f;
            f.show();
            f.bsSkinSpeedButtonKH->click();
            QVERIFY(!f.LastPage);
            const QMap<QString, double> first = footers(*f.QorExGrid1);
            QCOMPARE(first.value("SL1"), 600.0);
            QCOMPARE(first.value("SL2"), 240.0);
            QCOMPARE(first.value("CE"), 360.0);
            QVERIFY(f.LoadAllPages());
            QCOMPARE(f.QorExGrid1->LineCount, 100);
            QCOMPARE(footers(*f.QorExGrid1), first);
        }
        {
            TKCBBForm f;
            f.show();
            f.bsSkinSpeedButtonKH->click();
            QVERIFY(!f.FAllLoaded);
            const QMap<QString, double> first = footers(*f.QorExGrid1);
            QVERIFY(!first.isEmpty());
            QVERIFY(f.LoadAllPages());
            QVERIFY(f.QorExGrid1->LineCount > TKCBBForm::PageLen);
            QCOMPARE(footers(*f.QorExGrid1), first);
        }
        QCOMPARE(dialogs.seen(), QStringList());
    }

    void printoutHoldsEveryPage()
    {
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("this machine has printers");
        THPLSBBForm f;
        f.show();
        f.bsSkinSpeedButtonKH->click();
        QCOMPARE(f.QorExGrid1->LineCount, 45);
        QTemporaryDir dir;
        DialogScript script;
        script.expect("打印到文件", Dialogs::IdOk, dir.filePath("ls.pdf"));
        f.bsSkinSpeedButton4->click();
        QVERIFY(script.allUsed());
        QCOMPARE(f.QorExGrid1->LineCount, 100);
        QCOMPARE(QRDJCXB->Table1.RecordCount(), 100);
        QVERIFY(QFileInfo::exists(dir.filePath("ls.pdf")));
    }

    // 显示空行 clicked while the opening run's reply waits: the click's run is answered inside
    // that wait, and the opening run's older reply, back last, must not be shown over it.
    void newerRunStandsOverAnOlderReply()
    {
        DialogScript dialogs;
        tips.clear();
        THPLSBBForm f;
        int clicks = 0;
        std::function<void()> clickWhileWaiting = [&] {
            if (HttpWaitDepth() == 0) {
                QTimer::singleShot(0, &f, clickWhileWaiting);
                return;
            }
            if (clicks++ == 0)
                QTest::mouseClick(f.bsSkinSpeedButtonKH, Qt::LeftButton);
        };
        QTimer::singleShot(0, &f, clickWhileWaiting);
        f.show(); // its first run: the moved goods only
        QCOMPARE(clicks, 1);
        QCOMPARE(f.bsSkinSpeedButtonKH->text(), QStringLiteral("隐藏空行"));
        QCOMPARE(f.QorExGrid1->LineCount, 45);
        QVERIFY(!f.LastPage);
        scroll(f);
        QCOMPARE(f.QorExGrid1->LineCount, 90);
        QVERIFY(tips.isEmpty());
        QVERIFY(dialogs.seen().isEmpty());
    }

    void linesOfOneItem()
    {
        THPLSBBForm f;
        f.show();
        QCOMPARE(f.QorExGrid1->GetCell("TM", 1), QStringLiteral("TM100"));
        bool can = true;
        f.QorExGrid1->OnSelectCell(f.QorExGrid1, f.QorExGrid1->IndexOfColName("LS"), 1, can);
        QVERIFY(!can);
        QCOMPARE(f.RzPageControl1->currentWidget(), f.FlowPage);
        QCOMPARE(f.LabelDMMCGG->text(), QStringLiteral("TM100 流水货品100 G 个"));
        TQorExGrid *g = f.QorExGrid2;
        // the price protection moves no stock: it is no line of the flow
        QCOMPARE(g->LineCount, 3);
        QCOMPARE(g->GetCell("SL", 2), QStringLiteral("-4"));
        QCOMPARE(g->GetCell("JE", 2), QStringLiteral("32"));
        QCOMPARE(g->GetCell("HC", 3), QStringLiteral("已红冲"));
        QCOMPARE(g->HongChongFiledName, QStringLiteral("Enabled"));
        QCOMPARE(g->GetCell("Enabled", 3), QStringLiteral("0"));
        // the reversed receipt counts in no footer
        QCOMPARE(g->GetSumText("SL").toDouble(), 6.0);
        QCOMPARE(g->GetSumText("JE").toDouble(), -18.0);
        QVERIFY(!ListViewBusy);
    }

    void standinGoneWhileScrolling()
    {
        THPLSBBForm f;
        f.show();
        f.bsSkinSpeedButtonKH->click();
        QCOMPARE(f.QorExGrid1->LineCount, 45);
        tips.clear();
        {
            Offline gone;
            scroll(f);
            QCOMPARE(f.PageNo, 1);
            QCOMPARE(f.QorExGrid1->LineCount, 45);
            QVERIFY(!f.QorExGrid1->PageLoading);
            QCOMPARE(tips.size(), 1);
            // a printout meanwhile: no page, no PDF
            DialogScript script;
            f.bsSkinSpeedButton4->click();
            QVERIFY(script.seen().isEmpty());
            QCOMPARE(tips.size(), 2);
        }
        scroll(f);
        QCOMPARE(f.PageNo, 2);
        QCOMPARE(f.QorExGrid1->LineCount, 90);
        QCOMPARE(f.QorExGrid1->GetCell("TM", 46), QStringLiteral("TM139")); // the page that failed
    }

    void typedTextIsLiteral_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        QTest::newRow("quote") << "O'Neil" << 0;
        QTest::newRow("percent") << "50%" << 0;
        QTest::newRow("brackets") << "[a]" << 0;
        QTest::newRow("long") << QString(60, QLatin1Char('x')) << 0;
        QTest::newRow("found") << "流水货品15" << 10;
    }
    void typedTextIsLiteral()
    {
        QFETCH(QString, text);
        QFETCH(int, rows);
        DialogScript dialogs;
        THPLSBBForm f;
        f.show();
        f.bsSkinSpeedButtonKH->click(); // every goods item, moved or not
        tips.clear();
        f.QorLabeledWLDW->SuppressChange = true;
        f.QorLabeledWLDW->setText(text);
        f.QorLabeledWLDW->SuppressChange = false;
        QVERIFY(f.RunReport(true));
        QCOMPARE(f.QorExGrid1->LineCount, rows);
        QVERIFY(f.LastPage);
        QVERIFY(tips.isEmpty());
        QVERIFY(dialogs.seen().isEmpty());
        // the look-up takes it literally too
        f.QorLabeledWLDW->setText(text);
        QVERIFY(dialogs.seen().isEmpty());
    }

    void statements()
    {
        QCOMPARE(THPLSBBForm::PageSql(2, 20261201, 20261214, 1, 0, true, QString(), false),
                 QStringLiteral("EXEC HPKCLS_MX 2,45,20261201,20261214,1,0"));
        QCOMPARE(THPLSBBForm::PageSql(1, 20261201, 20261214, 0, 7, false, QString(), true),
                 QStringLiteral("EXEC HPKCLS_MX_TJ 2,20261201,20261214,0,'7',1"));
        QCOMPARE(THPLSBBForm::PageSql(1, 20261201, 20261214, 0, 7, true, QString(), true),
                 QStringLiteral("EXEC HPKCLS_MX_TJ 0,20261201,20261214,0,'7',1"));
        QCOMPARE(THPLSBBForm::PageSql(1, 20261201, 20261214, 0, 0, true, QStringLiteral(" O'Neil "), false),
                 QStringLiteral("EXEC HPKCLS_MX_TJ 1,20261201,20261214,0,'O''Neil',0"));
    }
};

QUELBO_TEST_MAIN(TestHPLSBB)
#include "test_hplsbb.moc"
