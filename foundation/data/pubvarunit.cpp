/*
 * Holds the fixed tables and small text helpers that document forms share. The tables are parallel
 * arrays: position i in a field list, its captions, widths and flags speaks of the same column, so
 * an entry must be added or moved in all of them together. The look-up lists and line flags are
 * single process-wide objects handed out by reference, and the name look-ups search those same
 * lists. The remaining helpers turn values into display text, XML fields or list positions and
 * keep no state.
 */
#include "pubvarunit.h"

#include "gbk.h"
#include "httpcomm.h"
#include "myxml.h"
#include "textfmt.h"

namespace PubVar {

// Codes[i] belongs to Names[i], so both keep one order: XS gives 销售 and TH gives 销售退货.
const std::array<const char *, 16> DocTypeCodes::Codes = {"XS", "TH", "JH", "FH", "DB", "DH", "JF", "FK",
                                                          "SK", "SR", "FY", "YH", "ZC", "XD", "BS", "BY"};
const std::array<const char *, 16> DocTypeCodes::Names = {"销售", "销售退货", "进货", "进货退货", "调拨", "进货订货",
                                                          "积分兑换", "付款", "收款", "收入", "费用", "银行存取",
                                                          "拆装", "销售订货", "报损", "报溢"};

const std::array<const char *, 13> DocLineColumns::Fields = {"HH", "ZC_ID", "ZC_MC", "GG",  "QT",    "DW", "SL",
                                                             "YDJ", "ZKB", "DJ",    "JE", "SMEMO", "CKJ"};
const std::array<const char *, 13> DocLineColumns::Captions = {
    "行号", "代码", "品名", "规格型号", "颜色尺码", "单位", "数量", "单价", "折扣率(%)", "折后单价", "金额", "备注", "参考价"};
const std::array<int, 13> DocLineColumns::Widths = {48, 98, 89, 140, 67, 38, 70, 69, 69, 67, 79, 50, 0};
const std::array<int, 13> DocLineColumns::VisibleOn = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
// Differs from VisibleOn at positions 8 and 9 alone, ZKB and DJ; CKJ is hidden in both and has
// width 0.
const std::array<int, 13> DocLineColumns::VisibleOff = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0};
const std::array<int, 13> DocLineColumns::ReadOnly = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};

const std::array<const char *, 15> OrderLineColumns::Fields = {
    "HH", "ZC_ID", "ZC_MC", "GG", "DW", "SL", "YDJ", "ZKB", "DJ", "JE", "YFSL", "WFSL", "XFSL", "ML_ID", "CKJ"};
const std::array<const char *, 15> OrderLineColumns::CaptionsDeliver = {
    "行号", "代码", "品名", "规格型号", "单位", "数量", "单价", "折扣率(%)", "折后单价", "金额",
    "数量|已发货", "数量|未发货", "数量|本次发货", "目录ID", "参考价"};
const std::array<const char *, 15> OrderLineColumns::CaptionsReceive = {
    "行号", "代码", "品名", "规格型号", "单位", "数量", "单价", "折扣率(%)", "折后单价", "金额",
    "数量|已收货", "数量|未收货", "数量|本次收货", "目录ID", "参考价"};
const std::array<int, 15> OrderLineColumns::Widths = {48, 91, 86, 152, 35, 51, 55, 62, 57, 52, 53, 53, 53, 0, 0};
const std::array<int, 15> OrderLineColumns::VisibleOn = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0};
const std::array<int, 15> OrderLineColumns::VisibleOff = {1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0};
// Among the columns the masks show, XFSL at position 12 is the one left editable; ML_ID and CKJ
// are also 0 here but stay hidden.
const std::array<int, 15> OrderLineColumns::ReadOnly = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0};

LineFlags &Flags()
{
    // Built at the first call, so static initialisers elsewhere can use it without depending on
    // link order.
    static LineFlags f;
    return f;
}

QStringList &UnitNames()
{
    static QStringList l;
    return l;
}
IdList &AccountList()
{
    static IdList l;
    return l;
}
IdList &WarehouseList()
{
    static IdList l;
    return l;
}

QString DocTypeName(const QString &DocNo)
{
    // The first two characters decide and case matters; an unknown prefix gives an empty string.
    const QString code = DocNo.left(2);
    for (size_t i = 0; i < DocTypeCodes::Codes.size(); ++i)
        if (code == QLatin1String(DocTypeCodes::Codes[i]))
            return QString::fromUtf8(DocTypeCodes::Names[i]);
    return {};
}

quint8 LineAttrKind()
{
    // The order of the tests is the precedence: with serial numbers and colour sizes both on, the
    // result is 1.
    const LineFlags &f = Flags();
    if (f.SerialNumbersOn)
        return 1;
    if (f.ColourSizeOn)
        return 2;
    if (f.BatchExpiryOn)
        return 4;
    return 0;
}

void AddUnitName(const QString &Name)
{
    // The first spelling wins: once "Kg" is listed, "KG" is not added.
    if (!UnitNames().contains(Name, Qt::CaseInsensitive))
        UnitNames().append(Name);
}

static QString nameOf(const IdList &l, qint32 id)
{
    for (const auto &p : l)
        if (p.second == id)
            return p.first;
    return {};
}

QString AccountName(qint32 ID)
{
    return nameOf(AccountList(), ID);
}

QString WarehouseSql()
{
    return QStringLiteral("SELECT ID,MC FROM ML_CK WHERE Stop=0 AND IsMJ=1 ORDER BY MC");
}

bool LoadWarehouseList(IdList &List, bool WithAll)
{
    // Emptied before the query, so after a failure the list holds at most the 全部 entry with id 0,
    // never rows of an earlier load.
    List.clear();
    if (WithAll)
        List.append({QStringLiteral("全部"), 0});
    auto xml = QueryToXml(WarehouseSql());
    if (!xml || xml->Error)
        return false;
    for (int i = 0; i < xml->RecordCount(); ++i)
        List.append({xml->GetStr(i, QStringLiteral("MC"), QString()), xml->GetInt(i, QStringLiteral("ID"), 0)});
    return true;
}

QString WarehouseName(qint32 ID)
{
    if (WarehouseList().isEmpty())
        LoadWarehouseList(WarehouseList(), true);
    return nameOf(WarehouseList(), ID);
}

QString FixWidthText(const QString &Text, int Width)
{
    QString r = Gbk::cutBytes(Text, Width);
    // Measured again after the cut, in GBK bytes rather than characters: a text of two Chinese
    // characters uses 4 bytes, so Width 10 adds 6 spaces.
    const int used = Gbk::byteLength(r);
    if (used < Width)
        r += QString(Width - used, QLatin1Char(' '));
    return r;
}

QString GoodsLineText(const TGoods &G)
{
    const QString bar = QStringLiteral("│");
    return FixWidthText(G.TM, 13) + bar + FixWidthText(G.MC, 16) + bar + FixWidthText(G.GG, 26) + bar +
           FixWidthText(G.DW, 10);
}

QString BatchItemText(const TPH_RQ &R)
{
    return QStringLiteral("%1,%2,%3").arg(R.PH).arg(R.SCRQ).arg(R.DQRQ);
}

QString CardHolderText(const TCKInfoRec &R, const QString &CardWord)
{
    if (!R.HYKH.isEmpty())
        return R.DWMC + QLatin1Char('(') + R.HYKH + QLatin1Char(')');
    return R.DWMC + QStringLiteral("(无") + CardWord + QLatin1Char(')');
}

QString CleanXmlText(const QString &Text)
{
    QString s = Text.trimmed();
    s.replace(QLatin1Char('<'), QLatin1Char('['));
    s.replace(QLatin1Char('>'), QLatin1Char(']'));
    s.remove(QLatin1Char('\''));
    return s;
}

QString XmlField(const QString &Name, const QString &Value)
{
    // Inside CDATA an "&" stands for itself, so this branch returns before the escaping below.
    // Both arguments go into one arg call, which keeps a "%1" inside Value from being replaced.
    if (Value.contains(QLatin1Char('<')) || Value.contains(QLatin1Char('>')))
        return QStringLiteral("<%1><![CDATA[%2]]></%1>").arg(Name, Value);
    // "&" escaped so the packet stays well-formed XML; the server's parser gives it back.
    QString v = Value;
    v.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    return QLatin1Char('<') + Name + QLatin1Char('>') + v + QStringLiteral("</") + Name + QLatin1Char('>');
}

QString XmlFieldInt(const QString &Name, qint64 Value)
{
    return XmlField(Name, QString::number(Value));
}

QString XmlFieldFloat(const QString &Name, double Value)
{
    return XmlField(Name, TextFmt::formatF(Value));
}

bool InFieldList(const QString &FieldName, const QString &List, bool IgnoreCase)
{
    // The added commas make the match cover whole entries: DJ is not found in "YDJ,ZKB", because
    // ",DJ," does not occur in ",YDJ,ZKB,". Blanks around an entry count as part of it.
    QString f = QLatin1Char(',') + FieldName + QLatin1Char(',');
    QString l = QLatin1Char(',') + List + QLatin1Char(',');
    if (IgnoreCase) {
        f = f.toUpper();
        l = l.toUpper();
    }
    return l.contains(f);
}

QString LeftText(const QString &Text, int N)
{
    // QString::left returns the whole string for a negative count; the clamp makes that case empty
    // instead.
    return Text.left(qMax(0, N));
}

int CommaIndexOf(const QString &Item, const QString &CommaText)
{
    const QStringList items = ListItems(CommaText);
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(Item, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString MulFloatText(const QString &A, const QString &B)
{
    // A text that is no number counts as 0, so the product is then 0 rather than an error.
    return TextFmt::floatToStr(TextFmt::strToFloatDef(A, 0) * TextFmt::strToFloatDef(B, 0));
}

} // namespace PubVar
