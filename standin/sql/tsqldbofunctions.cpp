/*
 * Implements the dbo.* scalar functions that translated queries call, as SQLite callbacks on the
 * connection. Each callback reads its arguments, usually answers NULL for a NULL one, and sets one
 * result on the context. Those that need table data run a nested query through queryValue() on the
 * same connection and often hand the answer on through resultVariant(). Dates are compared as
 * yyyymmdd integers, built by yyyymmdd(). registerDboFunctions() binds names and argument counts
 * to the callbacks, some shared by several names and told apart by their user data;
 * registerCostAtDate() then replaces two of the cost functions, so it has to come second.
 */
#include "tsqlfunctions.h"
#include "tsqlnative.h"

#include "gbk.h"
#include "pinyincode.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <cmath>

namespace tsql {
namespace {
using namespace native;

// Day 0 of the day counts fnDttoInt8() takes. fnCostPrice() counts from 1899-12-30 instead, so the
// same number means a date two days earlier there.
const QDate kBase(1900, 1, 1);

// ---- dbo.* functions of the shop server ----
QVariant queryValue(sqlite3_context *ctx, const char *sql, const QVariantList &args)
{
    // Runs on the connection that is calling the function, so it sees that connection's
    // uncommitted changes. Only the first column of the first row is returned; a statement that
    // fails to prepare, a result without rows and a stored NULL all come back as a null QVariant,
    // which callers use as the signal to fall back.
    sqlite3 *db = sqlite3_context_db_handle(ctx);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return QVariant();
    // List position i fills parameter ?(i+1). Text is bound with SQLITE_TRANSIENT because the
    // UTF-8 buffer is a temporary that is gone before the step.
    for (int i = 0; i < args.size(); ++i) {
        const QVariant &a = args[i];
        if (a.isNull())
            sqlite3_bind_null(st, i + 1);
        else if (a.typeId() == QMetaType::Double)
            sqlite3_bind_double(st, i + 1, a.toDouble());
        else if (a.typeId() == QMetaType::LongLong || a.typeId() == QMetaType::Int)
            sqlite3_bind_int64(st, i + 1, a.toLongLong());
        else
            sqlite3_bind_text(st, i + 1, a.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
    }
    QVariant r;
    if (sqlite3_step(st) == SQLITE_ROW) {
        switch (sqlite3_column_type(st, 0)) {
        case SQLITE_INTEGER:
            r = qint64(sqlite3_column_int64(st, 0));
            break;
        case SQLITE_FLOAT:
            r = sqlite3_column_double(st, 0);
            break;
        case SQLITE_NULL:
            break;
        default:
            r = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        }
    }
    sqlite3_finalize(st);
    return r;
}

void resultVariant(sqlite3_context *ctx, const QVariant &v)
{
    // Keeps numbers as numbers: the type ids tested are those queryValue() produces, and anything
    // else goes out as text.
    if (v.isNull())
        sqlite3_result_null(ctx);
    else if (v.typeId() == QMetaType::Double)
        sqlite3_result_double(ctx, v.toDouble());
    else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        sqlite3_result_int64(ctx, v.toLongLong());
    else
        resultText(ctx, v.toString());
}

qint64 yyyymmdd(const QDate &d)
{
    // 2024-03-05 gives 20240000 + 300 + 5 = 20240305, so integer order is date order and the
    // result can be compared with the RQ columns.
    return d.year() * 10000LL + d.month() * 100 + d.day();
}

void fnDttoInt8(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // 0 (or nothing) stands for now: the callers ask "has this date passed yet"
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_NULL || ((t == SQLITE_INTEGER || t == SQLITE_FLOAT) && sqlite3_value_double(argv[0]) == 0))
        return sqlite3_result_int64(ctx, yyyymmdd(now().date()));
    QDateTime d;
    // A number is days since kBase with the time as its fraction: 1.5 is 1900-01-02 12:00,
    // answered as 19000102. Rounding to whole milliseconds keeps a fraction that falls a hair
    // short of midnight from landing on the day before.
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
        d = QDateTime(kBase, QTime(0, 0)).addMSecs(qint64(std::llround(sqlite3_value_double(argv[0]) * 86400000.0)));
    else if (!dateArg(ctx, argv[0], &d))
        return;
    sqlite3_result_int64(ctx, yyyymmdd(d.date()));
}

void fnMaxVal(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A NULL loses to the other argument; the result is NULL only when both are.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_value(ctx, argv[1]);
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_value(ctx, argv[0]);
    // Compared as doubles, but the winning argument is passed on unchanged with its own type: '10'
    // against 9 answers the text '10'. On a tie the first one wins.
    sqlite3_result_value(ctx, sqlite3_value_double(argv[0]) >= sqlite3_value_double(argv[1]) ? argv[0] : argv[1]);
}

void fnMyFx(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    const double a = sqlite3_value_double(argv[0]), d = sqlite3_value_double(argv[1]);
    // The sign both numbers share, else 0: (5, 2) gives 1, (-5, -2) gives -1, (5, -2) and (0, 3)
    // give 0.
    const int sa = a > 0 ? 1 : a < 0 ? -1 : 0, sd = d > 0 ? 1 : d < 0 ? -1 : 0;
    sqlite3_result_int(ctx, sa == sd ? sa : 0);
}

void fnGetDwmc(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    // The kind picks the table and name column, whatever its case or surrounding blanks. An
    // unknown kind leaves sql null and answers NULL, as does an id without a row.
    const QString kind = argText(argv[1]).trimmed().toUpper();
    const qint64 id = sqlite3_value_int64(argv[0]);
    const char *sql = nullptr;
    if (kind == QLatin1String("CK"))
        sql = "SELECT MC FROM ML_CK WHERE ID=?1";
    else if (kind == QLatin1String("GYS") || kind == QLatin1String("WLDW") || kind == QLatin1String("KH") ||
             kind == QLatin1String("HY"))
        sql = "SELECT DWMC FROM RY_GYS WHERE ID=?1";
    else if (kind == QLatin1String("ZY") || kind == QLatin1String("RY") || kind == QLatin1String("YG"))
        sql = "SELECT XM FROM RY_ZiYuan WHERE ID=?1";
    else if (kind == QLatin1String("HP"))
        sql = "SELECT MC FROM ML_ZCA WHERE ID=?1";
    else if (kind == QLatin1String("JSZH"))
        sql = "SELECT MC FROM ML_JSZH WHERE ID=?1";
    if (!sql)
        return sqlite3_result_null(ctx);
    resultVariant(ctx, queryValue(ctx, sql, {id}));
}

void fnGetCkmc(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    resultVariant(ctx, queryValue(ctx, "SELECT MC FROM ML_CK WHERE ID=?1", {qint64(sqlite3_value_int64(argv[0]))}));
}

void fnGetPhone(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    // A run of separators counts as one and the result is joined by plain commas: "138;;139, 137"
    // with a count of 2 gives "138,139".
    static const QRegularExpression sep(QStringLiteral("[,;/，； ]+"));
    const QStringList parts = argText(argv[0]).split(sep, Qt::SkipEmptyParts);
    // The lower bound of 0 matters: mid() with a negative length would return the whole list.
    resultText(ctx, parts.mid(0, qMax(0, sqlite3_value_int(argv[1]))).join(u','));
}

void fnGetLenStr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    resultText(ctx, Gbk::cutBytes(argText(argv[0]), qMax(0, sqlite3_value_int(argv[1]))));
}

// Cost price of a goods item at a date: the last incoming cost on or before the date, else the
// goods' purchase price. Every caller passes (goods, date, ...): the quantity of Kvd_CKJ_RQ and
// the customer and price of the return variant do not change the answer.
void fnCostPrice(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Shared by names registered with two, three and four arguments, so nothing past argv[1] may
    // be read here.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const qint64 goods = sqlite3_value_int64(argv[0]);
    qint64 day = 0;
    // Inside this method the name hides the dateArg() helper that other callbacks call.
    sqlite3_value *dateArg = argv[1];
    // An integer this large is already yyyymmdd; a smaller one is a day count, as 45000 for
    // 2023-03-15.
    if (sqlite3_value_type(dateArg) == SQLITE_INTEGER && sqlite3_value_int64(dateArg) > 19000000)
        day = sqlite3_value_int64(dateArg);
    else if (sqlite3_value_type(dateArg) == SQLITE_NULL)
        day = yyyymmdd(now().date());
    else {
        QDateTime d;
        if (sqlite3_value_type(dateArg) == SQLITE_TEXT)
            parseDate(argVariant(dateArg), &d);
        else // a day count from the client's calendar (1899-12-30)
            d = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addDays(qint64(sqlite3_value_double(dateArg)));
        // Text that cannot be read as a date falls back to today instead of failing.
        day = d.isValid() ? yyyymmdd(d.date()) : yyyymmdd(now().date());
    }
    // User data is set only by registerCostAtDate(): its function then answers in place of the
    // queries below, and an empty optional is reported as the connection's error.
    if (const void *cost = sqlite3_user_data(ctx)) {
        sqlite3 *db = sqlite3_context_db_handle(ctx);
        const std::optional<double> at = reinterpret_cast<CostAtDate>(const_cast<void *>(cost))(db, goods, day);
        if (!at)
            return sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
        return sqlite3_result_double(ctx, *at);
    }
    // ID DESC decides between several incoming rows of the same day: the highest ID wins. A NULL
    // CKJ in the chosen row also leads to the purchase price, since queryValue() does not tell it
    // from no row.
    QVariant v =
        queryValue(ctx,
                   "SELECT CKJ FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND Enabled=1 AND RQ<=?2 ORDER BY RQ DESC,ID "
                   "DESC LIMIT 1",
                   {goods, day});
    if (v.isNull())
        v = queryValue(ctx, "SELECT JHJ FROM ML_ZCA WHERE ID=?1", {goods});
    sqlite3_result_double(ctx, v.isNull() ? 0.0 : v.toDouble());
}

// Pinyin initials from the shared table (the grid's filter reads the same one): letters and
// digits as they are (upper case), every Chinese character with a reading by its initial.
void fnHzToPy(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    resultText(ctx, PinYinCode::GetPinYin(argText(argv[0]), 0, 1 << 20));
}

void fnZero(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_int(ctx, 0);
}

void fnQunName(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    const qint64 crowd = sqlite3_value_int64(argv[0]), user = sqlite3_value_int64(argv[1]);
    // BZQun<>'' drops both empty and NULL values, so either one falls through to the user's NC.
    QVariant v = queryValue(ctx, "SELECT BZQun FROM ZkCrods WHERE CrdID=?1 AND UseID=?2 AND BZQun<>''", {crowd, user});
    if (v.isNull())
        v = queryValue(ctx, "SELECT NC FROM ZkUsers WHERE ID=?1", {user});
    resultVariant(ctx, v);
}

// Seconds since 1970 of a date-time (local), the stamp the messenger compares avatar times with.
void fnDateToSecond(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    QDateTime d;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    if (!dateArg(ctx, argv[0], &d))
        return;
    sqlite3_result_int64(ctx, d.toSecsSinceEpoch());
}

void fnNickOfMember(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // The first argument is not used. A NULL user is read as id 0.
    const qint64 user = sqlite3_value_int64(argv[1]);
    resultVariant(ctx, queryValue(ctx, "SELECT NC FROM ZkUsers WHERE ID=?1", {user}));
}

// Price and discount of a returned item: those of the partner's last sale of it, else the
// goods' first price at 100; answered as "price,discount".
void fnReturnPrice(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(3, argv))
        return sqlite3_result_null(ctx);
    // The day is used as it stands, without the conversions of fnCostPrice(), so it has to be a
    // yyyymmdd number.
    const qint64 goods = sqlite3_value_int64(argv[0]), day = sqlite3_value_int64(argv[1]),
                 partner = sqlite3_value_int64(argv[2]);
    const QVariant price = queryValue(ctx,
                                      "SELECT S.YDJ, S.ZKB FROM ZC_SF S INNER JOIN DANJU D ON S.DJID=D.DJID "
                                      "WHERE D.RYAID=?1 AND S.ML_ID=?2 AND S.Enabled=1 AND S.RQ<=?3 AND "
                                      "substr(S.DJID,1,2)='XS' ORDER BY S.RQ DESC, S.ID DESC LIMIT 1",
                                      {partner, goods, day});
    if (!price.isNull()) {
        // queryValue() hands back one column, so the discount takes a second query. Its filter and
        // order must stay the same as above, or price and discount could come from different
        // sales.
        const QVariant zkb =
            queryValue(ctx,
                       "SELECT S.ZKB FROM ZC_SF S INNER JOIN DANJU D ON S.DJID=D.DJID WHERE D.RYAID=?1 "
                       "AND S.ML_ID=?2 AND S.Enabled=1 AND S.RQ<=?3 AND substr(S.DJID,1,2)='XS' "
                       "ORDER BY S.RQ DESC, S.ID DESC LIMIT 1",
                       {partner, goods, day});
        return resultText(ctx, floatText(price.toDouble()) + u',' + floatText(zkb.toDouble()));
    }
    const QVariant dj1 = queryValue(ctx, "SELECT DJ1 FROM ML_ZCA WHERE ID=?1", {goods});
    resultText(ctx, floatText(dj1.toDouble()) + QStringLiteral(",100"));
}

// Slow-moving stock of a goods item in a branch: the stock beyond what went out in the last
// `days` days; the amount variant prices it at the purchase price.
void fnSlowMoving(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(4, argv))
        return sqlite3_result_null(ctx);
    // The user data is only a flag: non-null asks for the amount, null for the quantity.
    const bool amount = sqlite3_user_data(ctx) != nullptr;
    const qint64 goods = sqlite3_value_int64(argv[0]), branch = sqlite3_value_int64(argv[1]);
    const qint64 since = yyyymmdd(now().date().addDays(-sqlite3_value_int64(argv[2])));
    const double stock = sqlite3_value_double(argv[3]);
    // Branch 0 sums over all branches. The start day itself is included.
    const double out =
        queryValue(ctx,
                   "SELECT COALESCE(SUM(SL),0) FROM ZC_SF WHERE ML_ID=?1 AND (?2=0 OR CKID=?2) AND FX=-1 "
                   "AND Enabled=1 AND RQ>=?3",
                   {goods, branch, since})
            .toDouble();
    // Stock 50 with 30 gone out leaves 20, or 80 as an amount at a purchase price of 4; with 60
    // gone out the answer is 0, not -10.
    const double qty = qMax(0.0, stock - out);
    if (!amount)
        return sqlite3_result_double(ctx, qty);
    sqlite3_result_double(ctx, qty * queryValue(ctx, "SELECT JHJ FROM ML_ZCA WHERE ID=?1", {goods}).toDouble());
}

} // namespace

void registerDboFunctions(sqlite3 *db)
{
    using native::def;
    // The number is the argument count SQLite holds callers to. Functions whose code here queries
    // tables or calls now() pass false as the last argument. Engine::Private::refreshCatalog()
    // finds these functions by their dbo_ prefix, so a new one needs it too.
    def(db, "dbo_get_dttoint8", 1, fnDttoInt8, nullptr, false);
    def(db, "dbo_maxval", 2, fnMaxVal);
    def(db, "dbo_myfx", 2, fnMyFx);
    def(db, "dbo_getdwmc", 2, fnGetDwmc, nullptr, false);
    def(db, "dbo_getckmc", 1, fnGetCkmc, nullptr, false);
    def(db, "dbo_getphone", 2, fnGetPhone);
    def(db, "dbo_getlenstr", 2, fnGetLenStr);
    def(db, "dbo_kvd_ckj_rq", 3, fnCostPrice, nullptr, false);
    def(db, "dbo_kvd_cfhp_ckj", 2, fnCostPrice, nullptr, false);
    def(db, "dbo_hztopy", 1, fnHzToPy);
    def(db, "dbo_getlinezt", 1, fnZero, nullptr, false);
    def(db, "dbo_getqunbzmc", 2, fnQunName, nullptr, false);
    def(db, "dbo_getdatetosecond", 1, fnDateToSecond);
    def(db, "dbo_getncfrommid", 2, fnNickOfMember, nullptr, false);
    def(db, "dbo_kvd_xsth_ydjzkb", 3, fnReturnPrice, nullptr, false);
    def(db, "dbo_kvd_xsth_ckj", 4, fnCostPrice, nullptr, false);
    // Static because SQLite keeps the pointer for later calls; only its being non-null counts, not
    // its value.
    static const char amount = 1;
    def(db, "dbo_get_hpjysl", 4, fnSlowMoving, nullptr, false);
    def(db, "dbo_get_hpjyje", 4, fnSlowMoving, &amount, false);
}

void registerCostAtDate(sqlite3 *db, CostAtDate cost)
{
    // The function pointer travels as user data and is cast back to CostAtDate in fnCostPrice().
    // Registering the same name and argument count again replaces the earlier entry;
    // dbo_kvd_xsth_ckj is not among them and keeps using the queries.
    void *const data = reinterpret_cast<void *>(cost);
    native::def(db, "dbo_kvd_ckj_rq", 3, fnCostPrice, data, false);
    native::def(db, "dbo_kvd_cfhp_ckj", 2, fnCostPrice, data, false);
}

} // namespace tsql
