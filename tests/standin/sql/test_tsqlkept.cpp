// A connection keeps the batches it parsed, their SQLite texts and its prepared statements, and
// runs a text asked again from them. Whatever changed in between (the tables, the rows a look-up
// found, a view shadowing a table, variables) must give the answer a fresh run gives.
#include "tsqlengine.h"

#include "enginerows.h"
#include "testmain.h"
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using tsql::Engine;
using tsql::ExecResult;

namespace {

using EngineRows::exec;
using EngineRows::rows;

QVariant firstValue(Engine &e, const QString &sql)
{
    const QList<QVariantList> r = rows(e, sql);
    return r.isEmpty() ? QVariant() : r.first().value(0);
}

QStringList columns(Engine &e, const QString &sql)
{
    const ExecResult r = e.exec(sql);
    return r.ok && !r.sets.isEmpty() ? r.sets.first().columns : QStringList{QStringLiteral("<failed: ") + r.error};
}

} // namespace

class TestTsqlKept : public QObject
{
    Q_OBJECT

private slots:
    // The same text after the table changed on this connection and on another one.
    void textAskedAgainAfterTheTableChanged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.db"));
        Engine a(path), b(path);
        exec(a, QStringLiteral("CREATE TABLE KT(ID INT IDENTITY(1,1) PRIMARY KEY, MC VARCHAR(20))"));
        exec(a, QStringLiteral("INSERT KT(MC) VALUES('x')"));
        const QString all = QStringLiteral("SELECT * FROM KT");
        QCOMPARE(columns(a, all), QStringList({QStringLiteral("ID"), QStringLiteral("MC")}));
        QCOMPARE(columns(a, all), QStringList({QStringLiteral("ID"), QStringLiteral("MC")}));
        // a column added here: the kept text and statement follow it
        exec(a, QStringLiteral("ALTER TABLE KT ADD SL INT NULL"));
        QCOMPARE(columns(a, all), QStringList({QStringLiteral("ID"), QStringLiteral("MC"), QStringLiteral("SL")}));
        // added with a default by the other connection: seen after the session is reset
        b.resetSession();
        exec(b, QStringLiteral("ALTER TABLE KT ADD DJ FLOAT NULL DEFAULT 2.5"));
        a.resetSession();
        QCOMPARE(columns(a, all).size(), 4);
        const QString add = QStringLiteral("INSERT KT(MC) VALUES('y')");
        exec(a, add);
        QCOMPARE(firstValue(a, QStringLiteral("SELECT DJ FROM KT WHERE MC='y'")).toDouble(), 2.5);
        // the table made anew by the other connection, other columns, its rows gone
        exec(b, QStringLiteral("DROP TABLE KT"));
        a.resetSession();
        const ExecResult gone = a.exec(all);
        QVERIFY(!gone.ok);
        QCOMPARE(gone.error, QStringLiteral("Invalid object name 'KT'."));
        exec(b, QStringLiteral("CREATE TABLE KT(ID INT IDENTITY(1,1) PRIMARY KEY, BH VARCHAR(10), MC VARCHAR(20))"));
        a.resetSession();
        QCOMPARE(columns(a, all), QStringList({QStringLiteral("ID"), QStringLiteral("BH"), QStringLiteral("MC")}));
        QVERIFY(rows(a, all).isEmpty());
        exec(a, add);
        QCOMPARE(rows(a, all), QList<QVariantList>({{qint64(1), QVariant(), QStringLiteral("y")}}));
        // rows changed between two runs of one count
        const QString count = QStringLiteral("SELECT COUNT(*) FROM KT WHERE MC='y'");
        QCOMPARE(firstValue(a, count).toInt(), 1);
        exec(b, QStringLiteral("INSERT KT(BH,MC) VALUES('2','y')"));
        QCOMPARE(firstValue(a, count).toInt(), 2);
    }

    // A batch that failed (its table made inside it is gone again) leaves nothing kept behind.
    // The stand-in's own plain texts, kept prepared from their second run: what changed since
    // (the table here or on another connection, the table gone, fewer values bound) answers as
    // a statement prepared now.
    void nativeTextAskedAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("native.db"));
        Engine a(path), b(path), fresh(path);
        QVERIFY(a.execNative(QStringLiteral("PRAGMA journal_mode=WAL")).ok);
        QVERIFY(a.execNative(QStringLiteral("CREATE TABLE NK(ID INTEGER PRIMARY KEY, MC TEXT)")).ok);
        const QString add = QStringLiteral("INSERT INTO NK(MC) VALUES(?1)");
        for (qint64 i = 1; i <= 3; ++i)
            QCOMPARE(a.execNative(add, {QStringLiteral("x%1").arg(i)}).lastIdentity, i);
        const QString all = QStringLiteral("SELECT * FROM NK WHERE ID>=?1");
        auto columns = [&](Engine &e) {
            const ExecResult r = e.execNative(all, {2});
            return r.ok ? r.sets.value(0).columns : QStringList{QStringLiteral("<failed: ") + r.error};
        };
        for (int i = 0; i < 2; ++i)
            QCOMPARE(columns(a), QStringList({QStringLiteral("ID"), QStringLiteral("MC")}));
        QVERIFY(a.execNative(QStringLiteral("ALTER TABLE NK ADD SL INT")).ok);
        QCOMPARE(columns(a), QStringList({QStringLiteral("ID"), QStringLiteral("MC"), QStringLiteral("SL")}));
        QVERIFY(b.execNative(QStringLiteral("ALTER TABLE NK ADD DJ REAL DEFAULT 2.5")).ok);
        QCOMPARE(columns(a).size(), 4);
        QCOMPARE(a.execNative(all, {3}).sets.value(0).rows,
                 QList<QVariantList>({{qint64(3), QStringLiteral("x3"), QVariant(), 2.5}}));
        // a value not bound this time is NULL, not the one bound before
        const QString pair = QStringLiteral("SELECT ?1, ?2");
        for (int i = 0; i < 2; ++i)
            QCOMPARE(a.execNative(pair, {1, 2}).sets.value(0).rows.value(0), QVariantList({qint64(1), qint64(2)}));
        QCOMPARE(a.execNative(pair, {1}).sets.value(0).rows.value(0), QVariantList({qint64(1), QVariant()}));
        QVERIFY(b.execNative(QStringLiteral("DROP TABLE NK")).ok);
        const ExecResult gone = a.execNative(all, {1});
        QVERIFY(!gone.ok);
        QCOMPARE(gone.error, fresh.execNative(all, {1}).error);
        QVERIFY(b.execNative(QStringLiteral("CREATE TABLE NK(ID INTEGER PRIMARY KEY, MC TEXT)")).ok);
        QCOMPARE(a.execNative(add, {QStringLiteral("y")}).lastIdentity, 1);
    }

    // The authorizer answers for the request being served: a kept statement it would refuse now
    // is refused, as one prepared now.
    void nativeTextAskedAgainUnderAnAuthorizer()
    {
        Engine e;
        QVERIFY(e.execNative(QStringLiteral("CREATE TABLE NA(ID INTEGER PRIMARY KEY, MC TEXT)")).ok);
        bool refuse = false;
        e.setAuthorizer(
            [](void *refusing, int action, const char *, const char *, const char *, const char *) {
                return *static_cast<bool *>(refusing) && action == SQLITE_INSERT ? SQLITE_DENY : SQLITE_OK;
            },
            &refuse);
        const QString add = QStringLiteral("INSERT INTO NA(MC) VALUES('x')");
        const QString count = QStringLiteral("SELECT COUNT(*) FROM NA");
        for (int i = 0; i < 3; ++i)
            QVERIFY(e.execNative(add).ok);
        refuse = true;
        const ExecResult refused = e.execNative(add);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.error.contains(QLatin1String("not authorized")), qPrintable(refused.error));
        QCOMPARE(e.execNative(count).sets.value(0).rows.value(0).value(0).toInt(), 3);
        refuse = false;
        QVERIFY(e.execNative(add).ok);
        // one set on the handle directly holds too
        sqlite3_set_authorizer(
            e.handle(),
            [](void *, int action, const char *, const char *, const char *, const char *) {
                return action == SQLITE_INSERT ? SQLITE_DENY : SQLITE_OK;
            },
            nullptr);
        for (int i = 0; i < 2; ++i)
            QVERIFY(!e.execNative(add).ok);
        QCOMPARE(e.execNative(count).sets.value(0).rows.value(0).value(0).toInt(), 4);
    }

    // With a policy key, a kept statement is asked again only once the key moved: the answers
    // follow the key, and the same key asks nothing again (a post runs some dozens of statements).
    void nativeTextAskedAgainWhenThePolicyMoves()
    {
        Engine e;
        QVERIFY(e.execNative(QStringLiteral("CREATE TABLE NP(ID INTEGER PRIMARY KEY, MC TEXT)")).ok);
        struct Policy {
            bool refuse = false;
            int asked = 0;
            quint64 key = 1;
        } p;
        e.setAuthorizer(
            [](void *data, int action, const char *, const char *, const char *, const char *) {
                auto *policy = static_cast<Policy *>(data);
                ++policy->asked;
                return policy->refuse && action == SQLITE_INSERT ? SQLITE_DENY : SQLITE_OK;
            },
            &p, [](void *data) { return static_cast<Policy *>(data)->key; });
        const QString add = QStringLiteral("INSERT INTO NP(MC) VALUES('x')");
        for (int i = 0; i < 2; ++i) // the second run keeps it
            QVERIFY(e.execNative(add).ok);
        const int asked = p.asked;
        for (int i = 0; i < 3; ++i)
            QVERIFY(e.execNative(add).ok);
        QCOMPARE(p.asked, asked);
        p.refuse = true;
        p.key = 2;
        QVERIFY(!e.execNative(add).ok);
        p.refuse = false;
        p.key = 1;
        QVERIFY(e.execNative(add).ok);
        p.key = 0;
        const int before = p.asked;
        for (int i = 0; i < 2; ++i)
            QVERIFY(e.execNative(add).ok);
        QVERIFY(p.asked >= before + 2);
        QCOMPARE(e.execNative(QStringLiteral("SELECT COUNT(*) FROM NP")).sets.value(0).rows.value(0).value(0).toInt(), 8);
    }

    void failedBatchesAndStatements()
    {
        Engine e;
        exec(e, QStringLiteral("CREATE TABLE KU(K INT NOT NULL PRIMARY KEY, V INT)"));
        const QString put = QStringLiteral("INSERT KU(K,V) VALUES(1,1)");
        exec(e, put);
        const ExecResult twice = e.exec(put);
        QVERIFY(!twice.ok);
        exec(e, QStringLiteral("DELETE FROM KU"));
        exec(e, put);
        QCOMPARE(firstValue(e, QStringLiteral("SELECT COUNT(*) FROM KU")).toInt(), 1);
        const QString made = QStringLiteral("CREATE TABLE KV(A INT); INSERT KV(A) VALUES(1); SELECT A FROM KV; "
                                            "SELECT K FROM NoSuchTable");
        QVERIFY(!e.exec(made).ok);
        const ExecResult none = e.exec(QStringLiteral("SELECT A FROM KV"));
        QVERIFY(!none.ok);
        QCOMPARE(none.error, QStringLiteral("Invalid object name 'KV'."));
        exec(e, QStringLiteral("CREATE TABLE KV(B VARCHAR(5), A INT)"));
        exec(e, QStringLiteral("INSERT KV(B,A) VALUES('z',7)"));
        QCOMPARE(firstValue(e, QStringLiteral("SELECT A FROM KV")).toInt(), 7);
    }

    // @@IDENTITY follows each run of a kept INSERT, and is NULL after one into a table without.
    void identityAfterKeptInserts()
    {
        Engine e;
        exec(e, QStringLiteral("CREATE TABLE KI(ID INT IDENTITY(1,1) PRIMARY KEY, MC VARCHAR(20))"));
        exec(e, QStringLiteral("CREATE TABLE KN(MC VARCHAR(20))"));
        const QString add = QStringLiteral("INSERT KI(MC) VALUES('a') SELECT @@IDENTITY");
        for (qint64 id = 1; id <= 3; ++id) {
            const ExecResult r = e.exec(add);
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.sets.first().rows.first().first().toLongLong(), id);
            QCOMPARE(r.lastIdentity, id);
        }
        exec(e, QStringLiteral("INSERT KN(MC) VALUES('b')"));
        QVERIFY(firstValue(e, QStringLiteral("SELECT @@IDENTITY")).isNull());
        QCOMPARE(e.exec(add).lastIdentity, 4);
        // a kept connection's next caller starts without one
        e.resetSession();
        QVERIFY(firstValue(e, QStringLiteral("SELECT @@IDENTITY")).isNull());
        QCOMPARE(firstValue(e, add).toLongLong(), 5);
    }

    // A look-up names the rows holding a text in the SQLite text: such a text is made anew each
    // time, so a row added or changed since is found.
    void textsNamingLookedUpRowsAreNotKept()
    {
        Engine e;
        exec(e, QStringLiteral("CREATE TABLE KS(ID INT IDENTITY(1,1) PRIMARY KEY, MC VARCHAR(20), PY VARCHAR(20))"));
        exec(e, QStringLiteral("INSERT KS(MC,PY) VALUES('可乐','KL')"));
        exec(e, QStringLiteral("INSERT KS(MC,PY) VALUES('雪碧','XB')"));
        const QString find = QStringLiteral("SELECT ID FROM KS WHERE (MC LIKE '%kl%' OR PY LIKE '%kl%') ORDER BY ID");
        QCOMPARE(rows(e, find), QList<QVariantList>({{qint64(1)}}));
        exec(e, QStringLiteral("INSERT KS(MC,PY) VALUES('可乐大瓶','KLDP')"));
        QCOMPARE(rows(e, find), QList<QVariantList>({{qint64(1)}, {qint64(3)}}));
        exec(e, QStringLiteral("UPDATE KS SET PY='KLX' WHERE ID=2"));
        exec(e, QStringLiteral("DELETE FROM KS WHERE ID=1"));
        QCOMPARE(rows(e, find), QList<QVariantList>({{qint64(2)}, {qint64(3)}}));
    }

    // A view of the same name made on the connection after a statement was kept (the photos'
    // view of each caller) is what the kept statement reads; dropped, the table again.
    void viewShadowingATableAfterwards()
    {
        Engine e;
        exec(e, QStringLiteral("CREATE TABLE KP(ID INT IDENTITY(1,1) PRIMARY KEY, UID INT, IsHide INT)"));
        exec(e, QStringLiteral("INSERT KP(UID,IsHide) VALUES(1,0) INSERT KP(UID,IsHide) VALUES(1,1) "
                               "INSERT KP(UID,IsHide) VALUES(2,1)"));
        const QString count = QStringLiteral("SELECT COUNT(*) FROM KP");
        QCOMPARE(firstValue(e, count).toInt(), 3);
        auto viewFor = [&e](int uid) {
            sqlite3_exec(e.handle(), "DROP VIEW IF EXISTS temp.KP", nullptr, nullptr, nullptr);
            if (uid >= 0)
                sqlite3_exec(e.handle(),
                             QStringLiteral("CREATE TEMP VIEW KP AS SELECT * FROM main.KP WHERE IsHide=0 OR UID=%1")
                                 .arg(uid)
                                 .toUtf8()
                                 .constData(),
                             nullptr, nullptr, nullptr);
        };
        for (int round = 0; round < 2; ++round) {
            viewFor(0);
            QCOMPARE(firstValue(e, count).toInt(), 1);
            viewFor(1);
            QCOMPARE(firstValue(e, count).toInt(), 2);
            viewFor(2);
            QCOMPARE(firstValue(e, count).toInt(), 2);
            viewFor(-1);
            QCOMPARE(firstValue(e, count).toInt(), 3);
        }
    }

    // Declared variables change what a text means: the same inner text with other types answers
    // as on a connection that never ran it.
    void variablesOfOtherTypes()
    {
        const QStringList texts = {
            QStringLiteral("EXEC sp_executesql N'SELECT @v+''1'' AS X', N'@v INT', 41"),
            QStringLiteral("EXEC sp_executesql N'SELECT @v+''1'' AS X', N'@v VARCHAR(10)', 'a'"),
            QStringLiteral("EXEC sp_executesql N'SELECT @v+''1'' AS X', N'@v FLOAT', 2.5"),
            QStringLiteral("EXEC('SELECT 1+''1'' AS X')"),
        };
        QList<QVariant> fresh;
        for (const QString &t : texts) {
            Engine once;
            fresh << firstValue(once, t);
        }
        QCOMPARE(fresh[0].toLongLong(), 42);
        QCOMPARE(fresh[1].toString(), QStringLiteral("a1"));
        Engine e;
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < texts.size(); ++i)
                QCOMPARE(firstValue(e, texts[i]), fresh[i]);
    }

    // More texts than a connection keeps: each still answers right, the first ones asked again too.
    void manyTextsOneAfterAnother()
    {
        Engine e;
        exec(e, QStringLiteral("CREATE TABLE KM(ID INT IDENTITY(1,1) PRIMARY KEY, N INT)"));
        exec(e, QStringLiteral("DECLARE @i INT SET @i=0 WHILE @i<400 BEGIN SET @i=@i+1 INSERT KM(N) VALUES(@i*2) END"));
        for (int round = 0; round < 2; ++round)
            for (int id = 1; id <= 400; id += (round ? 7 : 1))
                QCOMPARE(firstValue(e, QStringLiteral("SELECT N FROM KM WHERE ID=%1").arg(id)).toInt(), id * 2);
        const QString page =
            QStringLiteral("SELECT TOP 3 * FROM (SELECT TOP %1 ROW_NUMBER() OVER (ORDER BY N DESC) AS R,"
                           "ID,N FROM KM) X WHERE R>%2");
        for (int p = 1; p <= 133; p += 11) {
            const QList<QVariantList> got = rows(e, page.arg(p * 3).arg(p * 3 - 3));
            QCOMPARE(got.size(), 3);
            QCOMPARE(got.first().value(0).toInt(), p * 3 - 2);
            QCOMPARE(got.first().value(1).toInt(), 400 - (p * 3 - 3));
        }
    }
    // A total kept between asks follows every change: of this connection (also one rolled back,
    // or of a whole table at once), of another connection, of the schema.
    void keptTotalFollowsTheData()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.db"));
        Engine here(path), other(path);
        QVERIFY(here.execNative(QStringLiteral("PRAGMA journal_mode=WAL")).ok);
        exec(here, QStringLiteral("CREATE TABLE KS(ID INT IDENTITY(1,1) PRIMARY KEY, KC FLOAT)"));
        exec(here, QStringLiteral("INSERT KS(KC) VALUES(1) INSERT KS(KC) VALUES(2)"));
        const QString total = QStringLiteral("SELECT TOTAL(KC), COUNT(*) FROM KS");
        struct Step {
            Engine *on;
            const char *sql;
        };
        const Step steps[] = {
            {&here, "UPDATE KS SET KC=5 WHERE ID=1"},
            {&other, "UPDATE KS SET KC=7 WHERE ID=2"},
            {&other, "INSERT INTO KS(KC) VALUES(10)"},
            {&here, "BEGIN;UPDATE KS SET KC=100"},
            {&here, "ROLLBACK"},
            {&here, "SAVEPOINT a;DELETE FROM KS WHERE ID=3;ROLLBACK TO a;RELEASE a"},
            {&here, "DELETE FROM KS"},
            {&other, "INSERT INTO KS(KC) VALUES(3)"},
            {&other, "DROP TABLE KS;CREATE TABLE KS(ID INTEGER PRIMARY KEY, KC REAL);INSERT INTO KS VALUES(1,4)"},
            {&here, "CREATE TEMP VIEW KS AS SELECT 1 ID, 9 KC"},
        };
        auto same = [&](const QString &when) {
            const ExecResult kept = here.readKept(total), fresh = here.execNative(total);
            QVERIFY2(kept.ok && fresh.ok, qPrintable(when + kept.error + fresh.error));
            QVERIFY2(kept.sets.value(0).rows == fresh.sets.value(0).rows, qPrintable(when));
        };
        same(QStringLiteral("at first"));
        same(QStringLiteral("asked again"));
        for (const Step &s : steps) {
            const ExecResult r = s.on->execNative(QString::fromUtf8(s.sql));
            QVERIFY2(r.ok, qPrintable(QString::fromUtf8(s.sql) + QStringLiteral(" -> ") + r.error));
            same(QString::fromUtf8(s.sql));
            same(QString::fromUtf8(s.sql));
        }
    }

    // Asked twice over unchanged data: a text whose answer follows from the data alone runs once;
    // one that asks the clock or chance, also through a view, or reads a virtual table runs again.
    void onlyAnswersThatStayAreKept_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("runs");
        QTest::newRow("total") << QStringLiteral("SELECT TOTAL(KC), MAX(ID) FROM KS WHERE KC>0") << 1;
        QTest::newRow("engine function that stays") << QStringLiteral("SELECT tsql_len(MAX(MC)) FROM KS") << 1;
        QTest::newRow("the date") << QStringLiteral("SELECT COUNT(*), date('now') FROM KS") << 2;
        QTest::newRow("chance") << QStringLiteral("SELECT TOTAL(KC)+random()%1 FROM KS") << 2;
        QTest::newRow("the clock through a view") << QStringLiteral("SELECT MAX(D) FROM KS_Now") << 2;
        QTest::newRow("the server's date")
            << QStringLiteral("SELECT COUNT(*) FROM KS WHERE tsql_getdate()>'2000'") << 2;
        QTest::newRow("virtual table") << QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('KS')") << 2;
    }

    void onlyAnswersThatStayAreKept()
    {
        QFETCH(QString, sql);
        QFETCH(int, runs);
        Engine e;
        exec(e, QStringLiteral("CREATE TABLE KS(ID INT IDENTITY(1,1) PRIMARY KEY, KC FLOAT, MC VARCHAR(10))"));
        exec(e, QStringLiteral("INSERT KS(KC,MC) VALUES(1,'ab') INSERT KS(KC,MC) VALUES(2,'abc')"));
        QVERIFY(e.execNative(QStringLiteral("CREATE VIEW KS_Now AS SELECT KC, datetime('now') D FROM KS")).ok);
        int ran = 0;
        const QByteArray text = sql.toUtf8();
        struct Watch {
            const QByteArray *text;
            int *ran;
        } watch{&text, &ran};
        sqlite3_trace_v2(
            e.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *w, void *st, void *) {
                auto *watch = static_cast<Watch *>(w);
                if (*watch->text == sqlite3_sql(static_cast<sqlite3_stmt *>(st)))
                    ++*watch->ran;
                return 0;
            },
            &watch);
        const ExecResult first = e.readKept(sql), second = e.readKept(sql);
        sqlite3_trace_v2(e.handle(), 0, nullptr, nullptr);
        QVERIFY2(first.ok && second.ok, qPrintable(first.error + second.error));
        QCOMPARE(ran, runs);
    }
};

QUELBO_TEST_MAIN_GUILESS(TestTsqlKept)
#include "test_tsqlkept.moc"
