#pragma once
// The month the report tests read, posted through the stand-in as the document forms post it:
// a sale to 晨光超市 partly paid, its return paid back, a receipt, an expense owed to a supplier.
#include "demoshopsession.h"
#include "docpacket.h"
#include "httpcomm.h"
#include "pubvarunit.h"

#include <QStringList>

namespace ReportSeed {

inline QString rec(const QStringList &NameValues)
{
    QString s = QStringLiteral("<REC>");
    for (int i = 0; i + 1 < NameValues.size(); i += 2)
        s += QStringLiteral("<%1>%2</%1>").arg(NameValues[i], NameValues[i + 1]);
    return s + QStringLiteral("</REC>");
}

// Posts a packet (request 79 goods, 78 cash) with the header's stem first; the new document
// number, or the reply when it was not accepted.
inline QString post(int LX, int FX, const QStringList &Records)
{
    static int n = 0;
    QString reply;
    const QString packet = QStringLiteral("<root>") + Records.join(QString()) + QStringLiteral("</root>");
    const QString guid = QStringLiteral("{report-seed-%1}").arg(++n);
    if (LX == 78)
        PostCashDocument(FX, packet, guid, reply);
    else
        PostDocument(FX, packet, guid, LX, reply);
    const int at = packet.indexOf(QStringLiteral("<DJID>")) + 6;
    QString number;
    if (DocPacket::CheckReply(reply, packet.mid(at, 10), number) != DocPacket::Reply::Accepted)
        return reply;
    return number;
}

inline QStringList earphones(double Qty, double Price)
{
    return {"ML_ID", "11",
            "ZC_ID", "6901234567891",
            "ZC_MC", "蓝牙耳机",
            "GG",    "标准版",
            "DW",    "副",
            "SL",    QString::number(Qty),
            "DJ",    QString::number(Price),
            "JE",    QString::number(Qty * Price)};
}

// The account names the login loads.
inline void loadAccounts(DemoShopSession &S)
{
    PubVar::AccountList().clear();
    for (const QString &row : S.shopRows("SELECT MC,ID FROM ML_JSZH ORDER BY ID"))
        PubVar::AccountList().append({row.section(QLatin1Char('\t'), 0, 0), row.section(QLatin1Char('\t'), 1).toInt()});
}

struct Month {
    QString XS, TH, SK, FY;
};

// The documents of 20261214, created one minute apart in this order.
inline Month seedMonth(DemoShopSession &S)
{
    S.shopRows("INSERT INTO ML_XJYHLB(MC,PY,LX) VALUES('销售收款','XSSK','SK'),('电费','DF','FY')");
    const QString sk = S.shopRows("SELECT ID FROM ML_XJYHLB WHERE MC='销售收款'").value(0);
    const QString df = S.shopRows("SELECT ID FROM ML_XJYHLB WHERE MC='电费'").value(0);
    // the money fields each kind's form sends: a bill its total, what it owes, took and left open
    auto head = [](const QString &Stem, const QString &MC, const QString &Partner, int PartnerId, double Due,
                   double Paid, int FX) {
        const QString kind = Stem.left(2);
        QStringList money;
        if (kind == QLatin1String("XS") || kind == QLatin1String("TH"))
            money = QStringList{"JE",  QString::number(Due),  "YSYFJE", QString::number(Due),
                                "JEF", QString::number(Paid), "BDQK",   QString::number(Due - Paid)};
        else if (kind == QLatin1String("SK"))
            money = QStringList{"JEF", QString::number(Paid)};
        else
            money = QStringList{"YSYFJE", QString::number(Due), "JEF", QString::number(Paid)};
        return QStringList{"DJID",  Stem,     "MC",    MC,      "RQA",   "20261214",
                           "CKA",   "1",      "RYA",   Partner, "RYAID", QString::number(PartnerId),
                           "RYB",   "王小明", "RYBID", "3",     "ZDR",   "系统管理员",
                           "ZDRID", "1",      "JSZH",  "1"} +
               money + QStringList{"FX", QString::number(FX)};
    };
    loadAccounts(S);
    Month m;
    m.XS = post(79, -1, {rec(head("XS20261214", "销售单", "晨光超市", 10, 995, 500, 1)), rec(earphones(5, 199))});
    m.TH = post(79, 1, {rec(head("TH20261214", "销售退货单", "晨光超市", 10, 398, 398, -1)), rec(earphones(2, 199))});
    m.SK = post(78, 1,
                {rec(head("SK20261214", "收款单", "晨光超市", 10, 0, 200, 1)),
                 rec({"LBID", sk, "LBMC", "销售收款", "RZFS", "1", "JE", "200"})});
    m.FY = post(78, -1,
                {rec(head("FY20261214", "费用单", "深圳数码批发", 20, 80, 0, -1)),
                 rec({"LBID", df, "LBMC", "电费", "YSYF", "80", "JE", "0"})});
    int minute = 0;
    for (const QString &no : {m.XS, m.TH, m.SK, m.FY})
        S.shopRows(QStringLiteral("UPDATE DANJU SET CreateDT='2026-12-14 10:%1:00' WHERE DJID='%2'")
                       .arg(++minute, 2, 10, QLatin1Char('0'))
                       .arg(no));
    return m;
}

// The reversal batch of the data module, straight on the database.
inline void reverse(DemoShopSession &S, const QString &No)
{
    for (const char *t : {"DANJU", "XJYHMX", "ZC_SF"})
        S.shopRows(QStringLiteral("UPDATE %1 SET FX=0,Enabled=0 WHERE DJID='%2'").arg(QLatin1String(t), No));
}

} // namespace ReportSeed
