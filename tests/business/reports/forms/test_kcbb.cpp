// The stock report against the demo shop: the month's opening, receipts, issues and closing of
// each goods item with the server's totals, one branch or all, after a gain and a transfer posted
// through the gateway; empty rows hidden or paged in 45s; filtered runs that sum what they show;
// typed keywords taken literally; every page loaded before an export, and a failed page that stops it.
#include "../reportstestutil.h"
#include "bandreport.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "kcbbunit.h"
#include "pageregistry.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "reportpages.h"
#include "rights.h"
#include "testsupport.h"

#include "testmain.h"
#include <QDate>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using PubVar::XmlField;
using PubVar::XmlFieldFloat;
using PubVar::XmlFieldInt;

class TestKCBB : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;

    static int rowOf(TQorExGrid *G, const QString &Name)
    {
        for (int r = 1; r <= G->LineCount; ++r)
            if (G->GetCell(QStringLiteral("MC"), r) == Name)
                return r;
        return 0;
    }
    static QStringList figures(TQorExGrid *G, int Row)
    {
        QStringList out;
        for (const char *c : {"SL0", "JE0", "SL1", "JE1", "SL2", "JE2", "SL3", "JE3"})
            out << QString::number(G->GetCellFloat(QLatin1String(c), Row));
        return out;
    }
    // A goods document through the gateway as the stock forms post it.
    static QString postGoods(const QString &Prefix, int Fx, int From, int To, int Goods, double Qty, double Price)
    {
        const QString stem = Prefix + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        const QString packet = QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC>") +
                               XmlField(QStringLiteral("EDITFS"), QStringLiteral("E")) +
                               XmlField(QStringLiteral("DJID"), stem) + XmlField(QStringLiteral("MC"), Prefix) +
                               XmlFieldInt(QStringLiteral("RQA"), stem.mid(2).toInt()) +
                               XmlFieldInt(QStringLiteral("CKA"), From) + XmlFieldInt(QStringLiteral("CKB"), To) +
                               XmlFieldInt(QStringLiteral("FX"), Fx) + QStringLiteral("</REC><REC>") +
                               XmlField(QStringLiteral("ML_ID"), QString::number(Goods)) +
                               XmlFieldFloat(QStringLiteral("SL"), Qty) + XmlFieldFloat(QStringLiteral("YDJ"), Price) +
                               XmlFieldFloat(QStringLiteral("ZKB"), 100) + XmlFieldFloat(QStringLiteral("DJ"), Price) +
                               XmlFieldFloat(QStringLiteral("JE"), Qty * Price) + QStringLiteral("</REC></root>");
        QString reply;
        PostDocument(Fx, packet, QUuid::createUuid().toString(QUuid::WithoutBraces), 79, reply);
        return reply;
    }

private slots:
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        DataForm->DefaultWarehouseId = 1;
        DataForm->DefaultWarehouseName = QStringLiteral("总店");
        RightsKind = "2";
    }

    void cleanupTestCase()
    {
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
        s.reset();
    }

    // 导出 writes each figure as the screen shows it: a shown figure as the number in its column's
    // format (amounts with two decimals), a cell the screen leaves blank (no movement) blank.
    void exportedCellsAsShown()
    {
        DialogScript dialogs;
        ExportTo out(dialogs, QStringLiteral("库存.xlsx"));
        const QString &file = out.File;
        TKCBBForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        QVERIFY(g->LineCount > 0);
        QTest::mouseClick(f.bsSkinSpeedButton2, Qt::LeftButton);
        QCOMPARE(out.Opened, QStringList{file});
        const XlsxSheet x = readXlsx(file);
        int blanks = 0, figures = 0;
        for (const char *name : {"SL0", "JE0", "SL1", "JE1", "SL2", "JE2", "SL3", "JE3"}) {
            const int c = g->IndexOfColName(QLatin1String(name));
            const QString col = x.columnOf(2, g->Column(c)->Caption());
            QVERIFY2(!col.isEmpty(), name);
            for (int r = 1; r <= g->LineCount; ++r) {
                const XlsxCell cell = x.at(col + QString::number(2 + r));
                const QString shown = g->ShownText(c, r);
                const QString where = QStringLiteral("%1 row %2: shown \"%3\", written \"%4\" (%5)")
                                          .arg(name)
                                          .arg(r)
                                          .arg(shown, cell.Text, cell.Format);
                if (shown.isEmpty()) {
                    ++blanks;
                    QVERIFY2(cell.Text.isEmpty() && !cell.Number, qPrintable(where));
                    continue;
                }
                ++figures;
                QVERIFY2(cell.Number, qPrintable(where));
                QCOMPARE(cell.Text.toDouble(), g->GetCellFloat(QLatin1String(name), r));
                if (QByteArray(name).startsWith("JE"))
                    QVERIFY2(cell.Format == QStringLiteral("0.00"), qPrintable(where));
            }
        }
        QVERIFY(blanks > 0);
        QVERIFY(figures > 0);
        QVERIFY(dialogs.allUsed());
    }

    void registeredAsReport()
    {
        RegisterReportPages();
        QVERIFY(PageRegistry::Find(PageTable::Reports, QStringLiteral("库存报表")));
    }

    void monthByBranch()
    {
        TKCBBForm f;
        f.resize(1100, 600);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        TQorExGrid *g = f.QorExGrid1;
        QCOMPARE(f.QorFindEditCK->text(), QStringLiteral("总店"));
        QVERIFY(f.QorFindEditCK->isEnabled());
        // empty rows hidden: the whole answer at once, the server's totals in the footer
        QVERIFY(f.FAllLoaded);
        QCOMPARE(g->LineCount, 6);
        QCOMPARE(g->GetSumText(QStringLiteral("SL0")).toDouble(), 326.0);
        QCOMPARE(g->GetSumText(QStringLiteral("JE0")).toDouble(), 22952.0);
        QCOMPARE(f.bsSkinSpeedButtonNF->isVisible(), PubVar::Flags().MilkDepositOn);

        // all branches: branch 0
        f.QorFindEditCK->SuppressChange = true;
        f.QorFindEditCK->setText(QStringLiteral("全部"));
        f.QorFindEditCK->SuppressChange = false;
        f.QorFindEditCK->SetTag(0);
        QVERIFY(f.RunReport(true));
        QCOMPARE(f.FBranchID, 0);
        QCOMPARE(g->GetSumText(QStringLiteral("SL0")).toDouble(), 448.0);
        QCOMPARE(g->GetSumText(QStringLiteral("JE0")).toDouble(), 31448.0);

        // a gain of 10 and a transfer of 4 earphones out of the main branch this month
        QVERIFY(postGoods(QStringLiteral("BY"), 1, 1, 1, 11, 10, 120).contains(QStringLiteral("BY")));
        QVERIFY(postGoods(QStringLiteral("DB"), 0, 1, 2, 11, 4, 0).contains(QStringLiteral("DB")));
        f.QorFindEditCK->SetTag(1);
        QVERIFY(f.RunReport(true));
        const int row = rowOf(g, QStringLiteral("蓝牙耳机"));
        QVERIFY(row > 0);
        QCOMPARE(figures(g, row), QStringList({"30", "3600", "10", "1200", "4", "480", "36", "4320"}));
        QVERIFY(grabNotBlank(&f, QStringLiteral("kcbb_month")));
    }

    // 打印 on paper: each opening, movement and closing caption once over its quantity and value
    // columns, every caption whole, so that the columns can be told apart.
    void printedHeaderInTwoLevels()
    {
        DialogScript dialogs;
        TKCBBForm f;
        f.resize(1100, 600);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        TBandReport *printed = nullptr;
        TBandReport::PrintHook() = [&printed](TBandReport *r) { printed = r; };
        auto unhook = qScopeGuard([] { TBandReport::PrintHook() = nullptr; });
        QTest::mouseClick(f.bsSkinSpeedButton4, Qt::LeftButton);
        QVERIFY2(printed, qPrintable(dialogs.seen().join(" / ")));
        printed->Prepare();
        const QStringList texts = printed->RenderedPages().at(0).Texts;
        for (const char *upper : {"期初结存(成本)", "期间进货(成本)", "期间出货(成本)", "期末结存(成本)"})
            QVERIFY2(texts.count(QString::fromUtf8(upper)) == 1, qPrintable(texts.join('|')));
        QVERIFY2(texts.count(QStringLiteral("数量")) >= 4 && texts.count(QStringLiteral("金额")) >= 4,
                 qPrintable(texts.join('|')));
        const QStringList faults = printFaults(*printed);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void filteredRunsSumWhatTheyShow()
    {
        TKCBBForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        // a goods item chosen from the list
        f.QorLabeledWLDW->SuppressChange = true;
        f.QorLabeledWLDW->setText(QStringLiteral("矿泉水"));
        f.QorLabeledWLDW->SuppressChange = false;
        f.QorLabeledWLDW->SetTag(15);
        f.QorLabeledWLDW->TagIsRecord = true;
        QVERIFY(f.RunReport(true));
        QCOMPARE(g->LineCount, 1);
        QCOMPARE(g->GetSumText(QStringLiteral("SL0")).toDouble(), 240.0);
        QVERIFY(f.FAllLoaded);
        // a category
        f.QorLabeledWLDW->SetTag(3);
        f.QorLabeledWLDW->TagIsRecord = false;
        QVERIFY(f.RunReport(true));
        QCOMPARE(g->LineCount, 2);
        QCOMPARE(g->GetSumText(QStringLiteral("SL0")).toDouble(), 260.0);
        // an item chosen from the type-ahead list after a category: reported as the item
        f.QorLabeledWLDW->SeleItemEvent(f.QorLabeledWLDW, QStringLiteral("矿泉水 550ml"), 15);
        QVERIFY(f.QorLabeledWLDW->TagIsRecord);
        QCOMPARE(f.QorLabeledWLDW->text(), QStringLiteral("矿泉水550ml"));
        QCOMPARE(g->LineCount, 1);
        // a typed keyword: taken literally, an answer without rows
        for (const QString &k : {QStringLiteral("O'Neil"), QStringLiteral("耳机")}) {
            f.QorLabeledWLDW->SuppressChange = true;
            f.QorLabeledWLDW->setText(k);
            f.QorLabeledWLDW->SuppressChange = false;
            f.QorLabeledWLDW->SetTag(0);
            QVERIFY2(f.RunReport(true), qPrintable(k));
            QCOMPARE(g->LineCount, k == QStringLiteral("耳机") ? 1 : 0);
        }
        QCOMPARE(TKCBBForm::ReportSql(0, true, QStringLiteral("O'Neil"), 1, 20240101, 20240131, 0, true),
                 QStringLiteral("EXEC HPKC_MX_TJ 1,20240101,20240131,0,'O''Neil',1"));
        QCOMPARE(TKCBBForm::ReportSql(0, true, QStringLiteral("   "), 2, 20240101, 20240131, 3, false),
                 QStringLiteral("EXEC HPKC_MX 2,45,20240101,20240131,3,0"));
    }

    void pagesOf45()
    {
        // 90 goods items in all
        const int have = s->shopRows(QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE IsMJ=1")).value(0).toInt();
        for (int i = have; i < 90; ++i)
            s->shopRows(QStringLiteral("INSERT INTO ML_ZCA(PID,IsMJ,TM,MC,GG,DW,PY,Stop) VALUES(0,1,'KB%1','翻页%1','',"
                                       "'个','FY',0)")
                            .arg(i, 3, 10, QLatin1Char('0')));
        TKCBBForm f;
        f.show();
        TQorExGrid *g = f.QorExGrid1;
        QCOMPARE(g->LineCount, 6); // hidden empty rows
        f.ScrollToBottom();
        QCOMPARE(f.FPageNo, 1); // nothing more to ask for
        f.bsSkinSpeedButtonKH->click();
        QCOMPARE(f.bsSkinSpeedButtonKH->text(), QStringLiteral("隐藏空行"));
        QCOMPARE(g->LineCount, 45);
        QVERIFY(!f.FAllLoaded);
        // the footer already holds the totals of all pages
        QCOMPARE(g->GetSumText(QStringLiteral("SL0")).toDouble(), 326.0);
        f.ScrollToBottom();
        QCOMPARE(g->LineCount, 90);
        QVERIFY(!f.FAllLoaded);
        f.ScrollToBottom();
        QCOMPARE(f.FPageNo, 3);
        QVERIFY(f.FAllLoaded);
        QCOMPARE(g->LineCount, 90);
        f.ScrollToBottom();
        QCOMPARE(f.FPageNo, 3);

        // export loads the remaining pages first; a failed page stops it with a tip, nothing written
        f.RunReport(true);
        QCOMPARE(g->LineCount, 45);
        s->servers().stop();
        TipWatch tips;
        bool written = false;
        ExcelOpenHook() = [&](const QString &) { written = true; };
        f.bsSkinSpeedButton2->click();
        QVERIFY(!written);
        QCOMPARE(tips.tips.value(0), QStringLiteral("查询失败，请稍后再试"));
        QCOMPARE(f.FPageNo, 1);
        QVERIFY(!f.FAllLoaded);
        QCOMPARE(g->LineCount, 45);
    }
};

QUELBO_TEST_MAIN(TestKCBB)
#include "test_kcbb.moc"
