#pragma once
// What the points exchange computes and sends, apart from its form: the member's available
// points, the earned points row, the packet header, the list and the reloaded lines.
#include <QString>

class TQorExGrid;

namespace PointsRules {

// The points an active member (IsHY 1, HYStop 0) may spend; nothing for a stopped member or a
// plain partner.
QString AvailablePointsSql(int MemberId);
// The earned row, for an active member only; empty when nothing was received. The points used
// are stored by the server with the exchange itself.
QString PointsRowsSql(int MemberId, double Received, const QString &DocNo);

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
