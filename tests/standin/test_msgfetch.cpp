// GetQQMsg with the last row the receiver took: rows stay until a fetch names them, whatever
// becomes of a reply (reset at once or later, a fetch alongside, the server killed before the
// next fetch), and come in the order they were posted. A row is named by its ID and token, which
// another database's row of that ID does not have; an older database gets its tokens once.
#include "centralserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "testsupport.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

using namespace StandinTest;

namespace {

QString fetchBuildDir()
{
    const QString d = qEnvironmentVariable("QUELBO_TEST_BUILD_DIR");
    return d.isEmpty() ? QDir::currentPath() : d;
}

// A row of a reply as its receiver names it.
struct Row {
    qint64 id = 0;
    QString msg, token;
    bool operator==(const Row &) const = default;
};

// A fetch naming the last row taken by its ID alone, as an older build does.
QByteArray fetchBody(qint64 account, qint64 lastTaken)
{
    return recXml({{QStringLiteral("CKID"), QString::number(account)},
                   {QStringLiteral("IsFirst"), QStringLiteral("1")},
                   {QStringLiteral("LastID"), QString::number(lastTaken)}});
}

// A fetch naming the last row taken by its ID and token.
QByteArray fetchBody(qint64 account, const Row &last)
{
    return recXml({{QStringLiteral("CKID"), QString::number(account)},
                   {QStringLiteral("IsFirst"), QStringLiteral("1")},
                   {QStringLiteral("LastID"), QString::number(last.id)},
                   {QStringLiteral("LastToken"), last.token}});
}

QByteArray fetchRequest(const std::string &cookie, const QByteArray &body)
{
    return "POST /ClentForm.aspx?LX=GetQQMsg HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " +
           QByteArray::fromStdString(cookie) +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The rows of a reply in the reply's order.
QList<Row> rowsOf(const QString &text)
{
    QList<Row> out;
    static const QRegularExpression rec(
        QStringLiteral("<REC>.*?<ID>(\\d+)</ID>.*?<MSG>(.*?)</MSG>.*?<Token>(\\w+)</Token>.*?</REC>"),
        QRegularExpression::DotMatchesEverythingOption);
    for (auto it = rec.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out << Row{m.captured(1).toLongLong(), m.captured(2), m.captured(3)};
    }
    return out;
}

QStringList textsOf(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &r : rows)
        out << r.msg;
    return out;
}

// A whole HTTP reply on a raw connection (head and Content-Length bytes of body).
QByteArray readReply(int fd, int ms)
{
    QByteArray out = readUntil(fd, "\r\n\r\n", ms);
    const qsizetype head = out.indexOf("\r\n\r\n");
    if (head < 0)
        return out;
    qsizetype length = 0;
    for (const QByteArray &line : out.left(head).split('\n'))
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    QElapsedTimer t;
    t.start();
    while (out.size() < head + 4 + length && t.elapsed() < ms) {
        const QByteArray more = readFor(fd, 100);
        out += more;
    }
    return out;
}

void resetClose(int fd)
{
    const linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

Reply fetchWord(int port, const std::string &cookie, const QByteArray &body)
{
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(10, 0);
    return toReply(cli.Post("/ClentForm.aspx?LX=GetQQMsg", {{"Cookie", cookie}}, bytes(body), "text/plain"));
}

} // namespace

class TestMsgFetch : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    int m_port = 0;
    std::string m_cookie;

    // Messages from 10001 to 10002, stored as PostQQMsg stores them; the demo's waiting rows
    // confirmed first, so that only these wait.
    QStringList postMessages(int n, int from = 1)
    {
        QStringList texts;
        m_servers->central().withEngine([&](tsql::Engine &e) {
            e.execNative(QStringLiteral("UPDATE MSGTable SET IsRead=1"));
            for (int i = from; i < from + n; ++i) {
                texts << QStringLiteral("消息%1").arg(i, 2, 10, QLatin1Char('0'));
                e.execNative(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,CKID,FYDT,MSG,IsRead) "
                                            "VALUES(0,0,10001,'店主',10002,'2026-01-01 10:00:00',?1,0)"),
                             {texts.last()});
            }
        });
        return texts;
    }
    int unread()
    {
        int n = -1;
        m_servers->central().withEngine([&](tsql::Engine &e) {
            n = e.execNative(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE CKID=10002 AND IsRead=0"))
                    .sets.value(0)
                    .rows.value(0)
                    .value(0)
                    .toInt();
        });
        return n;
    }

private slots:
    void init()
    {
        QString error;
        m_servers = demoServers(&error);
        QVERIFY2(m_servers, qPrintable(error));
        m_port = m_servers->centralPort();
        m_cookie = messengerLogin(m_port, QStringLiteral("10002"));
        QVERIFY(!m_cookie.empty());
    }
    void cleanup() { m_servers.reset(); }

    // A reply read whole by the receiver's side and then reset, at once or later: its rows come
    // again, in order, until a fetch names the last of them.
    void resetReplyLeavesTheRows_data()
    {
        QTest::addColumn<int>("resetAfterMs");
        QTest::newRow("reset at once") << 0;
        QTest::newRow("reset after 300 ms") << 300;
        QTest::newRow("reset after 2000 ms") << 2000;
    }
    void resetReplyLeavesTheRows()
    {
        QFETCH(int, resetAfterMs);
        const QStringList texts = postMessages(3);
        const int fd = rawConnect(m_port);
        QVERIFY(fd >= 0);
        QVERIFY(sendAll(fd, fetchRequest(m_cookie, fetchBody(10002, Row()))));
        const QByteArray raw = readReply(fd, 10000);
        QVERIFY2(raw.startsWith("HTTP/1.1 200"), raw.constData());
        if (resetAfterMs > 0)
            QTest::qWait(resetAfterMs);
        resetClose(fd);
        QCOMPARE(unread(), 3);
        const auto rows = rowsOf(fetchWord(m_port, m_cookie, fetchBody(10002, Row())).text);
        QCOMPARE(textsOf(rows), texts);
        QVERIFY(rows[0].id < rows[1].id && rows[1].id < rows[2].id);
        // Naming the second row: the third stays.
        const auto rest = rowsOf(fetchWord(m_port, m_cookie, fetchBody(10002, rows[1])).text);
        QCOMPARE(textsOf(rest), texts.mid(2));
        QCOMPARE(unread(), 1);
        QVERIFY(rowsOf(fetchWord(m_port, m_cookie, fetchBody(10002, rows[2])).text).isEmpty());
        QCOMPARE(unread(), 0);
    }

    // A second fetch while the first waits for its reader hands out the same rows in the same
    // order; the first is reset and nothing is lost or marked.
    void overlappingFetchesWithTheFirstReset()
    {
        const QStringList texts = postMessages(3);
        const int fd = rawConnect(m_port, 4096);
        QVERIFY(fd >= 0);
        QVERIFY(sendAll(fd, fetchRequest(m_cookie, fetchBody(10002, Row()))));
        QVERIFY(!readUntil(fd, "\r\n\r\n", 10000).isEmpty()); // the first reply is under way
        const auto second = rowsOf(fetchWord(m_port, m_cookie, fetchBody(10002, Row())).text);
        resetClose(fd);
        QCOMPARE(textsOf(second), texts);
        const auto third = rowsOf(fetchWord(m_port, m_cookie, fetchBody(10002, Row())).text);
        QCOMPARE(textsOf(third), texts);
        QCOMPARE(third, second);
        QCOMPARE(unread(), 3);
    }

    // The row named is the caller's own with that token: the caller's rows up to it are marked.
    // Named with another token (a row of that ID in another database: a copy restored, one made
    // anew), or naming another account's row, it marks nothing and every unread row goes out.
    void markNamesItsRowByToken_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<int>("left");
        QTest::newRow("its own token") << "own" << 1;
        QTest::newRow("another database's token") << "other token" << 3;
        QTest::newRow("another account's row") << "other account" << 2;
    }
    void markNamesItsRowByToken()
    {
        QFETCH(QString, named);
        QFETCH(int, left);
        const QStringList texts = postMessages(3);
        const auto rows = rowsOf(fetchWord(m_port, m_cookie, fetchBody(10002, Row())).text);
        QCOMPARE(textsOf(rows), texts);
        Row mark = rows[1];
        if (named == QLatin1String("other token"))
            mark.token = QStringLiteral("0123456789abcdef");
        if (named == QLatin1String("other account"))
            m_servers->central().withEngine([&](tsql::Engine &e) {
                e.execNative(QStringLiteral("UPDATE MSGTable SET CKID=10003 WHERE ID=?1"), {mark.id});
            });
        const Reply r = fetchWord(m_port, m_cookie, fetchBody(10002, mark));
        QVERIFY2(r.sealOk && !r.text.contains(QLatin1String("Recount")), qPrintable(r.text));
        QCOMPARE(unread(), left);
        QList<Row> expected = rows;
        if (named == QLatin1String("other account"))
            expected.removeAt(1);
        QCOMPARE(rowsOf(r.text), expected.mid(expected.size() - left));
    }

    // Every stored row has a token of its own, given when it is stored; the tokens stay through
    // a restart, and an older database without them gets them once, its rows and their numbering
    // kept.
    void olderDatabaseGetsTokensOnce()
    {
        QTemporaryDir dir;
        Standin::Options o;
        o.dbPath = dir.filePath(QStringLiteral("shop.db"));
        o.demo = true;
        const QString central = o.dbPath + QStringLiteral("-central");
        auto stored = [&central](const QString &sql) {
            tsql::Engine db(central, false);
            QList<QVariantList> out = db.execNative(sql).sets.value(0).rows;
            return out;
        };
        const QString rowsSql = QStringLiteral("SELECT ID, MSG, IsRead, Token FROM MSGTable ORDER BY ID");
        QString error;
        {
            Standin::Servers first(o);
            QVERIFY2(first.start(&error), qPrintable(error));
        }
        const QList<QVariantList> demo = stored(rowsSql);
        QVERIFY(demo.size() >= 2);
        QSet<QString> tokens;
        for (const QVariantList &row : demo)
            tokens.insert(row.value(3).toString());
        QCOMPARE(tokens.size(), demo.size());
        QVERIFY(!tokens.contains(QString()));
        o.demo = false;
        {
            Standin::Servers again(o);
            QVERIFY2(again.start(&error), qPrintable(error));
        }
        QCOMPARE(stored(rowsSql), demo);

        // As an older build left it.
        {
            tsql::Engine db(central, false);
            QVERIFY(db.execNative(QStringLiteral("DROP TRIGGER MSGTable_Token; ALTER TABLE MSGTable DROP COLUMN Token"))
                        .ok);
        }
        const QList<QVariantList> older = stored(QStringLiteral("SELECT ID, MSG, IsRead FROM MSGTable ORDER BY ID"));
        const qint64 seq = stored(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name='MSGTable'"))
                               .value(0)
                               .value(0)
                               .toLongLong();
        Standin::Servers servers(o);
        QVERIFY2(servers.start(&error), qPrintable(error));
        const QList<QVariantList> upgraded = stored(rowsSql);
        QCOMPARE(upgraded.size(), older.size());
        tokens.clear();
        for (int i = 0; i < upgraded.size(); ++i) {
            QCOMPARE(upgraded[i].mid(0, 3), older[i]);
            QVERIFY(
                QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(upgraded[i].value(3).toString()).hasMatch());
            tokens.insert(upgraded[i].value(3).toString());
        }
        QCOMPARE(tokens.size(), upgraded.size());
        // A row stored now continues the numbering with a token of its own, and goes out with it.
        const int port = servers.centralPort();
        const std::string sender = messengerLogin(port, QStringLiteral("10001"));
        const std::string receiver = messengerLogin(port, QStringLiteral("10002"));
        QVERIFY(!sender.empty() && !receiver.empty());
        httplib::Client cli("127.0.0.1", port);
        const Reply posted = toReply(cli.Post("/ClentForm.aspx?LX=PostQQMsg", {{"Cookie", sender}},
                                              bytes(recXml({{QStringLiteral("FYID"), QStringLiteral("10001")},
                                                            {QStringLiteral("XXLB"), QStringLiteral("0")},
                                                            {QStringLiteral("CKLB"), QStringLiteral("0")},
                                                            {QStringLiteral("CKID"), QStringLiteral("10002")},
                                                            {QStringLiteral("MSG"), QStringLiteral("升级后")}})),
                                              "text/plain"));
        QVERIFY2(posted.sealOk, qPrintable(posted.text));
        QCOMPARE(posted.text.toLongLong(), seq + 1);
        const auto rows = rowsOf(fetchWord(port, receiver, fetchBody(10002, Row())).text);
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.last().id, seq + 1);
        QVERIFY(!tokens.contains(rows.last().token));
        for (const Row &r : rows)
            QCOMPARE(r.token, stored(QStringLiteral("SELECT Token FROM MSGTable WHERE ID=%1").arg(r.id))
                                  .value(0)
                                  .value(0)
                                  .toString());
    }

    // A copy taken before the tokens existed and restored after the receiver took its rows gives
    // them the tokens the first upgrade gave: the receiver, skipping the tokens it took, shows
    // none of them again. Rows stored after an upgrade keep tokens of their own, so a row of the
    // same ID stored in each copy is told apart.
    void copyFromBeforeTheTokensKeepsThem()
    {
        QTemporaryDir dir;
        Standin::Options o;
        o.dbPath = dir.filePath(QStringLiteral("shop.db"));
        o.demo = true;
        const QString central = o.dbPath + QStringLiteral("-central");
        const QString copy = dir.filePath(QStringLiteral("before-tokens.db"));
        QString error;
        {
            Standin::Servers first(o);
            QVERIFY2(first.start(&error), qPrintable(error));
        }
        o.demo = false;
        // As an older build left it, with rows waiting for 10002; the copy is taken then.
        QStringList waiting;
        {
            tsql::Engine db(central, false);
            QVERIFY(db.execNative(QStringLiteral("DROP TRIGGER MSGTable_Token; ALTER TABLE MSGTable DROP COLUMN Token"))
                        .ok);
            for (int i = 1; i <= 3; ++i) {
                waiting << QStringLiteral("升级前%1").arg(i);
                QVERIFY(db.execNative(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,CKID,FYDT,MSG,IsRead) "
                                                     "VALUES(0,0,10001,'店主',10002,'2026-01-01 10:00:00',?1,0)"),
                                      {waiting.last()})
                            .ok);
            }
        }
        QVERIFY(QFile::copy(central, copy));

        QSet<QString> shown; // the tokens the receiver took, as it keeps them
        Row last;
        Row storedAfter;
        auto postAfter = [](int port, const std::string &sender) {
            httplib::Client cli("127.0.0.1", port);
            return toReply(cli.Post("/ClentForm.aspx?LX=PostQQMsg", {{"Cookie", sender}},
                                    bytes(recXml({{QStringLiteral("FYID"), QStringLiteral("10001")},
                                                  {QStringLiteral("XXLB"), QStringLiteral("0")},
                                                  {QStringLiteral("CKLB"), QStringLiteral("0")},
                                                  {QStringLiteral("CKID"), QStringLiteral("10002")},
                                                  {QStringLiteral("MSG"), QStringLiteral("升级后")}})),
                                    "text/plain"));
        };
        {
            Standin::Servers upgraded(o);
            QVERIFY2(upgraded.start(&error), qPrintable(error));
            const int port = upgraded.centralPort();
            const std::string sender = messengerLogin(port, QStringLiteral("10001"));
            const std::string receiver = messengerLogin(port, QStringLiteral("10002"));
            QVERIFY(!sender.empty() && !receiver.empty());
            QVERIFY(postAfter(port, sender).sealOk);
            const auto rows = rowsOf(fetchWord(port, receiver, fetchBody(10002, Row())).text);
            QVERIFY(textsOf(rows).join(u'|').contains(waiting.join(u'|') + QStringLiteral("|升级后")));
            for (const Row &r : rows)
                shown.insert(r.token);
            last = rows.last();
            storedAfter = rows.last();
            QVERIFY(rowsOf(fetchWord(port, receiver, fetchBody(10002, last)).text).isEmpty());
        }

        // The copy restored in place of the database, and a message stored in it after its upgrade.
        QVERIFY(QFile::remove(central));
        QFile::remove(central + QStringLiteral("-wal"));
        QFile::remove(central + QStringLiteral("-shm"));
        QVERIFY(QFile::copy(copy, central));
        Standin::Servers restored(o);
        QVERIFY2(restored.start(&error), qPrintable(error));
        const int port = restored.centralPort();
        const std::string sender = messengerLogin(port, QStringLiteral("10001"));
        const std::string receiver = messengerLogin(port, QStringLiteral("10002"));
        QVERIFY(!sender.empty() && !receiver.empty());
        QVERIFY(postAfter(port, sender).sealOk);
        const auto rows = rowsOf(fetchWord(port, receiver, fetchBody(10002, last)).text);
        QList<Row> fresh;
        for (const Row &r : rows)
            if (!shown.contains(r.token))
                fresh << r;
        QCOMPARE(fresh.size(), 1);
        QCOMPARE(fresh[0].msg, QStringLiteral("升级后"));
        QCOMPARE(fresh[0].id, storedAfter.id);
        QVERIFY(fresh[0].token != storedAfter.token);
    }

    // A LastID named alone (a mark an older build kept) above every row the server ever stored
    // (its database restored or replaced under the receiver, or a number made up) marks nothing: every unread row goes
    // out, once the reply's root tells the receiver to count anew; the next fetch naming them marks them.
    void lastTakenAboveTheServerMarksNothing_data()
    {
        QTest::addColumn<qint64>("aboveBy"); // 0: the largest number
        QTest::newRow("database replaced") << qint64(1475);
        QTest::newRow("largest number") << qint64(0);
    }
    void lastTakenAboveTheServerMarksNothing()
    {
        QFETCH(qint64, aboveBy);
        const QStringList texts = postMessages(3);
        qint64 highest = 0;
        m_servers->central().withEngine([&](tsql::Engine &e) {
            highest = e.execNative(QStringLiteral("SELECT MAX(ID) FROM MSGTable"))
                          .sets.value(0)
                          .rows.value(0)
                          .value(0)
                          .toLongLong();
        });
        const qint64 lastTaken = aboveBy ? highest + aboveBy : std::numeric_limits<qint64>::max();
        const Reply r = fetchWord(m_port, m_cookie, fetchBody(10002, lastTaken));
        QVERIFY2(r.sealOk, qPrintable(r.text));
        QVERIFY2(r.text.contains(QLatin1String("<root Recount=\"1\">")), qPrintable(r.text));
        const auto rows = rowsOf(r.text);
        QCOMPARE(textsOf(rows), texts);
        QCOMPARE(unread(), 3);
        const Reply next = fetchWord(m_port, m_cookie, fetchBody(10002, rows.last().id));
        QVERIFY(rowsOf(next.text).isEmpty());
        QVERIFY(!next.text.contains(QLatin1String("Recount")));
        QCOMPARE(unread(), 0);
    }

    // Only the caller's rows are marked, and a LastID that is no number is refused.
    void lastTakenMarksOnlyOwnRows()
    {
        postMessages(2);
        const std::string other = messengerLogin(m_port, QStringLiteral("10003"));
        QVERIFY(!other.empty());
        const Reply foreign = fetchWord(m_port, other, fetchBody(10003, 1000000));
        QVERIFY(foreign.sealOk);
        QCOMPARE(unread(), 2);
        const Reply bad = fetchWord(m_port, m_cookie,
                                    recXml({{QStringLiteral("CKID"), QStringLiteral("10002")},
                                            {QStringLiteral("LastID"), QStringLiteral("1 OR 1=1")}}));
        QCOMPARE(bad.status, 400);
        QCOMPARE(unread(), 2);
    }

    // The stand-in killed (SIGKILL) after a reply went out and before the next fetch named its
    // rows: started again on the same database, it hands them out again in order; once named,
    // they stay taken through the next kill.
    void killedBetweenReplyAndConfirmation()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("shop.db"));
        const QString info = dir.filePath(QStringLiteral("info.json"));
        QProcess p;
        int port = 0;
        auto start = [&](bool demo) {
            QFile::remove(info);
            p.setProgram(fetchBuildDir() + QStringLiteral("/standin/standin"));
            QStringList args{QStringLiteral("--db"), db, QStringLiteral("--info"), info};
            if (demo)
                args << QStringLiteral("--demo");
            p.setArguments(args);
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start();
            if (!p.waitForStarted(10000 * slowBuildFactor()) ||
                !QTest::qWaitFor([&] { return QFileInfo(info).size() > 0 || p.state() == QProcess::NotRunning; },
                                 20000 * slowBuildFactor()))
                return false;
            QFile f(info);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            port = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("centralPort")).toInt();
            return port > 0;
        };
        auto kill = [&] {
            p.kill(); // SIGKILL
            return p.waitForFinished(10000 * slowBuildFactor());
        };
        QVERIFY(start(true));
        std::string sender = messengerLogin(port, QStringLiteral("10001"));
        std::string cookie = messengerLogin(port, QStringLiteral("10002"));
        QVERIFY(!sender.empty() && !cookie.empty());
        // What waited for 10002 before (the demo's rows), then three new messages in order.
        const auto before = rowsOf(fetchWord(port, cookie, fetchBody(10002, Row())).text);
        Row last = before.isEmpty() ? Row() : before.last();
        QStringList texts;
        for (int i = 1; i <= 3; ++i) {
            texts << QStringLiteral("重启前%1").arg(i);
            httplib::Client cli("127.0.0.1", port);
            const Reply r = toReply(cli.Post("/ClentForm.aspx?LX=PostQQMsg", {{"Cookie", sender}},
                                             bytes(recXml({{QStringLiteral("FYID"), QStringLiteral("10001")},
                                                           {QStringLiteral("XXLB"), QStringLiteral("0")},
                                                           {QStringLiteral("CKLB"), QStringLiteral("0")},
                                                           {QStringLiteral("CKID"), QStringLiteral("10002")},
                                                           {QStringLiteral("MSG"), texts.last()}})),
                                             "text/plain"));
            QVERIFY2(r.sealOk, qPrintable(r.text));
        }
        const auto handed = rowsOf(fetchWord(port, cookie, fetchBody(10002, last)).text);
        QCOMPARE(textsOf(handed), texts);
        // Long after the reply was taken by the receiver's side: the rows wait for its word.
        QTest::qWait(300);
        QVERIFY(kill());

        QVERIFY(start(false));
        cookie = messengerLogin(port, QStringLiteral("10002"));
        QVERIFY(!cookie.empty());
        const auto again = rowsOf(fetchWord(port, cookie, fetchBody(10002, last)).text);
        QCOMPARE(again, handed);
        last = again.last();
        QVERIFY(rowsOf(fetchWord(port, cookie, fetchBody(10002, last)).text).isEmpty());
        QVERIFY(kill());

        QVERIFY(start(false));
        cookie = messengerLogin(port, QStringLiteral("10002"));
        QVERIFY(rowsOf(fetchWord(port, cookie, fetchBody(10002, Row())).text).isEmpty());
        QVERIFY(kill());
    }
};

QUELBO_TEST_MAIN(TestMsgFetch)
#include "test_msgfetch.moc"
