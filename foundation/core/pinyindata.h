#pragma once
// Pinyin tables walked by GBK bytes.
#include <QtGlobal>

// Toneless syllables in upper case, V for U with diaeresis; number 0 is empty (no reading).
constexpr int PinyinSyllableCount = 412;
extern const char *const PinyinSyllables[PinyinSyllableCount + 1];

// Syllable number per GBK double-byte code, lead 0x81..0xFE by trail 0x40..0xFE; 0 without reading.
constexpr int PinyinLeadFirst = 0x81, PinyinLeadCount = 0xFE - 0x81 + 1;
constexpr int PinyinTrailFirst = 0x40, PinyinTrailCount = 0xFE - 0x40 + 1;
extern const quint16 PinyinReadings[PinyinLeadCount * PinyinTrailCount];
