// The central service's SendSMS: the sender's checks, the numbers, the price table and the
// balance; a refused send charges nothing and files nothing.
#include "central/centralsms.h"
#include "centralserver.h"
#include "idhashcrc.h"
#include "sharedsecrets.h"
#include "standin.h"
#include "standintestutil.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QTest>

using namespace StandinTest;

class TestCentralSms : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    Standin::DemoLogin m_login;

    // Returns the first cell of the first result set as text. A failed query and an empty result
    // both give a null string, so callers can't tell them apart.
    QString one(const QString &sql)
    {
        QString v;
        m_servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(sql);
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                v = r.sets.first().rows.first().value(0).toString();
        });
        return v;
    }
    // An empty shop means the demo login's own shop. The account and password stay those of the
    // demo login even when another shop is named.
    Reply sendSms(const QString &count, const QString &numbers, const QString &mm, const QString &shop = {})
    {
        const QString user = QString::number(m_login.account);
        return post(m_servers->centralPort(), QStringLiteral("SQLForm.aspx?LX=SendSMS"),
                    sealedNode({{"QbID", shop.isEmpty() ? QString::number(m_login.shopId) : shop},
                                {"UserID", user},
                                {"HMCount", count},
                                {"DHHM", numbers},
                                {"SMS", QStringLiteral("会员日")},
                                {"FSQM", QStringLiteral("演示商贸")},
                                {"DSDT", QStringLiteral("0")},
                                {"LogUserMM", m_login.password},
                                {"MM", mm}}));
    }
    // The digest covers password, salt and account in that order. The shop is not part of it, so
    // the "another shop" row still carries a matching MM.
    QString goodMm() const { return MD5HexUtf8(m_login.password + SmsSaltText() + QString::number(m_login.account)); }

private slots:
    void initTestCase()
    {
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        // value(0) yields a default-constructed login if the list is empty, rather than asserting.
        m_login = m_servers->demoLogins().value(0);
    }
    void cleanupTestCase() { m_servers.reset(); }

    // Checks both sides of each tier edge: 999 still costs 0.12 and 1000 drops to 0.10.
    void priceTable()
    {
        QCOMPARE(CentralSms::PricePerMessage(1), 0.12);
        QCOMPARE(CentralSms::PricePerMessage(999), 0.12);
        QCOMPARE(CentralSms::PricePerMessage(1000), 0.10);
        QCOMPARE(CentralSms::PricePerMessage(9999), 0.10);
        QCOMPARE(CentralSms::PricePerMessage(10000), 0.09);
    }

    // Each row breaks one condition and keeps the others valid; "count mismatch", for example,
    // claims 3 but lists 2 numbers.
    void refusals_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<bool>("badMm");
        QTest::addColumn<QString>("shop");
        QTest::newRow("wrong MM") << "2"
                                  << "13800138000,13900139000" << true << "";
        QTest::newRow("count mismatch") << "3"
                                        << "13800138000,13900139000" << false << "";
        QTest::newRow("ten digits") << "1"
                                    << "1380013800" << false << "";
        QTest::newRow("not starting with 1") << "1"
                                             << "23800138000" << false << "";
        QTest::newRow("another shop") << "1"
                                      << "13800138000" << false << "2";
    }
    void refusals()
    {
        QFETCH(QString, count);
        QFETCH(QString, numbers);
        QFETCH(bool, badMm);
        QFETCH(QString, shop);
        const QString before = one(QStringLiteral("SELECT SUM(JE) FROM Qb_CZXF WHERE QbID=1 AND LX='短信'"));
        // An 'x' can't occur in a hex digest, so this replacement is sure to spoil the MM.
        const Reply r = sendSms(count, numbers, badMm ? goodMm().replace(0, 1, u'x') : goodMm(), shop);
        // A refusal still arrives as HTTP 200; only the missing seal and the text reveal it.
        QCOMPARE(r.status, 200);
        QVERIFY(!r.sealOk);
        QVERIFY(!r.text.isEmpty());
        QCOMPARE(one(QStringLiteral("SELECT SUM(JE) FROM Qb_CZXF WHERE QbID=1 AND LX='短信'")), before);
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM Standin_SmsOut")), QStringLiteral("0"));
    }

    void chargeAndBalance()
    {
        Reply r = sendSms(QStringLiteral("2"), QStringLiteral("13800138000,13900139000"), goodMm());
        QVERIFY(r.sealOk);
        // The reply is the price per message, not the total charged.
        QCOMPARE(r.text, QStringLiteral("0.12"));
        // Two messages at 0.12 take 0.24 from an opening 50.00. QCOMPARE compares doubles
        // approximately, so rounding in the sum does no harm.
        QCOMPARE(one(QStringLiteral("SELECT SUM(JE) FROM Qb_CZXF WHERE QbID=1 AND LX='短信'")).toDouble(), 49.76);
        QCOMPARE(one(QStringLiteral("SELECT DHHM||'|'||FSQM||'|'||SMS FROM Standin_SmsOut")),
                 QStringLiteral("13800138000,13900139000|演示商贸|会员日"));
        // Lowers the balance from 49.76 to 0.10, just under the 0.12 that one more message costs.
        m_servers->central().withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO Qb_CZXF(QbID,UID,LX,JE) VALUES(1,10001,'短信',-49.66)"));
        });
        r = sendSms(QStringLiteral("1"), QStringLiteral("13800138000"), goodMm());
        QVERIFY(!r.sealOk);
        QCOMPARE(r.text, QStringLiteral("短信余额不足"));
        // The one row is from the first send; the refused one added none.
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM Standin_SmsOut")), QStringLiteral("1"));
    }
};

QUELBO_TEST_MAIN(TestCentralSms)
#include "test_centralsms.moc"
