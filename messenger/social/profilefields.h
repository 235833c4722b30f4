#pragma once
// The one field-update statement of the profile and space windows: the changed columns of one
// row go to the server as "exec sp_executesql" with one declared parameter per column, so a typed
// value never becomes part of the statement's own text.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// One changed column and its new text.
struct TFieldUpdate {
    QString Column;
    QString Value;
};

// "exec sp_executesql N'UPDATE <Table> SET a=@a,... WHERE ID=<ID>',N'@a varchar(n),...',<values>"
// for Fields in their order (n = the value's GBK bytes + 2, values quoted by Sql::str); empty when
// Fields is empty. The lists are joined with plain commas, so every typed character (double
// quotes, commas, blanks) reaches the column unchanged. Table and the columns are the caller's
// constants.
QString FieldUpdateSql(const QString &Table, const QList<TFieldUpdate> &Fields, qint64 ID);

// The same for a user's ZkUsers row.
QString ProfileUpdateSql(const QList<TFieldUpdate> &Fields, qint64 ID);

// The region columns stored with SuoZaiDi: Guo (the first blank-separated part, only when the text
// has one), Seng, Shi and QuXan (the second to fourth parts, empty when missing).
QList<TFieldUpdate> RegionPartFields(const QString &Region);

// The profile window's columns in the order they are saved.
const QStringList &ProfileSaveOrder();
// The changed columns (column → value) as updates in the save order; SuoZaiDi brings its region
// parts right after it.
QList<TFieldUpdate> ProfileChanges(const QHash<QString, QString> &Marked);

// Runs a field-update statement (RunSql). False with the server's reply text (or a short text of
// our own when there was none) in Error.
bool RunFieldUpdate(const QString &Sql, QString *Error = nullptr);
