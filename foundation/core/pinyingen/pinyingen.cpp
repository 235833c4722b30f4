// Writes foundation/core/pinyindata.cpp: the toneless syllable of every GBK double-byte Han character, taken
// from ICU's Han-Latin transliteration. Run once by hand; the output is kept as data.
//   g++ -std=c++20 -O1 pinyingen.cpp $(pkg-config --cflags --libs icu-i18n icu-uc) -o pinyingen
//   ./pinyingen > ../pinyindata.cpp
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Walks the GBK double-byte grid, transliterates each Han character found there and prints two C++
// tables: the sorted syllables and, per code, the number of its syllable. Readings are collected
// first, because the numbers can be given only once the set of syllables is complete. The tables
// go to stdout and the counts to stderr, so redirecting the output keeps the counts out of the
// generated source.
int main()
{
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> han(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, err));
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(err);
    UConverter *gbk = ucnv_open("GBK", &err);
    if (U_FAILURE(err))
        return 1;
    // Makes an unmappable byte pair report an error, which the loop skips, instead of yielding a
    // substitution character.
    ucnv_setToUCallBack(gbk, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);

    constexpr int leads = 0xFE - 0x81 + 1, trails = 0xFE - 0x40 + 1;
    std::vector<std::string> reading(leads * trails);
    std::set<std::string> syllables;
    for (int l = 0x81; l <= 0xFE; ++l)
        for (int t = 0x40; t <= 0xFE; ++t) {
            if (t == 0x7F)
                continue;
            const char b[2] = {char(l), char(t)};
            UChar u[4];
            // ICU calls return at once when handed an error code that already failed, so without
            // this reset one bad pair would void the pairs after it.
            err = U_ZERO_ERROR;
            const int n = ucnv_toUChars(gbk, u, 4, b, 2, &err);
            if (U_FAILURE(err) || n != 1 || !u_hasBinaryProperty(u[0], UCHAR_IDEOGRAPHIC))
                continue;
            icu::UnicodeString s(u[0]);
            han->transliterate(s);
            s = nfd->normalize(s, err);
            // v for ü, the tone marks dropped
            std::string out;
            // A decomposed ü is u, U+0308, then the tone: U is appended, the diaeresis turns it
            // into V and the tone matches no branch, so lǜ gives LV.
            for (int i = 0; i < s.length(); ++i) {
                const UChar c = s[i];
                if (c == 0x0308 && !out.empty() && out.back() == 'U')
                    out.back() = 'V';
                else if (c >= 'a' && c <= 'z')
                    out += char(c - 32);
                else if (u_getCombiningClass(c) == 0 || c >= 0x80 && u_charType(c) != U_NON_SPACING_MARK) {
                    out.clear(); // left untransliterated: no reading
                    break;
                }
            }
            if (out.empty() || out.size() > 6)
                continue;
            // Row by lead, column by trail: code B0 A1 lands at 47 * 191 + 97 = 9074, the layout
            // PinyinReadings declares.
            reading[(l - 0x81) * trails + (t - 0x40)] = out;
            syllables.insert(out);
        }

    std::map<std::string, int> number;
    // Numbers start at 1 in the set's order, which is also the print order below, so a number
    // indexes PinyinSyllables directly; 0 stays free for no reading.
    for (const auto &s : syllables)
        number.emplace(s, int(number.size()) + 1);

    std::printf("// Toneless pinyin of every GBK double-byte Han character, upper case, V for U with\n"
                "// diaeresis. Generated once by pinyingen/pinyingen.cpp from ICU's Han-Latin\n"
                "// transliteration; kept as data.\n"
                "#include \"pinyindata.h\"\n\n");
    std::printf("const char *const PinyinSyllables[PinyinSyllableCount + 1] = {\n    \"\",");
    int col = 0;
    for (const auto &s : syllables) {
        if (col++ % 10 == 0)
            std::printf("\n   ");
        std::printf(" \"%s\",", s.c_str());
    }
    std::printf("\n};\n\n");
    // This count has to equal PinyinSyllableCount in pinyindata.h, which sizes the printed array.
    std::fprintf(stderr, "syllables %zu\n", syllables.size());
    std::printf("const quint16 PinyinReadings[PinyinLeadCount * PinyinTrailCount] = {");
    int withReading = 0;
    for (size_t i = 0; i < reading.size(); ++i) {
        if (i % 20 == 0)
            std::printf("\n   ");
        const int v = reading[i].empty() ? 0 : number[reading[i]];
        withReading += v != 0;
        std::printf(" %d,", v);
    }
    std::printf("\n};\n");
    std::fprintf(stderr, "codes with a reading %d\n", withReading);
    ucnv_close(gbk);
    return 0;
}
