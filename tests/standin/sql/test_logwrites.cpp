// The servers' connections hand a transaction's log frames to the file in one write. What a
// commit reports must still be what the files hold: a committed transaction is in the log on
// disk when COMMIT returns (another connection reads it, and so does a copy of the files as a
// crash would leave them), frames of a transaction rolled back are never read as committed, and
// a full disk fails the COMMIT that could not be written.
#include "tsqlengine.h"

#include "fulldisk.h"
#include "testmain.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using tsql::Engine;
using tsql::ExecResult;

namespace {

// Rows and bytes of table T as a connection of SQLite's own files reads them; -1 when it cannot.
QPair<qint64, qint64> countOf(const QString &path)
{
    sqlite3 *db = nullptr;
    QPair<qint64, qint64> out{-1, -1};
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*), COALESCE(sum(length(B)),0) FROM T", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            out = {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1)};
        sqlite3_finalize(st);
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK ||
            sqlite3_step(st) != SQLITE_ROW ||
            qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "ok") != 0)
            out = {-1, -1};
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// The database and its log copied while the writer still has them open, as a crash leaves them
// (the log's index is not copied: it is built again from the log).
QPair<qint64, qint64> countAfterACrash(const QString &path, const QString &into)
{
    const QString copy = QDir(into).filePath(QStringLiteral("crash.db"));
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-wal"));
    QFile::remove(copy + QStringLiteral("-shm"));
    if (!QFile::copy(path, copy) || !QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")))
        return {-1, -1};
    return countOf(copy);
}

bool run(Engine &e, const QString &sql)
{
    const ExecResult r = e.execNative(sql);
    if (!r.ok)
        qWarning("%s: %s", qPrintable(sql), qPrintable(r.error));
    return r.ok;
}

} // namespace

class TestLogWrites : public QObject
{
    Q_OBJECT

private slots:
    void committedIsInTheLog_data()
    {
        QTest::addColumn<int>("synchronous");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cacheSize");
        // one page; more than one write of the layer below (128 KiB); more than is held at once
        // (4 MiB); a cache so small that the transaction's pages go to the log before COMMIT
        QTest::newRow("off, one row") << 0 << 1 << 2000;
        QTest::newRow("full, one row") << 2 << 1 << 2000;
        QTest::newRow("off, 300 KiB") << 0 << 300 << 2000;
        QTest::newRow("full, 300 KiB") << 2 << 300 << 2000;
        QTest::newRow("normal, 6 MiB") << 1 << 6000 << 2000;
        QTest::newRow("off, spilled") << 0 << 600 << 10;
    }
    void committedIsInTheLog()
    {
        QFETCH(int, synchronous);
        QFETCH(int, rows);
        QFETCH(int, cacheSize);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.db"));
        Engine e(path, false);
        QVERIFY(run(e, QStringLiteral("PRAGMA journal_mode=WAL")));
        QVERIFY(run(e, QStringLiteral("PRAGMA synchronous=%1").arg(synchronous)));
        QVERIFY(run(e, QStringLiteral("PRAGMA cache_size=%1").arg(cacheSize)));
        // no checkpoint: the rows are read from the log
        QVERIFY(run(e, QStringLiteral("PRAGMA wal_autocheckpoint=0")));
        QVERIFY(run(e, QStringLiteral("CREATE TABLE T(ID INTEGER PRIMARY KEY, B BLOB)")));
        qint64 total = 0, bytes = 0;
        for (int round = 0; round < 2; ++round) {
            QVERIFY(run(e, QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY(run(e, QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I+1 FROM N WHERE I<%1) "
                                          "INSERT INTO T(B) SELECT randomblob(1000+I%7) FROM N")
                               .arg(rows)));
            QVERIFY(run(e, QStringLiteral("COMMIT")));
            for (int i = 1; i <= rows; ++i)
                bytes += 1000 + i % 7;
            total += rows;
            const QPair<qint64, qint64> expected{total, bytes};
            QCOMPARE(countOf(path), expected);
            QCOMPARE(countAfterACrash(path, dir.path()), expected);
        }
        // a transaction rolled back after its pages went to the log, then a small one committed
        QVERIFY(run(e, QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(run(e, QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I+1 FROM N WHERE I<%1) "
                                      "INSERT INTO T(B) SELECT randomblob(1000) FROM N")
                           .arg(rows)));
        QVERIFY(run(e, QStringLiteral("ROLLBACK")));
        QVERIFY(run(e, QStringLiteral("INSERT INTO T(B) VALUES(zeroblob(10))")));
        const QPair<qint64, qint64> expected{total + 1, bytes + 10};
        QCOMPARE(countOf(path), expected);
        QCOMPARE(countAfterACrash(path, dir.path()), expected);
    }

    // The commit that finds the disk full fails, and nothing of it is read afterwards.
    void fullDiskFailsTheCommit()
    {
        FullDisk disk;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("full.db"));
        Engine e(path, false);
        QVERIFY(run(e, QStringLiteral("PRAGMA journal_mode=WAL")));
        QVERIFY(run(e, QStringLiteral("CREATE TABLE T(ID INTEGER PRIMARY KEY, B BLOB)")));
        disk.setFull(true);
        QVERIFY(run(e, QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(run(e, QStringLiteral("INSERT INTO T(B) VALUES(randomblob(50000))")));
        const ExecResult commit = e.commit();
        QVERIFY(!commit.ok);
        QCOMPARE(commit.error, tsql::diskFullText());
        e.rollback();
        disk.setFull(false);
        QCOMPARE(countOf(path), (QPair<qint64, qint64>{0, 0}));
        QVERIFY(run(e, QStringLiteral("INSERT INTO T(B) VALUES(zeroblob(7))")));
        QCOMPARE(countOf(path), (QPair<qint64, qint64>{1, 7}));
        QCOMPARE(countAfterACrash(path, dir.path()), (QPair<qint64, qint64>{1, 7}));
    }
};

QUELBO_TEST_MAIN_GUILESS(TestLogWrites)
#include "test_logwrites.moc"
