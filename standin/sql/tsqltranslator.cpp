/*
 * Turns a parsed T-SQL statement into one SQLite text plus the list of names its numbered markers
 * stand for. The entry points look their tables up in the catalog, put the sources of the FROM on
 * a stack of scopes and let expr() walk the tree, with typeOf() classing operands so that the
 * fitting operator, collation or tsql_ helper is chosen. Column classes resolve against that
 * stack, so a scope must be pushed before the expressions that use it are translated. What cannot
 * be translated throws, and the entry points turn that into an error text. The marker names gather
 * in params, which finish() copies into each result.
 */
#include "tsqltranslator.h"

#include "stackroom.h"
#include "tsqlpaging.h"

#include <algorithm>

namespace tsql {
namespace {
// Carries the message from fail() up to the entry point that catches it. The type is local to this
// file, so code elsewhere cannot catch it by name: a new entry point needs its own try block.
struct TranslateError {
    QString message;
};

// A literal whose letters have no case beyond ASCII (ASCII, Chinese and the other scripts from
// U+3000 on, the full-width forms excepted): SQLite's ASCII-only case folding treats it as
// SQL Server's folding does.
bool foldsAsAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        const ushort u = c.unicode();
        // The gap from U+0080 to U+2FFF holds accented Latin, Greek and Cyrillic letters, whose
        // case ASCII folding misses: 'é' (U+00E9) makes the answer false. The upper bound also
        // shuts out surrogate halves and, above them, full-width letters such as U+FF21. An empty
        // text gives true.
        return u < 0x80 || (u >= 0x3000 && u < 0xD800);
    });
}

// The text between the two % of "X LIKE '%text%'" when text holds no wildcard and folds as
// ASCII; empty otherwise.
QString containedText(const Expr &e)
{
    // A third operand is the escape character, which changes what % and _ mean, so such a LIKE is
    // turned away as well.
    if (e.kind != Expr::Like || e.negated || e.kids.size() != 2 || e.kids[1]->kind != Expr::String)
        return QString();
    const QString &p = e.kids[1]->text;
    // Three characters are the least that leave something between the two signs. A lone "%" would
    // pass both the start and the end test, and "%%" holds no text.
    if (p.size() < 3 || !p.startsWith(u'%') || !p.endsWith(u'%') || !foldsAsAscii(p))
        return QString();
    // '%abc%' has 5 characters, so this takes 3 from position 1: "abc".
    const QString inner = p.mid(1, p.size() - 2);
    if (inner.contains(u'%') || inner.contains(u'_') || inner.contains(u'['))
        return QString();
    return inner;
}

// The leaves of a chain of one binary operator, left to right, without recursion: a chain is as
// long as the statement.
void chainLeaves(const Expr &e, const QLatin1String op, QList<const Expr *> &out)
{
    QList<const Expr *> todo{&e};
    while (!todo.isEmpty()) {
        const Expr *x = todo.takeLast();
        if (x->kind == Expr::Binary && x->op == op) {
            // The right operand goes on the stack first so that the left one is taken off first.
            // (a OR b) OR c puts c below (a OR b), then b below a, and comes out as a, b, c. An
            // expression that is not such a chain comes out as its own single leaf, so the list
            // always has a first element.
            todo << x->kids[1].get() << x->kids[0].get();
        } else {
            out << x;
        }
    }
}

void plusLeaves(const Expr &e, QList<const Expr *> &out)
{
    chainLeaves(e, QLatin1String("+"), out);
}

void orLeaves(const Expr &e, QList<const Expr *> &out)
{
    chainLeaves(e, QLatin1String("OR"), out);
}
} // namespace

// Keys are in lower case, hence the folding here. The pointer leads into the catalog's own
// container and holds only as long as that is not changed; null means the name is unknown.
const Catalog::Table *Catalog::table(const QString &name) const
{
    auto it = tables.constFind(name.toLower());
    return it == tables.constEnd() ? nullptr : &it.value();
}

// Sorts a type name into 'd' date-time, 't' text, 'i' integer, 'r' real or '?' for the rest. The
// tests look for parts of the name, so "nvarchar(20)" and "smallint" need no entries of their own.
// Their order counts: a name holding "date" or "time" is settled before the later tests see it.
char typeClassOf(const QString &type)
{
    const QString t = type.toLower();
    if (t.contains(QLatin1String("date")) || t.contains(QLatin1String("time")))
        return 'd';
    if (t.contains(QLatin1String("char")) || t.contains(QLatin1String("text")) ||
        t.contains(QLatin1String("uniqueid")) || t.contains(QLatin1String("xml")))
        return 't';
    if (t.contains(QLatin1String("int")) || t == QLatin1String("bit"))
        return 'i';
    if (t.contains(QLatin1String("float")) || t.contains(QLatin1String("real")) || t.contains(QLatin1String("money")) ||
        t.contains(QLatin1String("dec")) || t.contains(QLatin1String("numeric")))
        return 'r';
    return '?';
}

// Date-times are kept as text. SQLite gives a declared type containing TEXT text affinity, while
// "DATETEXT" still reads as 'd' in typeClassOf(). COLLATE TSQL in the declaration makes
// comparisons on the bare column use that collation by default.
QString sqliteTypeOf(const QString &type)
{
    switch (typeClassOf(type)) {
    case 'd':
        return QStringLiteral("DATETEXT COLLATE TSQL");
    case 't':
        return QStringLiteral("TEXT COLLATE TSQL");
    case 'i':
        return QStringLiteral("INTEGER");
    case 'r':
        return QStringLiteral("REAL");
    default:
        return QStringLiteral("BLOB");
    }
}

// A double quote within the name is doubled, so a"b becomes "a""b" and cannot end the identifier
// early.
QString quoteIdent(const QString &name)
{
    QString n = name;
    n.replace(u'"', QLatin1String("\"\""));
    return u'"' + n + u'"';
}

// Same idea for literals: O'Brien becomes 'O''Brien'. Literals and type names that go into the
// text as strings pass through here.
QString quoteString(const QString &text)
{
    QString t = text;
    t.replace(u'\'', QLatin1String("''"));
    return u'\'' + t + u'\'';
}

// One wording for the stackLow() guards: a deeply nested statement ends as an ordinary translation
// error instead of overflowing the stack.
QString deepText()
{
    return QStringLiteral("Expression nested too deeply for the server's stack");
}

// Leaves by exception and does not come back. Callers count on that: insert(), for one, uses the
// table pointer right after the check that calls this.
void Translator::fail(const QString &msg) const
{
    throw TranslateError{msg};
}

// Entry i of params belongs to marker ?(i+1), so text and list must travel together.
Translation Translator::finish(const QString &sql)
{
    Translation t;
    t.sql = sql;
    t.params = params;
    return t;
}

// One name gets one marker however often it occurs and in whatever case: @a, @B, @A give ?1, ?2,
// ?1. The caller has to bind by the lower-case name kept in params.
QString Translator::param(const QString &name)
{
    const QString key = name.toLower();
    int i = params.indexOf(key);
    if (i < 0) {
        params << key;
        i = params.size() - 1;
    }
    // The marker carries its number. C++ does not fix the order in which the arguments of one
    // arg() call are evaluated, and with numbered markers that order does not affect which value
    // is meant.
    return QStringLiteral("?%1").arg(i + 1);
}

// Finds the class of a column by walking the scopes from the innermost query outwards, as SQL
// resolves names. In one scope the first source that has the column wins. A name found nowhere
// falls back to what the catalog records for that column name, and to '?' after that.
char Translator::columnType(const QString &qual, const QString &name) const
{
    const QString q = qual.toLower(), n = name.toLower();
    for (int s = scopes.size() - 1; s >= 0; --s) {
        for (const Source &src : scopes[s]) {
            if (!q.isEmpty() && src.alias != q)
                continue;
            auto it = src.cols.constFind(n);
            if (it != src.cols.constEnd())
                return it.value();
            // The qualifier named this source and the column is not in it. Looking further out
            // could pick up a column of the same name from an unrelated source.
            if (!q.isEmpty())
                return '?';
        }
    }
    return cat.anyColumn.value(n, '?');
}

// Works out the class of a result from the tree and the scopes alone, without producing text. '?'
// is no error: it means the class cannot be told, and expr() then chooses a form that does not
// depend on it, such as tsql_add. The letters are those of typeClassOf().
char Translator::typeOf(const Expr &e)
{
    if (stackLow())
        fail(deepText());
    switch (e.kind) {
    case Expr::Number:
        return e.text.contains(u'.') || e.text.contains(u'e', Qt::CaseInsensitive) ? 'r' : 'i';
    case Expr::String:
        return 't';
    case Expr::Column:
        return columnType(e.qual, e.text);
    case Expr::Variable:
        if (e.text.startsWith(QLatin1String("@@")))
            return 'i';
        return vars.value(e.text.toLower(), '?');
    case Expr::Unary:
        return typeOf(*e.kids[0]);
    case Expr::Binary: {
        if (e.op == QLatin1String("AND") || e.op == QLatin1String("OR"))
            return 'i';
        const char a = typeOf(*e.kids[0]), b = typeOf(*e.kids[1]);
        // Plus is the one operator here that can join texts or yield a date: text + text stays
        // 't', and a date plus anything is 'd'. Other operators go straight to the number rules
        // below.
        if (e.op == QLatin1String("+")) {
            if (a == 't' && b == 't')
                return 't';
            if (a == 'd' || b == 'd')
                return 'd';
        }
        if (a == 'r' || b == 'r')
            return 'r';
        if (a == 'i' && b == 'i')
            return 'i';
        // SQL Server converts a text that meets an integer to the number, so '5' + 1 is classed as
        // an integer.
        if ((a == 'i' && b == 't') || (a == 't' && b == 'i'))
            return 'i';
        return '?';
    }
    case Expr::Case:
        // Kid 0 is the slot of the operand, also where the CASE has none; kids 1 and 2 are the
        // first WHEN and its THEN. The first THEN speaks for the whole CASE.
        return e.kids.size() > 2 ? typeOf(*e.kids[2]) : '?';
    case Expr::Subquery:
        if (e.select && !e.select->items.isEmpty() && e.select->items[0].expr) {
            // the inner names resolve against the inner FROM, which is not in scope here
            const SelectItem &it = e.select->items[0];
            // A plain column is looked up directly in the tables listed in the inner FROM; the
            // first one that has it decides. Whatever is not settled that way is classed with the
            // scopes at hand.
            if (it.expr->kind == Expr::Column) {
                for (const TableRefPtr &r : e.select->from) {
                    if (r->kind == TableRef::Table) {
                        if (const Catalog::Table *t = cat.table(r->name)) {
                            auto c = t->types.constFind(it.expr->text.toLower());
                            if (c != t->types.constEnd())
                                return c.value();
                        }
                    }
                }
            }
            return typeOf(*it.expr);
        }
        return '?';
    case Expr::Cast:
        return typeClassOf(e.typeName);
    case Expr::DatePart:
        if (e.op == QLatin1String("DATEADD"))
            return 'd';
        return e.op == QLatin1String("DATENAME") ? 't' : 'i';
    case Expr::Func: {
        const QString &f = e.text;
        if (e.dbo)
            return cat.dboTypes.value(f.toLower(), '?');
        // Built-in names are compared in upper case here and in func(), so the tree must deliver
        // them that way.
        static const QSet<QString> text = {
            QStringLiteral("LTRIM"),   QStringLiteral("RTRIM"),     QStringLiteral("LEFT"),
            QStringLiteral("RIGHT"),   QStringLiteral("SUBSTRING"), QStringLiteral("UPPER"),
            QStringLiteral("LOWER"),   QStringLiteral("REPLACE"),   QStringLiteral("STR"),
            QStringLiteral("SPACE"),   QStringLiteral("REPLICATE"), QStringLiteral("REVERSE"),
            QStringLiteral("SOUNDEX"), QStringLiteral("NEWID"),     QStringLiteral("CHAR"),
            QStringLiteral("NCHAR")};
        if (text.contains(f))
            return 't';
        if (f == QLatin1String("GETDATE") || f == QLatin1String("GETUTCDATE"))
            return 'd';
        if (f == QLatin1String("ISNULL") || f == QLatin1String("COALESCE") || f == QLatin1String("MAX") ||
            f == QLatin1String("MIN") || f == QLatin1String("NULLIF")) {
            // The first argument with a known class decides. ISNULL(dbo.f(1), 0) with a function
            // the catalog has no type for gives 'i' from the 0.
            for (const ExprPtr &k : e.kids) {
                const char c = typeOf(*k);
                if (c != '?')
                    return c;
            }
            return '?';
        }
        // Sums and averages of integers stay integers in SQL Server. func() relies on the same
        // rule when it cuts off the fraction of an AVG.
        if (f == QLatin1String("SUM") || f == QLatin1String("AVG") || f == QLatin1String("ROUND") ||
            f == QLatin1String("ABS"))
            return e.kids.isEmpty() ? 'r' : (typeOf(*e.kids[0]) == 'i' ? 'i' : 'r');
        return 'i';
    }
    default:
        return 'i';
    }
}

// A text literal compared with a date-time column is read as a date-time first.
QString Translator::cmpOperand(const Expr &e, const Expr &other)
{
    if (e.kind == Expr::String && typeOf(other) == 'd')
        return QStringLiteral("tsql_convert('datetime',%1)").arg(quoteString(e.text));
    return expr(e);
}

// A term ANDed into WHERE that looks for one text in several columns of one table also names the
// rows holding it, so SQLite reads those rows alone instead of every row of the table.
QString Translator::whereTerm(const Expr &e, const Select &s)
{
    // Only AND is taken apart. A row that fails one of its terms fails the whole WHERE, so
    // narrowing by one term loses nothing; under OR or NOT the narrowing could drop rows that
    // another branch lets in.
    if (e.kind == Expr::Binary && e.op == QLatin1String("AND"))
        return QStringLiteral("(%1 AND %2)").arg(whereTerm(*e.kids[0], s), whereTerm(*e.kids[1], s));
    const QString term = expr(e);
    const QString rows = lookup ? heldRows(e, s) : QString();
    // The term stays next to the row list, so a named row still has to pass the original test. A
    // result looks like ("k".rowid IN (17) AND tsql_contains_any('ab',"code","name")).
    return rows.isEmpty() ? term : QStringLiteral("(%1 AND %2)").arg(rows, term);
}

// "<source>.rowid IN (...)" for a LIKE '%text%', the ORed LIKEs of one text or the CHARINDEX over ISNULL(column,'')
// parts that become tsql_contains_any, when all the columns are of one table of this FROM. Only
// where the rows come out as the former pass over the table gave them: no row holds the text, or
// one row of the first source, which no join but an outer one follows.
QString Translator::heldRows(const Expr &e, const Select &s)
{
    QString text;
    QList<const Expr *> cols;
    if ((e.kind == Expr::Binary && e.op == QLatin1String("OR")) || e.kind == Expr::Like) {
        QList<const Expr *> leaves;
        orLeaves(e, leaves);
        // A single LIKE is its own only leaf, so it takes the same path as an OR chain. If the
        // first leaf is anything else the text is empty and the loop gives up at once.
        text = containedText(*leaves.first());
        for (const Expr *l : std::as_const(leaves)) {
            // The order of the tests matters: kids[0] is read only once containedText() has shown
            // that the leaf is a LIKE. The texts are compared with regard to case, so '%ab%' OR
            // '%AB%' is left alone.
            if (text.isEmpty() || containedText(*l) != text || l->kids[0]->kind != Expr::Column)
                return QString();
            cols << l->kids[0].get();
        }
    } else if (e.kind == Expr::Compare && e.op == QLatin1String(">") && e.kids[1]->kind == Expr::Number &&
               e.kids[1]->text == QLatin1String("0") && e.kids[0]->kind == Expr::Func &&
               e.kids[0]->text == QLatin1String("CHARINDEX") && e.kids[0]->kids.size() == 2 &&
               e.kids[0]->kids[0]->kind == Expr::String) {
        text = e.kids[0]->kids[0]->text;
        // A text with a comma could match across the separator: 'a,b' lies in 'xa' + ',' + 'by'
        // though neither column holds it.
        if (text.isEmpty() || text.contains(u',') || !foldsAsAscii(text))
            return QString();
        QList<const Expr *> parts;
        plusLeaves(*e.kids[0]->kids[1], parts);
        for (const Expr *part : std::as_const(parts)) {
            if (part->kind == Expr::String && part->text == QLatin1String(","))
                continue;
            // The replacement for NULL has to be empty. With ISNULL(A,'x') a row whose A is NULL
            // would hold 'x', while the look-up reads the bare column and would not report that
            // row.
            if (part->kind != Expr::Func ||
                (part->text != QLatin1String("ISNULL") && part->text != QLatin1String("COALESCE")) ||
                part->kids.size() != 2 || part->kids[0]->kind != Expr::Column || part->kids[1]->kind != Expr::String ||
                !part->kids[1]->text.isEmpty())
                return QString();
            cols << part->kids[0].get();
        }
    }
    // Other kinds of terms end here with no columns, and so does a CHARINDEX over nothing but
    // commas.
    if (cols.isEmpty() || scopes.isEmpty())
        return QString();
    // each column of the same source of this FROM, never of an outer query
    const Source *from = nullptr;
    QStringList names;
    for (const Expr *c : std::as_const(cols)) {
        const QString qual = c->qual.toLower(), name = c->text.toLower();
        const Source *found = nullptr;
        for (const Source &src : scopes.last()) {
            if ((!qual.isEmpty() && src.alias != qual) || !src.cols.contains(name))
                continue;
            // Two sources of this FROM have the column, so it cannot be told which one is meant.
            if (found)
                return QString();
            found = &src;
        }
        // The table name is set only for real tables, so views, derived tables and functions stop
        // here. So does a mix of sources: with a.code LIKE '%x%' OR b.name LIKE '%x%' the second
        // column is found in b while from is already a.
        if (!found || found->table.isEmpty() || (from && found != from))
            return QString();
        from = found;
        names << name;
    }
    // A column of that name hides SQLite's own rowid, and the list would be compared with the
    // user's values.
    if (from->cols.contains(QStringLiteral("rowid")))
        return QString();
    // Set before the answer is known, because from here on the text produced depends on what the
    // look-up saw, even when no row ends up being named: a later change of data could lead to a
    // different text.
    consulted = true;
    const std::optional<QList<qint64>> rows = (*lookup)(from->table, names, text);
    if (!rows || rows->size() > 1)
        return QString();
    // With no row found the term rejects each joined row wherever the source stands, so the shape
    // of the FROM matters only when there is a row to return.
    if (!rows->isEmpty()) {
        const TableRef &first = *s.from.first();
        if (s.from.size() != 1 || first.kind != TableRef::Table ||
            (first.alias.isEmpty() ? first.name : first.alias).toLower() != from->alias)
            return QString();
        // A LEFT join keeps the found row in the leading position. SQLite may walk an INNER join
        // from its other table, and the rows could then come out in another order.
        for (const TableRef::Join &j : first.joins)
            if (j.type != QLatin1String("LEFT"))
                return QString();
    }
    QStringList ids;
    for (qint64 id : *rows)
        ids << QString::number(id);
    // Without ids the text is IN (), which SQLite accepts as a test that no row passes.
    return QStringLiteral("%1.rowid IN (%2)").arg(quoteIdent(from->alias), ids.join(u','));
}

// Writes the SQLite text of one expression. Operators come out wrapped in parentheses, so a caller
// can place the result beside any other operator without regard to precedence. Names and variables
// turn into markers through param(), which makes calling this a change to params even when the
// text is then discarded.
QString Translator::expr(const Expr &e)
{
    if (stackLow())
        fail(deepText());
    switch (e.kind) {
    case Expr::Number:
        // The '#' keeps such numbers apart from variable names, and the value stays readable in
        // the name: 42 is listed as "#42". Statements that differ only in these numbers so come
        // out with the same text. Without bindBound the number is written as it stands.
        return e.bound && bindBound ? param(u'#' + e.text) : e.text;
    case Expr::String:
        return quoteString(e.text);
    case Expr::Null:
        return QStringLiteral("NULL");
    case Expr::Column:
        return e.qual.isEmpty() ? quoteIdent(e.text) : quoteIdent(e.qual) + u'.' + quoteIdent(e.text);
    case Expr::Star:
        return e.qual.isEmpty() ? QStringLiteral("*") : quoteIdent(e.qual) + QStringLiteral(".*");
    case Expr::Variable: {
        const QString v = e.text.toUpper();
        // These four are known only when the statement runs, so they become markers for the caller
        // to fill. Any other @@ name is refused below.
        if (v == QLatin1String("@@IDENTITY") || v == QLatin1String("@@ROWCOUNT") || v == QLatin1String("@@ERROR") ||
            v == QLatin1String("@@TRANCOUNT"))
            return param(v);
        if (v.startsWith(QLatin1String("@@")))
            fail(QStringLiteral("Not understood: %1").arg(e.text));
        if (!vars.contains(e.text.toLower()))
            fail(QStringLiteral("Must declare the scalar variable \"%1\".").arg(e.text));
        return param(e.text);
    }
    case Expr::Unary:
        // The parentheses also keep two signs apart: - -5 comes out as (-(-5)), whereas "--" would
        // start a comment.
        return QStringLiteral("(%1%2)").arg(e.op, expr(*e.kids[0]));
    case Expr::Not:
        return QStringLiteral("(NOT %1)").arg(expr(*e.kids[0]));
    case Expr::Binary: {
        // Tried before the two sides are translated one by one. code LIKE '%ab%' OR name LIKE
        // '%ab%' becomes tsql_contains_any('ab',"code","name"). If one leaf differs in text or
        // kind, the chain is written as plain ORs, and the shorter chain on its left gets the same
        // chance when expr() reaches it.
        if (e.op == QLatin1String("OR")) {
            // Several columns searched for one text (a look-up over code, name, pinyin...): one
            // call per row that looks into each of them.
            QList<const Expr *> leaves;
            orLeaves(e, leaves);
            const QString text = containedText(*leaves.first());
            if (!text.isEmpty() && std::all_of(leaves.cbegin(), leaves.cend(),
                                               [&text](const Expr *l) { return containedText(*l) == text; })) {
                QStringList args{quoteString(text)};
                // Any expression may stand left of the LIKE here. heldRows() is stricter and wants
                // bare columns, since it has to name them to the look-up.
                for (const Expr *l : std::as_const(leaves))
                    args << expr(*l->kids[0]);
                return QStringLiteral("tsql_contains_any(%1)").arg(args.join(u','));
            }
        }
        const QString a = expr(*e.kids[0]), b = expr(*e.kids[1]);
        const QString &op = e.op;
        if (op == QLatin1String("AND") || op == QLatin1String("OR"))
            return QStringLiteral("(%1 %2 %3)").arg(a, op, b);
        if (op == QLatin1String("+")) {
            const char ta = typeOf(*e.kids[0]), tb = typeOf(*e.kids[1]);
            const bool na = ta == 'i' || ta == 'r', nb = tb == 'i' || tb == 'r';
            // || gives NULL as soon as one side is NULL, which is also what + does with texts in
            // SQL Server by default.
            if (ta == 't' && tb == 't')
                return QStringLiteral("(%1 || %2)").arg(a, b);
            if (na && nb)
                return QStringLiteral("(%1 + %2)").arg(a, b);
            // A number added to a date counts days. The helper takes the number before the date,
            // so the operands change places: d + 1 becomes tsql_dateadd('day',1,d), and 1 + d
            // gives the same.
            if (ta == 'd' && nb)
                return QStringLiteral("tsql_dateadd('day',%1,%2)").arg(b, a);
            if (tb == 'd' && na)
                return QStringLiteral("tsql_dateadd('day',%1,%2)").arg(a, b);
            // A text beside a number, or an operand of unknown class: the tree does not settle
            // whether to join or to add, so both values go to the helper.
            return QStringLiteral("tsql_add(%1,%2)").arg(a, b);
        }
        if (op == QLatin1String("-")) {
            // GETDATE() - 7 becomes tsql_dateadd('day',-(7),tsql_getdate()). The parentheses keep
            // the minus apart from whatever the operand begins with.
            if (typeOf(*e.kids[0]) == 'd') {
                const char tb = typeOf(*e.kids[1]);
                if (tb == 'i' || tb == 'r')
                    return QStringLiteral("tsql_dateadd('day',-(%1),%2)").arg(b, a);
            }
            return QStringLiteral("(%1 - %2)").arg(a, b);
        }
        if (op == QLatin1String("*"))
            return QStringLiteral("(%1 * %2)").arg(a, b);
        if (op == QLatin1String("/"))
            return QStringLiteral("tsql_div(%1,%2)").arg(a, b);
        if (op == QLatin1String("%"))
            return QStringLiteral("tsql_mod(%1,%2)").arg(a, b);
        if (op == QLatin1String("&") || op == QLatin1String("|"))
            return QStringLiteral("(CAST(%1 AS INTEGER) %2 CAST(%3 AS INTEGER))").arg(a, op, b);
        // SQLite has no exclusive or. The bits in either number less the bits in both give it: 6 ^
        // 3 is 7 - 2 = 5. Each operand appears twice in the text, so it is also worked out twice.
        if (op == QLatin1String("^"))
            return QStringLiteral("((CAST(%1 AS INTEGER) | CAST(%2 AS INTEGER)) - (CAST(%1 AS INTEGER) & CAST(%2 AS "
                                  "INTEGER)))")
                .arg(a, b);
        fail(QStringLiteral("Not understood: operator %1").arg(op));
    }
    case Expr::Compare: {
        // CHARINDEX('text',ISNULL(A,'')+','+ISNULL(B,'')+...)>0 with a text without a comma: a match
        // lies inside one of the never-NULL parts, so each part is searched where it is.
        if (e.op == QLatin1String(">") && e.kids[1]->kind == Expr::Number && e.kids[1]->text == QLatin1String("0") &&
            e.kids[0]->kind == Expr::Func && e.kids[0]->text == QLatin1String("CHARINDEX") &&
            e.kids[0]->kids.size() == 2 && e.kids[0]->kids[0]->kind == Expr::String) {
            const QString text = e.kids[0]->kids[0]->text;
            QList<const Expr *> parts;
            plusLeaves(*e.kids[0]->kids[1], parts);
            QStringList args{quoteString(text)};
            bool plain = !text.isEmpty() && !text.contains(u',') && foldsAsAscii(text);
            for (const Expr *part : std::as_const(parts)) {
                // A literal among the parts must be the comma separator. Here the whole ISNULL or
                // COALESCE call is handed on as an argument, so its replacement text need not be
                // empty, unlike in heldRows().
                if (part->kind == Expr::String)
                    plain = plain && part->text == QLatin1String(",");
                else if (part->kind == Expr::Func &&
                         (part->text == QLatin1String("ISNULL") || part->text == QLatin1String("COALESCE")) &&
                         part->kids.size() == 2 && part->kids[1]->kind == Expr::String)
                    args << expr(*part);
                else
                    plain = false;
            }
            // args starts out with the text itself, so more than one entry means at least one part
            // is left to search.
            if (plain && args.size() > 1)
                return QStringLiteral("(tsql_contains_any(%1) = 1)").arg(args.join(u','));
        }
        // Each side is translated with a view of the other, so a date literal is converted
        // whichever side of the operator it is on.
        const QString a = cmpOperand(*e.kids[0], *e.kids[1]), b = cmpOperand(*e.kids[1], *e.kids[0]);
        const char ta = typeOf(*e.kids[0]), tb = typeOf(*e.kids[1]);
        // An explicit COLLATE on either operand governs the comparison in SQLite. Literals and
        // function results bring no collation of their own, and without this they would be
        // compared byte by byte, with 'a' different from 'A'. The inner parentheses make it apply
        // to the whole right side.
        if (ta == 't' || tb == 't' || ta == 'd' || tb == 'd')
            return QStringLiteral("(%1 %2 (%3) COLLATE TSQL)").arg(a, e.op, b);
        return QStringLiteral("(%1 %2 %3)").arg(a, e.op, b);
    }
    case Expr::Case: {
        QString out = QStringLiteral("CASE");
        if (e.hasOperand) {
            out += u' ' + expr(*e.kids[0]);
            // SQLite compares each WHEN value using the collation of the operand, so naming it
            // once here covers them all.
            if (typeOf(*e.kids[0]) == 't')
                out += QStringLiteral(" COLLATE TSQL");
        }
        // With kids operand, w1, t1, w2, t2, else there are 6 kids and pairsEnd is 5: i takes 1
        // and 3, and the last kid is left for the ELSE. Without an ELSE there are 5 kids and the
        // same two pairs.
        const int pairsEnd = e.hasElse ? e.kids.size() - 1 : e.kids.size();
        for (int i = 1; i + 1 < pairsEnd + 1 && i < pairsEnd; i += 2)
            out += QStringLiteral(" WHEN %1 THEN %2").arg(expr(*e.kids[i]), expr(*e.kids[i + 1]));
        if (e.hasElse)
            out += QStringLiteral(" ELSE ") + expr(*e.kids.last());
        return out + QStringLiteral(" END");
    }
    case Expr::Subquery:
        return u'(' + selectText(*e.select, false) + u')';
    case Expr::Exists:
        return QStringLiteral("EXISTS (") + selectText(*e.select, false) + u')';
    case Expr::InList: {
        QStringList items;
        for (int i = 1; i < e.kids.size(); ++i)
            items << cmpOperand(*e.kids[i], *e.kids[0]);
        QString lhs = expr(*e.kids[0]);
        // For IN, SQLite takes the collation from the left side, so it goes there and not on the
        // items as in a plain comparison.
        if (typeOf(*e.kids[0]) == 't')
            lhs = u'(' + lhs + QStringLiteral(") COLLATE TSQL");
        return QStringLiteral("(%1 %2IN (%3))")
            .arg(lhs, e.negated ? QStringLiteral("NOT ") : QString(), items.join(u','));
    }
    case Expr::InSelect: {
        QString lhs = expr(*e.kids[0]);
        if (typeOf(*e.kids[0]) == 't')
            lhs = u'(' + lhs + QStringLiteral(") COLLATE TSQL");
        return QStringLiteral("(%1 %2IN (%3))")
            .arg(lhs, e.negated ? QStringLiteral("NOT ") : QString(), selectText(*e.select, false));
    }
    case Expr::Between: {
        const QString a = expr(*e.kids[0]), lo = cmpOperand(*e.kids[1], *e.kids[0]),
                      hi = cmpOperand(*e.kids[2], *e.kids[0]);
        // BETWEEN compares its first operand with both ends, so the one COLLATE behind that
        // operand covers the two comparisons.
        const bool text = typeOf(*e.kids[0]) == 't' || typeOf(*e.kids[0]) == 'd';
        return QStringLiteral("(%1%2 %3BETWEEN %4 AND %5)")
            .arg(a, text ? QStringLiteral(" COLLATE TSQL") : QString(), e.negated ? QStringLiteral("NOT ") : QString(),
                 lo, hi);
    }
    case Expr::Like: {
        // A literal pattern of plain % and _ wildcards over letters without case beyond ASCII
        // (Chinese, digits, ASCII), ending in %, matches under SQLite's own LIKE exactly as under
        // SQL Server's: ASCII letters without regard to case, trailing blanks inside the final %.
        if (e.kids.size() == 2 && e.kids[1]->kind == Expr::String && e.kids[1]->text.endsWith(u'%') &&
            !e.kids[1]->text.contains(u'[') && foldsAsAscii(e.kids[1]->text)) {
            const QString native = QStringLiteral("(%1 LIKE %2)").arg(expr(*e.kids[0]), expr(*e.kids[1]));
            return e.negated ? QStringLiteral("(NOT %1)").arg(native) : native;
        }
        // Left for the helper are patterns that are not literals, lack the final %, use letters
        // with case beyond ASCII or have an escape character. So are sets: in 'ab[0-9]%' SQLite's
        // LIKE would take the brackets for ordinary characters.
        QString call = QStringLiteral("tsql_like(%1,%2").arg(expr(*e.kids[0]), expr(*e.kids[1]));
        if (e.kids.size() > 2)
            call += u',' + expr(*e.kids[2]);
        call += u')';
        return e.negated ? QStringLiteral("(NOT %1)").arg(call) : call;
    }
    case Expr::IsNull:
        return QStringLiteral("(%1 IS %2NULL)").arg(expr(*e.kids[0]), e.negated ? QStringLiteral("NOT ") : QString());
    // The type name travels as a text argument and is applied by the helper when the query runs. A
    // style, kept as kid 1, follows as a third argument.
    case Expr::Cast: {
        QString t = e.typeName;
        QString out = QStringLiteral("tsql_convert(%1,%2").arg(quoteString(t), expr(*e.kids[0]));
        if (e.hasStyle)
            out += u',' + expr(*e.kids[1]);
        return out + u')';
    }
    case Expr::DatePart: {
        // The unit reaches the helper as a mere string, so a misspelt one is caught here, while
        // the error can still be worded like SQL Server's. The names are listed in lower case and
        // compared as they stand.
        static const QSet<QString> units = {
            QStringLiteral("year"),      QStringLiteral("yy"),          QStringLiteral("yyyy"),
            QStringLiteral("quarter"),   QStringLiteral("qq"),          QStringLiteral("q"),
            QStringLiteral("month"),     QStringLiteral("mm"),          QStringLiteral("m"),
            QStringLiteral("dayofyear"), QStringLiteral("dy"),          QStringLiteral("y"),
            QStringLiteral("day"),       QStringLiteral("dd"),          QStringLiteral("d"),
            QStringLiteral("week"),      QStringLiteral("wk"),          QStringLiteral("ww"),
            QStringLiteral("weekday"),   QStringLiteral("dw"),          QStringLiteral("hour"),
            QStringLiteral("hh"),        QStringLiteral("minute"),      QStringLiteral("mi"),
            QStringLiteral("n"),         QStringLiteral("second"),      QStringLiteral("ss"),
            QStringLiteral("s"),         QStringLiteral("millisecond"), QStringLiteral("ms")};
        if (!units.contains(e.text))
            fail(QStringLiteral("Invalid parameter 1 specified for %1: '%2'").arg(e.op.toLower(), e.text));
        // need counts the operands without the unit, which is kept in e.text. The message counts
        // it in: DATEDIFF with need 2 is reported as requiring 3 arguments.
        const int need = e.op == QLatin1String("DATEPART") || e.op == QLatin1String("DATENAME") ? 1 : 2;
        if (e.kids.size() != need)
            fail(QStringLiteral("The %1 function requires %2 arguments.").arg(e.op.toLower()).arg(need + 1));
        QStringList args{quoteString(e.text)};
        for (const ExprPtr &k : e.kids)
            args << expr(*k);
        return QStringLiteral("tsql_%1(%2)").arg(e.op.toLower(), args.join(u','));
    }
    case Expr::Func:
        return func(e);
    }
    // Reached by a kind of expression that has no case above. The throw also stands in place of a
    // return value.
    fail(QStringLiteral("Not understood: expression"));
}

QString Translator::func(const Expr &e)
{
    if (stackLow())
        fail(deepText());
    const QString &f = e.text;
    QStringList a;
    // Checks the count before translating anything, then appends to the shared list a. It must
    // therefore run once per call of func(); a second run would repeat the arguments.
    auto args = [&](int lo, int hi) {
        if (e.kids.size() < lo || e.kids.size() > hi)
            fail(QStringLiteral("The %1 function requires %2 argument(s).").arg(f.toLower()).arg(lo));
        for (const ExprPtr &k : e.kids)
            a << expr(*k);
        return a.join(u',');
    };
    // The prefix keeps user functions apart from SQLite's built-in ones: dbo.Abs becomes dbo_abs
    // and does not reach abs.
    if (e.dbo) {
        // an unknown function fails when SQLite prepares the text; the engine words that error
        const QString name = f.toLower();
        return QStringLiteral("dbo_%1(%2)").arg(name, args(0, 64));
    }
    // Handled before the plain aggregates because SUM and COUNT exist in both forms and would
    // otherwise lose their OVER part.
    if (e.window) {
        if (f != QLatin1String("ROW_NUMBER") && f != QLatin1String("RANK") && f != QLatin1String("DENSE_RANK") &&
            f != QLatin1String("SUM") && f != QLatin1String("COUNT"))
            fail(QStringLiteral("Not understood: window function %1").arg(f));
        QString out = QStringLiteral("%1(%2) OVER (").arg(f.toLower(), args(0, 1));
        QStringList parts;
        for (const ExprPtr &p : e.partitionBy)
            parts << expr(*p);
        if (!parts.isEmpty())
            out += QStringLiteral("PARTITION BY ") + parts.join(u',') + u' ';
        QStringList ord;
        for (const auto &o : e.windowOrder)
            ord << expr(*o.first) + (o.second ? QStringLiteral(" DESC") : QString());
        if (!ord.isEmpty())
            out += QStringLiteral("ORDER BY ") + ord.join(u',');
        return out + u')';
    }
    if (f == QLatin1String("COUNT") || f == QLatin1String("SUM") || f == QLatin1String("MIN") ||
        f == QLatin1String("MAX") || f == QLatin1String("AVG")) {
        if (e.kids.size() != 1)
            fail(QStringLiteral("The %1 function requires 1 argument(s).").arg(f.toLower()));
        const QString inner = expr(*e.kids[0]);
        QString fn = f.toLower();
        // SQLite's avg() gives a real even for integers. The average of 1 and 2 is 1.5 there and 1
        // in SQL Server, so the fraction is cut off.
        if (f == QLatin1String("AVG") && typeOf(*e.kids[0]) == 'i')
            return QStringLiteral("CAST(avg(%1%2) AS INTEGER)")
                .arg(e.distinct ? QStringLiteral("DISTINCT ") : QString(), inner);
        return QStringLiteral("%1(%2%3)").arg(fn, e.distinct ? QStringLiteral("DISTINCT ") : QString(), inner);
    }
    // CHARINDEX of such a literal: SQLite's instr over ASCII-folded texts, a character position.
    if (f == QLatin1String("CHARINDEX") && e.kids.size() == 2 && e.kids[0]->kind == Expr::String &&
        !e.kids[0]->text.isEmpty() && foldsAsAscii(e.kids[0]->text))
        return QStringLiteral("instr(lower(%1),lower(%2))").arg(expr(*e.kids[1]), expr(*e.kids[0]));
    // One row per function that needs nothing but another name; lo and hi are the fewest and the
    // most arguments, both allowed.
    struct Map {
        const char *name;
        const char *target;
        int lo, hi;
    };
    // ISNULL and COALESCE share a target and differ only in the count they accept. CHARINDEX gets
    // this far when it has a start position, or when its text is empty, not a literal or not
    // foldable as ASCII.
    static const Map maps[] = {
        {"ISNULL", "coalesce", 2, 2},
        {"COALESCE", "coalesce", 2, 64},
        {"NULLIF", "nullif", 2, 2},
        {"LEN", "tsql_len", 1, 1},
        {"LEFT", "tsql_left", 2, 2},
        {"RIGHT", "tsql_right", 2, 2},
        {"SUBSTRING", "tsql_substring", 3, 3},
        {"CHARINDEX", "tsql_charindex", 2, 3},
        {"LTRIM", "tsql_ltrim", 1, 1},
        {"RTRIM", "tsql_rtrim", 1, 1},
        {"UPPER", "tsql_upper", 1, 1},
        {"LOWER", "tsql_lower", 1, 1},
        {"REPLACE", "tsql_replace", 3, 3},
        {"STR", "tsql_str", 1, 3},
        {"SPACE", "tsql_space", 1, 1},
        {"REPLICATE", "tsql_replicate", 2, 2},
        {"REVERSE", "tsql_reverse", 1, 1},
        {"ABS", "abs", 1, 1},
        {"SIGN", "tsql_sign", 1, 1},
        {"ROUND", "tsql_round", 2, 3},
        {"FLOOR", "tsql_floor", 1, 1},
        {"CEILING", "tsql_ceiling", 1, 1},
        {"POWER", "tsql_power", 2, 2},
        {"SQRT", "tsql_sqrt", 1, 1},
        {"GETDATE", "tsql_getdate", 0, 0},
        {"GETUTCDATE", "tsql_getdate", 0, 0},
        {"DIFFERENCE", "tsql_difference", 2, 2},
        {"SOUNDEX", "tsql_soundex", 1, 1},
        {"NEWID", "tsql_newid", 0, 0},
        {"ISNUMERIC", "tsql_isnumeric", 1, 1},
        {"ISDATE", "tsql_isdate", 1, 1},
        {"ASCII", "tsql_ascii", 1, 1},
        {"UNICODE", "tsql_ascii", 1, 1},
        {"CHAR", "tsql_char", 1, 1},
        {"NCHAR", "tsql_char", 1, 1},
    };
    for (const Map &m : maps) {
        if (f == QLatin1String(m.name))
            return QStringLiteral("%1(%2)").arg(QLatin1String(m.target), args(m.lo, m.hi));
    }
    // YEAR(x) becomes tsql_datepart('year',x), the same call that DATEPART(year,x) produces.
    if (f == QLatin1String("YEAR") || f == QLatin1String("MONTH") || f == QLatin1String("DAY"))
        return QStringLiteral("tsql_datepart('%1',%2)").arg(f.toLower(), args(1, 1));
    if (f == QLatin1String("SCOPE_IDENTITY") || f == QLatin1String("IDENT_CURRENT")) {
        // SQLite keeps the last number given out per AUTOINCREMENT table in sqlite_sequence, and
        // columnSql() declares identity columns that way. A table that has had no insert yet has
        // no row there, so the result is NULL.
        if (f == QLatin1String("IDENT_CURRENT"))
            return QStringLiteral("(SELECT seq FROM sqlite_sequence WHERE name = (%1) COLLATE TSQL)").arg(args(1, 1));
        // Called for its check alone: SCOPE_IDENTITY takes no arguments. It shares the marker of
        // @@IDENTITY.
        args(0, 0);
        return param(QStringLiteral("@@IDENTITY"));
    }
    // An optional second argument, the object type, is passed on to the helper with the name.
    // sysobjects is not a table SQLite provides, so the database has to have one.
    if (f == QLatin1String("OBJECT_ID"))
        return QStringLiteral("(SELECT id FROM sysobjects WHERE name = tsql_objname(%1))").arg(args(1, 2));
    if (f == QLatin1String("COL_LENGTH"))
        fail(QStringLiteral("Not understood: COL_LENGTH"));
    fail(QStringLiteral("'%1' is not a recognized built-in function name.").arg(f));
}

// Describes one source of a FROM: the name it goes by, its columns with their classes and, for a
// real table, the table itself. Its joins are not followed; callers add those as sources of their
// own.
Translator::Source Translator::sourceFor(const TableRef &r)
{
    Source s;
    // An alias replaces the table name, as in SQL: after FROM t AS a only a.x resolves. It is kept
    // in lower case because columnType() and heldRows() compare it that way.
    s.alias = (r.alias.isEmpty() ? r.name : r.alias).toLower();
    if (r.kind == TableRef::Table) {
        if (const Catalog::Table *t = cat.table(r.name)) {
            s.cols = t->types;
            s.known = true;
            // Left empty for a view, which has no rowid of its own; heldRows() reads that as "no
            // look-up possible".
            if (!t->view)
                s.table = t->name;
        }
    } else if (r.kind == TableRef::Derived) {
        // column classes of a derived table come from its items
        scopes.append(Scope());
        // Collected on the side and put on the stack once complete. The items of the derived table
        // must be classed against its own FROM, so its scope has to be in place before typeOf()
        // runs on them.
        Scope inner;
        for (const TableRefPtr &f : r.select->from) {
            inner << sourceFor(*f);
            for (const auto &j : f->joins)
                inner << sourceFor(*j.ref);
        }
        scopes.last() = inner;
        for (const SelectItem &it : r.select->items) {
            if (it.expr->kind == Expr::Star) {
                // A star passes on the columns of the inner sources, and "a.*" those of a alone.
                // If two sources share a column name the later one replaces the class of the
                // earlier.
                for (const Source &src : inner)
                    if (it.expr->qual.isEmpty() || src.alias == it.expr->qual.toLower())
                        for (auto c = src.cols.constBegin(); c != src.cols.constEnd(); ++c)
                            s.cols.insert(c.key(), c.value());
                continue;
            }
            // An expression with neither an alias nor a column name cannot be referred to from
            // outside, so it adds no column.
            QString name = it.hasAlias ? it.alias : (it.expr->kind == Expr::Column ? it.expr->text : QString());
            if (!name.isEmpty())
                s.cols.insert(name.toLower(), typeOf(*it.expr));
        }
        scopes.removeLast();
        s.known = true;
    }
    return s;
}

// Writes one source with its joins and adds each to scope in the order written. A joined source is
// handled by a further call, so joins nested within it are covered too.
QString Translator::source(const TableRef &r, Scope &scope)
{
    if (stackLow())
        fail(deepText());
    QString out;
    switch (r.kind) {
    case TableRef::Table:
        out = quoteIdent(r.name);
        break;
    case TableRef::Derived:
        out = u'(' + selectText(*r.select, false) + u')';
        break;
    // The name is put in lower case, so the table the engine fills must be called tvf_ plus the
    // lower-case function name.
    case TableRef::Function:
        // the engine fills a temporary table from the function before the query runs
        out = quoteIdent(QStringLiteral("tvf_") + r.name.toLower());
        break;
    }
    // A function without an alias gets its own name back as one. The table behind it is called
    // tvf_f, and a column written f.x would otherwise find no source in SQLite.
    if (!r.alias.isEmpty())
        out += QStringLiteral(" AS ") + quoteIdent(r.alias);
    else if (r.kind == TableRef::Function)
        out += QStringLiteral(" AS ") + quoteIdent(r.name);
    // Only collected here. The classes in ON conditions come from the stack, where selectCore()
    // has already put a provisional scope with the same sources.
    scope << sourceFor(r);
    for (const TableRef::Join &j : r.joins) {
        QString kind = j.type;
        if (kind == QLatin1String("RIGHT") || kind == QLatin1String("FULL"))
            fail(QStringLiteral("Not understood: %1 JOIN").arg(kind));
        // RIGHT and FULL are gone by now, so whatever is neither INNER nor LEFT is written as
        // CROSS.
        out += u' ' +
               (kind == QLatin1String("INNER")  ? QStringLiteral("INNER")
                : kind == QLatin1String("LEFT") ? QStringLiteral("LEFT OUTER")
                                                : QStringLiteral("CROSS")) +
               QStringLiteral(" JOIN ") + source(*j.ref, scope);
        if (j.on)
            out += QStringLiteral(" ON ") + expr(*j.on);
    }
    return out;
}

QString Translator::fromClause(const QList<TableRefPtr> &from, Scope &scope)
{
    // sources go into scope before ON clauses are read, so every alias resolves
    QStringList parts;
    for (const TableRefPtr &r : from)
        parts << source(*r, scope);
    return parts.join(QStringLiteral(", "));
}

// Translates one SELECT without its UNION partners. The scope pushed at the start serves the FROM,
// items, WHERE, GROUP BY, HAVING and ORDER BY alike and is taken off at the end. top marks the
// outermost query, whose column names and row order the client sees.
QString Translator::selectCore(const Select &s, bool top)
{
    if (stackLow())
        fail(deepText());
    if (s.topPercent)
        fail(QStringLiteral("Not understood: TOP ... PERCENT"));
    scopes.append(Scope());
    // pre-register sources so select items resolve columns (their text is produced below)
    Scope pre;
    // ON conditions are translated while the FROM text is built and need the classes of sources to
    // their right as well, so the sources are listed once in advance.
    for (const TableRefPtr &r : s.from) {
        pre << sourceFor(*r);
        for (const auto &j : r->joins)
            pre << sourceFor(*j.ref);
    }
    scopes.last() = pre;
    Scope scope;
    QString from;
    if (!s.from.isEmpty()) {
        from = fromClause(s.from, scope);
        scopes.last() = scope;
    }
    QStringList items;
    for (const SelectItem &it : s.items) {
        QString x = expr(*it.expr);
        // SQL Server leaves the name of a computed column blank, while SQLite would otherwise use
        // the text of the expression as its name. In subqueries the name is not seen, so nothing
        // is added there.
        if (it.hasAlias)
            x += QStringLiteral(" AS ") + quoteIdent(it.alias);
        else if (top && it.expr->kind != Expr::Column && it.expr->kind != Expr::Star)
            x += QStringLiteral(" AS \"\"");
        items << x;
    }
    QString out = QStringLiteral("SELECT ");
    if (s.distinct)
        out += QStringLiteral("DISTINCT ");
    out += items.join(u',');
    if (!from.isEmpty())
        out += QStringLiteral(" FROM ") + from;
    if (s.where)
        out += QStringLiteral(" WHERE ") + whereTerm(*s.where, s);
    if (!s.groupBy.isEmpty()) {
        QStringList g;
        for (const ExprPtr &x : s.groupBy)
            g << expr(*x);
        out += QStringLiteral(" GROUP BY ") + g.join(u',');
    }
    if (s.having)
        out += QStringLiteral(" HAVING ") + expr(*s.having);
    // When another SELECT follows by a set operator, the order belongs to the combined rows and
    // selectText() writes it behind the last part; within a part SQLite would refuse it.
    if (!s.orderBy.isEmpty() && !s.next) {
        QStringList o;
        for (const auto &x : s.orderBy) {
            // a bare number orders by position, as in SQL Server
            o << expr(*x.first) + (x.second ? QStringLiteral(" DESC") : QString());
        }
        out += QStringLiteral(" ORDER BY ") + o.join(u',');
    } else if (top && inStoredOrder(s)) {
        // SQL Server hands such rows out as they are stored; SQLite in the order of the index it
        // searched by. A document's lines print in the order they were entered.
        out += QStringLiteral(" ORDER BY rowid");
    }
    // TOP stands at the front in T-SQL and LIMIT at the very end in SQLite, after the ORDER BY
    // that decides which rows come first.
    if (s.top)
        out += QStringLiteral(" LIMIT ") + expr(*s.top);
    // SQLite takes OFFSET only after a LIMIT, and a negative limit means no limit: skipping 20
    // rows without a count becomes LIMIT -1 OFFSET 20.
    if (s.offset)
        out += (s.top ? QString() : QStringLiteral(" LIMIT -1")) + QStringLiteral(" OFFSET ") + expr(*s.offset);
    scopes.removeLast();
    return out;
}

namespace {
bool aggregateIn(const Expr &e)
{
    // A window function answers yes at once, whatever it holds inside. Subqueries are not entered,
    // since only kids are followed: SELECT (SELECT MAX(x) FROM u) FROM t still yields one row per
    // row of t.
    if (e.window || isAggregate(e))
        return true;
    for (const ExprPtr &k : e.kids)
        if (k && aggregateIn(*k))
            return true;
    return false;
}
} // namespace

// Says whether each result row comes from exactly one stored row of a single real table, the
// condition under which ORDER BY rowid has a meaning. Grouping, DISTINCT, joins and set operators
// break that link, and a view has no rowid to sort by.
bool Translator::inStoredOrder(const Select &s) const
{
    if (s.next || s.distinct || !s.groupBy.isEmpty() || s.having || s.from.size() != 1)
        return false;
    const TableRef &t = *s.from.first();
    if (t.kind != TableRef::Table || !t.joins.isEmpty())
        return false;
    const Catalog::Table *table = cat.table(t.name);
    if (!table || table->view)
        return false;
    // SELECT MAX(x) FROM t yields one row for the whole table, and a window function brings an
    // order of its own, so neither is sorted by rowid.
    for (const SelectItem &it : s.items)
        if (aggregateIn(*it.expr))
            return false;
    return true;
}

// Translates a SELECT together with the chain of set operators behind it. A lone SELECT is handed
// over whole; otherwise the parts are joined here and the common ORDER BY, kept on the first part,
// is written last.
QString Translator::selectText(const Select &s, bool top)
{
    if (!s.next)
        return selectCore(s, top);
    QString out;
    for (const Select *part = &s; part; part = part->next.get()) {
        // The names of a combined result come from its first part, so only that one is translated
        // as top.
        QString text = selectCore(*part, top && part == &s);
        // SQLite allows neither LIMIT nor ORDER BY inside a part of a compound, so such a part
        // becomes a subquery: SELECT * FROM (SELECT "a" FROM "t" LIMIT 5) UNION ALL SELECT "b"
        // FROM "u".
        if (part->top || (!part->orderBy.isEmpty() && part != &s))
            text = QStringLiteral("SELECT * FROM (") + text + u')';
        out += text;
        if (part->next)
            out += u' ' + part->setOp + u' ';
    }
    if (!s.orderBy.isEmpty()) {
        QStringList o;
        // selectCore() has already taken its scope off again, so the sources of the first part are
        // put back for the length of the ORDER BY.
        scopes.append(Scope());
        for (const TableRefPtr &r : s.from)
            scopes.last() << sourceFor(*r);
        for (const auto &x : s.orderBy)
            o << expr(*x.first) + (x.second ? QStringLiteral(" DESC") : QString());
        scopes.removeLast();
        out += QStringLiteral(" ORDER BY ") + o.join(u',');
    }
    return out;
}

Translation Translator::select(const Select &s)
{
    try {
        // Tells the paging step which tables can be read by key. An empty PagingTable is returned
        // for an unknown name, a view or a table without an identity column. The lambda inside
        // keeps a pointer into the catalog, so it must not outlive it.
        const auto tableOf = [this](const QString &name) {
            PagingTable t;
            const Catalog::Table *table = cat.table(name);
            if (!table || table->view || table->identity.isEmpty())
                return t;
            t.key = table->identity;
            t.hasColumn = [table](const QString &column) { return table->types.contains(column.toLower()); };
            return t;
        };
        // A null result means there is nothing to rewrite and the statement is translated as it
        // is. paged owns the rewritten tree and keeps it alive until its text is finished.
        if (const SelectPtr paged = deferPagedColumns(s, tableOf))
            return finish(selectText(*paged, true));
        return finish(selectText(s, true));
    } catch (const TranslateError &e) {
        Translation t;
        t.ok = false;
        t.error = e.message;
        return t;
    }
}

Translation Translator::expression(const Expr &e)
{
    try {
        return finish(QStringLiteral("SELECT ") + expr(e));
    } catch (const TranslateError &err) {
        Translation t;
        t.ok = false;
        t.error = err.message;
        return t;
    }
}

static Translation failed(const QString &msg)
{
    Translation t;
    t.ok = false;
    t.error = msg;
    return t;
}

// Builds an INSERT from value rows, a query or DEFAULT VALUES. The column list is settled first:
// the named columns, then those with a default added later. The values must follow that same order
// in each of the three forms.
Translation Translator::insert(const Statement &s)
{
    try {
        const Catalog::Table *t = cat.table(s.table);
        if (!t)
            fail(QStringLiteral("Invalid object name '%1'.").arg(s.table));
        QStringList cols = s.columns;
        // Without a column list the values stand for the table's columns in order, leaving out the
        // identity column, which numbers itself.
        if (cols.isEmpty() && !s.defaultValues) {
            for (const QString &c : t->columns)
                if (c.compare(t->identity, Qt::CaseInsensitive) != 0)
                    cols << c;
        }
        for (const QString &c : cols) {
            if (!t->types.contains(c.toLower()))
                fail(QStringLiteral("Invalid column name '%1'.").arg(c));
            if (!t->identity.isEmpty() && c.compare(t->identity, Qt::CaseInsensitive) == 0)
                fail(QStringLiteral("Cannot insert explicit value for identity column in table '%1' when "
                                    "IDENTITY_INSERT is set to OFF.")
                         .arg(t->name));
        }
        // defaults added by ALTER TABLE ... ADD DEFAULT ... FOR apply to columns the insert leaves out
        QStringList extraCols, extraVals;
        // Such defaults live in the catalog and not in SQLite's table definition, so SQLite would
        // store NULL for them. The value is placed in the text as it stands and therefore has to
        // be SQLite text already.
        for (auto d = t->defaults.constBegin(); d != t->defaults.constEnd(); ++d) {
            bool named = false;
            for (const QString &c : cols)
                named = named || c.compare(d.key(), Qt::CaseInsensitive) == 0;
            if (!named) {
                extraCols << d.key();
                extraVals << d.value();
            }
        }
        QStringList qc;
        for (const QString &c : cols + extraCols)
            qc << quoteIdent(c);
        QString out = QStringLiteral("INSERT INTO ") + quoteIdent(t->name);
        // DEFAULT VALUES takes no column list, so it is used only when there is no catalog default
        // to spell out.
        if (s.defaultValues && extraCols.isEmpty())
            return finish(out + QStringLiteral(" DEFAULT VALUES"));
        out += QStringLiteral(" (") + qc.join(u',') + QStringLiteral(") ");
        if (!s.values.isEmpty()) {
            QStringList rows;
            for (const QList<ExprPtr> &row : s.values) {
                // Each row is checked against the columns before the defaults join it, because
                // cols[i] is read for each of its values below.
                if (row.size() != cols.size())
                    fail(QStringLiteral("There are fewer columns in the INSERT statement than values specified in "
                                        "the VALUES clause."));
                QStringList v;
                for (int i = 0; i < row.size(); ++i) {
                    QString x = expr(*row[i]);
                    // Brings the value into the written form that dates are stored in.
                    // cmpOperand() converts literals the same way, and comparisons rely on the two
                    // agreeing.
                    if (t->types.value(cols[i].toLower()) == 'd')
                        x = QStringLiteral("tsql_convert('datetime',%1)").arg(x);
                    v << x;
                }
                // The defaults close each row, just as extraCols closes the column list.
                v << extraVals;
                rows << u'(' + v.join(u',') + u')';
            }
            out += QStringLiteral("VALUES ") + rows.join(u',');
        } else if (s.defaultValues) {
            out += QStringLiteral("VALUES (") + extraVals.join(u',') + u')';
        } else {
            // The query's rows are taken through an outer SELECT. With a default of 0 to add, that
            // is SELECT *,0 FROM (...), which appends the value to each row without touching the
            // inner item list.
            QString sel = selectText(*s.select, false);
            if (!extraVals.isEmpty())
                sel = QStringLiteral("SELECT *,%1 FROM (%2)").arg(extraVals.join(u','), sel);
            else
                sel = QStringLiteral("SELECT * FROM (%1)").arg(sel); // keeps a trailing ORDER BY/LIMIT legal
            out += sel;
        }
        return finish(out);
    } catch (const TranslateError &e) {
        return failed(e.message);
    }
}

// With a FROM, the target is written once in front and the remaining sources go behind SET, as
// SQLite expects. UPDATE a SET x=b.y FROM ta a INNER JOIN tb b ON a.id=b.id becomes UPDATE "ta" AS
// "a" SET "x"="b"."y" FROM "tb" AS "b" WHERE ("a"."id" = "b"."id"), given integer ids.
Translation Translator::update(const Statement &s)
{
    try {
        if (s.top)
            fail(QStringLiteral("Not understood: UPDATE TOP"));
        QString table = s.target, alias;
        QStringList otherSources, conds;
        Scope scope;
        if (!s.from.isEmpty()) {
            // flatten the joins: the target leaves the list, the rest become UPDATE ... FROM
            struct Flat {
                // A source with the condition that joined it. Since the conditions end up in
                // WHERE, only INNER and CROSS joins can be flattened: for an outer join, WHERE
                // would throw away the rows without a partner.
                TableRefPtr ref;
                ExprPtr on;
            };
            QList<Flat> flat;
            for (const TableRefPtr &r : s.from) {
                flat << Flat{r, nullptr};
                for (const TableRef::Join &j : r->joins) {
                    if (j.type != QLatin1String("INNER") && j.type != QLatin1String("CROSS"))
                        fail(QStringLiteral("Not understood: UPDATE ... FROM with an outer join"));
                    flat << Flat{j.ref, j.on};
                }
            }
            int targetIdx = -1;
            for (int i = 0; i < flat.size(); ++i) {
                const TableRef &r = *flat[i].ref;
                // A table with an alias is matched by the alias alone. For UPDATE a ... FROM ta a
                // this finds ta; the first match is taken.
                if (r.alias.compare(s.target, Qt::CaseInsensitive) == 0 ||
                    (r.alias.isEmpty() && r.name.compare(s.target, Qt::CaseInsensitive) == 0)) {
                    targetIdx = i;
                    break;
                }
            }
            if (targetIdx < 0) {
                // SQL Server joins the target with the FROM sources when it is not among them
                table = s.target;
            } else {
                if (flat[targetIdx].ref->kind != TableRef::Table)
                    fail(QStringLiteral("Not understood: UPDATE of a derived table"));
                table = flat[targetIdx].ref->name;
                alias = flat[targetIdx].ref->alias;
            }
            Source ts;
            ts.alias = (alias.isEmpty() ? table : alias).toLower();
            if (const Catalog::Table *t = cat.table(table))
                ts.cols = t->types;
            scope << ts;
            for (int i = 0; i < flat.size(); ++i)
                if (i != targetIdx)
                    scope << sourceFor(*flat[i].ref);
            // On the stack before any condition is translated, because an ON may refer to the
            // target or to any other source.
            scopes.append(scope);
            for (int i = 0; i < flat.size(); ++i) {
                if (i != targetIdx) {
                    // Joined tables have entries of their own in the flat list, so the copy drops
                    // its joins; they would be written twice otherwise. The scope filled by this
                    // call is thrown away, since these sources are registered already.
                    TableRef copy = *flat[i].ref;
                    copy.joins.clear();
                    Scope dummy;
                    otherSources << source(copy, dummy);
                }
                // Done for the target too: when it was itself a joined table, its ON condition is
                // still needed to link it to the rest.
                if (flat[i].on)
                    conds << expr(*flat[i].on);
            }
        } else {
            Source ts;
            ts.alias = table.toLower();
            if (const Catalog::Table *t = cat.table(table))
                ts.cols = t->types;
            scope << ts;
            scopes.append(scope);
        }
        const Catalog::Table *t = cat.table(table);
        if (!t)
            fail(QStringLiteral("Invalid object name '%1'.").arg(table));
        QStringList sets;
        for (const auto &st : s.sets) {
            if (!t->types.contains(st.first.toLower()))
                fail(QStringLiteral("Invalid column name '%1'.").arg(st.first));
            // The identity column is SQLite's rowid, which other tables may refer to. SQLite
            // itself would allow the change, so the refusal has to come from here.
            if (st.first.compare(t->identity, Qt::CaseInsensitive) == 0)
                fail(QStringLiteral("Cannot update identity column '%1'.").arg(st.first));
            QString x = expr(*st.second);
            if (t->types.value(st.first.toLower()) == 'd')
                x = QStringLiteral("tsql_convert('datetime',%1)").arg(x);
            sets << quoteIdent(st.first) + u'=' + x;
        }
        if (s.where)
            conds << expr(*s.where);
        scopes.removeLast();
        QString out = QStringLiteral("UPDATE ") + quoteIdent(t->name);
        if (!alias.isEmpty())
            out += QStringLiteral(" AS ") + quoteIdent(alias);
        out += QStringLiteral(" SET ") + sets.join(u',');
        if (!otherSources.isEmpty())
            out += QStringLiteral(" FROM ") + otherSources.join(QStringLiteral(", "));
        if (!conds.isEmpty())
            out += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
        return finish(out);
    } catch (const TranslateError &e) {
        // The exception skipped the removeLast() calls. Emptying the stack keeps these scopes from
        // being searched by the next translation.
        scopes.clear();
        return failed(e.message);
    }
}

// A plain DELETE is translated directly. One with a FROM selects the rowids of the target's rows
// in a subquery, since SQLite's DELETE takes no joins.
Translation Translator::remove(const Statement &s)
{
    try {
        if (s.top)
            fail(QStringLiteral("Not understood: DELETE TOP"));
        if (s.from.isEmpty()) {
            const Catalog::Table *t = cat.table(s.target);
            if (!t)
                fail(QStringLiteral("Invalid object name '%1'.").arg(s.target));
            Scope scope;
            Source ts;
            ts.alias = s.target.toLower();
            ts.cols = t->types;
            scope << ts;
            scopes.append(scope);
            QString out = QStringLiteral("DELETE FROM ") + quoteIdent(t->name);
            if (s.where)
                out += QStringLiteral(" WHERE ") + expr(*s.where);
            scopes.removeLast();
            return finish(out);
        }
        // DELETE t FROM t JOIN ...: the rows of t that the join selects
        QString table, ref;
        // Looks for the target among the sources and their direct joins, by alias where there is
        // one. table is then the real name to delete from, ref the name that stands for it inside
        // the join.
        for (const TableRefPtr &r : s.from) {
            QList<TableRefPtr> all{r};
            for (const auto &j : r->joins)
                all << j.ref;
            for (const TableRefPtr &x : all) {
                if (x->alias.compare(s.target, Qt::CaseInsensitive) == 0 ||
                    (x->alias.isEmpty() && x->name.compare(s.target, Qt::CaseInsensitive) == 0)) {
                    table = x->name;
                    ref = x->alias.isEmpty() ? x->name : x->alias;
                }
            }
        }
        if (table.isEmpty()) {
            table = s.target;
            ref = s.target;
        }
        const Catalog::Table *t = cat.table(table);
        if (!t)
            fail(QStringLiteral("Invalid object name '%1'.").arg(table));
        scopes.append(Scope());
        Scope scope;
        QString from = fromClause(s.from, scope);
        scopes.last() = scope;
        // DELETE d FROM doc d INNER JOIN x ... becomes DELETE FROM "doc" WHERE rowid IN (SELECT
        // "d".rowid FROM ...). A row that the join yields several times is in the list several
        // times and is still deleted once.
        QString inner = QStringLiteral("SELECT %1.rowid FROM %2").arg(quoteIdent(ref), from);
        if (s.where)
            inner += QStringLiteral(" WHERE ") + expr(*s.where);
        scopes.removeLast();
        return finish(QStringLiteral("DELETE FROM %1 WHERE rowid IN (%2)").arg(quoteIdent(t->name), inner));
    } catch (const TranslateError &e) {
        scopes.clear();
        return failed(e.message);
    }
}

static QString columnSql(Translator *, const ColumnDef &c, bool rowidKey, const QString &defaultSql)
{
    QString out = quoteIdent(c.name) + u' ';
    // INTEGER PRIMARY KEY makes the column another name for the rowid, so SQLite numbers it
    // itself. AUTOINCREMENT keeps numbers of deleted rows from being given out again and maintains
    // the sqlite_sequence entry that IDENT_CURRENT reads. This wording replaces the declared type
    // and default.
    if (rowidKey)
        return out + QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL");
    out += sqliteTypeOf(c.type);
    if (c.notNull)
        out += QStringLiteral(" NOT NULL");
    // SQLite accepts a default that is more than a plain constant, such as a function call, only
    // in parentheses.
    if (!defaultSql.isEmpty())
        out += QStringLiteral(" DEFAULT (") + defaultSql + u')';
    return out;
}

Translation Translator::createTable(const Statement &s)
{
    try {
        QStringList defs;
        QStringList keys;
        int identities = 0;
        // Counted in advance because the answer is needed twice: to refuse a second identity
        // column, as a table has one rowid, and to word the key clause below.
        for (const ColumnDef &c : s.columnDefs)
            identities += c.identity ? 1 : 0;
        if (identities > 1)
            fail(QStringLiteral("Multiple identity columns specified for table '%1'.").arg(s.table));
        for (const ColumnDef &c : s.columnDefs) {
            if (c.identity && typeClassOf(c.type) != 'i')
                fail(QStringLiteral("Not understood: identity column of type %1").arg(c.type));
            const QString def = c.defaultValue ? expr(*c.defaultValue) : QString();
            defs << columnSql(this, c, c.identity, def);
            // An identity column already carries PRIMARY KEY in its own definition and must not be
            // listed again.
            if (c.primaryKey && !c.identity)
                keys << quoteIdent(c.name);
        }
        // SQLite allows one primary key per table. With an identity column id and a key on code,
        // id takes that place and the declared key becomes UNIQUE ("code"), which still keeps
        // duplicates out.
        if (!keys.isEmpty())
            defs << (identities ? QStringLiteral("UNIQUE (") : QStringLiteral("PRIMARY KEY (")) + keys.join(u',') +
                        u')';
        return finish(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdent(s.table), defs.join(u',')));
    } catch (const TranslateError &e) {
        return failed(e.message);
    }
}

// Returns one statement per column, since SQLite's ADD COLUMN takes a single one. error must point
// to a string; it is written only on failure, and the list is then empty, so no half of the change
// is handed out.
QStringList Translator::alterAdd(const Statement &s, QString *error)
{
    QStringList out;
    try {
        for (const ColumnDef &c : s.columnDefs) {
            // SQLite cannot add a primary key column to an existing table, and identity columns
            // are made as one.
            if (c.identity || c.primaryKey)
                fail(QStringLiteral("Not understood: ALTER TABLE ADD of an identity or key column"));
            QString def = c.defaultValue ? expr(*c.defaultValue) : QString();
            // Rows already in the table need a value for the new column, so NOT NULL without a
            // default cannot be met.
            if (c.notNull && def.isEmpty())
                fail(QStringLiteral("ALTER TABLE only allows columns to be added that can contain nulls, or have a "
                                    "DEFAULT definition specified."));
            out << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                       .arg(quoteIdent(s.table), columnSql(this, c, false, def));
        }
    } catch (const TranslateError &e) {
        *error = e.message;
        return {};
    }
    return out;
}

} // namespace tsql
