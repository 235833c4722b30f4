#pragma once
// Turns parsed statements into SQLite SQL. Texts are compared under the TSQL collation,
// `+` becomes concatenation or addition by the operands' types, and the dialect's functions
// become the native functions registered on the connection (see tsqlfunctions.h).
#include "tsqlast.h"

#include <QHash>
#include <QSet>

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

class Translator
{
public:
    Translator(const Catalog &catalog, const QHash<QString, char> &varTypes) : cat(catalog), vars(varTypes) {}
    // SELECT as a query returning rows (items with @var assignments are emitted as plain columns).
    Translation select(const Select &s);
    Translation expression(const Expr &e); // "SELECT <expr>"
    Translation insert(const Statement &s);
    Translation update(const Statement &s);
    Translation remove(const Statement &s);
    Translation createTable(const Statement &s);
    QStringList alterAdd(const Statement &s, QString *error);

private:
    struct Source {
        QString alias; // lower
        QHash<QString, char> cols;
        bool known = false;
    };
    using Scope = QList<Source>;
    const Catalog &cat;
    const QHash<QString, char> vars;
    QList<Scope> scopes;
    QStringList params;

    [[noreturn]] void fail(const QString &msg) const;
    QString param(const QString &name);
    QString expr(const Expr &e);
    char typeOf(const Expr &e);
    QString func(const Expr &e);
    QString selectText(const Select &s, bool top);
    QString selectCore(const Select &s, bool top);
    QString source(const TableRef &r, Scope &scope);
    QString fromClause(const QList<TableRefPtr> &from, Scope &scope);
    Source sourceFor(const TableRef &r);
    char columnType(const QString &qual, const QString &name) const;
    QString cmpOperand(const Expr &e, const Expr &other);
    Translation finish(const QString &sql);
};

QString quoteIdent(const QString &name);
QString quoteString(const QString &text);

} // namespace tsql
