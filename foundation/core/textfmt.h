#pragma once
// Numbers and dates as the system writes them, whatever the machine's locale.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace TextFmt {
// Shortest general text with 15 significant digits ("12.5", "3", "1E20", "-0.1").
QString floatToStr(double v);
// Fixed decimals with "." whatever the locale; two decimals are cents (moneyText).
QString fixed(double v, int decimals);
// The system's "%f" text: fixed-point with two decimals and "." (12.5 gives "12.50"), rounded as
// money is (moneyText).
QString formatF(double v);
// Money is held in cents, rounded half away from zero from the value's decimal text of 15
// significant digits, not from its binary value: 341.145 gives 34115 cents and 510.435 gives
// 51044, however the product that made them came out in binary. Not a number gives 0.
qint64 toCents(double v);
// The amount of toCents as a float, and as the text shown, stored and printed ("341.15", "0.00").
double roundCents(double v);
QString moneyText(double v);
// Empty or invalid text reads as def.
double strToFloatDef(const QString &s, double def = 0.0);
qint64 strToIntDef(const QString &s, qint64 def = 0);

// The program's short date format "yyyy年mm月dd日", and the date-time text made of it and the
// long time format ("2015年03月08日 09:05:00").
QString shortDateText(const QDate &d);
QString shortDateTimeText(const QDateTime &dt);

// Version texts compared as floating-point numbers ("1.3" is above "1.200"); a text that is not a
// number counts as 0.
bool versionNewer(const QString &published, const QString &own);

// Dates as integers yyyymmdd; 0 or a bad number gives an invalid date.
int dateToInt(const QDate &d);
QDate intToDate(int yyyymmdd);
// "yyyy-mm-dd hh:nn:ss"
QString dateTimeText(const QDateTime &dt);
QString dateText(const QDate &d); // "yyyy-mm-dd"
// Day counts from 1899-12-30 with the time as fraction.
double toDayCount(const QDateTime &dt);
QDateTime fromDayCount(double days);

} // namespace TextFmt
