#pragma once
// What the points exchange computes and sends, apart from its form: the member's available
// points, the two points rows, the packet header, the list and the reloaded lines.
#include <QString>

class TQorExGrid;

namespace PointsRules {

// The points an active member (IsHY 1, HYStop 0) may spend; nothing for a stopped member or a
// plain partner.
QString AvailablePointsSql(int MemberId);
// The earned row (only when Received > 0) and the used row in one batch, each for an active
// member only: one transaction, so the exchange never keeps one without the other.
QString PointsRowsSql(int MemberId, double Received, double Used, const QString &DocNo);

struct Header {
    QString Stem; // JF + yyyymmdd
    QString Memo;
    int Date = 0;
    int Branch = 0;
    QString Maker, MakerId;
    QString Member;
    int MemberId = 0;
    QString Salesman;
    int SalesmanId = 0;
    int AccountId = 0;
    double LinesTotal = 0;
    double Received = 0;
    double PointsUsed = 0;
};
QString Packet(const Header &H, const TQorExGrid &Lines);

QString ListSql(int From, int To, const QString &Keyword);
QString SavedLinesSql(const QString &DocNo);

} // namespace PointsRules
