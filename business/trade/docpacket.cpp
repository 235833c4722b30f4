/*
 * Turns a goods document into the XML packet sent to the server and judges the server's answer.
 * Build joins the prologue, one header record, the grid's line records and the closing root tag;
 * SessionHeader prefills the Header that feeds it. AmountOr and DiscountRate turn typed text into
 * numbers for a caller. The answer goes through CheckReply, which compares the seal and then the
 * stem, and ReplyAccepted wraps that test with message boxes. Nothing is kept here between calls.
 */
#include "docpacket.h"

#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "pubfununit.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "textfmt.h"

#include <QRegularExpression>

using namespace PubVar;

namespace DocPacket {

QString CleanMemo(const QString &Memo)
{
    QString s = Memo.trimmed();
    s.replace(QLatin1Char('<'), QLatin1Char('['));
    s.replace(QLatin1Char('>'), QLatin1Char(']'));
    return s;
}

Header SessionHeader(const QString &Stem, const QString &MC, const QString &Memo, int Date)
{
    // Without a DataForm the warehouses stay 0 and the maker blank. With one, both warehouses
    // start as the same branch, so a document that moves goods between two must overwrite one of
    // them.
    Header h;
    h.Stem = Stem;
    h.MC = MC;
    h.Memo = Memo;
    h.Date = Date;
    if (DataForm) {
        h.WarehouseA = h.WarehouseB = DataForm->DefaultWarehouseId;
        h.Maker = DataForm->UserName;
        h.MakerId = DataForm->UserIdText;
    }
    return h;
}

QString Prologue()
{
    return QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root>");
}

QString HeaderRecord(Layout L, const Header &H)
{
    QString s = QStringLiteral("<REC>");
    s += XmlField(QStringLiteral("EDITFS"), QStringLiteral("E"));
    s += XmlField(QStringLiteral("DJID"), H.Stem);
    s += XmlField(QStringLiteral("MC"), H.MC);
    s += XmlField(QStringLiteral("ZY"), CleanMemo(H.Memo));
    s += XmlFieldInt(QStringLiteral("RQA"), H.Date);
    s += XmlFieldInt(QStringLiteral("CKA"), H.WarehouseA);
    s += XmlFieldInt(QStringLiteral("CKB"), H.WarehouseB);
    s += XmlField(QStringLiteral("ZDR"), H.Maker);
    s += XmlField(QStringLiteral("ZDRID"), H.MakerId);
    s += XmlField(QStringLiteral("RYA"), H.Partner);
    s += XmlFieldInt(QStringLiteral("RYAID"), H.PartnerId);
    s += XmlField(QStringLiteral("RYB"), H.Staff);
    s += XmlFieldInt(QStringLiteral("RYBID"), H.StaffId);
    // The protection record ends early: it has no delivery, account, lines total, arrears or
    // discount fields, and FX closes it.
    if (L == Layout::Protection) {
        s += XmlFieldFloat(QStringLiteral("YSYFJE"), H.Receivable);
        s += XmlFieldFloat(QStringLiteral("DHJE"), H.OrderAmount);
        s += XmlFieldFloat(QStringLiteral("JEF"), H.Paid);
        s += XmlFieldInt(QStringLiteral("FX"), H.Sign);
        return s + QStringLiteral("</REC>");
    }
    const QString delivery = H.Delivery.trimmed().isEmpty() ? QStringLiteral("客户自提") : H.Delivery.trimmed();
    // A blank delivery name forces the id to 0 even if H.DeliveryId still holds a person, so the
    // name and id in the packet agree.
    const int deliveryId = H.Delivery.trimmed().isEmpty() ? 0 : H.DeliveryId;
    // The two sales layouts carry the same pair in opposite order, id first for SalesBill and name
    // first for SalesFromOrder. The other layouts write neither element.
    if (L == Layout::SalesBill) {
        s += XmlFieldInt(QStringLiteral("RYCID"), deliveryId);
        s += XmlField(QStringLiteral("RYC"), delivery);
    } else if (L == Layout::SalesFromOrder) {
        s += XmlField(QStringLiteral("RYC"), delivery);
        s += XmlFieldInt(QStringLiteral("RYCID"), deliveryId);
    }
    s += XmlFieldInt(QStringLiteral("JSZH"), H.AccountId);
    s += XmlFieldFloat(QStringLiteral("JE"), H.LinesTotal);
    // An order sends its order amount and number at this place, where the other layouts send the
    // receivable. The from-order layouts put their DDBH last, after FX.
    if (L == Layout::SalesOrder) {
        s += XmlFieldFloat(QStringLiteral("DHJE"), H.OrderAmount);
        s += XmlField(QStringLiteral("DDBH"), H.OrderNo);
    } else {
        s += XmlFieldFloat(QStringLiteral("YSYFJE"), H.Receivable);
    }
    s += XmlFieldFloat(QStringLiteral("JEF"), H.Paid);
    s += XmlFieldFloat(QStringLiteral("BDQK"), H.Arrears);
    s += XmlFieldFloat(QStringLiteral("ZDZK"), H.Discount);
    s += XmlFieldFloat(QStringLiteral("JEZK"), H.OddAmount);
    s += XmlFieldInt(QStringLiteral("FX"), H.Sign);
    if (L == Layout::SalesFromOrder || L == Layout::PurchaseFromOrder)
        s += XmlField(QStringLiteral("DDBH"), H.OrderNo);
    s += QStringLiteral("</REC>");
    return s;
}

QString Build(Layout L, const Header &H, const TQorExGrid &Grid, const QString &Excluded)
{
    return Prologue() + HeaderRecord(L, H) + GridRowsToRecXml(Grid, Excluded, true) + QStringLiteral("</root>");
}

double AmountOr(const QString &Text, double Default)
{
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    return ok ? v : Default;
}

bool DiscountRate(const QString &Text, double &Rate)
{
    Rate = 100;
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return true;
    // One to three digits with optional decimals, or decimals alone: "95", "95." and ".5" pass,
    // while "-5", "1e2" and "1000" do not. "100.5" matches here and is turned down by the range
    // test below.
    static const QRegularExpression number(QStringLiteral("^(\\d{1,3}(\\.\\d*)?|\\.\\d+)$"));
    if (!number.match(t).hasMatch())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || v > 100)
        return false;
    Rate = v;
    return true;
}

Reply CheckReply(const QString &ReplyText, const QString &Stem, QString &Number)
{
    // The first 8 characters are the seal, a checksum in hex of everything after them. A shorter
    // text cannot hold one and counts as a bad seal.
    if (ReplyText.size() < 8)
        return Reply::BadSeal;
    const QString rest = ReplyText.mid(8);
    if (WebCrcHexUtf8(rest) != ReplyText.left(8))
        return Reply::BadSeal;
    // A reply with a good seal that does not begin with the stem is the server's message, not a
    // number. An empty stem is refused as well, since every text starts with an empty string.
    // Number is written only on acceptance.
    if (Stem.isEmpty() || !rest.startsWith(Stem))
        return Reply::Refused;
    Number = rest;
    return Reply::Accepted;
}

bool ReplyAccepted(const QString &ReplyText, const QString &Stem, QString &Number)
{
    switch (CheckReply(ReplyText, Stem, Number)) {
    case Reply::Accepted:
        return true;
    case Reply::BadSeal:
        // The box is left out when LastRefusalTold() reports true; the result is false either way.
        if (!LastRefusalTold())
            Dialogs::messageBox(SubmitErrorText(), QStringLiteral("消息"), Dialogs::IconError);
        return false;
    case Reply::Refused:
        // the server's own words; the seal in front of them means nothing to the clerk
        Dialogs::messageBox(ReplyText.mid(8), QStringLiteral("消息"), Dialogs::IconError);
        return false;
    }
    return false;
}

} // namespace DocPacket
