#pragma once
// Numbers and dates as the system writes them, whatever the machine's locale.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace TextFmt {
// Shortest general text with 15 significant digits ("12.5", "3", "1E20", "-0.1").
QString floatToStr(double v);
// Fixed decimals ("%f" is 6, "%0.2f" is 2).
QString fixed(double v, int decimals);
// Empty or invalid text reads as def.
double strToFloatDef(const QString &s, double def = 0.0);
qint64 strToIntDef(const QString &s, qint64 def = 0);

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
