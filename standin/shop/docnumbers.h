#pragma once
// Document numbers: a stem (two letters and the bill's day, yyyymmdd) and five digits, one above
// the highest the stem has had. A number once given is never given again, also when the documents
// that carried it are gone (the data procedures, a restore): the highest number of each stem is
// remembered in Standin_Numbers before documents are deleted.
#include "tsqlengine.h"

#include <QString>
#include <QVariantList>

namespace DocNumbers {

// The highest number given under a stem (0: none), stored or remembered: a statement of one
// value and its arguments, for the caller's own checked run inside its transaction.
struct Query {
    QString sql;
    QVariantList params;
};
Query highest(const QString &stem);
// Remembers the highest number of every stem among the stored documents, before they go.
QString rememberSql();
// Keeps the higher of the remembered numbers here and in the attached database's table (a
// backup being restored under the given schema name).
QString mergeSql(const QString &schema);

} // namespace DocNumbers
