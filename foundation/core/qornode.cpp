/*
 * Builds and reads brace records held as one string. Values are escaped on the way in, so braces
 * occur only in tags and the getters can find items by plain text search. The getters decode what
 * they cut out, so a malformed escape in a value surfaces there as NodeDecodeError.
 */
#include "qornode.h"

#include "gbk.h"

bool IsSingleByteChar(QChar c)
{
    return Gbk::isSingleByteChar(c);
}

QString EncodeNodeValue(const QString &s)
{
    QString out;
    out.reserve(s.size() * 2);
    for (const QChar c : s) {
        const ushort u = c.unicode();
        // A single-byte character beyond U+00FF (the euro sign) would not survive a two-digit
        // escape, so it takes the four-digit form, which the decoder reads the same way.
        if (IsSingleByteChar(c) && u <= 0xFF) {
            const int low = u;
            // "!" (33) and the braces (123, 125) fall outside both ranges, so "{" becomes "!!7B",
            // while 中 takes the other branch and becomes "!4E2D".
            if ((low >= 34 && low <= 59) || (low >= 64 && low <= 122))
                out += c;
            else
                out += QStringLiteral("!!") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        } else {
            out += QLatin1Char('!') + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        }
    }
    return out;
}

static ushort hexValue(const QString &s, int from, int len, const QString &whole)
{
    bool ok = false;
    const uint v = s.mid(from, len).toUInt(&ok, 16);
    // mid() shortens silently at the end of the text, so "!4E" would pass as a valid number
    // without the length test.
    if (!ok || from + len > s.size())
        throw NodeDecodeError{whole};
    return ushort(v);
}

QString DecodeNodeValue(const QString &s)
{
    QString out;
    out.reserve(s.size());
    int i = 0;
    while (i < s.size()) {
        if (s.at(i) != QLatin1Char('!')) {
            out += s.at(i++);
            continue;
        }
        // A second "!" is no hex digit, so it tells the two-digit form from the four-digit one.
        if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('!')) {
            out += QChar(hexValue(s, i + 2, 2, s));
            i += 4;
        } else {
            out += QChar(hexValue(s, i + 1, 4, s));
            i += 5;
        }
    }
    return out;
}

void TQORNode::AddValue(const QString &name, const QString &value)
{
    Text += QLatin1Char('{') + name + QLatin1Char('}') + EncodeNodeValue(value) + QStringLiteral("{/") + name +
            QLatin1Char('}');
}

void TQORNode::AddInt(const QString &name, qint64 value)
{
    AddValue(name, QString::number(value));
}

QString TQORNode::GetValue(const QString &name) const
{
    const QString open = QLatin1Char('{') + name + QLatin1Char('}');
    const int p = Text.indexOf(open);
    if (p < 0)
        return {};
    // Both searches start at the beginning, so the first item wins when a name occurs twice; a
    // missing item and an empty value both give an empty text.
    const int q = Text.indexOf(QStringLiteral("{/") + name + QLatin1Char('}'));
    if (q < 0)
        return {};
    const int start = p + open.size();
    if (q < start)
        return {};
    return DecodeNodeValue(Text.mid(start, q - start));
}

QString TQORNode::GetValueAt(int index) const
{
    int pos = 0;
    int item = 0;
    while (true) {
        int open = Text.indexOf(QLatin1Char('{'), pos);
        // Skip closing tags: only "{" that does not begin "{/" opens an item.
        while (open >= 0 && open + 1 < Text.size() && Text.at(open + 1) == QLatin1Char('/'))
            open = Text.indexOf(QLatin1Char('{'), open + 1);
        if (open < 0)
            return {};
        const int nameEnd = Text.indexOf(QLatin1Char('}'), open);
        if (nameEnd < 0)
            return {};
        const int close = Text.indexOf(QStringLiteral("{/"), nameEnd);
        if (close < 0)
            return {};
        if (item == index)
            return DecodeNodeValue(Text.mid(nameEnd + 1, close - nameEnd - 1));
        ++item;
        // Resumes on the "/" of the closing tag: in "{A}x{/A}{B}y{/B}" the first close is at 4,
        // the search goes on from 5 and finds "{B}" at 8.
        pos = close + 1;
    }
}
