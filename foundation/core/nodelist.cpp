/*
 * Holds name/value pairs in two parallel lists and converts them to and from tagged text. SetText
 * cuts one pair after another off the front of the text, and GetText joins them again.
 */
#include "nodelist.h"

TNodeList::TNodeList(const QString &text, bool strict) : Strict(strict)
{
    if (!text.isEmpty())
        SetText(text);
}

void TNodeList::Add(const QString &name, const QString &value)
{
    Names << name;
    Values << value;
}

void TNodeList::Clear()
{
    Names.clear();
    Values.clear();
}

// The first match wins. A missing name gives an empty text, or throws when Strict is set.
QString TNodeList::GetValue(const QString &name) const
{
    for (int i = 0; i < Names.size(); ++i)
        if (Names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return Values.at(i);
    if (Strict)
        throw NodeListError(QStringLiteral("指定名称不存在: ") + name);
    return {};
}

// Changes ASCII letters only and keeps the length, so positions found in the result fit the
// original; toUpper() could lengthen the text ("ß").
static QString upperAscii(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

// Pairs read before a malformed place stay in the lists when it throws.
void TNodeList::SetText(const QString &text)
{
    QString rest = text;
    while (!rest.isEmpty()) {
        const int l = rest.indexOf(QLatin1Char('<'));
        const int g = rest.indexOf(QLatin1Char('>'));
        if (l != 0 || g < 0 || l > g)
            throw NodeListError(QStringLiteral("非法字转换"));
        const QString name = rest.mid(1, g - 1);
        if (name.trimmed().isEmpty())
            throw NodeListError(QStringLiteral("字段名称不能为空"));
        const int c = upperAscii(rest).indexOf(upperAscii(QStringLiteral("</") + name + QLatin1Char('>')));
        // Also catches -1, a closing tag that was not found.
        if (c <= g)
            throw NodeListError(QStringLiteral("非法字转换"));
        Add(name, rest.mid(g + 1, c - g - 1));
        // "</" and ">" make the 3. For "<A>x</a>" g is 2 and c is 4, so the value is "x" and 4 + 1
        // + 3 = 8 characters go.
        rest.remove(0, c + name.size() + 3);
    }
}

QString TNodeList::GetText() const
{
    QString out;
    // Both texts are filled in by one arg() call, so a "%1" inside a value is left as it is.
    for (int i = 0; i < Names.size(); ++i)
        out += QStringLiteral("<%1>%2</%1>").arg(Names.at(i), Values.at(i));
    return out;
}
