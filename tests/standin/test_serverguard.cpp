// The shop server as a clerk would misuse it: rights, levels and the schema change only for an
// administrator; and one slow statement does not hold up the other clients.
#include "shopserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "testsupport.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <thread>

using namespace StandinTest;

class TestServerGuard : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    int m_port = 0;
    QString m_admin, m_clerk;

    QString password(int staff) { return ShopServer::staffPassword(m_servers->shop().serverPassword(), staff); }
    QString token(int staff) { return shopLogin(m_port, staff, password(staff)).value(1); }
    // What a misuse could have changed: levels, rights, the tables and their columns.
    QString state()
    {
        QString out;
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            for (const char *sql : {"SELECT group_concat(ID||':'||COALESCE(GLJB,'')||':'||OUTQY,',') FROM RY_ZiYuan",
                                    "SELECT group_concat(ID||':'||QX,',') FROM Standin_Rights",
                                    "SELECT group_concat(name,',') FROM (SELECT name FROM sqlite_master ORDER BY name)",
                                    "SELECT group_concat(name,',') FROM pragma_table_info('ML_KM')",
                                    "SELECT COUNT(*) FROM Standin_Scripts"}) {
                const tsql::ExecResult r = e.execNative(QString::fromLatin1(sql));
                out += (r.ok && !r.sets.isEmpty() ? r.sets.first().rows.value(0).value(0).toString()
                                                  : QStringLiteral("?")) +
                       u'\n';
            }
        });
        return out;
    }
    // Replies are waited for longer than the server's statement budget: one held up behind a
    // slow statement is measured, not lost.
    static constexpr int kReadTimeoutS = 30;
    Reply sql(const QString &lx, const QString &text, const QString &token)
    {
        if (lx == QLatin1String("105") || lx == QLatin1String("30"))
            return post(m_port, QStringLiteral("SQLForm.aspx?LX=") + lx, AddCrcPrefix(Gbk::encode(text)), token, false,
                        kReadTimeoutS);
        return post(m_port, QStringLiteral("SQLForm.aspx?LX=") + lx, sealedNode({{"SQL", text}}), token, false,
                    kReadTimeoutS);
    }

private slots:
    void init()
    {
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        m_port = m_servers->shopPort();
        m_admin = token(1);
        m_clerk = token(3);
        QVERIFY(!m_admin.isEmpty() && !m_clerk.isEmpty());
        // the clerk holds the staff page's 新增, 保存 and 调职 and the branches' 保存: the levels and
        // the schema stay the administrator's all the same
        m_servers->shop().withEngine([](tsql::Engine &e) {
            QVERIFY(e.execNative(QStringLiteral("UPDATE Standin_Rights SET QX=substr(QX,1,6)||'C8'||substr(QX,9,18)"
                                                "||'40'||substr(QX,29) WHERE ID=3"))
                        .ok);
        });
    }
    void cleanup() { m_servers.reset(); }

    void clerkMisuseIsRefused_data()
    {
        QTest::addColumn<QString>("lx");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        const QString level = QStringLiteral("只有管理员可以修改职员级别和权限");
        const QString schema = QStringLiteral("只有管理员可以修改数据库结构");
        // the rights are the server's own table: written only through the rights request
        const QString own = QStringLiteral("不允许的数据库操作");
        QTest::newRow("level up") << "3"
                                  << "UPDATE RY_ZiYuan SET GLJB=2 WHERE ID=3" << level;
        QTest::newRow("level up by batch")
            << "30"
            << "UPDATE RY_ZiYuan SET XM=XM WHERE ID=4;UPDATE RY_ZiYuan SET GLJB=2" << level;
        QTest::newRow("level in dynamic text") << "3"
                                               << "EXEC('UPDATE RY_ZiYuan SET GLJB=2 WHERE ID=3')" << level;
        QTest::newRow("new administrator") << "3"
                                           << "INSERT INTO RY_ZiYuan(PID,IsMJ,XM,GLJB) VALUES(2,1,'x',2)" << level;
        QTest::newRow("rights rewritten") << "3"
                                          << "UPDATE Standin_Rights SET QX=REPLICATE('F',512)" << own;
        QTest::newRow("rights dropped") << "3"
                                        << "DELETE FROM Standin_Rights" << own;
        QTest::newRow("rights added") << "3"
                                      << "INSERT INTO Standin_Rights(ID,QX) VALUES(9,'FF')" << own;
        QTest::newRow("level in a read") << "1"
                                         << "SELECT 1;UPDATE RY_ZiYuan SET GLJB=2 WHERE ID=3" << level;
        QTest::newRow("column by upgrade") << "105"
                                           << "ALTER TABLE ML_KM ADD Foo INT" << schema;
        QTest::newRow("table by upgrade") << "105"
                                          << "CREATE TABLE Evil(ID INT)" << schema;
        QTest::newRow("table dropped") << "3"
                                       << "DROP TABLE ML_KM" << schema;
        QTest::newRow("dropped in a read") << "1"
                                           << "SELECT 1;DROP TABLE ML_KM" << schema;
        QTest::newRow("dropped in dynamic text") << "30"
                                                 << "EXEC('DROP TABLE ML_KM')" << schema;
        // The dialect has no words for these: they never reach the database.
        QTest::newRow("attach") << "3"
                                << "ATTACH DATABASE 'evil.db' AS x" << QString();
        QTest::newRow("pragma") << "3"
                                << "PRAGMA writable_schema=1" << QString();
        QTest::newRow("detach") << "30"
                                << "DETACH DATABASE main" << QString();
    }
    void clerkMisuseIsRefused()
    {
        QFETCH(QString, lx);
        QFETCH(QString, text);
        QFETCH(QString, error);
        const QString before = state();
        const Reply r = sql(lx, text, m_clerk);
        QCOMPARE(r.status, 500);
        QVERIFY2(r.text.startsWith(QStringLiteral("错误:")), qPrintable(r.text));
        if (!error.isEmpty())
            QCOMPARE(r.text, QStringLiteral("错误:") + error);
        QCOMPARE(state(), before);
        QVERIFY(!QFile::exists(QStringLiteral("evil.db")));
    }

    void clerkRequestsRefusedWholesale()
    {
        const QString before = state();
        // Rights of 256 bytes of 0xFF for himself.
        Reply r = post(m_port, QStringLiteral("SQLForm.aspx?LX=6&ID=3"), QByteArray(256, char(0xFF)), m_clerk);
        QCOMPARE(r.status, 403);
        QCOMPARE(r.text, QStringLiteral("错误:只有管理员可以修改职员级别和权限"));
        // Server objects are the administrator's, as the schema is.
        r = post(m_port, QStringLiteral("SQLForm.aspx?LX=106&SJBT=X"), AddCrcPrefix(Gbk::encode("CREATE PROC X")),
                 m_clerk);
        QCOMPARE(r.status, 403);
        QCOMPARE(state(), before);
        // Staff 3's password does not open staff 1's login.
        QCOMPARE(shopLogin(m_port, 1, password(3)).value(1), QStringLiteral("用户名或密码错误"));
        // He still reads rights, as the login does.
        QCOMPARE(post(m_port, QStringLiteral("SQLForm.aspx?LX=4&ID=3"), {}, m_clerk).raw.size(), 257);
    }

    void whatTheClientSendsStillWorks()
    {
        // The clerk's own work: the staff page's departure, the start's data fix and upgrade
        // statements for columns that are there.
        QCOMPARE(
            sql(QStringLiteral("3"), QStringLiteral("UPDATE RY_ZiYuan SET OUTQY=20250101,GLJB=0 WHERE ID=4"), m_clerk)
                .status,
            200);
        QCOMPARE(sql(QStringLiteral("105"),
                     QStringLiteral("UPDATE ZC_SF SET DJ=YDJ*ZKB/100 WHERE LEFT(DJID,2)='QC' AND YDJ<>0 AND DJ=0"),
                     m_clerk)
                     .status,
                 200);
        const Reply upgrade = sql(QStringLiteral("105"),
                                  QStringLiteral("IF NOT EXISTS(SELECT * FROM syscolumns WHERE id=object_id('ML_KM') "
                                                 "and name='PY') BEGIN;ALTER TABLE ML_KM ADD PY varchar(30);END"),
                                  m_clerk);
        QVERIFY2(upgrade.status == 200, qPrintable(upgrade.text));
        // The administrator grants rights and levels, upgrades the schema and uploads scripts.
        QByteArray rights(256, '\0');
        rights[1] = char(0xF0);
        Reply r = post(m_port, QStringLiteral("SQLForm.aspx?LX=6&ID=4"), rights, m_admin);
        QCOMPARE(r.text, QStringLiteral("1"));
        QCOMPARE(
            sql(QStringLiteral("3"), QStringLiteral("UPDATE RY_ZiYuan SET GLJB=1,OUTQY=0 WHERE ID=4"), m_admin).status,
            200);
        QCOMPARE(sql(QStringLiteral("105"), QStringLiteral("ALTER TABLE ML_KM ADD Foo INT"), m_admin).status, 200);
        QVERIFY(state().contains(QStringLiteral(",Foo\n")));
        r = post(m_port, QStringLiteral("SQLForm.aspx?LX=106&SJBT=X"), AddCrcPrefix(Gbk::encode("CREATE PROC X")),
                 m_admin);
        QCOMPARE(r.status, 200);
        QCOMPARE(post(m_port, QStringLiteral("SQLForm.aspx?LX=4&ID=4"), {}, m_admin).raw.mid(1, 2),
                 QByteArray("\0\xF0", 2));
        // A read that writes goes on as before.
        QCOMPARE(
            sql(QStringLiteral("1"), QStringLiteral("UPDATE ML_KM SET PY=PY;SELECT COUNT(*) N FROM ML_KM"), m_clerk)
                .status,
            200);
    }

    void slowStatementHoldsUpNobody()
    {
        // A cross join the budget stops after ten seconds.
        std::atomic<bool> done{false};
        Reply slow;
        qint64 slowMs = 0;
        std::thread t([&] {
            QElapsedTimer clock;
            clock.start();
            httplib::Client cli("127.0.0.1", m_port);
            cli.set_read_timeout(kReadTimeoutS, 0);
            const QString join = QStringLiteral("SELECT COUNT(*) FROM ML_ZCA a,ML_ZCA b,ML_ZCA c,ML_ZCA d,ML_ZCA e,"
                                                "ML_ZCA f,ML_ZCA g,ML_ZCA h,ML_ZCA i,ML_ZCA j,ML_ZCA k");
            slow = toReply(cli.Post("/SQLForm.aspx?LX=1", {{"Accept", m_admin.toStdString()}},
                                    bytes(sealedNode({{"SQL", join}})), "text/plain"));
            slowMs = clock.elapsed();
            done = true;
        });
        // Joined on every way out, a failed check's too.
        struct JoinAtEnd {
            std::thread &t;
            ~JoinAtEnd()
            {
                if (t.joinable())
                    t.join();
            }
        } joinAtEnd{t};
        qint64 worst[3] = {};
        int served = 0;
        auto timed = [&worst](int i, auto request) {
            QElapsedTimer one;
            one.start();
            const Reply r = request();
            worst[i] = std::max(worst[i], one.elapsed());
            return r;
        };
        while (!done) {
            const Reply link =
                timed(0, [&] { return get(m_port, QStringLiteral("SQLForm.aspx?LX=110"), {}, false, kReadTimeoutS); });
            QCOMPARE(QString::fromLatin1(link.raw), QStringLiteral("LinkIsOK"));
            const Reply small = timed(1, [&] {
                return sql(QStringLiteral("1"), QStringLiteral("SELECT MC FROM ML_CK WHERE ID=1"), m_clerk);
            });
            QVERIFY(small.sealOk && small.text.contains(QStringLiteral("总店")));
            const Reply write = timed(2, [&] {
                return sql(QStringLiteral("3"), QStringLiteral("UPDATE ML_CK SET Phone=Phone WHERE ID=1"), m_clerk);
            });
            QCOMPARE(write.status, 200);
            ++served;
        }
        t.join();
        const QString times = QStringLiteral("slow %1 ms; worst link %2, read %3, write %4 ms; %5 rounds")
                                  .arg(slowMs)
                                  .arg(worst[0])
                                  .arg(worst[1])
                                  .arg(worst[2])
                                  .arg(served);
        qInfo("%s", qPrintable(times));
        QCOMPARE(slow.text, QStringLiteral("错误:执行超时,语句已中止"));
        QVERIFY2(slowMs >= 9000, "the slow statement ran its budget");
        // A request held up behind the statement waits for nearly all of it; a new reading
        // connection's set-up, slow in a sanitized build, is no hold-up.
        QVERIFY2(std::max({worst[0], worst[1], worst[2]}) < slowMs / 2, qPrintable(times));
        QVERIFY(served > 10);
    }
};

QUELBO_TEST_MAIN_GUILESS(TestServerGuard)
#include "test_serverguard.moc"
