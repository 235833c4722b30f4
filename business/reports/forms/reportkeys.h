#pragma once
// The SQL of a report's keyword edit: the type-ahead look-up of each tile's master table and the
// filter a chosen record, category or typed keyword puts on the report's query. Typed text goes
// through the one quoting helper.
#include <QString>
#include <QStringList>

namespace ReportKeys {

enum Kind { Goods = 0, Customers = 1, Salesmen = 2, Makers = 3, Branches = 4 };

// "SELECT TOP 20 ..." of the kind's master table for the trimmed text.
QString LookupSql(int Kind, const QString &Text);
// The master table of a kind (ML_ZCA, RY_GYS, RY_ZiYuan, ML_CK).
QString MasterTable(int Kind);
// The filter: Id non-zero and IsRecord: "<IdColumn>=<Id>"; Id non-zero, a category: the subtree
// by JGBM; else a keyword: LIKE over Columns joined by OR, in brackets; nothing for none.
QString Filter(int Kind, qint32 Id, bool IsRecord, const QString &IdColumn, const QString &Keyword,
               const QStringList &Columns);

} // namespace ReportKeys
