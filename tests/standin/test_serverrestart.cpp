// The stand-in started again on the database it made, as a shop's server after a reboot: the data
// stay, nothing is seeded twice, numbering goes on; and the ports it binds, or why it cannot.
#include "httpcommon.h"
#include "schemautil.h"
#include "shopserver.h"
#include "smtp/smtpsink.h"
#include "standin.h"
#include "standintestutil.h"
#include "testsupport.h"
#include "tsqlengine.h"

#include "pubvarunit.h"
#include "testmain.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QUuid>
#include <thread>
#include <vector>

using namespace StandinTest;
using PubVar::XmlField;
using PubVar::XmlFieldFloat;
using PubVar::XmlFieldInt;

namespace {

// The tests start the program as standin/standin below this directory. Without the environment
// variable that is the current directory, so a run from anywhere else needs the variable set or
// the program cannot be started.
QString buildDir()
{
    const QString d = qEnvironmentVariable("QUELBO_TEST_BUILD_DIR");
    return d.isEmpty() ? QDir::currentPath() : d;
}

// A sales bill of two bottles of water (goods 15, branch 1) as the client's writer builds it.
QString saleOfWater()
{
    // The first REC is the bill's head, the second its single line. Quantity SL 2 at price DJ 2
    // makes JE 4, and the head repeats that 4 in JE, YSYFJE and JEF. A change of quantity must
    // therefore be made in all of them, and in the 2 bottles per bill that expectedState takes off
    // the stock.
    return QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC>") +
           XmlField(QStringLiteral("EDITFS"), QStringLiteral("E")) +
           XmlField(QStringLiteral("DJID"), QStringLiteral("XS20250105")) +
           XmlField(QStringLiteral("MC"), QStringLiteral("货品销售单")) + XmlFieldInt(QStringLiteral("RQA"), 20250105) +
           XmlFieldInt(QStringLiteral("CKA"), 1) + XmlFieldInt(QStringLiteral("CKB"), 1) +
           XmlField(QStringLiteral("ZDR"), QStringLiteral("系统管理员")) +
           XmlField(QStringLiteral("ZDRID"), QStringLiteral("1")) +
           XmlField(QStringLiteral("RYA"), QStringLiteral("晨光超市")) + XmlFieldInt(QStringLiteral("RYAID"), 10) +
           XmlFieldFloat(QStringLiteral("JE"), 4) + XmlFieldFloat(QStringLiteral("YSYFJE"), 4) +
           XmlFieldFloat(QStringLiteral("JEF"), 4) + XmlFieldFloat(QStringLiteral("ZDZK"), 100) +
           XmlFieldInt(QStringLiteral("FX"), 1) + QStringLiteral("</REC><REC><EDITFS>E</EDITFS>") +
           XmlField(QStringLiteral("ZC_ID"), QStringLiteral("6903000000024")) +
           XmlField(QStringLiteral("ZC_MC"), QStringLiteral("矿泉水")) +
           XmlField(QStringLiteral("GG"), QStringLiteral("550ml")) + XmlField(QStringLiteral("QT"), QString()) +
           XmlField(QStringLiteral("DW"), QStringLiteral("瓶")) + XmlField(QStringLiteral("SL"), QStringLiteral("2")) +
           XmlField(QStringLiteral("YDJ"), QStringLiteral("2")) +
           XmlField(QStringLiteral("ZKB"), QStringLiteral("100")) +
           XmlField(QStringLiteral("DJ"), QStringLiteral("2")) + XmlField(QStringLiteral("JE"), QStringLiteral("4")) +
           XmlField(QStringLiteral("SMEMO"), QString()) + XmlField(QStringLiteral("ML_ID"), QStringLiteral("15")) +
           XmlField(QStringLiteral("PID"), QStringLiteral("1")) + XmlField(QStringLiteral("IsDJXS"), QString()) +
           QStringLiteral("</REC></root>");
}

// Returns the reply's text, which the tests expect to be the new bill's number. Each call has a
// fresh PGUID, so selling the same goods again is a new request. The CRC prefix goes on after the
// encoding because it has to cover the GBK bytes that are sent.
QString sell(int port, const QString &token)
{
    return post(port, QStringLiteral("SQLForm.aspx?LX=79&FX=-1&PGUID=%1").arg(QUuid::createUuid().toString()),
                AddCrcPrefix(Gbk::encode(saleOfWater())), token, true)
        .text;
}

// One number through the client's scalar request.
QString scalar(int port, const QString &token, const QString &sql)
{
    // Nothing checks here whether the query worked: the reply's text is handed on as it is, and a
    // failure shows up as a mismatch with the expected number.
    return post(port, QStringLiteral("SQLForm.aspx?LX=3"),
                sealedNode({{"SQL", sql}, {"IsReturn", QStringLiteral("YES")}}), token)
        .text;
}

// Bills of water, their lines, the water's stock in branch 1, staff, companies.
QString shopState(int port, const QString &token)
{
    // The order of the queries is the order of the numbers in expectedState, so the two change
    // together.
    QStringList out;
    for (const char *sql : {"SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'XS20250105%'",
                            "SELECT COUNT(*) FROM ZC_SF WHERE DJID LIKE 'XS20250105%'",
                            "SELECT KC FROM ML_CKKC WHERE ML_ID=15 AND CKID=1", "SELECT COUNT(*) FROM RY_ZiYuan",
                            "SELECT COUNT(*) FROM GS_Info"})
        out << scalar(port, token, QString::fromLatin1(sql));
    return out.join(u' ');
}

// The first arg() fills both %1 places, the second %2. Three bills give "3 3 234 5 1": three
// bills, three lines, 240 - 2 * 3 bottles left. The 5 staff and 1 company are fixed, so seeding
// them a second time would break the comparison.
QString expectedState(int bills)
{
    return QStringLiteral("%1 %1 %2 5 1").arg(bills).arg(240 - 2 * bills);
}

// A missing, unreadable or malformed file gives an empty object. The port then reads as 0, which
// the caller's port > 0 check catches.
QJsonObject readInfo(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

} // namespace

class TestServerRestart : public QObject
{
    Q_OBJECT

private slots:
    // Round 0 creates the tables and inserts a row; round 1 opens the same file with a new engine
    // and runs ensure() over tables that already exist. The row has to come through both.
    void schemaUpdaterReadsConstraintsAsConstraints()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.db"));
        // Both definitions end in a table constraint with a comma inside its parentheses, and the
        // second has no space before CONSTRAINT. Splitting at every comma, or taking the last part
        // for a column, would misread them.
        const char *const defs[] = {"Pair(UID INTEGER, GR INTEGER, Note TEXT, PRIMARY KEY(UID, GR))",
                                    "Named(ID INTEGER PRIMARY KEY, A TEXT, B TEXT,CONSTRAINT u UNIQUE (A,B))"};
        for (int round = 0; round < 2; ++round) {
            tsql::Engine e(file);
            QString error;
            QVERIFY2(SchemaUtil::ensure(e, defs, 2, &error), qPrintable(error));
            if (round == 0)
                e.execNative(QStringLiteral("INSERT INTO Pair VALUES(1,2,'kept')"));
            const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT Note FROM Pair WHERE UID=1 AND GR=2"));
            QCOMPARE(r.sets.value(0).rows.value(0).value(0).toString(), QStringLiteral("kept"));
        }
        // A column added later to the definition is added to the table that has the others.
        tsql::Engine e(file);
        // Extra stands before the constraint, not at the end of the definition. The row from round
        // 0 has no value for it, so reading 'x' shows that existing rows get the default.
        const char *const grown[] = {
            "Pair(UID INTEGER, GR INTEGER, Note TEXT, Extra TEXT DEFAULT 'x', PRIMARY KEY(UID, GR))"};
        QVERIFY(SchemaUtil::ensure(e, grown, 1, nullptr));
        QCOMPARE(e.execNative(QStringLiteral("SELECT Extra FROM Pair")).sets.value(0).rows.value(0).value(0).toString(),
                 QStringLiteral("x"));
    }

    // Five starts on one database with one sale each. The state is compared before the sale, for
    // what survived the restart, and again after it, for what the sale changed. The last start
    // ends with 5 bills and 230 bottles.
    void restartKeepsTheShopInProcess()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("shop.db"));
        struct Start {
            const char *name;
            bool demo;
            bool shopOnly;
        };
        // The order matters: the first start needs the demo, which supplies the stock of 240 that
        // the later ones count down from. The second asks for the demo again and must not reset or
        // double anything.
        const Start starts[] = {{"first, with the demo", true, false},
                                {"again with the demo", true, false},
                                {"again without the demo", false, false},
                                {"the shop alone", false, true},
                                {"in full after the shop alone", false, false}};
        int bills = 0;
        for (const Start &s : starts) {
            // Removing the file left by the earlier starts gives the existence check below a
            // meaning. It also makes the last start, in full again, create the central database
            // anew beside a shop that already has bills.
            if (s.shopOnly) // the shop alone opens no central database
                QVERIFY(QFile::remove(db + QStringLiteral("-central")));
            Standin::Options o;
            o.dbPath = db;
            o.demo = s.demo;
            o.shopOnly = s.shopOnly;
            Standin::Servers servers(o);
            QString error;
            QVERIFY2(servers.start(&error), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(s.name), error)));
            QCOMPARE(QFile::exists(db + QStringLiteral("-central")), !s.shopOnly);
            const int port = servers.shopPort();
            // The password is derived from the server's own, so the same login works on starts
            // with and without the demo.
            const QString token =
                shopLogin(port, 1, ShopServer::staffPassword(servers.shop().serverPassword(), 1)).value(1);
            QVERIFY2(!token.isEmpty(), s.name);
            QCOMPARE(shopState(port, token), expectedState(bills));
            // The counter is padded to five digits, so the first sale is XS2025010500001. The
            // increment happens here, and the next comparison already expects the new bill.
            QCOMPARE(sell(port, token), QStringLiteral("XS20250105%1").arg(++bills, 5, 10, QChar(u'0')));
            QCOMPARE(shopState(port, token), expectedState(bills));
            servers.stop();
        }
    }

    void programRestartsAfterSigterm()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("shop.db"));
        const QString info = dir.filePath(QStringLiteral("info.json"));
        // Only the first run asks for the demo; the other two must find its data and the bills
        // sold since.
        const QStringList runs[] = {{QStringLiteral("--demo")}, {}, {QStringLiteral("--shop-only")}};
        int bills = 0;
        for (const QStringList &extra : runs) {
            // The file of the previous run would end the wait below at once and give the port of a
            // program that has already gone.
            QFile::remove(info);
            QProcess p;
            p.setProgram(buildDir() + QStringLiteral("/standin/standin"));
            p.setArguments(QStringList{QStringLiteral("--db"), db, QStringLiteral("--info"), info} + extra);
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start();
            QVERIFY2(p.waitForStarted(10000 * slowBuildFactor()), qPrintable(p.errorString()));
            // The wait also ends when the program dies, so a failed start does not use up the
            // whole timeout; the state check after it tells the two cases apart.
            QVERIFY2(QTest::qWaitFor([&] { return QFileInfo(info).size() > 0 || p.state() == QProcess::NotRunning; },
                                     20000 * slowBuildFactor()),
                     qPrintable(extra.join(u' ')));
            QCOMPARE(p.state(), QProcess::Running);
            const QJsonObject o = readInfo(info);
            const int port = o.value(QStringLiteral("shopPort")).toInt();
            QVERIFY(port > 0);
            QCOMPARE(o.contains(QStringLiteral("fileRelayPort")), !extra.contains(QStringLiteral("--shop-only")));
            // The program runs in another process, so its password is worked out here from the
            // database path. The login succeeds only if the program uses the same secret for that
            // path in every run.
            const QString password = ShopServer::staffPassword(ShopServer::secretFor(db), 1);
            const QString token = shopLogin(port, 1, password).value(1);
            QVERIFY(!token.isEmpty());
            QCOMPARE(shopState(port, token), expectedState(bills));
            QCOMPARE(sell(port, token), QStringLiteral("XS20250105%1").arg(++bills, 5, 10, QChar(u'0')));
            p.terminate(); // SIGTERM
            QVERIFY(p.waitForFinished(20000 * slowBuildFactor()));
            // QProcess reports a program killed by an unhandled signal as CrashExit, so this holds
            // only if SIGTERM leads to an orderly exit.
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
        }
    }

    // The stop that SIGTERM runs, with bills in flight: each is stored and its poster has its number.
    void stopAnswersThePostsInFlight()
    {
        Standin::Options o;
        o.demo = true;
        o.shopOnly = true;
        Standin::Servers servers(o);
        QVERIFY(servers.start());
        const int port = servers.shopPort();
        const QString token = shopLogin(port, 1, servers.demoLogins().at(0).serverPassword).value(1);
        QVERIFY(!token.isEmpty());
        constexpr int posters = 8;
        // Sized once and never resized while the threads run: each writes only its own element, so
        // no lock is needed, and the elements are read after the joins.
        std::vector<QString> numbers(posters);
        std::vector<std::thread> threads;
        std::thread stopper;
        bool stopBegun = false;
        // The posts wait for the database while the stop begins, so each is in flight then.
        servers.shop().withEngine([&](tsql::Engine &) {
            for (int i = 0; i < posters; ++i)
                threads.emplace_back([&numbers, i, port, token] { numbers[size_t(i)] = sell(port, token); });
            // If the eight posts do not all arrive, no stopper is started and stopBegun stays
            // false, which fails the check after the joins.
            if (!QTest::qWaitFor([&] { return servers.shop().activeRequests() == posters; }, 10000))
                return;
            // Stopping needs its own thread: called here, it could wait for posts that cannot
            // finish until this lambda gives the engine back.
            stopper = std::thread([&servers] { servers.stop(); });
            // the port is shut once the stop has begun
            stopBegun = QTest::qWaitFor(
                [port] {
                    const int fd = rawConnect(port);
                    if (fd >= 0)
                        ::close(fd);
                    return fd < 0;
                },
                5000);
        });
        if (stopper.joinable())
            stopper.join();
        for (std::thread &t : threads)
            t.join();
        // Checked only after the joins, because a failing QVERIFY returns from the method and
        // destroying a thread that is still joinable terminates the program.
        QVERIFY(stopBegun);
        QStringList expected;
        for (int i = 1; i <= posters; ++i)
            expected << QStringLiteral("XS20250105%1").arg(i, 5, 10, QChar(u'0'));
        // Which poster gets which number depends on timing, so the numbers are compared sorted.
        // The zero padding makes text order the same as number order.
        QStringList got(numbers.begin(), numbers.end());
        got.sort();
        QCOMPARE(got, expected);
        tsql::ExecResult stored;
        servers.shop().withEngine([&](tsql::Engine &e) {
            stored = e.execNative(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE 'XS20250105%'"));
        });
        QCOMPARE(stored.sets.value(0).rows.value(0).value(0).toInt(), posters);
    }

    // One session port fixes two others: with session on 40000, the rendezvous is UDP 40000 and
    // the file relay TCP 40001.
    void companionPortsAreBoundTogether()
    {
        Standin::Options o;
        Standin::Servers servers(o);
        QString error;
        QVERIFY2(servers.start(&error), qPrintable(error));
        const QJsonObject info = QJsonDocument::fromJson(servers.infoJson()).object();
        const int session = info.value(QStringLiteral("sessionPort")).toInt();
        QCOMPARE(info.value(QStringLiteral("rendezvousUdpPort")).toInt(), session);
        QCOMPARE(info.value(QStringLiteral("fileRelayPort")).toInt(), session + 1);
        // every port listed is held
        for (const char *key : {"shopPort", "centralPort", "relayPort", "sessionPort", "fileRelayPort"}) {
            // A failed listen is the proof that the port is held. A key missing from the info
            // would read as port 0, where listen picks any free port and succeeds, so that fails
            // the test too.
            QTcpServer probe;
            QVERIFY2(!probe.listen(QHostAddress::LocalHost, quint16(info.value(QLatin1String(key)).toInt())), key);
        }
        // TCP and UDP ports are separate, so the TCP probe of the session port says nothing about
        // the rendezvous.
        QUdpSocket udp;
        QVERIFY(!udp.bind(QHostAddress::LocalHost, quint16(session)));
    }

    // A second stand-in on a port of a running one refuses to start, naming the port; the first
    // keeps every client (no port is shared between the two).
    void takenPortRefusesTheStart_data()
    {
        // Except for SMTP, the word is also the prefix the error must begin with, such as "shop:
        // ".
        QTest::addColumn<QString>("server");
        QTest::newRow("shop") << QStringLiteral("shop");
        QTest::newRow("central") << QStringLiteral("central");
        QTest::newRow("relay") << QStringLiteral("relay");
        QTest::newRow("session") << QStringLiteral("session");
        QTest::newRow("SMTP sink") << QStringLiteral("SMTP");
    }
    void takenPortRefusesTheStart()
    {
        QFETCH(QString, server);
        if (server == QLatin1String("SMTP")) {
            SmtpSink running(QStringLiteral("u"), QStringLiteral("p"));
            QVERIFY(running.start());
            SmtpSink second(QStringLiteral("u"), QStringLiteral("p"));
            QString error;
            QVERIFY(!second.start(running.port(), &error));
            QVERIFY2(error.contains(QString::number(running.port())), qPrintable(error));
            return;
        }
        Standin::Servers running(Standin::Options{});
        QVERIFY(running.start());
        Standin::Options o;
        int port = 0;
        // Only the port under test is set to the running one's; the others keep their defaults, so
        // the refusal can be put down to this one clash.
        if (server == QLatin1String("shop"))
            port = o.shopPort = running.shopPort();
        else if (server == QLatin1String("central"))
            port = o.centralPort = running.centralPort();
        else if (server == QLatin1String("relay"))
            port = o.relayPort = running.relayPort();
        else
            port = o.sessionPort = running.sessionPort();
        Standin::Servers second(o);
        QString error;
        QVERIFY(!second.start(&error));
        QVERIFY2(error.startsWith(server + QStringLiteral(": ")) &&
                     error.contains(QStringLiteral("127.0.0.1:%1").arg(port)),
                 qPrintable(error));
        // the program says so and ends with a failure
        if (server == QLatin1String("shop")) {
            QProcess prog;
            prog.setProgram(buildDir() + QStringLiteral("/standin/standin"));
            prog.setArguments({QStringLiteral("--shop-port"), QString::number(port)});
            prog.start();
            // A program that started in spite of the taken port would keep running and fail here
            // by timeout.
            QVERIFY(prog.waitForFinished(20000 * slowBuildFactor()));
            QCOMPARE(prog.exitCode(), 1);
            const QString said = QString::fromLocal8Bit(prog.readAllStandardError());
            QVERIFY2(said.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(said));
        }
        // the library's own bind, without the check before it
        if (server == QLatin1String("shop") || server == QLatin1String("central")) {
            StandinHttp::Listener again;
            QString why;
            QVERIFY(!again.start(
                port, 1024, [](const httplib::Request &, httplib::Response &) {}, &why));
            QVERIFY2(why.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(why));
        }
    }

    void busyCompanionPortIsNamed()
    {
        // A session port whose file relay port (P + 1) is taken.
        QTcpServer blocker;
        // Looks for a free port P whose neighbour P + 1 the blocker holds. If the system gives the
        // blocker 45001, then 45000 is tried: when free it becomes p and the blocker goes on
        // listening, otherwise the blocker closes and asks again. After 20 misses p is still 0 and
        // the check below fails.
        int p = 0;
        for (int i = 0; i < 20 && !p; ++i) {
            QVERIFY(blocker.listen(QHostAddress::LocalHost, 0));
            // Lives for one pass only, so P is free again by the time the servers try to bind it.
            QTcpServer below;
            if (below.listen(QHostAddress::LocalHost, quint16(blocker.serverPort() - 1)))
                p = blocker.serverPort() - 1;
            else
                blocker.close();
        }
        QVERIFY(p > 0);
        Standin::Options o;
        o.sessionPort = p;
        Standin::Servers servers(o);
        QString error;
        QVERIFY(!servers.start(&error));
        // The error must name P + 1, a port that was never set in the options.
        QVERIFY2(error.contains(QStringLiteral("127.0.0.1:%1").arg(p + 1)), qPrintable(error));
        // If the failed start still held P, the program started next would stumble over P and name
        // that instead of P + 1.
        servers.stop();
        // The program says so and ends with a failure.
        QProcess prog;
        prog.setProgram(buildDir() + QStringLiteral("/standin/standin"));
        prog.setArguments({QStringLiteral("--session-port"), QString::number(p)});
        prog.start();
        QVERIFY(prog.waitForFinished(20000 * slowBuildFactor()));
        QCOMPARE(prog.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(prog.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("127.0.0.1:%1").arg(p + 1)), qPrintable(said));
    }
};

QUELBO_TEST_MAIN_GUILESS(TestServerRestart)
#include "test_serverrestart.moc"
