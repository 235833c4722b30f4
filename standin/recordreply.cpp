/*
 * Turns a query's result set into reply text in three forms: XML records, a brace record of the
 * first row, and comma lists. Cells become text through valueText(), and columns become element
 * names through fieldName() in the first two forms, so a change in either shows in several replies
 * at once. The XML functions append to one string, which the public function starts with the
 * declaration and closes with the root. Nothing is kept between calls, and a null set adds no
 * records or gives empty text.
 */
#include "recordreply.h"

#include "qornode.h"
#include "textfmt.h"

namespace RecordReply {

QString valueText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
        return TextFmt::floatToStr(v.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    // Bytes are taken one by one as Latin-1: 0xE9 becomes U+00E9, with no decoding of multi-byte
    // text.
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray());
    default:
        return v.toString();
    }
}

static bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

QString fieldName(const QString &column, int index)
{
    bool ok = !column.isEmpty() && isNameStart(column.at(0));
    for (qsizetype i = 1; ok && i < column.size(); ++i) {
        const QChar c = column.at(i);
        ok = c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.';
    }
    // XML reserves names that begin with xml in any case, so "xmlData" at index 1 becomes
    // "Column2", just as "2nd" or "unit price" would there.
    if (ok && column.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        ok = false;
    return ok ? column : QStringLiteral("Column%1").arg(index + 1);
}

static void appendEscaped(QString &out, const QString &text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        default:
            // Characters XML 1.0 cannot carry are left out.
            if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
                out += c;
        }
    }
}

static void appendField(QString &out, const QString &name, const QString &value)
{
    // The test is on the raw value: one made only of dropped control characters still gets an
    // opening and a closing tag.
    if (value.isEmpty()) {
        out += u'<' + name + QLatin1String("/>");
        return;
    }
    out += u'<' + name + u'>';
    appendEscaped(out, value);
    out += QLatin1String("</") + name + u'>';
}

// The text built here is still Unicode; whoever turns it into bytes must use the encoding named
// here.
static const QLatin1String kDecl("<?xml version=\"1.0\" encoding=\"gb2312\"?>");

static void appendRows(QString &out, const tsql::ResultSet *set, qsizetype first, qsizetype count)
{
    if (!set)
        return;
    QStringList names;
    for (int i = 0; i < set->columns.size(); ++i)
        names << fieldName(set->columns.at(i), i);
    // With 10 rows, first 8 and count 5, end is min(10, 13) = 10, so rows 8 and 9 are written.
    const qsizetype end = count < 0 ? set->rows.size() : std::min(set->rows.size(), first + count);
    for (qsizetype r = std::max<qsizetype>(0, first); r < end; ++r) {
        out += QLatin1String("<REC>");
        const QVariantList &row = set->rows.at(r);
        for (int c = 0; c < names.size() && c < row.size(); ++c)
            appendField(out, names.at(c), valueText(row.at(c)));
        out += QLatin1String("</REC>");
    }
}

QString recXml(const tsql::ResultSet *set, qsizetype first, qsizetype count)
{
    QString out = kDecl + QLatin1String("<root>");
    appendRows(out, set, first, count);
    out += QLatin1String("</root>");
    return out;
}

QString recXmlWithLead(const QStringList &leadNames, const QVariantList &leadValues, const tsql::ResultSet *set,
                       qsizetype first, qsizetype count)
{
    QString out = kDecl + QLatin1String("<root><REC>");
    // value(i) gives an invalid variant past the end of leadValues, which comes out as an empty
    // element.
    for (int i = 0; i < leadNames.size(); ++i)
        appendField(out, fieldName(leadNames.at(i), i), valueText(leadValues.value(i)));
    out += QLatin1String("</REC>");
    appendRows(out, set, first, count);
    out += QLatin1String("</root>");
    return out;
}

QString firstRowNode(const tsql::ResultSet *set)
{
    TQORNode node;
    if (!set || set->rows.isEmpty())
        return {};
    const QVariantList &row = set->rows.first();
    for (int c = 0; c < set->columns.size() && c < row.size(); ++c)
        node.AddValue(fieldName(set->columns.at(c), c), valueText(row.at(c)));
    return node.Text;
}

static QString listItem(const QString &value)
{
    QString v = value;
    // Carets go first, or the caret that stands for a comma would be doubled too: a,b^c becomes
    // a,b^^c and then a^`b^^c.
    v.replace(u'^', QLatin1String("^^"));
    v.replace(u',', QLatin1String("^`"));
    bool quote = false;
    for (const QChar c : v)
        if (c.unicode() <= ' ' || c == u'"')
            quote = true;
    if (!quote)
        return v;
    v.replace(u'"', QLatin1String("\"\""));
    return u'"' + v + u'"';
}

QString recListText(const tsql::ResultSet *set)
{
    if (!set)
        return {};
    QStringList lines;
    for (const QVariantList &row : set->rows) {
        QStringList items;
        for (const QVariant &v : row)
            items << listItem(valueText(v));
        lines << items.join(u',');
    }
    return lines.join(QLatin1String("\r\n"));
}

} // namespace RecordReply
