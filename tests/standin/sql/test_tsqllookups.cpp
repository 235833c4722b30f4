// Look-ups of one text in several columns (type-ahead, goods search): the engine finds the rows
// holding the text in its in-memory copy of the columns. What it answers must be what the pass
// over the whole table answers, also right after any change.
#include "tsqlengine.h"
#include "tsqlfunctions.h"

#include "enginerows.h"
#include "testmain.h"
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstring>
#include <sqlite3.h>
#include <thread>

using tsql::Engine;
using tsql::ExecResult;

namespace {

using EngineRows::exec;
using EngineRows::rows;

// Goods whose codes, names and pinyin share texts, NULL columns among them, and stock rows.
void goods(Engine &e)
{
    // Each item is TM, MC, PY, TMF, GG, in the order the INSERT below binds them, and a nullptr is
    // stored as NULL. The tests name rows by ID, so the order counts: 1 is 华为手机 and 3 is 可乐. HWSJ
    // stands in item 1's PY but, in mixed case, in item 6's MC, so a look-up has to cover several
    // columns and ignore case.
    const char *items[][5] = {
        {"6900000000017", "华为手机", "HWSJ", "P60", "8G"},   {"6900000000024", "华为平板", "HWPB", nullptr, "11寸"},
        {"6900000000031", "可乐", "KL", "KL-330", "330ml"},   {nullptr, "O'Neil外套", "ONWT", nullptr, "L"},
        {"6900000000055", "小米手机", "XMSJ", nullptr, "12"}, {"ab-77", "Hwsj配件", nullptr, "hw", nullptr},
    };
    // Kept in step with the ID the table gives each row: the stock rows below use it as ML_ID,
    // which holds only while ML_ZCA is empty at the start.
    int id = 0;
    for (const auto &g : items) {
        // Makes an SQL literal, doubling quotes: O'Neil外套 becomes 'O''Neil外套'. A null pointer
        // gives the bare word NULL, not a quoted text.
        auto text = [](const char *v) {
            return v ? u'\'' + QString::fromUtf8(v).replace(u'\'', QLatin1String("''")) + u'\''
                     : QStringLiteral("NULL");
        };
        // The first arg pads the number, so item 3 gets JGBM '003', which the REPLACE steps rely
        // on. The five texts go in with one arg call, so a percent sign inside one is not taken
        // for a place marker.
        exec(e, QStringLiteral("INSERT ML_ZCA(PID,IsMJ,JGBM,TM,MC,PY,TMF,GG,DW,Stop) VALUES(0,1,'%1',%2,%3,%4,%5,%6,"
                               "'个',0)")
                    .arg(++id, 3, 10, QLatin1Char('0'))
                    .arg(text(g[0]), text(g[1]), text(g[2]), text(g[3]), text(g[4])));
        // One arg fills both markers, so the stock KC equals the ID: item 3 has 3 in CKID 0.
        exec(e, QStringLiteral("INSERT ML_CKKC(ML_ID,CKID,KC) VALUES(%1,0,%1)").arg(id));
    }
    // Gives item 1 a second stock row. A join that does not ask for one CKID then returns item 1
    // twice, which a look-up must repeat too.
    exec(e, QStringLiteral("INSERT ML_CKKC(ML_ID,CKID,KC) VALUES(1,1,5)"));
    // the shop's index of the searched columns: a pass over the table gives the rows in its order
    QVERIFY(e.execNative(QStringLiteral("CREATE INDEX ML_ZCA_Find ON ML_ZCA(PY,TM,MC,GG,TMF,DW,IsMJ,Stop)")).ok);
}

// One text in five columns joined by OR. In '%%1%' only the inner %1 is a marker, so KL gives
// '%KL%'. The text goes in as it is, so a quote in it must already be doubled by the caller. TOP
// 20 has no ORDER BY: with more than 20 hits, the order in which rows are found also decides which
// ones come back.
QString typeAhead(const QString &text)
{
    return QStringLiteral("SELECT TOP 20 ID,TM,MC,GG,DW FROM ML_ZCA WHERE IsMJ=1 AND Stop=0 AND (TM LIKE '%%1%' OR TMF "
                          "LIKE '%%1%' OR MC LIKE '%%1%' OR GG LIKE '%%1%' OR PY LIKE '%%1%')")
        .arg(text);
}

// The same question asked over one joined text: item 1 becomes "6900000000017,华为手机,8G,HWSJ".
// ISNULL keeps one NULL column from making the whole text NULL, and the commas stop a hit from
// running across two columns, as GHW would here. TMF is not searched, unlike in typeAhead. CKID=0
// stands in the ON part, so goods without stock stay in the answer with a NULL KC.
QString search(const QString &text)
{
    return QStringLiteral("SELECT ID,TM,MC,GG,DW,KC,Stop FROM ML_ZCA A LEFT JOIN ML_CKKC B ON A.ID=B.ML_ID AND CKID=0 "
                          "WHERE IsMJ=1 AND CHARINDEX('%1',ISNULL(A.TM,'')+','+ISNULL(A.MC,'')+','+ISNULL(A.GG,'')+','+"
                          "ISNULL(A.PY,''))>0")
        .arg(text);
}

// After each step (native SQL on `writing`), every text is looked for on `looking`: it must
// answer what the pass over the table answers.
void sameAsThePassAfterEach(Engine &looking, Engine &writing, const QStringList &steps)
{
    // Both engines must be open on the same data: the rows are written through `writing` and
    // looked for through `looking`, which may be one and the same engine.
    goods(writing);
    // more goods than a handful, so that one change is far below a new pass's worth
    QVERIFY(writing
                .execNative(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE "
                                           "i<300) INSERT INTO ML_ZCA(IsMJ,Stop,MC,PY) SELECT 1,0,'货品'||i,'HP'||i "
                                           "FROM n"))
                .ok);
    // QQSJ is in no row until a step puts it there; HWSJ, KL and 手机 are in some of the six goods.
    // HP77 is in just one of the 300 added rows, as the numbers end before 770, and shows that
    // rows a step left alone are still found.
    const QStringList texts = {QStringLiteral("QQSJ"), QStringLiteral("HWSJ"), QStringLiteral("KL"),
                               QStringLiteral("手机"), QStringLiteral("HP77")};
    // Compares five texts in two queries, ten answers a call. The reference is the translated text
    // run through execNative, the other side is the same T-SQL through exec. The lists are
    // compared whole, so a different row order fails as well.
    auto same = [&](const QString &when) {
        for (const QString &t : texts)
            for (const QString &sql : {typeAhead(t), search(t)}) {
                const ExecResult pass = looking.execNative(looking.translate(sql));
                QVERIFY2(pass.ok, qPrintable(pass.error));
                QVERIFY2(rows(looking, sql) == pass.sets.value(0).rows, qPrintable(when + QStringLiteral(": ") + sql));
            }
    };
    // Looks once before the first step, so that each step changes a table whose copy has already
    // been read, rather than one still to be read.
    same(QStringLiteral("before"));
    for (const QString &step : steps) {
        // A step may hold several statements; they all run before the next look, so a row changed
        // twice in one step must show its last state.
        const ExecResult r = writing.execNative(step);
        QVERIFY2(r.ok, qPrintable(step + QStringLiteral(" -> ") + r.error));
        same(step);
    }
}

} // namespace

// Each test builds its own Engine, so tests share no rows and can run alone. Qt runs a slot once
// for each row its _data slot adds, and QFETCH takes that row's values.
class TestTsqlLookups : public QObject
{
    Q_OBJECT
private slots:
    void sameRowsInTheSameOrderAsThePass_data()
    {
        QTest::addColumn<QString>("sql");
        // Chosen for the edges: hwsj and 330ML differ in case from the stored texts, 69000 starts
        // four codes, zzz is nowhere, and 'Neil carries a quote.
        for (const char *t : {"HWSJ", "hwsj", "6900000000031", "69000", "手机", "KL", "zzz", "'Neil", "330ML"}) {
            // The quote is doubled here since typeAhead and search paste the text into a literal;
            // the row's name keeps the text as typed.
            const QString text = QString::fromUtf8(t).replace(u'\'', QLatin1String("''"));
            QTest::addRow("type-ahead %s", t) << typeAhead(text);
            QTest::addRow("search %s", t) << search(text);
        }
        // A single column, without an OR.
        QTest::newRow("one LIKE") << QStringLiteral("SELECT ID FROM ML_ZCA WHERE MC LIKE '%可乐%'");
        QTest::newRow("stock of both branches joined")
            << QStringLiteral("SELECT A.ID,B.KC FROM ML_ZCA A LEFT JOIN ML_CKKC B ON A.ID=B.ML_ID WHERE A.PY LIKE "
                              "'%HWSJ%' OR A.MC LIKE '%HWSJ%'");
        QTest::newRow("inner join, the table second")
            << QStringLiteral("SELECT A.ID,B.KC FROM ML_CKKC B INNER JOIN ML_ZCA A ON A.ID=B.ML_ID WHERE A.PY LIKE "
                              "'%HWSJ%' OR A.TM LIKE '%HWSJ%'");
        // A row can qualify through C.MC alone, so the rows holding the text in ML_ZCA's columns
        // are not the whole answer.
        QTest::newRow("column of the joined table")
            << QStringLiteral("SELECT A.ID FROM ML_ZCA A LEFT JOIN ML_CK C ON C.ID=A.PID WHERE A.PY LIKE '%kl%' OR "
                              "C.MC LIKE '%kl%'");
        // Item 6 has a NULL GG, so it matches through the replacement 无 although none of its
        // columns holds that text.
        QTest::newRow("ISNULL with a text of its own")
            << QStringLiteral("SELECT ID FROM ML_ZCA WHERE CHARINDEX('无',ISNULL(GG,'无')+','+ISNULL(MC,''))>0");
        // Here the rows without the text are wanted, and NULL matters: item 4 has no TM and item 6
        // no PY, so their condition is NULL, not true, and they stay out. Items 1, 2 and 5 remain.
        QTest::newRow("under NOT") << QStringLiteral(
            "SELECT ID FROM ML_ZCA WHERE NOT (TM LIKE '%KL%' OR PY LIKE '%KL%') ORDER BY ID");
        // Nothing matches, yet the answer is one row holding 0 and not an empty set.
        QTest::newRow("count") << QStringLiteral(
            "SELECT COUNT(*) FROM ML_ZCA WHERE IsMJ=1 AND (TM LIKE '%zzz%' OR PY LIKE '%zzz%')");
        // The inner query depends on K.ML_ID, so its answer differs from one outer row to the
        // next.
        QTest::newRow("in a subquery of an outer row")
            << QStringLiteral("SELECT ML_ID,KC FROM ML_CKKC K WHERE EXISTS(SELECT 1 FROM ML_ZCA WHERE ID=K.ML_ID AND "
                              "(MC LIKE '%手机%' OR PY LIKE '%手机%'))");
    }

    // The reference is run first, before this engine has done any look-up, and both later answers
    // are held against it, row order included.
    void sameRowsInTheSameOrderAsThePass()
    {
        QFETCH(QString, sql);
        Engine e;
        goods(e);
        const QString pass = e.translate(sql);
        QVERIFY(!pass.isEmpty());
        const ExecResult before = e.execNative(pass);
        QVERIFY2(before.ok, qPrintable(before.error));
        // twice: the copy is read on the first look-up and used on the second
        QCOMPARE(rows(e, sql), before.sets.value(0).rows);
        QCOMPARE(rows(e, sql), before.sets.value(0).rows);
    }

    // Follows one unchanging query through a chain of changes. Each count builds on the rows left
    // by the steps before, so a step moved or removed shifts the numbers after it.
    void everyChangeIsSeenAtOnce()
    {
        Engine e;
        goods(e);
        const QString look = typeAhead(QStringLiteral("QQSJ"));
        auto count = [&] { return rows(e, look).size(); };
        QCOMPARE(count(), 0);
        exec(e, QStringLiteral("INSERT ML_ZCA(PID,IsMJ,JGBM,MC,PY,Stop) VALUES(0,1,'007','QQ手机','QQSJ',0)"));
        QCOMPARE(count(), 1);
        // Neither QQ手机 nor QQ contains QQSJ, so the row drops out.
        exec(e, QStringLiteral("UPDATE ML_ZCA SET PY='QQ' WHERE MC='QQ手机'"));
        QCOMPARE(count(), 0);
        // Another column and lower case: item 2 is now found through TMF.
        exec(e, QStringLiteral("UPDATE ML_ZCA SET TMF='qqsj' WHERE ID=2"));
        QCOMPARE(count(), 1);
        // changed by a trigger of another table
        QVERIFY(e.execNative(QStringLiteral("CREATE TRIGGER T_Touch AFTER INSERT ON ML_JSZH BEGIN UPDATE ML_ZCA SET "
                                            "GG='QQSJ' WHERE ID=3; END"))
                    .ok);
        // The statement names only ML_JSZH; the trigger changes item 3. Items 2 and 3 now match.
        exec(e, QStringLiteral("INSERT ML_JSZH(MC) VALUES('现金')"));
        QCOMPARE(count(), 2);
        exec(e, QStringLiteral("UPDATE ML_ZCA SET GG=NULL WHERE ID=3"));
        QCOMPARE(count(), 1);
        // a batch that takes the row away, looks and fails: the row is back
        QVERIFY(!e.exec(QStringLiteral("DELETE ML_ZCA WHERE ID=2;") + look + QStringLiteral(";SELECT 1/0")).ok);
        QCOMPARE(count(), 1);
        // looking inside the batch that writes sees its rows
        const ExecResult inside = e.exec(QStringLiteral("UPDATE ML_ZCA SET PY='QQSJ' WHERE ID=4;%1;DELETE ML_ZCA WHERE "
                                                        "ID=2;%1")
                                             .arg(look));
        QVERIFY2(inside.ok, qPrintable(inside.error));
        // Only the two looks give result sets, the UPDATE and DELETE none. The first look finds
        // items 2 and 4, the second item 4 alone, which is also what remains after the batch.
        QCOMPARE(inside.sets.size(), 2);
        QCOMPARE(inside.sets[0].rows.size(), 2);
        QCOMPARE(inside.sets[1].rows.size(), 1);
        QCOMPARE(count(), 1);
        exec(e, QStringLiteral("TRUNCATE TABLE ML_ZCA"));
        QCOMPARE(count(), 0);
        exec(e, QStringLiteral("INSERT ML_ZCA(PID,IsMJ,JGBM,MC,PY,Stop) VALUES(0,1,'001','QQ手机','QQSJ',0)"));
        QCOMPARE(count(), 1);
    }

    // Rows changed on the connection are read again alone; whatever the change, the look-ups answer
    // what the pass over the table answers. Each step is native SQL, then every text is looked for.
    void rowsChangedHereAreReadAgain_data()
    {
        QTest::addColumn<QStringList>("steps");
        auto steps = [](std::initializer_list<const char *> l) {
            QStringList out;
            for (const char *s : l)
                out << QString::fromUtf8(s);
            return out;
        };
        // The last step changes BZ, a column no look-up searches, so the answers must stay as they
        // were.
        QTest::newRow("one row, again and again")
            << steps({"UPDATE ML_ZCA SET PY='QQSJ' WHERE ID=1", "UPDATE ML_ZCA SET PY='HWSJ' WHERE ID=1",
                      "UPDATE ML_ZCA SET MC='QQ手机' WHERE ID=1;UPDATE ML_ZCA SET MC='华为' WHERE ID=1",
                      "UPDATE ML_ZCA SET BZ='x' WHERE ID=1"});
        // Row 1 goes and comes back under the same ID with other texts: the old HWSJ must not be
        // found for it any more, and the new KLSJ must.
        QTest::newRow("deleted, its rowid taken again") << steps(
            {"DELETE FROM ML_ZCA WHERE ID=1", "INSERT INTO ML_ZCA(ID,IsMJ,Stop,MC,PY) VALUES(1,1,0,'QQ糖','QQT')",
             "DELETE FROM ML_ZCA WHERE ID=1", "INSERT INTO ML_ZCA(ID,IsMJ,Stop,MC,PY) VALUES(1,1,0,'KL','KLSJ')"});
        QTest::newRow("new rows") << steps({"INSERT INTO ML_ZCA(IsMJ,Stop,MC,PY) VALUES(1,0,'QQ手机','QQSJ')",
                                            "INSERT INTO ML_ZCA(IsMJ,Stop,MC,PY) VALUES(1,0,'QQ手表','QQSB')",
                                            "UPDATE ML_ZCA SET PY='KL' WHERE PY='QQSJ'"});
        // the row a REPLACE takes away is told to no one
        QTest::newRow("replaced through a unique index")
            << steps({"CREATE UNIQUE INDEX ML_ZCA_Code ON ML_ZCA(JGBM)", "UPDATE ML_ZCA SET PY='QQSJ' WHERE ID=2",
                      "INSERT OR REPLACE INTO ML_ZCA(JGBM,IsMJ,Stop,MC,PY) VALUES('002',1,0,'可乐','KL')",
                      "INSERT OR REPLACE INTO ML_ZCA(JGBM,IsMJ,Stop,MC,PY) VALUES('003',1,0,'QQ','QQSJ')"});
        // Rows are touched but nothing lasts, once through a whole transaction and once through a
        // savepoint; the answers must equal those before the step.
        QTest::newRow("rolled back") << steps(
            {"BEGIN;UPDATE ML_ZCA SET PY='QQSJ' WHERE ID=3;DELETE FROM ML_ZCA WHERE ID=1;ROLLBACK",
             "SAVEPOINT a;INSERT INTO ML_ZCA(IsMJ,Stop,PY) VALUES(1,0,'QQSJ');ROLLBACK TO a;RELEASE a"});
        // SQLite can empty a table on a DELETE without WHERE without visiting its rows, and then
        // calls no update hook for them. The row inserted last must be the only one found.
        QTest::newRow("every row, then all away")
            << steps({"UPDATE ML_ZCA SET TMF=PY", "UPDATE ML_ZCA SET PY='QQSJ'", "DELETE FROM ML_ZCA",
                      "INSERT INTO ML_ZCA(IsMJ,Stop,PY) VALUES(1,0,'HWSJ')"});
        // SQLite looks in temp before main and ignores case in names, so on one connection the
        // look-ups read the two-row temp table until it is dropped, and the change to main.ML_ZCA
        // shows only then. When another connection writes, the temp table is that one's own, and
        // the looking one reads main throughout.
        QTest::newRow("a table of the same name in front")
            << steps({"CREATE TEMP TABLE ml_zca AS SELECT * FROM main.ML_ZCA WHERE ID<3",
                      "UPDATE ml_zca SET PY='QQSJ' WHERE ID=1", "UPDATE main.ML_ZCA SET PY='KL' WHERE ID=1",
                      "DROP TABLE temp.ml_zca", "UPDATE ML_ZCA SET PY='QQSJ' WHERE ID=2"});
    }

    void rowsChangedHereAreReadAgain()
    {
        QFETCH(QStringList, steps);
        Engine e;
        sameAsThePassAfterEach(e, e, steps);
    }

    // The same steps written by another connection of this process to the same file: the looking
    // connection reads again the rows of the other's commits.
    void rowsChangedElsewhereAreReadAgain_data() { rowsChangedHereAreReadAgain_data(); }

    void rowsChangedElsewhereAreReadAgain()
    {
        QFETCH(QStringList, steps);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shop.db"));
        Engine looking(path);
        // Set before the second engine opens. The file keeps WAL mode, so it holds for both, and
        // in it a reader does not block the writer.
        QVERIFY(looking.execNative(QStringLiteral("PRAGMA journal_mode=WAL")).ok);
        Engine writing(path);
        sameAsThePassAfterEach(looking, writing, steps);
    }

    // A writer thread commits row after row while this one looks: once a commit is over, the
    // next look-up finds its row.
    void commitsOfAWriterThreadAreSeenAtOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shop.db"));
        Engine looking(path);
        QVERIFY(looking.execNative(QStringLiteral("PRAGMA journal_mode=WAL")).ok);
        // IDs are given outright, 1 to 3000, because commit n changes the row with ID n.
        QVERIFY(looking
                    .execNative(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                                               "WHERE i<3000) INSERT INTO ML_ZCA(ID,IsMJ,Stop,MC,PY) SELECT i,1,0,"
                                               "'货品'||i,'HP'||i FROM n"))
                    .ok);
        // Must not exceed the 3000 rows made above, or an UPDATE would change nothing and its row
        // would never be found.
        constexpr int kCommits = 1500;
        // Stored only after execNative has returned, so a value of n read by the other thread
        // means commit n is over.
        std::atomic<int> committed{0};
        std::atomic<bool> failed{false};
        // The thread opens an engine of its own on the file, so the two threads share only the two
        // atomics.
        std::thread writer([&] {
            Engine writing(path);
            // Waits up to five seconds for a lock instead of failing at once.
            sqlite3_busy_timeout(writing.handle(), 5000);
            for (int n = 1; n <= kCommits && !failed; ++n) {
                // every other commit also names many rows of another table
                const QString sql = n % 2 ? QStringLiteral("UPDATE ML_ZCA SET PY='QZ%1X' WHERE ID=%1").arg(n)
                                          : QStringLiteral("UPDATE ML_ZCA SET PY='QZ%1X' WHERE ID=%1;UPDATE ML_CKKC "
                                                           "SET KC=KC+1")
                                                .arg(n);
                if (!writing.execNative(sql).ok)
                    failed = true;
                committed = n;
            }
        });
        int looks = 0;
        for (int seen = 0; seen < kCommits && !failed;) {
            const int n = committed.load();
            if (n == seen) {
                std::this_thread::yield();
                continue;
            }
            // Looks for the newest commit and the oldest not yet looked for. With seen at 10 and n
            // at 14 these are 14 and 11. The X closing each text keeps QZ1X from matching QZ14X.
            for (int k : {n, seen + 1}) {
                const QList<QVariantList> found = rows(looking, typeAhead(QStringLiteral("QZ%1X").arg(k)));
                ++looks;
                // Sets a flag instead of using a QVERIFY, which would return from the test with
                // the thread still joinable, and destroying such a thread ends the program. The
                // flag also stops the writer.
                if (found.size() != 1 || found.first().value(0).toInt() != k) {
                    failed = true;
                    qWarning() << "commit" << k << "not found after commit" << n << "was over:" << found;
                }
            }
            seen = n;
        }
        // The join comes before the checks for the same reason.
        writer.join();
        QVERIFY(!failed);
        // Each pass makes two looks, so this asks for at least six passes: had the writer finished
        // before the looking began, the test would have shown little.
        QVERIFY(looks > 10);
    }

    // The servers' connections refuse most pragmas to their clients' batches, the look-ups among
    // them: changes are still taken in row by row, made here or by another connection.
    void changesTakenInRowByRowUnderTheServersAuthorizer()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shop.db"));
        Engine looking(path);
        QVERIFY(looking.execNative(QStringLiteral("PRAGMA journal_mode=WAL")).ok);
        Engine writing(path);
        goods(writing);
        QVERIFY(writing
                    .execNative(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE "
                                               "i<300) INSERT INTO ML_ZCA(IsMJ,Stop,MC,PY) SELECT 1,0,'货品'||i,"
                                               "'HP'||i FROM n"))
                    .ok);
        sqlite3_set_authorizer(
            looking.handle(),
            [](void *, int action, const char *a, const char *b, const char *, const char *) {
                static const QByteArrayList reads = {"schema_version", "data_version", "table_info",  "table_xinfo",
                                                     "index_list",     "index_info",   "index_xinfo", "function_list"};
                return action != SQLITE_PRAGMA || (reads.contains(QByteArray(a).toLower()) && !b) ? SQLITE_OK
                                                                                                  : SQLITE_DENY;
            },
            nullptr);
        // Counts the statements run on `looking` whose text has NOT INDEXED, the mark of a read of
        // the whole table. The answers alone would be right even if the table were read anew each
        // time; only this count tells the difference.
        int wholeReads = 0;
        sqlite3_trace_v2(
            looking.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *n, void *st, void *) {
                if (std::strstr(sqlite3_sql(static_cast<sqlite3_stmt *>(st)), "NOT INDEXED"))
                    ++*static_cast<int *>(n);
                return 0;
            },
            &wholeReads);
        const QString look = typeAhead(QStringLiteral("QQSJ"));
        QCOMPARE(rows(looking, look).size(), 0);
        // The first look has to read the whole table once.
        QCOMPARE(wholeReads, 1);
        exec(writing, QStringLiteral("UPDATE ML_ZCA SET PY='QQSJ' WHERE ID=3"));
        QCOMPARE(rows(looking, look).size(), 1);
        exec(looking, QStringLiteral("UPDATE ML_ZCA SET TMF='qqsj' WHERE ID=5"));
        QCOMPARE(rows(looking, look).size(), 2);
        // Still one: the other connection's change to item 3 and the own change to item 5 were
        // both found without a second whole read.
        QCOMPARE(wholeReads, 1);
        // Taken off before wholeReads goes out of scope, since the engine, declared earlier,
        // outlives it and the callback writes through its address.
        sqlite3_trace_v2(looking.handle(), 0, nullptr, nullptr);
    }

    void changesOfAnotherConnectionAreSeen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shop.db"));
        Engine first(path);
        goods(first);
        const QString look = search(QStringLiteral("QQSJ"));
        // This first look matters although it finds nothing: the changes below then meet a
        // connection that has already looked.
        QCOMPARE(rows(first, look).size(), 0);
        Engine second(path);
        exec(second, QStringLiteral("INSERT ML_ZCA(PID,IsMJ,JGBM,MC,PY,Stop) VALUES(0,1,'007','QQ手机','QQSJ',0)"));
        // The new row has no stock; the left join keeps it, with a NULL KC.
        QCOMPARE(rows(first, look).size(), 1);
        exec(second, QStringLiteral("UPDATE ML_ZCA SET PY='QQ'"));
        QCOMPARE(rows(first, look).size(), 0);
        // a connection of another program logs nothing: its commit is seen all the same
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        tsql::registerFunctions(raw);
        QCOMPARE(sqlite3_exec(raw, "UPDATE ML_ZCA SET PY='QQSJ' WHERE ID=1", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        // Only item 1 holds QQSJ now, the others have QQ. It has two stock rows, but the join
        // takes CKID 0 alone, so it counts once.
        QCOMPARE(rows(first, look).size(), 1);
    }
};

QUELBO_TEST_MAIN_GUILESS(TestTsqlLookups)
#include "test_tsqllookups.moc"
