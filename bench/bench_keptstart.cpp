// The messenger's start with 10,000 rows kept unopened (a group never opened) for the account and
// as many for another account of the machine: reading the account's kept rows from the local
// database and putting them into the message centre. Against the obvious way in the same run: the
// kept table without an index on the account and without a bound, every row read and shown.
#include "localdb.h"
#include "msgsboxunit.h"

#include <QApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
constexpr int kRows = 10000;
constexpr qint64 kAccount = 20001;

// The file as a build without the bound left it: the same rows, no index.
bool fillOldFile(const QString &path)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("keptfill"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        ok = ok &&
             q.exec(QStringLiteral(
                 "CREATE TABLE MsgKept(Seq INTEGER PRIMARY KEY AUTOINCREMENT,UID INT NOT NULL,ID INTEGER,Token TEXT,"
                 "XXLB INT,CKLB INT,FYID INT,CKID INT,ZQID INT,FYXM TEXT,FYSJ TEXT,MSG TEXT,FYDT DATETIME)")) &&
             db.transaction();
        q.prepare(QStringLiteral("INSERT INTO MsgKept(UID,ID,Token,XXLB,CKLB,FYID,CKID,FYXM,FYSJ,MSG,FYDT) "
                                 "VALUES(?,?,?,1,1,?,?,?,?,?,?)"));
        for (int i = 0; ok && i < 2 * kRows; ++i) {
            // the two accounts' rows interleaved, as fetches of both over time leave them
            const qint64 uid = i % 2 ? kAccount + 1 : kAccount;
            q.bindValue(0, uid);
            q.bindValue(1, i + 1);
            q.bindValue(2, QStringLiteral("tok%1").arg(i));
            q.bindValue(3, 20000 + i % 50);
            q.bindValue(4, uid == kAccount ? 30001 : 30002);
            q.bindValue(5, QStringLiteral("群友%1").arg(i % 50));
            q.bindValue(6, QStringLiteral("06月01日 10:00:00"));
            q.bindValue(7, QStringLiteral("<p>群里的第%1条消息</p>").arg(i));
            q.bindValue(8, QDateTime(QDate(2026, 6, 1), QTime(10, 0)));
            ok = q.exec();
        }
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("keptfill"));
    return ok;
}

struct Files {
    QTemporaryDir dir;
    QString oldPath, newPath;
    Files()
    {
        oldPath = dir.filePath(QStringLiteral("old.mdb"));
        newPath = dir.filePath(QStringLiteral("new.mdb"));
        fillOldFile(oldPath);
        QFile::copy(oldPath, newPath);
        TLocalDb db; // the upgrade, once
        db.Open(newPath);
    }
};
Files &files()
{
    static Files f;
    return f;
}

TMsgRecno recno(qint64 key, qint64 id, int xxlb, int cklb, int fyid, int ckid, const QString &fyxm, const QString &fysj,
                const QString &msg, int gone)
{
    TMsgRecno r;
    r.Kept = key;
    r.ID = id;
    r.XXLB = quint8(xxlb);
    r.CKLB = quint8(cklb);
    r.FYID = fyid;
    r.CKID = ckid;
    r.FYXM = fyxm;
    r.FYSJ = fysj;
    r.MSG = msg;
    r.Gone = gone;
    return r;
}

void BM_KeptStart_Bounded(benchmark::State &st)
{
    const QString path = files().newPath;
    int shown = 0;
    for (auto _ : st) {
        TLocalDb db;
        db.Open(path);
        TMsgsBoxForm box;
        for (const TKeptMsg &k : db.KeptMsgs(kAccount))
            box.AddMessage(recno(k.Key, k.ID, k.XXLB, k.CKLB, k.FYID, k.CKID, k.FYXM, k.FYSJ, k.MSG, k.Gone));
        shown = box.WaitingCount();
        benchmark::DoNotOptimize(shown);
    }
    st.counters["rows_shown"] = shown;
}

void BM_KeptStart_Obvious(benchmark::State &st)
{
    const QString path = files().oldPath;
    int shown = 0;
    for (auto _ : st) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("keptold"));
            db.setDatabaseName(path);
            db.open();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT Seq,ID,Token,XXLB,CKLB,FYID,CKID,ZQID,FYXM,FYSJ,MSG,FYDT FROM MsgKept "
                                     "WHERE UID=? ORDER BY Seq"));
            q.addBindValue(kAccount);
            q.exec();
            TMsgsBoxForm box;
            while (q.next())
                box.AddMessage(recno(q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(3).toInt(),
                                     q.value(4).toInt(), q.value(5).toInt(), q.value(6).toInt(), q.value(8).toString(),
                                     q.value(9).toString(), q.value(10).toString(), 0));
            shown = box.WaitingCount();
            benchmark::DoNotOptimize(shown);
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("keptold"));
    }
    st.counters["rows_shown"] = shown;
}
} // namespace

BENCHMARK(BM_KeptStart_Bounded)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_KeptStart_Obvious)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
