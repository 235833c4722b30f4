#pragma once
// Reply texts built from query results: the XML record text, the first row as a brace record
// text, and the comma list text.
#include "tsqlengine.h"

#include <QString>

namespace RecordReply {

// A value as the servers write it: null empty, floats in the shortest general form.
QString valueText(const QVariant &v);
// Element name for a column; names that are no XML name become "Column<n>" (n from 1).
QString fieldName(const QString &column, int index);

// "<?xml version="1.0" encoding="gb2312"?><root><REC>...</REC></root>"; null values are empty
// elements. Rows [first, first + count) of the set (count -1: to the end).
QString recXml(const tsql::ResultSet *set, qsizetype first = 0, qsizetype count = -1);
// Same, with one leading record holding fixed name/value pairs (the totals of a paged reply).
QString recXmlWithLead(const QStringList &leadNames, const QVariantList &leadValues, const tsql::ResultSet *set,
                       qsizetype first, qsizetype count);
// "{COL}value{/COL}" per column of the first row; empty without rows.
QString firstRowNode(const tsql::ResultSet *set);
// One line per row (CR LF between lines), values joined by ","; "," inside a value as "^`",
// "^" as "^^"; values with blanks or quotes are double-quoted as a comma text reads them.
QString recListText(const tsql::ResultSet *set);

} // namespace RecordReply
