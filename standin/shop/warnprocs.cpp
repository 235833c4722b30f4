#include "warnprocs.h"

#include "clock.h"
#include "schemautil.h"

#include <QDate>
#include <sqlite3.h>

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

QDate dateOf(qint64 V)
{
    return QDate(int(V / 10000), int(V / 100 % 100), int(V % 100));
}

void setSlowResult(sqlite3_context *ctx, sqlite3_value **argv, bool amount)
{
    for (int i = 0; i < 4; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return sqlite3_result_null(ctx);
    double sum = 0;
    for (const SlowPart &p :
         slowMoving(sqlite3_context_db_handle(ctx), sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]),
                    sqlite3_value_int64(argv[2]), sqlite3_value_double(argv[3])))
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
    if (r.ok && r.sets.isEmpty())
        r.sets << tsql::ResultSet{};
    if (r.ok && r.sets.first().columns.isEmpty())
        r.sets.first().columns = Columns;
    return r;
}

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
    QList<SlowPart> out;
    if (stock <= 0)
        return out;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT RQ,SL,CKJ FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND Enabled=1 AND (?2=0 OR CKID=?2) "
                           "ORDER BY RQ DESC,ID DESC",
                           -1, &s, nullptr) != SQLITE_OK)
        return out;
    sqlite3_bind_int64(s, 1, goods);
    sqlite3_bind_int64(s, 2, branch);
    const QDate now = today();
    double left = stock;
    while (left > 0 && sqlite3_step(s) == SQLITE_ROW) {
        const qint64 rq = sqlite3_column_int64(s, 0);
        const double take = std::min(sqlite3_column_double(s, 1), left);
        if (take <= 0)
            continue;
        left -= take;
        const qint64 age = dateOf(rq).isValid() ? dateOf(rq).daysTo(now) : 0;
        if (age > days)
            out << SlowPart{rq, age, take, take * sqlite3_column_double(s, 2)};
    }
    sqlite3_finalize(s);
    return out;
}

bool install(tsql::Engine &engine, QString *error)
{
    if (!SchemaUtil::ensure(engine, kColumns, int(std::size(kColumns)), error))
        return false;
    sqlite3 *db = engine.handle();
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
        return answer(e.execNative(QStringLiteral("SELECT G.TM,G.MC,G.GG,G.DW,B.PH,B.BAL SL,B.DQRQ,%2 DQTS FROM(%1)B "
                                                  "JOIN ML_ZCA G ON G.ID=B.ML_ID WHERE B.ML_ID=?3 AND "
                                                  "%2<=IFNULL(G.ZBYJ,0) ORDER BY B.DQRQ,B.PH")
                                       .arg(QLatin1String(kBatches), QLatin1String(kDaysLeft)),
                                   {argInt(a, 1), today().toString(Qt::ISODate), argInt(a, 0)}),
                      {"TM", "MC", "GG", "DW", "PH", "SL", "DQRQ", "DQTS"});
    });
    engine.registerProcedure(
        QStringLiteral("GET_PH_ZBQ"), [](tsql::Engine &e, const QVariantList &a, const QVariantMap &) {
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
    return true;
}

} // namespace WarnProcs
