#include "stockcost.h"

#include "schemautil.h"
#include "stockcostappend.h"
#include "stockcostrows.h"
#include "textfmt.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace StockCost {

QList<QVariantList> rowsOf(const tsql::ExecResult &r)
{
    if (!r.ok)
        throw Failure{r.error};
    return r.sets.isEmpty() ? QList<QVariantList>() : r.sets.first().rows;
}

tsql::ExecResult must(tsql::Engine &engine, const QString &sql, const QVariantList &params)
{
    tsql::ExecResult r = engine.execNative(sql, params);
    if (!r.ok)
        throw Failure{r.error};
    return r;
}

void headersFollowLines(tsql::Engine &engine, const QSet<QString> &repriced)
{
    for (const QString &number : repriced) {
        // the lines are in cents; their float sum is brought back to cents
        const double sum = TextFmt::roundCents(
            rowsOf(engine.execNative(
                       QStringLiteral("SELECT COALESCE(SUM(JE),0) FROM ZC_SF WHERE DJID=?1 AND Enabled=1"), {number}))
                .value(0)
                .value(0)
                .toDouble());
        must(engine,
             QStringLiteral(
                 "UPDATE DANJU SET JE=?2,YSYFJE=CASE WHEN abs(COALESCE(YSYFJE,0)-COALESCE(JE,0))<1e-6 THEN ?2 "
                 "ELSE YSYFJE END,JEF=CASE WHEN abs(COALESCE(JEF,0)-COALESCE(JE,0))<1e-6 THEN ?2 ELSE JEF "
                 "END WHERE DJID=?1 AND Enabled=1 AND abs(COALESCE(JE,0)-?2)>1e-9"),
             {number, sum});
    }
}

namespace {

// Columns the trigger keeps on ZC_SF beyond those the client's texts name.
const char *const kColumns[] = {
    "ZC_SF(RQF INTEGER, IDF INTEGER, BakID INTEGER, LunXu REAL DEFAULT 0, JSCKJBZ INTEGER DEFAULT 0,"
    " ZRRID INTEGER DEFAULT 0, LJJE REAL DEFAULT 0)",
};

// A settle's own writes of costs and places are not marked: what it marks is cleared when it
// ends, and nothing it reads meanwhile looks for them. Set while a settle runs on this thread
// (a connection is used by one thread at a time).
thread_local bool t_settling = false;

void settling(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_int(ctx, t_settling ? 1 : 0);
}

struct Settling {
    const bool was = t_settling;
    Settling() { t_settling = true; }
    ~Settling() { t_settling = was; }
};

// Marking runs in temporary triggers so that the stand-in's own schema stays plain. An insert
// keeps its row id: rows that only append to an item are settled without reading the item again.
// Any other change marks the item for the full recompute (Other).
const char kMarking[] = R"SQL(
CREATE TEMP TABLE IF NOT EXISTS standin_moved(ML_ID INTEGER PRIMARY KEY, Other INTEGER DEFAULT 0);
CREATE TEMP TABLE IF NOT EXISTS standin_new(ID INTEGER PRIMARY KEY);
CREATE TEMP TABLE IF NOT EXISTS standin_changed(ML_ID INTEGER, RQ INTEGER, IDF INTEGER, ID INTEGER, CKID INTEGER,
  FX INTEGER, Kind TEXT);
CREATE TEMP TRIGGER IF NOT EXISTS standin_zcsf_ins AFTER INSERT ON main.ZC_SF
BEGIN INSERT OR IGNORE INTO standin_moved(ML_ID) VALUES(NEW.ML_ID); INSERT OR IGNORE INTO standin_new(ID)
VALUES(NEW.ID); END;
CREATE TEMP TRIGGER IF NOT EXISTS standin_zcsf_upd AFTER UPDATE OF ML_ID,SL,FX,Enabled,RQ,RQF,CKID,CKJ ON main.ZC_SF
WHEN NOT standin_settling()
BEGIN INSERT INTO standin_moved(ML_ID,Other) VALUES(OLD.ML_ID,1) ON CONFLICT(ML_ID) DO UPDATE SET Other=1;
INSERT INTO standin_moved(ML_ID,Other) VALUES(NEW.ML_ID,1) ON CONFLICT(ML_ID) DO UPDATE SET Other=1;
INSERT INTO standin_changed VALUES(OLD.ML_ID,COALESCE(OLD.RQF,OLD.RQ),COALESCE(OLD.IDF,OLD.ID),OLD.ID,OLD.CKID,
OLD.FX,upper(substr(OLD.DJID,1,2))),(NEW.ML_ID,COALESCE(NEW.RQF,NEW.RQ),COALESCE(NEW.IDF,NEW.ID),NEW.ID,NEW.CKID,NEW.FX,
upper(substr(NEW.DJID,1,2))); END;
CREATE TEMP TRIGGER IF NOT EXISTS standin_zcsf_del AFTER DELETE ON main.ZC_SF
BEGIN INSERT INTO standin_moved(ML_ID,Other) VALUES(OLD.ML_ID,1) ON CONFLICT(ML_ID) DO UPDATE SET Other=1;
INSERT INTO standin_changed VALUES(OLD.ML_ID,COALESCE(OLD.RQF,OLD.RQ),COALESCE(OLD.IDF,OLD.ID),OLD.ID,OLD.CKID,
OLD.FX,upper(substr(OLD.DJID,1,2))); END;
)SQL";

// What the append path keeps of each item it can follow, in the shop's file: a restart does not
// read every item again. Every change of movements bumps Moves, and a settle that leaves all it kept
// in step sets Seen to it; a file changed by anything else (Moves ahead at the start) forgets it all.
const char kKept[] = R"SQL(
CREATE TABLE IF NOT EXISTS standin_plain(ML_ID INTEGER PRIMARY KEY, InAll REAL, OutAll REAL, RunJE REAL,
  MaxRq INTEGER, LookAhead INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS standin_plain_branch(ML_ID INTEGER, CKID INTEGER, InAll REAL, OutAll REAL,
  Open1Rq INTEGER, Open1Idf INTEGER, Open1Id INTEGER, Open2Rq INTEGER, Open2Idf INTEGER, Open2Id INTEGER,
  PRIMARY KEY(ML_ID,CKID));
CREATE TABLE IF NOT EXISTS standin_plain_stamp(ID INTEGER PRIMARY KEY CHECK(ID=1), Moves INTEGER NOT NULL DEFAULT 0,
  Seen INTEGER NOT NULL DEFAULT 0);
INSERT OR IGNORE INTO standin_plain_stamp(ID) VALUES(1);
CREATE TRIGGER IF NOT EXISTS standin_plain_ins AFTER INSERT ON ZC_SF
BEGIN UPDATE OR IGNORE standin_plain_stamp SET Moves=Moves+1; END;
CREATE TRIGGER IF NOT EXISTS standin_plain_del AFTER DELETE ON ZC_SF
BEGIN UPDATE OR IGNORE standin_plain_stamp SET Moves=Moves+1; END;
CREATE TRIGGER IF NOT EXISTS standin_plain_upd AFTER UPDATE OF ML_ID,SL,FX,Enabled,RQ,CKID,DJID ON ZC_SF
BEGIN UPDATE OR IGNORE standin_plain_stamp SET Moves=Moves+1; END;
DELETE FROM standin_plain WHERE (SELECT Moves<>Seen FROM standin_plain_stamp);
DELETE FROM standin_plain_branch WHERE (SELECT Moves<>Seen FROM standin_plain_stamp);
UPDATE standin_plain_stamp SET Seen=Moves WHERE Moves<>Seen;
)SQL";

// The receipts of an item in sequence order, with what settling reads: the append path seeks its
// way in. Outgoing rows are left out: a change early in an item moves the sequence of every later
// one, which would rewrite their entries as well as the rows (an older file's index of both
// directions goes). And the movements of an item and branch newest first: valuing the stock reads
// the few receipts that hold it; and the sales of an item newest first over all branches, which a
// return is costed from.
const char kIndex[] =
    "DROP INDEX IF EXISTS ZC_SF_ML_SEQ;"
    "CREATE INDEX IF NOT EXISTS ZC_SF_In_Seq ON ZC_SF(ML_ID,FX,LunXu,RQF,IDF,RQ,SL,CKJ,Enabled,CKID,"
    "BakID,JSCKJBZ,LJJE,DJID) WHERE FX=1;"
    "CREATE INDEX IF NOT EXISTS ZC_SF_Newest ON ZC_SF(ML_ID,FX,CKID,COALESCE(RQF,RQ),COALESCE(IDF,ID));"
    "CREATE INDEX IF NOT EXISTS ZC_SF_ML_Order ON ZC_SF(ML_ID,FX,COALESCE(RQF,RQ),COALESCE(IDF,ID),ID)";

SettleMode g_mode = SettleMode::Append;

bool earlier(const Row &a, const Row &b)
{
    if (a.rqf != b.rqf)
        return a.rqf < b.rqf;
    if (a.idf != b.idf)
        return a.idf < b.idf;
    return a.id < b.id;
}

bool changed(double a, double b)
{
    return std::abs(a - b) > 1e-9;
}

double money2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// Quantity-weighted average of what was taken, cast to two decimals as the trigger does.
struct Taking {
    double qty = 0, value = 0;
    void add(double q, double price)
    {
        qty += q;
        value += q * price;
    }
    bool any() const { return qty > 0; }
    double average() const { return money2(value / qty); }
};

class GoodsCost
{
public:
    explicit GoodsCost(QList<Row> rows) : m_rows(std::move(rows))
    {
        std::sort(m_rows.begin(), m_rows.end(), earlier);
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            m_rows[i].seq = i;
        for (const Row &r : std::as_const(m_rows))
            if (r.incoming()) {
                m_inOrder[1][r.branch] << &r;
                if (r.prefix != QLatin1String("TH"))
                    m_inOrder[0][r.branch] << &r;
            }
        // the receiving rows of each transfer
        for (Row &r : m_rows)
            if (r.prefix == QLatin1String("DB") && r.incoming())
                m_receiving[r.djid] << &r;
        // each customer's sales in sequence order, which a return is costed from
        for (const Row &r : std::as_const(m_rows))
            if (r.enabled && r.prefix == QLatin1String("XS")) {
                m_salesOf[r.partner] << &r;
                m_salesInOrder = m_salesInOrder && r.idf == r.id;
            }
    }

    QList<Row> &rows() { return m_rows; }

    void run()
    {
        sequence();
        // an overflow's cost follows the receipts before it, which the passes may change: price
        // again until nothing moves (a chain of branches settles in a few rounds)
        // again until nothing moves (a chain of branches settles in a few rounds); so too when a
        // transfer's receipt moved that a row with nothing to take had fallen back to
        for (int round = 0; round < 4; ++round) {
            QList<double> received;
            m_settled.clear();
            for (const Row &r : std::as_const(m_rows))
                if (r.incoming() && r.prefix == QLatin1String("DB")) {
                    received << r.ckj;
                    m_settled.insert(r.id, r.ckj);
                }
            passes();
            bool moved = priceOverflows();
            qsizetype at = 0;
            for (const Row &r : std::as_const(m_rows))
                if (r.incoming() && r.prefix == QLatin1String("DB"))
                    moved = moved || (m_anyFallback && changed(received.value(at++), r.ckj));
            if (!moved)
                break;
        }
        for (Row &r : m_rows)
            if (r.enabled && r.outgoing() && r.pricedAtCost())
                r.priceAtCost();
        // running value of the incoming rows, the stock value's prefix sums
        double value = 0;
        for (Row &r : m_rows)
            if (r.incoming()) {
                value += r.sl * r.ckj;
                r.ljje = value;
            }
    }

    // Nothing in the item that the append path cannot follow: no disabled or odd rows, every
    // outgoing row with a quantity.
    bool plain() const
    {
        for (const Row &r : m_rows) {
            if (r.sl < 0)
                return false;
            if (r.fx != 0 && !r.enabled)
                return false;
            if (r.fx == 0 ? r.enabled : r.fx != 1 && r.fx != -1)
                return false;
            if (r.outgoing() && r.sl <= 0)
                return false;
        }
        return true;
    }

private:
    template <typename Pred> QList<Row *> inSequence(Pred pred)
    {
        QList<Row *> out;
        for (Row &r : m_rows)
            if (pred(r))
                out << &r;
        return out;
    }

    // The incoming rows of a branch in running order.
    QList<Row *> incomingOf(qint64 branch)
    {
        QList<Row *> out =
            inSequence([branch](const Row &x) { return x.enabled && x.incoming() && x.branch == branch; });
        std::stable_sort(out.begin(), out.end(), [](const Row *a, const Row *b) { return a->lunxu < b->lunxu; });
        return out;
    }

    void passes()
    {
        for (Row &r : m_rows)
            r.mark = false;
        // the incoming rows of each branch in sequence order, once: an outgoing row starts at the
        // first one that ends past its own position instead of filtering and sorting them all again
        m_incoming.clear();
        for (const Row &r : std::as_const(m_rows))
            if (r.enabled && r.incoming() && !m_incoming.contains(r.branch)) {
                Incoming in{incomingOf(r.branch), {}, true};
                // their ends side by side: the search for an outgoing row's start stays in the cache
                in.ends.reserve(size_t(in.rows.size()));
                for (const Row *x : std::as_const(in.rows)) {
                    in.rise = in.rise && (in.ends.empty() || x->end() >= in.ends.back());
                    in.ends.push_back(x->end());
                }
                m_incoming.insert(r.branch, std::move(in));
            }
        // first pass: outgoing rows, then the sales returns
        for (Row *r : inSequence([](const Row &x) { return x.enabled && x.outgoing(); }))
            costOutgoing(*r, false);
        const auto isReturn = [](const Row &x) { return x.enabled && x.incoming() && x.prefix == QLatin1String("TH"); };
        for (Row *r : inSequence(isReturn))
            costReturn(*r);
        // second pass: outgoing rows that met a return or a transfer receipt
        for (Row *r : inSequence([](const Row &x) { return x.enabled && x.outgoing() && x.mark; }))
            costOutgoing(*r, true);
        // third pass: the returns again, now that every sale has its cost
        for (Row *r : inSequence(isReturn))
            costReturn(*r);
    }

    // Goods found cost what the branch's stock costs: its newest receipt before them; in a branch
    // that never received any, the price they were entered at. Answers whether a cost moved.
    bool priceOverflows()
    {
        bool moved = false;
        for (Row &r : m_rows) {
            if (!r.enabled || !r.incoming() || r.prefix != QLatin1String("BY"))
                continue;
            const Row *own = nullptr;
            for (qsizetype i = r.seq - 1; i >= 0 && !own; --i) {
                const Row &x = m_rows[i];
                if (x.enabled && x.incoming() && x.branch == r.branch)
                    own = &x;
            }
            const double cost = own ? own->ckj : r.ckj0;
            if (changed(cost, r.ckj))
                moved = true;
            r.ckj = cost;
            r.priceAtCost();
        }
        return moved;
    }

    // LunXu: the quantity of the earlier rows of the same direction in the same branch, reversed
    // rows included: each branch's stock is taken from its own receipts.
    void sequence()
    {
        QHash<QPair<int, qint64>, double> running;
        for (Row &r : m_rows) {
            double &at = running[{r.fx, r.branch}];
            r.lunxu = at;
            at += r.sl * std::abs(r.fx);
        }
    }

    // The newest incoming row before Row in the running order, the branch's own first, else any
    // branch's: a cost that later receipts leave alone. With none before it, the newest of the
    // item, which later receipts do change.
    double fallback(const Row &row, bool anyPrefix)
    {
        m_anyFallback = true;
        const QHash<qint64, QList<const Row *>> &lists = m_inOrder[anyPrefix ? 1 : 0];
        const auto newestBefore = [&row](const QList<const Row *> &in) -> const Row * {
            const auto end =
                std::partition_point(in.cbegin(), in.cend(), [&row](const Row *r) { return r->seq < row.seq; });
            return end == in.cbegin() ? nullptr : *(end - 1);
        };
        const Row *best = newestBefore(lists.value(row.branch));
        if (!best)
            for (const QList<const Row *> &in : lists) {
                const Row *r = newestBefore(in);
                if (r && (!best || r->seq > best->seq))
                    best = r;
            }
        // a transfer's receipt is read at its sender's settled cost, not at the first pass's
        if (best)
            return !anyPrefix && best->prefix == QLatin1String("DB") ? m_settled.value(best->id, best->ckj) : best->ckj;
        const QList<const Row *> own = lists.value(row.branch);
        best = own.isEmpty() ? nullptr : own.last();
        if (!best)
            for (const QList<const Row *> &in : lists)
                if (!in.isEmpty() && (!best || in.last()->seq > best->seq))
                    best = in.last();
        m_fellBack = true;
        return best ? best->ckj : 0.0;
    }

    void costOutgoing(Row &out, bool second)
    {
        Taking t;
        double pos = out.lunxu;
        // the shape the benchmark compares with: every outgoing row filters and sorts again
        if (g_mode == SettleMode::FullNaive)
            m_incoming[out.branch].rows = incomingOf(out.branch);
        const Incoming &branch = m_incoming[out.branch];
        const QList<Row *> &incoming = branch.rows;
        auto it = incoming.cbegin();
        if (branch.rise && g_mode != SettleMode::FullNaive)
            it += std::upper_bound(branch.ends.cbegin(), branch.ends.cend(), out.lunxu) - branch.ends.cbegin();
        for (; it != incoming.cend(); ++it) {
            const Row *in = *it;
            if (!(in->end() > out.lunxu))
                continue;
            if (t.qty >= out.sl)
                break;
            if (!second && (in->prefix == QLatin1String("TH") || in->prefix == QLatin1String("DB"))) {
                out.mark = true;
                continue;
            }
            const double q = std::min(in->end() - pos, out.sl - t.qty);
            if (q > 0)
                t.add(q, in->ckj);
            pos = in->end();
        }
        out.ckj = t.any() ? t.average() : fallback(out, second);
        out.open2 = t.qty < out.sl - 1e-9;
        if (!second)
            out.open1 = out.open2;
        if (out.prefix != QLatin1String("DB"))
            return;
        // transfers are entered without prices: both sides take the sender's cost
        const QList<Row *> receiving = m_receiving.value(out.djid);
        if (!second) {
            out.ydj = out.dj = out.ckj;
            out.zkb = 100;
            out.je = TextFmt::roundCents(out.sl * out.ckj);
        }
        Row *target = nullptr;
        if (second && receiving.size() == 1)
            target = receiving.first();
        else
            for (Row *r : receiving)
                if (r->bakId == out.id)
                    target = r;
        if (!target)
            return;
        target->ckj = out.ckj;
        if (!second) {
            target->ydj = target->dj = out.ckj;
            target->zkb = 100;
            target->je = TextFmt::roundCents(target->sl * out.ckj);
        }
    }

    // A sales return costs what the goods cost when they were sold: the partner's sale before it,
    // after it, anybody's sale before or after it, else the latest purchase, else its own price.
    void costReturn(Row &ret)
    {
        // the usual case, from the customer's own earlier sales: found by halving, taken newest
        // first until the return is covered
        if (m_salesInOrder) {
            const QList<const Row *> &own = m_salesOf[ret.partner];
            const auto end = std::partition_point(own.cbegin(), own.cend(), [&ret](const Row *r) {
                return r->rqf < ret.rqf || (r->rqf == ret.rqf && r->id < ret.id);
            });
            if (end != own.cbegin()) {
                Taking t;
                for (auto it = end; it != own.cbegin() && t.qty < ret.sl;) {
                    const Row *c = *--it;
                    t.add(std::min(c->sl, ret.sl - t.qty), c->ckj);
                }
                ret.ckj = t.any() ? t.average() : fallback(ret, true);
                return;
            }
        }
        auto isSale = [](const Row &r) { return r.enabled && r.prefix == QLatin1String("XS"); };
        auto before = [&](const Row &r) { return r.rqf < ret.rqf || (r.rqf == ret.rqf && r.id < ret.id); };
        QList<const Row *> sales;
        for (const Row &r : m_rows)
            if (isSale(r))
                sales << &r;

        QList<const Row *> candidates;
        bool downwards = false;
        auto search = [&](bool ownPartner, bool wantBefore) {
            QList<const Row *> found;
            for (const Row *s : sales)
                if ((!ownPartner || s->partner == ret.partner) && before(*s) == wantBefore)
                    found << s;
            if (found.isEmpty())
                return false;
            std::sort(found.begin(), found.end(), [wantBefore](const Row *a, const Row *b) {
                return wantBefore ? earlier(*b, *a) : earlier(*a, *b);
            });
            const qsizetype start = found.first()->seq;
            for (const Row *s : sales)
                if ((!ownPartner || s->partner == ret.partner) && (wantBefore ? s->seq <= start : s->seq >= start))
                    candidates << s;
            downwards = wantBefore;
            return true;
        };
        bool matched = search(true, true);
        // costed from anything but the partner's earlier sales, a return may change with later rows
        m_lookAhead = m_lookAhead || !matched;
        matched = matched || search(true, false) || search(false, true) || search(false, false);
        if (!matched) {
            const Row *latest = nullptr;
            for (const Row &r : m_rows)
                if ((r.prefix == QLatin1String("JH") || r.prefix == QLatin1String("QC")) && r.incoming() &&
                    (!latest || earlier(*latest, r)))
                    latest = &r;
            if (latest) {
                for (const Row &r : m_rows)
                    if ((r.prefix == QLatin1String("JH") || r.prefix == QLatin1String("QC")) && r.incoming() &&
                        r.seq >= latest->seq)
                        candidates << &r;
                downwards = true;
                matched = true;
            }
        }
        if (!matched) {
            ret.ckj = ret.dj;
            return;
        }
        std::sort(candidates.begin(), candidates.end(),
                  [downwards](const Row *a, const Row *b) { return downwards ? a->seq > b->seq : a->seq < b->seq; });
        // each candidate gives at most its own quantity (the scripts' running position walks
        // past other partners' lines and below the start)
        Taking t;
        for (const Row *c : candidates) {
            if (t.qty >= ret.sl)
                break;
            t.add(std::min(c->sl, ret.sl - t.qty), c->ckj);
        }
        ret.ckj = t.any() ? t.average() : fallback(ret, true);
    }

public:
    // 1: a return was costed from later rows; 2: a row fell back to a receipt after it
    int lookAhead() const { return (m_lookAhead ? 1 : 0) | (m_fellBack ? 2 : 0); }

private:
    QList<Row> m_rows;
    bool m_lookAhead = false;
    QHash<qint64, QList<const Row *>> m_salesOf;
    QHash<QString, QList<Row *>> m_receiving;
    QHash<qint64, QList<const Row *>> m_inOrder[2]; // each branch's incoming rows in order: returns left out, in
    bool m_salesInOrder = true; // every sale's place in the sequence is its own (its IDF its id)
    bool m_fellBack = false;    // a cost fell back to a receipt after its row, which later rows may set
    bool m_anyFallback = false; // any row took the newest receipt's cost in a pass
    // each branch's incoming rows in running order, their ends, whether these never fall
    struct Incoming {
        QList<Row *> rows;
        std::vector<double> ends;
        bool rise = true;
    };
    QHash<qint64, Incoming> m_incoming;
    QHash<qint64, double> m_settled; // transfers' receipts as the round before left them
};

// The incoming lines (purchases and earlier protections) of a goods item from a supplier that
// still have an unprotected rest, newest first (date, then line id), until Qty is covered. A
// protected line counts only with its rest and a protection line answers its own id, so a line and
// its protection never both carry the same quantity; YDDJ is the line's price.
tsql::ExecResult protectableLines(tsql::Engine &e, qint64 Goods, qint64 Supplier, double Qty)
{
    tsql::ExecResult r;
    tsql::ResultSet set;
    set.columns = {QStringLiteral("DJID"), QStringLiteral("ML_ID"), QStringLiteral("YDSL"),
                   QStringLiteral("YDDJ"), QStringLiteral("IDF"),   QStringLiteral("RQF")};
    const tsql::ExecResult q = e.execNative(
        QStringLiteral("SELECT S.ID,S.DJID,S.SL-COALESCE((SELECT SUM(P.SL) FROM ZC_SF P WHERE P.IDF=S.ID AND "
                       "P.Enabled=1 AND substr(P.DJID,1,2)='JB'),0),S.DJ,COALESCE(S.RQF,S.RQ) FROM ZC_SF S "
                       "INNER JOIN DANJU D ON D.DJID=S.DJID WHERE S.ML_ID=?1 AND D.RYAID=?2 AND S.Enabled=1 AND "
                       "S.FXF=1 AND substr(S.DJID,1,2) IN ('JH','JB') ORDER BY COALESCE(S.RQF,S.RQ) DESC,S.ID DESC"),
        {Goods, Supplier});
    if (!q.ok) {
        r.ok = false;
        r.error = q.error;
        return r;
    }
    double covered = 0;
    for (const QVariantList &v : rowsOf(q)) {
        if (covered >= Qty - 1e-9)
            break;
        const double rest = v.value(2).toDouble();
        if (rest <= 1e-9)
            continue;
        set.rows << QVariantList{v.value(1), Goods, rest, v.value(3), v.value(0), v.value(4)};
        covered += rest;
    }
    r.sets << set;
    return r;
}

// An item the append path can follow keeps its totals; any other item forgets them.
void rememberItem(tsql::Engine &e, qint64 goods, GoodsCost &cost)
{
    must(e, QStringLiteral("DELETE FROM main.standin_plain_branch WHERE ML_ID=?1"), {goods});
    if (!cost.plain()) {
        must(e, QStringLiteral("DELETE FROM main.standin_plain WHERE ML_ID=?1"), {goods});
        return;
    }
    double in = 0, out = 0, value = 0;
    qint64 maxRq = 0;
    QHash<qint64, QPair<double, double>> branches; // each branch's running sequence ends
    // each branch's first outgoing row that took less than it wanted (first pass, final cost)
    QHash<qint64, const Row *> open[2];
    for (const Row &r : cost.rows()) {
        if (r.incoming()) {
            in += r.sl;
            branches[r.branch].first += r.sl;
            value = r.ljje;
        } else if (r.outgoing()) {
            out += r.sl;
            branches[r.branch].second += r.sl;
            if (r.open1 && !open[0].contains(r.branch))
                open[0].insert(r.branch, &r);
            if (r.open2 && !open[1].contains(r.branch))
                open[1].insert(r.branch, &r);
        }
        maxRq = std::max(maxRq, r.rqf);
    }
    must(e,
         QStringLiteral("INSERT OR REPLACE INTO main.standin_plain(ML_ID,InAll,OutAll,RunJE,MaxRq,LookAhead) "
                        "VALUES(?1,?2,?3,?4,?5,?6)"),
         {goods, in, out, value, maxRq, cost.lookAhead()});
    for (auto it = branches.cbegin(); it != branches.cend(); ++it) {
        std::array<std::optional<Place>, 2> first;
        for (size_t k = 0; k < 2; ++k)
            if (const Row *r = open[k].value(it.key()))
                first[k] = Place{r->rqf, r->idf, r->id};
        keepBranch(e, goods, it.key(), it->first, it->second, first);
    }
}

// The stock value of a branch at the cost of its own newest receipts (transfers in included), as
// stockValue reads it at the last date, from the item's rows just settled (in sequence order). A
// branch that holds more than it ever received takes the rest from the other branches' newest
// receipts. Valued branch by branch, the branches add up to the total.
double branchValue(const QList<Row> &rows, qint64 branch, double stock)
{
    const double want = std::abs(stock);
    if (want <= 0)
        return 0.0;
    double qty = 0, value = 0;
    for (const bool own : {true, false}) {
        for (auto it = rows.crbegin(); it != rows.crend() && qty < want; ++it) {
            if (!it->enabled || !it->incoming() || (it->branch == branch) != own)
                continue;
            // goods owed are worth what the newest receipt cost, as they were issued at it
            if (stock < 0)
                return stock * it->ckj;
            const double take = std::min(it->sl, want - qty);
            qty += take;
            value += take * it->ckj;
        }
    }
    return stock < 0 ? -value : value;
}

// Writes back what settling changed, rows in sequence order, with statements prepared once for the
// item that set only the columns that change: an index holding a column that is set is rewritten,
// whether its value changed or not. A change early in an item moves the running sequence of every
// later row of its direction and branch: those rows are rewritten, but no index entry of theirs.
void writeSettled(tsql::Engine &e, const QList<Row> &rows, QSet<QString> &repriced)
{
    static const char *const kPlain[] = {"LunXu", "CKJ", "JSCKJBZ", "LJJE"};
    std::array<std::unique_ptr<RowStatement>, 1 << std::size(kPlain)> plain;
    const auto writePlain = [&](const Row &r) {
        const double values[] = {r.lunxu, r.ckj, r.mark ? 1.0 : 0.0, r.ljje};
        const bool moved[] = {changed(r.lunxu, r.lunxu0), changed(r.ckj, r.ckj0), r.mark != r.mark0,
                              changed(r.ljje, r.ljje0)};
        std::array<double, std::size(kPlain)> set;
        size_t count = 0, mask = 0;
        for (size_t i = 0; i < std::size(kPlain); ++i)
            if (moved[i]) {
                set[count++] = values[i];
                mask |= size_t(1) << i;
            }
        if (!plain[mask]) {
            QByteArray sql("UPDATE ZC_SF SET ");
            for (size_t i = 0, at = 2; i < std::size(kPlain); ++i)
                if (moved[i]) {
                    sql += (at > 2 ? "," : "") + QByteArray(kPlain[i]) + "=?" + QByteArray::number(at);
                    ++at;
                }
            plain[mask] = std::make_unique<RowStatement>(e.handle(), sql + " WHERE ID=?1");
        }
        plain[mask]->write(std::span(set.data(), count), r.id);
    };
    RowStatement placed(e.handle(), "UPDATE ZC_SF SET LunXu=?2,CKJ=?3,JSCKJBZ=?4,LJJE=?5,RQF=?6,IDF=?7 WHERE ID=?1");
    RowStatement priced(e.handle(),
                        "UPDATE ZC_SF SET LunXu=?2,CKJ=?3,JSCKJBZ=?4,LJJE=?5,YDJ=?6,ZKB=?7,DJ=?8,JE=?9 WHERE ID=?1");
    RowStatement pricedPlaced(e.handle(), "UPDATE ZC_SF SET LunXu=?2,CKJ=?3,JSCKJBZ=?4,LJJE=?5,YDJ=?6,ZKB=?7,DJ=?8,"
                                          "JE=?9,RQF=?10,IDF=?11 WHERE ID=?1");
    for (const Row &r : rows) {
        // only transfers and documents priced at cost have their prices set here (and read)
        const bool ownPrices = r.prefix == QLatin1String("DB") || r.pricedAtCost();
        const bool prices = ownPrices && (changed(r.ydj, r.ydj0) || changed(r.zkb, r.zkb0) ||
                                          changed(r.dj, r.dj0) || changed(r.je, r.je0));
        const bool place = !r.storedRqf || !r.storedIdf;
        if (!place && !prices && !changed(r.lunxu, r.lunxu0) && !changed(r.ckj, r.ckj0) && r.mark == r.mark0 &&
            !changed(r.ljje, r.ljje0))
            continue;
        if (r.pricedAtCost() && changed(r.je, r.je0))
            repriced.insert(r.djid);
        const double mark = r.mark ? 1 : 0;
        const double rqf = double(r.rqf), idf = double(r.idf);
        if (place && ownPrices)
            pricedPlaced.write({r.lunxu, r.ckj, mark, r.ljje, r.ydj, r.zkb, r.dj, r.je, rqf, idf}, r.id);
        else if (place)
            placed.write({r.lunxu, r.ckj, mark, r.ljje, rqf, idf}, r.id);
        else if (prices)
            priced.write({r.lunxu, r.ckj, mark, r.ljje, r.ydj, r.zkb, r.dj, r.je}, r.id);
        else
            writePlain(r);
    }
}

// Recomputes an item from its rows as read (all of them, price protections left out).
bool recomputeGoods(tsql::Engine &e, qint64 goods, QList<Row> rows, Partners &partners, QString *error)
{
    partners.fill(goods, rows);
    GoodsCost cost(std::move(rows));
    cost.run();
    QSet<QString> repriced; // documents whose amount follows their lines
    writeSettled(e, cost.rows(), repriced);
    headersFollowLines(e, repriced);

    // the purchase price follows the newest purchase
    const QList<Row> &settled = cost.rows();
    for (auto it = settled.crbegin(); it != settled.crend(); ++it)
        if (it->enabled && it->incoming() && (it->prefix == QLatin1String("JH") || it->prefix == QLatin1String("QC"))) {
            must(e, QStringLiteral("UPDATE ML_ZCA SET JHJ=?2 WHERE ID=?1"), {goods, it->ckj});
            break;
        }

    // stock per branch and over all branches (CKID 0); branches emptied keep a row of 0
    QHash<qint64, QPair<double, double>> kept;
    QHash<qint64, double> stock;
    for (const QVariantList &v :
         rowsOf(e.execNative(QStringLiteral("SELECT CKID,KC,JE FROM ML_CKKC WHERE ML_ID=?1"), {goods}))) {
        stock.insert(v.value(0).toLongLong(), 0.0);
        kept.insert(v.value(0).toLongLong(), {v.value(1).toDouble(), v.value(2).toDouble()});
    }
    double total = 0;
    for (const Row &r : settled)
        if (r.enabled) {
            stock[r.branch] += r.sl * r.fx;
            total += r.sl * r.fx;
        }
    stock[0] = total;
    QHash<qint64, double> values;
    for (auto it = stock.cbegin(); it != stock.cend(); ++it)
        if (it.key() != 0) {
            values[it.key()] = branchValue(settled, it.key(), it.value());
            values[0] += values[it.key()];
        }
    for (auto it = stock.cbegin(); it != stock.cend(); ++it) {
        const double value = values.value(it.key());
        const auto was = kept.constFind(it.key());
        if (was != kept.cend() && !changed(was->first, it.value()) && !changed(was->second, value))
            continue;
        const tsql::ExecResult w =
            was != kept.cend()
                ? e.execNative(QStringLiteral("UPDATE ML_CKKC SET KC=?3,JE=?4 WHERE ML_ID=?1 AND CKID=?2"),
                               {goods, it.key(), it.value(), value})
                : e.execNative(QStringLiteral("INSERT INTO ML_CKKC(ML_ID,CKID,KC,JE) VALUES(?1,?2,?3,?4)"),
                               {goods, it.key(), it.value(), value});
        if (!w.ok) {
            if (error)
                *error = w.error;
            return false;
        }
    }
    rememberItem(e, goods, cost);
    return true;
}

} // namespace

bool install(tsql::Engine &engine, QString *error)
{
    if (!SchemaUtil::ensure(engine, kColumns, int(std::size(kColumns)), error))
        return false;
    // price protections stored before they lost their direction: they move no stock (before the
    // marking triggers, as no cost changes with it)
    tsql::ExecResult r = engine.execNative(
        QStringLiteral("UPDATE ZC_SF SET FX=0 WHERE DJID>='JB' AND DJID<'JC' AND FX<>0 AND Enabled=1"));
    // The stamp's bump cannot fail (its row is always there, Moves never null), and says so: a
    // bump that might fail makes SQLite keep an undo copy of every page that the statement which
    // fired it changes. An older file's triggers are made again, in one step with the rest.
    if (r.ok)
        r = engine.execNative(QStringLiteral("SAVEPOINT standin_kept"));
    if (r.ok) {
        const tsql::ExecResult older = engine.execNative(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type='trigger' AND name IN ('standin_plain_ins',"
                           "'standin_plain_del','standin_plain_upd') AND instr(sql,'UPDATE OR IGNORE')=0"));
        r = older;
        for (const QVariantList &row : older.sets.isEmpty() ? QList<QVariantList>() : older.sets.first().rows)
            if (r.ok)
                r = engine.execNative(QStringLiteral("DROP TRIGGER main.%1").arg(row.value(0).toString()));
        if (r.ok)
            r = engine.execNative(QString::fromUtf8(kKept));
        // the release commits it when no transaction is open: on a full disk that is what fails
        if (r.ok)
            r = engine.execNative(QStringLiteral("RELEASE standin_kept"));
        if (!r.ok)
            engine.execNative(QStringLiteral("ROLLBACK TO standin_kept; RELEASE standin_kept"));
    }
    if (r.ok && sqlite3_create_function(engine.handle(), "standin_settling", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr,
                                        settling, nullptr, nullptr) != SQLITE_OK) {
        r.ok = false;
        r.error = QString::fromUtf8(sqlite3_errmsg(engine.handle()));
    }
    if (r.ok)
        r = engine.execNative(QString::fromUtf8(kMarking));
    if (r.ok)
        r = engine.execNative(QString::fromLatin1(kIndex));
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
    engine.registerProcedure(
        QStringLiteral("GETKCCBJE"), [](tsql::Engine &e, const QVariantList &args, const QVariantMap &named) {
            auto arg = [&](int i, const char *name) {
                return args.size() > i ? args[i].toLongLong() : named.value(QLatin1String(name)).toLongLong();
            };
            tsql::ExecResult r;
            tsql::ResultSet set;
            set.columns << QStringLiteral("JE");
            try {
                set.rows << QVariantList{stockValue(e, arg(0, "@ml_id"), arg(1, "@ckid"), arg(2, "@edrq"))};
            } catch (const Failure &f) {
                r.ok = false;
                r.error = f.error;
                return r;
            }
            r.sets << set;
            return r;
        });
    engine.registerProcedure(QStringLiteral("GETJBHPREC"), [](tsql::Engine &e, const QVariantList &args,
                                                              const QVariantMap &) {
        return protectableLines(e, args.value(0).toLongLong(), args.value(1).toLongLong(), args.value(2).toDouble());
    });
}

QList<QVariantList> rowsNear(tsql::Engine &engine, const QString &sql, QVariantList params, const Place &at,
                             bool before, int limit)
{
    // a row value over the indexes' expressions seeks on the date alone and passes over every row
    // of the date on the far side of the place: a busy day's. The place's own date first, then
    // the dates beyond it, each seeks exactly.
    const qsizetype n = params.size();
    const QString date = QStringLiteral("?%1").arg(n + 1), idf = QStringLiteral("?%1").arg(n + 2),
                  id = QStringLiteral("?%1").arg(n + 3);
    params << at.rqf << at.idf << at.id;
    const QString limited = limit > 0 ? QStringLiteral(" LIMIT ?%1").arg(n + 4) : QString();
    const QString sameDate =
        before ? QStringLiteral("COALESCE(RQF,RQ)=%1 AND COALESCE(IDF,ID)<=%2 AND (COALESCE(IDF,ID)<%2 OR ID<%3)")
               : QStringLiteral("COALESCE(RQF,RQ)=%1 AND COALESCE(IDF,ID)>=%2 AND (COALESCE(IDF,ID)>%2 OR ID>=%3)");
    const QString arms[2][2] = {
        {sameDate.arg(date, idf, id),
         before ? QStringLiteral("COALESCE(IDF,ID) DESC,ID DESC") : QStringLiteral("COALESCE(IDF,ID),ID")},
        {(before ? QStringLiteral("COALESCE(RQF,RQ)<") : QStringLiteral("COALESCE(RQF,RQ)>")) + date,
         before ? QStringLiteral("COALESCE(RQF,RQ) DESC,COALESCE(IDF,ID) DESC,ID DESC")
                : QStringLiteral("COALESCE(RQF,RQ),COALESCE(IDF,ID),ID")}};
    QList<QVariantList> out;
    for (const auto &[terms, order] : arms) {
        if (limit > 0) {
            params.resize(n + 3);
            params << limit - out.size();
        }
        out += rowsOf(engine.execNative(sql.arg(terms, order) + limited, params));
        if (limit > 0 && out.size() >= limit)
            break;
    }
    return out;
}

void keepBranch(tsql::Engine &engine, qint64 goods, qint64 branch, double in, double out,
                const std::array<std::optional<Place>, 2> &open)
{
    QVariantList v{goods, branch, in, out};
    for (const std::optional<Place> &k : open)
        v << (k ? QVariant(k->rqf) : QVariant()) << (k ? QVariant(k->idf) : QVariant())
          << (k ? QVariant(k->id) : QVariant());
    // updated in place where it is kept: a replace would rewrite its key's index as well
    if (must(engine,
             QStringLiteral("UPDATE main.standin_plain_branch SET InAll=?3,OutAll=?4,Open1Rq=?5,Open1Idf=?6,Open1Id=?7,"
                            "Open2Rq=?8,Open2Idf=?9,Open2Id=?10 WHERE ML_ID=?1 AND CKID=?2"),
             v)
            .rowsAffected > 0)
        return;
    must(engine,
         QStringLiteral("INSERT INTO main.standin_plain_branch(ML_ID,CKID,InAll,OutAll,Open1Rq,Open1Idf,Open1Id,Open2Rq,"
                        "Open2Idf,Open2Id) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)"),
         v);
}

namespace {

// Rows of an item from the earliest place a settle touches on, past which one pass over the whole
// item costs less than the append path's settling them again one at a time.
constexpr int kAppendReach = 1000;

// Whether more than kAppendReach rows of the item lie from the earliest place this settle touches
// (a row changed or removed, or one put before others).
bool manyFrom(tsql::Engine &e, qint64 goods)
{
    const QList<QVariantList> first = rowsOf(e.execNative(
        QStringLiteral("SELECT RQ,IDF,ID FROM temp.standin_changed WHERE ML_ID=?1 UNION ALL SELECT "
                       "COALESCE(S.RQF,S.RQ),COALESCE(S.IDF,S.ID),S.ID FROM temp.standin_new N CROSS JOIN ZC_SF S ON "
                       "S.ID=N.ID WHERE S.ML_ID=?1 ORDER BY 1,2,3 LIMIT 1"),
        {goods}));
    if (first.isEmpty())
        return false;
    const QVariantList &at = first.first();
    // runs for every goods item of every post: each part seeks its own stretch of the index in place
    // order (the planner, blind to the places' spread, would rather scan the item's covering index)
    return rowsOf(
               e.execNative(
                   QStringLiteral(
                       "SELECT (SELECT COUNT(*) FROM (SELECT 1 FROM ZC_SF INDEXED BY ZC_SF_ML_Order WHERE ML_ID=?1 "
                       "AND FX IN (-1,0,1) AND COALESCE(RQF,RQ)>?2 LIMIT ?4))+(SELECT COUNT(*) FROM (SELECT 1 FROM "
                       "ZC_SF INDEXED BY ZC_SF_ML_Order WHERE ML_ID=?1 AND FX IN (-1,0,1) AND COALESCE(RQF,RQ)=?2 AND "
                       "COALESCE(IDF,ID)>=?3 LIMIT ?4))"),
                   {goods, at.value(0), at.value(1), kAppendReach + 1}))
               .value(0)
               .value(0)
               .toLongLong() > kAppendReach;
}

} // namespace

bool settle(tsql::Engine &engine, QString *error)
{
    const Settling own;
    // what a batch moved is settled by the server, whatever the batch's own statements took
    const tsql::OwnWork work;
    // a failed read or write ends the settling: the caller's transaction is rolled back with it
    try {
        const QList<QVariantList> moved =
            rowsOf(engine.execNative(QStringLiteral("SELECT ML_ID,Other FROM temp.standin_moved ORDER BY ML_ID")));
        must(engine, QStringLiteral("DELETE FROM temp.standin_moved"));
        // the items recomputed whole, read together where they hold much of the table
        QList<qint64> whole;
        for (const QVariantList &v : moved) {
            const qint64 goods = v.value(0).toLongLong();
            if (goods > 0 && (g_mode != SettleMode::Append || manyFrom(engine, goods)))
                whole << goods;
        }
        QHash<qint64, QList<Row>> read = readItems(engine, whole);
        Partners partners(engine);
        for (const QVariantList &v : moved) {
            const qint64 goods = v.value(0).toLongLong();
            if (goods <= 0)
                continue;
            if (!whole.contains(goods)) {
                const StockCostAppend::Result a = StockCostAppend::settle(engine, goods, v.value(1).toInt() != 0, error);
                if (a == StockCostAppend::Result::Done)
                    continue;
                if (a == StockCostAppend::Result::Failed)
                    return false;
            }
            const auto it = read.find(goods);
            const bool ok = recomputeGoods(engine, goods, it != read.end() ? std::move(*it) : readItem(engine, goods),
                                           partners, error);
            if (it != read.end())
                read.erase(it);
            if (!ok)
                return false;
        }
        // the settling's own writes leave nothing more to settle; what it keeps is in step
        must(engine, QStringLiteral("DELETE FROM temp.standin_moved"));
        must(engine, QStringLiteral("DELETE FROM temp.standin_new"));
        must(engine, QStringLiteral("DELETE FROM temp.standin_changed"));
        must(engine, QStringLiteral("UPDATE main.standin_plain_stamp SET Seen=Moves"));
        return true;
    } catch (const Failure &f) {
        if (error)
            *error = f.error;
        return false;
    }
}

void setSettleMode(SettleMode Mode)
{
    g_mode = Mode;
}

tsql::ExecResult execSettled(tsql::Engine &engine, const QString &batch)
{
    const tsql::ExecResult began = engine.beginWrite();
    if (!began.ok)
        return began;
    tsql::ExecResult r = engine.exec(batch);
    QString error;
    if (r.ok && !settle(engine, &error)) {
        r.ok = false;
        r.error = error;
        r.sets.clear();
    }
    if (r.ok) {
        const tsql::ExecResult done = engine.commit();
        if (!done.ok) {
            r.ok = false;
            r.error = done.error;
            r.busy = done.busy;
            r.sets.clear();
        }
    } else {
        engine.rollback();
    }
    if (!r.ok)
        engine.execNative(
            QStringLiteral("DELETE FROM temp.standin_moved;DELETE FROM temp.standin_new;DELETE FROM temp.standin_changed"));
    return r;
}

double branchStockValue(tsql::Engine &engine, qint64 goodsId, qint64 branchId, double stock, qint64 endDate)
{
    const double want = std::abs(stock);
    if (want <= 0)
        return 0.0;
    double qty = 0, value = 0;
    // the branch's own receipts first, newest first; then, for stock it never received, the others'.
    // Read a page at a time down the newest-first index, each page from where the last one ended:
    // the stock is held by the last few receipts, however many came before them. The pages grow,
    // as a page is read to its end even when its first receipt holds all the stock.
    constexpr int kFirstPage = 4, kLastPage = 64;
    constexpr qint64 kTop = std::numeric_limits<qint64>::max();
    for (const char *side : {"CKID=?3", "CKID<>?3"}) {
        Place after{kTop, kTop, kTop};
        // goods owed need the newest receipt alone
        for (int size = stock < 0 ? 1 : kFirstPage; qty < want; size = std::min(size * 2, kLastPage)) {
            const QList<QVariantList> page =
                rowsNear(engine,
                         QStringLiteral("SELECT SL,CKJ,COALESCE(RQF,RQ),COALESCE(IDF,ID),ID FROM ZC_SF WHERE ML_ID=?1 "
                                        "AND Enabled=1 AND FX=1 AND COALESCE(RQF,RQ)<=?2 AND %1 AND %2 AND "
                                        "substr(DJID,1,2)<>'JB' ORDER BY %3")
                             .arg(QLatin1String(side)),
                         {goodsId, endDate, branchId}, after, true, size);
            // goods owed are worth what the newest receipt cost, as they were issued at it
            if (stock < 0 && !page.isEmpty())
                return stock * page.first().value(1).toDouble();
            for (const QVariantList &v : page) {
                const double take = std::min(v.value(0).toDouble(), want - qty);
                qty += take;
                value += take * v.value(1).toDouble();
                if (qty >= want)
                    break;
            }
            if (page.size() < size)
                break;
            after = {page.last().value(2).toLongLong(), page.last().value(3).toLongLong(),
                     page.last().value(4).toLongLong()};
        }
        if (qty >= want)
            break;
    }
    return stock < 0 ? -value : value;
}

double stockValue(tsql::Engine &engine, qint64 goodsId, qint64 branchId, qint64 endDate)
{
    // each branch valued at its own receipts; all branches (0) as the sum of the branches
    double value = 0;
    for (const QVariantList &k :
         rowsOf(engine.execNative(QStringLiteral("SELECT CKID,SUM(SL*FX) FROM ZC_SF WHERE ML_ID=?1 AND Enabled=1 AND "
                                                 "COALESCE(RQF,RQ)<=?3 AND (?2=0 OR CKID=?2) AND "
                                                 "substr(DJID,1,2)<>'JB' GROUP BY CKID"),
                                  {goodsId, branchId, endDate})))
        value += branchStockValue(engine, goodsId, k.value(0).toLongLong(), k.value(1).toDouble(), endDate);
    return value;
}

} // namespace StockCost
