#include "stockreport.h"

#include "stockcost.h"
#include "textfmt.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace StockReport {

namespace {

// Each line is found by its goods or its document through these; the narrower ones that every post
// also had to write are gone. No index holds a line's cost: a change early in an item moves the
// shop's average, and with it the cost of every later line that goes out.
const char kObjects[] = R"SQL(
DROP INDEX IF EXISTS ZC_SF_Report;
DROP INDEX IF EXISTS ZC_SF_Report_Value;
DROP INDEX IF EXISTS ZC_SF_Report_Cost;
CREATE INDEX IF NOT EXISTS ZC_SF_Goods_Branch ON ZC_SF(ML_ID,CKID,RQ);
CREATE INDEX IF NOT EXISTS ZC_SF_Line ON ZC_SF(DJID,CKID,ML_ID);
DROP INDEX IF EXISTS ZC_SF_Booked;
CREATE INDEX IF NOT EXISTS ZC_SF_Difference ON ZC_SF(ML_ID,CKID,RQ,TZJE) WHERE TZJE<>0 AND Enabled=1;
DROP INDEX IF EXISTS ZC_SF_MLID;
DROP INDEX IF EXISTS ZC_SF_DJID;
)SQL";

const QStringList &columns()
{
    static const QStringList c = {QStringLiteral("ID"),  QStringLiteral("TM"),  QStringLiteral("MC"),
                                  QStringLiteral("GG"),  QStringLiteral("DW"),  QStringLiteral("SL0"),
                                  QStringLiteral("JE0"), QStringLiteral("SL1"), QStringLiteral("JE1"),
                                  QStringLiteral("SL2"), QStringLiteral("JE2"), QStringLiteral("SL3"),
                                  QStringLiteral("JE3")};
    return c;
}

struct Args {
    QVariantList positional;
    QVariantMap named;
    QVariant at(int i, const char *name) const
    {
        return positional.size() > i ? positional[i] : named.value(QLatin1String(name));
    }
    qint64 num(int i, const char *name) const { return at(i, name).toLongLong(); }
};

tsql::ExecResult failed(const QString &why)
{
    tsql::ExecResult r;
    r.ok = false;
    r.error = why;
    return r;
}

bool nonZero(const QVariant &v)
{
    return !v.isNull() && std::abs(v.toDouble()) > 1e-9;
}

// Every non-empty row: one of SL0, SL1, SL2, JE0, JE1, JE3 is not 0 (SL3 and JE2 are not tested).
bool isEmptyRow(const QVariantList &row)
{
    for (int i : {5, 7, 9, 6, 8, 12})
        if (nonZero(row.value(i)))
            return false;
    return true;
}

// The eight sums of one goods item, in cents; a sum without a row in its span stays null. A row is
// worth its quantity at its cost price, the value it moved; what a receipt paid beyond the value of
// stock carried forward owed (its TZJE) is worth that alone. A branch's opening and closing value
// is its quantity at the shop's average then (branchValues).
struct Sums {
    double q[4] = {0, 0, 0, 0};
    qint64 c[4] = {0, 0, 0, 0};
    bool any[4] = {false, false, false, false}; // opening, received, issued, closing

    void add(qint64 rq, int fx, double sl, double ckj, double je, qint64 begin, qint64 end)
    {
        const double q = fx * sl;
        const qint64 value = fx == 0 ? 0 : TextFmt::toCents(sl == 0 ? fx * je : q * ckj);
        const auto to = [&](int at, double qty, qint64 cents) {
            this->q[at] += qty;
            c[at] += cents;
            any[at] = true;
        };
        if (rq < begin)
            to(0, q, value);
        if (rq >= begin && rq <= end) {
            if (fx == 1)
                to(1, q, value);
            else if (fx == -1)
                to(2, -q, -value);
        }
        if (rq <= end)
            to(3, q, value);
    }
    double v(int i) const { return i % 2 == 0 ? q[i / 2] : double(c[i / 2]) / 100.0; }
    QVariantList row() const
    {
        QVariantList out;
        for (int i = 0; i < 8; ++i)
            out << (any[i / 2] ? QVariant(v(i)) : QVariant());
        return out;
    }
};

// One pass over the movement rows (of the goods in Ids, or all): the sums per goods item.
bool movementSums(tsql::Engine &e, const QString &ids, qint64 begin, qint64 end, qint64 branch,
                  QHash<qint64, Sums> &out, QString *error)
{
    QStringList where;
    if (branch != 0)
        where << QStringLiteral("CKID=%1").arg(branch);
    if (!ids.isNull())
        where << QStringLiteral("ML_ID IN (%1)").arg(ids);
    const QString terms = where.join(QStringLiteral(" AND "));
    QString sql = QStringLiteral("SELECT ML_ID,RQ,FX,SL,CKJ,0 FROM ZC_SF") +
                  (terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms) +
                  QStringLiteral(" UNION ALL SELECT ML_ID,RQ,CASE WHEN TZJE>0 THEN 1 ELSE -1 END,0,0,abs(TZJE) FROM "
                                 "ZC_SF WHERE TZJE<>0 AND Enabled=1") +
                  (terms.isEmpty() ? QString() : QStringLiteral(" AND ") + terms);
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(e.handle(), text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(e.handle()));
        return false;
    }
    qint64 last = std::numeric_limits<qint64>::min();
    Sums *current = nullptr;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(st, 0);
        if (!current || id != last) {
            current = &out[id];
            last = id;
        }
        // the receipts' differences come again from the second arm with their amounts
        current->add(sqlite3_column_int64(st, 1), sqlite3_column_int(st, 2), sqlite3_column_double(st, 3),
                     sqlite3_column_double(st, 4), sqlite3_column_double(st, 5), begin, end);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(e.handle()));
        return false;
    }
    return true;
}

// A branch's opening and closing values of a goods item: its quantity at the shop's average then,
// as the stock value reads it; the whole shop's are its rows' sums. Throws StockCost::Failure.
void branchValues(tsql::Engine &e, qint64 id, qint64 branch, qint64 begin, qint64 end, Sums &sums)
{
    if (branch == 0)
        return;
    if (sums.any[0])
        sums.c[0] = StockCost::heldAt(e, id, branch, begin - 1).cents;
    if (sums.any[3])
        sums.c[3] = StockCost::heldAt(e, id, branch, end).cents;
}

// Goods rows (ID,TM,MC,GG,DW) joined with their sums; wholeList reads every movement row once.
tsql::ExecResult report(tsql::Engine &e, const QList<QVariantList> &goods, qint64 begin, qint64 end, qint64 branch,
                        bool hide, bool wholeList, bool valueAtNewCost)
{
    tsql::ExecResult out;
    tsql::ResultSet set;
    set.columns = columns();
    QHash<qint64, Sums> sums;
    if (!goods.isEmpty()) {
        QString ids;
        if (!wholeList) {
            QStringList list;
            for (const QVariantList &g : goods)
                list << QString::number(g.value(0).toLongLong());
            ids = list.join(u',');
        }
        sums.reserve(wholeList ? goods.size() : goods.size() * 2);
        QString error;
        if (!movementSums(e, ids, begin, end, branch, sums, &error))
            return failed(error);
    }
    static const Sums none;
    for (const QVariantList &g : goods) {
        const qint64 id = g.value(0).toLongLong();
        QVariantList row = g.mid(0, 5);
        Sums own = sums.value(id, none);
        try {
            branchValues(e, id, branch, begin, end, own);
        } catch (const StockCost::Failure &f) {
            return failed(f.error);
        }
        row << own.row();
        // the closing value as the stock value reads it, never null
        if (valueAtNewCost) {
            try {
                row[12] = StockCost::stockValue(e, id, branch, end);
            } catch (const StockCost::Failure &f) {
                return failed(f.error);
            }
        }
        if (hide && isEmptyRow(row))
            continue;
        set.rows << row;
    }
    out.sets << set;
    return out;
}

QList<QVariantList> goodsRows(tsql::Engine &e, const QString &where, const QVariantList &params, QString *error,
                              const QString &limit = QString())
{
    const tsql::ExecResult r = e.execNative(
        QStringLiteral("SELECT ID,TM,MC,GG,DW FROM ML_ZCA WHERE IsMJ=1%1 ORDER BY ID%2").arg(where, limit), params);
    if (!r.ok && error)
        *error = r.error;
    return r.sets.value(0).rows;
}

tsql::ExecResult hpkcMx(tsql::Engine &e, const Args &a)
{
    const qint64 page = std::max<qint64>(1, a.num(0, "@phm"));
    qint64 len = a.num(1, "@plen");
    if (len <= 0)
        len = 35;
    const qint64 begin = a.num(2, "@bgrq"), end = a.num(3, "@edrq"), branch = a.num(4, "@ckid");
    const bool hide = a.num(5, "@hide0") != 0;
    QString error;
    // XH numbers the goods by id: a page is a run of ids, read from the key alone
    const QList<QVariantList> goods =
        hide ? goodsRows(e, QString(), {}, &error)
             : goodsRows(e, QString(), {len, (page - 1) * len}, &error, QStringLiteral(" LIMIT ?1 OFFSET ?2"));
    if (!error.isEmpty())
        return failed(error);
    return report(e, goods, begin, end, branch, hide, hide, false);
}

tsql::ExecResult hpkcMxTj(tsql::Engine &e, const Args &a)
{
    const qint64 kind = a.num(0, "@lx");
    const qint64 begin = a.num(1, "@bgrq"), end = a.num(2, "@edrq"), branch = a.num(3, "@ckid");
    const QString value = a.at(4, "@tj").toString().left(50);
    const bool hide = a.num(5, "@hide0") != 0;
    QString error;
    QList<QVariantList> goods;
    if (kind == 0)
        goods = goodsRows(e, QStringLiteral(" AND ID=?1"), {value.trimmed().toLongLong()}, &error);
    else if (kind == 1)
        goods = goodsRows(e,
                          QStringLiteral(" AND (TM LIKE '%'||?1||'%' OR MC LIKE '%'||?1||'%' OR GG LIKE '%'||?1||'%' "
                                         "OR PY LIKE '%'||?1||'%')"),
                          {value}, &error);
    else if (kind == 2)
        goods = goodsRows(e, QStringLiteral(" AND JGBM LIKE (SELECT JGBM FROM ML_ZCA WHERE ID=?1)||'%'"),
                          {value.trimmed().toLongLong()}, &error);
    else
        return tsql::ExecResult(); // no result set
    if (!error.isEmpty())
        return failed(error);
    return report(e, goods, begin, end, branch, hide, false, true);
}

tsql::ExecResult hpkcMxSum(tsql::Engine &e, const Args &a)
{
    const qint64 begin = a.num(0, "@bgrq"), end = a.num(1, "@edrq"), branch = a.num(2, "@ckid");
    // the column totals of HPKC_MX: every goods item of the list, its nulls counted as 0
    QHash<qint64, Sums> sums;
    QString error;
    if (!movementSums(e, QString(), begin, end, branch, sums, &error))
        return failed(error);
    const tsql::ExecResult goods = e.execNative(QStringLiteral("SELECT ID FROM ML_ZCA WHERE IsMJ=1"));
    if (!goods.ok)
        return failed(goods.error);
    Sums total;
    for (const QVariantList &g : goods.sets.value(0).rows) {
        const auto it = sums.find(g.value(0).toLongLong());
        if (it == sums.end())
            continue;
        try {
            branchValues(e, it.key(), branch, begin, end, *it);
        } catch (const StockCost::Failure &f) {
            return failed(f.error);
        }
        for (int i = 0; i < 4; ++i) {
            total.q[i] += it->q[i];
            total.c[i] += it->c[i];
        }
    }
    tsql::ExecResult out;
    tsql::ResultSet set;
    set.columns = columns().mid(5);
    QVariantList row;
    for (int i = 0; i < 8; ++i)
        row << total.v(i);
    set.rows << row;
    out.sets << set;
    return out;
}

} // namespace

bool closing(tsql::Engine &engine, qint64 branch, QList<Closing> &out, QString *error)
{
    QString why;
    const QList<QVariantList> goods = goodsRows(engine, QString(), {}, &why);
    const tsql::ExecResult r =
        why.isEmpty() ? report(engine, goods, 0, 99991231, branch, true, true, false) : failed(why);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return false;
    }
    for (const QVariantList &row : r.sets.value(0).rows)
        if (nonZero(row.value(11)) || nonZero(row.value(12)))
            out << Closing{row.value(0).toLongLong(), row.value(11).toDouble(), row.value(12).toDouble()};
    return true;
}

bool install(tsql::Engine &engine, QString *error)
{
    const tsql::ExecResult r = engine.execNative(QString::fromUtf8(kObjects));
    if (!r.ok) {
        if (error)
            *error = r.error;
        return false;
    }
    registerProcedures(engine);
    return true;
}

void registerProcedures(tsql::Engine &engine)
{
    engine.registerProcedure(QStringLiteral("HPKC_MX"),
                             [](tsql::Engine &e, const QVariantList &p, const QVariantMap &n) {
                                 return hpkcMx(e, Args{p, n});
                             });
    engine.registerProcedure(QStringLiteral("HPKC_MX_TJ"),
                             [](tsql::Engine &e, const QVariantList &p, const QVariantMap &n) {
                                 return hpkcMxTj(e, Args{p, n});
                             });
    engine.registerProcedure(QStringLiteral("HPKC_MX_SUM"),
                             [](tsql::Engine &e, const QVariantList &p, const QVariantMap &n) {
                                 return hpkcMxSum(e, Args{p, n});
                             });
}

} // namespace StockReport
