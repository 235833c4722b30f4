#pragma once
// Who each bill of sales and returns went to (its RYAID), by number, for costing the returns of an
// item: an item of many lines has its bills read once per settle instead of one lookup a line.
#include "tsqlengine.h"

#include <QByteArray>
#include <QHash>
#include <optional>

namespace StockCost {

class DocPartners
{
public:
    explicit DocPartners(tsql::Engine &engine) : m_engine(engine) {}

    // The number as bills are matched by it (case and trailing blanks aside); empty for a number
    // that this cannot match (beyond ASCII).
    static QByteArray key(const char *number, int length);
    // Whether the partners of Lines lines are better read from all the bills at once; reads them
    // the first time. Throws Failure when a read fails.
    bool wholesale(qsizetype lines);
    // The partner of the bill whose key is Key, 0 for none.
    qint64 of(const QByteArray &key) const { return m_byNumber ? m_byNumber->value(key) : 0; }

private:
    tsql::Engine &m_engine;
    std::optional<QHash<QByteArray, qint64>> m_byNumber;
};

} // namespace StockCost
