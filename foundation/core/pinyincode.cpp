/*
 * Turns text into pinyin, either whole syllables or first letters, for searching by typed
 * initials. The text is encoded as GBK and walked byte by byte: single bytes are copied or
 * dropped, words with a special reading are tried next, and other characters are handled by their
 * lead byte through symbol rules or the reading table. The word list is encoded once, on first
 * use, and looked up by first character. The search functions build on the initials.
 */
#include "pinyincode.h"

#include "gbk.h"
#include "pinyindata.h"

#include <QHash>
#include <QStringList>
#include <cstring>

namespace PinYinCode {

namespace {
bool isAlnum(uchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Row 0xA2, numbered symbols: trail ranges whose members count 1, 2, ...
struct NumberRun {
    // Both ends belong to the run.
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

// Characters of several readings take the one of their word: the character table holds one reading
// each (行 xing, 长 zhang), which in these shop words is the wrong one.
struct Word {
    const char *Text;
    const char *Reading; // syllables separated by spaces
};
// A word must begin with a two-byte GBK character, as its first two bytes form the lookup key.
// Give one syllable per character, parted by a single blank, or the initials no longer match the
// text.
constexpr Word PolyphoneWords[] = {
    {"银行", "YIN HANG"},    {"分行", "FEN HANG"},   {"支行", "ZHI HANG"},   {"总行", "ZONG HANG"},
    {"商行", "SHANG HANG"},  {"车行", "CHE HANG"},   {"行业", "HANG YE"},    {"同行", "TONG HANG"},
    {"长度", "CHANG DU"},    {"长款", "CHANG KUAN"}, {"长袖", "CHANG XIU"},  {"长途", "CHANG TU"},
    {"长城", "CHANG CHENG"}, {"长沙", "CHANG SHA"},  {"长春", "CHANG CHUN"}, {"重量", "ZHONG LIANG"},
    {"重庆", "CHONG QING"},  {"重新", "CHONG XIN"},  {"还款", "HUAN KUAN"},  {"归还", "GUI HUAN"},
    {"会计", "KUAI JI"},     {"厦门", "XIA MEN"},    {"地址", "DI ZHI"},     {"地区", "DI QU"},
    {"便宜", "PIAN YI"},     {"空调", "KONG TIAO"},  {"调料", "TIAO LIAO"},  {"调味", "TIAO WEI"},
    {"调价", "TIAO JIA"},    {"调整", "TIAO ZHENG"}, {"音乐", "YIN YUE"},    {"乐器", "YUE QI"},
    {"牛仔", "NIU ZAI"},     {"番茄", "FAN QIE"},    {"薄荷", "BO HE"},      {"模具", "MU JU"},
    {"西藏", "XI ZANG"},     {"出差", "CHU CHAI"},   {"角色", "JUE SE"},     {"供给", "GONG JI"},
};

struct WordReading {
    QByteArray Gbk;
    QStringList Syllables;
};

// The words by the GBK code of their first character.
const QHash<quint16, QList<WordReading>> &wordsByFirst()
{
    // Built on the first call and only read afterwards.
    static const QHash<quint16, QList<WordReading>> words = [] {
        QHash<quint16, QList<WordReading>> out;
        for (const Word &w : PolyphoneWords) {
            const QByteArray gbk = Gbk::encode(QString::fromUtf8(w.Text));
            const quint16 first = quint16(uchar(gbk[0]) << 8 | uchar(gbk[1]));
            out[first].append({gbk, QString::fromLatin1(w.Reading).split(QLatin1Char(' '))});
        }
        return out;
    }();
    return words;
}

// The word of the table that starts at byte At, if any.
const WordReading *wordAt(const QByteArray &b, qsizetype At)
{
    const auto &words = wordsByFirst();
    // Reads two bytes, so the caller must make sure that At + 1 is inside b.
    const auto found = words.constFind(quint16(uchar(b[At]) << 8 | uchar(b[At + 1])));
    if (found == words.cend())
        return nullptr;
    // Several words can share a first character (重量, 重庆, 重新), so the whole word is compared, after
    // a length test that keeps memcmp inside b.
    for (const WordReading &w : *found)
        if (b.size() - At >= w.Gbk.size() && std::memcmp(b.constData() + At, w.Gbk.constData(), w.Gbk.size()) == 0)
            return &w;
    return nullptr;
}

void appendRowA2(QString &out, uchar t, int Flags)
{
    // These trail bytes lie outside the symbol row. Trail bytes inside it that belong to no run
    // add nothing, not even a "?".
    if (t <= 0xA0 || t == 0xFF) {
        if (Flags & pyUnknownMark)
            out += QLatin1Char('?');
        return;
    }
    for (const NumberRun &r : RowA2Numbers)
        if (t >= r.First && t <= r.Last) {
            // The place in the run is the number: trail 0xB3 in the run from 0xB1 gives 3.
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
        // Handles one byte alone when it is no lead byte, is the last one, or has no possible
        // trail byte after it. This also guarantees the second byte that wordAt and the code below
        // read.
        if (l < 0x81 || i + 1 >= n || uchar(b[i + 1]) < 0x40) {
            if (isAlnum(l) || (Flags & pyKeepOthers))
                out += QLatin1Char(l >= 'a' && l <= 'z' ? char(l - 32) : char(l));
            ++i;
            continue;
        }
        // Must come before the single characters: "银行" gives "YH" here, where the table's reading
        // of 行 would make it "YX".
        if (const WordReading *w = wordAt(b, i)) {
            for (const QString &syllable : w->Syllables)
                out += (Flags & pyFull) ? syllable : syllable.left(1);
            i += w->Gbk.size();
            continue;
        }
        const uchar t = uchar(b[i + 1]);
        // Moves on now, so each branch below only has to add its output.
        i += 2;
        if (l == 0xA2) {
            appendRowA2(out, t, Flags);
        } else if (l == 0xA3) {
            // Trail 0xC1 becomes 0x41, "A".
            const uchar c = uchar(t - 0x80); // full-width form of an ASCII character, case kept
            if (isAlnum(c) || (Flags & pyKeepOthers))
                out += QLatin1Char(char(c));
        } else if (l == 0xA6) {
            // Capitals and small letters give the same output. Some letters give two characters
            // ("TH") even when only initials are asked for.
            if (t >= 0xA1 && t <= 0xB8)
                out += QLatin1String(Greek[t - 0xA1]);
            else if (t >= 0xC1 && t <= 0xD8)
                out += QLatin1String(Greek[t - 0xC1]);
        } else {
            // The table is flat, with PinyinTrailCount entries for each lead byte. 0xFF in either
            // place is treated as having no reading and never reaches the table; 0 stands for no
            // reading there too.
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
    // The loop tests the length only between characters, so the last syllable may run over:
    // "YINHANG" with MaxLen 5 becomes "YINHA".
    return out.left(MaxLen);
}

bool StartsWordOfOwnReading(QChar C)
{
    const QByteArray gbk = Gbk::encode(QString(C));
    // The size test comes first because a single-byte character has no second byte to read. Only
    // the character itself is judged, not whether the rest of a word follows.
    return gbk.size() == 2 && wordsByFirst().contains(quint16(uchar(gbk[0]) << 8 | uchar(gbk[1])));
}

QString PinyinInitials(const QString &S)
{
    // Upper-cases once more because full-width letters keep their case in GetPinYin. At most 100
    // characters come back.
    return GetPinYin(S, pyKeepOthers, 100).toUpper();
}

// Matches ignoring case, first in the text itself and then in its initials, so "yh" finds "银行".
// Empty Content matches any cell.
bool ContainsWithPinyin(const QString &Cell, const QString &Content)
{
    const QString needle = Content.toUpper();
    if (Cell.toUpper().contains(needle))
        return true;
    return PinyinInitials(Cell).contains(needle);
}

} // namespace PinYinCode
