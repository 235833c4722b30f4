#include "docmoney.h"

#include "textfmt.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace DocMoney {

namespace {

using DocPost::Record;

// A field's number, blank when the element is missing or empty; a text that is no number is
// refused where it is stored.
double number(const Record &r, const char *name, double blank = 0)
{
    bool ok = false;
    const double v = r.text(name).trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : blank;
}

qint64 cents(const Record &r, const char *name)
{
    return TextFmt::toCents(number(r, name));
}

QString money(qint64 c)
{
    return TextFmt::moneyText(double(c) / 100);
}

// What the lines' amounts of a column come to, each line in cents as it is stored.
qint64 linesCents(const QList<Record> &records, const char *name)
{
    qint64 sum = 0;
    for (qsizetype i = 1; i < records.size(); ++i)
        sum += cents(records[i], name);
    return sum;
}

// The header's money fields, as the forms and the lists name them.
struct Field {
    const char *name;
    const char *caption;
};
constexpr Field kFields[] = {{"JE", "单据金额"},   {"YSYFJE", "应收应付金额"}, {"JEF", "实收实付金额"},
                             {"BDQK", "本单欠款"}, {"JEZK", "优惠零头"},       {"DHJE", "订货金额"},
                             {"JF", "兑换积分"}};

// A kind carries money only in the fields its form fills; the others stay 0, and the whole-order
// discount is 100 where its form has none.
QString onlyFields(const Record &head, std::initializer_list<const char *> carried, bool discounted)
{
    for (const Field &f : kFields) {
        if (std::any_of(carried.begin(), carried.end(), [&](const char *c) { return qstrcmp(c, f.name) == 0; }))
            continue;
        if (std::abs(number(head, f.name)) >= 0.005)
            return QStringLiteral("该单据的%1应为0,不能为%2")
                .arg(QString::fromUtf8(f.caption), head.text(f.name).trimmed());
    }
    if (!discounted && std::abs(number(head, "ZDZK", 100) - 100) > 1e-9)
        return QStringLiteral("该单据的整单折扣应为100,不能为%1").arg(head.text("ZDZK").trimmed());
    return {};
}

// The header's sign, where it follows the document's amount.
QString signRefusal(const Record &head, int sign)
{
    const QString sent = head.text("FX").trimmed();
    bool ok = false;
    const int fx = sent.toInt(&ok);
    if (ok && fx == sign)
        return {};
    return QStringLiteral("单据的方向FX应为%1,不能为%2").arg(sign).arg(sent);
}

// The whole-order discount in percent (blank: none), from 0 to 100 as the forms take it.
QString discountRefusal(const Record &head)
{
    const double rate = number(head, "ZDZK", 100);
    if (rate < 0 || rate > 100)
        return QStringLiteral("整单折扣%1不在0到100之间").arg(head.text("ZDZK").trimmed());
    return {};
}

// The lines' total after the whole-order discount, in cents: the forms reckon it from the rate as
// typed and send the rate to the hundredth, so the rate sent may be half a hundredth off.
struct Range {
    qint64 low, high;
    bool holds(qint64 c) const { return c >= low && c <= high; }
};
qint64 exact(const Record &head)
{
    return TextFmt::toCents(number(head, "JE") * number(head, "ZDZK", 100) / 100);
}
Range discounted(const Record &head, qsizetype lines)
{
    const double je = number(head, "JE");
    const double rate = number(head, "ZDZK", 100);
    const qint64 a = TextFmt::toCents(je * std::max(0.0, rate - 0.005) / 100);
    const qint64 b = TextFmt::toCents(je * std::min(100.0, rate + 0.005) / 100);
    const qint64 c = exact(head);
    // a client that rounds each line's share may be half a cent off on each
    const qint64 slack = lines / 2;
    return {std::min({a, b, c}) - slack, std::max({a, b, c}) + slack};
}

// Sales, purchases, their returns and the points exchange: owed is the discounted total less the
// odd amount; paid is at most what is owed (what is handed over beyond it is change); the arrears
// what paid leaves open (the exchange's form has none).
QString billRefusal(const QString &prefix, const Record &head, const QList<Record> &records)
{
    const bool exchange = prefix == QLatin1String("JF");
    if (QString why = exchange ? onlyFields(head, {"JE", "YSYFJE", "JEF", "JEZK", "JF"}, true)
                               : onlyFields(head, {"JE", "YSYFJE", "JEF", "BDQK", "JEZK"}, true);
        !why.isEmpty())
        return why;
    if (QString why = discountRefusal(head); !why.isEmpty())
        return why;
    const qint64 owed = cents(head, "YSYFJE"), odd = cents(head, "JEZK"), paid = cents(head, "JEF");
    const Range due = discounted(head, records.size() - 1);
    if (!due.holds(owed + odd))
        return QStringLiteral("应收应付金额%1不等于折后金额%2减优惠零头%3")
            .arg(money(owed), money(exact(head)), money(odd));
    if (paid > owed)
        return QStringLiteral("实收实付金额%1不能大于应收应付金额%2").arg(money(paid), money(owed));
    // (what is left open counts in the partner's balance from owed and paid; the arrears are kept
    // for the bill's print only)
    if (!exchange && head.has("BDQK") && cents(head, "BDQK") != owed - paid)
        return QStringLiteral("本单欠款%1不等于应收应付金额%2减实收实付金额%3")
            .arg(money(cents(head, "BDQK")), money(owed), money(paid));
    if (exchange) {
        double points = 0;
        for (qsizetype i = 1; i < records.size(); ++i)
            points += number(records[i], "JF");
        if (std::abs(number(head, "JF") - points) > 0.005 + 1e-9)
            return QStringLiteral("兑换积分%1不等于明细积分合计%2")
                .arg(head.text("JF").trimmed(), TextFmt::floatToStr(points));
    }
    return {};
}

// Orders: the order amount is the discounted total; the deposit travels as paid.
QString orderRefusal(const Record &head, qsizetype lines)
{
    if (QString why = onlyFields(head, {"JE", "DHJE", "JEF"}, true); !why.isEmpty())
        return why;
    if (QString why = discountRefusal(head); !why.isEmpty())
        return why;
    if (!discounted(head, lines).holds(cents(head, "DHJE")))
        return QStringLiteral("订货金额%1不等于折后金额%2").arg(money(cents(head, "DHJE")), money(exact(head)));
    return {};
}

QString sumRefusal(const Record &head, const char *field, const char *caption, qint64 lines)
{
    if (cents(head, field) == lines)
        return {};
    return QStringLiteral("%1%2不等于明细合计%3")
        .arg(QString::fromUtf8(caption), money(cents(head, field)), money(lines));
}

// A goods line's price is its list price after its own discount (an integer percent): the grid
// rounds the one it reckons to the cent, the price from the list price or the list price back
// from a price or an amount typed.
QString lineRefusal(const Record &line, int lineNo)
{
    const QString list = line.text("YDJ").trimmed(), rate = line.text("ZKB").trimmed();
    if (list.isEmpty() || rate.isEmpty())
        return {};
    const double ydj = number(line, "YDJ"), zkb = number(line, "ZKB"), dj = number(line, "DJ");
    if (std::abs(dj - ydj * zkb / 100) <= 0.005 * std::max(1.0, std::abs(zkb) / 100) + 1e-9)
        return {};
    return QStringLiteral("第%1行单价%2不等于原价%3乘折扣%4%").arg(lineNo).arg(line.text("DJ").trimmed(), list, rate);
}

QString goodsRefusal(const QString &prefix, const QList<Record> &records)
{
    const Record &head = records.first();
    for (qsizetype i = 1; i < records.size(); ++i)
        if (QString why = lineRefusal(records[i], int(i)); !why.isEmpty())
            return why;
    static const QStringList bills = {QStringLiteral("XS"), QStringLiteral("JH"), QStringLiteral("TH"),
                                      QStringLiteral("FH"), QStringLiteral("JF")};
    if (bills.contains(prefix))
        return billRefusal(prefix, head, records);
    if (prefix == QLatin1String("XD") || prefix == QLatin1String("DH"))
        return orderRefusal(head, records.size() - 1);
    // losses, overflows, assemblies and transfers move goods at their cost and owe nothing
    return onlyFields(head, {"JE"}, false);
}

QString cashRefusal(const QString &prefix, const QList<Record> &records)
{
    const Record &head = records.first();
    if (prefix == QLatin1String("SK") || prefix == QLatin1String("FK")) {
        if (QString why = onlyFields(head, {"JEF", "JEZK"}, false); !why.isEmpty())
            return why;
        return sumRefusal(head, "JEF", "实收实付金额", linesCents(records, "JE"));
    }
    if (prefix == QLatin1String("YH")) {
        if (QString why = onlyFields(head, {"JE"}, false); !why.isEmpty())
            return why;
        return sumRefusal(head, "JE", "单据金额", linesCents(records, "JE"));
    }
    // expenses and other income: what is owed and what is paid, line by line
    if (QString why = onlyFields(head, {"YSYFJE", "JEF"}, false); !why.isEmpty())
        return why;
    if (QString why = sumRefusal(head, "YSYFJE", "应收应付金额", linesCents(records, "YSYF")); !why.isEmpty())
        return why;
    return sumRefusal(head, "JEF", "实收实付金额", linesCents(records, "JE"));
}

// A card document is paid in full: its amount is what its lines cost.
QString cardRefusal(const QList<Record> &records)
{
    const Record &head = records.first();
    if (QString why = onlyFields(head, {"YSYFJE", "JEF"}, false); !why.isEmpty())
        return why;
    const qint64 lines = linesCents(records, "JE");
    if (QString why = sumRefusal(head, "YSYFJE", "应收应付金额", lines); !why.isEmpty())
        return why;
    return sumRefusal(head, "JEF", "实收实付金额", lines);
}

// A price protection is owed what its lines' new prices take off their old ones: a fall is owed by
// the supplier (sign 1), a rise to him (-1); its order amount is the quantity protected.
QString protectionRefusal(const QList<Record> &records)
{
    const Record &head = records.first();
    if (QString why = onlyFields(head, {"YSYFJE", "DHJE"}, false); !why.isEmpty())
        return why;
    qint64 difference = 0;
    double quantity = 0;
    for (qsizetype i = 1; i < records.size(); ++i) {
        const double sl = number(records[i], "SL");
        difference += TextFmt::toCents((number(records[i], "DJ") - number(records[i], "YDDJ")) * sl);
        quantity += sl;
    }
    const qint64 owed = -difference;
    if (QString why = signRefusal(head, owed >= 0 ? 1 : -1); !why.isEmpty())
        return why;
    if (cents(head, "YSYFJE") != std::llabs(owed))
        return QStringLiteral("价保差额%1不等于明细差额合计%2")
            .arg(money(cents(head, "YSYFJE")), money(std::llabs(owed)));
    if (std::abs(number(head, "DHJE") - quantity) > 0.005 + 1e-9)
        return QStringLiteral("价保数量%1不等于明细数量合计%2")
            .arg(head.text("DHJE").trimmed(), TextFmt::floatToStr(quantity));
    return {};
}

} // namespace

QString refusal(int lx, const QString &prefix, const QList<Record> &records)
{
    if (records.isEmpty())
        return {};
    if (lx == 70)
        return protectionRefusal(records);
    switch (lx) {
    case 79:
        return goodsRefusal(prefix, records);
    case 78:
        return cashRefusal(prefix, records);
    case 85:
        return cardRefusal(records);
    default:
        return {};
    }
}

} // namespace DocMoney
