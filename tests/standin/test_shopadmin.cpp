// The stand-in's data management: backup snapshot and its digest, restore parts in order with the
// digest checked, and the guard of the data procedures.
#include "idhashcrc.h"
#include "shop/shopadmin.h"
#include "shopserver.h"
#include "smtp/smtpsink.h"
#include "standin.h"
#include "standintestutil.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QTest>

using namespace StandinTest;

// Qt Test runs the private slots in declaration order, and they share one server set and one
// database, so data changed by one slot is what the next one sees. The restore test has to put the
// goods back, and the guard test counts documents before it clears them.
class TestShopAdmin : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    int m_port = 0;
    QString m_token;

    // Reads the table through the engine rather than over HTTP, so the check doesn't depend on the
    // requests under test. A query without a result set gives an empty string, which fails the
    // comparison.
    QString goodsCount()
    {
        QString n;
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            n = e.exec(QStringLiteral("SELECT COUNT(*) FROM ML_ZCA")).sets.value(0).rows.value(0).value(0).toString();
        });
        return n;
    }

private slots:
    void initTestCase()
    {
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        m_port = m_servers->shopPort();
        const Standin::DemoLogin admin = m_servers->demoLogins().first();
        // Field 1 of the login result is the token that the later posts pass as their last
        // argument.
        m_token = shopLogin(m_port, admin.staffId, admin.serverPassword).value(1);
        QVERIFY(!m_token.isEmpty());
    }

    void backupNeedsLogin()
    {
        QCOMPARE(post(m_port, QStringLiteral("SQLForm.aspx?LX=100"), {}).status, 401);
        QCOMPARE(post(m_port, QStringLiteral("SQLForm.aspx?LX=102&JTM=11"), "x").status, 401);
    }

    void snapshotRestoreAndRefusals()
    {
        const Reply made = post(m_port, QStringLiteral("SQLForm.aspx?LX=100"), {}, m_token);
        QVERIFY(made.text.startsWith(QStringLiteral("已成功备份,")));
        const QByteArray file = post(m_port, QStringLiteral("SQLForm.aspx?LX=101"), {}, m_token).raw;
        // The reply is comma-separated with the digest as its second field, hence section 1 to 1.
        QCOMPARE(MD5Hex(file), made.text.section(u',', 1, 1));

        // Emptying the table first means that the later count of 9 can only come from the restore.
        m_servers->shop().withEngine(
            [](tsql::Engine &e) { e.execNative(QStringLiteral("DELETE FROM ZC_SF;DELETE FROM ML_ZCA")); });
        QCOMPARE(goodsCount(), QStringLiteral("0"));

        // A middle part without a first one is refused; a wrong digest changes nothing.
        QCOMPARE(post(m_port, QStringLiteral("SQLForm.aspx?LX=102&JTM=01&MD5M=") + MD5Hex(file), file, m_token).text,
                 QStringLiteral("错误:还原顺序错误"));
        // JTM acts as two flags, first part and last part: 11 is a whole file in one request, 10
        // opens a restore and 01 closes it.
        QCOMPARE(
            post(m_port, QStringLiteral("SQLForm.aspx?LX=102&JTM=11&MD5M=") + QString(32, u'0'), file, m_token).text,
            QStringLiteral("数据校验错误"));
        QCOMPARE(goodsCount(), QStringLiteral("0"));

        // An odd size loses no byte: 101 gives left(50) and the remaining 51 from mid(50). The
        // digest goes with the closing part and covers the whole file, not that half.
        const qsizetype half = file.size() / 2;
        QCOMPARE(post(m_port, QStringLiteral("SQLForm.aspx?LX=102&JTM=10"), file.left(half), m_token).text,
                 QStringLiteral("成功一段"));
        QCOMPARE(
            post(m_port, QStringLiteral("SQLForm.aspx?LX=102&JTM=01&MD5M=") + MD5Hex(file), file.mid(half), m_token)
                .text,
            QStringLiteral("数据还原成功"));
        QCOMPARE(goodsCount(), QStringLiteral("9"));
    }

    void proceduresCheckTheGuard()
    {
        auto run = [this](const QString &sql) {
            QString out;
            m_servers->shop().withEngine(
                [&](tsql::Engine &e) { out = e.exec(sql).sets.value(0).rows.value(0).value(0).toString(); });
            return out;
        };
        QCOMPARE(run(QStringLiteral("EXEC DATAJIEZUAN 'guess','x',1")), QStringLiteral("失败"));
        QCOMPARE(run(QStringLiteral("SELECT COUNT(*) FROM DANJU")), QStringLiteral("2"));
        // The guard is kept outside this object, so the old digest is saved here and put back
        // before the remaining checks, where a failing QCOMPARE would leave the function early.
        const QString digest = ShopAdmin::guardDigest();
        ShopAdmin::setGuardDigest(MD5HexUtf8(QStringLiteral("guess")));
        QCOMPARE(run(QStringLiteral("EXEC DATAJIEZUAN 'guess','x',1")), QStringLiteral("成功"));
        ShopAdmin::setGuardDigest(digest);
        // the documents go; the stock stays, carried as the branches' opening stock
        QCOMPARE(run(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID NOT LIKE 'QC0001%'")), QStringLiteral("0"));
        QCOMPARE(run(QStringLiteral("SELECT COUNT(*) FROM ML_CKKC")), QStringLiteral("14"));
    }

    // The staff tree's codes are the server's: given on insert, carried along when a department moves.
    void staffTreeCodes()
    {
        // Returns the first column of each row; for INSERT and UPDATE the result is ignored.
        auto rows = [this](const QString &sql) {
            QStringList out;
            m_servers->shop().withEngine([&](tsql::Engine &e) {
                for (const QVariantList &r : e.exec(sql).sets.value(0).rows)
                    out << r.value(0).toString();
            });
            return out;
        };
        rows(QStringLiteral("INSERT RY_ZiYuan(PID,XM,IsMJ) VALUES(0,'采购部',0)"));
        const QString dept = rows(QStringLiteral("SELECT ID FROM RY_ZiYuan WHERE XM='采购部'")).value(0);
        QCOMPARE(rows(QStringLiteral("SELECT JGBM FROM RY_ZiYuan WHERE ID=") + dept), QStringList{"0003"});
        rows(QStringLiteral("INSERT RY_ZiYuan(XM,IsMJ,PID) VALUES('周敏',1,%1)").arg(dept));
        // A code is the parent's code plus four digits: 0003 and 0001 give 00030001.
        QCOMPARE(rows(QStringLiteral("SELECT JGBM FROM RY_ZiYuan WHERE XM='周敏'")), QStringList{"00030001"});
        // 销售部 (0002, three employees) moves under 采购部: its people follow.
        rows(QStringLiteral("UPDATE RY_ZiYuan SET PID=%1 WHERE ID=2").arg(dept));
        // 周敏 already holds 00030001, so the moved department becomes 00030002, and its employee
        // 00020001 becomes 000300020001.
        QCOMPARE(rows(QStringLiteral("SELECT JGBM FROM RY_ZiYuan WHERE JGBM LIKE '0003%' ORDER BY JGBM")),
                 (QStringList{"0003", "00030001", "00030002", "000300020001", "000300020002", "000300020003"}));
        // The pattern is anchored at the start, so 00030002 doesn't match and only codes left
        // behind would count.
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM RY_ZiYuan WHERE JGBM LIKE '0002%'")), QStringList{"0"});
    }

    void cleanupTestCase() { m_servers->stop(); }
};

// The Q_OBJECT class is defined in a .cpp, so moc's output must be included below for its
// meta-object to link.
QUELBO_TEST_MAIN(TestShopAdmin)
#include "test_shopadmin.moc"
