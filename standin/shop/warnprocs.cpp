/*
 * Works out two stock warnings inside SQLite, slow-moving goods and batches near expiry, and
 * offers them as SQL functions and engine procedures. Slow-moving stock is found by laying the
 * stock on hand against incoming ZC_SF lines, newest first: the SQL functions read those lines
 * through a per-thread cache, GETHPJYMX reads them afresh, and both end in slowParts. The expiry
 * procedures share query texts in which ?1 is the branch and ?2 is today, which fixes their
 * binding order. They read ML_ZCA.ZBYJ, the column install passes to the schema helper, so it must
 * exist before they are called.
 */
#include "warnprocs.h"

#include "clock.h"
#include "schemautil.h"

#include <QDate>
#include <sqlite3.h>
#include <unordered_map>
#include <vector>

namespace WarnProcs {

namespace {

const char *const kColumns[] = {
    // the warning days before a batch's expiry
    "ML_ZCA(ZBYJ INTEGER DEFAULT 0)",
};

QDate today()
{
    return Clock::now().date();
}

// V holds yyyyMMdd as a number: 20240315 splits into 2024, 3 and 15. A value that is no calendar
// date, such as 0, gives an invalid QDate, which the caller has to test.
QDate dateOf(qint64 V)
{
    return QDate(int(V / 10000), int(V / 100 % 100), int(V % 100));
}

struct Receipt {
    qint64 RQ = 0;
    double SL = 0, CKJ = 0;
};

// The slow-moving part of Stock over receipts newest first.
QList<SlowPart> slowParts(const std::vector<Receipt> &Receipts, qint64 Days, double Stock)
{
    QList<SlowPart> out;
    const QDate now = today();
    // Stock on hand is taken to come from the latest receipts. With Stock 10, Days 30 and receipts
    // of 4 (5 days old), 8 (40 days) and 20 (90 days), the loop takes 4, then 6, and stops; only
    // the 6 is reported. Stock beyond the sum of the receipts appears in no part.
    double left = Stock;
    for (const Receipt &r : Receipts) {
        if (left <= 0)
            break;
        const double take = std::min(r.SL, left);
        // A negative quantity would raise left instead of using it up, so such receipts are passed
        // over.
        if (take <= 0)
            continue;
        left -= take;
        const QDate d = dateOf(r.RQ);
        // A receipt without a valid date counts as 0 days old: it still uses up stock, but is not
        // reported for a limit of zero or more.
        const qint64 age = d.isValid() ? d.daysTo(now) : 0;
        if (age > Days)
            out << SlowPart{r.RQ, age, take, take * r.CKJ};
    }
    return out;
}

// Every goods item's receipts of a branch, read once for a whole list: the warning query asks
// for each goods row twice. Valid while the database is unchanged.
struct ReceiptCache {
    sqlite3 *Db = nullptr;
    sqlite3_int64 Changes = -1, LastLine = -1; // the connection's change count and last insert
    qint64 Branch = -1;
    std::unordered_map<qint64, std::vector<Receipt>> ByGoods;
};

const std::vector<Receipt> &receiptsOf(sqlite3 *db, qint64 goods, qint64 branch)
{
    // One cache per thread needs no lock. The reference handed out lasts only until a later call
    // on the same thread reloads the cache.
    static thread_local ReceiptCache cache;
    sqlite3_stmt *s = nullptr;
    const sqlite3_int64 lastLine = sqlite3_last_insert_rowid(db);
    const sqlite3_int64 changes = sqlite3_total_changes64(db);
    if (cache.Db != db || cache.Changes != changes || cache.LastLine != lastLine || cache.Branch != branch) {
        cache = ReceiptCache{db, changes, lastLine, branch, {}};
        s = nullptr;
        // The order puts each goods item's receipts newest first, which slowParts relies on.
        // Branch 0 reads every branch.
        if (sqlite3_prepare_v2(db,
                               "SELECT ML_ID,RQ,SL,CKJ FROM ZC_SF WHERE FX=1 AND Enabled=1 AND (?1=0 OR CKID=?1) "
                               "ORDER BY ML_ID,RQ DESC,ID DESC",
                               -1, &s, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(s, 1, branch);
            while (sqlite3_step(s) == SQLITE_ROW)
                cache.ByGoods[sqlite3_column_int64(s, 0)].push_back(
                    Receipt{sqlite3_column_int64(s, 1), sqlite3_column_double(s, 2), sqlite3_column_double(s, 3)});
        }
        sqlite3_finalize(s);
    }
    // Goods without receipts need something that outlives the call, since the result is a
    // reference.
    static const std::vector<Receipt> none;
    const auto it = cache.ByGoods.find(goods);
    return it == cache.ByGoods.end() ? none : it->second;
}

// The arguments are goods, branch, day limit and stock. A NULL in any of them gives NULL; stock of
// zero or less gives 0 without touching the receipts.
void setSlowResult(sqlite3_context *ctx, sqlite3_value **argv, bool amount)
{
    for (int i = 0; i < 4; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return sqlite3_result_null(ctx);
    double sum = 0;
    const double stock = sqlite3_value_double(argv[3]);
    if (stock > 0)
        for (const SlowPart &p : slowParts(
                 receiptsOf(sqlite3_context_db_handle(ctx), sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1])),
                 sqlite3_value_int64(argv[2]), stock))
            sum += amount ? p.JE : p.SL;
    sqlite3_result_double(ctx, sum);
}

void fnSlowQty(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    setSlowResult(ctx, argv, false);
}

void fnSlowAmount(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    setSlowResult(ctx, argv, true);
}

tsql::ExecResult answer(tsql::ExecResult r, const QStringList &Columns)
{
    // An empty but successful result still gets its column names; a failed one passes through
    // unchanged.
    if (r.ok && r.sets.isEmpty())
        r.sets << tsql::ResultSet{};
    if (r.ok && r.sets.first().columns.isEmpty())
        r.sets.first().columns = Columns;
    return r;
}

// A missing or non-numeric argument becomes 0, which the queries read as every branch where a
// branch is expected.
qint64 argInt(const QVariantList &Args, int I)
{
    return Args.value(I).toString().trimmed().toLongLong();
}

// Batches with a balance (per goods item, number and dates) in a branch.
const char kBatches[] = "SELECT P.ML_ID,P.PH,P.SCRQ,P.DQRQ,SUM(P.FX*P.SL) BAL FROM ZC_SF_PHZBQ P JOIN ZC_SF S ON "
                        "S.ID=P.SFID WHERE P.Enabled=1 AND S.Enabled=1 AND (?1=0 OR S.CKID=?1) GROUP BY P.ML_ID,P.PH,"
                        "P.SCRQ,P.DQRQ HAVING SUM(P.FX*P.SL)>0";
// Days from today (?2, 'yyyy-MM-dd') to a batch's expiry date.
const char kDaysLeft[] =
    "CAST(julianday(printf('%04d-%02d-%02d',B.DQRQ/10000,B.DQRQ/100%100,B.DQRQ%100))-julianday(?2) "
    "AS INTEGER)";

} // namespace

QList<SlowPart> slowMoving(sqlite3 *db, qint64 goods, qint64 branch, qint64 days, double stock)
{
    std::vector<Receipt> receipts;
    if (stock <= 0)
        return {};
    sqlite3_stmt *s = nullptr;
    // Filter and order must stay in step with receiptsOf, or the detail rows no longer add up to
    // the totals of the SQL functions.
    if (sqlite3_prepare_v2(db,
                           "SELECT RQ,SL,CKJ FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND Enabled=1 AND (?2=0 OR CKID=?2) "
                           "ORDER BY RQ DESC,ID DESC",
                           -1, &s, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(s, 1, goods);
        sqlite3_bind_int64(s, 2, branch);
        while (sqlite3_step(s) == SQLITE_ROW)
            receipts.push_back(
                Receipt{sqlite3_column_int64(s, 0), sqlite3_column_double(s, 1), sqlite3_column_double(s, 2)});
    }
    sqlite3_finalize(s);
    return slowParts(receipts, days, stock);
}

bool install(tsql::Engine &engine, QString *error)
{
    return SchemaUtil::ensure(engine, kColumns, int(std::size(kColumns)), error);
}

void registerProcedures(tsql::Engine &engine)
{
    sqlite3 *db = engine.handle();
    // Not flagged deterministic, because the result changes with the date and the ZC_SF rows.
    sqlite3_create_function_v2(db, "dbo_GET_HPJYSL", 4, SQLITE_UTF8, nullptr, fnSlowQty, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "dbo_GET_HPJYJE", 4, SQLITE_UTF8, nullptr, fnSlowAmount, nullptr, nullptr, nullptr);
    engine.registerProcedure(
        QStringLiteral("GETHPJYMX"), [](tsql::Engine &e, const QVariantList &a, const QVariantMap &) {
            tsql::ExecResult r;
            tsql::ResultSet set;
            set.columns = QStringList{"RQ", "TS", "SL", "JE"};
            for (const SlowPart &p :
                 slowMoving(e.handle(), argInt(a, 0), argInt(a, 1), argInt(a, 2), a.value(3).toDouble()))
                set.rows << QVariantList{p.RQ, p.TS, p.SL, p.JE};
            r.sets << set;
            return r;
        });
    engine.registerProcedure(
        QStringLiteral("HP_ZBQ_BJ"), [](tsql::Engine &e, const QVariantList &a, const QVariantMap &) {
            const QString key = a.value(1).toString().trimmed();
            // A batch expiring 20240310 has 9 days left on 2024-03-01, so it is listed with ZBYJ
            // 10 but not with 8; expired batches count as well. A DQRQ of 0 makes the day count
            // NULL and drops the batch. Both placeholders are filled in one arg call; a further
            // chained one could mistake the %100 in kDaysLeft for a placeholder.
            return answer(
                e.execNative(QStringLiteral("SELECT G.TM,G.MC,G.GG,G.DW,G.ZBYJ,SUM(B.BAL) SL,G.ID ML_ID FROM(%1)B "
                                            "JOIN ML_ZCA G ON G.ID=B.ML_ID WHERE %2<=IFNULL(G.ZBYJ,0) AND "
                                            "(?3='' OR instr(upper(IFNULL(G.TM,'')),upper(?3))>0 OR "
                                            "instr(upper(IFNULL(G.MC,'')),upper(?3))>0 OR "
                                            "instr(upper(IFNULL(G.GG,'')),upper(?3))>0) GROUP BY G.ID ORDER BY G.ID")
                                 .arg(QLatin1String(kBatches), QLatin1String(kDaysLeft)),
                             {argInt(a, 0), today().toString(Qt::ISODate), key}),
                {"TM", "MC", "GG", "DW", "ZBYJ", "SL", "ML_ID"});
        });
    engine.registerProcedure(QStringLiteral("HP_ZBQ_BJMX"), [](tsql::Engine &e, const QVariantList &a,
                                                               const QVariantMap &) {
        // The caller sends goods before branch, but the branch is bound first because kBatches
        // expects it as ?1. DQTS turns negative once a batch has expired.
        return answer(e.execNative(QStringLiteral("SELECT G.TM,G.MC,G.GG,G.DW,B.PH,B.BAL SL,B.DQRQ,%2 DQTS FROM(%1)B "
                                                  "JOIN ML_ZCA G ON G.ID=B.ML_ID WHERE B.ML_ID=?3 AND "
                                                  "%2<=IFNULL(G.ZBYJ,0) ORDER BY B.DQRQ,B.PH")
                                       .arg(QLatin1String(kBatches), QLatin1String(kDaysLeft)),
                                   {argInt(a, 1), today().toString(Qt::ISODate), argInt(a, 0)}),
                      {"TM", "MC", "GG", "DW", "PH", "SL", "DQRQ", "DQTS"});
    });
    engine.registerProcedure(
        QStringLiteral("GET_PH_ZBQ"), [](tsql::Engine &e, const QVariantList &a, const QVariantMap &) {
            // Movements before the start date form QC, later ones up to the end date split into
            // QJJH and QJCH. With 10 received before the start, then 5 in and 3 out, QM is 12.
            // Batches that come to zero are listed too.
            return answer(
                e.execNative(
                    QStringLiteral(
                        "SELECT ML_ID,TM,MC,GG,DW,PH,SCRQ,DQRQ,QC,QJJH,QJCH,QC+QJJH-QJCH QM FROM(SELECT P.ML_ID,G.TM,"
                        "G.MC,G.GG,G.DW,P.PH,P.SCRQ,P.DQRQ,SUM(CASE WHEN S.RQ<?1 THEN P.FX*P.SL ELSE 0 END) QC,"
                        "SUM(CASE WHEN S.RQ>=?1 AND P.FX=1 THEN P.SL ELSE 0 END) QJJH,SUM(CASE WHEN S.RQ>=?1 AND "
                        "P.FX=-1 THEN P.SL ELSE 0 END) QJCH FROM ZC_SF_PHZBQ P JOIN ZC_SF S ON S.ID=P.SFID JOIN "
                        "ML_ZCA G ON G.ID=P.ML_ID WHERE P.Enabled=1 AND S.Enabled=1 AND S.RQ<=?2 AND (?3=0 OR "
                        "S.CKID=?3) GROUP BY P.ML_ID,P.PH,P.SCRQ,P.DQRQ) ORDER BY ML_ID,PH,SCRQ,DQRQ"),
                    {argInt(a, 0), argInt(a, 1), argInt(a, 2)}),
                {"ML_ID", "TM", "MC", "GG", "DW", "PH", "SCRQ", "DQRQ", "QC", "QJJH", "QJCH", "QM"});
        });
}

} // namespace WarnProcs
