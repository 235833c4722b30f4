// The reversed-documents report against the demo shop: reversed documents of the period, newest
// first, searched by keyword (the memo is not searched), typed input taken literally, the view
// refused to a user without all rights, and a failed query that keeps the list and its period.
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "dialogs.h"
#include "djhcbbunit.h"
#include "immeedit.h"
#include "msgeditunit.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "rights.h"
#include "testsupport.h"

#include "testmain.h"
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

class TestDJHCBB : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<FakeClock> clock;
    QStringList tips;

    void seed(const QString &No, const QString &Kind, int Date, const QString &Partner, const QString &Reverser,
              const QString &Memo, const QString &Created, int Enabled = 0)
    {
        s->shopRows(QStringLiteral("INSERT INTO DANJU(DJID,MC,RQA,RYA,HCR,ZY,Enabled,CreateDT) "
                                   "VALUES('%1','%2',%3,'%4','%5','%6',%7,'%8')")
                        .arg(No, Kind)
                        .arg(Date)
                        .arg(Partner, Reverser, Memo)
                        .arg(Enabled)
                        .arg(Created));
    }

    static QStringList column(TQorExGrid *G, const QString &Col)
    {
        QStringList out;
        for (int r = 1; r <= G->LineCount; ++r)
            out << G->GetCell(Col, r);
        return out;
    }

    void search(TDJHCBBForm &F, const QString &Keyword)
    {
        F.ImmeEdit1->SetText(Keyword);
        F.bsSkinSpeedButton11->click();
    }

private slots:
    void initTestCase()
    {
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        RightsKind = "2";
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
        seed("XS202612030001", "销售单", 20261203, "晨光超市", "系统管理员", "退回", "2026-12-03 10:00:00");
        seed("JH202612100001", "进货单", 20261210, "华强电子", "系统管理员", "", "2026-12-10 09:00:00");
        seed("XS202611200001", "销售单", 20261120, "晨光超市", "系统管理员", "", "2026-11-20 09:00:00");
        seed("XS202612050001", "销售单", 20261205, "晨光超市", "", "", "2026-12-05 09:00:00", 1);
    }

    void cleanupTestCase()
    {
        SetTipObserver({});
        s.reset();
        clock.reset();
    }

    void listsAndSearches()
    {
        DialogScript dialogs;
        TDJHCBBForm f;
        f.show();
        QCOMPARE(f.MsgComboBox1->currentIndex(), 1);
        QCOMPARE(f.QorDatePicker1->date(), QDate(2026, 12, 1));
        // the month's two reversed documents, newest first; November's and the live one are left out
        QCOMPARE(column(f.QorExGrid1, "DJID"), QStringList({"JH202612100001", "XS202612030001"}));
        QCOMPARE(f.PeriodFrom, 20261201);
        QCOMPARE(f.PeriodTo, 20261214);
        search(f, QStringLiteral("晨光"));
        QCOMPARE(column(f.QorExGrid1, "DJID"), QStringList({"XS202612030001"}));
        QCOMPARE(column(f.QorExGrid1, "HCR"), QStringList({"系统管理员"}));
        // the memo is shown but not searched
        search(f, QStringLiteral("退回"));
        QCOMPARE(f.QorExGrid1->LineCount, 0);
        // Enter in the box runs the query like the button
        f.ImmeEdit1->SetText(QStringLiteral("  "));
        f.ImmeEdit1->OnEnterClick(f.ImmeEdit1);
        QCOMPARE(f.QorExGrid1->LineCount, 2);
        // "本年" reaches back to November
        f.MsgComboBox1->setCurrentIndex(2);
        QCOMPARE(column(f.QorExGrid1, "DJID"), QStringList({"JH202612100001", "XS202612030001", "XS202611200001"}));
        QVERIFY(dialogs.seen().isEmpty());
    }

    void keywordsAreLiteral_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("rows");
        QTest::newRow("quote") << QStringLiteral("O'Neil") << 0;
        QTest::newRow("percent") << QStringLiteral("50%") << 0;
        QTest::newRow("bracket") << QStringLiteral("[a]") << 0;
        QTest::newRow("underscore") << QStringLiteral("XS_0") << 0;
        QTest::newRow("long") << QString(60, QLatin1Char('x')) << 0;
        QTest::newRow("number part") << QStringLiteral("2612100") << 1;
    }

    void keywordsAreLiteral()
    {
        QFETCH(QString, keyword);
        QFETCH(int, rows);
        DialogScript dialogs;
        TDJHCBBForm f;
        f.show();
        tips.clear();
        search(f, keyword);
        // a server error would leave the month's two rows and a tip
        QCOMPARE(f.QorExGrid1->LineCount, rows);
        QVERIFY2(tips.isEmpty(), qPrintable(tips.join('|')));
        QVERIFY(dialogs.seen().isEmpty());
    }

    void failedQueryKeepsListAndPeriod()
    {
        TDJHCBBForm f;
        f.show();
        QCOMPARE(f.QorExGrid1->LineCount, 2);
        s->servers().stop();
        tips.clear();
        f.QorDatePicker1->setDate(QDate(2026, 11, 1));
        f.bsSkinSpeedButton11->click();
        // the rows stay, and so does the period they were read for
        QCOMPARE(f.QorExGrid1->LineCount, 2);
        QCOMPARE(f.PeriodFrom, 20261201);
        QCOMPARE(tips.size(), 1);
        // the printout and the export of these rows still name their own period
        QCOMPARE(f.PeriodTo, 20261214);
    }

    void refusedWithoutAllRights()
    {
        DialogScript dialogs;
        dialogs.expect(QStringLiteral("您未获得查看权限!"), Dialogs::IdOk);
        RightsKind = "1";
        auto restore = qScopeGuard([] { RightsKind = "2"; });
        TDJHCBBForm f;
        f.show();
        QCOMPARE(dialogs.seen().size(), 1);
        QVERIFY(dialogs.seen().first().startsWith(QStringLiteral("系统错误|")));
        QCOMPARE(f.QorExGrid1->LineCount, 0);
        QTRY_VERIFY(!f.isVisible());
    }
};

QUELBO_TEST_MAIN(TestDJHCBB)
#include "test_djhcbb.moc"
