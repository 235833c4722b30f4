/*
 * Converts between Gregorian and lunar dates by counting days from 1 January to the lunar new year
 * and then month by month. Each conversion first unpacks the word of its year into module
 * variables, which the month lengths are then read from, so a call replaces the year that an
 * earlier one loaded. Names and the packed yyyymmdd numbers need no table year.
 */
#include "nonglifunc.h"

#include <QDate>
#include <cstdlib>

// Generated once from ICU's Chinese calendar (Beijing time), 1 word per lunar year:
// bit 23 leap-month length, bits 22..11 months 1..12 (1 = 30 days), bits 10..4 days from
// 1 January to the new year, bits 3..0 the leap month.
// clang-format off
const quint32 LunarYearTable[LunarLastYear - LunarFirstYear + 1] = {
    0x2ADB00, 0x12EA60, 0x4AD9B5, 0x495AD0, 0x54AA20, 0x6CA974, 0x5A52A0, 0x5AA9EC,
    0x56AB10, 0x2ADA70, 0x13B9D6, 0x12BAF0, 0x295A40, 0x555995, 0x34AAC0, 0x365200,
    0x5D5153, 0x55AA80, 0x25E9E8, 0x257310, 0x52BA60, 0x2A69C5, 0x6932E0, 0x6CAA20,
    0xB2A984, 0x2B52B0, 0x4D6A00, 0x2AE952, 0x257280, 0x52D9D6, 0x526B00, 0x692A40,
    0xE92995, 0x5AA2C0, 0x6B5210, 0xC6D163, 0x4ADA90, 0xA4B9F7, 0x24BB20, 0x525A60,
    0xD859B6, 0x352AE0, 0x36A230, 0xD5A974, 0x15B2B0, 0x4ABA00, 0x297962, 0x24BA80,
    0x32B1D6, 0x6A52F0, 0x752A40, 0xB54995, 0x2D6AC0, 0x15B220, 0xC37173, 0x497290,
    0xE469E7, 0x64AB10, 0x6A5260, 0xEC51A6, 0x5AAAD0, 0x2B5230, 0xD2D984, 0x12EAB0,
    0x496A00, 0x695952, 0x54AA80, 0x5AA9C7, 0x3652F0, 0x5AAA40, 0xA9A9A5, 0x26DAC0,
    0x12DA20, 0xC2B973, 0x295AA0, 0x54D1E8, 0x74AB00, 0x355260, 0x5751B6, 0x55AAD0,
    0x25B230, 0x557184, 0x52BAB0, 0x293200, 0x793143, 0x6CAA70, 0x2DA9D7, 0x2B52F0,
    0x4B6A40, 0x26E9A5, 0x256AD0, 0x526A10, 0x6A6964, 0x692A90, 0x6AA9E8, 0x5AA300,
    0x5B5250, 0xCAD1B6, 0x4ADAE0, 0x24DA30, 0x54B984, 0x525AB0, 0x593A0A, 0x352B20,
    0x36A270, 0xD6A1C7, 0x55B2F0, 0x4ABA40, 0x2579A5, 0x24BAD0, 0x325A20, 0x3A5163,
    0x752A80, 0x35A9E8, 0x2D6310, 0x55B250, 0x4B71B5, 0x4972E0, 0x64B230, 0x6CA974,
    0x6A52A0, 0x6D29F0, 0x3AA952, 0x2B5270, 0x55D9C7, 0x12EB00, 0x496A50, 0x655995,
    0x54AAC0, 0x5A5210, 0x5E5164, 0x56AA80, 0x2AE9E9, 0x25D310, 0x52DA60, 0xA8B9B6,
    0x293AE0, 0x549A30, 0x3CA984, 0x3552A0, 0x56A9F0, 0x2DA952, 0x25B280, 0x5371C6,
    0x527AF0, 0x293250, 0x753195, 0x6A92B0, 0x6D5200, 0x3B5163, 0x4B6A90, 0x2579EB,
    0x256B10, 0x526A60, 0xE859B6, 0x692AD0, 0x6A9220, 0x6EA175, 0x5AD2A0, 0x2B69F0,
    0x2AD952, 0x24DA80, 0x52B9D7, 0x525AF0, 0x552A40, 0xD92995, 0x3692C0, 0x56D200,
    0xA5B163, 0x49BA90,
};
// clang-format on

quint8 LunarMonthBits[13];
int LunarNewYearOffset = 0;
int LunarLeapMonth = 0;

namespace {
const QString MonthChars = QStringLiteral("正二三四五六七八九十冬腊");
const char16_t *const DayNames[31] = {u"",     u"初一", u"初二", u"初三", u"初四", u"初五", u"初六", u"初七",
                                      u"初八", u"初九", u"初十", u"十一", u"十二", u"十三", u"十四", u"十五",
                                      u"十六", u"十七", u"十八", u"十九", u"二十", u"廿一", u"廿二", u"廿三",
                                      u"廿四", u"廿五", u"廿六", u"廿七", u"廿八", u"廿九", u"三十"};

bool inTable(int year)
{
    return year >= LunarFirstYear && year <= LunarLastYear;
}

// Speaks of the year loaded last; index 0 is the leap month.
int monthLength(int m)
{
    return LunarMonthBits[m] ? 30 : 29;
}
} // namespace

// Index is not checked here, so callers test the year with inTable first. Example: 0x4AD9B5, the
// word for 1884, gives offset 27 (new year on 28 January) and leap month 5, which has 29 days.
void LoadLunarYear(int Index)
{
    const quint32 w = LunarYearTable[Index];
    LunarMonthBits[0] = (w >> 23) & 1;
    for (int m = 1; m <= 12; ++m)
        LunarMonthBits[m] = (w >> (23 - m)) & 1;
    LunarNewYearOffset = (w >> 4) & 0x7F;
    LunarLeapMonth = w & 0xF;
}

int LunarMonthDays(int LunarYear, int Month)
{
    if (!inTable(LunarYear) || Month > 12 || Month < -12)
        return 0;
    LoadLunarYear(LunarYear - LunarFirstYear);
    // A leap month has a length only in a year that has that very one.
    if (Month < 0)
        return -Month == LunarLeapMonth ? monthLength(0) : 0;
    return monthLength(Month);
}

QString LunarMonthName(int Month)
{
    if (Month == 0 || std::abs(Month) >= 13)
        return QStringLiteral("错误");
    // A leap month's name goes without the closing "月": -2 is "闰二", 2 is "二月".
    if (Month < 0)
        return QStringLiteral("闰") + MonthChars.at(-Month - 1);
    return MonthChars.at(Month - 1) + QStringLiteral("月");
}

QString LunarDayName(int Day)
{
    if (Day < 1 || Day > 30)
        return {};
    return QString::fromUtf16(DayNames[Day]);
}

void LunarToSolar(int Year, int Month, int Day, int &Y, int &M, int &D)
{
    // Cleared first, so that each early return leaves zeros.
    Y = M = D = 0;
    const int n = std::abs(Month);
    // An impossible month would read past the month table; such a date has no Gregorian day.
    if (!inTable(Year) || n < 1 || n > 12 || Day < 1 || Day > 30)
        return;
    LoadLunarYear(Year - LunarFirstYear);
    int days = LunarNewYearOffset;
    // Adds the months before n, each with the leap month that follows it.
    for (int m = 1; m < n; ++m) {
        days += monthLength(m);
        if (m == LunarLeapMonth)
            days += monthLength(0);
    }
    // The leap month comes after the ordinary month of the same number, so that one is counted
    // too. For 1884, month -5, day 1: 27 + 118 for months 1 to 4 + 29 for month 5 = 174 days after
    // 1 January, which is 23 June.
    if (Month < 0 && n == LunarLeapMonth)
        days += monthLength(n);
    days += Day - 1;
    const QDate d = QDate(Year, 1, 1).addDays(days);
    Y = d.year();
    M = d.month();
    D = d.day();
}

void SolarToLunar(int Year, int Month, int Day, int &LunarYear, int &LunarMonth, int &LunarDay)
{
    LunarYear = LunarMonth = LunarDay = 0;
    const QDate date(Year, Month, Day);
    // Days before the 1882 new year (18 February) belong to lunar 1881, which the table lacks;
    // January and February 1882 are refused whole.
    if (!inTable(Year) || !date.isValid() || (Year == LunarFirstYear && Month < 3))
        return;
    LoadLunarYear(Year - LunarFirstYear);
    int ly = Year;
    QDate base(Year, 1, 1);
    // Before the new year the date still belongs to the previous lunar year, so the count starts
    // again from that year's 1 January. For 1 January 1884 this gives 365 - 38 + 1 = 328, which
    // ends as day 4 of month 12 of 1883.
    if (base.daysTo(date) < LunarNewYearOffset) {
        ly = Year - 1;
        base = QDate(ly, 1, 1);
        LoadLunarYear(ly - LunarFirstYear);
    }
    // The new year itself is day 1, hence the + 1.
    int d = int(base.daysTo(date)) - LunarNewYearOffset + 1;
    for (int m = 1; m <= 12; ++m) {
        if (monthLength(m) >= d) {
            LunarYear = ly;
            LunarMonth = m;
            LunarDay = d;
            return;
        }
        d -= monthLength(m);
        // The leap month is tried right after its ordinary month. For 23 June 1884 d starts at
        // 148; months 1 to 4 leave 30, month 5 leaves 1, and the result is month -5, day 1.
        if (m == LunarLeapMonth) {
            if (monthLength(0) >= d) {
                LunarYear = ly;
                LunarMonth = -m;
                LunarDay = d;
                return;
            }
            d -= monthLength(0);
        }
    }
}

// No range check. Year 2020, month 4, day 1 gives 20200401; month -4 gives 20200000 - 400 + 1 =
// 20199601.
int EncodeLunarInt(int Year, int Month, int Day)
{
    return Month < 0 ? Year * 10000 - (-Month) * 100 + Day : Year * 10000 + Month * 100 + Day;
}

bool DecodeLunarInt(int Value, int &Year, int &Month, int &Day)
{
    Year = Month = Day = 0;
    if (Value <= 0)
        return false;
    const int r = Value % 10000;
    // Ordinary dates end in at most 1230 and leap ones in at least 8801 (month -12, day 1), so
    // 1300 parts them. What lies between fails the final check.
    if (r < 1300) {
        Year = Value / 10000;
        Month = r / 100;
        Day = r % 100;
    } else {
        // year * 10000 - month * 100 + day lands in the previous ten thousand.
        const int back = 10000 - r; // month * 100 - day
        // Rounds up to the month: 20199601 has r = 9601 and back = 399, so m is 4, the year 2019 +
        // 1 and the day 400 - 399 = 1.
        const int m = (back + 99) / 100;
        Year = Value / 10000 + 1;
        Month = -m;
        Day = m * 100 - back;
    }
    // Checks the shape only, not whether the year is in the table or has that leap month. The
    // results are filled in even when this is false.
    return std::abs(Month) >= 1 && std::abs(Month) <= 12 && Day >= 1 && Day <= 30;
}
