#pragma once
// Paging by ROW_NUMBER: "SELECT TOP n * FROM (SELECT TOP m ROW_NUMBER() OVER (...) AS R, ...
// FROM t WHERE ...) X WHERE R>k" numbers every row before the page, and SQLite carries each of
// them whole through the numbering. Only the number and the row's key go through it; the
// columns the outer query passes on are read by key for the rows of the page alone, in the
// order of the number.
#include "tsqlast.h"

#include <functional>

namespace tsql {
// The key column of a plain table (empty for a view or a table without one), and whether a
// name is one of its columns.
struct PagingTable {
    QString key;
    std::function<bool(const QString &column)> hasColumn;
};
// COUNT, SUM, MIN, MAX, AVG: a function that reads every row of a group.
bool isAggregate(const Expr &e);
// The same query reading the page's columns by key; none when the query is not of that shape.
SelectPtr deferPagedColumns(const Select &s, const std::function<PagingTable(const QString &table)> &tableOf);
} // namespace tsql
