/*
 * Rewrites a ROW_NUMBER paging query so that the derived table yields the number and the table's
 * key, and a join on that key fetches the remaining columns. deferPagedColumns first checks the
 * shape of the query and returns null at the first mismatch. It then builds new Select and
 * TableRef nodes, leaving the given query as it was. As a last step numberThePageAlone may turn
 * the condition on the number into a limit and an offset; where it returns early, the joined query
 * stands as built.
 */
#include "tsqlpaging.h"

#include <QSet>

namespace tsql {
namespace {

// Only plain column references, literals, non-window scalar functions, CONVERT and arithmetic:
// nothing that reads other rows or tables.
bool movable(const Expr &e, const QString &table, QSet<QString> &columns)
{
    switch (e.kind) {
    case Expr::Column:
        // A qualifier must name the given table. numberThePageAlone passes an empty name, so there
        // a qualified column in the window's order is refused.
        if (!e.qual.isEmpty() && e.qual.compare(table, Qt::CaseInsensitive) != 0)
            return false;
        columns.insert(e.text);
        return true;
    case Expr::Number:
    case Expr::String:
    case Expr::Null:
        return true;
    case Expr::Func:
    case Expr::Cast:
    case Expr::Unary:
    case Expr::Binary:
        if (e.window || e.select || e.distinct || !e.partitionBy.isEmpty() || !e.windowOrder.isEmpty())
            return false;
        // An aggregate depends on other rows and NEWID gives a new value at each evaluation, so
        // neither may move to another place in the query.
        if (isAggregate(e) ||
            (e.kind == Expr::Func && !e.dbo && e.text.compare(QLatin1String("NEWID"), Qt::CaseInsensitive) == 0))
            return false;
        for (const ExprPtr &k : e.kids)
            if (!k || !movable(*k, table, columns))
                return false;
        return true;
    default:
        return false;
    }
}

constexpr auto kKey = "tsql_pg_key";
constexpr auto kRow = "tsql_pg_t";

ExprPtr column(const QString &qual, const QString &name)
{
    auto c = std::make_shared<Expr>();
    c->kind = Expr::Column;
    c->qual = qual;
    c->text = name;
    return c;
}

// The expression reading its columns from the row found by key.
ExprPtr retarget(const Expr &e)
{
    if (e.kind == Expr::Column)
        return column(QLatin1String(kRow), e.text);
    // The copy still shares its children with the original, so each child is replaced by a new
    // node instead of being changed. Children are dereferenced unchecked: the expression must have
    // passed movable, which refuses null ones.
    auto c = std::make_shared<Expr>(e);
    for (ExprPtr &k : c->kids)
        k = retarget(*k);
    return c;
}

ExprPtr number(qint64 v, bool bound = false)
{
    auto n = std::make_shared<Expr>();
    n->kind = Expr::Number;
    n->text = QString::number(v);
    n->bound = bound;
    return n;
}

// A literal whole number; false for anything else.
bool literal(const ExprPtr &e, qint64 &v)
{
    if (!e || e->kind != Expr::Number)
        return false;
    bool ok = false;
    // v is overwritten even when the answer is false: "-3" leaves -3 in it and "1.5" leaves 0, so
    // the result has to be tested before v is used.
    v = e->text.toLongLong(&ok);
    return ok && v >= 0;
}

// "WHERE R>k" (or R>=k) with literal TOPs and a plain ROW_NUMBER() OVER (ORDER BY ...): only the
// page's keys are read (LIMIT/OFFSET on the table's order), and the page is numbered from k+1.
void numberThePageAlone(Select &outer, Select &inner, const Select &in, const Select &s, int window)
{
    const Expr &fn = *in.items.at(window).expr;
    if (fn.text.compare(QLatin1String("ROW_NUMBER"), Qt::CaseInsensitive) != 0 || !fn.kids.isEmpty() ||
        !fn.partitionBy.isEmpty() || fn.windowOrder.isEmpty())
        return;
    const Expr &w = *s.where;
    qint64 k = 0, m = -1, n = -1;
    if (w.kind != Expr::Compare || w.kids.size() != 2 || w.kids[0]->kind != Expr::Column || !literal(w.kids[1], k))
        return;
    if (w.op == QLatin1String(">="))
        k = std::max<qint64>(0, k - 1);
    else if (w.op != QLatin1String(">"))
        return;
    if ((in.top && !literal(in.top, m)) || (s.top && !literal(s.top, n)) || in.topPercent || s.topPercent)
        return;
    QSet<QString> columns;
    for (const auto &o : fn.windowOrder)
        if (!movable(*o.first, QString(), columns))
            return;
    // With TOP 10 outside, TOP 30 inside and R>20, m - k is 10 and n is 10, so 10 keys are read
    // from offset 20 and numbered 20+1 to 20+10. R>=21 gives the same k. A value of -1 stands for
    // a missing TOP, and take stays -1 when both are missing.
    qint64 take = m < 0 ? n : std::max<qint64>(0, m - k);
    if (n >= 0)
        take = std::min(take, n);
    inner.orderBy = fn.windowOrder;
    // Relies on deferPagedColumns having put the number first and the key second.
    inner.items.removeFirst(); // the number: worked out for the page below
    inner.top = take >= 0 ? number(take) : nullptr;
    // the offset varies from page to page, the rest of the text not
    inner.offset = k > 0 ? number(k, true) : nullptr;
    auto rowNumber = std::make_shared<Expr>(fn);
    QList<QPair<ExprPtr, bool>> order;
    for (const auto &o : fn.windowOrder)
        order.append({retarget(*o.first), o.second});
    rowNumber->windowOrder = order;
    auto numbered = std::make_shared<Expr>();
    numbered->kind = Expr::Binary;
    numbered->op = QStringLiteral("+");
    numbered->kids = {number(k, true), rowNumber};
    outer.items[window].expr = numbered;
    // The offset has already skipped the rows up to k, and the derived table no longer has a
    // number column. Both the condition and the sort on it must therefore go; the window's own
    // order, read from the joined row, takes over.
    outer.where = nullptr;
    outer.orderBy = order;
}

} // namespace

bool isAggregate(const Expr &e)
{
    static const QSet<QString> aggregates = {QStringLiteral("COUNT"), QStringLiteral("SUM"),
                                             QStringLiteral("MIN"),   QStringLiteral("MAX"),
                                             QStringLiteral("AVG"),   QStringLiteral("COUNT_BIG")};
    // A schema-qualified name such as dbo.SUM is a user function and does not count.
    return e.kind == Expr::Func && !e.dbo && aggregates.contains(e.text.toUpper());
}

SelectPtr deferPagedColumns(const Select &s, const std::function<PagingTable(const QString &table)> &tableOf)
{
    if (s.next || s.distinct || !s.groupBy.isEmpty() || s.having || !s.orderBy.isEmpty() || s.items.size() != 1 ||
        s.from.size() != 1)
        return nullptr;
    const Expr &star = *s.items.first().expr;
    const TableRef &derived = *s.from.first();
    if (star.kind != Expr::Star || derived.kind != TableRef::Derived || !derived.joins.isEmpty() ||
        derived.alias.isEmpty() || !derived.select)
        return nullptr;
    if (!star.qual.isEmpty() && star.qual.compare(derived.alias, Qt::CaseInsensitive) != 0)
        return nullptr;
    const Select &in = *derived.select;
    if (in.next || in.distinct || !in.groupBy.isEmpty() || in.having || in.from.size() != 1)
        return nullptr;
    const TableRef &base = *in.from.first();
    if (base.kind != TableRef::Table || !base.joins.isEmpty())
        return nullptr;
    const PagingTable t = tableOf(base.name);
    if (t.key.isEmpty() || !t.hasColumn)
        return nullptr;
    const QString table = base.alias.isEmpty() ? base.name : base.alias;

    // One numbering column, named by an alias that is no column of the table; the outer
    // condition names nothing else.
    int window = -1;
    for (int i = 0; i < in.items.size(); ++i) {
        const SelectItem &it = in.items.at(i);
        if (!it.assignVar.isEmpty() || it.expr->kind == Expr::Star)
            return nullptr;
        if (it.expr->kind == Expr::Func && it.expr->window) {
            // A second window function, or an alias that is also a table column, would leave it
            // unclear what the outer condition refers to.
            if (window >= 0 || !it.hasAlias || t.hasColumn(it.alias))
                return nullptr;
            window = i;
        }
    }
    if (window < 0 || !s.where)
        return nullptr;
    const QString number = in.items.at(window).alias;
    // Walks the whole condition. A sub-query is refused outright, because the columns named inside
    // it are not examined here.
    std::function<bool(const Expr &)> onlyNumber = [&](const Expr &e) -> bool {
        if (e.select)
            return false;
        if (e.kind == Expr::Column && !(e.text.compare(number, Qt::CaseInsensitive) == 0 &&
                                        (e.qual.isEmpty() || e.qual.compare(derived.alias, Qt::CaseInsensitive) == 0)))
            return false;
        for (const ExprPtr &k : e.kids)
            if (k && !onlyNumber(*k))
                return false;
        return true;
    };
    if (!onlyNumber(*s.where))
        return nullptr;

    // Every other column is read by key; each must be of the table alone.
    QSet<QString> names;
    for (int i = 0; i < in.items.size(); ++i) {
        const SelectItem &it = in.items.at(i);
        const QString name = it.hasAlias ? it.alias : (it.expr->kind == Expr::Column ? it.expr->text : QString());
        // Each item needs a name of its own, compared without case, since the outer query lists
        // the columns by name.
        if (name.isEmpty() || names.contains(name.toLower()))
            return nullptr;
        names.insert(name.toLower());
        QSet<QString> columns;
        if (i != window && !movable(*it.expr, table, columns))
            return nullptr;
        for (const QString &c : std::as_const(columns))
            if (!t.hasColumn(c))
                return nullptr;
    }

    auto inner = std::make_shared<Select>(in);
    // The number stays first and the key follows; the inner TOP and WHERE come along with the
    // copy.
    inner->items = {in.items.at(window)};
    SelectItem key;
    key.expr = column(QString(), t.key);
    key.alias = QLatin1String(kKey);
    key.hasAlias = true;
    inner->items << key;

    auto outer = std::make_shared<Select>(s);
    outer->items.clear();
    for (int i = 0; i < in.items.size(); ++i) {
        const SelectItem &it = in.items.at(i);
        SelectItem out;
        out.alias = it.hasAlias ? it.alias : it.expr->text;
        out.hasAlias = true;
        out.expr = i == window ? column(derived.alias, number) : retarget(*it.expr);
        outer->items << out;
    }
    auto from = std::make_shared<TableRef>(derived);
    from->select = inner;
    auto row = std::make_shared<TableRef>();
    row->kind = TableRef::Table;
    row->name = base.name;
    row->alias = QLatin1String(kRow);
    auto on = std::make_shared<Expr>();
    on->kind = Expr::Compare;
    on->op = QStringLiteral("=");
    on->kids = {column(QLatin1String(kRow), t.key), column(derived.alias, QLatin1String(kKey))};
    from->joins = {TableRef::Join{QStringLiteral("INNER"), row, on}};
    outer->from = {from};
    // A join promises no order of its own, so the page is sorted by the number explicitly.
    outer->orderBy = {{column(derived.alias, number), false}};
    numberThePageAlone(*outer, *inner, in, s, window);
    return outer;
}

} // namespace tsql
