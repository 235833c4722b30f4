/*
 * Supplies the scalar functions, the + / % and LIKE operators and the text collation that
 * translated T-SQL needs but SQLite lacks. registerFunctions binds each callback to a tsql_ name
 * and an argument count; one callback may serve several names and tell them apart by the user data
 * pointer. Arguments are read through argText, argVariant, toNumber and parseDate, and answers
 * leave as SQLite integers, doubles, text or an error. Dates travel as text: dateText writes the
 * form that parseDate reads back, so the two must be changed together. Byte-level fast paths take
 * the frequent cases and leave the rest to slower QString code.
 */
#include "tsqlfunctions.h"
#include "tsqlengine.h"
#include "tsqlnative.h"

#include "clock.h"
#include "gbk.h"

#include <cstdio>
#include <cstring>
#include <sqlite3.h>

#include <QRegularExpression>
#include <QUuid>
#include <cmath>

namespace tsql {
namespace {

// Day zero for dates given as numbers: 1.5 stands for 1900-01-02 12:00. DATEDIFF counts its days
// from here too.
const QDate kBase(1900, 1, 1);

QString argText(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return floatText(sqlite3_value_double(v));
    case SQLITE_NULL:
        return QString();
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    }
}

// Keeps numbers as numbers, because parseDate takes a number as days since 1900 and a text as a
// written date.
QVariant argVariant(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(argText(v));
    }
}

// Looks at the first argc arguments only; a caller passes a smaller count to leave its optional
// arguments out of the test.
bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is gone when this
    // returns.
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

// Makes the calling statement fail with this message. SQLite takes its own copy of the text.
void resultError(sqlite3_context *ctx, const QString &s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_result_error(ctx, b.constData(), b.size());
}

// A number from a value the way SQL Server converts varchar to a number; false when it is none.
bool toNumber(sqlite3_value *v, double *d, bool *isInt, qint64 *i)
{
    // The integer in *i may be read only when *isInt is set: the double case does not write it,
    // and a text such as '1.5' leaves 0 there.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        *i = sqlite3_value_int64(v);
        *d = double(*i);
        *isInt = true;
        return true;
    case SQLITE_FLOAT:
        *d = sqlite3_value_double(v);
        *isInt = false;
        return true;
    default: {
        // Integer is tried before double, so '12' stays an exact integer while '12.0', or a number
        // too large for 64 bits, becomes a double. NULL arrives here as an empty text and gives
        // false.
        const QString t = argText(v).trimmed();
        bool ok = false;
        *i = t.toLongLong(&ok);
        if (ok) {
            *d = double(*i);
            *isInt = true;
            return true;
        }
        *d = t.toDouble(&ok);
        *isInt = false;
        return ok;
    }
    }
}

// The single definition of case folding for the collation, the slow LIKE path and
// textCompareEqual, so that they agree on which letters are equal.
QString fold(const QString &s)
{
    return s.toCaseFolded();
}

// Cuts U+0020 only; tabs and line ends stay. A text of nothing but spaces becomes empty.
QString rtrimSpaces(const QString &s)
{
    int n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

// Orders texts without regard to case or trailing spaces, so 'AB ' equals 'ab'. The lengths are in
// bytes and the buffers need not end in a zero. SQLite stores indexes in this order: a change of
// the rules here leaves existing indexes sorted wrongly until they are rebuilt.
int collate(void *, int la, const void *a, int lb, const void *b)
{
    const unsigned char *pa = static_cast<const unsigned char *>(a), *pb = static_cast<const unsigned char *>(b);
    while (la > 0 && pa[la - 1] == ' ')
        --la;
    while (lb > 0 && pb[lb - 1] == ' ')
        --lb;
    // ASCII fast path
    int i = 0;
    for (; i < la && i < lb; ++i) {
        unsigned char ca = pa[i], cb = pb[i];
        // Everything before i was ASCII in both texts, so i stands at the start of a character on
        // both sides and the slow comparison below can decode from there.
        if ((ca | cb) & 0x80)
            break;
        if (ca >= 'A' && ca <= 'Z')
            ca += 32;
        if (cb >= 'A' && cb <= 'Z')
            cb += 32;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // One text ended inside the ASCII run. The shorter sorts first: 'ab' against 'abc' stops at i
    // = 2 and gives -1. When the longer one goes on with a non-ASCII character, the comparison
    // below settles it with an empty text on one side.
    if (i == la || i == lb) {
        if (i == la && i == lb)
            return 0;
        if (i == la && i < lb && !(pb[i] & 0x80))
            return -1;
        if (i == lb && i < la && !(pa[i] & 0x80))
            return 1;
    }
    const QString sa = QString::fromUtf8(reinterpret_cast<const char *>(pa + i), la - i);
    const QString sb = QString::fromUtf8(reinterpret_cast<const char *>(pb + i), lb - i);
    return QString::compare(fold(sa), fold(sb));
}

// ---- byte-level fast paths ----
// Case folding of a UTF-8 text changes only ASCII letters when it holds no character from the
// blocks with cased letters (lead bytes C0..E2 cover U+0080..U+2FFF, EF the full-width forms,
// F0.. the supplementary planes): Chinese texts with Latin letters and digits qualify.
bool foldsAsAscii(const unsigned char *p, int n)
{
    // Bytes 80 to BF only continue a character and pass; a Chinese character led by E4 passes too,
    // while é (C3 A9) is refused. As F0 and above are refused, each character of an accepted text
    // is one UTF-16 unit, which fnCharIndex relies on when it counts positions.
    for (int i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if ((c >= 0xC0 && c <= 0xE2) || c == 0xEF || c >= 0xF0)
            return false;
    }
    return true;
}

// Leaves bytes from 0x80 on as they are, so it can run over UTF-8 without damaging longer
// characters.
inline unsigned char lowerAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Expects the first byte of a character; a continuation byte would be taken as the start of two.
// Callers therefore move by whole characters.
inline int utf8Len(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// LIKE with % and _ over bytes (no [sets], no escape), ASCII letters without regard to case.
bool likeBytes(const unsigned char *s, int sn, const unsigned char *p, int pn)
{
    // Matches greedily with one point of return: starP is the pattern position after the last %,
    // starS the text position up to which that % has swallowed. On a mismatch the last % takes one
    // more character. Earlier ones need no second try, since their earliest match leaves the most
    // text for the rest. 'abcb' against '%b' first matches at the inner b, finds text left over,
    // returns, and matches again at the last b.
    int si = 0, pi = 0, starP = -1, starS = 0;
    while (si < sn) {
        if (pi < pn && p[pi] == '%') {
            while (pi < pn && p[pi] == '%')
                ++pi;
            // A % at the end of the pattern takes whatever text remains.
            if (pi == pn)
                return true;
            starP = pi;
            starS = si;
            continue;
        }
        if (pi < pn && p[pi] == '_') {
            // An underscore stands for one character, which may be several bytes: three for a
            // Chinese one.
            si += utf8Len(s[si]);
            pi += utf8Len(p[pi]);
            continue;
        }
        if (pi < pn && lowerAscii(s[si]) == lowerAscii(p[pi])) {
            ++si;
            ++pi;
            continue;
        }
        // Without a % before this point there is nothing to stretch, so the mismatch is final.
        if (starP < 0)
            return false;
        // Growing by a whole character keeps the retry on a character boundary, which the
        // underscore case needs.
        starS += utf8Len(s[starS]);
        si = starS;
        pi = starP;
    }
    // The text is used up; what is left of the pattern may only be % signs, which match nothing as
    // well.
    while (pi < pn && p[pi] == '%')
        ++pi;
    return pi == pn && si == sn;
}

// Whether any of the texts holds the first argument (letters folding as ASCII): NULL when none
// does and one was NULL, as the ORed LIKEs it stands for give.
void fnContainsAny(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // A NULL or empty search text gives NULL, whatever the other arguments hold.
    const auto *nb = sqlite3_value_text(argv[0]);
    const int nn = sqlite3_value_bytes(argv[0]);
    if (!nb || nn == 0)
        return sqlite3_result_null(ctx);
    const unsigned char first = lowerAscii(nb[0]);
    bool sawNull = false;
    for (int a = 1; a < argc; ++a) {
        const auto *hb = sqlite3_value_text(argv[a]);
        if (!hb) {
            sawNull = true;
            continue;
        }
        const int hn = sqlite3_value_bytes(argv[a]);
        // Comparing bytes cannot hit the middle of a character, because UTF-8 lead and
        // continuation bytes never look alike. The test of the first byte skips most positions
        // cheaply.
        for (int i = 0; i + nn <= hn; ++i) {
            if (lowerAscii(hb[i]) != first)
                continue;
            int k = 1;
            while (k < nn && lowerAscii(hb[i + k]) == lowerAscii(nb[k]))
                ++k;
            if (k == nn)
                return sqlite3_result_int(ctx, 1);
        }
    }
    // A hit has already returned 1, even after a NULL, as NULL OR true is true. With no hit, NULL
    // OR false is NULL.
    if (sawNull)
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, 0);
}

// ---- LIKE with SQL Server's wildcards ----
bool likeMatch(const QString &s, int si, const QString &p, int pi, QChar esc)
{
    // Compares exactly, character by character; fnLike folds both texts beforehand. si and pi are
    // where the match continues, so the function can call itself for the part after a %.
    while (pi < p.size()) {
        const QChar c = p[pi];
        // The character after the escape is taken literally: with '!' as escape, 'a!%' matches
        // only 'a%'. An escape at the very end of the pattern has nothing to protect and is
        // matched as itself.
        if (!esc.isNull() && c == esc && pi + 1 < p.size()) {
            if (si >= s.size() || s[si] != p[pi + 1])
                return false;
            ++si;
            pi += 2;
            continue;
        }
        if (c == u'%') {
            while (pi < p.size() && p[pi] == u'%')
                ++pi;
            if (pi == p.size())
                return true;
            // Tries the rest of the pattern at each later position, nearest first. Each further %
            // nests another such search, so patterns with many % signs can become slow on long
            // texts.
            for (int k = si; k <= s.size(); ++k)
                if (likeMatch(s, k, p, pi, esc))
                    return true;
            return false;
        }
        // Whatever the pattern holds from here on needs one character of the text.
        if (si >= s.size())
            return false;
        if (c == u'_') {
            ++si;
            ++pi;
            continue;
        }
        if (c == u'[') {
            // The search starts two places on, so a ] directly after the [ belongs to the set:
            // '[]]' matches ']'. A [ that is never closed falls through and is compared as an
            // ordinary character.
            const int close = p.indexOf(u']', pi + 2);
            if (close > 0) {
                QString set = p.mid(pi + 1, close - pi - 1);
                // A ^ negates only when something follows it; '[^]' is the set holding ^ itself.
                bool neg = set.startsWith(u'^') && set.size() > 1;
                if (neg)
                    set = set.mid(1);
                bool hit = false;
                for (int k = 0; k < set.size(); ++k) {
                    // A range includes both ends. A - at the start or end of the set has no
                    // partner on one side and counts as a plain character.
                    if (k + 2 < set.size() && set[k + 1] == u'-') {
                        if (s[si] >= set[k] && s[si] <= set[k + 2])
                            hit = true;
                        k += 2;
                    } else if (s[si] == set[k]) {
                        hit = true;
                    }
                }
                // Refuses in both bad cases: the character is missing from a plain set, or present
                // in a negated one.
                if (hit == neg)
                    return false;
                ++si;
                pi = close + 1;
                continue;
            }
        }
        if (s[si] != c)
            return false;
        ++si;
        ++pi;
    }
    return si == s.size();
}

void fnLike(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (argc == 2) {
        const auto *sb = sqlite3_value_text(argv[0]);
        const int sn = sqlite3_value_bytes(argv[0]);
        const auto *pb = sqlite3_value_text(argv[1]);
        const int pn = sqlite3_value_bytes(argv[1]);
        // Bytes can be compared directly only if the pattern has no set and neither text holds
        // letters that need real Unicode folding. Everything else takes the QString path below,
        // which must give the same answers.
        if (sb && pb && !memchr(pb, '[', size_t(pn)) && foldsAsAscii(sb, sn) && foldsAsAscii(pb, pn)) {
            int trimmed = sn;
            while (trimmed > 0 && sb[trimmed - 1] == ' ')
                --trimmed;
            // The text is tried as it stands and then without its trailing spaces, so 'abc  ' LIKE
            // 'abc' holds. Trailing spaces of the pattern do count: 'abc' LIKE 'abc ' is false.
            // The first try is still needed, for a text and pattern that both end in spaces.
            const bool m = likeBytes(sb, sn, pb, pn) || (trimmed != sn && likeBytes(sb, trimmed, pb, pn));
            sqlite3_result_int(ctx, m ? 1 : 0);
            return;
        }
    }
    const QString s = fold(argText(argv[0])), p = fold(argText(argv[1]));
    QChar esc;
    if (argc > 2) {
        const QString e = argText(argv[2]);
        if (e.size() != 1) {
            resultError(
                ctx, QStringLiteral("The invalid escape character \"%1\" was specified in a LIKE predicate.").arg(e));
            return;
        }
        esc = e[0];
    }
    bool m = likeMatch(s, 0, p, 0, esc);
    // The same second try without trailing spaces as in the byte path.
    if (!m) {
        const QString t = rtrimSpaces(s);
        if (t.size() != s.size())
            m = likeMatch(t, 0, p, 0, esc);
    }
    sqlite3_result_int(ctx, m ? 1 : 0);
}

// ---- arithmetic ----
void fnAdd(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // NULL wins before any type is looked at, so joining a text with NULL gives NULL too.
    if (anyNull(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    // What + means is decided per row from the values' types. Two texts are joined even if both
    // look like numbers: '1' + '2' is '12', while '1' + 2 is 3.
    const int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
    if ((ta == SQLITE_TEXT || ta == SQLITE_BLOB) && (tb == SQLITE_TEXT || tb == SQLITE_BLOB)) {
        resultText(ctx, argText(argv[0]) + argText(argv[1]));
        return;
    }
    // a date-time text plus a number adds days
    QDateTime dt;
    // The minimum of 19 characters keeps short texts numeric: '20240101' + 1 is 20240102 and not
    // the next day. Fractions of a day work, as 0.5 becomes 43200000 ms, twelve hours.
    if (ta == SQLITE_TEXT && tb != SQLITE_TEXT && argText(argv[0]).size() >= 19 &&
        parseDate(argVariant(argv[0]), &dt)) {
        resultText(ctx, dateText(dt.addMSecs(qint64(std::llround(sqlite3_value_double(argv[1]) * 86400000.0)))));
        return;
    }
    double da, db;
    bool ia, ib;
    qint64 xa, xb;
    if (!toNumber(argv[0], &da, &ia, &xa) || !toNumber(argv[1], &db, &ib, &xb)) {
        // Two texts were joined above, so at most one side is text here, and that is the one to
        // name.
        const QString bad = ta == SQLITE_TEXT ? argText(argv[0]) : argText(argv[1]);
        resultError(
            ctx, QStringLiteral("Conversion failed when converting the varchar value '%1' to data type int.").arg(bad));
        return;
    }
    if (ia && ib)
        sqlite3_result_int64(ctx, xa + xb);
    else
        sqlite3_result_double(ctx, da + db);
}

void fnDiv(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // Serves both tsql_div and tsql_mod; only the latter is registered with a user data pointer.
    const bool mod = sqlite3_user_data(ctx) != nullptr;
    Q_UNUSED(argc);
    if (anyNull(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    double da, db;
    bool ia, ib;
    qint64 xa, xb;
    if (!toNumber(argv[0], &da, &ia, &xa) || !toNumber(argv[1], &db, &ib, &xb)) {
        resultError(ctx, QStringLiteral("Conversion failed when converting a varchar value to a number."));
        return;
    }
    // Testing the double covers both kinds of number, and must come before the integer operators,
    // for which a zero divisor is undefined in C++.
    if (db == 0) {
        resultError(ctx, QStringLiteral("Divide by zero error encountered."));
        return;
    }
    // Two integers give an integer cut toward zero: -7 / 2 is -3 and -7 % 2 is -1. One double
    // among them is enough for a double result, so 7 / 2.0 is 3.5.
    if (ia && ib)
        sqlite3_result_int64(ctx, mod ? xa % xb : xa / xb);
    else
        sqlite3_result_double(ctx, mod ? std::fmod(da, db) : da / db);
}

// ---- dates ----
QDateTime now()
{
    // Rebuilds the value from the date and time shown, so that it carries nothing of a zone or
    // offset the clock's value may have.
    QDateTime n = Clock::now();
    return QDateTime(n.date(), n.time());
}

void fnGetDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    // a bill's default stamp: its text needs the wall clock only, not a second round through the
    // time zone to make it a date-time again
    resultText(ctx, dateText(Clock::now()));
}

// Turns the short unit names into the long ones the date functions test for. Any other name comes
// back in lower case, and those functions treat what they do not recognise as milliseconds, so a
// new unit needs a branch in each of them.
QString normUnit(const QString &u)
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("yy"), QStringLiteral("year")},       {QStringLiteral("yyyy"), QStringLiteral("year")},
        {QStringLiteral("qq"), QStringLiteral("quarter")},    {QStringLiteral("q"), QStringLiteral("quarter")},
        {QStringLiteral("mm"), QStringLiteral("month")},      {QStringLiteral("m"), QStringLiteral("month")},
        {QStringLiteral("dy"), QStringLiteral("dayofyear")},  {QStringLiteral("y"), QStringLiteral("dayofyear")},
        {QStringLiteral("dd"), QStringLiteral("day")},        {QStringLiteral("d"), QStringLiteral("day")},
        {QStringLiteral("wk"), QStringLiteral("week")},       {QStringLiteral("ww"), QStringLiteral("week")},
        {QStringLiteral("dw"), QStringLiteral("weekday")},    {QStringLiteral("hh"), QStringLiteral("hour")},
        {QStringLiteral("mi"), QStringLiteral("minute")},     {QStringLiteral("n"), QStringLiteral("minute")},
        {QStringLiteral("ss"), QStringLiteral("second")},     {QStringLiteral("s"), QStringLiteral("second")},
        {QStringLiteral("ms"), QStringLiteral("millisecond")}};
    const QString l = u.toLower();
    return map.value(l, l);
}

// On false the error is already set as the function's result, and the caller has only to return.
bool dateArg(sqlite3_context *ctx, sqlite3_value *v, QDateTime *out)
{
    if (!parseDate(argVariant(v), out)) {
        resultError(ctx, QStringLiteral("Conversion failed when converting date and/or time from character string."));
        return false;
    }
    return true;
}

void fnDateAdd(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(3, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString unit = normUnit(argText(argv[0]));
    const qint64 n = qint64(sqlite3_value_double(argv[1])); // fractions are truncated, as SQL Server does
    QDateTime d;
    if (!dateArg(ctx, argv[2], &d))
        return;
    // Adding years or months keeps the day where it can and otherwise takes the last day of the
    // month: 2024-01-31 plus one month is 2024-02-29.
    if (unit == QLatin1String("year"))
        d = d.addYears(int(n));
    else if (unit == QLatin1String("quarter"))
        d = d.addMonths(int(n * 3));
    else if (unit == QLatin1String("month"))
        d = d.addMonths(int(n));
    else if (unit == QLatin1String("day") || unit == QLatin1String("dayofyear") || unit == QLatin1String("weekday"))
        d = d.addDays(n);
    else if (unit == QLatin1String("week"))
        d = d.addDays(n * 7);
    else if (unit == QLatin1String("hour"))
        d = d.addSecs(n * 3600);
    else if (unit == QLatin1String("minute"))
        d = d.addSecs(n * 60);
    else if (unit == QLatin1String("second"))
        d = d.addSecs(n);
    else
        d = d.addMSecs(n);
    resultText(ctx, dateText(d));
}

// Rounds down instead of toward zero. Dates before 1900 have negative counts, and with plain
// division the days -1 and 1 would both fall into week 0; here floorDiv(-1, 7) is -1.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Counts the unit boundaries between the two dates, not the time elapsed: from 2023-12-31 to
// 2024-01-01 is one year, one month and one day. The result is negative when the second date is
// the earlier.
void fnDateDiff(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(3, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString unit = normUnit(argText(argv[0]));
    QDateTime a, b;
    if (!dateArg(ctx, argv[1], &a) || !dateArg(ctx, argv[2], &b))
        return;
    // The milliseconds are built from calendar day and time of day, so a change to or from summer
    // time between the dates adds or removes no hour.
    const qint64 da = kBase.daysTo(a.date()), db = kBase.daysTo(b.date());
    const qint64 ma = da * 86400000LL + a.time().msecsSinceStartOfDay(),
                 mb = db * 86400000LL + b.time().msecsSinceStartOfDay();
    qint64 r = 0;
    // In the week branch the added 1 moves the boundary to Sunday: Saturday 1900-01-06 is day 5
    // and gives 6 / 7 = 0, Sunday 1900-01-07 is day 6 and gives 7 / 7 = 1, one week apart.
    if (unit == QLatin1String("year"))
        r = b.date().year() - a.date().year();
    else if (unit == QLatin1String("quarter"))
        r = (b.date().year() * 4 + (b.date().month() - 1) / 3) - (a.date().year() * 4 + (a.date().month() - 1) / 3);
    else if (unit == QLatin1String("month"))
        r = (b.date().year() * 12 + b.date().month()) - (a.date().year() * 12 + a.date().month());
    else if (unit == QLatin1String("day") || unit == QLatin1String("dayofyear") || unit == QLatin1String("weekday"))
        r = db - da;
    else if (unit == QLatin1String("week")) // weeks start on Sunday; 1900-01-01 was a Monday
        r = floorDiv(db + 1, 7) - floorDiv(da + 1, 7);
    else if (unit == QLatin1String("hour"))
        r = floorDiv(mb, 3600000) - floorDiv(ma, 3600000);
    else if (unit == QLatin1String("minute"))
        r = floorDiv(mb, 60000) - floorDiv(ma, 60000);
    else if (unit == QLatin1String("second"))
        r = floorDiv(mb, 1000) - floorDiv(ma, 1000);
    else
        r = mb - ma;
    sqlite3_result_int64(ctx, r);
}

// Answers DATEPART, and DATENAME when user data is set. Only months and weekdays have names; for
// other units DATENAME gives the number as text.
void fnDatePart(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const bool name = sqlite3_user_data(ctx) != nullptr;
    if (anyNull(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString unit = normUnit(argText(argv[0]));
    QDateTime d;
    if (!dateArg(ctx, argv[1], &d))
        return;
    const QDate dd = d.date();
    qint64 r = 0;
    if (unit == QLatin1String("year"))
        r = dd.year();
    else if (unit == QLatin1String("quarter"))
        r = (dd.month() - 1) / 3 + 1;
    else if (unit == QLatin1String("month")) {
        if (name) {
            static const char *months[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
            resultText(ctx, QLatin1String(months[dd.month() - 1]));
            return;
        }
        r = dd.month();
    } else if (unit == QLatin1String("dayofyear"))
        r = dd.dayOfYear();
    else if (unit == QLatin1String("day"))
        r = dd.day();
    else if (unit == QLatin1String("week")) {
        const QDate jan1(dd.year(), 1, 1);
        const int jan1Dow = jan1.dayOfWeek() % 7; // Sunday 0
        // January 1 is in week 1 and each Sunday starts a new week. In 2024 January 1 was a Monday
        // (jan1Dow 1), so Sunday the 7th gives (6 + 1) / 7 + 1 = 2.
        r = (dd.dayOfYear() - 1 + jan1Dow) / 7 + 1;
    } else if (unit == QLatin1String("weekday")) {
        if (name) {
            static const char *days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
            resultText(ctx, QLatin1String(days[dd.dayOfWeek() - 1]));
            return;
        }
        // Qt counts Monday 1 to Sunday 7; this turns it into Sunday 1 to Saturday 7.
        r = dd.dayOfWeek() % 7 + 1;
    } else if (unit == QLatin1String("hour"))
        r = d.time().hour();
    else if (unit == QLatin1String("minute"))
        r = d.time().minute();
    else if (unit == QLatin1String("second"))
        r = d.time().second();
    else
        r = d.time().msec();
    if (name)
        resultText(ctx, QString::number(r));
    else
        sqlite3_result_int64(ctx, r);
}

// ---- CONVERT / CAST ----
// "yyyy-MM-dd hh:mm:ss" and ".zzz" are written for every row a page shows: by hand for the
// years Qt writes with four digits as well.
QString stampText(const QDateTime &d, bool millis)
{
    const QDate day = d.date();
    const QTime t = d.time();
    // The fixed %04d form holds only for these years; others are left to Qt's formatting.
    if (day.year() < 1 || day.year() > 9999)
        return d.toString(millis ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The longer form takes 23 characters and a closing zero, so the buffer has room to spare.
    char buf[32];
    const int n = millis ? std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", day.year(), day.month(),
                                         day.day(), t.hour(), t.minute(), t.second(), t.msec())
                         : std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", day.year(), day.month(),
                                         day.day(), t.hour(), t.minute(), t.second());
    return QString::fromLatin1(buf, n);
}

// The style numbers are those of CONVERT. Most styles below 100 with a two-digit year have a
// counterpart 100 higher with four digits.
QString styled(const QDateTime &d, int style)
{
    switch (style) {
    case 1:
        return d.toString(QStringLiteral("MM/dd/yy"));
    case 101:
        return d.toString(QStringLiteral("MM/dd/yyyy"));
    case 2:
        return d.toString(QStringLiteral("yy.MM.dd"));
    case 102:
        return d.toString(QStringLiteral("yyyy.MM.dd"));
    case 11:
        return d.toString(QStringLiteral("yy/MM/dd"));
    case 111:
        return d.toString(QStringLiteral("yyyy/MM/dd"));
    case 12:
        return d.toString(QStringLiteral("yyMMdd"));
    case 112:
        return d.toString(QStringLiteral("yyyyMMdd"));
    case 8:
    case 108:
        // Without an AM/PM mark in the pattern, Qt's hh is the 24-hour clock.
        return d.toString(QStringLiteral("hh:mm:ss"));
    case 20:
    case 120:
        return stampText(d, false);
    case 21:
    case 25:
    case 121:
        return stampText(d, true);
    case 23:
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    case 126:
        return d.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
    // Any style not listed above ends here as well.
    default: {
        // style 0/100: "Mon dd yyyy hh:miAM"
        static const char *mon[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        // Hours 0 and 12 both show as 12. Day and hour are padded with a space to two places, so
        // 2024-03-05 13:07 becomes 'Mar  5 2024  1:07PM'.
        int h = d.time().hour() % 12;
        if (h == 0)
            h = 12;
        return QStringLiteral("%1 %2 %3 %4:%5%6")
            .arg(QLatin1String(mon[d.date().month() - 1]))
            .arg(d.date().day(), 2)
            .arg(d.date().year())
            .arg(h, 2)
            .arg(d.time().minute(), 2, 10, QLatin1Char('0'))
            .arg(d.time().hour() < 12 ? QLatin1String("AM") : QLatin1String("PM"));
    }
    }
}

// CONVERT(varchar, column, 120) of a date-time as the tables hold it, "yyyy-mm-dd hh:mi:ss" with
// or without ".mmm", asked for every row a page shows: the stored text itself, or with the
// milliseconds cut or added. False when anything else is asked.
bool storedStampAsText(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // Answering false costs nothing but time: no result has been set, and fnConvert goes on with
    // the general path. A missing or NULL style is refused here too.
    if (argc < 3 || sqlite3_value_type(argv[1]) != SQLITE_TEXT || sqlite3_value_type(argv[2]) != SQLITE_INTEGER ||
        sqlite3_value_type(argv[0]) != SQLITE_TEXT)
        return false;
    const int style = sqlite3_value_int(argv[2]);
    const bool millis = style == 21 || style == 25 || style == 121;
    if (!millis && style != 20 && style != 120)
        return false;
    const char *type = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    // Only the type names without a length qualify. Their limit of 30 characters cannot cut a
    // stamp of at most 23.
    if (!type || (qstricmp(type, "varchar") != 0 && qstricmp(type, "nvarchar") != 0))
        return false;
    const char *t = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    const int n = sqlite3_value_bytes(argv[1]);
    if (!t || (n != 19 && n != 23))
        return false;
    // One shape serves both lengths, since a text of 19 characters ends before the dot.
    static const char shape[] = "dddd-dd-dd dd:dd:dd.ddd";
    for (int i = 0; i < n; ++i)
        if (shape[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != shape[i])
            return false;
    const auto num = [t](int at, int len) {
        int v = 0;
        for (int i = at; i < at + len; ++i)
            v = v * 10 + (t[i] - '0');
        return v;
    };
    // The digits may still form no real date, such as 2023-02-30. Those are left to the general
    // path, so that both paths answer alike.
    if (num(0, 4) < 1 || !QDate(num(0, 4), num(5, 2), num(8, 2)).isValid() || num(11, 2) > 23 || num(14, 2) > 59 ||
        num(17, 2) > 59)
        return false;
    char out[24];
    memcpy(out, t, 19);
    // The stored milliseconds are kept when there are any; a stamp without them gets .000. The
    // length is passed on below, so no closing zero is written.
    if (millis)
        memcpy(out + 19, n == 23 ? t + 19 : ".000", 4);
    sqlite3_result_text(ctx, out, millis ? 23 : 19, SQLITE_TRANSIENT);
    return true;
}

// Takes the type as text, the value and an optional style. The type name picks one of three
// groups, characters, dates or numbers, and a name that fits none of the tests ends as a double.
void fnConvert(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (storedStampAsText(ctx, argc, argv))
        return;
    const QString type = argText(argv[0]).toLower();
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // A NULL style counts as no style given.
    const bool hasStyle = argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL;
    const int style = hasStyle ? sqlite3_value_int(argv[2]) : 0;
    // Finds '(20)' or '(max)' but not '(10,2)'; the scale of a decimal is read by its own pattern
    // further down.
    static const QRegularExpression lenRe(QStringLiteral("\\((\\d+|max)\\)"));
    const auto m = lenRe.match(type);
    const QString base = type.left(type.indexOf(u'(') < 0 ? type.size() : type.indexOf(u'(')).trimmed();
    const int srcType = sqlite3_value_type(argv[1]);
    if (base.contains(QLatin1String("char")) || base.contains(QLatin1String("text"))) {
        QString out;
        QDateTime d;
        // A style matters only for a text that reads as a date. Any other value, and a date text
        // without a style, is passed on as it is written.
        if (srcType == SQLITE_TEXT && hasStyle && parseDate(argVariant(argv[1]), &d))
            out = styled(d, style);
        else
            out = argText(argv[1]);
        // A character type without a length holds 30 characters in CONVERT; -1 stands for (max),
        // no limit.
        int len = 30;
        if (m.hasMatch())
            len = m.captured(1) == QLatin1String("max") ? -1 : m.captured(1).toInt();
        if (len >= 0 && out.size() > len) {
            // A text too long is cut, but a number cut short would read as a different number: 123
            // as varchar(2) gives '*' and not '12'.
            if (srcType != SQLITE_TEXT) {
                resultText(ctx, QStringLiteral("*"));
                return;
            }
            out = out.left(len);
        }
        // The fixed-length types are filled with spaces: 'ab' as char(5) has three spaces after
        // it.
        if (base == QLatin1String("char") || base == QLatin1String("nchar")) {
            const int fixed = m.hasMatch() ? len : 1;
            out = out.leftJustified(fixed, u' ', true);
        }
        resultText(ctx, out);
        return;
    }
    if (base.contains(QLatin1String("date")) || base.contains(QLatin1String("time"))) {
        QDateTime d;
        // A number is days since 1900-01-01: 1.25 is 1900-01-02 06:00.
        if (srcType == SQLITE_INTEGER || srcType == SQLITE_FLOAT) {
            const double days = sqlite3_value_double(argv[1]);
            d = QDateTime(kBase, QTime(0, 0)).addMSecs(qint64(std::llround(days * 86400000.0)));
        } else if (!parseDate(argVariant(argv[1]), &d)) {
            resultError(ctx,
                        QStringLiteral("Conversion failed when converting date and/or time from character string."));
            return;
        }
        // The time is set to midnight but not left out, so a date has the same text form as a
        // datetime and compares with it directly.
        if (base == QLatin1String("date"))
            d.setTime(QTime(0, 0));
        if (base == QLatin1String("smalldatetime"))
            d = QDateTime(d.date(), QTime(d.time().hour(), d.time().minute()));
        resultText(ctx, dateText(d));
        return;
    }
    // numbers
    double dv;
    bool isInt;
    qint64 iv;
    QDateTime d;
    // A date text asked for as a number becomes days since 1900: '1900-01-02 12:00:00' gives 1.5.
    // The length and the - keep digit-only texts such as '20240101' on the plain numeric path.
    if (srcType == SQLITE_TEXT && argText(argv[1]).size() >= 10 && parseDate(argVariant(argv[1]), &d) &&
        argText(argv[1]).contains(u'-')) {
        dv = kBase.daysTo(d.date()) + d.time().msecsSinceStartOfDay() / 86400000.0;
        isInt = false;
        iv = qint64(dv);
    } else if (!toNumber(argv[1], &dv, &isInt, &iv)) {
        resultError(ctx, QStringLiteral("Conversion failed when converting the varchar value '%1' to data type %2.")
                             .arg(argText(argv[1]), base));
        return;
    }
    if (base.contains(QLatin1String("int")) || base == QLatin1String("bit")) {
        qint64 r = isInt ? iv : qint64(dv); // truncation toward zero
        if (base == QLatin1String("bit"))
            r = r != 0;
        sqlite3_result_int64(ctx, r);
        return;
    }
    if (base == QLatin1String("decimal") || base == QLatin1String("numeric") || base.contains(QLatin1String("money"))) {
        // Without a scale in the type, money has four decimals and decimal none. For decimal(10,2)
        // the scale is 2, so 2.346 becomes 234.6, is rounded to 235 and gives 2.35.
        int scale = base.contains(QLatin1String("money")) ? 4 : 0;
        static const QRegularExpression ps(QStringLiteral("\\(\\s*\\d+\\s*,\\s*(\\d+)\\s*\\)"));
        const auto pm = ps.match(type);
        if (pm.hasMatch())
            scale = pm.captured(1).toInt();
        const double f = std::pow(10.0, scale);
        const double r = std::round(dv * f) / f;
        if (scale == 0)
            sqlite3_result_int64(ctx, qint64(r));
        else
            sqlite3_result_double(ctx, r);
        return;
    }
    sqlite3_result_double(ctx, dv);
}

// ---- strings ----
void fnLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    // Trailing spaces do not count but leading ones do: ' ab ' has length 3.
    sqlite3_result_int64(ctx, rtrimSpaces(argText(argv[0])).size());
}

void fnLeftRight(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return resultError(ctx, QStringLiteral("Invalid length parameter passed to the %1 function.")
                                    .arg(sqlite3_user_data(ctx) ? QLatin1String("right") : QLatin1String("left")));
    const QString s = argText(argv[0]);
    // A count past the end gives the whole text: LEFT('abc', 5) is 'abc'.
    resultText(ctx, sqlite3_user_data(ctx) ? s.right(int(n)) : s.left(int(n)));
}

void fnSubstring(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(3, argv))
        return sqlite3_result_null(ctx);
    const QString s = argText(argv[0]);
    const qint64 start = sqlite3_value_int64(argv[1]), len = sqlite3_value_int64(argv[2]);
    if (len < 0)
        return resultError(ctx, QStringLiteral("Invalid length parameter passed to the substring function."));
    // Positions before 1 use up part of the length. SUBSTRING('abcdef', 0, 3) covers places 0 to 2
    // and gives 'ab'.
    const qint64 from = qMax<qint64>(start, 1), to = start + len; // exclusive
    // A range wholly outside the text gives an empty text, not NULL.
    if (to <= from || from > s.size())
        return resultText(ctx, QString());
    resultText(ctx, s.mid(int(from - 1), int(qMin<qint64>(to, s.size() + 1) - from)));
}

void fnCharIndex(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    // The start position counts from 1, and anything lower means the beginning.
    int start = argc > 2 ? sqlite3_value_int(argv[2]) : 1;
    if (start < 1)
        start = 1;
    {
        const auto *nb = sqlite3_value_text(argv[0]);
        const int nn = sqlite3_value_bytes(argv[0]);
        const auto *hb = sqlite3_value_text(argv[1]);
        const int hn = sqlite3_value_bytes(argv[1]);
        // Works on the bytes without building strings, under the same condition as in fnLike. Here
        // the condition also makes the count of characters equal to the UTF-16 positions of the
        // slow path.
        if (nb && hb && foldsAsAscii(nb, nn) && foldsAsAscii(hb, hn)) {
            if (nn == 0)
                return sqlite3_result_int(ctx, 0);
            // Characters are counted from the start; every one in these texts is one UTF-16 unit.
            int pos = 0, chars = 0;
            // The start is given in characters, so it has to be walked to. A start past the end
            // leaves no room for the search below and gives 0.
            while (pos < hn && chars < start - 1) {
                pos += utf8Len(hb[pos]);
                ++chars;
            }
            // pos moves in bytes and chars in characters: looking for 'b' in '中b', the second
            // round has pos 3 and chars 1, and the answer is 2.
            for (; pos + nn <= hn; pos += utf8Len(hb[pos]), ++chars) {
                int k = 0;
                while (k < nn && lowerAscii(hb[pos + k]) == lowerAscii(nb[k]))
                    ++k;
                if (k == nn)
                    return sqlite3_result_int(ctx, chars + 1);
            }
            return sqlite3_result_int(ctx, 0);
        }
    }
    const QString needle = argText(argv[0]), hay = argText(argv[1]);
    if (needle.isEmpty())
        return sqlite3_result_int(ctx, 0);
    // indexOf gives -1 for no match, which the added 1 turns into the 0 that CHARINDEX answers.
    sqlite3_result_int(ctx, hay.indexOf(needle, start - 1, Qt::CaseInsensitive) + 1);
}

void fnTrim(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    QString s = argText(argv[0]);
    // User data set means RTRIM, otherwise LTRIM. Both cut spaces only.
    if (sqlite3_user_data(ctx)) {
        s = rtrimSpaces(s);
    } else {
        int i = 0;
        while (i < s.size() && s[i] == u' ')
            ++i;
        s = s.mid(i);
    }
    resultText(ctx, s);
}

void fnCase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    resultText(ctx, sqlite3_user_data(ctx) ? argText(argv[0]).toUpper() : argText(argv[0]).toLower());
}

void fnReplace(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(3, argv))
        return sqlite3_result_null(ctx);
    QString s = argText(argv[0]);
    const QString f = argText(argv[1]);
    // An empty search text leaves the text unchanged; QString::replace would otherwise insert the
    // replacement between all characters.
    if (!f.isEmpty())
        s.replace(f, argText(argv[2]), Qt::CaseInsensitive);
    resultText(ctx, s);
}

// digits may be negative, to round left of the decimal point: 1250 with -2 becomes 12.5, is
// rounded to 13 and gives 1300.
double roundAway(double v, int digits)
{
    const double f = std::pow(10.0, digits);
    return std::round(v * f) / f; // std::round rounds half away from zero
}

void fnStr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    double v;
    bool isInt;
    qint64 iv;
    if (!toNumber(argv[0], &v, &isInt, &iv))
        return resultError(ctx, QStringLiteral("Error converting data type varchar to float."));
    // Without further arguments the result is ten characters wide and has no decimals.
    const int len = argc > 1 ? sqlite3_value_int(argv[1]) : 10;
    const int dec = argc > 2 ? qMin(sqlite3_value_int(argv[2]), 16) : 0;
    QString t = QString::number(roundAway(v, dec), 'f', qMax(dec, 0));
    // A number that does not fit is shown as asterisks over the whole width: STR(12345, 3) is
    // '***'. Shorter ones are set to the right, so STR(3.14159, 6, 2) is '  3.14'.
    if (t.size() > len)
        t = QString(len, u'*');
    resultText(ctx, t.rightJustified(len, u' '));
}

void fnRound(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    const int digits = sqlite3_value_int(argv[1]);
    // A third argument other than 0 asks to cut instead of round.
    const bool trunc = argc > 2 && sqlite3_value_int(argv[2]) != 0;
    // Integers are handled without doubles, so large ones stay exact and the result stays an
    // integer. Rounding to decimals (digits of 0 or more) changes nothing in them.
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        qint64 v = sqlite3_value_int64(argv[0]);
        if (digits < 0) {
            qint64 f = 1;
            // The limit of 18 keeps the factor within 64 bits.
            for (int i = 0; i < -digits && i < 18; ++i)
                f *= 10;
            const qint64 q = v / f * f;
            // q is the value cut toward zero. Half a step or more moves it away from zero: 1250 to
            // hundreds has q = 1200 and a rest of 50, giving 1300, and -1250 gives -1300.
            v = trunc ? q : (std::llabs(v - q) * 2 >= f ? q + (v < 0 ? -f : f) : q);
        }
        return sqlite3_result_int64(ctx, v);
    }
    const double v = sqlite3_value_double(argv[0]);
    const double f = std::pow(10.0, digits);
    sqlite3_result_double(ctx, trunc ? std::trunc(v * f) / f : roundAway(v, digits));
}

void fnMath(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    // One callback for several functions: user data is the name it was registered with.
    const QByteArray which(static_cast<const char *>(sqlite3_user_data(ctx)));
    const bool isInt = sqlite3_value_type(argv[0]) == SQLITE_INTEGER;
    const double v = sqlite3_value_double(argv[0]);
    if (which == "sign") {
        const int s = v > 0 ? 1 : v < 0 ? -1 : 0;
        // SIGN answers in the type it was given, so that later arithmetic stays integer for
        // integers.
        return isInt ? sqlite3_result_int(ctx, s) : sqlite3_result_double(ctx, s);
    }
    if (which == "floor" || which == "ceiling") {
        // Integers are whole already and are returned without passing through a double, which
        // could not hold the largest exactly.
        if (isInt)
            return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        return sqlite3_result_double(ctx, which == "floor" ? std::floor(v) : std::ceil(v));
    }
    if (which == "power")
        return sqlite3_result_double(ctx, std::pow(v, sqlite3_value_double(argv[1])));
    // The other names have returned above, so this test concerns the square root only. A new
    // function has to be added before it.
    if (v < 0)
        return resultError(ctx, QStringLiteral("An invalid floating point operation occurred."));
    sqlite3_result_double(ctx, std::sqrt(v));
}

QString soundex(const QString &in)
{
    static const char codes[] = "01230120022455012623010202"; // A..Z
    QString s;
    // Only ASCII letters take part, which also keeps the index into codes within A to Z.
    for (QChar c : in)
        if (c.unicode() < 128 && c.isLetter())
            s += c.toUpper();
    if (s.isEmpty())
        return QString();
    QString out(s[0]);
    // Starting from the first letter's own code keeps a second letter of the same code from being
    // written.
    char last = codes[s[0].unicode() - 'A'];
    for (int i = 1; i < s.size() && out.size() < 4; ++i) {
        const QChar c = s[i];
        const char code = codes[c.unicode() - 'A'];
        // The continue skips the update of last, so equal codes on both sides of an H or W count
        // once. Other letters coded 0 write nothing but do become last, so equal codes around them
        // are both written.
        if (c == u'H' || c == u'W')
            continue; // H and W do not separate equal codes
        if (code != '0' && code != last)
            out += QLatin1Char(code);
        last = code;
    }
    // Short results are filled with zeros to four places. A text without letters returned empty
    // earlier.
    return out.leftJustified(4, u'0');
}

void fnSoundex(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    resultText(ctx, soundex(argText(argv[0])));
}

void fnDifference(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    const QString a = soundex(argText(argv[0])), b = soundex(argText(argv[1]));
    // Counts the places, out of four, at which the two codes agree; equal codes give 4. A text
    // without letters has no code and gives 0.
    int n = 0;
    if (!a.isEmpty() && !b.isEmpty())
        for (int i = 0; i < 4; ++i)
            n += a[i] == b[i] ? 1 : 0;
    sqlite3_result_int(ctx, n);
}

void fnMisc(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // User data holds the function's name. The functions before the common NULL test are those
    // that answer NULL in their own way, and the rest may assume arguments that are not NULL.
    const QByteArray which(static_cast<const char *>(sqlite3_user_data(ctx)));
    if (which == "newid")
        return resultText(ctx, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (which == "isnumeric") {
        // The converted values are not used; only whether the conversion works matters. NULL gives
        // 0.
        double d;
        bool i;
        qint64 x;
        return sqlite3_result_int(ctx, sqlite3_value_type(argv[0]) != SQLITE_NULL && toNumber(argv[0], &d, &i, &x));
    }
    if (which == "isdate") {
        QDateTime d;
        return sqlite3_result_int(ctx,
                                  sqlite3_value_type(argv[0]) == SQLITE_TEXT && parseDate(argVariant(argv[0]), &d));
    }
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    // Both give a value of a non-max type: at most MaxCharLength characters, never built longer.
    if (which == "space")
        return resultText(ctx,
                          QString(qsizetype(std::clamp<qint64>(sqlite3_value_int64(argv[0]), 0, MaxCharLength)), u' '));
    if (which == "replicate") {
        const qint64 n = sqlite3_value_int64(argv[1]);
        if (n < 0)
            return sqlite3_result_null(ctx);
        const QString unit = argText(argv[0]);
        if (unit.isEmpty())
            return resultText(ctx, QString());
        // One repetition more than fits is enough, and left() cuts the excess: three characters
        // are repeated 8000 / 3 + 1 = 2667 times, 8001 characters, and cut to 8000. A huge count
        // therefore costs no memory.
        const qint64 times = std::min<qint64>(n, MaxCharLength / unit.size() + 1);
        return resultText(ctx, unit.repeated(qsizetype(times)).left(MaxCharLength));
    }
    if (which == "reverse") {
        QString s = argText(argv[0]);
        std::reverse(s.begin(), s.end());
        return resultText(ctx, s);
    }
    if (which == "ascii") {
        const QString s = argText(argv[0]);
        return s.isEmpty() ? sqlite3_result_null(ctx) : sqlite3_result_int(ctx, s[0].unicode());
    }
    if (which == "char")
        return resultText(ctx, QString(QChar(sqlite3_value_int(argv[0]))));
    if (which == "objname") {
        // Keeps the part after the last dot and drops the brackets: '[dbo].[T1]' becomes 'T1'. In
        // the form with two arguments the second is only tested for NULL.
        QString n = argText(argv[0]).trimmed();
        const int dot = n.lastIndexOf(u'.');
        if (dot >= 0)
            n = n.mid(dot + 1);
        n.remove(u'[').remove(u']');
        return resultText(ctx, n);
    }
    if (which == "objid") {
        // stable positive id from the lower-case name (FNV-1a)
        quint32 h = 2166136261u;
        // The 32-bit product is meant to wrap around. No random seed enters, so a name has the
        // same id on each connection and after a restart; different names may in rare cases share
        // one. The name is hashed as given, so 'dbo.T1' and 'T1' differ.
        for (char c : argText(argv[0]).toLower().toUtf8())
            h = (h ^ quint8(c)) * 16777619u;
        // Dropping the top bit keeps the id within a positive 32-bit int.
        return sqlite3_result_int64(ctx, qint64(h & 0x7fffffff));
    }
}

// A deterministic function may be evaluated once for constant arguments and reused, so anything
// depending on the clock or chance has to pass false. data is kept as a bare pointer with no
// destructor and must live as long as the connection.
void def(sqlite3 *db, const char *name, int argc, void (*fn)(sqlite3_context *, int, sqlite3_value **),
         const void *data = nullptr, bool deterministic = true)
{
    sqlite3_create_function_v2(db, name, argc, SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0),
                               const_cast<void *>(data), fn, nullptr, nullptr, nullptr);
}

} // namespace

namespace native {
// These forwarders make the helpers of the unnamed namespace callable from other source files. The
// tsql:: in each call is essential: without it the function would find itself and recurse without
// end.
QString argText(sqlite3_value *v)
{
    return tsql::argText(v);
}
QVariant argVariant(sqlite3_value *v)
{
    return tsql::argVariant(v);
}
bool anyNull(int argc, sqlite3_value **argv)
{
    return tsql::anyNull(argc, argv);
}
void resultText(sqlite3_context *ctx, const QString &s)
{
    tsql::resultText(ctx, s);
}
void resultError(sqlite3_context *ctx, const QString &s)
{
    tsql::resultError(ctx, s);
}
bool dateArg(sqlite3_context *ctx, sqlite3_value *v, QDateTime *out)
{
    return tsql::dateArg(ctx, v, out);
}
QDateTime now()
{
    return tsql::now();
}
void def(sqlite3 *db, const char *name, int argc, void (*fn)(sqlite3_context *, int, sqlite3_value **),
         const void *data, bool deterministic)
{
    tsql::def(db, name, argc, fn, data, deterministic);
}
} // namespace native

// The text form for every date these functions return. For years 1 to 9999 its parts have a fixed
// width from year to millisecond, so comparing the texts compares the times.
QString dateText(const QDateTime &dt)
{
    return stampText(dt, true);
}

// "yyyy-MM-dd hh:mm:ss" with or without ".zzz", the form the tables hold, read without the
// general patterns; false for any other text.
static bool storedStamp(const QString &s, QDateTime *out)
{
    // Without milliseconds the text has 19 characters, with them 23. The loop checks only as much
    // of the shape as the text is long.
    if (s.size() != 19 && s.size() != 23)
        return false;
    static const char shape[] = "dddd-dd-dd dd:dd:dd.ddd";
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (shape[i] == 'd' ? (c < u'0' || c > u'9') : c != char16_t(shape[i]))
            return false;
    }
    const auto num = [&s](int at, int len) {
        int v = 0;
        for (int i = at; i < at + len; ++i)
            v = v * 10 + (s[i].unicode() - u'0');
        return v;
    };
    const QDate d(num(0, 4), num(5, 2), num(8, 2));
    const QTime t(num(11, 2), num(14, 2), num(17, 2), s.size() == 23 ? num(20, 3) : 0);
    // The digits can fit the shape and still be no date, such as month 13. *out is written only on
    // success.
    if (!d.isValid() || !t.isValid())
        return false;
    *out = QDateTime(d, t);
    return true;
}

// Reads numbers as days since 1900 and tries texts in order: the stored form, a date with
// separators, the compact form, a time alone. Returns false for NULL and for anything else,
// leaving *out alone.
bool parseDate(const QVariant &v, QDateTime *out)
{
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Double) {
        *out = QDateTime(kBase, QTime(0, 0)).addMSecs(qint64(std::llround(v.toDouble() * 86400000.0)));
        return true;
    }
    const QString s = v.toString().trimmed();
    if (storedStamp(s, out))
        return true;
    // Month, day and hour may have one digit, and the time may stop after the minutes: '2024/3/5
    // 8:30' is accepted.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:[.:](\\d{1,3}))?)?)?$"));
    // Digits without separators, as in '20240305', with an optional time after a space.
    static const QRegularExpression compact(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?: (\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    static const QRegularExpression timeOnly(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch())
        m = compact.match(s);
    // Both patterns number their groups alike, so this reads either. Groups that took no part
    // convert to 0, which makes a date without a time midnight.
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!d.isValid())
            return false;
        QString ms = m.captured(7);
        // The digits are a fraction of a second and are filled on the right: '.5' is 500 ms, not
        // 5.
        while (!ms.isEmpty() && ms.size() < 3)
            ms += u'0';
        const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms.toInt());
        if (!t.isValid())
            return false;
        *out = QDateTime(d, t);
        return true;
    }
    // A time alone falls on the base date: '08:30' is 1900-01-01 08:30.
    m = timeOnly.match(s);
    if (m.hasMatch()) {
        const QTime t(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!t.isValid())
            return false;
        *out = QDateTime(kBase, t);
        return true;
    }
    return false;
}

QString floatText(double v)
{
    // Also covers negative zero, which would otherwise be written as -0.
    if (v == 0)
        return QStringLiteral("0");
    // Six significant digits. Qt switches to an exponent by itself when the number needs it, with
    // at least two exponent digits, which the step below widens to three.
    QString t = QString::number(v, 'g', 6);
    const int e = t.indexOf(u'e');
    if (e >= 0) {
        // SQL Server writes three exponent digits: 1.23457e+006
        QString mant = t.left(e), exp = t.mid(e + 1);
        const QChar sign = exp[0] == u'-' ? u'-' : u'+';
        if (exp[0] == u'-' || exp[0] == u'+')
            exp = exp.mid(1);
        t = mant + u'e' + sign + exp.rightJustified(3, u'0');
    }
    return t;
}

// The same rule as the TSQL collation, for comparisons made in C++; the two have to stay in step
// or a query and the code around it would disagree on equal names.
bool textCompareEqual(const QString &a, const QString &b)
{
    return fold(rtrimSpaces(a)) == fold(rtrimSpaces(b));
}

// The keys are in lower case and without 'dbo.', and QHash compares exactly, so a name has to be
// brought into that form before the lookup. The table is built anew on each call.
QHash<QString, char> builtinDboTypes()
{
    return {{QStringLiteral("get_dttoint8"), 'i'},    {QStringLiteral("maxval"), 'r'},
            {QStringLiteral("getdwmc"), 't'},         {QStringLiteral("getphone"), 't'},
            {QStringLiteral("getlenstr"), 't'},       {QStringLiteral("kvd_ckj_rq"), 'r'},
            {QStringLiteral("kvd_cfhp_ckj"), 'r'},    {QStringLiteral("getckmc"), 't'},
            {QStringLiteral("hztopy"), 't'},          {QStringLiteral("myfx"), 'i'},
            {QStringLiteral("getlinezt"), 'i'},       {QStringLiteral("getqunbzmc"), 't'},
            {QStringLiteral("getdatetosecond"), 'i'}, {QStringLiteral("getncfrommid"), 't'},
            {QStringLiteral("kvd_xsth_ydjzkb"), 't'}, {QStringLiteral("kvd_xsth_ckj"), 'r'},
            {QStringLiteral("get_hpjysl"), 'r'},      {QStringLiteral("get_hpjyje"), 'r'}};
}

// Functions and collations belong to one SQLite connection, so this has to run on each connection
// before it prepares a statement that uses them.
void registerFunctions(sqlite3 *db)
{
    sqlite3_create_collation_v2(db, "TSQL", SQLITE_UTF8, nullptr, collate, nullptr);
    // Only the addresses count: the callbacks test user data for null or not null. The variables
    // are static because SQLite keeps the pointers after this function returns.
    static const char mod = 1, right = 1, rtrim = 1, upper = 1, dname = 1;
    def(db, "tsql_like", 2, fnLike);
    // An argument count of -1 accepts any number of texts to search. The other names are bound per
    // count, so a function with an optional argument is registered once for each form.
    def(db, "tsql_contains_any", -1, fnContainsAny);
    def(db, "tsql_like", 3, fnLike);
    def(db, "tsql_add", 2, fnAdd);
    def(db, "tsql_div", 2, fnDiv);
    def(db, "tsql_mod", 2, fnDiv, &mod);
    def(db, "tsql_getdate", 0, fnGetDate, nullptr, false);
    def(db, "tsql_dateadd", 3, fnDateAdd);
    def(db, "tsql_datediff", 3, fnDateDiff);
    def(db, "tsql_datepart", 2, fnDatePart);
    def(db, "tsql_datename", 2, fnDatePart, &dname);
    def(db, "tsql_convert", 2, fnConvert);
    def(db, "tsql_convert", 3, fnConvert);
    def(db, "tsql_len", 1, fnLen);
    def(db, "tsql_left", 2, fnLeftRight);
    def(db, "tsql_right", 2, fnLeftRight, &right);
    def(db, "tsql_substring", 3, fnSubstring);
    def(db, "tsql_charindex", 2, fnCharIndex);
    def(db, "tsql_charindex", 3, fnCharIndex);
    def(db, "tsql_ltrim", 1, fnTrim);
    def(db, "tsql_rtrim", 1, fnTrim, &rtrim);
    def(db, "tsql_upper", 1, fnCase, &upper);
    def(db, "tsql_lower", 1, fnCase);
    def(db, "tsql_replace", 3, fnReplace);
    for (int n = 1; n <= 3; ++n)
        def(db, "tsql_str", n, fnStr);
    def(db, "tsql_round", 2, fnRound);
    def(db, "tsql_round", 3, fnRound);
    // The names passed as user data are string literals, which live as long as the program. They
    // must match the texts compared in fnMath and fnMisc letter for letter.
    def(db, "tsql_sign", 1, fnMath, "sign");
    def(db, "tsql_floor", 1, fnMath, "floor");
    def(db, "tsql_ceiling", 1, fnMath, "ceiling");
    def(db, "tsql_power", 2, fnMath, "power");
    def(db, "tsql_sqrt", 1, fnMath, "sqrt");
    def(db, "tsql_soundex", 1, fnSoundex);
    def(db, "tsql_difference", 2, fnDifference);
    def(db, "tsql_newid", 0, fnMisc, "newid", false);
    def(db, "tsql_isnumeric", 1, fnMisc, "isnumeric");
    def(db, "tsql_isdate", 1, fnMisc, "isdate");
    def(db, "tsql_space", 1, fnMisc, "space");
    def(db, "tsql_replicate", 2, fnMisc, "replicate");
    def(db, "tsql_reverse", 1, fnMisc, "reverse");
    def(db, "tsql_ascii", 1, fnMisc, "ascii");
    def(db, "tsql_char", 1, fnMisc, "char");
    def(db, "tsql_objname", 1, fnMisc, "objname");
    def(db, "tsql_objname", 2, fnMisc, "objname");
    def(db, "tsql_objid", 1, fnMisc, "objid");

    registerDboFunctions(db);
}

} // namespace tsql
