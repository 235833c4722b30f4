#pragma once
// Initial letters of the common Chinese characters, from U+4E00 to U+9FA5.
constexpr int PinyinFirstCode = 0x4E00;
constexpr int PinyinLastCode = 0x9FA5;
extern const char *const PinyinInitialsData;
