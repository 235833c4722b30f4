/*
 * Checks how pages are registered and looked up, how the shop's option text turns into switches
 * and flags, and whether the demo session answers queries. The registry and the flags are shared
 * by the whole process, so a slot sets up the state it depends on first. Option text goes into a
 * local TBanBenManage, and ApplyOptionFlags carries it on into PubVar::Flags().
 */
#include "banbenmanage.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "pageregistry.h"
#include "pubvarunit.h"
#include "testsupport.h"

#include <QTest>
#include <QWidget>
#include "testmain.h"

class TestPageRegistry : public QObject
{
    Q_OBJECT
private slots:
    void rowsAndSingleForms()
    {
        PageRegistry::Clear();
        PageRegistry::Add({QStringLiteral("销售单"), PageTable::Business, PageRegistry::Single<QWidget>(), {}, false});
        PageRegistry::Add({QStringLiteral("数据管理"), PageTable::System, PageRegistry::Single<QLabel>(), {}, false});
        QVERIFY(PageRegistry::Find(PageTable::Business, QStringLiteral("销售单")));
        // A caption is found only under the table it was added to.
        QVERIFY(!PageRegistry::Find(PageTable::Reports, QStringLiteral("销售单")));
        QVERIFY(!PageRegistry::FindAny(QStringLiteral("条码管理")));
        const PageEntry *e = PageRegistry::Find(PageTable::System, QStringLiteral("数据管理"));
        QWidget *a = e->Form();
        QCOMPARE(e->Form(), a); // one form for the run
        QVERIFY(qobject_cast<QLabel *>(a));
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
        QVERIFY(PageRegistry::All().isEmpty());
    }

    // The first two characters hold the variant and the next six are the switches. Apparel turns
    // 00 111111 into 02 110001, so switches 3, 4 and 8 stay on; the 00111 behind them is
    // untouched.
    void variantResetsSwitches_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("expected");
        // From all switches 3-8 on: each variant keeps only what it offers.
        QTest::newRow("general") << 0 << "0011000000111";
        QTest::newRow("electronics") << 1 << "0100100000111";
        QTest::newRow("apparel") << 2 << "0211000100111";
        QTest::newRow("food") << 3 << "0311010000111";
        QTest::newRow("infant") << 4 << "0411011000111";
        QTest::newRow("card") << 5 << "0511000000111";
        QTest::newRow("beyond the table") << 7 << "0711111100111";
    }
    void variantResetsSwitches()
    {
        QFETCH(int, variant);
        QFETCH(QString, expected);
        TBanBenManage o;
        o.SetOptionText(QStringLiteral("0011111100111"));
        QCOMPARE(o.OptionText.size(), 20);
        o.SetIndustryVariant(variant);
        QCOMPARE(o.OptionText.left(13), expected);
        // Variant 7 stays in the text as 07 and clears no switch, but its index falls back to 0.
        QCOMPARE(o.VariantIndex(), variant <= 5 ? variant : 0);
    }

    void flagsFollowOptions()
    {
        TBanBenManage o;
        o.SetOptionText(QStringLiteral("02110001"));
        ApplyOptionFlags(o);
        QVERIFY(PubVar::Flags().SalesLineDiscountOn && PubVar::Flags().PurchaseLineDiscountOn &&
                PubVar::Flags().ColourSizeOn);
        QCOMPARE(int(PubVar::Flags().LineAttrColumn), 2);
        QCOMPARE(PubVar::Flags().LineAttrCaption, QStringLiteral("颜色尺码"));
        o.SetOptionText(QStringLiteral("xx"));
        QCOMPARE(o.GetIndustryVariant(), 0);
        // Applying again must also take back what the first text switched on, as the flags outlive
        // the options object.
        ApplyOptionFlags(o);
        QCOMPARE(int(PubVar::Flags().LineAttrColumn), 0);
        QVERIFY(!PubVar::Flags().SalesLineDiscountOn);
    }

    void demoSessionAnswersQueries()
    {
        TempRoot root;
        DemoShopSession s;
        QVERIFY2(s.ok(), qPrintable(s.error()));
        QVERIFY(!DataForm->UserName.isEmpty());
        const QString n = DataForm->QueryScalar(QStringLiteral("SELECT COUNT(*) FROM ML_CK"));
        // A failed query giving empty text counts as 0 and stops here, before two empty answers
        // could compare equal below.
        QVERIFY(n.toInt() >= 2);
        QCOMPARE(s.shopRows(QStringLiteral("SELECT COUNT(*) FROM ML_CK")).value(0), n);
    }
};

QUELBO_TEST_MAIN(TestPageRegistry)
#include "test_pageregistry.moc"
