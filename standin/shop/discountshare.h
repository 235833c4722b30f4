#pragma once
// A document's whole-order discount as each line's own rate, so that the lines' amounts times
// their rates add up to the document's discounted amount to the cent.
#include <QList>
#include <QtGlobal>

namespace DiscountShare {

// The rate (ZDZK, a factor) of each line of amounts Amounts (in cents) for lines that together
// come to Due cents: each line's share rounded half away from zero from its exact part of Due,
// the cents rounding leaves on the line of the largest amount, and the rate its share over its
// amount. A line of amount 0 takes Rate; lines that all come to 0 leave Due to the largest.
QList<double> lineRates(const QList<qint64> &Amounts, qint64 Due, double Rate);

} // namespace DiscountShare
