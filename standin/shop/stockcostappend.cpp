// The append path of the stock cost: new movement rows after every row of an item are settled
// from the item's kept totals (incoming and outgoing quantities, running value, latest date) and
// the values stored on its rows, seeking only the rows they touch: the receipts that hold the
// stock they take, the sales a return follows, the receipt an overflow is priced at.
#include "stockcostappend.h"

#include "stockcost.h"
#include "textfmt.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>

namespace StockCostAppend {

namespace {

// Reads and writes that fail throw, and fail the settle with their reason.
using StockCost::headersFollowLines;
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
    QString prefix, djid;
    int fx = 0;
    double sl = 0, ckj = 0, lunxu = 0, ljje = 0;
    double ydj = 0, zkb = 100, dj = 0, je = 0;
    qint64 rqf = 0, branch = 0, bakId = 0;
    bool mark = false;
    bool priced = false; // writes its prices too
    bool costed = false;
};

// Thrown where only the full recompute gives the item's costs.
struct NeedsFull {};

using Key = StockCost::Place;

bool differs(double a, double b)
{
    return std::abs(a - b) > 1e-9;
}

bool appendFailed(const tsql::ExecResult &r, QString *error)
{
    if (r.ok)
        return false;
    if (error)
        *error = r.error;
    return true;
}

bool isReturn(const QString &prefix)
{
    return prefix == QLatin1String("TH");
}
bool isTransfer(const QString &prefix)
{
    return prefix == QLatin1String("DB");
}
bool pricedAtCost(const QString &prefix)
{
    return prefix == QLatin1String("BS") || prefix == QLatin1String("BY");
}

class Appender
{
public:
    // Ends: each branch's running ends (incoming, outgoing) with this settle's rows.
    Appender(tsql::Engine &e, qint64 goods, const QSet<qint64> &pending,
             const QHash<qint64, QPair<double, double>> &ends)
        : m_e(e), m_goods(goods), m_pending(pending), m_ends(ends)
    {
    }

    // The newest incoming row before the row of Key in the running order, the branch's own first,
    // then any branch's, as the full recompute falls back to when an outgoing row takes nothing;
    // returns left out unless anyPrefix. With none before it, the newest of the item, which later
    // receipts change.
    double fallback(const Key &key, qint64 branch, bool anyPrefix)
    {
        const QString returns = anyPrefix ? QString() : QStringLiteral(" AND substr(DJID,1,2)<>'TH'");
        for (const bool before : {true, false})
            for (const char *side : {"CKID=?2", "CKID<>?2"}) {
                const QList<QVariantList> newest =
                    before ? StockCost::rowsNear(m_e,
                                                 QStringLiteral("SELECT CKJ,ID,DJID FROM ZC_SF WHERE ML_ID=?1 AND "
                                                                "FX=1 AND %1%2 AND %3 ORDER BY %4")
                                                     .arg(QLatin1String(side), returns),
                                                 {m_goods, branch}, key, true, 1)
                           : rowsOf(m_e.execNative(
                                 QStringLiteral("SELECT CKJ,ID,DJID FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND %1%2 ORDER "
                                                "BY COALESCE(RQF,RQ) DESC,COALESCE(IDF,ID) DESC,ID DESC LIMIT 1")
                                     .arg(QLatin1String(side), returns),
                                 {m_goods, branch}));
                if (newest.isEmpty())
                    continue;
                const qint64 id = newest.first().value(1).toLongLong();
                if (m_pending.contains(id) && !m_costed.contains(id))
                    throw NeedsFull{};
                m_fellBack = m_fellBack || !before;
                // the full recompute's passes read a return at its cost of the first pass
                if (anyPrefix && isReturn(newest.first().value(2).toString().left(2).toUpper()))
                    return returnCost(id, true);
                return newest.first().value(0).toDouble();
            }
        m_fellBack = true;
        return 0.0;
    }

    struct Held {
        qint64 id;
        QString prefix;
        double lunxu, sl, ckj;
        double end() const { return lunxu + sl; }
    };

    // The incoming rows of Branch from the one holding position At, in running order, up to the
    // first receipt (not a return or transfer) that reaches At+Qty: as far as either pass takes.
    QList<Held> holding(qint64 branch, double at, double qty)
    {
        QList<Held> out;
        // past the end of the branch's receipts nothing holds it: a shop selling what it never
        // booked in asks this of every line
        if (const auto end = m_ends.constFind(branch); end != m_ends.cend() && at > end->first + 1e-9)
            return out;
        double lastLx = -1.0;
        qint64 lastId = -1;
        // pages grow: the first receipt or two hold what most rows take, and a page is read whole
        int page = 4;
        for (bool first = true;; first = false, page = std::min(page * 2, 64)) {
            // the first page from the row holding At (none: from the start), the next from the last
            const QList<QVariantList> rows = rowsOf(
                first ? m_e.execNative(
                            QStringLiteral("SELECT LunXu,SL,CKJ,ID,DJID FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND CKID=?3 "
                                           "AND LunXu>=COALESCE((SELECT LunXu FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND "
                                           "CKID=?3 AND LunXu<=?2 ORDER BY LunXu DESC LIMIT 1),-1) ORDER BY LunXu,ID "
                                           "LIMIT ?4"),
                            {m_goods, at, branch, page})
                      : m_e.execNative(
                            QStringLiteral("SELECT LunXu,SL,CKJ,ID,DJID FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND CKID=?5 "
                                           "AND LunXu>=?2 AND (LunXu>?2 OR ID>?3) ORDER BY LunXu,ID LIMIT ?4"),
                            {m_goods, lastLx, lastId, page, branch}));
            for (const QVariantList &v : rows) {
                Held h{v.value(3).toLongLong(), v.value(4).toString().left(2).toUpper(), v.value(0).toDouble(),
                       v.value(1).toDouble(), v.value(2).toDouble()};
                lastLx = h.lunxu;
                lastId = h.id;
                if (!(h.end() > at))
                    continue;
                // a row of this settle not yet costed: only the full recompute orders them
                if (m_pending.contains(h.id) && !m_costed.contains(h.id))
                    throw NeedsFull{};
                out << h;
                if (h.end() >= at + qty && !isReturn(h.prefix) && !isTransfer(h.prefix))
                    return out;
            }
            if (rows.size() < page)
                return out;
        }
    }

    // The cost of an outgoing row at At for Qty as the full recompute's first pass takes it:
    // returns and transfer receipts are passed over (Met says one was there).
    double firstPass(const Key &key, qint64 branch, double at, double qty, bool *met, bool *shortOf = nullptr)
    {
        AppendTaking t;
        double pos = at;
        *met = false;
        for (const Held &h : holding(branch, at, qty)) {
            if (t.qty >= qty)
                break;
            if (isReturn(h.prefix) || isTransfer(h.prefix)) {
                *met = true;
                continue;
            }
            const double q = std::min(h.end() - pos, qty - t.qty);
            if (q > 0)
                t.add(q, h.ckj);
            pos = h.end();
        }
        if (shortOf)
            *shortOf = t.qty < qty - 1e-9;
        return t.any() ? t.average() : fallback(key, branch, false);
    }

    // Its cost in the second pass: every row it meets, a return at its cost of the first pass.
    double secondPass(const Key &key, qint64 branch, double at, double qty, bool *shortOf)
    {
        AppendTaking t;
        double pos = at;
        for (const Held &h : holding(branch, at, qty)) {
            if (t.qty >= qty)
                break;
            const double q = std::min(h.end() - pos, qty - t.qty);
            if (q > 0)
                t.add(q, isReturn(h.prefix) ? returnCost(h.id, true) : h.ckj);
            pos = h.end();
        }
        *shortOf = t.qty < qty - 1e-9;
        return t.any() ? t.average() : fallback(key, branch, true);
    }

    // A return's cost from the partner's sales before it, newest first, each giving at most its
    // own quantity; in the first pass a sale that met a return or transfer counts at its own first
    // cost. A return without such sales is left to the full recompute.
    double returnCost(qint64 id, bool firstOfPass)
    {
        const QString key = QStringLiteral("%1/%2").arg(id).arg(firstOfPass);
        if (m_returnCosts.contains(key))
            return m_returnCosts.value(key);
        const QList<QVariantList> self = rowsOf(m_e.execNative(
            QStringLiteral("SELECT COALESCE(S.RQF,S.RQ),S.SL,D.RYAID FROM ZC_SF S JOIN DANJU D ON D.DJID=S.DJID "
                           "WHERE S.ID=?1"),
            {id}));
        if (self.isEmpty())
            throw NeedsFull{};
        const qint64 rqf = self.first().value(0).toLongLong();
        const double want = self.first().value(1).toDouble();
        const qint64 partner = self.first().value(2).toLongLong();
        AppendTaking t;
        const int page = 16;
        for (qint64 offset = 0; t.qty < want; offset += page) {
            const QList<QVariantList> sales = rowsOf(m_e.execNative(
                QStringLiteral("SELECT S.SL,S.CKJ,S.JSCKJBZ,S.LunXu,S.CKID,COALESCE(S.RQF,S.RQ),COALESCE(S.IDF,S.ID),"
                               "S.ID FROM ZC_SF S JOIN DANJU D ON D.DJID=S.DJID "
                               "WHERE S.ML_ID=?1 AND S.FX=-1 AND S.Enabled=1 AND substr(S.DJID,1,2)='XS' AND "
                               "D.RYAID=?2 AND (COALESCE(S.RQF,S.RQ)<?3 OR (COALESCE(S.RQF,S.RQ)=?3 AND S.ID<?4)) "
                               "ORDER BY COALESCE(S.RQF,S.RQ) DESC,COALESCE(S.IDF,S.ID) DESC,S.ID DESC LIMIT ?5 "
                               "OFFSET ?6"),
                {m_goods, partner, rqf, id, page, offset}));
            for (const QVariantList &s : sales) {
                if (t.qty >= want)
                    break;
                double cost = s.value(1).toDouble();
                if (firstOfPass && s.value(2).toInt() != 0) {
                    bool met = false;
                    cost = firstPass({s.value(5).toLongLong(), s.value(6).toLongLong(), s.value(7).toLongLong()},
                                     s.value(4).toLongLong(), s.value(3).toDouble(), s.value(0).toDouble(), &met);
                }
                t.add(std::min(s.value(0).toDouble(), want - t.qty), cost);
            }
            if (sales.size() < page)
                break;
        }
        if (!t.any())
            throw NeedsFull{};
        m_returnCosts.insert(key, t.average());
        return t.average();
    }

    // What the branch's newest receipt before a row cost; none: nothing.
    std::optional<double> ownBefore(const NewRow &r)
    {
        const QList<QVariantList> own = StockCost::rowsNear(
            m_e,
            QStringLiteral(
                "SELECT CKJ FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND CKID=?2 AND Enabled=1 AND %1 ORDER BY %2"),
            {m_goods, r.branch}, {r.rqf, r.id, r.id}, true, 1);
        if (own.isEmpty())
            return std::nullopt;
        return own.first().value(0).toDouble();
    }

    void costed(qint64 id) { m_costed.insert(id); }
    // a row fell back to a receipt after it for want of its own: later receipts change it
    bool fellBack() const { return m_fellBack; }

private:
    tsql::Engine &m_e;
    qint64 m_goods;
    const QSet<qint64> &m_pending;
    const QHash<qint64, QPair<double, double>> &m_ends;
    QSet<qint64> m_costed;
    QHash<QString, double> m_returnCosts;
    bool m_fellBack = false;
};

// Valuing the stock reads every receipt up to this date.
constexpr qint64 kLastDate = 99991231;

// Whole cents, to the rounding the stock value is kept at: sums of them do not round otherwise
// in another order.
bool wholeCents(double v)
{
    return std::abs(v * 100.0 - std::round(v * 100.0)) < 1e-4;
}

// A branch's stock value after rows that only appended to it, from the value it had before: its
// stock is the newest units of its own receipts (positions From..End of its incoming sequence),
// so the receipts of this settle (worth Added) join at the end and its outgoing rows drop the
// oldest, the units from From to To. Reads only the receipts holding those. None where the stock
// is owed or reaches past the branch's receipts, or an amount is not whole cents: the value is
// then read from the newest receipts down as before.
std::optional<double> appendedValue(tsql::Engine &e, qint64 goods, qint64 branch, QPair<double, double> was,
                                    double wasEnd, double stock1, double end, double added)
{
    const auto [stock0, value0] = was;
    if (stock0 < 0 || stock1 < 0 || stock0 > wasEnd + 1e-9 || stock1 > end + 1e-9 || !wholeCents(value0) ||
        !wholeCents(added))
        return std::nullopt;
    const double from = wasEnd - stock0, to = end - stock1;
    double dropped = 0, taken = 0;
    if (to > from + 1e-9) {
        for (const QVariantList &v : rowsOf(e.execNative(
                 QStringLiteral("SELECT LunXu,SL,CKJ FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND CKID=?2 AND LunXu<?4 AND "
                                "LunXu>=COALESCE((SELECT LunXu FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND CKID=?2 AND "
                                "LunXu<=?3 ORDER BY LunXu DESC LIMIT 1),-1) ORDER BY LunXu,ID"),
                 {goods, branch, from, to}))) {
            const double at = v.value(0).toDouble();
            const double q = std::min(at + v.value(1).toDouble(), to) - std::max(at, from);
            if (q <= 0)
                continue;
            const double piece = q * v.value(2).toDouble();
            if (!wholeCents(piece))
                return std::nullopt;
            dropped += piece;
            taken += q;
        }
        if (differs(taken, to - from))
            return std::nullopt;
    } else if (to < from - 1e-9) {
        return std::nullopt;
    }
    return value0 + added - dropped;
}

// The running ends of each branch and the running value just before the row of key (Rq, Idf, Id):
// what the rows before it left, read from the last of each.
bool endsBefore(tsql::Engine &e, qint64 goods, const Key &key, QHash<qint64, QPair<double, double>> &ends,
                double *value)
{
    for (auto it = ends.begin(); it != ends.end(); ++it)
        for (const int fx : {1, -1}) {
            const QList<QVariantList> last = StockCost::rowsNear(
                e, QStringLiteral("SELECT LunXu+SL FROM ZC_SF WHERE ML_ID=?1 AND FX=?2 AND CKID=?3 AND %1 ORDER BY %2"),
                {goods, fx, it.key()}, key, true, 1);
            (fx == 1 ? it->first : it->second) = last.isEmpty() ? 0.0 : last.first().value(0).toDouble();
        }
    const QList<QVariantList> run = StockCost::rowsNear(
        e, QStringLiteral("SELECT LJJE FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND %1 ORDER BY %2"), {goods}, key, true, 1);
    *value = run.isEmpty() ? 0.0 : run.first().value(0).toDouble();
    for (const QPair<double, double> &end : std::as_const(ends))
        if (end.second > end.first + 1e-9)
            return false;
    return true;
}

Result settleRows(tsql::Engine &e, qint64 goods, bool changed, QString *error)
{
    // the item's totals, with a row for each of its branches (none: one row without them)
    const QList<QVariantList> kept = rowsOf(e.execNative(
        QStringLiteral("SELECT P.InAll,P.OutAll,P.RunJE,P.MaxRq,P.LookAhead,B.ML_ID,B.CKID,B.InAll,B.OutAll,B.Open1Rq,"
                       "B.Open1Idf,B.Open1Id,B.Open2Rq,B.Open2Idf,B.Open2Id FROM main.standin_plain P LEFT JOIN "
                       "main.standin_plain_branch B ON B.ML_ID=P.ML_ID WHERE P.ML_ID=?1"),
        {goods}));
    if (kept.isEmpty())
        return Result::Full;
    double inAll = kept.first().value(0).toDouble(), outAll = kept.first().value(1).toDouble();
    double value = kept.first().value(2).toDouble();
    qint64 maxRq = kept.first().value(3).toLongLong();
    // 1: a return was costed from later rows; 2: a row from the newest receipt of the item
    const int lookAhead = kept.first().value(4).toInt();
    // each branch runs its own sequence; its first outgoing row that took less than it wanted in
    // the first pass and in its final cost: any receipt after it is taken by it (the first pass
    // passes over returns and transfers)
    QHash<qint64, QPair<double, double>> ends;
    QHash<qint64, std::array<std::optional<Key>, 2>> open;
    for (const QVariantList &v : kept) {
        if (v.value(5).isNull())
            continue;
        const qint64 branch = v.value(6).toLongLong();
        ends.insert(branch, {v.value(7).toDouble(), v.value(8).toDouble()});
        for (int k = 0; k < 2; ++k)
            if (!v.value(9 + 3 * k).isNull())
                open[branch][size_t(k)] = Key{v.value(9 + 3 * k).toLongLong(), v.value(10 + 3 * k).toLongLong(),
                                              v.value(11 + 3 * k).toLongLong()};
    }
    // what the file keeps, to write back only the branches that moved
    const QHash<qint64, QPair<double, double>> keptEnds = ends;
    const QHash<qint64, std::array<std::optional<Key>, 2>> keptOpen = open;
    // a receipt in a branch reaches its first row short of the first pass, or, a return's or a
    // transfer's (which the first pass passes over), its first row short in its final cost
    std::optional<Key> from;
    const auto reaches = [&](qint64 branch, const QString &prefix) {
        const std::optional<Key> k = open.value(branch)[isReturn(prefix) || isTransfer(prefix) ? 1 : 0];
        if (k && (!from || *k < *from))
            from = k;
    };
    // from the few new rows to the table: a pass over the item's rows grows with its history
    static const char kFresh[] =
        "SELECT S.ID,S.DJID,S.FX,S.SL,COALESCE(S.RQF,S.RQ),S.IDF,S.Enabled,S.CKJ,S.CKID,S.BakID FROM "
        "temp.standin_new N CROSS JOIN ZC_SF S ON S.ID=N.ID WHERE S.ML_ID=?1 ORDER BY "
        "COALESCE(S.RQF,S.RQ),COALESCE(S.IDF,S.ID),S.ID";
    QList<QVariantList> fresh;
    if (!changed) {
        fresh = rowsOf(e.execNative(QString::fromLatin1(kFresh), {goods}));
        if (fresh.isEmpty())
            return Result::Full;
        // a row dated before others is settled with every row after it
        for (const QVariantList &v : std::as_const(fresh)) {
            changed = changed || (v.value(4).toLongLong() < maxRq && !v.value(1).toString().startsWith(u"JB"));
            if (v.value(2).toInt() == 1)
                reaches(v.value(8).toLongLong(), v.value(1).toString().left(2).toUpper());
        }
        // and a receipt that earlier rows short of stock take, with every row from the first of them
        changed = changed || from.has_value();
    }
    if (changed) {
        // rows changed, removed or put before others: every row from the earliest place touched
        // is settled again, from what the rows before it left
        const QList<QVariantList> first = rowsOf(e.execNative(
            QStringLiteral("SELECT RQ,IDF,ID FROM temp.standin_changed WHERE ML_ID=?1 UNION ALL SELECT "
                           "COALESCE(S.RQF,S.RQ),COALESCE(S.IDF,S.ID),S.ID FROM temp.standin_new N CROSS JOIN ZC_SF "
                           "S ON S.ID=N.ID WHERE S.ML_ID=?1 AND substr(S.DJID,1,2)<>'JB' ORDER BY 1,2,3 LIMIT 1"),
            {goods}));
        if (first.isEmpty())
            return Result::Full;
        for (const QVariantList &v : rowsOf(e.execNative(
                 QStringLiteral("SELECT CKID,Kind FROM temp.standin_changed WHERE ML_ID=?1 AND FX=1 UNION ALL SELECT "
                                "S.CKID,upper(substr(S.DJID,1,2)) FROM temp.standin_new N CROSS JOIN ZC_SF S ON "
                                "S.ID=N.ID WHERE S.ML_ID=?1 AND S.FX=1"),
                 {goods})))
            reaches(v.value(0).toLongLong(), v.value(1).toString());
        // a changed row the append path cannot follow
        const QList<QVariantList> odd = rowsOf(e.execNative(
            QStringLiteral("SELECT 1 FROM temp.standin_changed C CROSS JOIN ZC_SF S ON S.ID=C.ID WHERE C.ML_ID=?1 AND "
                           "(S.SL<0 OR S.FX NOT IN (-1,0,1) OR (S.FX<>0 AND S.Enabled<>1) OR (S.FX=0 AND "
                           "S.Enabled<>0 AND substr(S.DJID,1,2)<>'JB')) LIMIT 1"),
            {goods}));
        if (!odd.isEmpty())
            return Result::Full;
        const Key changedAt{first.first().value(0).toLongLong(), first.first().value(1).toLongLong(),
                            first.first().value(2).toLongLong()};
        if (!from || !(*from < changedAt))
            from = changedAt;
        const Key key = *from;
        // the rows settled again find their own shortfalls
        for (std::array<std::optional<Key>, 2> &o : open)
            for (std::optional<Key> &k : o)
                if (k && !(*k < *from))
                    k.reset();
        if (!endsBefore(e, goods, key, ends, &value))
            return Result::Full;
        fresh = StockCost::rowsNear(e,
                                    QStringLiteral("SELECT ID,DJID,FX,SL,COALESCE(RQF,RQ),IDF,Enabled,CKJ,CKID,BakID "
                                                   "FROM ZC_SF WHERE ML_ID=?1 AND FX IN (-1,0,1) AND %1 ORDER BY %2"),
                                    {goods}, key, false);
        inAll = outAll = 0;
        for (const QPair<double, double> &end : std::as_const(ends)) {
            inAll += end.first;
            outAll += end.second;
        }
    }
    QList<NewRow> rows;
    QList<qint64> reversed;
    QSet<qint64> pending;
    bool incoming = false, sold = false, bought = false;
    for (const QVariantList &v : fresh) {
        NewRow r;
        r.id = v[0].toLongLong();
        r.djid = v[1].toString();
        r.prefix = r.djid.left(2).toUpper();
        // price protections move nothing and stay out of the costs
        if (r.prefix == QLatin1String("JB"))
            continue;
        r.fx = v[2].toInt();
        sold = sold || r.prefix == QLatin1String("XS");
        bought = bought || r.prefix == QLatin1String("JH") || r.prefix == QLatin1String("QC");
        // a reversed row keeps its place but runs in no sequence
        if (changed && r.fx == 0 && v[6].toInt() == 0 && (v[5].isNull() || v[5].toLongLong() == r.id)) {
            reversed << r.id;
            continue;
        }
        r.sl = v[3].toDouble();
        r.rqf = v[4].toLongLong();
        r.ckj = v[7].toDouble();
        r.branch = v[8].toLongLong();
        r.bakId = v[9].toLongLong();
        const bool ownIdf = v[5].isNull() || v[5].toLongLong() == r.id;
        // a row without a branch (written by a clerk's own statement) runs in no branch's sequence
        if (v[6].toInt() != 1 || (r.fx != 1 && r.fx != -1) || r.sl < 0 || (r.fx == -1 && r.sl <= 0) || v[8].isNull() ||
            (r.rqf < maxRq && !changed) || !ownIdf)
            return Result::Full;
        // kinds the append path knows; any other is left to the full recompute
        static const QStringList known = {QStringLiteral("XS"), QStringLiteral("JH"), QStringLiteral("QC"),
                                          QStringLiteral("TH"), QStringLiteral("FH"), QStringLiteral("DB"),
                                          QStringLiteral("BS"), QStringLiteral("BY"), QStringLiteral("ZC"),
                                          QStringLiteral("JF")};
        if (!known.contains(r.prefix))
            return Result::Full;
        incoming = incoming || r.fx == 1;
        pending.insert(r.id);
        rows << r;
    }
    // a return costed from later sales or from the latest purchase follows these
    if (((lookAhead & 1) && (sold || bought)) || ((lookAhead & 2) && incoming))
        return Result::Full;
    for (const qint64 id : std::as_const(reversed))
        if (appendFailed(e.execNative(QStringLiteral("UPDATE ZC_SF SET RQF=COALESCE(RQF,RQ),IDF=ID,LunXu=0,JSCKJBZ=0,LJJE=0 "
                                                     "WHERE ID=?1"),
                                      {id}),
                         error))
            return Result::Failed;
    if (rows.isEmpty() && !changed)
        return Result::Done;

    // the running sequence, then the costs in sequence order
    for (NewRow &r : rows) {
        QPair<double, double> &end = ends[r.branch];
        double &at = r.fx == 1 ? end.first : end.second;
        r.lunxu = at;
        at += r.sl;
        (r.fx == 1 ? inAll : outAll) += r.sl;
        maxRq = std::max(maxRq, r.rqf);
        // a receipt's place is read by the rows after it; an outgoing row's is written with its cost
        if (r.fx == 1 &&
            appendFailed(
                e.execNative(QStringLiteral("UPDATE ZC_SF SET RQF=?2,IDF=?1,LunXu=?3 WHERE ID=?1"), {r.id, r.rqf, r.lunxu}),
                error))
            return Result::Failed;
    }
    // outgoing rows that reach past their branch's receipts while receipts come in this settle
    for (const NewRow &r : rows)
        if (r.fx == -1 && incoming && r.lunxu + r.sl > ends.value(r.branch).first + 1e-9)
            return Result::Full;

    Appender a(e, goods, pending, ends);
    QHash<qint64, const NewRow *> senders;
    bool purchased = false;
    double purchaseCost = 0;
    QSet<QString> repriced;
    try {
        for (NewRow &r : rows) {
            if (r.fx == -1) {
                bool met = false, short1 = false, short2 = false;
                const Key key{r.rqf, r.id, r.id};
                const double first = a.firstPass(key, r.branch, r.lunxu, r.sl, &met, &short1);
                r.mark = met;
                r.ckj = met ? a.secondPass(key, r.branch, r.lunxu, r.sl, &short2) : first;
                std::array<std::optional<Key>, 2> &o = open[r.branch];
                if (short1 && !o[0])
                    o[0] = key;
                if ((met ? short2 : short1) && !o[1])
                    o[1] = key;
                if (isTransfer(r.prefix) || pricedAtCost(r.prefix)) {
                    // transfers keep the first cost as their price; losses are entered at their cost
                    const double price = isTransfer(r.prefix) ? first : r.ckj;
                    r.ydj = r.dj = price;
                    r.zkb = 100;
                    r.je = TextFmt::roundCents(r.sl * price);
                    r.priced = true;
                    senders.insert(r.id, &r);
                }
            } else if (isTransfer(r.prefix)) {
                const NewRow *from = senders.value(r.bakId);
                if (!from)
                    throw NeedsFull{};
                r.ckj = from->ckj;
                r.ydj = r.dj = from->ydj;
                r.zkb = 100;
                r.je = TextFmt::roundCents(r.sl * from->ydj);
                r.priced = true;
            } else if (isReturn(r.prefix)) {
                r.ckj = a.returnCost(r.id, false);
            } else if (r.prefix == QLatin1String("BY")) {
                r.ckj = a.ownBefore(r).value_or(r.ckj);
                r.ydj = r.dj = r.ckj;
                r.zkb = 100;
                r.je = TextFmt::roundCents(r.sl * r.ckj);
                r.priced = true;
            }
            if (r.fx == 1) {
                value += r.sl * r.ckj;
                r.ljje = value;
                if (r.prefix == QLatin1String("JH") || r.prefix == QLatin1String("QC")) {
                    purchased = true;
                    purchaseCost = r.ckj;
                }
            }
            // written at once: the rows after it in this settle read it
            const tsql::ExecResult w =
                r.priced ? e.execNative(QStringLiteral("UPDATE ZC_SF SET CKJ=?2,LJJE=?3,JSCKJBZ=?4,YDJ=?5,ZKB=?6,DJ=?7,"
                                                       "JE=?8,RQF=?9,IDF=?1,LunXu=?10 WHERE ID=?1"),
                                        {r.id, r.ckj, r.ljje, r.mark ? 1 : 0, r.ydj, r.zkb, r.dj, r.je, r.rqf, r.lunxu})
                         : e.execNative(QStringLiteral("UPDATE ZC_SF SET CKJ=?2,LJJE=?3,JSCKJBZ=?4,RQF=?5,IDF=?1,"
                                                       "LunXu=?6 WHERE ID=?1"),
                                        {r.id, r.ckj, r.ljje, r.mark ? 1 : 0, r.rqf, r.lunxu});
            if (appendFailed(w, error))
                return Result::Failed;
            a.costed(r.id);
            if (pricedAtCost(r.prefix))
                repriced.insert(r.djid);
        }
    } catch (const NeedsFull &) {
        return Result::Full;
    }
    headersFollowLines(e, repriced);
    if (changed && bought) {
        // the purchase price follows the newest purchase left
        const QList<QVariantList> newest = rowsOf(e.execNative(
            QStringLiteral("SELECT CKJ FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND Enabled=1 AND substr(DJID,1,2) IN "
                           "('JH','QC') ORDER BY COALESCE(RQF,RQ) DESC,COALESCE(IDF,ID) DESC,ID DESC LIMIT 1"),
            {goods}));
        purchased = !newest.isEmpty();
        purchaseCost = newest.value(0).value(0).toDouble();
    }
    if (purchased)
        must(e, QStringLiteral("UPDATE ML_ZCA SET JHJ=?2 WHERE ID=?1"), {goods, purchaseCost});

    // the stock kept of each branch (0: all) and its value
    QHash<qint64, QPair<double, double>> stock;
    // the rows are written back by their row ids: the lookup by goods and branch is done here once
    QHash<qint64, QList<qint64>> stockRows;
    for (const QVariantList &v :
         rowsOf(e.execNative(QStringLiteral("SELECT CKID,KC,JE,rowid FROM ML_CKKC WHERE ML_ID=?1"), {goods}))) {
        stock.insert(v.value(0).toLongLong(), {v.value(1).toDouble(), v.value(2).toDouble()});
        stockRows[v.value(0).toLongLong()] << v.value(3).toLongLong();
    }
    QHash<qint64, double> kc;
    for (auto it = stock.cbegin(); it != stock.cend(); ++it)
        kc.insert(it.key(), it->first);
    QSet<qint64> moved; // branches whose receipts or stock changed
    QHash<qint64, double> added; // what this settle's receipts of each branch are worth
    if (changed) {
        // the stock each branch holds now
        for (auto it = kc.begin(); it != kc.end(); ++it)
            it.value() = 0;
        for (auto it = ends.cbegin(); it != ends.cend(); ++it) {
            kc[it.key()] += it->first - it->second;
            kc[0] += it->first - it->second;
            moved.insert(it.key());
        }
    } else {
        for (const NewRow &r : rows) {
            if (r.fx == 1)
                added[r.branch] += r.sl * r.ckj;
            kc[r.branch] += r.sl * r.fx;
            kc[0] += r.sl * r.fx;
            moved.insert(r.branch);
        }
    }
    // every branch's value follows its own newest receipts, and another branch's where it holds
    // more than it received or owes without receipts of its own; all branches (CKID 0) are their sum
    double all = 0;
    QHash<qint64, double> je;
    for (auto it = kc.cbegin(); it != kc.cend(); ++it) {
        if (it.key() == 0)
            continue;
        const double received = ends.value(it.key()).first;
        const bool others = it.value() < 0 ? received <= 0 : it.value() > received + 1e-9;
        const auto kept = stock.constFind(it.key());
        std::optional<double> value;
        if (kept != stock.cend() && !moved.contains(it.key()) && !others && !differs(kept->first, it.value()))
            value = kept->second;
        else if (const auto wasEnd = keptEnds.constFind(it.key());
                 !changed && kept != stock.cend() && wasEnd != keptEnds.cend() && !others)
            value =
                appendedValue(e, goods, it.key(), *kept, wasEnd->first, it.value(), received, added.value(it.key()));
        if (!value)
            value = StockCost::branchStockValue(e, goods, it.key(), it.value(), kLastDate);
        value = std::round(*value * 1e6) / 1e6;
        je.insert(it.key(), *value);
        all += *value;
    }
    je.insert(0, std::round(all * 1e6) / 1e6);
    for (auto it = kc.cbegin(); it != kc.cend(); ++it) {
        const auto kept = stock.constFind(it.key());
        if (kept != stock.cend() && !differs(kept->first, it.value()) && !differs(kept->second, je.value(it.key())))
            continue;
        if (kept == stock.cend()) {
            if (appendFailed(e.execNative(QStringLiteral("INSERT INTO ML_CKKC(ML_ID,CKID,KC,JE) VALUES(?1,?2,?3,?4)"),
                                          {goods, it.key(), it.value(), je.value(it.key())}),
                             error))
                return Result::Failed;
            continue;
        }
        for (const qint64 row : stockRows.value(it.key()))
            if (appendFailed(e.execNative(QStringLiteral("UPDATE ML_CKKC SET KC=?2,JE=?3 WHERE rowid=?1"),
                                          {row, it.value(), je.value(it.key())}),
                             error))
                return Result::Failed;
    }
    must(e,
         QStringLiteral("UPDATE main.standin_plain SET InAll=?2,OutAll=?3,RunJE=?4,MaxRq=?5,LookAhead=LookAhead|?6 "
                        "WHERE ML_ID=?1"),
         {goods, inAll, outAll, value, maxRq, a.fellBack() ? 2 : 0});
    const auto samePlace = [](const std::optional<Key> &a, const std::optional<Key> &b) {
        return a.has_value() == b.has_value() && (!a || (!(*a < *b) && !(*b < *a)));
    };
    for (auto it = ends.cbegin(); it != ends.cend(); ++it) {
        const std::array<std::optional<Key>, 2> first = open.value(it.key());
        const std::array<std::optional<Key>, 2> was = keptOpen.value(it.key());
        const auto kept = keptEnds.constFind(it.key());
        if (kept != keptEnds.cend() && !differs(kept->first, it->first) && !differs(kept->second, it->second) &&
            samePlace(first[0], was[0]) && samePlace(first[1], was[1]))
            continue;
        StockCost::keepBranch(e, goods, it.key(), it->first, it->second, first);
    }
    return Result::Done;
}

} // namespace

Result settle(tsql::Engine &e, qint64 goods, bool changed, QString *error)
{
    // the append path may give up after writing the sequence: the full recompute then runs over
    // the item from a savepoint's start
    must(e, QStringLiteral("SAVEPOINT standin_append"));
    const Result r = settleRows(e, goods, changed, error);
    if (r == Result::Full)
        must(e, QStringLiteral("ROLLBACK TO standin_append"));
    must(e, QStringLiteral("RELEASE standin_append"));
    return r;
}

} // namespace StockCostAppend
