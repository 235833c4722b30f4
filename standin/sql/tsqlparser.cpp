/*
 * Turns the tokens of a batch into statement trees by recursive descent, with one method for each
 * level of operator precedence. parseBatch runs the lexer and then Parser::batch, whose methods
 * share one cursor into the token list and leave it behind what they have read. Anything not
 * understood throws ParseError through fail, and parseBatch turns that into false and a message.
 * Depth is bounded twice: Nest counts the recursion while parsing, and grown and measure record
 * the height of finished trees from the bottom up, so a node's parts must be complete before it is
 * measured.
 */
#include "tsqlparser.h"
#include "stackroom.h"

#include <QSet>
#include <algorithm>

namespace tsql {
namespace {

// Carries the message from any depth of the recursion straight to the catch in parseBatch, so the
// methods in between need no error returns.
struct ParseError {
    QString message;
};

// Words that cannot stand as a bare name. Optional aliases depend on this list: in "FROM t WHERE"
// the word WHERE would otherwise be taken as the alias of t, and in "SELECT 1 SELECT 2" the second
// SELECT as a column alias. KEY and PERCENT are not listed and remain usable as names.
const QSet<QString> &reserved()
{
    static const QSet<QString> words = {
        QStringLiteral("SELECT"),    QStringLiteral("FROM"),       QStringLiteral("WHERE"),
        QStringLiteral("GROUP"),     QStringLiteral("ORDER"),      QStringLiteral("HAVING"),
        QStringLiteral("UNION"),     QStringLiteral("EXCEPT"),     QStringLiteral("INTERSECT"),
        QStringLiteral("INSERT"),    QStringLiteral("UPDATE"),     QStringLiteral("DELETE"),
        QStringLiteral("IF"),        QStringLiteral("ELSE"),       QStringLiteral("BEGIN"),
        QStringLiteral("END"),       QStringLiteral("EXEC"),       QStringLiteral("EXECUTE"),
        QStringLiteral("DECLARE"),   QStringLiteral("SET"),        QStringLiteral("INTO"),
        QStringLiteral("AS"),        QStringLiteral("ON"),         QStringLiteral("JOIN"),
        QStringLiteral("INNER"),     QStringLiteral("LEFT"),       QStringLiteral("RIGHT"),
        QStringLiteral("FULL"),      QStringLiteral("CROSS"),      QStringLiteral("OUTER"),
        QStringLiteral("AND"),       QStringLiteral("OR"),         QStringLiteral("NOT"),
        QStringLiteral("IS"),        QStringLiteral("NULL"),       QStringLiteral("LIKE"),
        QStringLiteral("IN"),        QStringLiteral("BETWEEN"),    QStringLiteral("CASE"),
        QStringLiteral("WHEN"),      QStringLiteral("THEN"),       QStringLiteral("DISTINCT"),
        QStringLiteral("TOP"),       QStringLiteral("VALUES"),     QStringLiteral("TRUNCATE"),
        QStringLiteral("ALTER"),     QStringLiteral("CREATE"),     QStringLiteral("DROP"),
        QStringLiteral("WITH"),      QStringLiteral("GO"),         QStringLiteral("RETURN"),
        QStringLiteral("PRINT"),     QStringLiteral("ALL"),        QStringLiteral("EXISTS"),
        QStringLiteral("BY"),        QStringLiteral("ASC"),        QStringLiteral("DESC"),
        QStringLiteral("WHILE"),     QStringLiteral("OPTION"),     QStringLiteral("DEFAULT"),
        QStringLiteral("PRIMARY"),   QStringLiteral("CONSTRAINT"), QStringLiteral("OVER"),
        QStringLiteral("ESCAPE"),    QStringLiteral("FOR"),        QStringLiteral("TABLE"),
        QStringLiteral("PROCEDURE"), QStringLiteral("FUNCTION"),
    };
    return words;
}

// One instance parses one batch. It holds references to the text and the tokens, so both must
// outlive it, and the token list must not be empty, because peek and next clamp to its last
// element.
class Parser
{
public:
    Parser(const QString &text, const QList<Token> &toks) : src(text), t(toks) {}

    QList<StmtPtr> batch()
    {
        QList<StmtPtr> out;
        for (;;) {
            while (peek().isOp(";"))
                ++p;
            if (peek().kind == Token::End)
                break;
            // GO is skipped like a semicolon, so the statements on both sides of it end up in the
            // same list.
            if (peek().isWord("GO")) {
                ++p;
                continue;
            }
            // a procedure name opening the batch runs it without EXEC
            if (out.isEmpty() && peek().kind == Token::Ident && !isReserved(peek()) &&
                !peek().isWord("sp_executesql")) {
                // The call does not pass through statement(), so its source text is cut here, from
                // the name up to the next unread token. This path is open while no statement has
                // been read yet; later a bare name goes to statementInner.
                const int start = peek().pos;
                StmtPtr s = execCall(start);
                s->sourceText = src.mid(start, peek().pos - start).trimmed();
                out << s;
                continue;
            }
            out << statement();
        }
        return out;
    }

private:
    const QString &src;
    const QList<Token> &t;
    // Index of the next unread token. next() advances it even at the end of the list, which is why
    // reads clamp it.
    int p = 0;

    // Brackets, sub-queries, NOT, signs and blocks within each other: the parser recurses once
    // per level, so a text nested deeper is refused before the stack runs out.
    static constexpr int MaxNesting = 200;
    // Levels of a tree, chains such as a OR b OR ... included (what walks the tree recurses as
    // deep); SQLite refuses expressions deeper than this anyway.
    static constexpr int MaxDepth = 1000;
    int nesting = 0;
    class Nest
    {
    public:
        explicit Nest(Parser &parser) : m_parser(parser)
        {
            // Level 200 still passes and level 201 is refused. The count is taken back by hand
            // before fail throws, because the destructor does not run for an object whose
            // constructor did not finish.
            if (++m_parser.nesting > MaxNesting) {
                --m_parser.nesting;
                m_parser.fail(QStringLiteral("Nested too deeply (more than %1 levels)").arg(MaxNesting));
            }
            // This second test does not depend on the count, so it can refuse a text well below
            // the fixed limit.
            if (stackLow()) {
                --m_parser.nesting;
                m_parser.fail(QStringLiteral("Nested too deeply for the server's stack"));
            }
        }
        ~Nest() { --m_parser.nesting; }
        Nest(const Nest &) = delete;
        Nest &operator=(const Nest &) = delete;

    private:
        Parser &m_parser;
    };
    void checkDepth(int depth) const
    {
        if (depth > MaxDepth)
            fail(QStringLiteral("Expression nested too deeply (more than %1 levels)").arg(MaxDepth));
    }
    static int depthOf(const ExprPtr &e) { return e ? e->depth : 0; }
    static int depthOf(const SelectPtr &s) { return s ? s->depth : 0; }
    // The height of a table source is that of its highest part and adds no level of its own. A
    // CROSS join has no ON expression, and the null pointer counts as 0.
    static int depthOf(const TableRef &r)
    {
        int d = depthOf(r.select);
        for (const ExprPtr &a : r.args)
            d = std::max(d, depthOf(a));
        for (const TableRef::Join &j : r.joins)
            d = std::max({d, depthOf(*j.ref), depthOf(j.on)});
        return d;
    }
    // The node's depth from its parts, which are complete.
    ExprPtr grown(ExprPtr e) const
    {
        // A node is one level above its highest part: parts of 3 and 5 give 6. Chains grow as
        // well, though the parser loops over them: each further OR wraps the tree built so far as
        // its left operand. A null child, such as the missing operand of a CASE, counts as 0.
        int d = depthOf(e->select);
        for (const ExprPtr &k : e->kids)
            d = std::max(d, depthOf(k));
        for (const ExprPtr &k : e->partitionBy)
            d = std::max(d, depthOf(k));
        for (const auto &o : e->windowOrder)
            d = std::max(d, depthOf(o.first));
        e->depth = d + 1;
        checkDepth(e->depth);
        return e;
    }
    // Reads the depth of s.next, so the parts of a union have to be measured from the last to the
    // first.
    void measure(Select &s) const
    {
        int d = std::max(depthOf(s.top), depthOf(s.next));
        for (const SelectItem &it : s.items)
            d = std::max(d, depthOf(it.expr));
        d = std::max({d, depthOf(s.where), depthOf(s.having)});
        for (const ExprPtr &g : s.groupBy)
            d = std::max(d, depthOf(g));
        for (const auto &o : s.orderBy)
            d = std::max(d, depthOf(o.first));
        for (const TableRefPtr &r : s.from)
            d = std::max(d, depthOf(*r));
        s.depth = d + 1;
        checkDepth(s.depth);
    }

    // Looking past the end yields the End token again, so peek(1) needs no bounds check. The
    // reference stays valid when the cursor moves, because the list itself is not changed during
    // parsing.
    const Token &peek(int k = 0) const { return t[qMin(p + k, int(t.size()) - 1)]; }
    Token next() { return t[qMin(p++, int(t.size()) - 1)]; }
    bool word(const char *w) const { return peek().isWord(w); }
    // Moves the cursor only on a match. Optional words can therefore be tried one after another,
    // and callers often ignore the result when a word such as AS carries no meaning.
    bool acceptWord(const char *w)
    {
        if (!word(w))
            return false;
        ++p;
        return true;
    }
    bool acceptOp(const char *o)
    {
        if (!peek().isOp(o))
            return false;
        ++p;
        return true;
    }
    // The message quotes up to 40 characters of the text from the token under the cursor, with
    // runs of blanks reduced to one. Since it never returns, methods can end on it without a
    // return value.
    [[noreturn]] void fail(const QString &what) const
    {
        const Token &k = peek();
        QString near = k.kind == Token::End ? QStringLiteral("end of text") : src.mid(k.pos, 40).simplified();
        throw ParseError{QStringLiteral("%1 near '%2' (offset %3)").arg(what, near).arg(k.pos)};
    }
    void expectWord(const char *w)
    {
        if (!acceptWord(w))
            fail(QStringLiteral("Expected %1").arg(QLatin1String(w)));
    }
    void expectOp(const char *o)
    {
        if (!acceptOp(o))
            fail(QStringLiteral("Expected '%1'").arg(QLatin1String(o)));
    }
    bool isReserved(const Token &k) const { return k.kind == Token::Ident && reserved().contains(k.text.toUpper()); }
    // Brackets or double quotes turn a reserved word into a name: [ORDER] passes where ORDER
    // fails, because isReserved looks at plain identifiers alone.
    QString identifier()
    {
        const Token &k = peek();
        if (k.kind == Token::QuotedIdent || (k.kind == Token::Ident && !isReserved(k))) {
            ++p;
            return k.text;
        }
        fail(QStringLiteral("Expected a name"));
    }
    // A possibly qualified object name: [db.][schema.]name; only the last part is kept.
    QString objectName(bool *hadSchema = nullptr)
    {
        QString n = identifier();
        bool schema = false;
        // Each further part replaces the one before: shop.dbo.Goods gives Goods, and hadSchema
        // reports that something stood in front.
        while (peek().isOp(".") && (peek(1).kind == Token::Ident || peek(1).kind == Token::QuotedIdent)) {
            ++p;
            n = identifier();
            schema = true;
        }
        if (hadSchema)
            *hadSchema = schema;
        return n;
    }

    StmtPtr make(Statement::Kind k, int startPos)
    {
        auto s = std::make_shared<Statement>();
        s->kind = k;
        s->pos = startPos;
        return s;
    }

    // Nested statements come through here too, so the branches of an IF and the members of a block
    // have their own position and source text. The text runs up to the next unread token, and
    // trimming drops the blanks before it.
    StmtPtr statement()
    {
        const Nest nest(*this);
        const int start = peek().pos;
        StmtPtr s = statementInner();
        const int end = peek().pos;
        s->pos = start;
        s->sourceText = src.mid(start, end - start).trimmed();
        return s;
    }

    StmtPtr statementInner()
    {
        const int start = peek().pos;
        if (word("SELECT") || peek().isOp("(")) {
            auto s = make(Statement::SelectStmt, start);
            s->select = selectStmt();
            return s;
        }
        if (word("INSERT"))
            return insertStmt();
        if (word("UPDATE"))
            return updateStmt();
        if (word("DELETE"))
            return deleteStmt();
        if (acceptWord("IF")) {
            // The condition needs no closing mark: the expression ends at the first word that
            // cannot continue it, which is the start of the branch.
            auto s = make(Statement::If, start);
            s->cond = expr();
            s->thenStmt = statement();
            // A semicolon before ELSE is swallowed, as in "IF @a = 1 SELECT 1; ELSE SELECT 2".
            // Without an ELSE behind it, it is left to the caller. In nested IFs the inner one is
            // parsed first and so takes the nearest ELSE.
            while (peek().isOp(";") && peek(1).isWord("ELSE"))
                ++p;
            if (acceptWord("ELSE"))
                s->elseStmt = statement();
            return s;
        }
        if (acceptWord("WHILE")) {
            auto s = make(Statement::While, start);
            s->cond = expr();
            s->thenStmt = statement();
            return s;
        }
        if (acceptWord("BEGIN")) {
            // Tested before the block is built, since TRAN would otherwise be read as its first
            // statement.
            if (word("TRAN") || word("TRANSACTION"))
                fail(QStringLiteral("Not understood: explicit transactions"));
            auto s = make(Statement::Block, start);
            for (;;) {
                // Empty statements are skipped before END is looked for, so "BEGIN ; END" gives a
                // block with an empty body.
                while (acceptOp(";")) {
                }
                if (acceptWord("END"))
                    break;
                if (peek().kind == Token::End)
                    fail(QStringLiteral("Missing END of BEGIN block"));
                s->body << statement();
            }
            return s;
        }
        if (acceptWord("DECLARE")) {
            auto s = make(Statement::Declare, start);
            do {
                if (peek().kind != Token::Variable)
                    fail(QStringLiteral("Expected a variable"));
                Statement::Var v;
                v.name = next().text;
                acceptWord("AS");
                if (word("TABLE") || word("CURSOR"))
                    fail(QStringLiteral("Not understood: table or cursor variables"));
                v.type = typeName();
                // A variable declared without a value keeps a null init, which tells it apart from
                // one set to NULL.
                if (acceptOp("="))
                    v.init = expr();
                s->vars << v;
            } while (acceptOp(","));
            return s;
        }
        if (acceptWord("SET")) {
            if (peek().kind != Token::Variable)
                fail(QStringLiteral("Not understood: SET option"));
            auto s = make(Statement::Set, start);
            s->var = next().text;
            // SET @n += 2 is stored as @n = @n + 2. The right side is read whole and becomes a
            // single operand, so @n -= 5 - 3 means @n - (5 - 3), not (@n - 5) - 3.
            if (peek().isOp("+=") || peek().isOp("-=")) {
                const QString op = next().text.left(1);
                auto v = std::make_shared<Expr>();
                v->kind = Expr::Variable;
                v->text = s->var;
                auto b = std::make_shared<Expr>();
                b->kind = Expr::Binary;
                b->op = op;
                b->kids << v << expr();
                s->expr = grown(b);
            } else {
                expectOp("=");
                s->expr = expr();
            }
            return s;
        }
        if (word("EXEC") || word("EXECUTE"))
            return execStmt();
        // These three procedures are recognised without EXEC at any place in a batch, while
        // batch() takes other bare names only as the first statement.
        if (word("SP_EXECUTESQL") || word("SP_ADDEXTENDEDPROPERTY") || word("SP_DBCMPTLEVEL")) {
            --p; // a procedure call at the start of a batch needs no EXEC
            ++p;
            return execCall(start);
        }
        if (acceptWord("TRUNCATE")) {
            expectWord("TABLE");
            auto s = make(Statement::Truncate, start);
            s->table = objectName();
            return s;
        }
        if (acceptWord("ALTER"))
            return alterStmt(start);
        if (acceptWord("CREATE"))
            return createStmt(start);
        if (acceptWord("DROP")) {
            auto s = make(Statement::Drop, start);
            s->objectKind = next().text.toUpper();
            // Both spellings end up as PROCEDURE, so one comparison is enough for whoever reads
            // objectKind.
            if (s->objectKind == QLatin1String("PROC"))
                s->objectKind = QStringLiteral("PROCEDURE");
            s->table = objectName();
            return s;
        }
        if (acceptWord("RETURN")) {
            auto s = make(Statement::Return, start);
            return s;
        }
        if (acceptWord("PRINT")) {
            auto s = make(Statement::Print, start);
            s->expr = expr();
            return s;
        }
        fail(QStringLiteral("Not understood: statement"));
    }

    // Gives the type as one text without blanks inside the brackets: decimal(18, 2) becomes
    // decimal(18,2). Lengths are numbers or MAX, and the spelling of the name is kept as written.
    QString typeName()
    {
        QString ty = identifier();
        if (acceptOp("(")) {
            QStringList parts;
            do {
                const Token k = next();
                if (k.kind != Token::Number && !k.isWord("MAX"))
                    fail(QStringLiteral("Expected a type length"));
                parts << k.text;
            } while (acceptOp(","));
            expectOp(")");
            ty += QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        return ty;
    }

    // ---- SELECT ----
    SelectPtr selectStmt()
    {
        const Nest nest(*this);
        SelectPtr s;
        if (acceptOp("(")) {
            s = selectStmt();
            expectOp(")");
        } else {
            s = selectCore();
        }
        // A first part in parentheses may itself be a chain, so the end of it is found before
        // anything is appended.
        SelectPtr last = s;
        // Raw pointers are enough, as the chain hanging from s owns the parts. selectCore has
        // measured each part alone, but links and ORDER BY are added later, so all of them are
        // measured again at the end, last part first.
        QList<Select *> parts{s.get()};
        while (last->next) {
            last = last->next;
            parts << last.get();
        }
        for (;;) {
            QString op;
            if (acceptWord("UNION"))
                op = acceptWord("ALL") ? QStringLiteral("UNION ALL") : QStringLiteral("UNION");
            else if (acceptWord("EXCEPT"))
                op = QStringLiteral("EXCEPT");
            else if (acceptWord("INTERSECT"))
                op = QStringLiteral("INTERSECT");
            else
                break;
            SelectPtr n;
            if (acceptOp("(")) {
                n = selectStmt();
                expectOp(")");
            } else {
                n = selectCore();
            }
            // The operator is kept on the left part and joins it to its next: "a UNION b EXCEPT c"
            // gives a with UNION, b with EXCEPT, and c with none.
            last->setOp = op;
            last->next = n;
            last = n;
            parts << n.get();
            // Checked while the chain grows, as the loop itself does not recurse and Nest would
            // not notice its length.
            checkDepth(int(parts.size()));
        }
        if (acceptWord("ORDER")) {
            expectWord("BY");
            // ORDER BY after a union applies to the whole; kept on the first part
            if (!last->orderBy.isEmpty() || last == s)
                s->orderBy = orderList();
            else
                s->orderBy = orderList();
        }
        // each part holds the ones after it
        for (qsizetype i = parts.size() - 1; i >= 0; --i)
            measure(*parts[i]);
        return s;
    }

    // The flag of each pair is true for DESC; ASC is read and dropped because it is the default.
    // Window functions use the same list for the order in their OVER clause.
    QList<QPair<ExprPtr, bool>> orderList()
    {
        QList<QPair<ExprPtr, bool>> out;
        do {
            ExprPtr e = expr();
            bool desc = false;
            if (acceptWord("DESC"))
                desc = true;
            else
                acceptWord("ASC");
            out << qMakePair(e, desc);
        } while (acceptOp(","));
        return out;
    }

    SelectPtr selectCore()
    {
        expectWord("SELECT");
        auto s = std::make_shared<Select>();
        if (acceptWord("DISTINCT"))
            s->distinct = true;
        else
            acceptWord("ALL");
        if (acceptWord("TOP")) {
            if (acceptOp("(")) {
                s->top = expr();
                expectOp(")");
            } else {
                // Without parentheses a single primary is read. A full expression would take the
                // star of "TOP 10 * FROM t" for a multiplication sign.
                s->top = primary();
            }
            if (acceptWord("PERCENT"))
                s->topPercent = true;
            if (word("WITH"))
                fail(QStringLiteral("Not understood: TOP WITH TIES"));
        }
        do {
            s->items << selectItem();
        } while (acceptOp(","));
        if (acceptWord("INTO"))
            fail(QStringLiteral("Not understood: SELECT INTO"));
        if (acceptWord("FROM"))
            s->from = fromList();
        if (acceptWord("WHERE"))
            s->where = expr();
        if (acceptWord("GROUP")) {
            expectWord("BY");
            do {
                s->groupBy << expr();
            } while (acceptOp(","));
        }
        if (acceptWord("HAVING"))
            s->having = expr();
        // ORDER BY of a plain select (not part of a union) is read by selectStmt
        measure(*s);
        return s;
    }

    SelectItem selectItem()
    {
        SelectItem it;
        // Both forms with an equals sign have to be recognised before expr() is called, which
        // would read "@x = Price" as a comparison. The first assigns to a variable; the second,
        // "Total = Price * 2", names the column.
        if (peek().kind == Token::Variable && peek(1).isOp("=")) {
            it.assignVar = next().text;
            ++p;
            it.expr = expr();
            return it;
        }
        if ((peek().kind == Token::Ident || peek().kind == Token::QuotedIdent || peek().kind == Token::String) &&
            !isReserved(peek()) && peek(1).isOp("=")) {
            it.alias = next().text;
            it.hasAlias = true;
            ++p;
            it.expr = expr();
            return it;
        }
        it.expr = expr();
        if (acceptWord("AS")) {
            const Token k = next();
            if (k.kind != Token::Ident && k.kind != Token::QuotedIdent && k.kind != Token::String)
                fail(QStringLiteral("Expected a column alias"));
            it.alias = k.text;
            // A bare string can be an alias, as in "Price 'Cost'", but not directly behind a
            // string literal. Reserved words are left alone because they open the next clause or
            // statement.
            it.hasAlias = true;
        } else if ((peek().kind == Token::Ident && !isReserved(peek())) || peek().kind == Token::QuotedIdent ||
                   (peek().kind == Token::String && it.expr->kind != Expr::String)) {
            it.alias = next().text;
            it.hasAlias = true;
        }
        return it;
    }

    QList<TableRefPtr> fromList()
    {
        QList<TableRefPtr> out;
        do {
            out << joinedSource();
        } while (acceptOp(","));
        return out;
    }

    // Joins are gathered in a flat list on the first source: "a JOIN b ON ... JOIN c ON ..." gives
    // a with the joins b and c in the written order.
    TableRefPtr joinedSource()
    {
        TableRefPtr left = tableSource();
        for (;;) {
            QString type;
            if (acceptWord("JOIN"))
                type = QStringLiteral("INNER");
            else if (word("INNER") && peek(1).isWord("JOIN")) {
                // Two words are consumed at once because the test has already seen both of them.
                p += 2;
                type = QStringLiteral("INNER");
            } else if (word("LEFT") || word("RIGHT") || word("FULL")) {
                type = next().text.toUpper();
                acceptWord("OUTER");
                expectWord("JOIN");
            } else if (word("CROSS") && peek(1).isWord("JOIN")) {
                p += 2;
                type = QStringLiteral("CROSS");
            } else if (word("CROSS") || word("OUTER")) {
                fail(QStringLiteral("Not understood: APPLY"));
            } else {
                break;
            }
            TableRef::Join j;
            j.type = type;
            j.ref = tableSource();
            // A CROSS join has no condition, so its on stays null and readers of the list must
            // allow for that.
            if (type != QLatin1String("CROSS")) {
                expectWord("ON");
                j.on = expr();
            }
            left->joins << j;
        }
        return left;
    }

    TableRefPtr tableSource()
    {
        auto r = std::make_shared<TableRef>();
        if (acceptOp("(")) {
            // A second opening bracket is accepted as well, since selectStmt can start with a
            // query in parentheses.
            if (word("SELECT") || peek().isOp("(")) {
                r->kind = TableRef::Derived;
                r->select = selectStmt();
                expectOp(")");
            } else {
                fail(QStringLiteral("Not understood: parenthesised join"));
            }
        } else {
            r->name = objectName();
            // A bracket right behind the name makes the source a table function; its argument list
            // may be empty.
            if (acceptOp("(")) {
                r->kind = TableRef::Function;
                if (!peek().isOp(")")) {
                    do {
                        r->args << expr();
                    } while (acceptOp(","));
                }
                expectOp(")");
            }
        }
        if (acceptWord("AS"))
            r->alias = identifier();
        else if ((peek().kind == Token::Ident && !isReserved(peek())) || peek().kind == Token::QuotedIdent)
            r->alias = identifier();
        if (word("WITH") && peek(1).isOp("(")) {
            // table hints such as WITH(NOLOCK) change nothing here
            p += 2;
            while (!peek().isOp(")") && peek().kind != Token::End)
                ++p;
            expectOp(")");
        }
        if (r->kind == TableRef::Derived && r->alias.isEmpty())
            fail(QStringLiteral("A derived table needs an alias"));
        return r;
    }

    // ---- INSERT / UPDATE / DELETE ----
    StmtPtr insertStmt()
    {
        const int start = next().pos;
        auto s = make(Statement::Insert, start);
        acceptWord("INTO");
        s->table = objectName();
        // A bracket followed by SELECT opens the query to insert from, not a list of column names.
        if (peek().isOp("(") && !peek(1).isWord("SELECT")) {
            ++p;
            do {
                s->columns << identifier();
            } while (acceptOp(","));
            expectOp(")");
        }
        // The row source takes one of three forms: VALUES fills values with one list per row, a
        // query fills select, and DEFAULT VALUES sets nothing but the flag.
        if (acceptWord("VALUES")) {
            do {
                expectOp("(");
                QList<ExprPtr> row;
                do {
                    row << expr();
                } while (acceptOp(","));
                expectOp(")");
                s->values << row;
            } while (acceptOp(","));
        } else if (word("SELECT") || peek().isOp("(")) {
            s->select = selectStmt();
        } else if (acceptWord("DEFAULT")) {
            expectWord("VALUES");
            s->defaultValues = true;
        } else if (word("EXEC") || word("EXECUTE")) {
            fail(QStringLiteral("Not understood: INSERT ... EXEC"));
        } else {
            fail(QStringLiteral("Expected VALUES or SELECT"));
        }
        return s;
    }

    StmtPtr updateStmt()
    {
        const int start = next().pos;
        auto s = make(Statement::Update, start);
        if (acceptWord("TOP")) {
            expectOp("(");
            s->top = expr();
            expectOp(")");
        }
        s->target = objectName();
        expectWord("SET");
        do {
            QString col;
            if (peek().kind == Token::Variable)
                fail(QStringLiteral("Not understood: SET @variable inside UPDATE"));
            col = identifier();
            // "t.Price = 5" keeps Price alone, as the update has a single target table.
            while (acceptOp("."))
                col = identifier();
            ExprPtr e;
            // "Stock += 3" is stored as Stock = Stock + 3, with the column read without a
            // qualifier.
            if (peek().isOp("+=") || peek().isOp("-=")) {
                const QString op = next().text.left(1);
                auto c = std::make_shared<Expr>();
                c->kind = Expr::Column;
                c->text = col;
                e = std::make_shared<Expr>();
                e->kind = Expr::Binary;
                e->op = op;
                e->kids << c << expr();
                // The result can be ignored, because grown sets the depth on the node that e
                // already points to.
                grown(e);
            } else {
                expectOp("=");
                e = expr();
            }
            s->sets << qMakePair(col, e);
        } while (acceptOp(","));
        if (acceptWord("FROM"))
            s->from = fromList();
        if (acceptWord("WHERE"))
            s->where = whereClause();
        // The target may be an alias from the FROM list, as in "UPDATE g SET ... FROM Goods g". No
        // alias is resolved here; both fields hold the name as written.
        s->table = s->target;
        return s;
    }

    ExprPtr whereClause()
    {
        // Caught early to give a clear message, as CURRENT is not reserved and would pass for a
        // column name.
        if (word("CURRENT") && peek(1).isWord("OF"))
            fail(QStringLiteral("Not understood: cursors"));
        return expr();
    }

    StmtPtr deleteStmt()
    {
        const int start = next().pos;
        auto s = make(Statement::Delete, start);
        if (acceptWord("TOP")) {
            expectOp("(");
            s->top = expr();
            expectOp(")");
        }
        // The first FROM is optional. "DELETE FROM t" and "DELETE t" lead to the same target, and
        // a further FROM brings the sources to join with.
        if (acceptWord("FROM")) {
            s->target = objectName();
            // DELETE FROM t FROM t JOIN ...
            if (acceptWord("FROM"))
                s->from = fromList();
            else if (!word("WHERE") && peek().kind == Token::Ident && !isReserved(peek()))
                identifier(); // an alias on the target alone
        } else {
            s->target = objectName();
            if (acceptWord("FROM"))
                s->from = fromList();
        }
        if (acceptWord("WHERE"))
            s->where = whereClause();
        s->table = s->target;
        return s;
    }

    // ---- EXEC ----
    StmtPtr execStmt()
    {
        const int start = next().pos;
        // A bracket directly behind EXEC means that a text is to be run as a batch; otherwise a
        // procedure name follows.
        if (acceptOp("(")) {
            auto s = make(Statement::ExecString, start);
            s->expr = expr();
            expectOp(")");
            return s;
        }
        if (peek().kind == Token::Variable && peek(1).isOp("="))
            fail(QStringLiteral("Not understood: EXEC @return ="));
        return execCall(start);
    }

    StmtPtr execCall(int start)
    {
        auto s = make(Statement::Exec, start);
        s->proc = objectName();
        // arguments run to the end of the statement: ';', END, ELSE or the next statement word
        if (peek().kind == Token::End || peek().isOp(";") || atStatementStart())
            return s;
        do {
            // Stays empty for an argument given by position.
            QString name;
            // Has to be tested before expr(), which would read "@id = 5" as a comparison and lose
            // the parameter's name.
            if (peek().kind == Token::Variable && peek(1).isOp("=")) {
                name = next().text;
                ++p;
            }
            ExprPtr e;
            if (acceptWord("DEFAULT")) {
                // DEFAULT as an argument is handed on as a plain NULL node, so it cannot be told
                // from a written NULL afterwards.
                e = std::make_shared<Expr>();
                e->kind = Expr::Null;
            } else {
                e = expr();
            }
            if (acceptWord("OUTPUT") || acceptWord("OUT"))
                fail(QStringLiteral("Not understood: OUTPUT parameters"));
            s->args << qMakePair(name, e);
        } while (acceptOp(","));
        return s;
    }

    // Separates a call without arguments from whatever follows it. ELSE and END belong to the list
    // because such a call can be the branch of an IF or the last statement of a block.
    bool atStatementStart() const
    {
        static const char *starts[] = {"SELECT", "INSERT", "UPDATE",  "DELETE",  "IF",   "ELSE",     "END",
                                       "BEGIN",  "EXEC",   "EXECUTE", "DECLARE", "SET",  "TRUNCATE", "ALTER",
                                       "CREATE", "DROP",   "WHILE",   "RETURN",  "PRINT"};
        for (const char *w : starts)
            if (peek().isWord(w))
                return true;
        return false;
    }

    // ---- DDL ----
    ColumnDef columnDef()
    {
        ColumnDef c;
        c.name = identifier();
        c.type = typeName();
        // The options may come in any order. The loop ends at the first token that is none of
        // them, normally the comma or bracket that closes the column.
        for (;;) {
            if (acceptWord("IDENTITY")) {
                c.identity = true;
                if (acceptOp("(")) {
                    // Start and step are skipped, so IDENTITY(1,1) and a bare IDENTITY give the
                    // same definition.
                    while (!peek().isOp(")") && peek().kind != Token::End)
                        ++p;
                    expectOp(")");
                }
            } else if (word("NOT") && peek(1).isWord("NULL")) {
                p += 2;
                c.notNull = true;
            } else if (acceptWord("NULL")) {
            } else if (acceptWord("DEFAULT")) {
                c.defaultValue = primary();
            } else if (word("PRIMARY") && peek(1).isWord("KEY")) {
                p += 2;
                acceptWord("CLUSTERED") || acceptWord("NONCLUSTERED");
                if (acceptOp("(")) {
                    // "col type PRIMARY KEY(key)": SQL Server reads it as the table's key
                    do {
                        // These names may belong to other columns, so they are only collected
                        // here; createStmt marks the columns.
                        c.keyColumns << identifier();
                        acceptWord("ASC") || acceptWord("DESC");
                    } while (acceptOp(","));
                    expectOp(")");
                } else {
                    c.primaryKey = true;
                }
            } else if (acceptWord("CONSTRAINT")) {
                // The name is dropped, and the next round reads the option it was given to.
                identifier();
            } else if (acceptWord("COLLATE")) {
                identifier();
            } else {
                break;
            }
        }
        return c;
    }

    StmtPtr alterStmt(int start)
    {
        expectWord("TABLE");
        const QString table = objectName();
        if (!acceptWord("ADD"))
            fail(QStringLiteral("Not understood: ALTER TABLE other than ADD"));
        // The name of the constraint is read and dropped, whichever form follows.
        if (acceptWord("CONSTRAINT"))
            identifier();
        // "ADD DEFAULT 0 FOR Stock" attaches a default to an existing column and becomes a
        // statement kind of its own; otherwise new columns follow, separated by commas.
        if (acceptWord("DEFAULT")) {
            auto s = make(Statement::AlterAddDefault, start);
            s->table = table;
            s->expr = primary();
            expectWord("FOR");
            s->columns << identifier();
            return s;
        }
        auto s = make(Statement::AlterAdd, start);
        s->table = table;
        do {
            s->columnDefs << columnDef();
        } while (acceptOp(","));
        return s;
    }

    StmtPtr createStmt(int start)
    {
        if (!acceptWord("TABLE"))
            fail(QStringLiteral("Not understood: CREATE other than TABLE"));
        auto s = make(Statement::CreateTable, start);
        s->table = objectName();
        expectOp("(");
        do {
            if (word("PRIMARY") || word("CONSTRAINT")) {
                if (acceptWord("CONSTRAINT"))
                    identifier();
                expectWord("PRIMARY");
                expectWord("KEY");
                acceptWord("CLUSTERED") || acceptWord("NONCLUSTERED");
                expectOp("(");
                QStringList keys;
                do {
                    keys << identifier();
                    acceptWord("ASC") || acceptWord("DESC");
                } while (acceptOp(","));
                expectOp(")");
                // Marks the columns read so far, so a key clause finds those that stand before it
                // in the text. Names are compared without case.
                for (ColumnDef &c : s->columnDefs)
                    if (keys.contains(c.name, Qt::CaseInsensitive))
                        c.primaryKey = true;
            } else {
                s->columnDefs << columnDef();
                // Copied first, since the loop below runs over the same list that holds the
                // definition. That column is visited too, so it can be part of its own key.
                const QStringList keys = s->columnDefs.last().keyColumns;
                for (ColumnDef &c : s->columnDefs)
                    if (keys.contains(c.name, Qt::CaseInsensitive))
                        c.primaryKey = true;
            }
        } while (acceptOp(","));
        expectOp(")");
        return s;
    }

    // ---- expressions, SQL Server precedence ----
    ExprPtr node(Expr::Kind k)
    {
        auto e = std::make_shared<Expr>();
        e->kind = k;
        return e;
    }

    // Entry point for a full expression, and the place where bracket depth is counted. The levels
    // run from orExpr down to primary, the tightest binding last: "a = 1 OR b = 2 AND c = 3" gives
    // an OR whose right side is the AND.
    ExprPtr expr()
    {
        const Nest nest(*this);
        return orExpr();
    }

    ExprPtr orExpr()
    {
        ExprPtr l = andExpr();
        // Looping instead of recursing builds the tree to the left: a OR b OR c becomes (a OR b)
        // OR c. andExpr, additive and multiplicative work the same way.
        while (acceptWord("OR")) {
            ExprPtr b = node(Expr::Binary);
            b->op = QStringLiteral("OR");
            b->kids << l << andExpr();
            l = grown(b);
        }
        return l;
    }

    ExprPtr andExpr()
    {
        ExprPtr l = notExpr();
        while (acceptWord("AND")) {
            ExprPtr b = node(Expr::Binary);
            b->op = QStringLiteral("AND");
            b->kids << l << notExpr();
            l = grown(b);
        }
        return l;
    }

    ExprPtr notExpr()
    {
        if (acceptWord("NOT")) {
            // NOT calls itself without passing through expr(), so a run of NOTs needs a guard of
            // its own. Comparisons bind tighter: NOT a = 1 means NOT (a = 1).
            const Nest nest(*this);
            ExprPtr n = node(Expr::Not);
            n->kids << notExpr();
            return grown(n);
        }
        return predicate();
    }

    ExprPtr predicate()
    {
        if (acceptWord("EXISTS")) {
            expectOp("(");
            ExprPtr e = node(Expr::Exists);
            e->select = selectStmt();
            expectOp(")");
            return grown(e);
        }
        ExprPtr l = additive();
        // Each round wraps what has been read so far as the left operand of the next test, and the
        // loop ends when no test follows.
        for (;;) {
            static const char *cmps[] = {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"};
            bool matched = false;
            // The order of the list does not matter, because isOp compares the whole token and <
            // cannot match <=.
            for (const char *c : cmps) {
                if (peek().isOp(c)) {
                    ++p;
                    ExprPtr e = node(Expr::Compare);
                    e->op = QLatin1String(c);
                    // The three spellings with an exclamation mark are replaced by their equals,
                    // so a Compare node carries one of six operators: =, <>, <, >, <= and >=.
                    if (e->op == QLatin1String("!="))
                        e->op = QStringLiteral("<>");
                    else if (e->op == QLatin1String("!<"))
                        e->op = QStringLiteral(">=");
                    else if (e->op == QLatin1String("!>"))
                        e->op = QStringLiteral("<=");
                    if (word("ALL") || word("ANY") || word("SOME"))
                        fail(QStringLiteral("Not understood: ALL/ANY/SOME"));
                    e->kids << l << additive();
                    l = grown(e);
                    matched = true;
                    break;
                }
            }
            if (matched)
                continue;
            bool neg = false;
            // NOT is consumed only together with the word behind it. Elsewhere, as in a column's
            // "DEFAULT 0 NOT NULL", it must stay for the caller.
            if (word("NOT") && (peek(1).isWord("LIKE") || peek(1).isWord("IN") || peek(1).isWord("BETWEEN"))) {
                ++p;
                neg = true;
            }
            if (acceptWord("LIKE")) {
                ExprPtr e = node(Expr::Like);
                e->negated = neg;
                e->kids << l << additive();
                // A third child exists only when ESCAPE was written.
                if (acceptWord("ESCAPE"))
                    e->kids << additive();
                l = grown(e);
            } else if (acceptWord("BETWEEN")) {
                ExprPtr e = node(Expr::Between);
                e->negated = neg;
                // The bounds are read with additive(), which stops at AND. A full expression would
                // swallow it: in "x BETWEEN 1 AND 5 AND y = 2" the first AND splits the bounds and
                // the second is left to andExpr. The children are value, lower bound and upper
                // bound.
                e->kids << l << additive();
                expectWord("AND");
                e->kids << additive();
                l = grown(e);
            } else if (acceptWord("IN")) {
                expectOp("(");
                ExprPtr e;
                if (word("SELECT")) {
                    e = node(Expr::InSelect);
                    e->kids << l;
                    e->select = selectStmt();
                } else {
                    e = node(Expr::InList);
                    // The tested value is the first child and the listed values follow, so "x IN
                    // (1, 2)" has three children.
                    e->kids << l;
                    do {
                        e->kids << expr();
                    } while (acceptOp(","));
                }
                expectOp(")");
                e->negated = neg;
                l = grown(e);
            } else if (acceptWord("IS")) {
                ExprPtr e = node(Expr::IsNull);
                e->negated = acceptWord("NOT");
                expectWord("NULL");
                e->kids << l;
                l = grown(e);
            } else {
                break;
            }
        }
        return l;
    }

    // These five operators share one level and group to the left: 10 - 4 - 3 is (10 - 4) - 3,
    // which is 3.
    ExprPtr additive()
    {
        ExprPtr l = multiplicative();
        for (;;) {
            const Token &k = peek();
            if (k.isOp("+") || k.isOp("-") || k.isOp("&") || k.isOp("|") || k.isOp("^")) {
                ++p;
                ExprPtr b = node(Expr::Binary);
                b->op = k.text;
                b->kids << l << multiplicative();
                l = grown(b);
            } else {
                return l;
            }
        }
    }

    ExprPtr multiplicative()
    {
        ExprPtr l = unary();
        for (;;) {
            const Token &k = peek();
            if (k.isOp("*") || k.isOp("/") || k.isOp("%")) {
                ++p;
                ExprPtr b = node(Expr::Binary);
                b->op = k.text;
                b->kids << l << unary();
                l = grown(b);
            } else {
                return l;
            }
        }
    }

    ExprPtr unary()
    {
        if (peek().isOp("-") || peek().isOp("+") || peek().isOp("~")) {
            // A run of signs recurses here without reaching expr(), so it is counted separately.
            const Nest nest(*this);
            const QString op = next().text;
            ExprPtr inner = unary();
            if (op == QLatin1String("+"))
                return inner;
            // A minus in front of a number is folded into its text, so -5 is a single literal. A
            // text that already has a sign is left alone: "- -5" becomes a Unary node over -5, not
            // the text --5.
            if (op == QLatin1String("-") && inner->kind == Expr::Number && !inner->text.startsWith(u'-')) {
                inner->text.prepend(u'-');
                return inner;
            }
            ExprPtr u = node(Expr::Unary);
            u->op = op;
            u->kids << inner;
            return grown(u);
        }
        return primary();
    }

    ExprPtr primary()
    {
        const Token k = peek();
        switch (k.kind) {
        case Token::Number: {
            ++p;
            ExprPtr e = node(Expr::Number);
            e->text = k.text;
            return e;
        }
        case Token::String: {
            ++p;
            ExprPtr e = node(Expr::String);
            e->text = k.text;
            return e;
        }
        case Token::Variable: {
            ++p;
            ExprPtr e = node(Expr::Variable);
            // System variables such as @@rowcount are put in upper case so that they compare
            // directly; local variables keep their spelling.
            e->text = k.text.toUpper().startsWith(QLatin1String("@@")) ? k.text.toUpper() : k.text;
            return e;
        }
        case Token::Op:
            if (k.isOp("(")) {
                ++p;
                // A SELECT in brackets is a sub-query used as a value. Any other bracket adds no
                // node: the inner expression is returned with its paren flag set.
                if (word("SELECT")) {
                    ExprPtr e = node(Expr::Subquery);
                    e->select = selectStmt();
                    expectOp(")");
                    return grown(e);
                }
                ExprPtr e = expr();
                expectOp(")");
                e->paren = true;
                return e;
            }
            if (k.isOp("*")) {
                ++p;
                return node(Expr::Star);
            }
            // fail does not return, so control cannot run on into the next case.
            fail(QStringLiteral("Incorrect syntax"));
        case Token::Ident:
        case Token::QuotedIdent:
            break;
        case Token::End:
            fail(QStringLiteral("Unexpected end of text"));
        }
        if (k.kind == Token::Ident) {
            if (k.isWord("NULL")) {
                ++p;
                return node(Expr::Null);
            }
            if (k.isWord("CASE"))
                return caseExpr();
            if ((k.isWord("CAST") || k.isWord("TRY_CAST")) && peek(1).isOp("(")) {
                p += 2;
                ExprPtr e = node(Expr::Cast);
                e->kids << expr();
                expectWord("AS");
                e->typeName = typeName();
                expectOp(")");
                return grown(e);
            }
            // CONVERT names the type first and CAST last, but both end in a Cast node with the
            // value as first child. The style, if given, is the second child, and hasStyle says
            // so.
            if (k.isWord("CONVERT") && peek(1).isOp("(")) {
                p += 2;
                ExprPtr e = node(Expr::Cast);
                e->typeName = typeName();
                expectOp(",");
                e->kids << expr();
                if (acceptOp(",")) {
                    e->kids << expr();
                    e->hasStyle = true;
                }
                expectOp(")");
                return grown(e);
            }
            if ((k.isWord("DATEADD") || k.isWord("DATEDIFF") || k.isWord("DATEPART") || k.isWord("DATENAME")) &&
                peek(1).isOp("(")) {
                p += 2;
                ExprPtr e = node(Expr::DatePart);
                e->op = k.text.toUpper();
                // The date part is read as a bare token, since expr() would make a column of it.
                // DATEADD(day, 1, d) gives op DATEADD, text day and the children 1 and d.
                const Token u = next();
                if (u.kind != Token::Ident && u.kind != Token::String)
                    fail(QStringLiteral("Expected a date part"));
                e->text = u.text.toLower();
                while (acceptOp(","))
                    e->kids << expr();
                expectOp(")");
                return grown(e);
            }
            // LEFT and RIGHT are reserved because of the joins but are also string functions, so
            // they go on to the call below.
            if (isReserved(k) && !(k.isWord("LEFT") || k.isWord("RIGHT")))
                fail(QStringLiteral("Incorrect syntax near the keyword"));
        }
        // name, qualified name, function call
        ++p;
        QStringList parts{k.text};
        while (peek().isOp(".")) {
            ++p;
            if (acceptOp("*")) {
                ExprPtr e = node(Expr::Star);
                // In "g.*" the star keeps the last qualifier, here g.
                e->qual = parts.last();
                return e;
            }
            const Token n = next();
            if (n.kind != Token::Ident && n.kind != Token::QuotedIdent)
                fail(QStringLiteral("Expected a name after '.'"));
            parts << n.text;
        }
        if (peek().isOp("(") && k.kind == Token::Ident) {
            ++p;
            ExprPtr e = node(Expr::Func);
            e->text = parts.last().toUpper();
            // Any qualifier marks a user function: dbo.Total(1) gives the text TOTAL with dbo set,
            // whereas LEN(x) leaves it unset. isAggregate depends on this to tell the built-in SUM
            // from dbo.SUM.
            e->dbo = parts.size() > 1;
            if (acceptWord("DISTINCT"))
                e->distinct = true;
            if (!peek().isOp(")")) {
                do {
                    e->kids << expr();
                } while (acceptOp(","));
            }
            expectOp(")");
            // Both parts of OVER are optional, and PARTITION BY has to come before ORDER BY.
            if (acceptWord("OVER")) {
                e->window = true;
                expectOp("(");
                if (acceptWord("PARTITION")) {
                    expectWord("BY");
                    do {
                        e->partitionBy << expr();
                    } while (acceptOp(","));
                }
                if (acceptWord("ORDER")) {
                    expectWord("BY");
                    e->windowOrder = orderList();
                }
                expectOp(")");
            }
            return grown(e);
        }
        ExprPtr e = node(Expr::Column);
        e->text = parts.last();
        // At most one qualifier is kept, the one nearest to the column: dbo.Goods.Price gives the
        // text Price and the qualifier Goods.
        if (parts.size() > 1)
            e->qual = parts[parts.size() - 2];
        return e;
    }

    // The children have fixed places: operand, then pairs of WHEN and THEN, then the ELSE value if
    // hasElse is set. "CASE x WHEN 1 THEN 'a' ELSE 'b' END" gives x, 1, 'a', 'b'.
    ExprPtr caseExpr()
    {
        expectWord("CASE");
        ExprPtr e = node(Expr::Case);
        if (!word("WHEN")) {
            e->hasOperand = true;
            e->kids << expr();
        } else {
            // A null pointer holds the operand's place, so the pairs start at index 1 in both
            // forms. Code that walks the children has to expect it.
            e->kids << ExprPtr();
        }
        while (acceptWord("WHEN")) {
            e->kids << expr();
            expectWord("THEN");
            e->kids << expr();
        }
        if (acceptWord("ELSE")) {
            e->hasElse = true;
            e->kids << expr();
        }
        expectWord("END");
        return grown(e);
    }
};

} // namespace

// On failure *out keeps what it held before, because it is assigned after the whole batch has been
// parsed. error may be null, so the lexer, which writes its message without a check, gets a local
// string instead.
bool parseBatch(const QString &text, QList<StmtPtr> *out, QString *error)
{
    QList<Token> toks;
    QString err;
    if (!tokenize(text, &toks, &err)) {
        if (error)
            *error = err;
        return false;
    }
    try {
        Parser parser(text, toks);
        *out = parser.batch();
    } catch (const ParseError &e) {
        if (error)
            *error = e.message;
        return false;
    }
    return true;
}

} // namespace tsql
