// The stock documents' plain steps: the loss/overflow twins, default summaries, the assembly's
// cost question, and the branch and cost texts run against the demo shop with typed quotes.
#include "dataunit.h"
#include "demoshopsession.h"
#include "stockdocsteps.h"
#include "testsupport.h"

#include "testmain.h"
#include <QTest>

using namespace StockDocSteps;

class TestStockDocSteps : public QObject
{
    Q_OBJECT
private slots:
    void twins()
    {
        // One function serves both documents; the prefix chooses the row of settings. The two
        // differ in direction, -1 for goods going out and 1 for goods coming in, and in the right
        // they need.
        const StockDocKind &bs = LossOverflowKind(QStringLiteral("BS"));
        const StockDocKind &by = LossOverflowKind(QStringLiteral("BY"));
        QCOMPARE(bs.Prefix, QStringLiteral("BS"));
        QCOMPARE(by.Prefix, QStringLiteral("BY"));
        QCOMPARE(bs.FX, -1);
        QCOMPARE(by.FX, 1);
        QCOMPARE(bs.RightNo, 13);
        QCOMPARE(by.RightNo, 12);
        QCOMPARE(by.PrintKind, 10);
        QCOMPARE(LossOverflowSummary(by, QStringLiteral("总店"), QStringLiteral("标准版")),
                 QStringLiteral("【总店】报溢了【标准版】等货品"));
        // A goods name may itself contain %1. Filling the places one after another with arg would
        // replace it in a later step, so it has to come out unchanged.
        QCOMPARE(LossOverflowSummary(bs, QStringLiteral("西城分店"), QStringLiteral("%1")),
                 QStringLiteral("【西城分店】报损了【%1】等货品"));
    }

    void summaries()
    {
        QCOMPARE(TransferSummary(QStringLiteral("总店"), QStringLiteral("标准版"), QStringLiteral("西城分店")),
                 QStringLiteral("从【总店】调拨【标准版】等货品到【西城分店】"));
        QCOMPARE(AssemblySummary(QStringLiteral("8G+256G"), QStringLiteral("礼盒")),
                 QStringLiteral("将【8G+256G】等货品拆装成【礼盒】等货品"));
    }

    void costQuestion_data()
    {
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("asks");
        QTest::newRow("balanced") << 4320.0 << 4320.0 << QStringLiteral("0.00") << false;
        // The difference of 11 is more than a tenth of 100 but less than a tenth of 111, which is
        // 11.1. The row therefore fixes that the cost before is not the measure on its own.
        QTest::newRow("within a tenth") << 100.0 << 111.0 << QStringLiteral("11.00") << false;
        QTest::newRow("beyond a tenth") << 100.0 << 125.0 << QStringLiteral("25.00") << true;
        QTest::newRow("made less") << 125.0 << 100.0 << QStringLiteral("-25.00") << true;
        // With both costs at 0 there is no base to measure against, and the answer still has to be
        // no.
        QTest::newRow("both empty") << 0.0 << 0.0 << QStringLiteral("0.00") << false;
    }
    void costQuestion()
    {
        QFETCH(double, before);
        QFETCH(double, after);
        QFETCH(QString, text);
        QFETCH(bool, asks);
        // The text keeps the sign of after minus before, while the question looks at the size
        // alone, so -25.00 asks just as 25.00 does.
        QCOMPARE(CostDifferenceText(before, after), text);
        QCOMPARE(CostDifferenceAsks(before, after), asks);
    }

    // A typed name with a quote finds, creates once, and never creates on the exact look-up; an
    // untied line asks the cost of item 0 instead of sending a broken text.
    void textsOnTheShop()
    {
        TempRoot root;
        DemoShopSession s;
        QVERIFY2(s.ok(), qPrintable(s.error()));
        TDataForm *data = DataForm;
        QVERIFY(data);
        // The exact look-up runs first, on a name that is not there yet, and must come back empty.
        // Had it created the branch, the next step could not tell finding from creating.
        QCOMPARE(data->QueryScalar(BranchByNameSql(QStringLiteral("O'Neil店"))), QString());
        const QString id = data->QueryScalar(BranchFindOrCreateSql(QStringLiteral("O'Neil店")));
        QVERIFY(id.toInt() > 0);
        // The same text run again has to return the first id instead of adding a second branch.
        QCOMPARE(data->QueryScalar(BranchFindOrCreateSql(QStringLiteral("O'Neil店"))), id);
        QCOMPARE(s.shopRows(QStringLiteral("SELECT PID,MC FROM ML_CK WHERE MC LIKE 'O''Neil%'")),
                 QStringList{QStringLiteral("0\tO'Neil店")});
        QCOMPARE(data->QueryScalar(BranchByNameSql(QStringLiteral("O'Neil店"))), id);
        QCOMPARE(data->QueryScalar(BranchByNameSql(QStringLiteral("总店"))), QStringLiteral("1"));
        // The whole table is counted, so a stray branch from any of the look-ups would show.
        QCOMPARE(s.shopRows(QStringLiteral("SELECT COUNT(*) FROM ML_CK")).value(0), QStringLiteral("3"));

        QCOMPARE(GoodsCostSql(QString(), 20250301), QStringLiteral("SELECT dbo.Kvd_CFHP_CKJ(0,20250301)"));
        // An id that is not a number is replaced by 0 as a whole, so none of its text reaches the
        // statement.
        QCOMPARE(GoodsCostSql(QStringLiteral("1);DROP TABLE ML_CK--"), 20250301),
                 QStringLiteral("SELECT dbo.Kvd_CFHP_CKJ(0,20250301)"));
        QCOMPARE(data->QueryScalar(GoodsCostSql(QStringLiteral("11"), 20991231)).toDouble(), 120.0);
    }
};

QUELBO_TEST_MAIN(TestStockDocSteps)
#include "test_stockdocsteps.moc"
