/*
 * Turns values into pieces of SQL text. Strings get their quotes doubled, and numbers are written
 * out from parsed or typed values.
 */
#include "sqlquote.h"

#include "textfmt.h"

#include <cmath>

namespace Sql {

QString esc(const QString &value)
{
    QString s = value;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    // A NUL would cut the statement short on the server.
    s.remove(QChar(0));
    return s;
}

QString str(const QString &value)
{
    return QLatin1Char('\'') + esc(value) + QLatin1Char('\'');
}

QString like(const QString &value)
{
    QString out;
    out.reserve(value.size() + 8);
    // Quotes are doubled first, then wildcards are bracketed to match literally: "50%_a" gives
    // "50[%][_]a". The caller adds the outer quotes and its own wildcards.
    for (const QChar c : esc(value)) {
        if (c == QLatin1Char('[') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('[') + QString(c) + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

QString num(double value)
{
    // Infinity and NaN have no numeric literal in SQL.
    if (!std::isfinite(value))
        throw NotANumber();
    return TextFmt::floatToStr(value);
}

QString numF(double value)
{
    if (!std::isfinite(value))
        throw NotANumber();
    return TextFmt::formatF(value);
}

QString num(qint64 value)
{
    return QString::number(value);
}

QString numText(const QString &value)
{
    bool ok = false;
    const QString t = value.trimmed();
    // Integers are tried first, because a double is exact only up to 2^53; " 007 " gives 7 and
    // "12abc" gives 0.
    const qint64 i = t.toLongLong(&ok);
    if (ok)
        return QString::number(i);
    const double d = t.toDouble(&ok);
    return ok ? num(d) : QStringLiteral("0");
}

} // namespace Sql
