#pragma once
// Chinese lunar calendar for the lunar years 1882 to 2051: conversions to and from Gregorian
// dates and the names of lunar months and days. Months run 1..12; a leap month is the negative of
// the month it follows (-2 = the leap month after the second). User-interface thread only: the
// unpacked year is module state.
#include <QString>
#include <QtGlobal>

constexpr int LunarFirstYear = 1882;
constexpr int LunarLastYear = 2051;

// One packed word per lunar year (entry i = lunar year 1882 + i).
extern const quint32 LunarYearTable[LunarLastYear - LunarFirstYear + 1];

// Unpacks LunarYearTable[Index] into the module state below.
void LoadLunarYear(int Index);
// Index 0 = the leap month, 1..12 = the months; 1 = 30 days, 0 = 29.
extern quint8 LunarMonthBits[13];
extern int LunarNewYearOffset; // days from 1 January to the lunar new year
extern int LunarLeapMonth;     // 0 = none

// 0, 29 or 30.
int LunarMonthDays(int LunarYear, int Month);
QString LunarMonthName(int Month);
QString LunarDayName(int Day);
// All three results 0 outside the table (and for an impossible month or day).
void LunarToSolar(int Year, int Month, int Day, int &Y, int &M, int &D);
// All three results 0 outside the table, before March 1882, or for an invalid date.
void SolarToLunar(int Year, int Month, int Day, int &LunarYear, int &LunarMonth, int &LunarDay);

// Lunar yyyymmdd numbers: year * 10000 + month * 100 + day, the month part negative for a leap
// month. False for a number that names no lunar date shape.
int EncodeLunarInt(int Year, int Month, int Day);
bool DecodeLunarInt(int Value, int &Year, int &Month, int &Day);
