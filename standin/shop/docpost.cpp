#include "docpost.h"

#include "discountshare.h"
#include "docmoney.h"
#include "docnumbers.h"
#include "docpacketxml.h"
#include "docrecord.h"
#include "httpcommon.h"
#include "reclisttext.h"
#include "stockcost.h"
#include "textfmt.h"

#include <QDate>
#include <QDebug>
#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <pugixml.hpp>
#include <vector>

namespace DocPost {

namespace {

// Thrown with the reply text when a packet is refused; nothing of it stays stored. busy: the
// database was held by another connection, not the packet's fault.
struct Refusal {
    QString text;
    bool busy = false;
};

[[noreturn]] void refuse(const QString &why)
{
    throw Refusal{QStringLiteral("错误:") + why};
}

QList<Record> recordsOf(const pugi::xml_document &doc)
{
    QList<Record> records;
    for (pugi::xml_node rec : doc.document_element().children()) {
        if (rec.type() != pugi::node_element)
            continue;
        Record r;
        for (pugi::xml_node f : rec.children())
            if (f.type() == pugi::node_element)
                r.fields.emplace_back(QByteArray(f.name()).toUpper(), QString::fromUtf8(f.text().get()));
        records << r;
    }
    return records;
}

qint64 intField(const Record &r, const char *name, qint64 blank = 0)
{
    const QString t = r.text(name).trimmed();
    if (t.isEmpty())
        return blank;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok)
        refuse(QStringLiteral("字段【%1】不是整数").arg(QLatin1String(name)));
    return v;
}

double numField(const Record &r, const char *name, double blank = 0)
{
    const QString t = r.text(name).trimmed();
    if (t.isEmpty())
        return blank;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        refuse(QStringLiteral("字段【%1】不是数字").arg(QLatin1String(name)));
    return v;
}

// Money is stored in cents, rounded half up from its decimal value as the clients round it.
double moneyField(const Record &r, const char *name)
{
    return TextFmt::roundCents(numField(r, name));
}

// The request's FX of each kind: the stock direction of goods lines (2: an order, no stock), the
// sign of cash lines.
int directionOf(int lx, const QString &prefix)
{
    static const QHash<QString, int> goods = {
        {QStringLiteral("XS"), -1}, {QStringLiteral("XD"), 2},  {QStringLiteral("JH"), 1},  {QStringLiteral("DH"), 2},
        {QStringLiteral("TH"), 1},  {QStringLiteral("FH"), -1}, {QStringLiteral("JF"), -1}, {QStringLiteral("BS"), -1},
        {QStringLiteral("BY"), 1},  {QStringLiteral("DB"), 0},  {QStringLiteral("ZC"), 3}};
    static const QHash<QString, int> cash = {{QStringLiteral("SK"), 1},
                                             {QStringLiteral("FK"), -1},
                                             {QStringLiteral("FY"), -1},
                                             {QStringLiteral("SR"), 1},
                                             {QStringLiteral("YH"), 1}};
    static const QHash<QString, int> card = {{QStringLiteral("CK"), 1}, {QStringLiteral("KX"), -1}};
    return (lx == 78 ? cash : lx == 85 ? card : goods).value(prefix, 99);
}

tsql::ExecResult must(tsql::Engine &e, const QString &sql, const QVariantList &params = {})
{
    tsql::ExecResult r = e.execNative(sql, params);
    if (r.busy)
        throw Refusal{QStringLiteral("错误:") + r.error, true};
    if (!r.ok)
        refuse(r.error);
    return r;
}

QVariant scalar(tsql::Engine &e, const QString &sql, const QVariantList &params)
{
    const tsql::ExecResult r = must(e, sql, params);
    return r.sets.isEmpty() || r.sets.first().rows.isEmpty() ? QVariant() : r.sets.first().rows.first().value(0);
}

// Date cells of the batch page: "2024-01-05" or 20240105; anything else counts as no date.
qint64 dateDigits(const QString &text)
{
    QString d = text;
    d.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return d.size() == 8 ? d.toLongLong() : 0;
}

// The line's attribute text: comma text of entries, the last item the attribute kind digit.
void storeAttributes(tsql::Engine &e, qint64 lineId, qint64 goods, int fx, const QString &qt)
{
    if (qt.trimmed().isEmpty())
        return;
    QStringList items = CommaTextToList(qt);
    const QString kind = items.isEmpty() ? QString() : items.takeLast();
    if (kind != QLatin1String("1") && kind != QLatin1String("2") && kind != QLatin1String("3"))
        refuse(QStringLiteral("货品属性格式错误"));
    for (const QString &item : std::as_const(items)) {
        if (item.trimmed().isEmpty())
            continue;
        if (kind == QLatin1String("1")) {
            must(e, QStringLiteral("INSERT INTO ZC_SF_XLH(SFID,ML_ID,XLH,SL,FX,Enabled) VALUES(?1,?2,?3,1,?4,1)"),
                 {lineId, goods, item.trimmed(), fx});
            continue;
        }
        const QStringList f = item.split(QLatin1Char('`'));
        const int qtyAt = kind == QLatin1String("2") ? 2 : 3;
        if (f.size() != qtyAt + 1)
            refuse(QStringLiteral("货品属性格式错误"));
        bool ok = false;
        double qty = f[qtyAt].trimmed().toDouble(&ok);
        if (!ok)
            qty = 1;
        if (kind == QLatin1String("2"))
            must(e,
                 QStringLiteral("INSERT INTO ZC_SF_YSCM(SFID,ML_ID,YS,CM,SL,FX,Enabled) VALUES(?1,?2,?3,?4,?5,?6,1)"),
                 {lineId, goods, f[0], f[1], qty, fx});
        else
            must(e,
                 QStringLiteral("INSERT INTO ZC_SF_PHZBQ(SFID,ML_ID,PH,SCRQ,DQRQ,SL,FX,Enabled) "
                                "VALUES(?1,?2,?3,?4,?5,?6,?7,1)"),
                 {lineId, goods, f[0], dateDigits(f[1]), dateDigits(f[2]), qty, fx});
    }
}

struct Line {
    QString code, name, model, unit, attrs, memo, handler;
    double sl = 0, ydj = 0, zkb = 0, dj = 0, je = 0;
    double jf = 0; // the points a line of an exchange used
    qint64 goods = 0, category = 0, handlerId = 0;
    int fx = 0;      // an assembly line's own direction
    double zdzk = 1; // the whole-document discount as the line's own factor
};

Line readLine(const Record &r)
{
    Line l;
    l.code = r.text("ZC_ID");
    l.name = r.text("ZC_MC");
    l.model = r.text("GG");
    l.unit = r.text("DW");
    l.attrs = r.text("QT");
    l.memo = r.text("SMEMO");
    l.sl = numField(r, "SL");
    l.ydj = numField(r, "YDJ");
    l.zkb = numField(r, "ZKB");
    l.dj = numField(r, "DJ");
    l.je = moneyField(r, "JE");
    l.jf = numField(r, "JF");
    l.goods = intField(r, "ML_ID");
    l.category = intField(r, "PID");
    l.handler = r.text("ZRR");
    l.handlerId = intField(r, "ZRRID");
    l.fx = int(intField(r, "FX"));
    return l;
}

qint64 insertMovement(tsql::Engine &e, const QString &number, qint64 date, qint64 branch, int fx, const Line &l,
                      const QString &prefix, qint64 bakId)
{
    // goods bought, opened, assembled or found cost their price after the whole-document discount
    static const QStringList pricedIn = {QStringLiteral("JH"), QStringLiteral("QC"), QStringLiteral("ZC"),
                                         QStringLiteral("BY")};
    // the others are costed by the settling; until then, as its place in the sequence below, the
    // cost sorts after its item's rows of the day, near where it ends: the entries of the indexes
    // that carry it then move within a page instead of across the day's rows
    const double ckj = fx == 1 && pricedIn.contains(prefix) ? l.dj * l.zdzk : 1e15;
    const tsql::ExecResult r =
        must(e,
             QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,ZC_ID,ZC_MC,GG,DW,QT,ALLQT,SL,YDJ,ZKB,DJ,JE,"
                            "SMEMO,PID,FX,FXF,Enabled,ZDZK,CKJ,BakID,ZRR,ZRRID,JF,LunXu) "
                            "VALUES(?1,?2,?2,?3,?4,?5,?6,?7,?8,?9,?9,?10,?11,?12,?13,?14,?15,?16,?17,?17,1,?18,?19,?20,"
                            "?21,?22,?23,1e15)"),
             {number,     date,        branch, l.goods, l.code,
              l.name,     l.model,     l.unit, l.attrs, l.sl,
              l.ydj,      l.zkb,       l.dj,   l.je,    l.memo,
              l.category, fx,          l.zdzk, ckj,     bakId ? QVariant(bakId) : QVariant(),
              l.handler,  l.handlerId, l.jf});
    const qint64 id = r.lastIdentity;
    storeAttributes(e, id, l.goods, fx, l.attrs);
    return id;
}

// A cash line's account must be a settlement account: a receipt or an income puts money into
// RZFS, a payment or an expense takes it out of CZFS, a transfer needs both and two different
// ones. Expense and income lines with nothing paid need no account.
void checkCashAccounts(tsql::Engine &e, const QString &prefix, const Record &r)
{
    const bool in = prefix == QLatin1String("SK") || prefix == QLatin1String("SR");
    const bool out = prefix == QLatin1String("FK") || prefix == QLatin1String("FY");
    const bool transfer = prefix == QLatin1String("YH");
    if ((prefix == QLatin1String("FY") || prefix == QLatin1String("SR")) && numField(r, "JE") == 0)
        return;
    const auto known = [&](const char *column) {
        const qint64 id = intField(r, column);
        if (id <= 0 || !scalar(e, QStringLiteral("SELECT ID FROM ML_JSZH WHERE ID=?1"), {id}).isValid())
            refuse(QStringLiteral("结算帐户【%1】不存在").arg(r.text(column)));
        return id;
    };
    if (in)
        known("RZFS");
    if (out)
        known("CZFS");
    if (transfer && known("CZFS") == known("RZFS"))
        refuse(QStringLiteral("出入帐方式不能相同!"));
}

// Cash lines name their columns as XJYHMX does.
void storeCashLine(tsql::Engine &e, const QString &number, qint64 date, int fx, const Record &r)
{
    must(e,
         QStringLiteral("INSERT INTO XJYHMX(DJID,RQ,LBID,LBMC,LB,CZFS,RZFS,YSYF,JE,BZ,FX,Enabled) "
                        "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,1)"),
         {number, date, intField(r, "LBID"), r.text("LBMC"), r.has("LB") ? QVariant(r.text("LB")) : QVariant(),
          intField(r, "CZFS"), intField(r, "RZFS"), moneyField(r, "YSYF"), moneyField(r, "JE"), r.text("BZ"), fx});
}

// A price protection line protects part of an enabled incoming line (a purchase or an earlier
// protection) of the same goods from the document's supplier, at most what is still unprotected
// of it. It moves no stock, so it has no direction (FX 0); FXF 1 is what the form reloads it by.
// YDJ keeps the old price, CKJ the new one.
void storeProtectionLine(tsql::Engine &e, const QString &number, qint64 date, qint64 branch, qint64 supplier,
                         const Record &r)
{
    const qint64 idf = intField(r, "IDF");
    const qint64 goods = intField(r, "ML_ID");
    const double sl = numField(r, "SL");
    const double oldPrice = numField(r, "YDDJ");
    const double newPrice = numField(r, "DJ");
    const tsql::ExecResult src =
        must(e,
             QStringLiteral("SELECT S.SL,COALESCE(S.RQF,S.RQ) FROM ZC_SF S INNER JOIN DANJU D ON D.DJID=S.DJID "
                            "WHERE S.ID=?1 AND S.ML_ID=?2 AND D.RYAID=?3 AND S.Enabled=1 AND S.FXF=1 AND "
                            "substr(S.DJID,1,2) IN ('JH','JB')"),
             {idf, goods, supplier});
    if (src.sets.isEmpty() || src.sets.first().rows.isEmpty())
        refuse(QStringLiteral("价保的原进货明细不存在或不属于该供应商"));
    const double protectedQty =
        scalar(e,
               QStringLiteral("SELECT COALESCE(SUM(SL),0) FROM ZC_SF WHERE IDF=?1 AND Enabled=1 AND "
                              "substr(DJID,1,2)='JB'"),
               {idf})
            .toDouble();
    const double rest = src.sets.first().rows.first().value(0).toDouble() - protectedQty;
    if (!(sl > 0) || sl > rest + 1e-9)
        refuse(QStringLiteral("价保数量超出原进货明细可价保的数量"));
    const qint64 rqf = intField(r, "RQF", src.sets.first().rows.first().value(1).toLongLong());
    must(e,
         QStringLiteral("INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,ZC_ID,ZC_MC,GG,DW,SL,YDJ,ZKB,DJ,JE,IDF,FX,FXF,"
                        "CKJ,Enabled) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,100,?12,?13,?14,0,1,?12,1)"),
         {number, date, rqf, branch, goods, r.text("ZC_ID"), r.text("ZC_MC"), r.text("GG"), r.text("DW"), sl, oldPrice,
          newPrice, TextFmt::roundCents((newPrice - oldPrice) * sl), idf});
}

bool activeBranch(tsql::Engine &e, qint64 id)
{
    return id > 0 && scalar(e, QStringLiteral("SELECT COUNT(*) FROM ML_CK WHERE ID=?1 AND COALESCE(Stop,0)=0"), {id})
                             .toLongLong() > 0;
}

// Ties a line to its goods item: by id, else by its exact code; an assembly's made line of goods
// the shop does not know yet creates the item under the line's category. Stock booked to no item
// would be lost, so anything else is refused.
void resolveGoods(tsql::Engine &e, Line &l, int lineNo, bool mayCreate)
{
    if (l.sl < 0)
        refuse(QStringLiteral("第%1行数量不能为负数").arg(lineNo));
    if (l.goods != 0) {
        if (scalar(e, QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE ID=?1 AND IsMJ=1"), {l.goods}).toLongLong() > 0)
            return;
    } else if (!l.code.trimmed().isEmpty()) {
        const QVariant found =
            scalar(e, QStringLiteral("SELECT ID FROM ML_ZCA WHERE (TM=?1 OR TMF=?1) AND IsMJ=1 ORDER BY ID LIMIT 1"),
                   {l.code});
        if (found.isValid() && !found.isNull()) {
            l.goods = found.toLongLong();
            return;
        }
    }
    if (l.goods == 0 && mayCreate && !l.name.trimmed().isEmpty()) {
        // code and pinyin follow from the masters' own triggers
        l.goods = must(e, QStringLiteral("INSERT INTO ML_ZCA(PID,IsMJ,TM,MC,GG,DW) VALUES(?1,1,?2,?3,?4,?5)"),
                       {l.category, l.code, l.name, l.model, l.unit})
                      .lastIdentity;
        return;
    }
    refuse(QStringLiteral("第%1行货品【%2】不存在").arg(lineNo).arg(l.name.isEmpty() ? l.code : l.name));
}

// A card line: a top-up adds its quantity; a use takes the whole quantity off and, for the part
// bought for cash (CZSL), first adds that part, so the balance never drops below 0 and the use rows
// (FXF -1) show the whole quantity used.
void storeCardLine(tsql::Engine &e, const QString &number, qint64 date, int fx, qint64 holder, const Record &r)
{
    const qint64 item = intField(r, "ML_ID");
    if (item <= 0 || !scalar(e, QStringLiteral("SELECT COUNT(*) FROM ML_FCXM WHERE ID=?1"), {item}).toLongLong())
        refuse(QStringLiteral("项目【%1】不存在").arg(r.text("MC")));
    const double sl = numField(r, "SL");
    if (!(sl > 0))
        refuse(QStringLiteral("项目【%1】的数量必须大于0").arg(r.text("MC")));
    const double je = moneyField(r, "JE");
    const QString insert = QStringLiteral("INSERT INTO FCXM_SF(DJID,RQA,ML_ID,MC,DW,SL,JE,CZSL,FX,FXF,Enabled) "
                                          "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?9,1)");
    if (fx == 1) {
        must(e, insert, {number, date, item, r.text("MC"), r.text("DW"), sl, je, 0.0, 1});
        return;
    }
    const double czsl = numField(r, "CZSL");
    if (czsl < 0 || czsl > sl)
        refuse(QStringLiteral("项目【%1】的收现数量错误").arg(r.text("MC")));
    const double balance =
        scalar(e,
               QStringLiteral("SELECT COALESCE(SUM(FX*SL*Enabled),0) FROM FCXM_SF WHERE ML_ID=?1 AND DJID IN "
                              "(SELECT DJID FROM DANJU WHERE RYAID=?2)"),
               {item, holder})
            .toDouble();
    if (sl - czsl > balance + 1e-9)
        refuse(QStringLiteral("项目【%1】的卡内余额不足").arg(r.text("MC")));
    if (czsl > 0)
        must(e, insert, {number, date, item, r.text("MC"), r.text("DW"), czsl, 0.0, 0.0, 1});
    must(e, insert, {number, date, item, r.text("MC"), r.text("DW"), sl, je, czsl, -1});
}

// Money paid or received with a goods document is a cash line of the document's own category (the
// one the forms ensure, kind = prefix): into the account for takings, out of it for payments.
void storeGoodsPayment(tsql::Engine &e, const QString &prefix, const QString &number, qint64 date, const Record &head)
{
    static const QStringList in = {QStringLiteral("XS"), QStringLiteral("FH"), QStringLiteral("XD"),
                                   QStringLiteral("JF")};
    static const QStringList out = {QStringLiteral("JH"), QStringLiteral("TH"), QStringLiteral("DH")};
    const double paid = moneyField(head, "JEF");
    if (paid == 0 || (!in.contains(prefix) && !out.contains(prefix)))
        return;
    const qint64 account = intField(head, "JSZH");
    const tsql::ExecResult kind =
        must(e, QStringLiteral("SELECT ID,MC FROM ML_XJYHLB WHERE LX=?1 ORDER BY ID LIMIT 1"), {prefix});
    const bool known = !kind.sets.isEmpty() && !kind.sets.first().rows.isEmpty();
    const QVariant lbid = known ? kind.sets.first().rows.first().value(0) : QVariant();
    const QVariant lbmc = known ? kind.sets.first().rows.first().value(1) : QVariant();
    must(e,
         QStringLiteral("INSERT INTO XJYHMX(DJID,RQ,LBID,LBMC,CZFS,RZFS,YSYF,JE,FX,Enabled) "
                        "VALUES(?1,?2,?3,?4,?5,?6,0,?7,?8,1)"),
         {number, date, lbid, lbmc, out.contains(prefix) ? QVariant(account) : QVariant(),
          in.contains(prefix) ? QVariant(account) : QVariant(), paid, intField(head, "FX")});
}

// An exchange spends its points with its document, in one transaction: an active member's points
// row is stored with it, and more points than the member has are refused, as a card's balance is.
void spendPoints(tsql::Engine &e, const QString &number, const Record &head)
{
    // whole points, as the form counts them; never fewer than none, never more than the member has
    const double asked = numField(head, "JF");
    const qint64 member = intField(head, "RYAID");
    const QVariant available =
        scalar(e, QStringLiteral("SELECT COALESCE(HYJF,0) FROM RY_GYS WHERE ID=?1 AND IsHY=1 AND HYStop=0"), {member});
    const bool active = available.isValid() && !available.isNull();
    if (asked < 0 || (asked > 0 && (!active || asked > available.toDouble() + 1e-9)))
        refuse(QStringLiteral("积分不够!"));
    const qint64 points = qint64(std::trunc(std::round(asked * 1e6) / 1e6));
    if (active)
        must(e, QStringLiteral("INSERT INTO HY_JFInfo(ID,ReJF,FX,BZ,DJID,YXLJ) VALUES(?1,?2,-1,'兑换使用',?3,0)"),
             {member, points, number});
}

// The sales reports count each line's JE*ZDZK as its income, net profit a purchase return's as what
// came back. A bill's discounted amount as stored, what it is owed before the odd change
// (YSYFJE+JEZK), is spread over its lines in cents, so that those lines add up to the bill to the
// cent, whatever rate and rounding the client used.
void shareSalesDiscount(tsql::Engine &e, const QString &number, const QString &prefix, QList<Line> &lines)
{
    static const QStringList sales = {QStringLiteral("XS"), QStringLiteral("TH"), QStringLiteral("JF"),
                                      QStringLiteral("FH")};
    if (!sales.contains(prefix) || lines.isEmpty())
        return;
    QList<qint64> amounts;
    for (const Line &l : std::as_const(lines))
        amounts << TextFmt::toCents(l.je);
    const tsql::ExecResult bill = must(e, QStringLiteral("SELECT YSYFJE,JEZK FROM DANJU WHERE DJID=?1"), {number});
    const QVariantList stored = bill.sets.value(0).rows.value(0);
    const qint64 due = TextFmt::toCents(stored.value(0).toDouble()) + TextFmt::toCents(stored.value(1).toDouble());
    const QList<double> rates = DiscountShare::lineRates(amounts, due, lines.first().zdzk);
    for (qsizetype i = 0; i < lines.size(); ++i)
        lines[i].zdzk = rates[i];
}

// The odd-amount discount (优惠零头) is never negative and never more than what it discounts: a
// bill's amount after its whole-order discount; for a receipt or a payment (settles: its
// direction) what the partner owes after the amount paid. A payment in advance has none.
void checkOddDiscount(tsql::Engine &e, const Record &head, int settles)
{
    const double odd = moneyField(head, "JEZK");
    if (odd == 0)
        return;
    double most = 0;
    if (settles != 0) {
        const double balance =
            scalar(e, QStringLiteral("SELECT COALESCE(SUM((YSYFJE-JEF)*FX),0) FROM DANJU WHERE Enabled=1 AND RYAID=?1"),
                   {intField(head, "RYAID")})
                .toDouble();
        most = settles * balance - moneyField(head, "JEF");
    } else {
        most = TextFmt::roundCents(moneyField(head, "JE") * numField(head, "ZDZK", 100) / 100.0);
    }
    if (odd < 0 || odd > most + 0.005)
        refuse(QStringLiteral("优惠零头不能为负数,也不能大于%1").arg(std::max(0.0, most), 0, 'f', 2));
}

// A line's amount is its quantity times its price to the cent; a price shown to the cent may
// leave half a cent on each unit of an amount typed by hand.
void checkLineAmount(const Line &l, int lineNo)
{
    if (std::abs(l.je - l.sl * l.dj) > 0.005 + std::abs(l.sl) * 0.005 + 1e-9)
        refuse(QStringLiteral("第%1行金额%2不等于数量乘单价").arg(lineNo).arg(l.je, 0, 'f', 2));
}

// A goods document's amount is what its lines add up to (an assembly's lines go both ways: it has
// none of its own).
void checkLinesTotal(const Record &head, const QString &prefix, double linesTotal)
{
    if (prefix == QLatin1String("ZC") || !head.has("JE"))
        return;
    const double je = moneyField(head, "JE");
    if (std::abs(je - TextFmt::roundCents(linesTotal)) > 0.005)
        refuse(QStringLiteral("单据金额%1不等于明细金额合计%2").arg(je, 0, 'f', 2).arg(linesTotal, 0, 'f', 2));
}

QString store(tsql::Engine &e, int lx, int urlFx, const QString &pguid, const QList<Record> &records)
{
    const Record &head = records.first();
    static const QRegularExpression stemRe(QStringLiteral("^([A-Z]{2})([0-9]{8})$"));
    const QString stem = head.text("DJID").trimmed();
    const QRegularExpressionMatch m = stemRe.match(stem);
    const QStringView digits = m.hasMatch() ? m.capturedView(2) : QStringView();
    if (!m.hasMatch() || !QDate(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.right(2).toInt()).isValid())
        refuse(QStringLiteral("单据编号【%1】格式错误").arg(stem));
    const QString prefix = m.captured(1);
    if (lx == 70 && prefix != QLatin1String("JB"))
        refuse(QStringLiteral("不支持的单据类型【%1】").arg(prefix));
    const int direction = lx == 70 ? 0 : directionOf(lx, prefix);
    if (direction == 99)
        refuse(QStringLiteral("不支持的单据类型【%1】").arg(prefix));
    if (direction != urlFx)
        refuse(QStringLiteral("单据【%1】的库存方向不应为%2").arg(prefix).arg(urlFx));

    // A goods document moves goods: one without lines would book its money alone.
    if ((lx == 79 || lx == 70) && records.size() < 2)
        refuse(QStringLiteral("请输入货品信息"));

    // one above the highest number the stem has had, also on documents no longer stored
    const DocNumbers::Next given = DocNumbers::next(e, stem);
    if (!given.result.ok)
        throw Refusal{QStringLiteral("错误:") + given.result.error, given.result.busy};
    if (given.number.isEmpty())
        refuse(DocNumbers::exhaustedText());
    const QString &number = given.number;

    const qint64 date = intField(head, "RQA", m.captured(2).toLongLong());
    const qint64 branch = intField(head, "CKA");
    const qint64 branchB = intField(head, "CKB", branch);
    const double zdzk = numField(head, "ZDZK", 100);
    // Transfers, assemblies, losses and overflows book stock to the branches they name.
    static const QStringList branchKinds = {QStringLiteral("DB"), QStringLiteral("ZC"), QStringLiteral("BS"),
                                            QStringLiteral("BY")};
    if (lx == 79 && branchKinds.contains(prefix)) {
        const bool twoBranches = prefix == QLatin1String("DB") || prefix == QLatin1String("ZC");
        if (!activeBranch(e, branch) || (twoBranches && !activeBranch(e, branchB)))
            refuse(QStringLiteral("分店不存在"));
        if (prefix == QLatin1String("DB") && branch == branchB)
            refuse(QStringLiteral("相同分店不能调拨"));
    }
    // A receipt's or payment's odd-amount discount settles the partner's balance as its amount
    // does: stored as the negative open amount, every balance that sums (YSYFJE-JEF)*FX counts it.
    const bool settlesDiscount = lx == 78 && (prefix == QLatin1String("SK") || prefix == QLatin1String("FK"));
    checkOddDiscount(e, head, settlesDiscount ? direction : 0);
    // The money is what the lines and the form's own arithmetic give, whatever the header says.
    if (const QString why = DocMoney::refusal(lx, prefix, records); !why.isEmpty()) {
        // noted for the clients' tests, where every document of the clients' own forms adds up
        qWarning().noquote() << QStringLiteral("shop: refused document %1: %2").arg(stem, why);
        StandinHttp::appendToNamedLog("QUELBO_SHOP_SQL_LOG", QStringLiteral("%1\t%2").arg(stem, why));
        refuse(why);
    }
    const double open = settlesDiscount ? 0.0 - moneyField(head, "JEZK") : moneyField(head, "YSYFJE");
    must(e,
         QStringLiteral("INSERT INTO DANJU(DJID,PGUID,MC,ZY,RQA,CKA,CKB,ZDR,ZDRID,RYA,RYAID,RYB,RYBID,RYC,RYCID,RYD,"
                        "RYDID,JSZH,JE,YSYFJE,JEF,BDQK,ZDZK,JEZK,DHJE,JF,DDBH,FX,Enabled) VALUES(?1,?2,?3,?4,?5,?6,?7,"
                        "?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,?23,?24,?25,?26,?27,?28,1)"),
         {number,
          pguid.isEmpty() ? QVariant() : QVariant(pguid),
          head.text("MC"),
          head.text("ZY"),
          date,
          branch,
          branchB,
          head.text("ZDR"),
          intField(head, "ZDRID"),
          head.text("RYA"),
          intField(head, "RYAID"),
          head.text("RYB"),
          intField(head, "RYBID"),
          head.text("RYC"),
          intField(head, "RYCID"),
          head.text("RYD"),
          intField(head, "RYDID"),
          intField(head, "JSZH"),
          moneyField(head, "JE"),
          open,
          moneyField(head, "JEF"),
          moneyField(head, "BDQK"),
          zdzk,
          moneyField(head, "JEZK"),
          moneyField(head, "DHJE"),
          numField(head, "JF"),
          head.has("DDBH") ? QVariant(head.text("DDBH")) : QVariant(),
          intField(head, "FX")});

    if (lx == 78) {
        for (qsizetype i = 1; i < records.size(); ++i) {
            checkCashAccounts(e, prefix, records[i]);
            storeCashLine(e, number, date, direction, records[i]);
        }
        return number;
    }
    if (lx == 85) {
        const qint64 holder = intField(head, "RYAID");
        for (qsizetype i = 1; i < records.size(); ++i)
            storeCardLine(e, number, date, direction, holder, records[i]);
        return number;
    }
    if (lx == 70) {
        const qint64 supplier = intField(head, "RYAID");
        for (qsizetype i = 1; i < records.size(); ++i)
            storeProtectionLine(e, number, date, branch, supplier, records[i]);
        return number;
    }
    QList<Line> lines;
    double linesTotal = 0;
    for (qsizetype i = 1; i < records.size(); ++i) {
        Line l = readLine(records[i]);
        if (direction == 3 && l.fx != 1 && l.fx != -1)
            refuse(QStringLiteral("第%1行的库存方向不应为%2").arg(i).arg(l.fx));
        checkLineAmount(l, int(i));
        linesTotal += l.je;
        resolveGoods(e, l, int(i), direction == 3 && l.fx == 1);
        l.zdzk = zdzk / 100.0;
        lines << l;
    }
    checkLinesTotal(head, prefix, linesTotal);
    shareSalesDiscount(e, number, prefix, lines);
    for (const Line &l : std::as_const(lines)) {
        if (direction == 2) {
            must(e,
                 QStringLiteral("INSERT INTO ZC_DH(DJID,RQ,CKID,ML_ID,ZC_ID,ZC_MC,GG,DW,QT,SL,YDJ,ZKB,DJ,JE,SMEMO,YFSL,"
                                "FX,Enabled) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,0,?16,1)"),
                 {number, date, branch, l.goods, l.code, l.name, l.model, l.unit, l.attrs, l.sl, l.ydj, l.zkb, l.dj,
                  l.je, l.memo, intField(head, "FX")});
        } else if (direction == 3) {
            // taken out of the first branch, made into the second
            insertMovement(e, number, date, l.fx == 1 ? branchB : branch, l.fx, l, prefix, 0);
        } else if (direction == 0) {
            // a transfer leaves the first branch and enters the second
            const qint64 out = insertMovement(e, number, date, branch, -1, l, prefix, 0);
            insertMovement(e, number, date, branchB, 1, l, prefix, out);
        } else {
            insertMovement(e, number, date, branch, direction, l, prefix, 0);
        }
    }
    storeGoodsPayment(e, prefix, number, date, head);
    if (prefix == QLatin1String("JF"))
        spendPoints(e, number, head);
    QString error;
    if (!StockCost::settle(e, &error))
        refuse(error);
    return number;
}

} // namespace

bool storeLineAttributes(tsql::Engine &engine, qint64 lineId, qint64 goods, int fx, const QString &qt, QString *error)
{
    try {
        storeAttributes(engine, lineId, goods, fx, qt);
        return true;
    } catch (const Refusal &r) {
        if (error)
            *error = r.text;
        return false;
    }
}

Packet Packet::parse(const QString &text)
{
    Packet p;
    pugi::xml_document doc;
    if (!DocPacketXml::load(doc, text))
        p.m_refusal = QStringLiteral("错误:单据数据格式错误");
    auto records = std::make_shared<QList<Record>>(p.m_refusal.isEmpty() ? recordsOf(doc) : QList<Record>());
    if (p.m_refusal.isEmpty() && records->isEmpty())
        p.m_refusal = QStringLiteral("错误:单据没有表头");
    p.m_records = std::move(records);
    return p;
}

QString Packet::stem() const
{
    return m_records->isEmpty() ? QString() : m_records->first().text("DJID").trimmed();
}

int saveRight(const QString &stem)
{
    static const QHash<QString, int> rights = {
        {QStringLiteral("XS"), 2},  {QStringLiteral("XD"), 3},  {QStringLiteral("JH"), 7},  {QStringLiteral("FH"), 8},
        {QStringLiteral("TH"), 9},  {QStringLiteral("DH"), 10}, {QStringLiteral("DB"), 11}, {QStringLiteral("BY"), 12},
        {QStringLiteral("BS"), 13}, {QStringLiteral("ZC"), 15}, {QStringLiteral("SK"), 16}, {QStringLiteral("FK"), 17},
        {QStringLiteral("SR"), 18}, {QStringLiteral("FY"), 19}, {QStringLiteral("YH"), 20}, {QStringLiteral("JF"), 24},
        {QStringLiteral("CK"), 51}, {QStringLiteral("JB"), 53}, {QStringLiteral("KX"), 54}};
    return rights.value(stem.left(2).toUpper(), 0);
}

qsizetype Packet::lines() const
{
    return std::max<qsizetype>(0, m_records->size() - 1);
}

QString postDocument(tsql::Engine &engine, int lx, int urlFx, const QString &pguid, const Packet &packet, bool *busy)
{
    if (busy)
        *busy = false;
    if (!packet.refusal().isEmpty())
        return packet.refusal();
    const tsql::ExecResult began = engine.beginWrite();
    if (!began.ok) {
        if (busy)
            *busy = began.busy;
        return QStringLiteral("错误:") + began.error;
    }
    try {
        if (!pguid.isEmpty()) {
            const QVariant seen =
                scalar(engine, QStringLiteral("SELECT DJID FROM DANJU WHERE PGUID=?1 LIMIT 1"), {pguid});
            if (seen.isValid() && !seen.isNull()) {
                engine.rollback();
                return seen.toString();
            }
        }
        const QString number = store(engine, lx, urlFx, pguid, packet.records());
        // the number is answered only once the bill is in the file
        const tsql::ExecResult done = engine.commit();
        if (!done.ok)
            throw Refusal{QStringLiteral("错误:") + done.error, done.busy};
        return number;
    } catch (const Refusal &r) {
        engine.rollback();
        if (busy)
            *busy = r.busy;
        return r.text;
    }
}

QString postDocument(tsql::Engine &engine, int lx, int urlFx, const QString &pguid, const QString &packet, bool *busy)
{
    return postDocument(engine, lx, urlFx, pguid, Packet::parse(packet), busy);
}

} // namespace DocPost
