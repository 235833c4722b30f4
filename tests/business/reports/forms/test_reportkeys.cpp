// The keyword SQL of the report frame on the demo shop's server: every look-up answers for typed
// text that quotes, wildcards or brackets would otherwise break, and finds only literal matches.
#include "demoshopsession.h"
#include "httpcomm.h"
#include "myxml.h"
#include "reportkeys.h"
#include "testsupport.h"

#include "testmain.h"
#include <QTest>

// Sends the look-up SQL of ReportKeys to the demo shop's server and counts the rows that come
// back, then compares the filter conditions it builds as plain text. The look-ups need the session
// from initTestCase; the filter checks only compare strings.
class TestReportKeys : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;

private slots:
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
    }
    void cleanupTestCase() { s.reset(); }

    void lookups_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        QTest::newRow("goods found") << int(ReportKeys::Goods) << QStringLiteral("P60") << 1;
        QTest::newRow("customer found") << int(ReportKeys::Customers) << QStringLiteral("晨光") << 1;
        QTest::newRow("branch found") << int(ReportKeys::Branches) << QStringLiteral("总") << 1;
        // Four kinds by four texts make sixteen rows, each expecting nothing. Unescaped, the quote
        // would end the SQL string, 50% would match anything containing 50, and [a] anything
        // containing an a.
        for (int kind : {0, 1, 2, 4}) {
            for (const QString &bad : {QStringLiteral("O'Neil"), QStringLiteral("50%"), QStringLiteral("[a]"),
                                       QString(60, QLatin1Char('x'))})
                QTest::addRow("kind %d %s", kind, qPrintable(bad.left(8))) << kind << bad << 0;
        }
    }

    void lookups()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(int, rows);
        auto doc = QueryToXml(ReportKeys::LookupSql(kind, text));
        QVERIFY(doc);
        // Checked before the count, since a statement that failed could otherwise pass for one
        // that found nothing.
        QVERIFY(!doc->Error);
        // Zero is exact, while any other number is a minimum, so further matching goods or
        // customers in the demo shop do no harm.
        if (rows == 0)
            QCOMPARE(doc->RecordCount(), 0);
        else
            QVERIFY(doc->RecordCount() >= rows);
    }

    void filters()
    {
        // A given id wins over the keyword: x does not appear in the result.
        QCOMPARE(ReportKeys::Filter(0, 10, true, "ML_ID", "x", {"TM"}), QStringLiteral("ML_ID=10"));
        QCOMPARE(ReportKeys::Filter(1, 3, false, "RYAID", "", {}),
                 QStringLiteral(" JGBM LIKE (SELECT JGBM FROM RY_GYS WHERE ID=3)+'%'"));
        // No id and a keyword of blanks give no condition at all.
        QCOMPARE(ReportKeys::Filter(0, 0, true, "ML_ID", "  ", {"TM"}), QString());
        // Without an id the keyword is looked for in each listed column, its quote doubled. The
        // brackets keep the OR together when other conditions are joined to it.
        const QString f = ReportKeys::Filter(0, 0, true, "ML_ID", "O'N", {"TM", "MC"});
        QCOMPARE(f, QStringLiteral("(TM LIKE '%O''N%' OR MC LIKE '%O''N%')"));
    }
};

QUELBO_TEST_MAIN(TestReportKeys)
#include "test_reportkeys.moc"
