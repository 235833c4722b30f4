#pragma once
// Pinyin of Chinese texts, so that typing "ZG" finds 中国.
#include <QString>

namespace PinYinCode {
enum { pyFull = 1, pyUnknownMark = 2, pyKeepOthers = 4 };
// The text walked as GBK bytes, in upper case: syllables with pyFull, else initials; letters and
// digits kept; other single-byte characters only with pyKeepOthers; "?" for a double-byte character
// without reading with pyUnknownMark. At most MaxLen characters; negative Flags give an empty text.
QString GetPinYin(const QString &S, int Flags, int MaxLen);
QString PinyinInitials(const QString &S);
// True when C begins a word whose reading differs from its characters' own (银行): a text holding
// it cannot be read character by character.
bool StartsWordOfOwnReading(QChar C);
// The "contains" test of the filter: Content in the cell (letters compared in upper case), or in
// the pinyin initials of the cell.
bool ContainsWithPinyin(const QString &Cell, const QString &Content);
} // namespace PinYinCode
