#pragma once
// The paged listing (LX=71) and the row save (LX=74) of the shop server, apart from the HTTP side:
// each answers the reply text or a refusal with its HTTP status.
#include <QString>
#include <QStringList>

namespace tsql {
class Engine;
}

namespace ShopRows {

struct Answer {
    int status = 200;
    QString text; // the reply (status 200) or the refusal
};

// One page (pageNo above 0) or that page and all after it (pageNo below 0) of a query, led on
// page 1 by a record of the totals. Paging and totals run inside the translated query; a text
// without ORDER BY pages in the order of its first column.
Answer pagedQuery(tsql::Engine &engine, const QString &sql, const QString &totals, qint64 pageNo, qint64 pageLen);

// The rows of a RecXml text written into a table by its key columns, in one transaction. A record
// without its key is inserted and the answer is its new ID. condition: empty or "<key>><n>", the
// rows with a key above n are removed afterwards. A keyed goods row is only updated, never created.
// Status 503 when the database stayed locked by another connection.
Answer saveRows(tsql::Engine &engine, const QString &xml, const QString &table, const QStringList &keys,
                const QString &condition);

} // namespace ShopRows
