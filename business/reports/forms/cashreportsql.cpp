/*
 * Builds the SQL text of the money reports as strings; no query runs here. A CashReportKind row
 * supplies what differs between the reports, and small helpers turn it into the line filter, the
 * signed sums and the column list. Main and Detail share that filter and the grouping field of
 * each tile, so a change to one usually needs the same change in the other. Typed text goes in
 * through Sql::like, ids through Sql::num or Sql::numText.
 */
#include "cashreportsql.h"

#include "reportkeys.h"
#include "sqlquote.h"

#include <QStringList>

namespace {

// Captions needs four entries in this order: category, account, amount, category hint. The expense
// report passes an empty account caption because its grids have no such column.
CashReportKind cashKind(const char *Form, const char *Caption, int Right, const char *Prefixes, bool Minus,
                        const char *Account, bool Expense, const char *Word, const char *DetailLabel,
                        const QStringList &Captions)
{
    CashReportKind k;
    k.FormName = QLatin1String(Form);
    k.Caption = QString::fromUtf8(Caption);
    k.Right = Right;
    k.Prefixes = QLatin1String(Prefixes);
    // Prefixes keeps its quotes for the IN list, while the copy loses them: "'SK','XS'" becomes
    // "SK,XS".
    k.DocPrefixes = k.Prefixes;
    k.DocPrefixes.remove(QLatin1Char('\''));
    k.Kinds = Expense ? QStringLiteral("LX='FY'") : QStringLiteral("LX IN (%1)").arg(k.Prefixes);
    k.Minus = Minus;
    k.Account = QLatin1String(Account);
    k.Expense = Expense;
    k.Word = QString::fromUtf8(Word);
    k.DetailTitle = k.Word + QStringLiteral("明细");
    k.DetailLabel = QString::fromUtf8(DetailLabel);
    k.PaperKey = k.DetailTitle + QStringLiteral("纸张");
    k.LbCaption = Captions[0];
    k.AccountCaption = Captions[1];
    k.JeCaption = Captions[2];
    k.CategoryHint = Captions[3];
    return k;
}

// The line filter with the period; Alias "A." in joined statements.
QString lines(const CashReportKind &K, int From, int To, const QString &Alias)
{
    // Lines with JE 0 are dropped except in the expense report, where an unpaid line still carries
    // a due amount. RQ stays without the alias even in joins, so only one of the joined tables may
    // have a column of that name.
    return QStringLiteral("%1%2Enabled=1 AND LEFT(%2DJID,2) IN (%3) AND RQ BETWEEN %4 AND %5")
        .arg(K.Expense ? QString() : Alias + QStringLiteral("JE<>0 AND "), Alias, K.Prefixes)
        .arg(From)
        .arg(To);
}

QString sums(const CashReportKind &K, const QString &Alias)
{
    // The sign makes the report's usual direction positive: a line with FX=-1 and JE=100 adds 100
    // to the payments, as -(-1)*100, but takes 100 off the receipts.
    const QString s = K.Minus ? QStringLiteral("-") : QString();
    if (K.Expense)
        return QStringLiteral("SUM(-%1FX*%1YSYF) YSYF,SUM(-%1FX*%1JE) JE").arg(Alias);
    return QStringLiteral("SUM(%1%2FX*%2JE) JE").arg(s, Alias);
}

QString listColumns(const CashReportKind &K)
{
    return K.Expense ? QStringLiteral("RQ,A.DJID,LBMC,CZFS,A.YSYF,A.JE,B.RYA,B.RYB")
                     : QStringLiteral("RQ,A.DJID,LBMC,%1,A.JE,B.RYA,B.RYB").arg(K.Account);
}

// For the columns MC and PY and the keyword abc this gives MC LIKE '%abc%' OR PY LIKE '%abc%'.
// There are no outer brackets, so a caller that adds an AND has to put them around the result.
QString cashLike(const QString &Keyword, const QStringList &Columns)
{
    QStringList parts;
    for (const QString &c : Columns)
        parts << QStringLiteral("%1 LIKE '%%2%'").arg(c, Sql::like(Keyword));
    return parts.join(QStringLiteral(" OR "));
}

} // namespace

// The rows are built on the first call and live until the program ends, so references to them may
// be kept. An index out of range gives the receipts; a new row also needs the bound 3 raised.
const CashReportKind &CashReportKindOf(int Index)
{
    static const CashReportKind kinds[] = {
        cashKind("SKBBForm", "收款报表", 30, "'SK','XS','FH','XD','JF','SR'", false, "RZFS", false, "收款", "收款统计",
                 {QStringLiteral("收款类型"), QStringLiteral("收款帐户"), QStringLiteral("收款金额"),
                  QStringLiteral("输入收款类型关键字")}),
        cashKind("FKBBForm", "付款报表", 33, "'FK','JH','TH','DH','FY'", true, "CZFS", false, "付款", "付款统计",
                 {QStringLiteral("付款类型"), QStringLiteral("付款帐户"), QStringLiteral("付款金额"),
                  QStringLiteral("输入付款类型关键字")}),
        cashKind(
            "FYBBForm", "费用报表", 32, "'FY'", true, "CZFS", true, "费用", "费用明细",
            {QStringLiteral("费用类型"), QString(), QStringLiteral("实付金额"), QStringLiteral("输入费用类型关键字")}),
    };
    return kinds[Index >= 0 && Index < 3 ? Index : 0];
}

namespace CashReportSql {

QString Main(const CashReportKind &K, int Tile, const Choice &C, int From, int To)
{
    // A chosen record wins over the text: its name stands in the edit too and must not act as a
    // keyword.
    const bool keyword = C.Id == 0 && !C.Keyword.isEmpty();
    if (Tile == 0)
        return QStringLiteral("SELECT %1 FROM XJYHMX A INNER JOIN DANJU B ON A.DJID=B.DJID WHERE %2 ORDER BY A.RQ "
                              "DESC,A.ID")
            .arg(listColumns(K), lines(K, From, To, QStringLiteral("A.")));
    if (Tile == 1 || Tile == 3) {
        // The category and the account are fields of the cash line itself, so the sums need no
        // join to DANJU. The outer join only adds the name, and it drops a sum whose id has no row
        // in the name table.
        const QString col = Tile == 1 ? QStringLiteral("LBID") : K.Account;
        const QString table = Tile == 1 ? QStringLiteral("ML_XJYHLB") : QStringLiteral("ML_JSZH");
        const QString inner = QStringLiteral("SELECT %1 ID,%2 FROM XJYHMX WHERE %3 GROUP BY %1")
                                  .arg(col, sums(K, QString()), lines(K, From, To, QString()));
        if (C.Id != 0)
            return QStringLiteral("SELECT MC,A.* FROM(%1)A INNER JOIN %2 B ON A.ID=B.ID WHERE A.ID=%3")
                .arg(inner, table, Sql::num(C.Id));
        if (keyword)
            return QStringLiteral("SELECT MC,A.* FROM(%1) A INNER JOIN %2 B ON A.ID=B.ID WHERE %3")
                .arg(inner, table, cashLike(C.Keyword, {"MC", "PY"}));
        return QStringLiteral("SELECT MC,A.* FROM(%1)A INNER JOIN %2 B ON A.ID=B.ID").arg(inner, table);
    }
    if (Tile < 2 || Tile > 5)
        return QString();
    // Partner, salesman and maker belong to the document, hence the join to DANJU and the grouping
    // by its field.
    const QString col = Tile == 2   ? QStringLiteral("RYAID")
                        : Tile == 4 ? QStringLiteral("RYBID")
                                    : QStringLiteral("ZDRID");
    QString inner = QStringLiteral("SELECT %1 ID,%2 FROM XJYHMX A INNER JOIN DANJU B ON A.DJID=B.DJID WHERE %3")
                        .arg(col, sums(K, QStringLiteral("A.")), lines(K, From, To, QStringLiteral("A.")));
    // A single record is filtered before the summing, on the grouping field. A group has to wait
    // for the outer statement, since its code JGBM is in the name table.
    if (C.Id != 0 && C.IsItem)
        inner += QStringLiteral(" AND %1=%2").arg(col, Sql::num(C.Id));
    inner += QStringLiteral(" GROUP BY B.") + col;
    const bool partner = Tile == 2;
    const QString table = partner ? QStringLiteral("RY_GYS") : QStringLiteral("RY_ZiYuan");
    QString sql = QStringLiteral("SELECT %1 MC,C.* FROM(%2)C INNER JOIN %3 D ON C.ID=D.ID")
                      .arg(partner ? QStringLiteral("DWMC") : QStringLiteral("XM"), inner, table);
    // A group takes in all records whose JGBM starts with its own: 0102 matches 0102 and 010205.
    // The group's own row matches as well.
    if (C.Id != 0 && !C.IsItem)
        sql += QStringLiteral(" WHERE JGBM LIKE (SELECT JGBM FROM %1 WHERE ID=%2)+'%'").arg(table, Sql::num(C.Id));
    else if (keyword)
        sql += QStringLiteral(" WHERE (%1)")
                   .arg(cashLike(C.Keyword, partner ? QStringList{"PY", "DWMC", "XM", "Phone", "ZJPhone", "D.ID"}
                                                    : QStringList{"PY", "XM", "Phone", "ZJPhone"}));
    return sql;
}

QString Detail(const CashReportKind &K, int Tile, const QString &Id, int From, int To)
{
    // The entry for tile 3 is empty because the account field depends on the report and comes from
    // K.Account.
    static const char *const conditions[] = {"", "LBID", "RYAID", "", "RYBID", "ZDRID"};
    if (Tile < 1 || Tile > 5)
        return QString();
    const QString col = Tile == 3 ? K.Account : QLatin1String(conditions[Tile]);
    // the payments report has always named the line filter twice
    const QString again = K.Minus && !K.Expense ? QStringLiteral(" AND A.Enabled=1") : QString();
    return QStringLiteral("SELECT %1 FROM XJYHMX A INNER JOIN DANJU B ON A.DJID=B.DJID WHERE %2%3 AND %4=%5 ORDER BY "
                          "A.RQ DESC,A.ID")
        .arg(listColumns(K), lines(K, From, To, QStringLiteral("A.")), again, col, Sql::numText(Id));
}

QString Lookup(const CashReportKind &K, int Tile, const QString &Text)
{
    // The category look-up is narrowed to the kinds of this report, and the brackets keep that
    // condition valid for both halves of the OR. Accounts have no such limit.
    switch (Tile) {
    case 1:
        return QStringLiteral("SELECT TOP 20 ID,MC FROM ML_XJYHLB WHERE (%1) AND %2")
            .arg(cashLike(Text, {"MC", "PY"}), K.Kinds);
    case 2:
        return ReportKeys::LookupSql(ReportKeys::Customers, Text);
    case 3:
        return QStringLiteral("SELECT TOP 20 ID,MC FROM ML_JSZH WHERE ") + cashLike(Text, {"MC", "PY"});
    case 4:
    case 5:
        return ReportKeys::LookupSql(ReportKeys::Salesmen, Text);
    default:
        return QString();
    }
}

// Follows the name columns that Main uses: DWMC for partners, XM for persons, MC for categories
// and accounts.
QString LookupField(int Tile)
{
    return Tile == 2 ? QStringLiteral("DWMC") : Tile >= 4 ? QStringLiteral("XM") : QStringLiteral("MC");
}

QString ButtonList(const CashReportKind &K, int Tile)
{
    if (Tile == 1)
        return QStringLiteral("SELECT ID,MC FROM ML_XJYHLB WHERE ") + K.Kinds;
    if (Tile == 3)
        return QStringLiteral("SELECT ID,MC FROM ML_JSZH");
    return QString();
}

QString RunTitle(const CashReportKind &K, int Tile, int From, int To)
{
    // The word ends the title because the form appends a colon and the row's name to it on a
    // drill-down. Tiles 0, 1 and 3 add no word.
    static const char *const words[] = {"", "", " 往来单位", "", " 业务", " 制单"};
    return QStringLiteral("%1查询: 日期 %2 至 %3").arg(K.Word).arg(From).arg(To) +
           QString::fromUtf8(Tile >= 0 && Tile <= 5 ? words[Tile] : "");
}

} // namespace CashReportSql
