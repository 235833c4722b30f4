#pragma once
// Document numbers: a stem (two letters and the bill's day, yyyymmdd) and five digits, one above
// the highest the stem has had. A number once given is never given again, also when the documents
// that carried it are gone (the data procedures, a restore): the highest number of each stem is
// remembered in Standin_Numbers before documents are deleted.
#include "tsqlengine.h"

#include <QString>
#include <QVariantList>

namespace DocNumbers {

// The next number of a stem, asked inside the caller's transaction: the stem and five digits one
// above the highest it has had. No number when the query failed (result says why, busy: the
// database was held) or when every number of the stem is given.
struct Next {
    QString number;
    tsql::ExecResult result;
};
Next next(tsql::Engine &engine, const QString &stem);
// Why no number was given where the query did not fail.
QString exhaustedText();
// Remembers the highest number of every stem among the stored documents, before they go.
QString rememberSql();
// Keeps the higher of the remembered numbers here and in the attached database's table (a
// backup being restored under the given schema name).
QString mergeSql(const QString &schema);

} // namespace DocNumbers
