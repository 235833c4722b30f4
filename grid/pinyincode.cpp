/*
 * Turns text into a string of one-letter codes, looked up by character code, so that a cell can be
 * found by typing those codes as well as its own text.
 */
#include "pinyincode.h"

#include "pinyindata.h"

namespace PinYinCode {

QString GetPinYin(const QString &S, int Flags, int MaxLen)
{
    QString out;
    if (Flags < 0)
        return out;
    for (QChar ch : S) {
        if (out.size() >= MaxLen)
            break;
        ushort u = ch.unicode();
        // For example, 0xFF21 becomes 0x41, the plain letter A.
        if (u >= 0xFF01 && u <= 0xFF5E) // full-width forms follow the single-byte rules
            u = ushort(u - 0xFEE0);
        if (u < 0x80) {
            const QChar c(u);
            if (c.isLetterOrNumber() || (Flags & pyKeepOthers))
                out += c;
            continue;
        }
        if (u >= PinyinFirstCode && u <= PinyinLastCode) {
            const char p = PinyinInitialsData[u - PinyinFirstCode];
            // A '?' entry means no code, and is treated like a character outside the table.
            if (p != '?') {
                out += QChar(QLatin1Char(p)).toLower();
                continue;
            }
        }
        if (Flags & pyUnknownMark)
            out += QLatin1Char('?');
    }
    return out.left(MaxLen);
}

QString PinyinInitials(const QString &S)
{
    return GetPinYin(S, pyKeepOthers, 100).toUpper();
}

bool ContainsWithPinyin(const QString &Cell, const QString &Content)
{
    // Both sides are upper-cased, so case is ignored; an empty Content matches any cell.
    const QString needle = Content.toUpper();
    if (Cell.toUpper().contains(needle))
        return true;
    return PinyinInitials(Cell).contains(needle);
}

} // namespace PinYinCode
