#pragma once
// The walk that costs an item's rows in running order, and what it holds while it goes: each
// branch's stock and the units it owes until receipts cover them.
#include "stockcostrows.h"
#include "textfmt.h"

#include <QHash>
#include <QList>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace StockCost {

// Quantities below this are none: what float sums of quantities leave over.
inline constexpr double kTiny = 1e-9;

inline qint64 cents(double money)
{
    return TextFmt::toCents(money);
}

inline double money(qint64 cents)
{
    return double(cents) / 100.0;
}

// What a branch holds of an item at a place in the running order: quantity, value in cents, and
// its average unit cost (the one it had last where it holds nothing; none while none is known).
struct Stock {
    double q = 0;
    qint64 v = 0;
    std::optional<double> avg;
};

// One walk over an item's rows in running order, each costed once from what stands before it:
// every branch's stock is a moving average. An outgoing row takes the branch's average (none known:
// the item's newest, else what the goods are known at); the one that empties the stock takes all
// of its value. Goods bought, opened and assembled come in at their own cost, a transfer at what
// left the sending branch when it was met, a return at what the customer's sales before it are
// charged when it is met, goods found at the branch's average. All values are cents, and every
// value a row moves is on a row: a branch's stock is the sum of its rows.
//
// Units a row takes while its branch owes them are covered by later receipts, the earliest owed
// first. The branch's own sales, losses and opening lines carried below zero are charged again at
// what covered them, and the branch's running values since follow; a transfer out keeps what it
// took, and the difference is the receipt's Adjustment, so that the branch holds what covered it.
// A branch holding nothing or owing so starts afresh from the receipt that brings it above zero.
//
// From a place on (At, where no branch that receives owes anything), the walk starts from what
// the rows before it stored, read as a branch is first met; from the start (no At), from nothing.
// Both store the same.
class Ledger
{
public:
    Ledger(tsql::Engine &e, qint64 goods, std::optional<Place> at, std::function<double()> knownCost,
           std::function<Stock(qint64)> storedAt)
        : m_e(e), m_goods(goods), m_at(at), m_knownCost(std::move(knownCost)), m_storedAt(std::move(storedAt))
    {
    }

    void run(QList<Row> &rows)
    {
        m_rows = &rows;
        m_value.assign(size_t(rows.size()), 0);
        m_shift.assign(size_t(rows.size()), 0);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            Row &r = rows[i];
            if (!r.moving()) {
                r.lunxu = 0;
                r.run = 0;
                r.avg.reset();
                continue;
            }
            if (r.pricedAtCost()) { // as read: an earlier settle priced it
                r.ydj = r.ydj0;
                r.zkb = r.zkb0;
                r.dj = r.dj0;
                r.je = r.je0;
            }
            Stock &s = stockOf(r.branch);
            if (r.adjustment()) {
                // a booked difference whose receipt is met is booked again from it; one whose
                // receipt lies before the walk is in what the receipt left, as stored
                if (!(Place{r.rqf, r.idf, r.bakId} < rows.first().place())) {
                    m_remade << int(i);
                } else {
                    r.lunxu = s.q;
                    r.run = s.v;
                    r.avg = s.avg;
                }
                continue;
            }
            const std::optional<double> known = s.avg ? s.avg : itemAverage();
            // (read only where nothing nearer is known)
            const double unit = known ? *known : r.prefix == QLatin1String("BY") ? r.ownCost() : knownCost();
            OwedQueue &owed = m_owed[r.branch];
            qint64 value = 0;
            const double before = s.q;
            const qint64 valueBefore = s.v;
            m_adjusted = 0;
            if (r.outgoing()) {
                value = takeOut(s, r.sl, unit);
                s.q -= r.sl;
                s.v -= value;
                if (r.prefix == QLatin1String("DB"))
                    m_sent.insert(r.id, int(i));
                if (r.sl > kTiny && s.q < -kTiny)
                    owed.push({int(i), std::min(r.sl, -s.q), before > kTiny ? value - valueBefore : value,
                               r.prefix == QLatin1String("DB") ? Owed::Adjusted : Owed::Repriced});
            } else {
                value = valueIn(r, unit);
                m_current = int(i);
                if (s.q < -kTiny && r.sl > kTiny)
                    cover(s, owed, r, value);
                s.q += r.sl;
                s.v += value;
                // an opening line carried forward below zero owes what it takes below zero
                if (r.sl < -kTiny && s.q < -kTiny)
                    owed.push({int(i), std::min(-r.sl, -s.q), before > kTiny ? -value - valueBefore : -value,
                               Owed::Repriced});
            }
            if (std::abs(s.q) < kTiny)
                s.q = 0;
            owed.follow(s.q);
            if (s.q != 0)
                s.avg = money(s.v) / s.q;
            else if (!s.avg && r.incoming() && std::abs(r.sl) > kTiny)
                s.avg = money(value) / r.sl;
            if (s.avg)
                m_itemAverage = s.avg;
            r.lunxu = s.q;
            r.run = s.v;
            r.avg = s.avg;
            m_value[size_t(i)] = value;
            if (m_adjusted != 0)
                m_adjustments.push_back({int(i), m_adjusted});
            price(r, value, unit);
            if (r.prefix == QLatin1String("XS") && r.outgoing() && r.sl > kTiny)
                m_sales[r.partner] << int(i);
        }
        shiftRepriced();
    }

    // The branches the walk met, as it left them.
    const QHash<qint64, Stock> &branches() const { return m_stock; }
    // The differences the receipts met book, and the booked ones met that are to be booked again.
    const QList<Adjustment> &adjustments() const { return m_adjustments; }
    const QList<int> &remade() const { return m_remade; }

private:
    // Units rows took while their branch owed them, earliest first, and what they were charged; a
    // row of -1 (owed before the walk) keeps its charge.
    struct Owed {
        enum Cover { Kept, Repriced, Adjusted };
        int row;
        double q;
        qint64 v;
        Cover cover;
    };
    class OwedQueue
    {
    public:
        void push(const Owed &o)
        {
            m_q.push_back(o);
            m_queued += o.q;
        }
        bool empty() const { return m_q.empty(); }
        Owed &front() { return m_q.front(); }
        // What the branch owes beyond the queue was owed before the walk's rows, as a whole.
        void owedBefore(double q)
        {
            if (m_queued < q - kTiny) {
                m_q.push_front({-1, q - m_queued, 0, Owed::Kept});
                m_queued = q;
            }
        }
        // Takes T units off the front: what they were charged.
        qint64 take(double t)
        {
            Owed &o = m_q.front();
            const qint64 charged = t >= o.q - kTiny ? o.v : cents(t * money(o.v) / o.q);
            o.q -= t;
            o.v -= charged;
            m_queued -= t;
            if (o.q <= kTiny) {
                m_q.pop_front();
                if (m_q.empty())
                    m_queued = 0;
            }
            return charged;
        }
        // What is owed follows the stock Q: units that came back otherwise are no longer owed.
        void follow(double q)
        {
            for (double excess = m_queued - std::max(0.0, -q); excess > kTiny && !m_q.empty();) {
                const double t = std::min(m_q.front().q, excess);
                take(t);
                excess -= t;
            }
        }

    private:
        std::deque<Owed> m_q;
        double m_queued = 0; // the units in the queue
    };

    // Receipt R of Value covers what the branch owes, the earliest owed first.
    void cover(Stock &s, OwedQueue &owed, Row &r, qint64 value)
    {
        const double k = std::min(r.sl, -s.q);
        owed.owedBefore(-s.q);
        double done = 0;
        qint64 ownDone = 0;
        while (!owed.empty() && done < k - kTiny) {
            const Owed o = owed.front();
            const double t = std::min(o.q, k - done);
            done += t;
            const qint64 own = (done >= r.sl - kTiny ? value : cents(money(value) * done / r.sl)) - ownDone;
            ownDone += own;
            const qint64 delta = own - owed.take(t);
            if (o.cover == Owed::Repriced && o.row >= 0) {
                reprice(s, o.row, delta);
            } else if (o.cover == Owed::Adjusted) {
                s.v -= delta;
                m_adjusted += delta;
            }
        }
    }

    // The owed row Row takes Delta more out: so does what its branch held since, its average
    // following.
    void reprice(Stock &s, int row, qint64 delta)
    {
        if (delta == 0)
            return;
        Row &owing = (*m_rows)[row];
        m_value[size_t(row)] += owing.incoming() ? -delta : delta;
        price(owing, m_value[size_t(row)], owing.avg.value_or(0.0));
        // the branch's rows from the owing row up to the receipt covering it (all of them owing):
        // applied when the walk ends, as one sum per branch
        m_shift[size_t(row)] -= delta;
        m_shift[size_t(m_current)] += delta;
        s.v -= delta;
    }

    // Each row's running value takes what covering moved of the rows before it in its branch
    // since, and its average follows.
    void shiftRepriced()
    {
        QList<Row> &rows = *m_rows;
        QHash<qint64, qint64> shift;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (m_shift[size_t(i)] == 0 && shift.isEmpty())
                continue;
            Row &r = rows[i];
            qint64 &by = shift[r.branch];
            by += m_shift[size_t(i)];
            if (by == 0 || !r.moving())
                continue;
            r.run += by;
            if (std::abs(r.lunxu) > kTiny)
                r.avg = money(r.run) / r.lunxu;
        }
    }

    // A row's cost price from the value it moved; documents priced at cost follow it.
    static void price(Row &r, qint64 value, double unit)
    {
        r.ckj = std::abs(r.sl) > kTiny ? money(value) / r.sl : unit;
        if (r.pricedAtCost()) {
            r.ydj = r.dj = r.ckj;
            r.zkb = 100;
            r.je = money(value);
        }
    }

    Stock &stockOf(qint64 branch)
    {
        auto it = m_stock.find(branch);
        if (it == m_stock.end())
            it = m_stock.insert(branch, m_at ? m_storedAt(branch) : Stock());
        return *it;
    }

    // The newest average any branch knew.
    std::optional<double> itemAverage()
    {
        if (!m_itemAverageRead && m_at) {
            const QList<QVariantList> last = rowsNear(
                m_e,
                QStringLiteral("SELECT JCJJ FROM ZC_SF WHERE ML_ID=?1 AND Enabled=1 AND FX IN (1,-1) AND JCJJ IS NOT "
                               "NULL AND %1 ORDER BY %2"),
                {m_goods}, *m_at, true, 1);
            if (!last.isEmpty() && !m_itemAverage)
                m_itemAverage = last.first().value(0).toDouble();
        }
        m_itemAverageRead = true;
        return m_itemAverage;
    }

    // What goods are known at where nothing before tells, read once.
    double knownCost()
    {
        if (!m_known)
            m_known = m_knownCost();
        return *m_known;
    }

    static qint64 takeOut(const Stock &s, double sl, double unit)
    {
        // the row that empties the stock takes all its value, and what it takes beyond at the average
        if (sl > kTiny && s.q > kTiny && sl >= s.q - kTiny) {
            const double beyond = sl - s.q;
            return s.v + (beyond > kTiny ? cents(beyond * money(s.v) / s.q) : 0);
        }
        return cents(sl * unit);
    }

    qint64 valueIn(const Row &r, double unit)
    {
        if (r.prefix == QLatin1String("QC")) // opening stock at its amount where it has one
            return r.je != 0 ? cents(r.je) : cents(r.sl * r.ownCost());
        if (r.prefix == QLatin1String("DB")) {
            if (const std::optional<qint64> sent = sentValue(r))
                return *sent;
            return cents(r.sl * unit);
        }
        if (r.prefix == QLatin1String("TH"))
            return cents(r.sl * soldAt(r).value_or(unit));
        if (r.prefix == QLatin1String("BY")) // goods found: at the average, else at their own price
            return cents(r.sl * unit);
        return cents(r.sl * r.ownCost());
    }

    // What the sending row of a transfer's receiving row took out of its branch when it was met.
    std::optional<qint64> sentValue(const Row &r)
    {
        if (r.bakId == 0)
            return std::nullopt;
        if (const auto it = m_sent.constFind(r.bakId); it != m_sent.cend())
            return m_value[size_t(*it)];
        if (!m_at)
            return std::nullopt;
        const QVariantList v =
            rowsOf(m_e.execNative(QStringLiteral("SELECT SL,CKJ,COALESCE(RQF,RQ),COALESCE(IDF,ID),Enabled,FX,ML_ID "
                                                 "FROM ZC_SF WHERE ID=?1"),
                                  {r.bakId}))
                .value(0);
        if (v.isEmpty() || v.value(4).toInt() != 1 || v.value(5).toInt() != -1 || v.value(6).toLongLong() != m_goods ||
            !(Place{v.value(2).toLongLong(), v.value(3).toLongLong(), r.bakId} < *m_at))
            return std::nullopt;
        return cents(v.value(0).toDouble() * v.value(1).toDouble());
    }

    // The unit cost the customer's sales before a return are charged at, newest first until the
    // return is covered (none: the customer bought nothing before it).
    std::optional<double> soldAt(const Row &r)
    {
        double qty = 0, value = 0;
        const auto take = [&](double sl, double unit) {
            const double q = std::min(sl, r.sl - qty);
            qty += q;
            value += q * unit;
        };
        const QList<int> &own = m_sales[r.partner];
        for (auto it = own.crbegin(); it != own.crend() && qty < r.sl - kTiny; ++it)
            take((*m_rows)[*it].sl, (*m_rows)[*it].ckj);
        // then the sales stored before the place the walk started from
        constexpr int kPage = 16;
        Place after = m_at.value_or(Place{});
        for (int got = kPage; m_at && got == kPage && qty < r.sl - kTiny;) {
            const QList<QVariantList> page = rowsNear(
                m_e,
                QStringLiteral("SELECT S.SL,S.CKJ,COALESCE(S.RQF,S.RQ),COALESCE(S.IDF,S.ID),S.ID FROM ZC_SF S "
                               "CROSS JOIN DANJU D ON D.DJID=S.DJID WHERE S.ML_ID=?1 AND D.RYAID=?2 AND "
                               "S.Enabled=1 AND S.FX=-1 AND S.SL>0 AND substr(S.DJID,1,2)='XS' AND %1 ORDER BY %2"),
                {m_goods, r.partner}, after, true, kPage, QStringLiteral("S."));
            got = int(page.size());
            for (const QVariantList &v : page) {
                if (qty >= r.sl - kTiny)
                    break;
                take(v.value(0).toDouble(), v.value(1).toDouble());
            }
            if (!page.isEmpty())
                after = {page.last().value(2).toLongLong(), page.last().value(3).toLongLong(),
                         page.last().value(4).toLongLong()};
        }
        if (qty <= kTiny)
            return std::nullopt;
        return value / qty;
    }

    tsql::Engine &m_e;
    qint64 m_goods;
    std::optional<Place> m_at;
    QHash<qint64, Stock> m_stock;
    std::optional<double> m_itemAverage;
    bool m_itemAverageRead = false;
    std::optional<double> m_known;
    QHash<qint64, int> m_sent;         // transfers' sending rows met: where they are
    QHash<qint64, QList<int>> m_sales; // each customer's sales met, in running order
    std::function<double()> m_knownCost;
    std::function<Stock(qint64)> m_storedAt;
    QList<Row> *m_rows = nullptr;
    std::vector<qint64> m_value;     // what each row moved, cents
    QHash<qint64, OwedQueue> m_owed; // each branch's owed units, earliest first
    std::vector<qint64> m_shift;     // what covering moved each row's running value by from it on, cents
    int m_current = 0;               // the receipt being met
    qint64 m_adjusted = 0;           // what it covers of transfers out beyond what they took
    QList<Adjustment> m_adjustments;
    QList<int> m_remade;
};

} // namespace StockCost
