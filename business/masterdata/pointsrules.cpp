/*
 * Builds the SQL texts and the XML packet of the points exchange as plain strings; nothing is sent
 * or run here. TJFDHDForm fills a Header and passes it to Packet with the grid, then uses the
 * number from the reply for PointsRowsSql and SavedLinesSql.
 */
#include "pointsrules.h"

#include "docpacket.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "sqlquote.h"
#include "tradesteps.h"

using namespace PubVar;

namespace PointsRules {

QString AvailablePointsSql(int MemberId)
{
    return QStringLiteral("SELECT HYJF FROM RY_GYS WHERE ID=%1 AND IsHY=1 AND HYStop=0").arg(Sql::num(MemberId));
}

QString PointsRowsSql(int MemberId, double Received, const QString &DocNo)
{
    // the points used are the server's: it stores them with the exchange or refuses it
    if (!(Received > 0))
        return {};
    // The EXISTS test makes the insert do nothing for a stopped member or a plain partner. The
    // cast to qint64 drops a fraction, so 12.9 points would be written as 12.
    return QStringLiteral("IF EXISTS(SELECT * FROM RY_GYS WHERE ID=%1 AND IsHY=1 AND HYStop=0) INSERT "
                          "HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(%1,%2,1,'消费积分','%3')")
        .arg(Sql::num(MemberId), Sql::num(qint64(TradeSteps::PointsOf(Received))), Sql::esc(DocNo));
}

QString Packet(const Header &H, const TQorExGrid &Lines)
{
    QString s = DocPacket::Prologue() + QStringLiteral("<REC>");
    s += XmlField(QStringLiteral("EDITFS"), QStringLiteral("E"));
    s += XmlField(QStringLiteral("DJID"), H.Stem);
    s += XmlField(QStringLiteral("MC"), QStringLiteral("积分兑换单"));
    s += XmlField(QStringLiteral("ZY"), CleanXmlText(H.Memo));
    s += XmlFieldInt(QStringLiteral("RQA"), H.Date);
    s += XmlFieldInt(QStringLiteral("CKA"), H.Branch);
    // The exchange works with one branch, so the same value fills CKA and CKB.
    s += XmlFieldInt(QStringLiteral("CKB"), H.Branch);
    s += XmlField(QStringLiteral("ZDR"), H.Maker);
    s += XmlField(QStringLiteral("ZDRID"), H.MakerId);
    s += XmlField(QStringLiteral("RYA"), H.Member);
    s += XmlFieldInt(QStringLiteral("RYAID"), H.MemberId);
    s += XmlField(QStringLiteral("RYB"), H.Salesman);
    s += XmlFieldInt(QStringLiteral("RYBID"), H.SalesmanId);
    s += XmlFieldInt(QStringLiteral("JSZH"), H.AccountId);
    s += XmlFieldFloat(QStringLiteral("JE"), H.LinesTotal);
    // JE and YSYFJE both carry the sum of the lines; the cash goes into JEF.
    s += XmlFieldFloat(QStringLiteral("YSYFJE"), H.LinesTotal);
    s += XmlFieldFloat(QStringLiteral("JEF"), H.Received);
    // BDQK, ZDZK and JEZK are sent as fixed values; the form keeps the edits of the first two
    // hidden.
    s += XmlFieldInt(QStringLiteral("BDQK"), 0);
    s += XmlFieldInt(QStringLiteral("ZDZK"), 100);
    s += XmlFieldInt(QStringLiteral("JEZK"), 0);
    s += XmlFieldInt(QStringLiteral("FX"), 1);
    s += XmlFieldFloat(QStringLiteral("JF"), H.PointsUsed);
    s += QStringLiteral("</REC>");
    return s + GridRowsToRecXml(Lines, QStringLiteral("CKJ,InFJ"), true) + QStringLiteral("</root>");
}

QString ListSql(int From, int To, const QString &Keyword)
{
    // Both dates are included in the range, and the prefix limits the list to exchanges.
    QString s = QStringLiteral("SELECT RQA,DJID,RYA,JF,JEF,RYB,ZY,JSZH,Enabled,RYAID FROM DANJU WHERE DJID LIKE 'JF%' "
                               "AND RQA BETWEEN %1 AND %2")
                    .arg(From)
                    .arg(To);
    // The keyword is filled into a piece of its own, apart from the date markers. In '%%1%' just
    // the %1 is replaced, so AB gives '%AB%'.
    if (!Keyword.isEmpty())
        s += QStringLiteral(" AND (RYA LIKE '%%1%' OR DJID LIKE '%%1%')").arg(Sql::like(Keyword));
    return s + QStringLiteral(" ORDER BY RQA DESC,CreateDT DESC");
}

QString SavedLinesSql(const QString &DocNo)
{
    return QStringLiteral("SELECT ZC_MC,ZC_ID,GG,DW,SL,YDJ,ZKB,DJ,JE,JF,SMEMO FROM ZC_SF WHERE FXF=-1 AND DJID='%1'")
        .arg(Sql::esc(DocNo));
}

} // namespace PointsRules
