#pragma once
// The movement rows of a goods item as the full recompute of its costs reads them.
#include "stockcost.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <sqlite3.h>
#include <string>
#include <unordered_map>

namespace StockCost {

// The first two letters of a document number, upper case: the kind of the document.
struct DocKind {
    char a = 0, b = 0;
    bool operator==(QLatin1String s) const
    {
        return s.size() == 2 && s.at(0).toLatin1() == a && s.at(1).toLatin1() == b;
    }
    bool operator!=(QLatin1String s) const { return !(*this == s); }
};

struct Row {
    qint64 id = 0;
    QString djid;     // documents priced at cost (their headers follow their lines)
    std::string bill; // sales and returns: their bill's number as Partners matches it (mostly kept inline)
    DocKind prefix;
    int fx = 0;
    double sl = 0;
    qint64 rq = 0;
    qint64 rqf = 0;
    qint64 idf = 0;
    bool enabled = false;
    double ydj = 0, zkb = 100, dj = 0, je = 0, ckj = 0, zdzk = 1;
    qint64 bakId = 0;
    qint64 partner = 0;
    qint64 branch = 0;
    // after the row: its branch's quantity (LunXu), the shop's quantity and value in cents, the
    // shop's average unit cost (JCJJ; none while nothing is known); a receipt's difference on
    // carried owed units, in cents (TZJE)
    double lunxu = 0;
    double shopQ = 0;
    qint64 run = 0;
    std::optional<double> avg;
    qint64 tz = 0;
    bool storedRqf = false, storedIdf = false;
    // as read, to write back only what changed
    double lunxu0 = 0, ckj0 = 0, ydj0 = 0, zkb0 = 0, dj0 = 0, je0 = 0, ljje0 = 0, tzje0 = 0;
    std::optional<double> avg0;
    bool mark0 = false;

    Place place() const { return {rqf, idf, id}; }
    // a row that moves its branch's stock
    bool moving() const { return enabled && (fx == 1 || fx == -1); }
    bool incoming() const { return fx == 1; }
    bool outgoing() const { return fx == -1; }
    // losses and transfers move stock at its cost, overflows at the price they were sent with (the
    // stock-take's, sent without one, at its cost): their lines and headers follow what they moved
    bool pricedAtCost() const
    {
        return prefix == QLatin1String("BS") || prefix == QLatin1String("BY") || prefix == QLatin1String("DB");
    }
    // an assembly keeps its lines as typed; its amount is what its lines moved at cost
    bool assembly() const { return prefix == QLatin1String("ZC"); }
    // the own cost of goods bought, opened, assembled or found: their price after the document's
    // discount
    double ownCost() const { return dj * zdzk; }
};

// A statement of the settling prepared once for an item and run for each of its rows: where an
// item has many rows, the engine's general path costs more than the reads and writes themselves.
// A failed step throws Failure.
class RowStatement
{
public:
    RowStatement(sqlite3 *db, const QByteArray &sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_st, nullptr) != SQLITE_OK)
            fail();
    }
    ~RowStatement() { sqlite3_finalize(m_st); }
    RowStatement(const RowStatement &) = delete;
    RowStatement &operator=(const RowStatement &) = delete;
    sqlite3_stmt *get() const { return m_st; }
    // The next row of a read; false at its end.
    bool next()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    // A write of the values bound from 1 on, in order.
    void write(std::initializer_list<double> values, qint64 id) { write(std::span(values.begin(), values.size()), id); }
    void write(std::span<const double> values, qint64 id)
    {
        sqlite3_bind_int64(m_st, 1, id);
        int at = 2;
        for (const double v : values)
            sqlite3_bind_double(m_st, at++, v);
        step();
    }
    // The same with values that may be null.
    void write(std::span<const std::optional<double>> values, qint64 id)
    {
        sqlite3_bind_int64(m_st, 1, id);
        int at = 2;
        for (const std::optional<double> &v : values)
            v ? sqlite3_bind_double(m_st, at++, *v) : sqlite3_bind_null(m_st, at++);
        step();
    }
    // One run of a write whose values are bound.
    void step()
    {
        const int rc = sqlite3_step(m_st);
        sqlite3_reset(m_st);
        if (rc != SQLITE_DONE)
            fail();
    }
    [[noreturn]] void fail()
    {
        const int code = sqlite3_extended_errcode(m_db) & 0xff;
        throw Failure{code == SQLITE_FULL ? tsql::diskFullText() : QString::fromUtf8(sqlite3_errmsg(m_db))};
    }
    sqlite3 *m_db;
    sqlite3_stmt *m_st = nullptr;
};

// Who each bill of sales and returns went to (its RYAID): where an item has many such lines, the
// bills are read once per settle instead of one lookup a line.
class Partners
{
public:
    explicit Partners(tsql::Engine &engine) : m_engine(engine) {}
    // Sets the partner of each sale and return of the item's rows (all of them: Whole), where a
    // return is among them. Throws Failure.
    void fill(qint64 goods, QList<Row> &rows, bool whole);

private:
    bool wholesale(qsizetype lines);

    tsql::Engine &m_engine;
    std::optional<std::unordered_map<std::string, qint64>> m_byNumber;
};

// Whether a stored value differs from the one settled.
inline bool changed(double a, double b)
{
    return std::abs(a - b) > 1e-9;
}

// Writes back what settling changed, setting only the columns that changed. Documents priced at
// cost whose amounts moved are in Repriced. Throws Failure.
void writeSettled(tsql::Engine &e, const QList<Row> &rows, QSet<QString> &repriced);

// The rows of an item, price protections left out (they stay out of the costs). Throws Failure.
QList<Row> readItem(tsql::Engine &engine, qint64 goods);
// Those of its rows from a place in the running order on, in that order. Throws Failure.
QList<Row> readItemFrom(tsql::Engine &engine, qint64 goods, const Place &from);
// While one stands, a read of many rows may be made on connections of the reader's own, from the
// file as it stood before the open transaction, the rows the transaction changed read again: for a
// settle that is the first of its transaction, every change of which was marked (Allowed).
class AsideReads
{
public:
    explicit AsideReads(bool allowed);
    ~AsideReads();
    AsideReads(const AsideReads &) = delete;
    AsideReads &operator=(const AsideReads &) = delete;

private:
    bool m_was;
};

// From how many rows on a read is made aside (tests make it small), and how many were.
void setAsideFrom(qint64 rows);
qint64 readsAside();

// The steps of writing many settled rows with the triggers off; tests set a hook called before
// each, which fails it by throwing Failure (none is set otherwise).
enum class TriggerStep { SwitchOff, Drop, Work, Create, SwitchOn };
void setTriggerStepHook(std::function<void(TriggerStep)> hook);

// The rows of the items, each under its id, in one pass over the stretch of the table between the
// first and the last of them where they are much of it; none where each is better read by itself.
// Throws Failure.
QHash<qint64, QList<Row>> readItems(tsql::Engine &engine, const QList<qint64> &goods);

} // namespace StockCost
