/*
 * Small helpers without shared state for dates, birthdays, name=value text, SQL parameter lists
 * and shortened captions. Each works from its arguments alone. Lengths are counted in GBK bytes,
 * not characters, both for the varchar sizes and in ShortenText, through which ChatPlainText
 * passes its decoded text last.
 */
#include "zkpubfun.h"

#include "gbk.h"
#include "sqlquote.h"

bool HasAnyChar(const QString &S, const QString &Chars)
{
    for (const QChar c : S)
        if (Chars.contains(c))
            return true;
    return false;
}

QDate IntToDate(int D)
{
    // 19900215 splits into 1990, 2 and 15.
    return QDate(D / 10000, D / 100 % 100, D % 100);
}

bool SplitNameValue(const QString &Text, QString &Name, QString &Value)
{
    // Only the first "=" cuts, so "a=b=c" gives "a" and "b=c".
    const qsizetype p = Text.indexOf(QLatin1Char('='));
    if (p < 0)
        return false;
    Name = Text.left(p);
    Value = Text.mid(p + 1);
    return true;
}

QString ZodiacAnimal(int N)
{
    static const QString table = QStringLiteral("鼠牛虎兔龙蛇马羊猴鸡狗猪");
    // Numbers up to 10000 count as years, larger ones as dates. For 2020, (2020 + 8) % 12 is 0,
    // the first sign; the second modulo keeps negative input inside the table.
    const int y = N <= 10000 ? N : N / 10000;
    return table.at(((y + 8) % 12 + 12) % 12);
}

QString StarSign(int N)
{
    struct Range {
        int from, to;
        const char16_t *sign;
    };
    static const Range ranges[] = {
        {120, 218, u"水瓶座"},  {219, 320, u"双鱼座"},   {321, 419, u"白羊座"},   {420, 520, u"金牛座"},
        {521, 621, u"双子座"},  {622, 722, u"巨蟹座"},   {723, 822, u"狮子座"},   {823, 922, u"处女座"},
        {923, 1023, u"天秤座"}, {1024, 1121, u"天蝎座"}, {1122, 1221, u"射手座"},
    };
    const int m = N % 10000;
    for (const Range &r : ranges)
        if (m >= r.from && m <= r.to)
            return QString::fromUtf16(r.sign);
    // This sign runs over the year's end, 1222 to 119, so it is the fallback instead of one range;
    // numbers that are no date land here too.
    return QStringLiteral("摩羯座");
}

void AddSqlParam(const QString &Name, const QString &Value, QStringList &SetList, QStringList &DeclList,
                 QStringList &ValueList)
{
    SetList << QStringLiteral("%1=@%1").arg(Name);
    // A value of two Chinese characters is 4 GBK bytes and gives varchar(6).
    DeclList << QStringLiteral("@%1 varchar(%2)").arg(Name).arg(Gbk::byteLength(Value) + 2);
    ValueList << Sql::str(Value);
}

bool SplitNumPair(int &A, int &B, const QString &Text, const QString &Separator)
{
    // "18-25" with "-" gives 18 and 25. A missing or empty separator puts every digit into A and
    // leaves B at -1.
    qsizetype p = Separator.isEmpty() ? -1 : Text.indexOf(Separator);
    if (p < 0)
        p = Text.size();
    QString a, b;
    for (qsizetype i = 0; i < Text.size(); ++i)
        if (Text.at(i).isDigit() && Text.at(i).unicode() < 128)
            (i < p ? a : b) += Text.at(i);
    A = a.isEmpty() ? 0 : a.toInt();
    B = b.isEmpty() ? -1 : b.toInt();
    return true;
}

TFollowCounts MakeFollowCounts(int GZ, int FS, int FK)
{
    return {GZ, FS, FK};
}

QString ShortenText(const QString &Text, int MaxLen, bool KeepExt)
{
    if (MaxLen + 3 >= Gbk::byteLength(Text))
        return Text;
    QString ext;
    if (KeepExt) {
        const qsizetype dot = Text.lastIndexOf(u'.');
        ext = dot >= 0 ? Text.mid(dot + 1) : QString();
    }
    // With MaxLen 10, "abcdefghijklmn" becomes "abcdefg...", and with KeepExt "abcdefghijk.txt"
    // becomes "abcde..txt".
    const int limit = KeepExt ? MaxLen - Gbk::byteLength(ext) - 2 : MaxLen - 3;
    QString out;
    // The limit is tested before a character is added, so a two-byte one may pass it by a byte.
    // Surrogate pairs are taken whole.
    for (qsizetype i = 0; i < Text.size() && Gbk::byteLength(out) < limit; ++i) {
        out += Text.at(i);
        if (Text.at(i).isHighSurrogate() && i + 1 < Text.size())
            out += Text.at(++i);
    }
    if (!KeepExt)
        return out + QStringLiteral("...");
    return out + QStringLiteral("..") + (ext.isEmpty() ? QStringLiteral(".") : ext);
}

QString ChatPlainText(const QString &Text, int MaxLen)
{
    QString t = Text;
    t.replace(QStringLiteral("|27"), QString(QChar(27)));
    t.replace(QStringLiteral("|13|10"), QStringLiteral(" "));
    // "|~" must be decoded last: "|~27" then ends as the literal text "|27" instead of turning
    // into an escape character.
    t.replace(QStringLiteral("|~"), QStringLiteral("|"));
    const QString open = QString(u'[') + QChar(27);
    for (qsizetype at = t.indexOf(open); at >= 0; at = t.indexOf(open, at)) {
        const qsizetype end = t.indexOf(u']', at);
        if (end < 0)
            break;
        // The search resumes at the same position because the removal pulls the following text
        // there.
        t.remove(at, end - at + 1);
    }
    return ShortenText(t, MaxLen, false);
}
