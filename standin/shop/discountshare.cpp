/*
 * Splits a document's discounted total over its lines in whole cents, then divides each share by
 * its amount to get the rate. Rounding leftovers are settled before the division, so the shares
 * sum exactly to Due.
 */
#include "discountshare.h"

#include <cstdlib>

namespace DiscountShare {

namespace {

// N/D in whole cents, half away from zero, so that a return mirrors its sale.
qint64 roundedQuotient(__int128 N, __int128 D)
{
    __int128 q = N / D;
    const __int128 r = N % D;
    const __int128 twice = 2 * (r < 0 ? -r : r);
    if (twice >= (D < 0 ? -D : D))
        q += (N < 0) == (D < 0) ? 1 : -1;
    return qint64(q);
}

} // namespace

QList<double> lineRates(const QList<qint64> &Amounts, qint64 Due, double Rate)
{
    QList<double> rates(Amounts.size(), Rate);
    qint64 total = 0;
    qsizetype largest = -1;
    for (qsizetype i = 0; i < Amounts.size(); ++i) {
        total += Amounts[i];
        if (Amounts[i] != 0 && (largest < 0 || std::llabs(Amounts[i]) > std::llabs(Amounts[largest])))
            largest = i;
    }
    if (largest < 0)
        return rates; // no amount to carry a share
    QList<qint64> shares(Amounts.size(), 0);
    qint64 given = 0;
    if (total != 0)
        for (qsizetype i = 0; i < Amounts.size(); ++i) {
            shares[i] = roundedQuotient(__int128(Amounts[i]) * Due, total);
            given += shares[i];
        }
    // Three lines of 100 with Due 200 get 67 each, 201 in all, so the first gives back 1 and ends
    // at 66; among equal amounts the earliest is adjusted.
    shares[largest] += Due - given;
    for (qsizetype i = 0; i < Amounts.size(); ++i)
        if (Amounts[i] != 0)
            rates[i] = double(shares[i]) / double(Amounts[i]);
    return rates;
}

} // namespace DiscountShare
