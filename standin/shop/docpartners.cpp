/*
 * Maps normalized bill numbers to their RYAID in one pass over DANJU, once enough lines are asked
 * for to repay it. The map is then kept and reused.
 */
#include "docpartners.h"

#include "stockcost.h"

#include <sqlite3.h>

namespace StockCost {

QByteArray DocPartners::key(const char *number, int length)
{
    while (length > 0 && number[length - 1] == ' ')
        --length;
    QByteArray out(number, length);
    for (char &c : out) {
        // Only ASCII letters are folded; a number with any other byte gets an empty key, which the
        // map leaves out.
        if (static_cast<unsigned char>(c) & 0x80)
            return QByteArray();
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return out;
}

bool DocPartners::wholesale(qsizetype lines)
{
    if (m_byNumber)
        return true;
    // a lookup costs a few times a row of the pass over all the bills
    const qint64 bills =
        rowsOf(m_engine.execNative(QStringLiteral("SELECT MAX(rowid) FROM DANJU"))).value(0).value(0).toLongLong();
    // With a highest rowid of 1000, 249 lines decline the pass and 250 take it.
    if (lines * 4 < bills)
        return false;
    QHash<QByteArray, qint64> byNumber;
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(m_engine.handle(),
                                "SELECT DJID,RYAID FROM DANJU WHERE upper(substr(DJID,1,2)) IN ('XS','TH')", -1, &st,
                                nullptr);
    if (rc == SQLITE_OK)
        rc = SQLITE_ROW;
    while (rc == SQLITE_ROW && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QByteArray k =
            key(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
        if (!k.isEmpty())
            byNumber.insert(k, sqlite3_column_int64(st, 1));
    }
    // Read before finalize, which may replace the connection's message.
    const QString why = QString::fromUtf8(sqlite3_errmsg(m_engine.handle()));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw Failure{why};
    // Stored only after a complete pass, so a failure leaves no partial map.
    m_byNumber = std::move(byNumber);
    return true;
}

} // namespace StockCost
