/*
 * Turns amounts, numbers, dates and day counts into fixed text forms and back. Money rests on
 * toCents: roundCents and moneyText both start from it, and formatF and two-decimal fixed go
 * through moneyText, so a rounded amount and its text agree. The number parsers return a default
 * instead of failing.
 */
#include "textfmt.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace TextFmt {

QString floatToStr(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Negative zero compares equal too, so it prints without a sign.
    if (v == 0)
        return QStringLiteral("0");
    // 15 significant digits, then trailing zeros removed; exponent form below 1E-4 and from 1E15.
    QString s = QString::number(v, 'g', 15);
    const int e = s.indexOf(QLatin1Char('e'));
    if (e < 0)
        return s;
    QString mant = s.left(e);
    int exp = s.mid(e + 1).toInt();
    if (exp >= -4 && exp < 15) {
        s = QString::number(v, 'f', std::max(0, 14 - exp));
        if (s.contains(QLatin1Char('.'))) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
        }
        return s;
    }
    // Rebuilt without the plus sign and leading zeros: "1e+20" becomes "1E20".
    return mant + QLatin1Char('E') + (exp < 0 ? QStringLiteral("-") : QString()) + QString::number(std::abs(exp));
}

QString fixed(double v, int decimals)
{
    return decimals == 2 ? moneyText(v) : QString::number(v, 'f', decimals);
}

QString formatF(double v)
{
    return moneyText(v);
}

qint64 toCents(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double a = std::fabs(v);
    // Below a tenth of a cent nothing can round up to a cent.
    if (a < 0.001)
        return 0;
    // Away from half a cent the binary value rounds as its 15 digits do: below 1e9 those move the
    // cents by less than 1e-4, and so does the product's own error.
    if (a < 1e9) {
        const double x = a * 100;
        const double whole = std::floor(x);
        const double rest = x - whole;
        // Only values close to half a cent go on to the slower text path: 12.347 gives about
        // 1234.7 and returns 1235 here, while 341.145 gives about 34114.5 and falls through.
        if (std::fabs(rest - 0.5) > 1e-4) {
            const qint64 c = qint64(whole) + (rest > 0.5 ? 1 : 0);
            return v < 0 ? -c : c;
        }
    }
    // past 13 integer digits no decimals are left in 15 digits
    if (a >= 1e13)
        return qint64(std::clamp(std::round(v * 100), -9e17, 9e17));
    // the 15-digit text in fixed form: at most 13 integer digits and 17 decimals
    const int decimals = std::max(0, 14 - int(std::floor(std::log10(a))));
    char buf[48];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return qint64(std::round(v * 100));
    const std::string_view t(buf, size_t(res.ptr - buf));
    const size_t point = t.find('.');
    qint64 c = 0;
    for (size_t i = 0; i < std::min(point, t.size()); ++i)
        c = c * 10 + (t[i] - '0');
    const auto decimal = [&](size_t k) { return point + k < t.size() ? t[point + k] - '0' : 0; };
    // 341.145 is written as "341.145000000000": 341 becomes 34100, the first two decimals make it
    // 34114, and the third, a 5, lifts it to 34115.
    c = c * 100 + (point == std::string_view::npos ? 0 : decimal(1) * 10 + decimal(2));
    if (point != std::string_view::npos && decimal(3) >= 5)
        ++c;
    // The sign comes back last, so halves round away from zero on both sides.
    return v < 0 ? -c : c;
}

double roundCents(double v)
{
    return double(toCents(v)) / 100.0;
}

QString moneyText(double v)
{
    const qint64 c = toCents(v);
    // The sign is written separately because the whole part can be 0: -5 cents must read "-0.05".
    const qint64 a = c < 0 ? -c : c;
    return QStringLiteral("%1%2.%3").arg(c < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(
        a % 100, 2, 10, QLatin1Char('0'));
}

double strToFloatDef(const QString &s, double def)
{
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    return ok ? v : def;
}

qint64 strToIntDef(const QString &s, qint64 def)
{
    bool ok = false;
    const qint64 v = s.trimmed().toLongLong(&ok);
    return ok ? v : def;
}

int dateToInt(const QDate &d)
{
    return d.isValid() ? d.year() * 10000 + d.month() * 100 + d.day() : 0;
}

QDate intToDate(int v)
{
    // 20150308 splits into 2015, 3 and 8.
    return QDate(v / 10000, (v / 100) % 100, v % 100);
}

QString dateTimeText(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString dateText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString shortDateText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy年MM月dd日"));
}

QString shortDateTimeText(const QDateTime &dt)
{
    return shortDateText(dt.date()) + QLatin1Char(' ') + dt.time().toString(QStringLiteral("HH:mm:ss"));
}

bool versionNewer(const QString &published, const QString &own)
{
    return strToFloatDef(published, 0) > strToFloatDef(own, 0);
}

static const QDate kEpoch(1899, 12, 30);

double toDayCount(const QDateTime &dt)
{
    const qint64 days = kEpoch.daysTo(dt.date());
    // The time is a share of 24 hours, so 1899-12-31 06:00 is 1.25.
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    return days + frac;
}

QDateTime fromDayCount(double v)
{
    // Rounding down keeps the fraction positive for days before the epoch: -1.25 is day -2 plus
    // 0.75, 18:00 on 1899-12-28. Adding the milliseconds to midnight lets a fraction that rounds
    // up to a full day roll over.
    const double whole = std::floor(v);
    const QDate d = kEpoch.addDays(qint64(whole));
    const int ms = int(std::llround((v - whole) * 86400000.0));
    return QDateTime(d, QTime(0, 0)).addMSecs(ms);
}
} // namespace TextFmt
