#include "stockreport.h"

#include "stockcost.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace StockReport {

namespace {

const char kObjects[] = R"SQL(
DROP VIEW IF EXISTS HPSFMLView;
CREATE VIEW HPSFMLView AS SELECT ROW_NUMBER() OVER (ORDER BY ID) AS XH, ID, TM, MC, GG, DW, JGBM, PY FROM ML_ZCA WHERE IsMJ = 1;
CREATE INDEX IF NOT EXISTS ZC_SF_Report ON ZC_SF(ML_ID,CKID,RQ,FX,SL,CKJ);
CREATE INDEX IF NOT EXISTS ZC_SF_Line ON ZC_SF(DJID,CKID,ML_ID);
)SQL";

// The eight sums of 8.114 over the rows of ?1..?3 (begin, end, branch; branch 0: all).
const char kSums[] = "SUM(CASE WHEN RQ<?1 THEN FX*SL END),SUM(CASE WHEN RQ<?1 THEN FX*SL*CKJ END),"
                     "SUM(CASE WHEN FX=1 AND RQ BETWEEN ?1 AND ?2 THEN FX*SL END),"
                     "SUM(CASE WHEN FX=1 AND RQ BETWEEN ?1 AND ?2 THEN FX*SL*CKJ END),"
                     "SUM(CASE WHEN FX=-1 AND RQ BETWEEN ?1 AND ?2 THEN -FX*SL END),"
                     "SUM(CASE WHEN FX=-1 AND RQ BETWEEN ?1 AND ?2 THEN -FX*SL*CKJ END),"
                     "SUM(CASE WHEN RQ<=?2 THEN FX*SL END),SUM(CASE WHEN RQ<=?2 THEN FX*SL*CKJ END)";

const QStringList &columns()
{
    static const QStringList c = {QStringLiteral("ID"),  QStringLiteral("TM"),  QStringLiteral("MC"),
                                  QStringLiteral("GG"),  QStringLiteral("DW"),  QStringLiteral("SL0"),
                                  QStringLiteral("JE0"), QStringLiteral("SL1"), QStringLiteral("JE1"),
                                  QStringLiteral("SL2"), QStringLiteral("JE2"), QStringLiteral("SL3"),
                                  QStringLiteral("JE3")};
    return c;
}

struct Args {
    QVariantList positional;
    QVariantMap named;
    QVariant at(int i, const char *name) const
    {
        return positional.size() > i ? positional[i] : named.value(QLatin1String(name));
    }
    qint64 num(int i, const char *name) const { return at(i, name).toLongLong(); }
};

tsql::ExecResult failed(const QString &why)
{
    tsql::ExecResult r;
    r.ok = false;
    r.error = why;
    return r;
}

bool nonZero(const QVariant &v)
{
    return !v.isNull() && std::abs(v.toDouble()) > 1e-9;
}

// Every non-empty row: one of SL0, SL1, SL2, JE0, JE1, JE3 is not 0 (SL3 and JE2 are not tested).
bool isEmptyRow(const QVariantList &row)
{
    for (int i : {5, 7, 9, 6, 8, 12})
        if (nonZero(row.value(i)))
            return false;
    return true;
}

// Goods rows (ID,TM,MC,GG,DW) joined with their sums; sumsWhere limits the movement rows read.
tsql::ExecResult report(tsql::Engine &e, const QList<QVariantList> &goods, qint64 begin, qint64 end, qint64 branch,
                        bool hide, bool wholeList, bool valueAtNewCost)
{
    tsql::ExecResult out;
    tsql::ResultSet set;
    set.columns = columns();
    QHash<qint64, QVariantList> sums;
    if (!goods.isEmpty()) {
        QString where = branch != 0 ? QStringLiteral(" WHERE CKID=?3") : QStringLiteral(" WHERE ?3=0");
        if (!wholeList) {
            QStringList ids;
            for (const QVariantList &g : goods)
                ids << QString::number(g.value(0).toLongLong());
            where += QStringLiteral(" AND ML_ID IN (%1)").arg(ids.join(u','));
        }
        const tsql::ExecResult r =
            e.execNative(QStringLiteral("SELECT ML_ID,%1 FROM ZC_SF%2 GROUP BY ML_ID").arg(QLatin1String(kSums), where),
                         {begin, end, branch});
        if (!r.ok)
            return failed(r.error);
        for (const QVariantList &row : r.sets.value(0).rows)
            sums.insert(row.value(0).toLongLong(), row.mid(1));
    }
    for (const QVariantList &g : goods) {
        const qint64 id = g.value(0).toLongLong();
        QVariantList row = g.mid(0, 5);
        const QVariantList s = sums.value(id, QVariantList(8));
        row << s;
        while (row.size() < 13)
            row << QVariant();
        if (valueAtNewCost)
            row[12] = StockCost::stockValue(e, id, branch, end);
        if (hide && isEmptyRow(row))
            continue;
        set.rows << row;
    }
    out.sets << set;
    return out;
}

QList<QVariantList> goodsRows(tsql::Engine &e, const QString &where, const QVariantList &params, QString *error,
                              const QString &limit = QString())
{
    const tsql::ExecResult r = e.execNative(
        QStringLiteral("SELECT ID,TM,MC,GG,DW FROM ML_ZCA WHERE IsMJ=1%1 ORDER BY ID%2").arg(where, limit), params);
    if (!r.ok && error)
        *error = r.error;
    return r.sets.value(0).rows;
}

tsql::ExecResult hpkcMx(tsql::Engine &e, const Args &a)
{
    const qint64 page = std::max<qint64>(1, a.num(0, "@phm"));
    qint64 len = a.num(1, "@plen");
    if (len <= 0)
        len = 35;
    const qint64 begin = a.num(2, "@bgrq"), end = a.num(3, "@edrq"), branch = a.num(4, "@ckid");
    const bool hide = a.num(5, "@hide0") != 0;
    QString error;
    // XH numbers the goods by id: a page is a run of ids, read from the key alone
    const QList<QVariantList> goods =
        hide ? goodsRows(e, QString(), {}, &error)
             : goodsRows(e, QString(), {len, (page - 1) * len}, &error, QStringLiteral(" LIMIT ?1 OFFSET ?2"));
    if (!error.isEmpty())
        return failed(error);
    return report(e, goods, begin, end, branch, hide, hide, false);
}

tsql::ExecResult hpkcMxTj(tsql::Engine &e, const Args &a)
{
    const qint64 kind = a.num(0, "@lx");
    const qint64 begin = a.num(1, "@bgrq"), end = a.num(2, "@edrq"), branch = a.num(3, "@ckid");
    const QString value = a.at(4, "@tj").toString().left(50);
    const bool hide = a.num(5, "@hide0") != 0;
    QString error;
    QList<QVariantList> goods;
    if (kind == 0)
        goods = goodsRows(e, QStringLiteral(" AND ID=?1"), {value.trimmed().toLongLong()}, &error);
    else if (kind == 1)
        goods = goodsRows(e,
                          QStringLiteral(" AND (TM LIKE '%'||?1||'%' OR MC LIKE '%'||?1||'%' OR GG LIKE '%'||?1||'%' "
                                         "OR PY LIKE '%'||?1||'%')"),
                          {value}, &error);
    else if (kind == 2)
        goods = goodsRows(e, QStringLiteral(" AND JGBM LIKE (SELECT JGBM FROM ML_ZCA WHERE ID=?1)||'%'"),
                          {value.trimmed().toLongLong()}, &error);
    else
        return tsql::ExecResult(); // no result set
    if (!error.isEmpty())
        return failed(error);
    return report(e, goods, begin, end, branch, hide, false, true);
}

tsql::ExecResult hpkcMxSum(tsql::Engine &e, const Args &a)
{
    const qint64 begin = a.num(0, "@bgrq"), end = a.num(1, "@edrq"), branch = a.num(2, "@ckid");
    QString sums = QString::fromLatin1(kSums);
    sums.replace(QLatin1String("SUM("), QLatin1String("TOTAL("));
    const tsql::ExecResult r = e.execNative(
        QStringLiteral("SELECT %1 FROM ZC_SF WHERE (?3=0 OR CKID=?3) AND ML_ID IN (SELECT ID FROM ML_ZCA WHERE IsMJ=1)")
            .arg(sums),
        {begin, end, branch});
    if (!r.ok)
        return failed(r.error);
    tsql::ExecResult out;
    tsql::ResultSet set;
    set.columns = columns().mid(5);
    set.rows << r.sets.value(0).rows.value(0);
    out.sets << set;
    return out;
}

} // namespace

bool install(tsql::Engine &engine, QString *error)
{
    const tsql::ExecResult r = engine.execNative(QString::fromUtf8(kObjects));
    if (!r.ok) {
        if (error)
            *error = r.error;
        return false;
    }
    engine.registerProcedure(QStringLiteral("HPKC_MX"),
                             [](tsql::Engine &e, const QVariantList &p, const QVariantMap &n) {
                                 return hpkcMx(e, Args{p, n});
                             });
    engine.registerProcedure(QStringLiteral("HPKC_MX_TJ"),
                             [](tsql::Engine &e, const QVariantList &p, const QVariantMap &n) {
                                 return hpkcMxTj(e, Args{p, n});
                             });
    engine.registerProcedure(QStringLiteral("HPKC_MX_SUM"),
                             [](tsql::Engine &e, const QVariantList &p, const QVariantMap &n) {
                                 return hpkcMxSum(e, Args{p, n});
                             });
    return true;
}

} // namespace StockReport
