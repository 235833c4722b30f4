// The append path of the stock cost: new movement rows after every row of a plain item are
// settled from the item's kept totals (incoming and outgoing quantities, running value, latest
// date) and the running values on its rows, seeking only the rows they touch.
#include "stockcostappend.h"

#include "stockcost.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace StockCostAppend {

namespace {

// Reads and writes that fail throw, and fail the settle with their reason.
using StockCost::must;
using StockCost::rowsOf;

// What an outgoing row takes, averaged and cast to two decimals as the full recompute does.
struct AppendTaking {
    double qty = 0, value = 0;
    void add(double q, double price)
    {
        qty += q;
        value += q * price;
    }
    bool any() const { return qty > 0; }
    double average() const { return std::round(value / qty * 100.0) / 100.0; }
};

struct NewRow {
    qint64 id = 0;
    QString prefix;
    int fx = 0;
    double sl = 0, ckj = 0, lunxu = 0, ljje = 0;
    qint64 rqf = 0, branch = 0;
};

bool appendFailed(const tsql::ExecResult &r, QString *error)
{
    if (r.ok)
        return false;
    if (error)
        *error = r.error;
    return true;
}

// The cost of an outgoing row of Branch at position At for Qty: the branch's incoming rows from
// the one holding At on, as the full recompute takes them; none to take: the cost of the branch's
// newest incoming row, else of any branch's.
double takeIncoming(tsql::Engine &e, qint64 goods, qint64 Branch, double At, double Qty)
{
    const QList<QVariantList> start = rowsOf(
        e.execNative(QStringLiteral("SELECT LunXu FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND CKID=?3 AND LunXu<=?2 ORDER "
                                    "BY LunXu DESC LIMIT 1"),
                     {goods, At, Branch}));
    AppendTaking t;
    double pos = At, lastLx = start.isEmpty() ? -1.0 : start.first().value(0).toDouble();
    qint64 lastId = -1;
    const int page = 64;
    while (t.qty < Qty) {
        const QList<QVariantList> rows = rowsOf(e.execNative(
            QStringLiteral("SELECT LunXu,SL,CKJ,ID FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND CKID=?5 AND (LunXu>?2 OR "
                           "(LunXu=?2 AND ID>?3)) ORDER BY LunXu,ID LIMIT ?4"),
            {goods, lastLx, lastId, page, Branch}));
        for (const QVariantList &v : rows) {
            const double lx = v.value(0).toDouble(), sl = v.value(1).toDouble(), end = lx + sl;
            lastLx = lx;
            lastId = v.value(3).toLongLong();
            if (!(end > At))
                continue;
            if (t.qty >= Qty)
                break;
            const double q = std::min(end - pos, Qty - t.qty);
            if (q > 0)
                t.add(q, v.value(2).toDouble());
            pos = end;
        }
        if (rows.size() < page)
            break;
    }
    if (t.any())
        return t.average();
    for (const char *side : {"CKID=?2", "CKID<>?2"}) {
        const QList<QVariantList> newest = rowsOf(e.execNative(
            QStringLiteral("SELECT CKJ FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND %1 ORDER BY COALESCE(RQF,RQ) DESC,"
                           "COALESCE(IDF,ID) DESC,ID DESC LIMIT 1")
                .arg(QLatin1String(side)),
            {goods, Branch}));
        if (!newest.isEmpty())
            return newest.first().value(0).toDouble();
    }
    return 0.0;
}

// Valuing the stock reads every receipt up to this date.
constexpr qint64 kLastDate = 99991231;

} // namespace

Result settle(tsql::Engine &e, qint64 goods, QString *error)
{
    const QList<QVariantList> kept = rowsOf(e.execNative(
        QStringLiteral("SELECT InAll,OutAll,RunJE,MaxRq FROM temp.standin_plain WHERE ML_ID=?1"), {goods}));
    if (kept.isEmpty())
        return Result::Full;
    double inAll = kept.first().value(0).toDouble(), outAll = kept.first().value(1).toDouble();
    double value = kept.first().value(2).toDouble();
    qint64 maxRq = kept.first().value(3).toLongLong();
    // each branch runs its own sequence
    QHash<qint64, QPair<double, double>> ends;
    for (const QVariantList &v : rowsOf(e.execNative(
             QStringLiteral("SELECT CKID,InAll,OutAll FROM temp.standin_plain_branch WHERE ML_ID=?1"), {goods})))
        ends.insert(v.value(0).toLongLong(), {v.value(1).toDouble(), v.value(2).toDouble()});
    bool oversold = false;
    for (const QPair<double, double> &end : std::as_const(ends))
        oversold = oversold || end.second > end.first + 1e-9;
    const tsql::ExecResult q = e.execNative(
        // from the few new rows to the table: a pass over the item's rows grows with its history
        QStringLiteral("SELECT S.ID,S.DJID,S.FX,S.SL,COALESCE(S.RQF,S.RQ),S.IDF,S.Enabled,S.CKJ,S.CKID FROM "
                       "temp.standin_new N CROSS JOIN ZC_SF S ON S.ID=N.ID WHERE S.ML_ID=?1 ORDER BY "
                       "COALESCE(S.RQF,S.RQ),COALESCE(S.IDF,S.ID),S.ID"),
        {goods});
    const QList<QVariantList> fresh = rowsOf(q);
    if (fresh.isEmpty())
        return Result::Full;
    QList<NewRow> rows;
    for (const QVariantList &v : fresh) {
        NewRow r;
        r.id = v[0].toLongLong();
        r.prefix = v[1].toString().left(2).toUpper();
        r.fx = v[2].toInt();
        r.sl = v[3].toDouble();
        r.rqf = v[4].toLongLong();
        r.ckj = v[7].toDouble();
        r.branch = v[8].toLongLong();
        const bool ownIdf = v[5].isNull() || v[5].toLongLong() == r.id;
        // losses and overflows are priced at the branch's cost by the full recompute
        if (r.prefix == QLatin1String("TH") || r.prefix == QLatin1String("DB") || r.prefix == QLatin1String("JB") ||
            r.prefix == QLatin1String("BS") || r.prefix == QLatin1String("BY") || v[6].toInt() != 1 ||
            (r.fx != 1 && r.fx != -1) || r.sl < 0 || (r.fx == -1 && r.sl <= 0) || r.rqf < maxRq || !ownIdf)
            return Result::Full;
        // a receipt after outgoing rows that reach past every receipt of their branch would change
        // their costs (a branch that never received takes the other branches' newest)
        if (r.fx == 1 && oversold)
            return Result::Full;
        rows << r;
    }

    bool purchased = false;
    double purchaseCost = 0;
    for (NewRow &r : rows) {
        QPair<double, double> &end = ends[r.branch];
        if (r.fx == 1) {
            r.lunxu = end.first;
            end.first += r.sl;
            inAll += r.sl;
            value += r.sl * r.ckj;
            r.ljje = value;
            if (r.prefix == QLatin1String("JH") || r.prefix == QLatin1String("QC")) {
                purchased = true;
                purchaseCost = r.ckj;
            }
        } else {
            r.lunxu = end.second;
            end.second += r.sl;
            outAll += r.sl;
        }
        maxRq = std::max(maxRq, r.rqf);
        if (appendFailed(
                e.execNative(QStringLiteral("UPDATE ZC_SF SET RQF=?2,IDF=?1,LunXu=?3,LJJE=?4,JSCKJBZ=0 WHERE ID=?1"),
                             {r.id, r.rqf, r.lunxu, r.ljje}),
                error))
            return Result::Failed;
    }
    for (const NewRow &r : rows)
        if (r.fx == -1 && appendFailed(e.execNative(QStringLiteral("UPDATE ZC_SF SET CKJ=?2 WHERE ID=?1"),
                                                    {r.id, takeIncoming(e, goods, r.branch, r.lunxu, r.sl)}),
                                       error))
            return Result::Failed;
    if (purchased)
        must(e, QStringLiteral("UPDATE ML_ZCA SET JHJ=?2 WHERE ID=?1"), {goods, purchaseCost});

    QHash<qint64, double> delta;
    for (const NewRow &r : rows) {
        delta[r.branch] += r.sl * r.fx;
        delta[0] += r.sl * r.fx;
    }
    for (auto it = delta.cbegin(); it != delta.cend(); ++it) {
        const tsql::ExecResult u = e.execNative(
            QStringLiteral("UPDATE ML_CKKC SET KC=KC+?3 WHERE ML_ID=?1 AND CKID=?2"), {goods, it.key(), it.value()});
        tsql::ExecResult w = u;
        if (u.ok && u.rowsAffected == 0)
            w = e.execNative(QStringLiteral("INSERT INTO ML_CKKC(ML_ID,CKID,KC,JE) VALUES(?1,?2,?3,0)"),
                             {goods, it.key(), it.value()});
        if (appendFailed(w, error))
            return Result::Failed;
    }
    // every branch's value follows its own newest receipts; all branches (CKID 0) are their sum
    double all = 0;
    for (const QVariantList &v :
         rowsOf(e.execNative(QStringLiteral("SELECT CKID,KC FROM ML_CKKC WHERE ML_ID=?1 AND CKID<>0"), {goods}))) {
        const double je = std::round(StockCost::branchStockValue(e, goods, v.value(0).toLongLong(),
                                                                 v.value(1).toDouble(), kLastDate) *
                                     1e6) /
                          1e6;
        all += je;
        if (appendFailed(e.execNative(QStringLiteral("UPDATE ML_CKKC SET JE=?3 WHERE ML_ID=?1 AND CKID=?2"),
                                      {goods, v.value(0), je}),
                         error))
            return Result::Failed;
    }
    if (appendFailed(e.execNative(QStringLiteral("UPDATE ML_CKKC SET JE=?2 WHERE ML_ID=?1 AND CKID=0"),
                                  {goods, std::round(all * 1e6) / 1e6}),
                     error))
        return Result::Failed;
    must(e, QStringLiteral("UPDATE temp.standin_plain SET InAll=?2,OutAll=?3,RunJE=?4,MaxRq=?5 WHERE ML_ID=?1"),
         {goods, inAll, outAll, value, maxRq});
    for (auto it = ends.cbegin(); it != ends.cend(); ++it)
        must(e,
             QStringLiteral("INSERT OR REPLACE INTO temp.standin_plain_branch(ML_ID,CKID,InAll,OutAll) "
                            "VALUES(?1,?2,?3,?4)"),
             {goods, it.key(), it->first, it->second});
    return Result::Done;
}

} // namespace StockCostAppend
