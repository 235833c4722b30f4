/*
 * Answers a paged listing and saves rows sent as XML, both through the SQL engine and both
 * returning a status with a text. A listing parses its totals first, has the engine translate the
 * query, reads the page natively, then sums the whole unpaged result in a second statement. A save
 * checks names and condition, turns the records into a list of statements, and only then opens the
 * write transaction, so a malformed request is refused before anything is locked. The helpers
 * guard what is put into SQL text, since names and expressions cannot be bound as parameters.
 */
#include "shop/shoprows.h"

#include "recordreply.h"
#include "sqlquote.h"
#include "tsqlengine.h"

#include <QRegularExpression>
#include <algorithm>
#include <pugixml.hpp>

namespace ShopRows {

namespace {

// Table, key and field names are placed bare in the statements of saveRows, so each goes through
// this pattern first: a letter or underscore, then up to 127 letters, digits or underscores.
bool isIdentifier(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,127}$"));
    return re.match(s).hasMatch();
}

// Splits "a,SUM(b) c" at the commas outside parentheses.
QStringList splitTotals(const QString &text)
{
    QStringList out;
    // Depth counts open brackets, so "KC,SUM(JE*(1-ZK)) M" gives "KC" and "SUM(JE*(1-ZK)) M".
    int depth = 0;
    QString cur;
    for (const QChar c : text) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (c == u',' && depth == 0) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece has no comma after it. Blank pieces are dropped next, so an empty text gives
    // no totals and pagedQuery answers the rows without a lead record.
    out << cur;
    out.removeIf([](const QString &s) { return s.trimmed().isEmpty(); });
    return out;
}

// One total: "KC" sums KC; "SUM(KC) KC", "COUNT(*) N", "MAX(X) M" name their result.
struct Total {
    // For an expression total, column holds the whole expression as written, not one name.
    QString func, column, name;
    QStringList uses; // the columns an expression total reads
};

// "SUM(<expression>) name" over the result's columns: names, numbers, + - * /, brackets and the
// functions SIGN and ABS only, so nothing but arithmetic reaches the statement.
bool parseExpressionTotal(const QString &item, Total &t)
{
    // The greedy group runs to the last closing bracket that still leaves a name behind it, so
    // "SUM(SL*(DJ-CKJ)) ML" captures "SL*(DJ-CKJ)". Unlike a plain total, an expression must be
    // given a name.
    static const QRegularExpression re(
        QStringLiteral("^\\s*SUM\\s*\\((.+)\\)\\s*(?:AS\\s+)?([A-Za-z_][A-Za-z0-9_]*)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(item);
    if (!m.hasMatch())
        return false;
    const QString expr = m.captured(1);
    static const QRegularExpression token(QStringLiteral("\\s*([A-Za-z_][A-Za-z0-9_]*|[0-9]+(?:\\.[0-9]+)?|[-+*/()])"));
    int depth = 0;
    qsizetype at = 0;
    QString previous;
    while (at < expr.size()) {
        const QRegularExpressionMatch k =
            token.match(expr, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        // The match is anchored at the current offset, so a foreign character stops the scan
        // instead of being skipped. Only trailing blanks may be left over.
        if (!k.hasMatch())
            return expr.mid(at).trimmed().isEmpty();
        const QString tok = k.captured(1);
        if (tok == QLatin1String("(")) {
            // A word directly before an opening bracket is a function call, and only these two
            // functions pass.
            if (!previous.isEmpty() && previous.front().isLetter() &&
                previous.compare(QLatin1String("SIGN"), Qt::CaseInsensitive) != 0 &&
                previous.compare(QLatin1String("ABS"), Qt::CaseInsensitive) != 0)
                return false;
            ++depth;
        } else if (tok == QLatin1String(")") && --depth < 0) {
            // An early closing bracket is refused at once: "SUM(a)*(b) x" captures "a)*(b", whose
            // brackets balance in number but would close the surrounding SUM too soon.
            return false;
        }
        // Whether a word is a column shows only at the token after it. In "SL*ABS(DJ)" SL is noted
        // at "*", ABS is not because "(" follows, and DJ is noted at ")". A word that ends the
        // expression is noted after the loop.
        if (!previous.isEmpty() && previous.front().isLetter() && tok != QLatin1String("("))
            t.uses << previous;
        previous = tok;
        at = k.capturedEnd(0);
    }
    if (!previous.isEmpty() && previous.front().isLetter())
        t.uses << previous;
    if (depth != 0)
        return false;
    t.func = QStringLiteral("SUM");
    t.column = expr;
    t.name = m.captured(2);
    return true;
}

bool parseTotal(const QString &item, Total &t)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:(SUM|COUNT|MAX|MIN|AVG)\\s*\\(\\s*([A-Za-z_*][A-Za-z0-9_]*)\\s*\\)\\s*(?:AS\\s+)?"
                       "([A-Za-z_][A-Za-z0-9_]*)?|([A-Za-z_][A-Za-z0-9_]*))\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(item);
    // Plain forms are tried first; what they don't match may still be arithmetic inside SUM.
    if (!m.hasMatch())
        return parseExpressionTotal(item, t);
    // Group 4 is the bare name, groups 1 to 3 the function form. "KC" becomes SUM, KC, named KC;
    // "max(JE) M" becomes MAX, JE, named M; "SUM(KC)" takes its column as its name.
    t.func = m.captured(1).isEmpty() ? QStringLiteral("SUM") : m.captured(1).toUpper();
    t.column = m.captured(1).isEmpty() ? m.captured(4) : m.captured(2);
    t.name = m.captured(1).isEmpty() || m.captured(3).isEmpty() ? t.column : m.captured(3);
    return t.column != QLatin1String("*") || t.func == QLatin1String("COUNT");
}

// Positions of a keyword outside parentheses and quotes in an SQLite text (-1 when absent).
qsizetype topLevel(const QString &sql, const QString &word)
{
    int depth = 0;
    // Holds the character that closes the open quote, null outside quotes. A doubled quote inside
    // a literal closes and reopens it, so the scan stays right.
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[')
            quote = c == u'[' ? QChar(u']') : c;
        else if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (depth == 0 && sql.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0 &&
                 (i == 0 || !sql.at(i - 1).isLetterOrNumber()) &&
                 (i + word.size() >= sql.size() || !sql.at(i + word.size()).isLetterOrNumber()))
            return i;
    }
    return -1;
}

} // namespace

Answer pagedQuery(tsql::Engine &engine, const QString &sql, const QString &totalsText, qint64 pageNo, qint64 pageLen)
{
    // Page 0 reads as page 1. With 20 rows a page, page 3 gives LIMIT 20 OFFSET 40, while -3 gives
    // LIMIT -1 OFFSET 40, which SQLite takes as no limit. A page length of 0 or less asks for all
    // rows from the start.
    const qint64 page = std::max<qint64>(1, std::abs(pageNo));
    const qint64 first = pageLen > 0 ? (page - 1) * pageLen : 0;
    // A negative page number asks for that page and every page after it.
    const qint64 count = pageLen > 0 && pageNo >= 0 ? pageLen : -1;
    QList<Total> totals;
    // Totals belong to page 1 alone; on later pages their text is not even parsed.
    if (page == 1)
        for (const QString &item : splitTotals(totalsText)) {
            Total t;
            if (!parseTotal(item, t))
                return {400, QStringLiteral("错误:无法汇总 ") + item.trimmed()};
            totals << t;
        }

    QString error;
    QString base = engine.translate(sql, &error).trimmed();
    // A closing semicolon would cut off the ORDER BY and LIMIT appended below.
    while (base.endsWith(u';'))
        base.chop(1);
    if (base.isEmpty() || !error.isEmpty())
        return {500, QStringLiteral("错误:") + (error.isEmpty() ? QStringLiteral("无法翻译查询") : error)};
    // The paging clause is appended to the text, so it must be a single SELECT without a LIMIT of
    // its own at the top level; one inside a subquery is allowed.
    if (base.contains(QLatin1String(";\n")) || !base.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) ||
        topLevel(base, QStringLiteral("LIMIT")) >= 0)
        return {400, QStringLiteral("错误:分页查询只能是一条SELECT语句")};
    // Without an order SQLite promises no row sequence, and pages could overlap or miss rows.
    const QString order = topLevel(base, QStringLiteral("ORDER")) >= 0 ? QString() : QStringLiteral(" ORDER BY 1");
    const tsql::ExecResult rows = engine.execNative(
        base + order + QStringLiteral(" LIMIT %1 OFFSET %2").arg(QString::number(count), QString::number(first)));
    if (!rows.ok)
        return {500, QStringLiteral("错误:") + rows.error};
    // Static, because set is a reference that must stay valid when the query gave no result set.
    static const tsql::ResultSet empty;
    const tsql::ResultSet &set = rows.sets.isEmpty() ? empty : rows.sets.first();
    if (totals.isEmpty())
        return {200, RecordReply::recXml(&set)};
    // Only expression totals fill uses; their columns must be among those of the listing.
    for (const Total &t : std::as_const(totals))
        for (const QString &use : t.uses)
            if (!set.columns.contains(use, Qt::CaseInsensitive))
                return {400, QStringLiteral("错误:无法汇总 ") + t.column};

    // Parallel lists: the value of item i is written under name i in the lead record.
    QStringList items, names;
    for (const Total &t : std::as_const(totals)) {
        // Bare names (checked above): a quoted unknown name would read as a text literal.
        const QString &arg = t.column;
        // SUM answers a number also over no rows, as the totals record always did.
        items << (t.func == QLatin1String("SUM") ? QStringLiteral("TOTAL(%1)").arg(arg)
                                                 : QStringLiteral("%1(%2)").arg(t.func, arg));
        names << t.name;
    }
    // The totals need no order: the whole result is summed in table order.
    const qsizetype orderAt = topLevel(base, QStringLiteral("ORDER"));
    // The paging clause was never added to base, so with 45 rows and pages of 20 the totals cover
    // all 45.
    QString unordered = orderAt >= 0 ? base.left(orderAt) : base;
    // Totals that skip NULLs over columns of the right side of the one outer join get nothing from
    // the rows that side does not match: those rows need not be read (the join may start there).
    static const QString outer = QStringLiteral(" LEFT OUTER JOIN \"");
    const qsizetype join = unordered.indexOf(outer);
    // A second outer join leaves the text as it is.
    if (join >= 0 && unordered.indexOf(outer, join + 1) < 0) {
        const qsizetype nameAt = join + outer.size();
        auto columnsOf = [&engine](const QString &table) {
            QStringList names;
            const tsql::ExecResult cols =
                engine.execNative(QStringLiteral("SELECT name FROM pragma_table_info(?1)"), {table});
            for (const QVariantList &row : cols.sets.value(0).rows)
                names << row.value(0).toString().toUpper();
            return names;
        };
        // The table name runs from the join's opening quote to the next one. A name with no
        // columns listed gives an empty list, which rules out the rewrite below.
        const QStringList right = columnsOf(unordered.mid(nameAt, unordered.indexOf(u'"', nameAt) - nameAt));
        QStringList left;
        static const QRegularExpression tableRe(QStringLiteral("(?:FROM|JOIN) \"([A-Za-z_0-9]+)\""));
        for (const QRegularExpressionMatch &m : tableRe.globalMatch(unordered.left(join)))
            left << columnsOf(m.captured(1));
        // COUNT is kept out because COUNT(*) also counts unmatched rows. A column name found on
        // the left side as well is ambiguous, and an expression such as "SL*DJ" equals no column
        // name; both keep the outer join.
        const bool rightOnly = !right.isEmpty() && std::all_of(totals.cbegin(), totals.cend(), [&](const Total &t) {
            const QString c = t.column.toUpper();
            return t.func != QLatin1String("COUNT") && right.contains(c) && !left.contains(c);
        });
        // One character less than the pattern, so the table's opening quote stays in place.
        if (rightOnly)
            unordered.replace(join, outer.size() - 1, QStringLiteral(" JOIN "));
    }
    // kept between changes: clerks open page 1 again and again over data that stays as it was
    const tsql::ExecResult sums =
        engine.readKept(QStringLiteral("SELECT %1 FROM (%2)").arg(items.join(u','), unordered));
    // An aggregate without GROUP BY gives one row even over no data, so a missing row means
    // failure.
    if (!sums.ok || sums.sets.isEmpty() || sums.sets.first().rows.isEmpty())
        return {400, QStringLiteral("错误:无法汇总 ") + totalsText.trimmed()};
    return {200, RecordReply::recXmlWithLead(names, sums.sets.first().rows.first(), &set, 0, -1)};
}

Answer saveRows(tsql::Engine &engine, const QString &xml, const QString &table, const QStringList &keys,
                const QString &condition)
{
    // Without key columns every record is an insert (a log row); a condition needs its key.
    if (!isIdentifier(table) || (keys.isEmpty() && !condition.trimmed().isEmpty()))
        return {400, QStringLiteral("错误:表名或主键错误")};
    for (const QString &k : keys)
        if (!isIdentifier(k))
            return {400, QStringLiteral("错误:表名或主键错误")};
    // The condition removes the rows numbered above the saved ones, nothing else.
    static const QRegularExpression condRe(QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*>\\s*(-?\\d{1,18})\\s*$"));
    // At most 18 digits are accepted, so the later conversion to a 64-bit integer cannot overflow.
    const QRegularExpressionMatch cond = condRe.match(condition);
    if (!condition.trimmed().isEmpty() &&
        (!cond.hasMatch() || keys.size() != 1 || cond.captured(1).compare(keys.first(), Qt::CaseInsensitive) != 0))
        return {400, QStringLiteral("错误:删除条件错误")};
    pugi::xml_document doc;
    const QByteArray utf8 = xml.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8) ||
        !doc.child("root"))
        return {400, QStringLiteral("错误:XML格式错误")};
    const bool goods = table.compare(QLatin1String("ML_ZCA"), Qt::CaseInsensitive) == 0;

    struct Statement {
        QString sql;
        bool mustTouch = false; // an update of a row that has to exist
        bool keyless = false;
    };
    // Statements are collected first and run later, so a bad field name or missing key in the last
    // record refuses the request before the first is written.
    QList<Statement> batch;
    for (pugi::xml_node rec : doc.child("root").children()) {
        QStringList cols, vals, sets, where;
        for (pugi::xml_node f : rec.children()) {
            const QString name = QString::fromUtf8(f.name());
            if (!isIdentifier(name))
                return {400, QStringLiteral("错误:字段名错误 ") + name};
            const QString v = Sql::str(QString::fromUtf8(f.text().get()));
            cols << name;
            vals << v;
            if (keys.contains(name, Qt::CaseInsensitive))
                where << name + u'=' + v;
            else
                sets << name + u'=' + v;
        }
        if (cols.isEmpty())
            continue;
        // No key field at all means an insert; some but not all of a compound key is refused
        // below.
        if (where.isEmpty()) {
            // All parts go into one arg call: chained calls would replace a "%2" that happens to
            // stand in a value.
            batch.append({QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(table, cols.join(u','), vals.join(u',')),
                          false, true});
            continue;
        }
        if (where.size() != keys.size())
            return {400, QStringLiteral("错误:记录缺少主键")};
        const QString w = where.join(QLatin1String(" AND "));
        // A record of key fields alone has nothing to update. For goods a SELECT then checks that
        // the row exists.
        if (!sets.isEmpty())
            batch.append({QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(u','), w), goods, false});
        else if (goods)
            batch.append({QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(table, w), true, false});
        // Update, then insert if absent: for an existing key the UPDATE changes the row and the
        // INSERT adds none, for a new key the reverse. Neither has to touch a row, so mustTouch
        // stays false.
        if (!goods)
            batch.append({QStringLiteral("INSERT INTO %1(%2) SELECT %3 WHERE NOT EXISTS(SELECT * FROM %1 WHERE %4)")
                              .arg(table, cols.join(u','), vals.join(u','), w),
                          false, false});
    }

    tsql::ExecResult r = engine.beginWrite();
    if (!r.ok)
        return {r.busy ? 503 : 500, QStringLiteral("错误:") + r.error};
    Answer answer{200, QStringLiteral("1")};
    // The outcome stays in r: the first failure ends the loop, skips the delete and leads to the
    // rollback.
    for (const Statement &s : std::as_const(batch)) {
        r = engine.execNative(s.sql);
        if (!r.ok)
            break;
        const bool touched = s.sql.startsWith(QLatin1String("SELECT"))
                                 ? !r.sets.isEmpty() && !r.sets.first().rows.isEmpty()
                                 : r.rowsAffected > 0;
        if (s.mustTouch && !touched) {
            r.ok = false;
            r.error = QStringLiteral("货品不存在");
            break;
        }
        if (s.keyless) {
            // Read before the next statement, as a further insert would change it. With several
            // keyless records the answer is the ID of the last.
            const tsql::ExecResult id = engine.execNative(QStringLiteral("SELECT last_insert_rowid()"));
            if (!id.ok) {
                r = id;
                break;
            }
            if (!id.sets.isEmpty() && !id.sets.first().rows.isEmpty())
                answer.text = id.sets.first().rows.first().value(0).toString();
        }
    }
    // Runs after the saves and also without them: an empty root with "ID>120" still removes every
    // row from 121 up, including one this batch saved.
    if (r.ok && cond.hasMatch())
        r = engine.execNative(QStringLiteral("DELETE FROM %1 WHERE %2>?1").arg(table, cond.captured(1)),
                              {cond.captured(2).toLongLong()});
    if (r.ok)
        r = engine.commit();
    else
        engine.rollback();
    // Reports a failed commit as well as a failed statement; the result of the rollback is not
    // kept, so the first error is what the client reads.
    if (!r.ok)
        return {r.busy ? 503 : 500, QStringLiteral("错误:") + r.error};
    return answer;
}

} // namespace ShopRows
