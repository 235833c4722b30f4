/*
 * Builds the SQL texts, line checks and packets for stored-value cards as plain functions that
 * neither run a query nor touch a form. Before a save the filled lines belong through CheckTopUp
 * or CheckUse first, since Packet checks nothing itself. Balances and reports read the movements
 * in FCXM_SF, where FX gives the direction, and find holder, salesman or maker through the
 * matching DANJU row. The sums and their detail share reportKey, so a sum row opens the movements
 * of the same person.
 */
#include "cardrules.h"

#include "docpacket.h"
#include "pubvarunit.h"
#include "sqlquote.h"

#include <QStringList>

using namespace PubVar;

namespace CardRules {

double CashQuantity(double SL, double KYSL)
{
    // With 5 used and 3 available, 2 go to cash; with 2 used and 3 available the difference is -1
    // and the result 0. A negative balance raises the cash part: 3 used at -2 gives 5.
    const double d = SL - KYSL;
    return d > 0 ? d : 0;
}

double CashAmount(double SL, double KYSL, double DJ)
{
    // With 5 used, 3 available and a price of 10, the cash amount is 2 * 10 = 20.
    return CashQuantity(SL, KYSL) * DJ;
}

QString ItemBalanceSql(int ItemId, int HolderId)
{
    // FX adds or subtracts each quantity and Enabled 0 cancels it: a top-up of 10 and a use of 4
    // leave 6. Without a movement SUM returns NULL, not 0, so the reader must expect a blank.
    return QStringLiteral("SELECT SUM(FX*SL*Enabled) FROM FCXM_SF WHERE ML_ID=%1 AND DJID IN (SELECT DJID FROM DANJU "
                          "WHERE RYAID=%2)")
        .arg(ItemId)
        .arg(HolderId);
}

QString HolderLookupSql(const QString &Text)
{
    // The leading wildcard lets the text match anywhere in a field, and one matching field is
    // enough.
    const QString l = QStringLiteral(" LIKE '%") + Sql::like(Text) + QStringLiteral("%'");
    QStringList any;
    for (const char *f : {"PY", "DWMC", "XM", "Phone", "ZJPhone", "HYKH", "CPH"})
        any << QLatin1String(f) + l;
    // DIFFERENCE rates how alike the text and PY sound, from 0 to 4. As TOP 20 applies after the
    // sort, this rating decides which rows survive when more match. CPH stands in for the card
    // only where HYKH is NULL.
    return QStringLiteral("SELECT TOP 20 ID,DWMC,HYKH=ISNULL(HYKH,CPH) FROM RY_GYS WHERE Stop=0 AND IsMJ=1 AND (") +
           any.join(QStringLiteral(" OR ")) + QStringLiteral(") ORDER BY DIFFERENCE('") + Sql::esc(Text) +
           QStringLiteral("',PY) DESC");
}

QString ScanCardSql(const QString &Code)
{
    // Unlike the typed look-up this wants the exact card number, has no row limit and does not
    // filter on Stop, so a stopped holder is still found.
    return QStringLiteral("SELECT ID,DWMC,HYKH=ISNULL(HYKH,CPH) FROM RY_GYS WHERE IsMJ=1 AND HYKH ='%1'")
        .arg(Sql::esc(Code));
}

QString ItemLookupSql(const QString &Text, bool WithPrice)
{
    const QString l = Sql::like(Text);
    // Without the price %1 becomes empty and the DJ column is missing from the answer, so a caller
    // must not read it then.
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
        // Appended after the prefix and dates were filled in, so a percent sign with a digit in
        // the keyword is not taken for one of their places. One arg() fills all three %1.
        s += QStringLiteral(" AND (RYA LIKE '%%1%' OR RYB LIKE '%%1%' OR DJID LIKE '%%1%')").arg(l);
    }
    // Newest date first; CreateDT orders the documents of one day.
    return s + QStringLiteral(" ORDER BY RQA DESC,CreateDT DESC");
}

QString HolderText(const QString &Name, const QString &Card, const QString &KeyCaption)
{
    // Name A with card 88 gives A(88); without a card and with the caption 卡号 it gives A(无卡号).
    return Card.isEmpty() ? Name + QStringLiteral("(无") + KeyCaption + u')' : Name + u'(' + Card + u')';
}

QString ReversalNote(const QString &Memo, const QString &Amount)
{
    // Both values go in with one arg() call, so a %2 typed in the memo stays text instead of
    // swallowing the amount.
    return QStringLiteral("摘要:%1，发生额:%2").arg(Memo, Amount);
}

namespace {
// Quantities come out signed by FX, so a use shows as negative. The LEFT JOIN keeps a movement
// without a document row, with RYA then NULL.
const QString kMovements = QStringLiteral(
    "SELECT A.RQA,A.MC,DW,LB=CASE A.FX WHEN 1 THEN '充值' ELSE '使用' END,SL=SL*A.FX,A.JE,A.DJID,B.RYA FROM FCXM_SF A "
    "LEFT JOIN DANJU B ON A.DJID=B.DJID WHERE A.Enabled=1 AND A.RQA BETWEEN %1 AND %2");

QString reportKey(int Mode)
{
    return Mode == 2 ? QStringLiteral("B.RYBID") : Mode == 3 ? QStringLiteral("B.ZDRID") : QStringLiteral("B.RYAID");
}
} // namespace

QString ReportMovementsSql(int From, int To)
{
    return kMovements.arg(From).arg(To) + QStringLiteral(" ORDER BY A.RQA DESC,A.ML_ID");
}

// Mode must be 1 to 3. The inner query adds up movements per key; the outer one joins the name
// from RY_GYS for holders or RY_ZiYuan for staff, whose rows carry the fields the filters need.
QString ReportSumsSql(int Mode, int From, int To, int Tag, bool Item, const QString &Text)
{
    const QString key = reportKey(Mode);
    const bool holders = Mode == 1;
    QString inner =
        QStringLiteral("SELECT %1 ID,SUM(A.FX*A.JE) JE,SUM(dbo.MYFX(A.FX,1)*A.SL) CZSL,SUM(-dbo.MYFX(A.FX,-1)*A.SL) "
                       "XFSL FROM FCXM_SF A INNER JOIN DANJU B ON A.DJID=B.DJID WHERE A.Enabled=1 AND "
                       "LEFT(A.DJID,2) IN ('CK','KX') AND A.RQA BETWEEN %2 AND %3")
            .arg(key)
            .arg(From)
            .arg(To);
    QString filter;
    // A single person is filtered before grouping, so only that person's movements are added up.
    if (Tag != 0 && Item) {
        inner += QStringLiteral(" AND %1=%2").arg(key).arg(Tag);
    } else if (Tag != 0) {
        // A subtree is every row whose JGBM starts with the category's own code, the category
        // included.
        filter = QStringLiteral(" WHERE JGBM LIKE (SELECT JGBM FROM %1 WHERE ID=%2)+'%'")
                     .arg(holders ? QStringLiteral("RY_GYS") : QStringLiteral("RY_ZiYuan"))
                     .arg(Tag);
    } else if (!Text.trimmed().isEmpty()) {
        const QString l = QStringLiteral(" LIKE '%") + Sql::like(Text.trimmed()) + QStringLiteral("%'");
        QStringList any;
        // D.ID needs its prefix because the sums in C also have an ID column.
        const QStringList fields = holders ? QStringList{"PY", "DWMC", "XM", "Phone", "ZJPhone", "D.ID"}
                                           : QStringList{"PY", "XM", "Phone", "ZJPhone"};
        for (const QString &f : fields)
            any << f + l;
        filter = QStringLiteral(" WHERE (") + any.join(QStringLiteral(" OR ")) + u')';
    }
    inner += QStringLiteral(" GROUP BY ") + key;
    // The filter is added after arg() has run, so a percent sign in the typed text cannot be taken
    // for a placeholder.
    return (holders ? QStringLiteral("SELECT DWMC MC,C.* FROM(%1)C INNER JOIN RY_GYS D ON C.ID=D.ID")
                    : QStringLiteral("SELECT XM MC,C.* FROM(%1)C INNER JOIN RY_ZiYuan D ON C.ID=D.ID"))
               .arg(inner) +
           filter;
}

QString ReportDetailSql(int Mode, int From, int To, const QString &Id)
{
    bool ok = false;
    const qint64 id = Id.trimmed().toLongLong(&ok);
    // An Id that is no whole number becomes 0 rather than reaching the SQL as text.
    return kMovements.arg(From).arg(To) + QStringLiteral(" AND %1=%2").arg(reportKey(Mode), Sql::num(ok ? id : 0)) +
           QStringLiteral(" ORDER BY A.RQA DESC,A.ML_ID");
}

namespace {
bool positive(const QString &Text)
{
    // Blank text, text that is no number, zero and negative values all fail here.
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    return ok && v > 0;
}
bool picked(const EntryLine &L)
{
    return L.ItemId.trimmed().toLongLong() > 0;
}
} // namespace

Refusal CheckTopUp(const QList<EntryLine> &Lines)
{
    if (Lines.isEmpty())
        return {0, {}, QStringLiteral("请输入充值数据")};
    for (const EntryLine &l : Lines)
        if (!picked(l))
            return {l.Row, QStringLiteral("MC"), QStringLiteral("请输入充值数据")};
    // A blank may be in either column, so this refusal points at the grid (Row 0); the next loop
    // can name the SL cell.
    for (const EntryLine &l : Lines)
        if (l.SL.trimmed().isEmpty() || l.JE.trimmed().isEmpty())
            return {0, {}, QStringLiteral("请将充值数量,充值金额输入完整!")};
    for (const EntryLine &l : Lines)
        if (!positive(l.SL))
            return {l.Row, QStringLiteral("SL"), QStringLiteral("请将充值数量,充值金额输入完整!")};
    return {};
}

Refusal CheckUse(const QList<EntryLine> &Lines)
{
    if (Lines.isEmpty())
        return {0, {}, QStringLiteral("请输入消费项目及数据")};
    for (const EntryLine &l : Lines)
        if (!picked(l))
            return {l.Row, QStringLiteral("MC"), QStringLiteral("请输入消费项目及数据")};
    for (const EntryLine &l : Lines)
        if (!positive(l.SL))
            return {l.Row, QStringLiteral("SL"), QStringLiteral("请输入消费数量!")};
    // Only the error text blocks; a blank balance passes and counts as 0.
    for (const EntryLine &l : Lines)
        if (l.KYSL == BalanceFailed)
            return {l.Row, QStringLiteral("KYSL"), BalanceFailed};
    // Each line is measured against the whole balance, so a repeated item would spend it twice:
    // with 5 available, two lines of 4 would show no cash part although 3 are beyond it.
    QStringList seen;
    for (const EntryLine &l : Lines) {
        if (seen.contains(l.ItemId.trimmed()))
            return {l.Row, QStringLiteral("MC"), QStringLiteral("消费项目不能重复输入!")};
        seen << l.ItemId.trimmed();
    }
    return {};
}

QString Packet(bool Use, const Header &H, const QList<Line> &Lines)
{
    // Lines of 100 and 50 give 150, which goes into both YSYFJE and JEF.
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
    // The header carries 1 for a use as well, matching HeaderFX in both card kinds.
    s += XmlFieldInt(QStringLiteral("FX"), 1);
    s += QStringLiteral("</REC>");
    // The first REC is the header and each following one a line, told apart by position, so the
    // header must stay in front.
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
