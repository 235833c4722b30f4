#include "pinyincode.h"

#include "gbk.h"
#include "pinyindata.h"

namespace PinYinCode {

namespace {
bool isAlnum(uchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Row 0xA2, numbered symbols: trail ranges whose members count 1, 2, ...
struct NumberRun {
    uchar First, Last;
};
constexpr NumberRun RowA2Numbers[] = {
    {0xA1, 0xAA}, // small Roman numerals
    {0xB1, 0xC4}, // dotted numbers
    {0xC5, 0xD8}, // parenthesised numbers
    {0xD9, 0xE2}, // circled numbers
    {0xE5, 0xEE}, // parenthesised ideographic numbers
    {0xF1, 0xFC}, // capital Roman numerals
};

// Row 0xA6: Greek capitals at 0xA1.., small letters at 0xC1.., in alphabet order.
constexpr const char *Greek[24] = {"A", "B", "G", "D", "E", "Z", "E", "TH", "I",  "K",  "L",  "M",
                                   "N", "X", "O", "P", "R", "S", "T", "U",  "PH", "KH", "PS", "O"};

void appendRowA2(QString &out, uchar t, int Flags)
{
    if (t <= 0xA0 || t == 0xFF) {
        if (Flags & pyUnknownMark)
            out += QLatin1Char('?');
        return;
    }
    for (const NumberRun &r : RowA2Numbers)
        if (t >= r.First && t <= r.Last) {
            out += QString::number(t - r.First + 1);
            return;
        }
}
} // namespace

QString GetPinYin(const QString &S, int Flags, int MaxLen)
{
    QString out;
    if (Flags < 0 || MaxLen <= 0)
        return out;
    const QByteArray b = Gbk::encode(S);
    const qsizetype n = b.size();
    for (qsizetype i = 0; i < n && out.size() < MaxLen;) {
        const uchar l = uchar(b[i]);
        if (l < 0x81 || i + 1 >= n || uchar(b[i + 1]) < 0x40) {
            if (isAlnum(l) || (Flags & pyKeepOthers))
                out += QLatin1Char(l >= 'a' && l <= 'z' ? char(l - 32) : char(l));
            ++i;
            continue;
        }
        const uchar t = uchar(b[i + 1]);
        i += 2;
        if (l == 0xA2) {
            appendRowA2(out, t, Flags);
        } else if (l == 0xA3) {
            const uchar c = uchar(t - 0x80); // full-width form of an ASCII character, case kept
            if (isAlnum(c) || (Flags & pyKeepOthers))
                out += QLatin1Char(char(c));
        } else if (l == 0xA6) {
            if (t >= 0xA1 && t <= 0xB8)
                out += QLatin1String(Greek[t - 0xA1]);
            else if (t >= 0xC1 && t <= 0xD8)
                out += QLatin1String(Greek[t - 0xC1]);
        } else {
            const int num = l == 0xFF || t == 0xFF
                                ? 0
                                : PinyinReadings[(l - PinyinLeadFirst) * PinyinTrailCount + (t - PinyinTrailFirst)];
            if (num == 0) {
                if (Flags & pyUnknownMark)
                    out += QLatin1Char('?');
            } else if (Flags & pyFull) {
                out += QLatin1String(PinyinSyllables[num]);
            } else {
                out += QLatin1Char(PinyinSyllables[num][0]);
            }
        }
    }
    return out.left(MaxLen);
}

QString PinyinInitials(const QString &S)
{
    return GetPinYin(S, pyKeepOthers, 100).toUpper();
}

bool ContainsWithPinyin(const QString &Cell, const QString &Content)
{
    const QString needle = Content.toUpper();
    if (Cell.toUpper().contains(needle))
        return true;
    return PinyinInitials(Cell).contains(needle);
}

} // namespace PinYinCode
