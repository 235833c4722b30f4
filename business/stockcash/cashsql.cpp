/*
 * Composes the SQL text for the cash documents: category and account look-ups, departments,
 * document lines, headers and the paged-by-date list. Nothing is executed here; each function
 * returns a statement for the caller to run. The layout of the CashKind decides which fields are
 * selected, and values pass through the Sql helpers before they enter the text.
 */
#include "cashsql.h"

#include "cashkinds.h"
#include "sqlquote.h"

namespace CashSql {

// Inserts the starting names only while the kind has no category at all, so a single remaining row
// stops deleted ones from returning. Needs a kind with seed names, since T-SQL rejects an empty
// BEGIN END block.
QString SeedCategories(const CashKind &Kind)
{
    const QString k = Sql::esc(Kind.CategoryKind);
    QString s = QStringLiteral("IF NOT EXISTS(SELECT * FROM ML_XJYHLB WHERE LX='%1') BEGIN").arg(k);
    for (const QString &name : Kind.SeedNames)
        s += QStringLiteral(" INSERT ML_XJYHLB(MC,LX) VALUES('%1','%2')").arg(Sql::esc(name), k);
    return s + QStringLiteral(" END");
}

QString CategoryLookup(const QString &Text, const QString &CategoryKind)
{
    const QString t = Sql::like(Text);
    // In '%%1%' the outer percent signs are SQL wildcards around the marker %1, so "ab" becomes
    // '%ab%'. The brackets make LX apply to both the MC and the PY match.
    return QStringLiteral("SELECT TOP 20 ID,MC FROM ML_XJYHLB WHERE (MC LIKE '%%1%' OR PY LIKE '%%1%') AND LX='%2'")
        .arg(t, Sql::esc(CategoryKind));
}

QString AccountLookup(const QString &Text)
{
    return QStringLiteral("SELECT TOP 20 ID,MC FROM ML_JSZH WHERE MC LIKE '%%1%' OR PY LIKE '%%1%'")
        .arg(Sql::like(Text));
}

QString DepartmentLookup(const QString &Text)
{
    // DIFFERENCE rates how alike two strings sound from 0 to 4, so DESC puts the closest PY first.
    // It takes the text escaped as a plain value, not as a LIKE pattern.
    return QStringLiteral("SELECT TOP 20 ID,XM FROM RY_ZiYuan WHERE OUTQY=0 AND IsMJ=0 AND (PY LIKE '%%1%' OR XM LIKE "
                          "'%%1%') ORDER BY DIFFERENCE('%2',PY) DESC")
        .arg(Sql::like(Text), Sql::esc(Text));
}

QString DepartmentTree()
{
    return QStringLiteral("SELECT ID,PID,XM FROM RY_ZiYuan WHERE OUTQY=0 AND IsMJ=0 ORDER BY JGBM");
}

QString CategoryId(const QString &Name, const QString &CategoryKind)
{
    return QStringLiteral("SELECT ID FROM ML_XJYHLB WHERE MC='%1' AND LX='%2'")
        .arg(Sql::esc(Name), Sql::esc(CategoryKind));
}

// Returns one id either way, from the existing row or from the new one. The single arg() fills all
// three %1 markers, and @@IDENTITY has to stay in the same batch as the INSERT.
QString FindOrCreateAccount(const QString &Name)
{
    return QStringLiteral("IF EXISTS(SELECT * FROM ML_JSZH WHERE MC='%1') SELECT ID FROM ML_JSZH WHERE MC='%1' ELSE "
                          "BEGIN INSERT ML_JSZH(MC) VALUES('%1') SELECT @@IDENTITY END")
        .arg(Sql::esc(Name));
}

QString Lines(const CashKind &Kind, const QString &DocNo)
{
    QString fields;
    // A new layout needs its own case here and in the two functions below; otherwise fields stays
    // empty and the SELECT is invalid.
    switch (Kind.Layout) {
    case CashKind::Lines::Money:
        fields = QStringLiteral("LBMC,%1,JE,BZ").arg(Kind.AccountId);
        break;
    case CashKind::Lines::DueAndPaid:
        fields = QStringLiteral("LBMC,%1,YSYF,JE,BZ").arg(Kind.AccountId);
        break;
    case CashKind::Lines::Transfer:
        fields = QStringLiteral("CZFS,RZFS,JE,BZ");
        break;
    }
    return QStringLiteral("SELECT %1 FROM XJYHMX WHERE DJID='%2'").arg(fields, Sql::esc(DocNo));
}

QString ViewHeader(const CashKind &Kind, const QString &DocNo)
{
    QString fields;
    switch (Kind.Layout) {
    // JEZK is read only for this layout, whose kinds are the ones that set Discount.
    case CashKind::Lines::Money:
        fields = QStringLiteral("RYA,RYAID,RYB,RQA,ZY,JEZK,Enabled");
        break;
    case CashKind::Lines::DueAndPaid:
        fields = QStringLiteral("RYA,RYAID,RYB,RQA,ZY,Enabled");
        break;
    case CashKind::Lines::Transfer:
        fields = QStringLiteral("RYD,RYDID,RYB,RQA,ZY,Enabled");
        break;
    }
    return QStringLiteral("SELECT %1 FROM DANJU WHERE DJID='%2'").arg(fields, Sql::esc(DocNo));
}

QString List(const CashKind &Kind, int From, int To, const QString &Keyword)
{
    QString fields, match;
    // The fields must include the one the kind names in ListAmount: JEF, YSYFJE or JE.
    switch (Kind.Layout) {
    case CashKind::Lines::Money:
        fields = QStringLiteral("RQA,DJID,RYA,JEF,RYB,ZY,Enabled,RYAID");
        match = QStringLiteral("RYA LIKE '%%1%' OR RYB LIKE '%%1%' OR DJID LIKE '%%1%'");
        break;
    case CashKind::Lines::DueAndPaid:
        fields = QStringLiteral("RQA,DJID,RYA,YSYFJE,JEF,RYB,ZY,Enabled,RYAID");
        match = QStringLiteral("RYA LIKE '%%1%' OR RYB LIKE '%%1%' OR DJID LIKE '%%1%'");
        break;
    case CashKind::Lines::Transfer:
        fields = QStringLiteral("RQA,DJID,RYD,JE,RYB,ZY,Enabled");
        match = QStringLiteral("RYB LIKE '%%1%' OR DJID LIKE '%%1%' OR RYD LIKE '%%1%'");
        break;
    }
    // '%2%' is the marker %2 plus one wildcard, so SK gives 'SK%' and matches the start of the
    // number only. BETWEEN includes both end dates.
    QString s = QStringLiteral("SELECT %1 FROM DANJU WHERE DJID LIKE '%2%' AND RQA BETWEEN %3 AND %4")
                    .arg(fields, Sql::like(Kind.Frame.Prefix), Sql::num(From), Sql::num(To));
    // The brackets keep the OR terms from bypassing the prefix and date conditions. The keyword is
    // filled in before joining, so a percent sign in it is not taken for a marker.
    if (!Keyword.isEmpty())
        s += QStringLiteral(" AND (") + match.arg(Sql::like(Keyword)) + u')';
    return s + QStringLiteral(" ORDER BY RQA DESC,CreateDT DESC");
}

} // namespace CashSql
