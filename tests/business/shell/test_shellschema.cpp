// The shop schema the client brings up to date at login: a shop whose card movements lack the
// cash quantity of a use gets the column, and a second run changes nothing.
#include "shelltestutil.h"

#include "demoshopsession.h"
#include "shopserver.h"
#include "tsqlengine.h"

#include "testmain.h"

class TestShellSchema : public QObject
{
    Q_OBJECT
private slots:
    void cardMovementsGetTheirCashQuantity()
    {
        TempRoot root;
        // the main window first: the demo session's login is the one its requests use
        TMainForm w;
        DemoShopSession s;
        QVERIFY2(s.ok(), qPrintable(s.error()));
        bool dropped = false;
        s.servers().shop().withEngine([&](tsql::Engine &e) {
            dropped = e.execNative(QStringLiteral("ALTER TABLE FCXM_SF DROP COLUMN CZSL")).ok;
        });
        QVERIFY(dropped);
        const QString has =
            QStringLiteral("SELECT COUNT(*) FROM syscolumns WHERE id=object_id('FCXM_SF') AND name='CZSL'");
        QCOMPARE(s.shopRows(has).value(0), QStringLiteral("0"));
        w.UpgradeShopSchema();
        QCOMPARE(s.shopRows(has).value(0), QStringLiteral("1"));
        w.UpgradeShopSchema();
        QCOMPARE(s.shopRows(has).value(0), QStringLiteral("1"));
        QCOMPARE(s.shopRows(QStringLiteral("SELECT COUNT(*) FROM syscolumns WHERE id=object_id('RY_GYS') AND "
                                           "name='CPH'"))
                     .value(0),
                 QStringLiteral("1"));
    }
};

QUELBO_TEST_MAIN(TestShellSchema)
#include "test_shellschema.moc"
