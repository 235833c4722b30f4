#pragma once
// The walk that costs an item's rows in running order, and what it holds while it goes: the
// shop's stock of the item, each branch's quantity, and the units the shop owes until receipts
// cover them.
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

// What the shop holds of an item at a place in the running order: quantity, value in cents, and
// its average unit cost (the one it had last where it holds nothing; none while none is known).
struct Stock {
    double q = 0;
    qint64 v = 0;
    std::optional<double> avg;
};

// Splits the shop's value Total (cents) over the branches' quantities Held: each its quantity at
// the shop's average (Unit), the cents the rounding leaves on the branch holding most, so that the
// branches add up to the shop to the cent.
inline QHash<qint64, qint64> shareOut(qint64 total, const QHash<qint64, double> &held, double unit)
{
    QHash<qint64, qint64> out;
    qint64 sum = 0;
    qint64 most = 0;
    double mostQ = -1;
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        const qint64 v = std::abs(it.value()) > kTiny ? cents(it.value() * unit) : 0;
        out.insert(it.key(), v);
        sum += v;
        if (std::abs(it.value()) > mostQ + kTiny || (std::abs(std::abs(it.value()) - mostQ) <= kTiny && it.key() < most)) {
            mostQ = std::abs(it.value());
            most = it.key();
        }
    }
    if (sum != total && !out.isEmpty())
        out[most] += total - sum;
    return out;
}

// One walk over an item's rows in running order, each costed once from what stands before it: the
// whole shop's stock is one moving average, whichever branch a row moves. Every row going out
// (a sale, a loss, a purchase return, an assembly's input) takes the average (none known: what
// the goods are known at); the one that empties the shop takes all of its value. Goods bought,
// opened and assembled come in at their own cost, goods found at their price as sent (without
// one: the average), a return at what its sales are finally charged. A transfer moves quantity
// between branches, not value: both its rows go at the average. All values are cents; a branch
// holds its quantity at the shop's average.
//
// Units the shop does not hold are owed until later receipts cover them, the earliest owed first:
// the rows that took them are charged again at what covered them, the returns of those sales
// follow, and so do the shop's running values since. An opening line carried below zero keeps its
// value: what its cover pays beyond is the receipt's difference (TZJE), a loss or a gain.
//
// From a place on (At, where the shop owes nothing or nothing comes in after), the walk starts
// from the shop as the rows before it stored it; from the start (no At), from nothing. Both store
// the same.
class Ledger
{
public:
    Ledger(tsql::Engine &e, qint64 goods, std::optional<Place> at, std::function<double()> knownCost, Stock shop,
           std::function<double(qint64)> storedAt)
        : m_e(e), m_goods(goods), m_at(at), m_knownCost(std::move(knownCost)), m_shop(shop),
          m_storedAt(std::move(storedAt))
    {
        // what the shop owed before the walk stays as it was charged
        if (m_shop.q < -kTiny)
            owe({-1, -m_shop.q, -m_shop.v, false});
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
            double &branch = branchOf(r.branch);
            const double unit = m_shop.avg ? *m_shop.avg : knownCost();
            qint64 value = 0;
            m_current = int(i);
            if (r.prefix == QLatin1String("DB")) {
                value = transferValue(r, unit);
                branch += r.outgoing() ? -r.sl : r.sl;
                if (r.outgoing())
                    m_sent.insert(r.id, int(i));
            } else if (r.outgoing()) {
                const double before = m_shop.q;
                const qint64 valueBefore = m_shop.v;
                value = takeOut(m_shop, r.sl, unit);
                m_shop.q -= r.sl;
                m_shop.v -= value;
                branch -= r.sl;
                if (r.sl > kTiny && m_shop.q < -kTiny)
                    owe({int(i), std::min(r.sl, -m_shop.q), before > kTiny ? value - valueBefore : value, true});
            } else {
                value = r.prefix == QLatin1String("TH") && r.sl > kTiny ? returned(r, unit) : valueIn(r, unit);
                // what it brings beyond the owed units of its own sales covers what the shop owes
                const double k = std::min(r.sl - m_cancelled, queued());
                const bool opening = r.prefix == QLatin1String("QC");
                if (k > kTiny && !opening)
                    cover(k, value - m_cancelledPart, r.sl - m_cancelled);
                m_shop.q += r.sl;
                m_shop.v += value;
                branch += r.sl;
                // opening lines carry each branch's stock as it was: together they are what the
                // shop holds, and what it owes keeps the value they carry
                if (opening) {
                    forgetOwed();
                    if (m_shop.q < -kTiny)
                        owe({int(i), -m_shop.q, -m_shop.v, false});
                }
                m_cancelled = 0;
                m_cancelledPart = 0;
            }
            // a return whose cover charged its sales again has already taken its part of that
            value = m_value[size_t(i)] += value;
            if (std::abs(branch) < kTiny)
                branch = 0;
            settleShop();
            // goods that bring the shop back to holding nothing are what it knows them at last
            if (m_shop.q == 0 && r.incoming() && r.sl > kTiny && r.prefix != QLatin1String("DB"))
                m_shop.avg = money(value) / r.sl;
            r.lunxu = branch;
            r.shopQ = m_shop.q;
            r.run = m_shop.v;
            r.avg = m_shop.avg;
            price(r, value, unit);
            if (r.prefix == QLatin1String("XS") && r.outgoing() && r.sl > kTiny)
                m_sales[r.partner] << int(i);
        }
        shiftRepriced();
    }

    // Each branch's quantity as the walk left it, and the shop.
    const QHash<qint64, double> &branches() const { return m_branch; }
    const Stock &shop() const { return m_shop; }

private:
    // Units rows took while the shop owed them, earliest first, and what they were charged; a row
    // of -1 was owed before the walk. Repriced rows are charged again at what covers them; the
    // others (an opening line's) keep their value and the receipt books the difference.
    struct Owed {
        int row;
        double q;
        qint64 v;
        bool repriced;
    };

    void owe(const Owed &o)
    {
        m_owed.push_back(o);
        m_queued += o.q;
        m_owedOf[o.row] += o.q;
    }
    void forgetOwed()
    {
        m_owed.clear();
        m_queued = 0;
        m_owedOf.clear();
    }

    // What the shop holds settles: its average follows; what is owed follows the stock, units that
    // came back otherwise no longer owed.
    void settleShop()
    {
        if (std::abs(m_shop.q) < kTiny) {
            m_shop.q = 0;
            forgetOwed();
        } else {
            m_shop.avg = money(m_shop.v) / m_shop.q;
        }
        double excess = queued() - std::max(0.0, -m_shop.q);
        while (excess > kTiny && !m_owed.empty()) {
            Owed &o = m_owed.front();
            const double t = std::min(o.q, excess);
            takeFront(t);
            excess -= t;
        }
    }

    double queued() const { return m_owed.empty() ? 0.0 : m_queued; }

    // Takes T units off the front of what is owed: what they were charged.
    qint64 takeFront(double t)
    {
        Owed &o = m_owed.front();
        const qint64 charged = t >= o.q - kTiny ? o.v : cents(t * money(o.v) / o.q);
        o.q -= t;
        o.v -= charged;
        m_queued -= t;
        m_owedOf[o.row] -= t;
        if (o.q <= kTiny)
            m_owed.pop_front();
        return charged;
    }

    // Units K of a receipt of Value for Units cover what the shop owes, the earliest owed first.
    void cover(double k, qint64 value, double units)
    {
        double done = 0;
        qint64 ownDone = 0;
        while (!m_owed.empty() && done < k - kTiny) {
            if (m_owed.front().q <= kTiny) {
                m_owed.pop_front();
                continue;
            }
            const Owed o = m_owed.front();
            const double t = std::min(o.q, k - done);
            done += t;
            const qint64 own = (done >= units - kTiny ? value : cents(money(value) * done / units)) - ownDone;
            ownDone += own;
            const qint64 delta = own - takeFront(t);
            if (o.repriced && o.row >= 0) {
                reprice(o.row, delta);
            } else {
                m_shop.v -= delta;
                (*m_rows)[m_current].tz -= delta;
            }
        }
    }

    // The owed row Row takes Delta more out: so does what the shop held since, and the returns
    // that took its units back follow its final charge.
    void reprice(int row, qint64 delta)
    {
        if (delta == 0)
            return;
        if (const auto it = m_back.find(row); it != m_back.end()) {
            it->net += delta;
            follow(row, -1);
            return;
        }
        Row &owing = (*m_rows)[row];
        m_value[size_t(row)] += owing.incoming() ? -delta : delta;
        price(owing, m_value[size_t(row)], owing.avg.value_or(0.0));
        moved(row, -delta);
    }

    // What the shop holds moves by Delta from row Row on: now, and on the rows met since when the
    // walk ends, as one sum.
    void moved(int row, qint64 delta)
    {
        m_shift[size_t(row)] += delta;
        m_shift[size_t(m_current)] -= delta;
        m_shop.v += delta;
    }

    // A sale some of whose owed units came back is charged on every unit what its units not taken
    // back cost over their number; the returns that took units back follow at that. Answers the
    // part of the return being met (Met), which it leaves to the walk.
    qint64 follow(int sale, int met)
    {
        Back &b = m_back[sale];
        Row &s = (*m_rows)[sale];
        const double netUnits = s.sl - b.units;
        if (netUnits > kTiny)
            b.unit = money(b.net) / netUnits;
        qint64 back = 0, metPart = 0;
        for (const auto &[ret, q] : std::as_const(b.returns)) {
            const qint64 now = cents(q * b.unit);
            back += now;
            qint64 &was = m_part[{ret, sale}];
            if (ret == met) {
                metPart += now - was;
                was = now;
                continue;
            }
            if (now != was) {
                m_value[size_t(ret)] += now - was;
                price((*m_rows)[ret], m_value[size_t(ret)], b.unit);
                moved(ret, now - was);
                was = now;
            }
        }
        const qint64 delta = b.net + back - m_value[size_t(sale)];
        m_value[size_t(sale)] += delta;
        price(s, m_value[size_t(sale)], b.unit);
        moved(sale, -delta);
        return metPart;
    }

    // Each row's running value takes what covering moved of the rows before it since, and its
    // average follows.
    void shiftRepriced()
    {
        QList<Row> &rows = *m_rows;
        qint64 by = 0;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            by += m_shift[size_t(i)];
            Row &r = rows[i];
            if (by == 0 || !r.moving())
                continue;
            r.run += by;
            if (std::abs(r.shopQ) > kTiny)
                r.avg = money(r.run) / r.shopQ;
        }
    }

    // A row's cost price from the value it moved; documents priced at cost follow it (goods found
    // keep the price they were sent with).
    static void price(Row &r, qint64 value, double unit)
    {
        r.ckj = std::abs(r.sl) > kTiny ? money(value) / r.sl : unit;
        if (r.pricedAtCost()) {
            if (r.prefix != QLatin1String("BY"))
                r.ydj = r.ckj;
            r.dj = r.ckj;
            r.zkb = 100;
            r.je = money(value);
        }
    }

    double &branchOf(qint64 branch)
    {
        auto it = m_branch.find(branch);
        if (it == m_branch.end())
            it = m_branch.insert(branch, m_at ? m_storedAt(branch) : 0.0);
        return *it;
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
        if (r.prefix == QLatin1String("TH"))
            return cents(r.sl * unit);
        // goods found at the price they were sent with; the stock-take's at the average
        if (r.prefix == QLatin1String("BY") && r.ydj == 0)
            return cents(r.sl * unit);
        return cents(r.sl * r.ownCost());
    }

    // A transfer's rows go at the average; the receiving row at what its sending row took.
    qint64 transferValue(const Row &r, double unit)
    {
        if (r.incoming() && r.bakId != 0) {
            if (const auto it = m_sent.constFind(r.bakId); it != m_sent.cend())
                return r.sl == (*m_rows)[*it].sl ? m_value[size_t(*it)] : cents(r.sl * (*m_rows)[*it].ckj);
        }
        return cents(r.sl * unit);
    }

    // A return at what the customer's sales before it are charged, newest first until it is
    // covered: the units it takes back that a sale still owes are no longer owed, and it follows
    // that sale's final charge. None before it: at the average.
    qint64 returned(const Row &r, double unit)
    {
        double qty = 0;
        qint64 value = 0;
        const QList<int> &own = m_sales[r.partner];
        for (auto it = own.crbegin(); it != own.crend() && qty < r.sl - kTiny; ++it) {
            const int sale = *it;
            const Row &s = (*m_rows)[sale];
            const double q = std::min(s.sl, r.sl - qty);
            qty += q;
            const double cancel = std::min(q, m_owedOf.value(sale));
            // as a walk that starts after the sale reads it
            if (cancel <= kTiny) {
                value += cents(q * s.ckj);
                continue;
            }
            Back &b = m_back[sale];
            if (b.returns.isEmpty()) {
                b.net = m_value[size_t(sale)];
                b.unit = s.ckj;
            }
            // those units leave the queue with what they were charged: the sale no longer takes them
            double left = cancel;
            for (Owed &o : m_owed) {
                if (o.row != sale || left <= kTiny)
                    continue;
                const double t = std::min(o.q, left);
                const qint64 charged = t >= o.q - kTiny ? o.v : cents(t * money(o.v) / o.q);
                o.q -= t;
                o.v -= charged;
                m_queued -= t;
                m_owedOf[sale] -= t;
                left -= t;
                b.net -= charged;
            }
            std::erase_if(m_owed, [](const Owed &o) { return o.q <= kTiny; });
            b.units += cancel;
            b.returns.push_back({m_current, cancel});
            const qint64 part = follow(sale, m_current);
            value += part;
            m_cancelled += cancel;
            m_cancelledPart += part;
            // beyond its owed units the sale is final
            if (q - cancel > kTiny)
                value += cents((q - cancel) * s.ckj);
        }
        // then the sales stored before the place the walk started from
        if (qty < r.sl - kTiny) {
            const auto [q, v] = storedSales(r, r.sl - qty);
            qty += q;
            value += v;
        }
        if (qty <= kTiny)
            return cents(r.sl * unit);
        if (qty < r.sl - kTiny) // beyond what was sold: at what the sales were charged
            value += cents((r.sl - qty) * money(value) / qty);
        return value;
    }

    // Up to Want units of the customer's sales stored before the walk, newest first: how many and
    // their value in cents.
    std::pair<double, qint64> storedSales(const Row &r, double want)
    {
        double qty = 0;
        qint64 value = 0;
        constexpr int kPage = 16;
        Place after = m_at.value_or(Place{});
        for (int got = kPage; m_at && got == kPage && qty < want - kTiny;) {
            const QList<QVariantList> page = rowsNear(
                m_e,
                QStringLiteral("SELECT S.SL,S.CKJ,COALESCE(S.RQF,S.RQ),COALESCE(S.IDF,S.ID),S.ID FROM ZC_SF S "
                               "CROSS JOIN DANJU D ON D.DJID=S.DJID WHERE S.ML_ID=?1 AND D.RYAID=?2 AND "
                               "S.Enabled=1 AND S.FX=-1 AND S.SL>0 AND substr(S.DJID,1,2)='XS' AND %1 ORDER BY %2"),
                {m_goods, r.partner}, after, true, kPage, QStringLiteral("S."));
            got = int(page.size());
            for (const QVariantList &v : page) {
                if (qty >= want - kTiny)
                    break;
                const double q = std::min(v.value(0).toDouble(), want - qty);
                qty += q;
                value += cents(q * v.value(1).toDouble());
            }
            if (!page.isEmpty())
                after = {page.last().value(2).toLongLong(), page.last().value(3).toLongLong(),
                         page.last().value(4).toLongLong()};
        }
        return {qty, value};
    }

    // A sale some of whose owed units came back: its value without them (cents), the units, its
    // unit charge, and the returns that took them back with how many.
    struct Back {
        qint64 net = 0;
        double units = 0;
        double unit = 0;
        QList<std::pair<int, double>> returns;
    };

    tsql::Engine &m_e;
    qint64 m_goods;
    std::optional<Place> m_at;
    std::function<double()> m_knownCost;
    Stock m_shop;
    std::function<double(qint64)> m_storedAt;
    QHash<qint64, double> m_branch;
    std::optional<double> m_known;
    QHash<qint64, int> m_sent;         // transfers' sending rows met: where they are
    QHash<qint64, QList<int>> m_sales; // each customer's sales met, in running order
    QList<Row> *m_rows = nullptr;
    std::vector<qint64> m_value; // what each row moved, cents
    std::deque<Owed> m_owed;     // the shop's owed units, earliest first
    double m_queued = 0;         // how many
    QHash<int, double> m_owedOf; // and of each row
    std::vector<qint64> m_shift; // what covering moved the running value by from each row on, cents
    int m_current = 0;           // the row being met
    QHash<int, Back> m_back;     // sales whose owed units came back, by row
    QHash<std::pair<int, int>, qint64> m_part; // what each return is charged of each such sale
    double m_cancelled = 0;     // the units the return being met took back from owing sales
    qint64 m_cancelledPart = 0; // what it is charged for them
};

} // namespace StockCost
