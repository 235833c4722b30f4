#include "stockcost.h"

#include "docnumbers.h"
#include "schemautil.h"
#include "stockcostrows.h"
#include "stockledger.h"
#include "stocktake.h"
#include "textfmt.h"
#include "tsqlnative.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <functional>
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
    // the lines are in cents; their float sum is brought back to cents. An assembly's amount is
    // its difference: what its lines put in less what they took out.
    const QString sums = QStringLiteral("SELECT COALESCE(SUM(CASE WHEN upper(substr(DJID,1,2))='ZC' THEN FX*SL*CKJ ELSE "
                                        "JE END),0) FROM ZC_SF WHERE DJID=?1 AND Enabled=1");
    const QString set = QStringLiteral(
        "UPDATE DANJU SET JE=?2,YSYFJE=CASE WHEN abs(COALESCE(YSYFJE,0)-COALESCE(JE,0))<1e-6 THEN ?2 ELSE YSYFJE END,"
        "JEF=CASE WHEN abs(COALESCE(JEF,0)-COALESCE(JE,0))<1e-6 THEN ?2 ELSE JEF END WHERE DJID=?1 AND Enabled=1 AND "
        "abs(COALESCE(JE,0)-?2)>1e-9");
    // a few through the engine, which keeps the statements prepared; many with statements of their own
    constexpr qsizetype kFew = 64;
    if (repriced.size() <= kFew) {
        for (const QString &number : repriced)
            must(engine, set,
                 {number, TextFmt::roundCents(rowsOf(engine.execNative(sums, {number})).value(0).value(0).toDouble())});
        return;
    }
    RowStatement sum(engine.handle(), sums.toUtf8()), write(engine.handle(), set.toUtf8());
    for (const QString &number : repriced) {
        const QByteArray text = number.toUtf8();
        sqlite3_reset(sum.get());
        sqlite3_bind_text(sum.get(), 1, text.constData(), int(text.size()), SQLITE_STATIC);
        const double total = sum.next() ? TextFmt::roundCents(sqlite3_column_double(sum.get(), 0)) : 0.0;
        sqlite3_reset(sum.get());
        sqlite3_bind_text(write.get(), 1, text.constData(), int(text.size()), SQLITE_STATIC);
        sqlite3_bind_double(write.get(), 2, total);
        write.step();
    }
}

namespace {

// Columns the settling keeps on ZC_SF beyond those the client's texts name. A row that moves its
// branch's stock holds what the branch has after it: the quantity (LunXu), its value in cents
// (LJJE) and its average unit cost (JCJJ, null while none is known). TZJE, where an older method
// kept what a receipt covering owed stock added beyond its own value, is 0: every value is on the
// rows.
const char *const kColumns[] = {
    "ZC_SF(RQF INTEGER, IDF INTEGER, BakID INTEGER, LunXu REAL DEFAULT 0, JSCKJBZ INTEGER DEFAULT 0,"
    " ZRRID INTEGER DEFAULT 0, LJJE REAL DEFAULT 0, JCJJ REAL, TZJE REAL DEFAULT 0)",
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
// keeps its row id and any other change the places it touched: the item is settled from the
// earliest of them on. An edit of the card's purchase price marks an item that was never bought
// and has rows: they may have been costed at it (knownCost), so it is settled whole.
const char kMarking[] = R"SQL(
CREATE TEMP TABLE IF NOT EXISTS standin_moved(ML_ID INTEGER PRIMARY KEY, Other INTEGER DEFAULT 0);
CREATE TEMP TABLE IF NOT EXISTS standin_new(ID INTEGER PRIMARY KEY);
CREATE TEMP TABLE IF NOT EXISTS standin_changed(ML_ID INTEGER, RQ INTEGER, IDF INTEGER, ID INTEGER, CKID INTEGER,
  FX INTEGER, Kind TEXT);
CREATE TEMP TRIGGER IF NOT EXISTS standin_zcsf_ins AFTER INSERT ON main.ZC_SF
BEGIN INSERT OR IGNORE INTO standin_moved(ML_ID) VALUES(NEW.ML_ID); INSERT OR IGNORE INTO standin_new(ID)
VALUES(NEW.ID); END;
CREATE TEMP TRIGGER IF NOT EXISTS standin_zcsf_upd AFTER UPDATE OF ML_ID,SL,FX,Enabled,RQ,RQF,IDF,CKID,CKJ,DJ,JE,ZDZK,BakID,
DJID,YDJ,ZKB,LunXu,JSCKJBZ,LJJE,JCJJ,TZJE ON main.ZC_SF
WHEN NOT standin_settling()
BEGIN INSERT INTO standin_moved(ML_ID,Other) VALUES(OLD.ML_ID,1) ON CONFLICT(ML_ID) DO UPDATE SET Other=1;
INSERT INTO standin_moved(ML_ID,Other) VALUES(NEW.ML_ID,1) ON CONFLICT(ML_ID) DO UPDATE SET Other=1;
INSERT INTO standin_changed VALUES(OLD.ML_ID,COALESCE(OLD.RQF,OLD.RQ),COALESCE(OLD.IDF,OLD.ID),OLD.ID,OLD.CKID,
OLD.FX,upper(substr(OLD.DJID,1,2))),(NEW.ML_ID,COALESCE(NEW.RQF,NEW.RQ),COALESCE(NEW.IDF,NEW.ID),NEW.ID,NEW.CKID,NEW.FX,
upper(substr(NEW.DJID,1,2))); END;
CREATE TEMP TRIGGER IF NOT EXISTS standin_danju_partner AFTER UPDATE OF RYAID ON main.DANJU
WHEN OLD.RYAID IS NOT NEW.RYAID AND upper(substr(NEW.DJID,1,2)) IN ('XS','TH')
BEGIN INSERT INTO standin_moved(ML_ID,Other) SELECT DISTINCT ML_ID,1 FROM main.ZC_SF WHERE DJID=NEW.DJID
ON CONFLICT(ML_ID) DO UPDATE SET Other=1;
INSERT INTO standin_changed SELECT ML_ID,COALESCE(RQF,RQ),COALESCE(IDF,ID),ID,CKID,FX,upper(substr(DJID,1,2))
FROM main.ZC_SF WHERE DJID=NEW.DJID; END;
CREATE TEMP TABLE IF NOT EXISTS standin_counted(DJID TEXT PRIMARY KEY);
CREATE TEMP TRIGGER IF NOT EXISTS standin_danju_counted AFTER UPDATE OF IsOver,Enabled ON main.DANJU
WHEN upper(substr(NEW.DJID,1,2))='PC' AND (OLD.IsOver IS NOT NEW.IsOver OR OLD.Enabled IS NOT NEW.Enabled)
BEGIN INSERT OR IGNORE INTO standin_counted(DJID) VALUES(NEW.DJID); END;
CREATE TEMP TRIGGER IF NOT EXISTS standin_card_price AFTER UPDATE OF JHJ ON main.ML_ZCA
WHEN NOT standin_settling() AND OLD.JHJ IS NOT NEW.JHJ AND EXISTS(SELECT 1 FROM main.ZC_SF WHERE ML_ID=NEW.ID)
AND NOT EXISTS(SELECT 1 FROM main.ZC_SF WHERE ML_ID=NEW.ID AND FX=1 AND Enabled=1 AND
substr(DJID,1,2)='JH')
BEGIN INSERT INTO standin_moved(ML_ID,Other) VALUES(NEW.ID,1) ON CONFLICT(ML_ID) DO UPDATE SET Other=1; END;
CREATE TEMP TRIGGER IF NOT EXISTS standin_zcsf_del AFTER DELETE ON main.ZC_SF
BEGIN INSERT INTO standin_moved(ML_ID,Other) VALUES(OLD.ML_ID,1) ON CONFLICT(ML_ID) DO UPDATE SET Other=1;
INSERT INTO standin_changed VALUES(OLD.ML_ID,COALESCE(OLD.RQF,OLD.RQ),COALESCE(OLD.IDF,OLD.ID),OLD.ID,OLD.CKID,
OLD.FX,upper(substr(OLD.DJID,1,2))); END;
)SQL";

// Every change of movements bumps Moves, and a settle sets Seen to it: a file changed by anything
// else (Moves ahead at the start) is settled again whole, and so is one settled by an older method
// than the current one (its Version). The totals an older version kept go.
const char kKept[] = R"SQL(
DROP TABLE IF EXISTS standin_plain;
DROP TABLE IF EXISTS standin_plain_branch;
CREATE TABLE IF NOT EXISTS standin_cost_stamp(ID INTEGER PRIMARY KEY CHECK(ID=1), Moves INTEGER NOT NULL DEFAULT 0,
  Seen INTEGER NOT NULL DEFAULT 0);
INSERT OR IGNORE INTO standin_cost_stamp(ID) VALUES(1);
CREATE TABLE IF NOT EXISTS standin_cost_method(ID INTEGER PRIMARY KEY CHECK(ID=1), Version INTEGER NOT NULL DEFAULT 0);
INSERT OR IGNORE INTO standin_cost_method(ID) VALUES(1);
CREATE TABLE IF NOT EXISTS standin_card_before(ML_ID INTEGER PRIMARY KEY, JHJ REAL);
CREATE TRIGGER IF NOT EXISTS standin_cost_ins AFTER INSERT ON ZC_SF
BEGIN UPDATE OR IGNORE standin_cost_stamp SET Moves=Moves+1; END;
CREATE TRIGGER IF NOT EXISTS standin_cost_del AFTER DELETE ON ZC_SF
BEGIN UPDATE OR IGNORE standin_cost_stamp SET Moves=Moves+1; END;
CREATE TRIGGER IF NOT EXISTS standin_cost_upd AFTER UPDATE OF ML_ID,SL,FX,Enabled,RQ,RQF,IDF,CKID,CKJ,DJ,JE,ZDZK,
BakID,DJID ON ZC_SF
BEGIN UPDATE OR IGNORE standin_cost_stamp SET Moves=Moves+1; END;
CREATE TRIGGER IF NOT EXISTS standin_cost_partner AFTER UPDATE OF RYAID ON DANJU WHEN OLD.RYAID IS NOT NEW.RYAID
BEGIN UPDATE OR IGNORE standin_cost_stamp SET Moves=Moves+1; END;
)SQL";

// The method the stored costs were settled by: one moving average per goods item over the whole
// shop in one walk, goods the shop owes charged at what covered them, transfers moving quantity
// alone (6). Files settled by 5 hold losses and overflows the server booked for what transfers
// took: they are reversed when the file is settled again.
constexpr int kCostMethod = 6;
constexpr int kBookedDifferences = 5;

// An item's rows in running order, to settle from a place on; and each branch's rows that move
// stock, the last of which before a place holds what the branch had there. Neither holds a column
// the settling writes: settling again rewrites no index entry.
const char kIndex[] =
    "DROP INDEX IF EXISTS ZC_SF_ML_SEQ;"
    "DROP INDEX IF EXISTS ZC_SF_In_Seq;"
    "DROP INDEX IF EXISTS ZC_SF_Newest;"
    "DROP INDEX IF EXISTS ZC_SF_ML_Order;"
    "CREATE INDEX IF NOT EXISTS ZC_SF_Place ON ZC_SF(ML_ID,COALESCE(RQF,RQ),COALESCE(IDF,ID));"
    "CREATE INDEX IF NOT EXISTS ZC_SF_Run ON ZC_SF(ML_ID,CKID,COALESCE(RQF,RQ),COALESCE(IDF,ID)) WHERE Enabled=1 AND "
    "FX IN (1,-1);"
    // an item's purchases in running order: its first one is what goods are known at
    "CREATE INDEX IF NOT EXISTS ZC_SF_Bought ON ZC_SF(ML_ID,COALESCE(RQF,RQ),COALESCE(IDF,ID)) WHERE FX=1 AND "
    "Enabled=1 AND substr(DJID,1,2)='JH'";

SettleMode g_mode = SettleMode::Changed;

// The row of a branch nearest a place: the last before it, or the first from it on (After); none
// where there is none. Columns come first, then the row's place. Rows without a branch count as
// branch 0's: they are sought apart, as an OR over the branch seeks nothing. Throws Failure.
QVariantList nearestOfBranch(tsql::Engine &e, const QString &columns, const QString &terms, qint64 goods, qint64 branch,
                             const Place &at, bool after = false)
{
    const QString sql = QStringLiteral("SELECT %1,COALESCE(RQF,RQ),COALESCE(IDF,ID),ID FROM ZC_SF WHERE ML_ID=?1 AND "
                                       "%2 AND %3 AND %4 ORDER BY %5");
    const auto placeOf = [](const QVariantList &v) {
        const qsizetype n = v.size();
        return Place{v.value(n - 3).toLongLong(), v.value(n - 2).toLongLong(), v.value(n - 1).toLongLong()};
    };
    QVariantList nearest;
    for (const QString &side : branch == 0
                                   ? QStringList{QStringLiteral("CKID=?2"), QStringLiteral("CKID IS NULL AND ?2=?2")}
                                   : QStringList{QStringLiteral("CKID=?2")}) {
        const QVariantList v = rowsNear(e, sql.arg(columns, side, terms, QStringLiteral("%1"), QStringLiteral("%2")),
                                        {goods, branch}, at, !after, 1)
                                   .value(0);
        if (!v.isEmpty() &&
            (nearest.isEmpty() || (after ? placeOf(v) < placeOf(nearest) : placeOf(nearest) < placeOf(v))))
            nearest = v;
    }
    return nearest;
}

// What the branch held after its last row that moves stock before At (none: after all its rows).
// Throws Failure.
double storedQty(tsql::Engine &e, qint64 goods, qint64 branch, const std::optional<Place> &at)
{
    constexpr qint64 kTop = std::numeric_limits<qint64>::max();
    return nearestOfBranch(e, QStringLiteral("LunXu"), QStringLiteral("Enabled=1 AND FX IN (1,-1)"), goods, branch,
                           at.value_or(Place{kTop, kTop, kTop}))
        .value(0)
        .toDouble();
}

// The branches an item may be held in: those with a stock row, and rows without a branch (0).
QList<qint64> branchesOf(tsql::Engine &e, qint64 goods)
{
    QList<qint64> branches;
    for (const QVariantList &v : rowsOf(e.execNative(
             QStringLiteral("SELECT CKID FROM ML_CKKC WHERE ML_ID=?1 AND CKID<>0 UNION SELECT 0 ORDER BY 1"), {goods})))
        branches << v.value(0).toLongLong();
    return branches;
}

// The shop's average after its last row before At (none: after all its rows); none while none is
// known. Throws Failure.
std::optional<double> storedAverage(tsql::Engine &e, qint64 goods, const std::optional<Place> &at)
{
    constexpr qint64 kTop = std::numeric_limits<qint64>::max();
    const QVariantList v = rowsNear(e,
                                    QStringLiteral("SELECT JCJJ FROM ZC_SF WHERE ML_ID=?1 AND Enabled=1 AND FX IN (1,-1) "
                                                   "AND %1 ORDER BY %2"),
                                    {goods}, at.value_or(Place{kTop, kTop, kTop}), true, 1)
                               .value(0);
    if (v.isEmpty() || v.value(0).isNull())
        return std::nullopt;
    return v.value(0).toDouble();
}

// What the shop held before At, each branch's quantity in Branches where asked. Throws Failure.
Stock storedShop(tsql::Engine &e, qint64 goods, const std::optional<Place> &at, QHash<qint64, double> *branches = nullptr)
{
    Stock s;
    for (const qint64 branch : branchesOf(e, goods)) {
        const double q = storedQty(e, goods, branch, at);
        s.q += q;
        if (branches)
            branches->insert(branch, q);
    }
    if (std::abs(s.q) < kTiny)
        s.q = 0;
    s.avg = storedAverage(e, goods, at);
    s.v = s.q != 0 && s.avg ? cents(s.q * *s.avg) : 0;
    return s;
}

// Stock per branch and over all branches (CKID 0): the quantities the pass met as it left them,
// those of branches whose rows it did not meet but that lost rows (Lost) as their rows left them,
// and the shop's value shared over them at its average; branches emptied keep a row of 0, and one
// that never held anything gets none.
void writeStock(tsql::Engine &e, qint64 goods, const std::optional<Place> &at, const QHash<qint64, double> &met,
                const Stock &shop, const QSet<qint64> &lost, const QHash<qint64, double> &before)
{
    QHash<qint64, double> held = met;
    QHash<qint64, QPair<double, qint64>> kept;
    for (const QVariantList &v :
         rowsOf(e.execNative(QStringLiteral("SELECT CKID,KC,JE FROM ML_CKKC WHERE ML_ID=?1"), {goods}))) {
        const qint64 branch = v.value(0).toLongLong();
        kept.insert(branch, {v.value(1).toDouble(), cents(v.value(2).toDouble())});
        // a whole pass met every branch that holds anything
        if (branch != 0 && !held.contains(branch))
            held.insert(branch, at ? v.value(1).toDouble() : 0.0);
    }
    for (const qint64 branch : lost)
        if (!met.contains(branch))
            held.insert(branch, at ? storedQty(e, goods, branch, std::nullopt) : 0.0);
    // rows without a branch the pass did not meet hold what they held before its place
    if (!met.contains(0))
        held.insert(0, at ? before.value(0) : 0.0);
    double total = 0;
    for (const double q : std::as_const(held))
        total += q;
    QHash<qint64, qint64> value = shareOut(std::abs(total) < kTiny ? 0 : shop.v, held, shop.avg.value_or(0.0));
    // rows without a branch count in the total alone
    held.insert(0, std::abs(total) < kTiny ? 0.0 : total);
    value.insert(0, std::abs(total) < kTiny ? 0 : shop.v);
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        const qint64 v = value.value(it.key());
        const auto was = kept.constFind(it.key());
        // a branch the pass met keeps a row, so that the shop's quantity before a place is the sum
        // of the branches' rows
        if (was != kept.cend() ? !changed(was->first, *it) && was->second == v
                               : *it == 0 && v == 0 && (it.key() == 0 || !met.contains(it.key())))
            continue;
        must(e,
             was != kept.cend() ? QStringLiteral("UPDATE ML_CKKC SET KC=?3,JE=?4 WHERE ML_ID=?1 AND CKID=?2")
                                : QStringLiteral("INSERT INTO ML_CKKC(ML_ID,CKID,KC,JE) VALUES(?1,?2,?3,?4)"),
             {goods, it.key(), *it, money(v)});
    }
}

bool purchaseKind(const DocKind &k)
{
    return k == QLatin1String("JH");
}

// What a settle touched of an item: the earliest place (none: the item is settled whole), the
// branches of rows changed or removed, and whether a purchase was among them.
struct Touched {
    std::optional<Place> at;
    QSet<qint64> branches;
    bool purchase = false;
    bool onlyNewOutgoing = false; // no row changed or removed, and every new row goes out
    Stock shop;                   // what the shop held before the place, read once
    QHash<qint64, double> held;   // and each branch
};

QHash<qint64, Touched> touchedItems(tsql::Engine &e)
{
    // one row an item however many rows a batch touched: the places as texts that sort as they do
    QHash<qint64, Touched> out;
    for (const QVariantList &v : rowsOf(e.execNative(QStringLiteral(
             "WITH T(ML_ID,K,Kind,Other) AS (SELECT ML_ID,printf('%020d %020d %020d',RQ,IDF,ID),Kind,1 FROM "
             "temp.standin_changed UNION ALL SELECT S.ML_ID,printf('%020d %020d %020d',COALESCE(S.RQF,S.RQ),"
             "COALESCE(S.IDF,S.ID),S.ID),upper(substr(S.DJID,1,2)),S.FX IS NOT -1 OR S.Enabled IS NOT 1 FROM "
             "temp.standin_new N CROSS JOIN ZC_SF S ON S.ID=N.ID) SELECT ML_ID,MIN(K),MAX(Kind='JH'),MAX(Other) FROM "
             "T GROUP BY ML_ID")))) {
        const QStringList place = v.value(1).toString().split(u' ');
        Touched &t = out[v.value(0).toLongLong()];
        t.at = Place{place.value(0).toLongLong(), place.value(1).toLongLong(), place.value(2).toLongLong()};
        t.purchase = v.value(2).toInt() != 0;
        t.onlyNewOutgoing = v.value(3).toInt() == 0;
    }
    for (const QVariantList &v :
         rowsOf(e.execNative(QStringLiteral("SELECT DISTINCT ML_ID,COALESCE(CKID,0) FROM temp.standin_changed"))))
        out[v.value(0).toLongLong()].branches.insert(v.value(1).toLongLong());
    return out;
}

// Rows of an item from a place on, past which one pass over the whole item read at once costs less
// than seeking them.
constexpr int kSeekReach = 1000;

bool manyFrom(tsql::Engine &e, qint64 goods, const Place &at)
{
    // each part seeks its own stretch of the index in place order
    return rowsOf(e.execNative(
                      QStringLiteral(
                          "SELECT (SELECT COUNT(*) FROM (SELECT 1 FROM ZC_SF INDEXED BY ZC_SF_Place WHERE ML_ID=?1 AND "
                          "COALESCE(RQF,RQ)>?2 LIMIT ?4))+(SELECT COUNT(*) FROM (SELECT 1 FROM ZC_SF INDEXED BY "
                          "ZC_SF_Place WHERE ML_ID=?1 AND COALESCE(RQF,RQ)=?2 AND COALESCE(IDF,ID)>=?3 LIMIT ?4))"),
                      {goods, at.rqf, at.idf, kSeekReach + 1}))
               .value(0)
               .value(0)
               .toLongLong() > kSeekReach;
}

// The own unit cost of the item's newest purchase (Newest) or its first, null without any. Throws
// Failure.
QVariant purchaseCost(tsql::Engine &e, qint64 goods, bool newest)
{
    const QList<QVariantList> found = rowsOf(e.execNative(
        QStringLiteral("SELECT DJ,ZDZK FROM ZC_SF INDEXED BY ZC_SF_Bought WHERE ML_ID=?1 AND FX=1 AND Enabled=1 AND "
                       "substr(DJID,1,2)='JH' ORDER BY COALESCE(RQF,RQ) %1,COALESCE(IDF,ID) %1 LIMIT 1")
            .arg(newest ? QStringLiteral("DESC") : QStringLiteral("ASC")),
        {goods}));
    if (found.isEmpty())
        return {};
    Row r;
    r.dj = found.first().value(0).toDouble();
    r.zdzk = found.first().value(1).isNull() ? 1.0 : found.first().value(1).toDouble();
    return r.ownCost();
}

// What goods are known at where no stock, sale or receipt before tells: the own cost of the
// item's first purchase (the card's price follows every purchase, so it would depend on when it
// was read), else the purchase price the card holds. Throws Failure.
double knownCost(tsql::Engine &e, qint64 goods)
{
    const QVariant first = purchaseCost(e, goods, false);
    if (!first.isNull())
        return first.toDouble();
    // what the card held before its first purchase, where a reversed one changed it
    return rowsOf(e.execNative(QStringLiteral("SELECT COALESCE((SELECT JHJ FROM standin_card_before WHERE ML_ID=?1),JHJ) "
                                              "FROM ML_ZCA WHERE ID=?1"),
                               {goods}))
        .value(0)
        .value(0)
        .toDouble();
}

// Whether the item has a purchase before a place. Throws Failure.
bool boughtBefore(tsql::Engine &e, qint64 goods, const Place &at)
{
    return !rowsNear(e,
                     QStringLiteral("SELECT 1 FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND Enabled=1 AND "
                                    "substr(DJID,1,2)='JH' AND %1 ORDER BY %2"),
                     {goods}, at, true, 1)
                .isEmpty();
}

// Whether any row of the item at or after At comes in: only such a row covers what is owed.
bool receivedFrom(tsql::Engine &e, qint64 goods, const Place &at)
{
    return !rowsNear(e, QStringLiteral("SELECT 1 FROM ZC_SF WHERE ML_ID=?1 AND FX=1 AND Enabled=1 AND %1 ORDER BY %2"),
                     {goods}, at, false, 1)
                .isEmpty();
}

// Where the settling of an item starts (none: at its start), from the earliest place a batch
// touched, and what the shop held there. Throws Failure.
std::optional<Place> settleStart(tsql::Engine &e, qint64 goods, Touched &t)
{
    std::optional<Place> at = t.at;
    // returns with nothing to go by before the first purchase are known at its cost
    if (at && t.purchase && !boughtBefore(e, goods, *at))
        at.reset();
    // much of the item after the place: one walk over it all costs less than seeking
    if (at && manyFrom(e, goods, *at))
        at.reset();
    if (!at)
        return at;
    t.held.clear();
    t.shop = storedShop(e, goods, at, &t.held);
    // the rows that owed are charged again when later receipts cover them: a shop that owes at the
    // place is settled whole, unless only goods going out follow, which cover nothing (the shop
    // that sells before it enters purchases)
    if (t.shop.q < -kTiny && !(t.onlyNewOutgoing && !receivedFrom(e, goods, *at)))
        at.reset();
    return at;
}

// Settles an item's rows from a place on (none: all of them) in running order.
// Documents priced at cost whose lines moved are added to Repriced: their headers follow once all
// their items are settled.
void settleItem(tsql::Engine &e, qint64 goods, const Touched &touched, QList<Row> rows, Partners &partners,
                QSet<QString> &repriced)
{
    const std::optional<Place> &at = touched.at;
    // in running order: the places are sorted, then each row moved once
    std::vector<std::pair<Place, qsizetype>> order;
    order.reserve(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i)
        order.emplace_back(rows.at(i).place(), i);
    if (!std::is_sorted(order.cbegin(), order.cend())) {
        std::sort(order.begin(), order.end());
        // each cycle of the order moved round in place
        std::vector<bool> placed(order.size());
        for (size_t k = 0; k < order.size(); ++k) {
            if (placed[k] || order[k].second == qsizetype(k))
                continue;
            Row held = std::move(rows[qsizetype(k)]);
            for (size_t j = k;;) {
                placed[j] = true;
                const size_t from = size_t(order[j].second);
                if (from == k) {
                    rows[qsizetype(j)] = std::move(held);
                    break;
                }
                rows[qsizetype(j)] = std::move(rows[qsizetype(from)]);
                j = from;
            }
        }
    }
    partners.fill(goods, rows, !at);
    Ledger ledger(
        e, goods, at, [&] { return knownCost(e, goods); }, at ? touched.shop : Stock(), [&](qint64 branch) {
            const auto it = touched.held.constFind(branch);
            return it != touched.held.cend() ? *it : storedQty(e, goods, branch, at);
        });
    ledger.run(rows);
    writeSettled(e, rows, repriced);

    // the purchase price follows the newest standing purchase: its own price after the discount,
    // as the card would hold it (opening stock is no purchase); with none standing, what the card
    // held before the first
    const bool bought = std::any_of(rows.cbegin(), rows.cend(), [](const Row &r) { return purchaseKind(r.prefix); });
    if (!at || bought || touched.purchase) {
        const QVariant newest = purchaseCost(e, goods, true);
        if (!newest.isNull()) {
            must(e, QStringLiteral("INSERT OR IGNORE INTO standin_card_before(ML_ID,JHJ) SELECT ID,JHJ FROM ML_ZCA WHERE "
                                   "ID=?1"),
                 {goods});
            must(e, QStringLiteral("UPDATE ML_ZCA SET JHJ=?2 WHERE ID=?1 AND JHJ IS NOT ?2"), {goods, newest});
        } else {
            must(e, QStringLiteral("UPDATE ML_ZCA SET JHJ=(SELECT JHJ FROM standin_card_before WHERE ML_ID=?1) WHERE "
                                   "ID=?1 AND EXISTS(SELECT 1 FROM standin_card_before WHERE ML_ID=?1)"),
                 {goods});
            must(e, QStringLiteral("DELETE FROM standin_card_before WHERE ML_ID=?1"), {goods});
        }
    }
    writeStock(e, goods, at, ledger.branches(), ledger.shop(), touched.branches, touched.held);
}

// Settles the items marked since the last settle: each from the earliest place its changes
// touched, or whole (Whole, or where much of the item lies after that place).
void settleMarked(tsql::Engine &engine, bool whole)
{
    const QList<QVariantList> moved =
        rowsOf(engine.execNative(QStringLiteral("SELECT ML_ID FROM temp.standin_moved ORDER BY ML_ID")));
    QHash<qint64, Touched> touched = touchedItems(engine);
    must(engine, QStringLiteral("DELETE FROM temp.standin_moved"));
    // the items settled whole, read together where they hold much of the table
    QList<qint64> wholeItems;
    for (const QVariantList &v : moved) {
        const qint64 goods = v.value(0).toLongLong();
        Touched &t = touched[goods];
        t.at = whole || goods <= 0 ? std::nullopt : settleStart(engine, goods, t);
        if (goods > 0 && !t.at)
            wholeItems << goods;
    }
    QHash<qint64, QList<Row>> read = readItems(engine, wholeItems);
    Partners partners(engine);
    QSet<QString> repriced; // documents whose amount follows their lines
    for (const QVariantList &v : moved) {
        const qint64 goods = v.value(0).toLongLong();
        if (goods <= 0)
            continue;
        const Touched &t = touched[goods];
        QList<Row> rows;
        if (t.at)
            rows = readItemFrom(engine, goods, *t.at);
        else if (const auto it = read.find(goods); it != read.end())
            rows = std::move(*it);
        else
            rows = readItem(engine, goods);
        read.remove(goods);
        settleItem(engine, goods, t, std::move(rows), partners, repriced);
    }
    headersFollowLines(engine, repriced);
    // the settling's own writes leave nothing more to settle
    must(engine, QStringLiteral("DELETE FROM temp.standin_moved"));
    must(engine, QStringLiteral("DELETE FROM temp.standin_new"));
    must(engine, QStringLiteral("DELETE FROM temp.standin_changed"));
    must(engine, QStringLiteral("UPDATE main.standin_cost_stamp SET Seen=Moves"));
}

// Reverses the losses and overflows an older method booked by itself for what receipts paid for
// units owed for transfers (a value alone, named after the receipt), as a reversal does, named
// after the system with the reason: transfers move no value now. A clerk's are left as they are.
void reverseBookedDifferences(tsql::Engine &engine)
{
    const QString booked = QStringLiteral(
        "SELECT DISTINCT DJID FROM ZC_SF WHERE substr(DJID,1,2) IN ('BS','BY') AND Enabled=1 AND SL=0 AND BakID>0 AND "
        "NOT EXISTS(SELECT 1 FROM ZC_SF O WHERE O.DJID=ZC_SF.DJID AND NOT (O.SL=0 AND O.BakID>0))");
    for (const QVariantList &v : rowsOf(engine.execNative(booked))) {
        const QString number = v.value(0).toString();
        must(engine,
             QStringLiteral("UPDATE DANJU SET FX=0,Enabled=0,HCR=?2,BZ=?3 WHERE DJID=?1 AND Enabled=1"),
             {number, QStringLiteral("系统"), QStringLiteral("系统红冲:调拨改按全店平均成本计价,不再产生成本差额")});
        must(engine, QStringLiteral("UPDATE ZC_SF SET FX=0,Enabled=0 WHERE DJID=?1"), {number});
    }
}

// Settles every item again whole where the file was settled by an older method or changed by
// anything else since it was last settled, in one step.
bool settleOlderFile(tsql::Engine &engine, QString *error)
{
    const QVariantList state =
        rowsOf(engine.execNative(QStringLiteral("SELECT (SELECT Version FROM standin_cost_method),(SELECT Moves<>Seen "
                                                "FROM standin_cost_stamp)")))
            .value(0);
    if (state.value(0).toInt() >= kCostMethod && state.value(1).toInt() == 0)
        return true;
    const Settling own;
    must(engine, QStringLiteral("SAVEPOINT standin_cost"));
    try {
        if (state.value(0).toInt() <= kBookedDifferences)
            reverseBookedDifferences(engine);
        must(engine, QStringLiteral("INSERT OR IGNORE INTO temp.standin_moved(ML_ID) SELECT DISTINCT ML_ID FROM ZC_SF "
                                    "WHERE ML_ID>0"));
        settleMarked(engine, true);
        must(engine, QStringLiteral("UPDATE standin_cost_method SET Version=?1"), {kCostMethod});
        must(engine, QStringLiteral("RELEASE standin_cost"));
        return true;
    } catch (const Failure &f) {
        engine.execNative(QStringLiteral("ROLLBACK TO standin_cost; RELEASE standin_cost"));
        engine.execNative(QStringLiteral("DELETE FROM temp.standin_moved;DELETE FROM temp.standin_new;DELETE FROM "
                                         "temp.standin_changed;DELETE FROM temp.standin_counted"));
        if (error)
            *error = f.error;
        return false;
    }
}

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

// The cost the settling would charge at the end of a date: the shop's average after its last row
// by then (what it had last where it holds nothing), else the purchase price. Read straight from
// the connection, as it answers inside another statement; none where a read fails (a missing index
// too): an error is never a price.
std::optional<double> costAtDate(sqlite3 *db, qint64 goods, qint64 date)
{
    bool failed = false;
    const auto read = [db, &failed](const char *sql, std::initializer_list<qint64> args, auto &&each) {
        sqlite3_stmt *st = nullptr;
        if (failed || sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            failed = true;
            return;
        }
        int at = 1;
        for (const qint64 a : args)
            sqlite3_bind_int64(st, at++, a);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            each(st);
        failed = failed || rc != SQLITE_DONE;
        sqlite3_finalize(st);
    };
    std::optional<double> cost;
    read("SELECT JCJJ FROM ZC_SF INDEXED BY ZC_SF_Place WHERE ML_ID=?1 AND COALESCE(RQF,RQ)<=?2 AND Enabled=1 AND "
         "FX IN (1,-1) AND JCJJ IS NOT NULL ORDER BY COALESCE(RQF,RQ) DESC,COALESCE(IDF,ID) DESC,ID DESC LIMIT 1",
         {goods, date}, [&](sqlite3_stmt *st) { cost = sqlite3_column_double(st, 0); });
    if (!cost)
        read("SELECT JHJ FROM ML_ZCA WHERE ID=?1", {goods},
             [&](sqlite3_stmt *st) { cost = sqlite3_column_double(st, 0); });
    if (failed)
        return std::nullopt;
    return cost.value_or(0.0);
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
        // a file stamped under the older names keeps its counts under the new ones
        const tsql::ExecResult older = engine.execNative(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type='trigger' AND (name IN ('standin_plain_ins',"
                           "'standin_plain_del','standin_plain_upd','standin_plain_partner') OR (name IN "
                           "('standin_cost_ins','standin_cost_del','standin_cost_upd') AND (instr(sql,'UPDATE OR "
                           "IGNORE')=0 OR (name='standin_cost_upd' AND instr(sql,'BakID')=0))))"));
        r = older;
        for (const QVariantList &row : older.sets.isEmpty() ? QList<QVariantList>() : older.sets.first().rows)
            if (r.ok)
                r = engine.execNative(QStringLiteral("DROP TRIGGER main.%1").arg(row.value(0).toString()));
        if (r.ok && !rowsOf(engine.execNative(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND "
                                                             "name='standin_plain_stamp'")))
                         .isEmpty())
            r = engine.execNative(QStringLiteral("DROP TABLE IF EXISTS main.standin_cost_stamp;"
                                                 "ALTER TABLE main.standin_plain_stamp RENAME TO standin_cost_stamp"));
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
    return settleOlderFile(engine, error);
}

void registerProcedures(tsql::Engine &engine)
{
    tsql::registerCostAtDate(engine.handle(), costAtDate);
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
                             bool before, int limit, const QString &table)
{
    // a row value over the indexes' expressions seeks on the date alone and passes over every row
    // of the date on the far side of the place: a busy day's. The place's own date first, then
    // the dates beyond it, each seeks exactly.
    const qsizetype n = params.size();
    const QString date = QStringLiteral("?%1").arg(n + 1), idf = QStringLiteral("?%1").arg(n + 2),
                  id = QStringLiteral("?%1").arg(n + 3);
    params << at.rqf << at.idf << at.id;
    const QString limited = limit > 0 ? QStringLiteral(" LIMIT ?%1").arg(n + 4) : QString();
    const QString rqf = QStringLiteral("COALESCE(%1RQF,%1RQ)").arg(table),
                  idfOf = QStringLiteral("COALESCE(%1IDF,%1ID)").arg(table), idOf = table + QStringLiteral("ID");
    const QString sameDate = before ? QStringLiteral("%4=%1 AND %5<=%2 AND (%5<%2 OR %6<%3)")
                                    : QStringLiteral("%4=%1 AND %5>=%2 AND (%5>%2 OR %6>=%3)");
    const QString arms[2][2] = {
        {sameDate.arg(date, idf, id, rqf, idfOf, idOf),
         before ? QStringLiteral("%1 DESC,%2 DESC").arg(idfOf, idOf) : QStringLiteral("%1,%2").arg(idfOf, idOf)},
        {rqf + (before ? QStringLiteral("<") : QStringLiteral(">")) + date,
         before ? QStringLiteral("%1 DESC,%2 DESC,%3 DESC").arg(rqf, idfOf, idOf)
                : QStringLiteral("%1,%2,%3").arg(rqf, idfOf, idOf)}};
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

// Settles of the transaction execSettled holds, counted while it does (-1 when it does not).
thread_local int t_ownSettles = -1;

bool settle(tsql::Engine &engine, QString *error)
{
    // the first settle of a client's batch may read from the file as it stood before the batch:
    // every change of the batch was marked, and nothing of it was settled yet
    const AsideReads aside(t_ownSettles == 0);
    if (t_ownSettles >= 0)
        ++t_ownSettles;
    // what a batch moved is settled by the server, whatever the batch's own statements took
    const tsql::OwnWork work;
    // a stock-take's documents are the batch's own changes: what they move is marked
    try {
        StockTake::bookCounts(engine);
    } catch (const Failure &f) {
        if (error)
            *error = f.error;
        return false;
    }
    const Settling own;
    // a failed read or write ends the settling: the caller's transaction is rolled back with it
    try {
        settleMarked(engine, g_mode == SettleMode::Full);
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
    struct Owned {
        const int was = t_ownSettles;
        Owned() { t_ownSettles = 0; }
        ~Owned() { t_ownSettles = was; }
    } owned;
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
        engine.execNative(QStringLiteral("DELETE FROM temp.standin_moved;DELETE FROM temp.standin_new;DELETE FROM "
                                         "temp.standin_changed;DELETE FROM temp.standin_counted"));
    return r;
}

Holding heldAt(tsql::Engine &engine, qint64 goodsId, qint64 branchId, qint64 endDate)
{
    // the shop's value at the end of the date, each branch its quantity's share of it
    const Place end{endDate, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    QHash<qint64, double> held;
    const Stock shop = storedShop(engine, goodsId, end, &held);
    if (branchId == 0)
        return {shop.q, shop.v};
    const QHash<qint64, qint64> value = shareOut(shop.v, held, shop.avg.value_or(0.0));
    return {held.value(branchId), value.value(branchId)};
}

double stockValue(tsql::Engine &engine, qint64 goodsId, qint64 branchId, qint64 endDate)
{
    return money(heldAt(engine, goodsId, branchId, endDate).cents);
}

} // namespace StockCost
