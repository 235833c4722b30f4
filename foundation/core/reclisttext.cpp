/*
 * Splits list replies into lines and items, and converts between string lists and comma text.
 * Reply items are split first and unescaped afterwards, so a comma sent as "^`" cannot separate
 * items. CommaTextToList and ListToCommaText use quoting alone and leave carets as they are.
 */
#include "reclisttext.h"

QString UnescapeListItem(const QString &Text)
{
    QString s = Text;
    // Double carets are parked as U+0001 first; otherwise the last two characters of "^^`" would
    // be read as an escaped comma.
    s.replace(QStringLiteral("^^"), QString(QChar(1)));
    s.replace(QStringLiteral("^`"), QStringLiteral(","));
    s.replace(QChar(1), QLatin1Char('^'));
    return s;
}

namespace {
bool isBlank(QChar c)
{
    // Zero is left out because the splitter's at() returns it past the end, where skipping blanks
    // has to stop.
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// Comma text as the class library's string list reads it (not strict).
QStringList splitCommaText(const QString &value)
{
    QStringList out;
    const int n = int(value.size());
    int p = 0;
    auto at = [&](int i) { return i < n ? value.at(i) : QChar(0); };
    while (p < n && isBlank(at(p)))
        ++p;
    while (p < n && at(p) != QChar(0)) {
        QString s;
        if (at(p) == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (at(p) == QLatin1Char('"')) {
                    // A doubled quote inside quotes stands for one quote; a single one closes the
                    // item.
                    if (at(p + 1) == QLatin1Char('"')) {
                        s += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += at(p++);
            }
        } else {
            const int start = p;
            while (p < n && at(p).unicode() > 32 && at(p) != QLatin1Char(','))
                ++p;
            s = value.mid(start, p - start);
        }
        out << s;
        while (p < n && isBlank(at(p)))
            ++p;
        if (at(p) == QLatin1Char(',')) {
            // A comma as the very last character adds an empty item: "a," gives two items, but "a,
            // " gives one. CommaTextToList has no such step and gives one for both.
            if (p + 1 >= n)
                out << QString();
            do {
                ++p;
            } while (p < n && isBlank(at(p)));
        }
    }
    return out;
}
} // namespace

QStringList ListItems(const QString &Line)
{
    QStringList items = splitCommaText(Line);
    for (QString &s : items)
        s = UnescapeListItem(s);
    return items;
}

QString ListItem(const QString &Line, int N)
{
    if (Line.isEmpty() || N < 0)
        return {};
    // The whole line is split on each call, so ListItems is cheaper for reading several items.
    const QStringList items = splitCommaText(Line);
    return N < items.size() ? UnescapeListItem(items.at(N)) : QString();
}

QStringList RecListLines(const QString &Text)
{
    QString t = Text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    // Only one empty line is dropped: "a\n\n" keeps "a" and one empty line, and an empty text
    // gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList CommaTextToList(const QString &text)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto blank = [&](qsizetype k) { return k < n && text.at(k).unicode() >= 1 && text.at(k).unicode() <= 32; };
    while (blank(i))
        ++i;
    while (i < n) {
        QString s;
        if (text.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (text.at(i) == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        s += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                s += text.at(i++);
            }
        } else {
            const qsizetype b = i;
            while (i < n && text.at(i).unicode() > 32 && text.at(i) != u',')
                ++i;
            s = text.mid(b, i - b);
        }
        out << s;
        while (blank(i))
            ++i;
        if (i < n && text.at(i) == u',') {
            do
                ++i;
            while (blank(i));
        }
    }
    return out;
}

QString ListToCommaText(const QStringList &items)
{
    QStringList parts;
    for (const QString &s : items) {
        // Empty items are quoted so they survive reading: "a" and an empty item give a,"" and come
        // back as two, whereas a bare trailing comma would lose the second.
        bool quote = s.isEmpty();
        for (QChar c : s)
            if (c.unicode() <= 32 || c == u',' || c == u'"')
                quote = true;
        // The replacement works on a copy because replace() changes its string; a"b is written as
        // "a""b".
        parts << (quote ? QStringLiteral("\"%1\"").arg(QString(s).replace(QStringLiteral("\""), QStringLiteral("\"\"")))
                        : s);
    }
    return parts.join(u',');
}
