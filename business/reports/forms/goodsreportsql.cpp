/*
 * Holds the fixed values of the four goods reports and turns them, with the tile, the choice and
 * the period, into SQL text. Main() serves the tiles; Totals() and Flow() serve the steps down
 * from a row, narrowed by the condition from DimensionFilter(). Tile 0 and Totals() share
 * goodsSums(), so both add up by the same sign and Enabled rule. Nothing is executed here, and an
 * empty string means that the tile has no such query.
 */
#include "goodsreportsql.h"

#include "sqlquote.h"

#include <QStringList>

namespace {

// Tile1 needs three entries, ListCaptions four and Labels two, since they are read by index
// without a check. The third entry of Tile1 serves both as grid heading and as partner heading of
// the flow.
GoodsReportKind kind(const char *Form, const char *Caption, int Right, const char *Prefixes, const char *Docs,
                     const char *ReturnPrefix, bool Minus, bool Returns, const char *Word, const QStringList &Tile1,
                     const QStringList &ListCaptions, const QStringList &Labels, const char *WordOut,
                     const char *WordIn)
{
    GoodsReportKind k;
    k.FormName = QLatin1String(Form);
    k.Caption = QString::fromUtf8(Caption);
    k.Right = Right;
    k.Prefixes = QLatin1String(Prefixes);
    k.DocPrefixes = QLatin1String(Docs);
    k.ReturnPrefix = QLatin1String(ReturnPrefix);
    k.Minus = Minus;
    k.Returns = Returns;
    k.Word = QString::fromUtf8(Word);
    k.Tile1Caption = Tile1[0];
    k.Tile1Hint = Tile1[1];
    k.Tile1Column = Tile1[2];
    k.RyaCaption = ListCaptions[0];
    k.JeCaption = ListCaptions[1];
    k.YsyfCaption = ListCaptions[2];
    k.JefCaption = ListCaptions[3];
    k.FlowRyaCaption = Tile1[2];
    k.FlowLabel = Labels[0];
    k.TotalsLabel = Labels[1];
    // The paper key is derived from the flow label: 销售明细 gives 销售明细纸张. Changing the label
    // therefore changes the key too.
    k.PaperKey = Labels[0] + QStringLiteral("纸张");
    k.WordOut = QString::fromUtf8(WordOut);
    k.WordIn = QString::fromUtf8(WordIn);
    return k;
}

// The inner join drops sums whose ML_ID has no row in ML_ZCA.
const QString kGoodsOuter =
    QStringLiteral("SELECT A.*,B.TM,B.MC,B.GG,B.DW FROM(%1)A INNER JOIN ML_ZCA B ON A.ML_ID=B.ID");

// FX carries the direction of a line, and the minus makes outgoing goods count as positive. A sale
// of 5 with FX -1 gives 5, a return of 2 with FX 1 gives -2, and the sum is 3.
QString sign(const GoodsReportKind &K)
{
    return K.Minus ? QStringLiteral("-") : QString();
}

QString period(const GoodsReportKind &K, int From, int To, const QString &Alias = QString())
{
    // Both end dates are included. Prefixes already holds quoted values and goes in as it stands.
    // Alias is needed where DANJU is joined, because both tables have a DJID.
    return QStringLiteral("LEFT(%1DJID,2) IN (%2) AND RQ BETWEEN %3 AND %4").arg(Alias, K.Prefixes).arg(From).arg(To);
}

// The result is a bare chain of OR tests, so callers put it in brackets; otherwise an OR would
// bypass the conditions before it. Callers also leave it out for an empty keyword.
QString goodsLike(const QString &Keyword, const QStringList &Columns)
{
    QStringList parts;
    const QString k = Sql::like(Keyword);
    for (const QString &c : Columns)
        parts << QStringLiteral("%1 LIKE '%%2%'").arg(c, k);
    return parts.join(QStringLiteral(" OR "));
}

// The goods sums of tile 0 and of the goods totals: Where is the inner condition after the period.
QString goodsSums(const GoodsReportKind &K, const QString &Lead, const QString &Extra, int From, int To)
{
    const QString s = sign(K);
    // Lead has to end with AND and Extra has to begin with it, or be empty. The four values go in
    // with one arg() call, which does not scan inserted text again: a keyword of 1 makes '%1%',
    // which a later arg() would take for a marker.
    return QStringLiteral("SELECT ML_ID,SUM(%1FX*SL) SL,SUM(%1FX*JE) JE FROM ZC_SF WHERE %2%3%4 GROUP BY ML_ID")
        .arg(s, Lead, period(K, From, To), Extra);
}

} // namespace

const GoodsReportKind &GoodsReportKindOf(int Index)
{
    // The quoted prefixes go into SQL, while the unquoted list after them is the one handed to
    // ShowDocument(). The table is built on the first call and lives until the program ends, so
    // references to its entries stay valid.
    static const GoodsReportKind kinds[] = {
        kind("XSBBForm", "销售报表", 26, "'XS','TH'", "XS,TH", "TH", true, false, "销售",
             {QStringLiteral("按客户"), QStringLiteral("输入客户信息关键字"), QStringLiteral("客户")},
             {QStringLiteral("客户名称"), QStringLiteral("销售金额"), QStringLiteral("应收金额"),
              QStringLiteral("实收金额")},
             {QStringLiteral("销售明细"), QStringLiteral("销售统计")}, "销售", "退货"),
        kind("JHBBForm", "进货报表", 27, "'JH','FH'", "JH,FH", "FH", false, false, "进货",
             {QStringLiteral("按供应商"), QStringLiteral("输入供应商关键字"), QStringLiteral("供应商")},
             {QStringLiteral("供应商名称"), QStringLiteral("进货金额"), QStringLiteral("应付金额"),
              QStringLiteral("实付金额")},
             {QStringLiteral("进货明细"), QStringLiteral("进货统计")}, "退货", "进货"),
        kind("XSTHBBForm", "销售退货报表", 28, "'TH'", "TH", "", false, true, "退货",
             {QStringLiteral("按客户"), QStringLiteral("输入客户关键字"), QStringLiteral("客户")},
             {QStringLiteral("客户名称"), QStringLiteral("退货金额"), QStringLiteral("应付金额"),
              QStringLiteral("实付金额")},
             {QStringLiteral("销售退货明细"), QStringLiteral("销售退货统计")}, "退货", "退货"),
        kind("JHTHBBForm", "进货退货报表", 29, "'FH'", "FH", "", true, true, "退货",
             {QStringLiteral("按供应商"), QStringLiteral("输入供应商关键字"), QStringLiteral("供应商")},
             {QStringLiteral("供应商名称"), QStringLiteral("退货金额"), QStringLiteral("应收金额"),
              QStringLiteral("实收金额")},
             {QStringLiteral("进货退货明细"), QStringLiteral("进货退货统计")}, "退货", "退货"),
    };
    // An index outside 0 to 3 yields the first entry.
    return kinds[Index >= 0 && Index < 4 ? Index : 0];
}

namespace GoodsReportSql {

QString Main(const GoodsReportKind &K, int Tile, const Choice &C, int From, int To, bool ZeroPrice)
{
    const QString s = sign(K);
    // At most one of the three is true. A picked record or category has a non-zero Id and takes
    // precedence over the text in the box.
    const bool item = C.Id != 0 && C.IsItem;
    const bool category = C.Id != 0 && !C.IsItem;
    const bool keyword = C.Id == 0 && !C.Keyword.isEmpty();
    if (Tile == 0) {
        QString lead =
            ZeroPrice && !K.Returns ? QStringLiteral("DJ=0 AND Enabled=1 AND ") : QStringLiteral("Enabled=1 AND ");
        if (item)
            lead += QStringLiteral("ML_ID=%1 AND ").arg(Sql::num(C.Id));
        const QString extra =
            keyword ? QStringLiteral(" AND (%1)").arg(goodsLike(C.Keyword, {"ZC_ID", "ZC_MC", "GG"})) : QString();
        QString sql = kGoodsOuter.arg(goodsSums(K, lead, extra, From, To));
        // JGBM is matched by its beginning, so a category brings in those below it: 01 also finds
        // 0102 and 010203.
        if (category)
            sql += QStringLiteral(" WHERE JGBM LIKE (SELECT JGBM FROM ML_ZCA WHERE ID=%1)+'%'").arg(Sql::num(C.Id));
        return sql;
    }
    if (Tile == 5) {
        // There is no test on Enabled, so reversed documents are listed too and markDocumentRow()
        // labels them. The amounts come unsigned by FX.
        QString sql = K.Returns
                          ? QStringLiteral("SELECT RQA,DJID,RYA,JE,YSYFJE,JEF,RYB,ZY,ZDZK,JEZK,JSZH,Enabled,RYAID "
                                           "FROM DANJU WHERE LEFT(DJID,2) IN (%1) AND RQA BETWEEN %2 AND %3")
                          : QStringLiteral("SELECT RQA,DJID,RYA,JE,YSYFJE,JEF,DDBH,RYB,ZY,ZDZK,JEZK,JSZH,Enabled,"
                                           "RYAID FROM DANJU WHERE LEFT(DJID,2) IN (%1) AND RQA BETWEEN %2 AND %3");
        sql = sql.arg(K.Prefixes).arg(From).arg(To);
        if (!C.Keyword.isEmpty())
            sql += QStringLiteral(" AND (%1)").arg(goodsLike(C.Keyword, {"RYA", "DJID"}));
        return sql + QStringLiteral(" ORDER BY RQA DESC,CreateDT DESC");
    }
    // Tiles 0 and 5 have returned by now, so 1 to 4 go on and other numbers get an empty query.
    if (Tile < 1 || Tile > 5)
        return QString();
    QString inner;
    if (Tile == 4) {
        // The branch id is on the movement line itself, so this tile needs no join to DANJU.
        inner = QStringLiteral("SELECT CKID ID,SUM(%1FX*SL) SL,SUM(%1FX*JE) JE FROM ZC_SF WHERE Enabled=1 AND %2")
                    .arg(s, period(K, From, To));
        if (item)
            inner += QStringLiteral(" AND CKID=%1").arg(Sql::num(C.Id));
        inner += QStringLiteral(" GROUP BY CKID");
    } else {
        // Partner, salesman and maker ids are read through the joined document. DimensionFilter()
        // uses the same columns for the same tiles, and the two must agree or a row would open the
        // goods of another.
        const QString col = Tile == 1   ? QStringLiteral("RYAID")
                            : Tile == 2 ? QStringLiteral("RYBID")
                                        : QStringLiteral("ZDRID");
        inner =
            QStringLiteral("SELECT %1 ID,SUM(%2A.FX*A.SL) SL,SUM(%2A.FX*A.JE) JE FROM ZC_SF A INNER JOIN DANJU B ON "
                           "A.DJID=B.DJID WHERE A.Enabled=1 AND %3")
                .arg(col, s, period(K, From, To, QStringLiteral("A.")));
        if (item)
            inner += QStringLiteral(" AND %1=%2").arg(col, Sql::num(C.Id));
        inner += QStringLiteral(" GROUP BY B.") + col;
    }
    QString outer, table;
    QStringList columns;
    // Each branch returns the name as MC beside ID, SL and JE, which lets one grid show the four
    // tiles.
    if (Tile == 1) {
        outer = QStringLiteral("SELECT DWMC MC,C.* FROM(%1)C INNER JOIN RY_GYS D ON C.ID=D.ID");
        table = QStringLiteral("RY_GYS");
        // ID needs its prefix here, because the summed subquery C has an ID as well.
        columns = QStringList{"PY", "DWMC", "XM", "Phone", "ZJPhone", "D.ID"};
    } else if (Tile == 4) {
        outer = QStringLiteral("SELECT MC,C.* FROM(%1)C INNER JOIN ML_CK D ON C.ID=D.ID");
        table = QStringLiteral("ML_CK");
        columns = QStringList{"PY", "MC", "Phone", "Adress"};
    } else {
        outer = QStringLiteral("SELECT XM MC,C.* FROM(%1)C INNER JOIN RY_ZiYuan D ON C.ID=D.ID");
        table = QStringLiteral("RY_ZiYuan");
        columns = QStringList{"PY", "XM", "Phone", "ZJPhone"};
    }
    QString sql = outer.arg(inner);
    // The condition applies to rows already summed, so it selects whole groups and does not alter
    // their figures.
    if (keyword)
        sql += QStringLiteral(" WHERE (%1)").arg(goodsLike(C.Keyword, columns));
    else if (category)
        sql += QStringLiteral(" WHERE JGBM LIKE (SELECT JGBM FROM %1 WHERE ID=%2)+'%'").arg(table, Sql::num(C.Id));
    return sql;
}

QString DimensionFilter(int Tile, const QString &DimId)
{
    const QString id = Sql::numText(DimId);
    switch (Tile) {
    case 1:
        return QStringLiteral("DJID IN (SELECT DJID FROM DANJU WHERE RYAID=%1)").arg(id);
    case 2:
        return QStringLiteral("DJID IN (SELECT DJID FROM DANJU WHERE RYBID=%1)").arg(id);
    case 3:
        return QStringLiteral("DJID IN (SELECT DJID FROM DANJU WHERE ZDRID=%1)").arg(id);
    case 4:
        return QStringLiteral("CKID=%1").arg(id);
    default:
        return QString();
    }
}

QString Totals(const GoodsReportKind &K, int Tile, const QString &DimId, int From, int To)
{
    const QString filter = DimensionFilter(Tile, DimId);
    // Without this test the query would end in a bare AND.
    if (filter.isEmpty())
        return QString();
    return kGoodsOuter.arg(goodsSums(K, QStringLiteral("Enabled=1 AND "), QStringLiteral(" AND ") + filter, From, To));
}

QString Flow(const GoodsReportKind &K, const QString &GoodsId, const QString &Filter, int From, int To)
{
    const QString s = sign(K);
    // The return reports list quantity and amount as stored; the others apply FX. In the purchase
    // report a line with FX -1 and SL 4 shows -4. FX itself is selected unchanged, since
    // markFlowRow() reads the direction from it.
    const QString figures = K.Returns ? QStringLiteral("SL,DJ,JE") : QStringLiteral("%1FX*SL SL,DJ,%1FX*JE JE").arg(s);
    // RYA comes from a subquery and not a join, so a line without a matching document stays in the
    // list with an empty partner.
    QString sql = QStringLiteral("SELECT RQ,DJID,ZC_MC,ZC_ID,GG,DW,%1,FX,RYA=(SELECT RYA FROM DANJU WHERE "
                                 "DJID=A.DJID) FROM ZC_SF A WHERE Enabled=1 AND %2 AND ML_ID=%3")
                      .arg(figures, period(K, From, To), Sql::numText(GoodsId));
    if (!Filter.isEmpty())
        sql += QStringLiteral(" AND ") + Filter;
    return sql;
}

QString RunTitle(const GoodsReportKind &K, int Tile, int From, int To)
{
    static const char *const words[] = {"", "往来单位", "业务", "制单", "分店", "单据"};
    QString t = QStringLiteral("%1查询: 日期 %2 至 %3").arg(K.Word).arg(From).arg(To);
    // Tile 0 gets no suffix; tile 4, for instance, adds a blank and 分店.
    if (Tile >= 1 && Tile <= 5)
        t += QLatin1Char(' ') + QString::fromUtf8(words[Tile]);
    return t;
}

} // namespace GoodsReportSql
