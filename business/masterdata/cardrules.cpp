#include "cardrules.h"

#include "docpacket.h"
#include "pubvarunit.h"
#include "sqlquote.h"

#include <QStringList>

using namespace PubVar;

namespace CardRules {

double CashQuantity(double SL, double KYSL)
{
    const double d = SL - KYSL;
    return d > 0 ? d : 0;
}

double CashAmount(double SL, double KYSL, double DJ)
{
    return CashQuantity(SL, KYSL) * DJ;
}

QString ItemBalanceSql(int ItemId, int HolderId)
{
    return QStringLiteral("SELECT SUM(FX*SL*Enabled) FROM FCXM_SF WHERE ML_ID=%1 AND DJID IN (SELECT DJID FROM DANJU "
                          "WHERE RYAID=%2)")
        .arg(ItemId)
        .arg(HolderId);
}

QString HolderLookupSql(const QString &Text)
{
    const QString l = QStringLiteral(" LIKE '%") + Sql::like(Text) + QStringLiteral("%'");
    QStringList any;
    for (const char *f : {"PY", "DWMC", "XM", "Phone", "ZJPhone", "HYKH", "CPH"})
        any << QLatin1String(f) + l;
    return QStringLiteral("SELECT TOP 20 ID,DWMC,HYKH=ISNULL(HYKH,CPH) FROM RY_GYS WHERE Stop=0 AND IsMJ=1 AND (") +
           any.join(QStringLiteral(" OR ")) + QStringLiteral(") ORDER BY DIFFERENCE('") + Sql::esc(Text) +
           QStringLiteral("',PY) DESC");
}

QString ScanCardSql(const QString &Code)
{
    return QStringLiteral("SELECT ID,DWMC,HYKH=ISNULL(HYKH,CPH) FROM RY_GYS WHERE IsMJ=1 AND HYKH ='%1'")
        .arg(Sql::esc(Code));
}

QString ItemLookupSql(const QString &Text, bool WithPrice)
{
    const QString l = Sql::like(Text);
    return QStringLiteral("SELECT TOP 20 ID,MC,DW%1 FROM ML_FCXM WHERE Stop=0 AND (MC LIKE '%%2%' OR PY LIKE "
                          "'%%2%')")
        .arg(WithPrice ? QStringLiteral(",DJ") : QString(), l);
}

QString DocumentListSql(const QString &Prefix, int From, int To, const QString &Keyword)
{
    QString s = QStringLiteral("SELECT RQA,DJID,RYA,YSYFJE,JEF,RYB,ZY,Enabled,RYAID FROM DANJU WHERE DJID LIKE '%1%' "
                               "AND RQA BETWEEN %2 AND %3")
                    .arg(Sql::like(Prefix))
                    .arg(From)
                    .arg(To);
    if (!Keyword.isEmpty()) {
        const QString l = Sql::like(Keyword);
        s += QStringLiteral(" AND (RYA LIKE '%%1%' OR RYB LIKE '%%1%' OR DJID LIKE '%%1%')").arg(l);
    }
    return s + QStringLiteral(" ORDER BY RQA DESC,CreateDT DESC");
}

QString HolderText(const QString &Name, const QString &Card, const QString &KeyCaption)
{
    return Card.isEmpty() ? Name + QStringLiteral("(无") + KeyCaption + u')' : Name + u'(' + Card + u')';
}

QString ReversalNote(const QString &Memo, const QString &Amount)
{
    return QStringLiteral("摘要:%1，发生额:%2").arg(Memo, Amount);
}

QString Packet(bool Use, const Header &H, const QList<Line> &Lines)
{
    double total = 0;
    for (const Line &l : Lines)
        total += l.JE;
    QString s = DocPacket::Prologue() + QStringLiteral("<REC>");
    s += XmlField(QStringLiteral("EDITFS"), QStringLiteral("E"));
    s += XmlField(QStringLiteral("DJID"), H.Stem);
    s += XmlField(QStringLiteral("MC"), Use ? QStringLiteral("持卡消费单") : QStringLiteral("持卡充值单"));
    s += XmlField(QStringLiteral("RYA"), H.Holder);
    s += XmlFieldInt(QStringLiteral("RYAID"), H.HolderId);
    s += XmlField(QStringLiteral("RYB"), H.Salesman);
    s += XmlFieldInt(QStringLiteral("RYBID"), H.SalesmanId);
    s += XmlField(QStringLiteral("ZY"), CleanXmlText(H.Memo));
    s += XmlFieldInt(QStringLiteral("RQA"), H.Date);
    s += XmlField(QStringLiteral("ZDR"), H.Maker);
    s += XmlField(QStringLiteral("ZDRID"), H.MakerId);
    s += XmlFieldFloat(QStringLiteral("YSYFJE"), total);
    s += XmlFieldFloat(QStringLiteral("JEF"), total);
    s += XmlFieldInt(QStringLiteral("FX"), 1);
    s += QStringLiteral("</REC>");
    for (const Line &l : Lines) {
        s += QStringLiteral("<REC>") + XmlField(QStringLiteral("EDITFS"), QStringLiteral("E"));
        s += XmlField(QStringLiteral("MC"), l.MC);
        s += XmlField(QStringLiteral("DW"), l.DW);
        s += XmlFieldFloat(QStringLiteral("SL"), l.SL);
        s += XmlFieldFloat(QStringLiteral("JE"), l.JE);
        s += XmlFieldInt(QStringLiteral("ML_ID"), l.ItemId);
        if (Use)
            s += XmlFieldFloat(QStringLiteral("CZSL"), l.CZSL);
        s += QStringLiteral("</REC>");
    }
    return s + QStringLiteral("</root>");
}

} // namespace CardRules
