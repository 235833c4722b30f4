/*
 * Turns the state of a keyword edit into SQL text without running it. LookupSql serves the
 * drop-down while the user types; Filter serves the report's own query and prefers a picked ID to
 * the typed words. Both follow the same kinds as MasterTable.
 */
#include "reportkeys.h"

#include "sqlquote.h"

namespace ReportKeys {

// Salesmen, Makers and any unlisted kind fall to the default.
QString MasterTable(int Kind)
{
    switch (Kind) {
    case Goods:
        return QStringLiteral("ML_ZCA");
    case Customers:
        return QStringLiteral("RY_GYS");
    case Branches:
        return QStringLiteral("ML_CK");
    default:
        return QStringLiteral("RY_ZiYuan");
    }
}

QString LookupSql(int Kind, const QString &Text)
{
    // k goes inside LIKE patterns and e into a plain literal. In '%%1%' only %1 is replaced, so
    // "ab" gives '%ab%'. Passing k and e in one arg call keeps a "%2" in the typed text from being
    // filled in again.
    const QString k = Sql::like(Text), e = Sql::esc(Text);
    switch (Kind) {
    case Goods:
        return QStringLiteral("SELECT TOP 20 ID,TM,MC,GG,DW FROM ML_ZCA WHERE IsMJ=1 AND Stop=0 AND (TM LIKE '%%1%' OR "
                              "TMF LIKE '%%1%' OR MC LIKE '%%1%' OR GG LIKE '%%1%' OR PY LIKE '%%1%')")
            .arg(k);
    case Customers:
        return QStringLiteral("SELECT TOP 20 ID,DWMC FROM RY_GYS WHERE Stop=0 AND IsMJ=1 AND (PY LIKE '%%1%' OR DWMC "
                              "LIKE '%%1%' OR XM LIKE '%%1%' OR Phone LIKE '%%1%' OR ZJPhone LIKE '%%1%' OR ID LIKE "
                              "'%%1%') ORDER BY DIFFERENCE('%2',PY) DESC")
            .arg(k, e);
    case Branches:
        return QStringLiteral("SELECT TOP 20 ID,MC FROM ML_CK WHERE Stop=0 AND IsMJ=1 AND (PY LIKE '%%1%' OR MC LIKE "
                              "'%%1%') ORDER BY DIFFERENCE('%2',PY) DESC")
            .arg(k, e);
    default:
        return QStringLiteral("SELECT TOP 20 ID,XM FROM RY_ZiYuan WHERE OUTQY=0 AND IsMJ=1 AND (PY LIKE '%%1%' OR XM "
                              "LIKE '%%1%' OR Phone LIKE '%%1%' OR ZJPhone LIKE '%%1%') ORDER BY DIFFERENCE('%2',PY) "
                              "DESC")
            .arg(k, e);
    }
}

QString Filter(int Kind, qint32 Id, bool IsRecord, const QString &IdColumn, const QString &Keyword,
               const QStringList &Columns)
{
    if (Id != 0 && IsRecord)
        return QStringLiteral("%1=%2").arg(IdColumn, Sql::num(Id));
    // A category takes in each row whose JGBM begins with its own. IdColumn isn't used here, so
    // the report's query must offer a JGBM column.
    if (Id != 0)
        return QStringLiteral(" JGBM LIKE (SELECT JGBM FROM %1 WHERE ID=%2)+'%'").arg(MasterTable(Kind), Sql::num(Id));
    const QString k = Keyword.trimmed();
    if (k.isEmpty() || Columns.isEmpty())
        return QString();
    QStringList parts;
    for (const QString &c : Columns)
        parts << QStringLiteral("%1 LIKE '%%2%'").arg(c, Sql::like(k));
    // "ab" over MC and GG gives (MC LIKE '%ab%' OR GG LIKE '%ab%'). The brackets keep the ORs
    // together when the caller joins the filter with AND, which it must add itself, and only for a
    // non-empty result.
    return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

} // namespace ReportKeys
