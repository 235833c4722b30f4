#pragma once
// Turns parsed statements into SQLite SQL. Texts are compared under the TSQL collation,
// `+` becomes concatenation or addition by the operands' types, and the dialect's functions
// become the native functions registered on the connection (see tsqlfunctions.h).
#include "tsqlast.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <optional>

namespace tsql {

// Column type classes: 'i' integer, 'r' float, 't' text, 'd' date-time, '?' unknown.
struct Catalog {
    struct Table {
        QString name;
        QStringList columns;              // in order, as declared
        QHash<QString, char> types;       // lower-case name -> class
        QHash<QString, QString> defaults; // lower-case name -> SQLite default expression added later
        QString identity;                 // identity column, empty when none
        bool view = false;
    };
    QHash<QString, Table> tables;   // lower-case name
    QHash<QString, char> anyColumn; // lower-case column -> class over all tables
    QSet<QString> dboFunctions;     // lower-case names of registered dbo.* scalar functions
    QHash<QString, char> dboTypes;  // their result classes

    const Table *table(const QString &name) const;
};

char typeClassOf(const QString &sqlServerType);
QString sqliteTypeOf(const QString &sqlServerType); // declared type for a column

struct Translation {
    QString sql;
    QStringList params; // variable names bound to ?1, ?2, ... in order
    bool ok = true;
    QString error;
};

// Rowids of the rows of a table where one of the columns holds a text (ASCII letters without
// regard to case); none when the table is to be searched row by row (too many rows hold it).
using RowLookup =
    std::function<std::optional<QList<qint64>>(const QString &table, const QStringList &columns, const QString &text)>;

class Translator
{
public:
    Translator(const Catalog &catalog, const QHash<QString, char> &varTypes, const RowLookup *lookup = nullptr)
        : cat(catalog), vars(varTypes), lookup(lookup)
    {
    }
    // SELECT as a query returning rows (items with @var assignments are emitted as plain columns).
    Translation select(const Select &s);
    Translation expression(const Expr &e); // "SELECT <expr>"
    Translation insert(const Statement &s);
    Translation update(const Statement &s);
    Translation remove(const Statement &s);
    Translation createTable(const Statement &s);
    QStringList alterAdd(const Statement &s, QString *error);
    // Whether the text depends on the rows as well (a look-up named them): it is not to be kept.
    bool readRows() const { return consulted; }
    // Numbers marked bound become parameters named "#<number>": the texts of all pages are one.
    void bindNumbers() { bindBound = true; }

private:
    struct Source {
        QString alias; // lower
        QHash<QString, char> cols;
        bool known = false;
        QString table; // a table of the catalog (not a view) read directly
    };
    using Scope = QList<Source>;
    const Catalog &cat;
    const QHash<QString, char> vars;
    const RowLookup *lookup;
    QList<Scope> scopes;
    QStringList params;
    bool consulted = false;
    bool bindBound = false;

    [[noreturn]] void fail(const QString &msg) const;
    QString param(const QString &name);
    QString expr(const Expr &e);
    char typeOf(const Expr &e);
    QString func(const Expr &e);
    QString selectText(const Select &s, bool top);
    QString selectCore(const Select &s, bool top);
    // A query of one stored table that SQL Server answers in the order its rows were stored: no
    // ORDER BY, grouping, DISTINCT or aggregate.
    bool inStoredOrder(const Select &s) const;
    QString source(const TableRef &r, Scope &scope);
    QString fromClause(const QList<TableRefPtr> &from, Scope &scope);
    Source sourceFor(const TableRef &r);
    char columnType(const QString &qual, const QString &name) const;
    QString cmpOperand(const Expr &e, const Expr &other);
    QString whereTerm(const Expr &e, const Select &s);
    QString heldRows(const Expr &e, const Select &s);
    Translation finish(const QString &sql);
};

QString quoteIdent(const QString &name);
QString quoteString(const QString &text);

} // namespace tsql
