#pragma once
// Syntax tree of the dialect subset: expressions, table sources and statements.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace tsql {

struct Select;
struct Statement;
struct Translation;
using StmtPtr = std::shared_ptr<Statement>;

struct Expr {
    enum Kind {
        Number, // text = literal
        String, // text = value
        Null,
        Column,   // qual (may be empty) . text
        Star,     // qual.* or *
        Variable, // text = @name (also @@IDENTITY)
        Unary,    // op, kids[0]
        Binary,   // op, kids[0], kids[1]; op also AND / OR
        Not,      // kids[0]
        Compare,  // op, kids[0], kids[1]
        Func,     // text = name (upper, "dbo." dropped, flag dbo), kids = args; distinct; windowOrder
        Case,     // kids[0] = operand or null; then pairs when/then; elseExpr last when hasElse
        Subquery, // select
        Exists,   // select
        InList,   // kids[0] in kids[1..]; negated
        InSelect, // kids[0] in select; negated
        Between,  // kids[0] between kids[1] and kids[2]; negated
        Like,     // kids[0] like kids[1] [escape kids[2]]; negated
        IsNull,   // kids[0] is [not] null; negated
        Cast,     // kids[0] as typeName; CONVERT(type, kids[0], kids[1]) sets style
        DatePart, // text = unit, name = DATEADD/DATEDIFF/DATEPART, kids
    };
    Kind kind = Null;
    QString text;
    QString qual;
    QString op;
    QString typeName; // for Cast: e.g. "varchar(10)"
    bool negated = false;
    bool distinct = false;
    bool dbo = false;
    bool hasOperand = false; // Case with an operand
    bool hasElse = false;
    bool hasStyle = false;
    bool paren = false;
    bool bound = false; // a whole number the engine may pass as a bound value: a page's offset
    QList<std::shared_ptr<Expr>> kids;
    std::shared_ptr<Select> select;
    // OVER (PARTITION BY .. ORDER BY ..)
    bool window = false;
    QList<std::shared_ptr<Expr>> partitionBy;
    QList<QPair<std::shared_ptr<Expr>, bool>> windowOrder; // expr, descending
    int depth = 1; // levels of the tree below and with this node (sub-queries included)
};
using ExprPtr = std::shared_ptr<Expr>;

struct TableRef {
    enum Kind { Table, Derived, Function };
    Kind kind = Table;
    QString name; // table name (schema prefix dropped) or function name
    QString alias;
    std::shared_ptr<Select> select;
    QList<ExprPtr> args;
    // joined sources to the right of this one
    struct Join {
        QString type; // "INNER", "LEFT", "RIGHT", "FULL", "CROSS"
        std::shared_ptr<TableRef> ref;
        ExprPtr on;
    };
    QList<Join> joins;
};
using TableRefPtr = std::shared_ptr<TableRef>;

struct SelectItem {
    ExprPtr expr;
    QString alias;
    bool hasAlias = false;
    QString assignVar; // SELECT @v = expr
};

struct Select {
    bool distinct = false;
    ExprPtr top;
    bool topPercent = false;
    ExprPtr offset; // rows skipped before the TOP ones (set by rewrites, never parsed)
    QList<SelectItem> items;
    QList<TableRefPtr> from;
    ExprPtr where;
    QList<ExprPtr> groupBy;
    ExprPtr having;
    QList<QPair<ExprPtr, bool>> orderBy; // expr, descending
    QString setOp;                       // "UNION", "UNION ALL", "EXCEPT", "INTERSECT" joining `next`
    std::shared_ptr<Select> next;
    int depth = 1; // levels of the tree below and with this select (the following union parts included)
};
using SelectPtr = std::shared_ptr<Select>;

struct ColumnDef {
    QString name;
    QString type;
    bool identity = false;
    bool notNull = false;
    bool primaryKey = false;
    ExprPtr defaultValue;
    QStringList keyColumns; // PRIMARY KEY(...) written after this column
};

struct Statement {
    enum Kind {
        SelectStmt,
        Insert,
        Update,
        Delete,
        If,
        Block,
        Declare,
        Set,
        Exec,
        ExecString,
        Truncate,
        AlterAdd,
        AlterAddDefault,
        CreateTable,
        Drop,
        NoOp,
        While,
        Return,
        Print
    };
    Kind kind = NoOp;
    int pos = 0;
    QString sourceText;
    // SELECT / INSERT ... SELECT
    SelectPtr select;
    // INSERT / UPDATE / DELETE / TRUNCATE / ALTER / CREATE / DROP
    QString table;
    QStringList columns;
    QList<QList<ExprPtr>> values;
    bool defaultValues = false;
    QList<QPair<QString, ExprPtr>> sets; // UPDATE col = expr (col with qualifier dropped)
    QString target;                      // UPDATE/DELETE target name as written (table or alias)
    QList<TableRefPtr> from;
    ExprPtr where;
    ExprPtr top;
    // IF / WHILE
    ExprPtr cond;
    StmtPtr thenStmt;
    StmtPtr elseStmt;
    // BLOCK
    QList<StmtPtr> body;
    // DECLARE: (name, type, init)
    struct Var {
        QString name;
        QString type;
        ExprPtr init;
    };
    QList<Var> vars;
    // SET @v = expr
    QString var;
    ExprPtr expr;
    // EXEC
    QString proc;
    QList<QPair<QString, ExprPtr>> args; // name (empty = positional), value
    // CREATE TABLE / ALTER TABLE ADD
    QList<ColumnDef> columnDefs;
    QString objectKind; // DROP FUNCTION / PROCEDURE / ...
    // The SQLite text last made for this statement and the catalog it was made for: a parsed
    // batch is kept by its connection and run again.
    mutable std::shared_ptr<const Translation> kept;
    mutable qint64 keptFor = -1;
};

} // namespace tsql
