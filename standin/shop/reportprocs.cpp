#include "reportprocs.h"

#include "warnprocs.h"

#include <sqlite3.h>

namespace ReportProcs {

namespace {

const char *const kViews[] = {
    // The goods in display order; XH numbers them 1..n without gaps (the pages' key).
    "DROP VIEW IF EXISTS HPSFMLView",
    "CREATE VIEW HPSFMLView AS SELECT ROW_NUMBER() OVER (ORDER BY ID) AS XH, ID, TM, MC, GG, DW, PY, JGBM"
    " FROM ML_ZCA WHERE IsMJ = 1",
    // One movement per booked side of a cash line (into RZFS, out of CZFS; a transfer has both). What
    // a goods document paid or received is its own cash line, so the cash lines are the one source.
    "DROP VIEW IF EXISTS XJYHView",
    "CREATE VIEW XJYHView AS SELECT ID, DJID, RQ, RZFS AS JSFS, LBMC, JE, 1 AS FX FROM XJYHMX"
    " WHERE Enabled = 1 AND RZFS > 0"
    " UNION ALL SELECT ID, DJID, RQ, CZFS AS JSFS, LBMC, JE, -1 AS FX FROM XJYHMX WHERE Enabled = 1 AND CZFS > 0",
    // Stock differences of losses, overflows and assemblies, from their enabled lines: a loss or an
    // overflow is worth its quantity at cost, an assembly the value put in less the cost taken
    // out. A receipt that covered stock carried forward owed paid more or less than the value
    // carried (its TZJE): that difference is a loss or a gain of its own, under the receipt's
    // number behind the kind's two letters.
    // Reversal and data clearing write to it as to a table: they change nothing here.
    "DROP VIEW IF EXISTS BSBYCE",
    "DROP TABLE IF EXISTS BSBYCE",
    "CREATE VIEW BSBYCE AS SELECT ID, DJID, RQ, CKID, ML_ID, SL,"
    " (CASE WHEN substr(DJID, 1, 2) = 'ZC' THEN FX * SL * CKJ ELSE SL * CKJ END)"
    " AS JE, FX, Enabled,"
    " substr(DJID, 1, 2) AS LB FROM ZC_SF WHERE Enabled = 1 AND substr(DJID, 1, 2) IN ('BS', 'BY', 'ZC')"
    " UNION ALL SELECT ID, (CASE WHEN TZJE > 0 THEN 'BY' ELSE 'BS' END) || DJID, RQ, CKID, ML_ID, 0, abs(TZJE),"
    " (CASE WHEN TZJE > 0 THEN 1 ELSE -1 END), Enabled, (CASE WHEN TZJE > 0 THEN 'BY' ELSE 'BS' END) FROM ZC_SF"
    " WHERE Enabled = 1 AND TZJE <> 0",
    "CREATE TRIGGER BSBYCE_Update INSTEAD OF UPDATE ON BSBYCE BEGIN SELECT 1; END",
    "CREATE TRIGGER BSBYCE_Delete INSTEAD OF DELETE ON BSBYCE BEGIN SELECT 1; END",
};

// The quantities in and out of one goods item (V.ID) over the period ?3..?4 in branch ?5 (0: all).
const char kSums[] = "(SELECT SUM(SL) FROM ZC_SF WHERE ML_ID=V.ID AND FX=1 AND Enabled=1 AND RQ BETWEEN ?3 AND ?4 "
                     "AND (?5=0 OR CKID=?5)) SL1,(SELECT SUM(SL) FROM ZC_SF WHERE ML_ID=V.ID AND FX=-1 AND "
                     "Enabled=1 AND RQ BETWEEN ?3 AND ?4 AND (?5=0 OR CKID=?5)) SL2";

const char kMoved[] = "SELECT V.ID,V.TM,V.MC,V.GG,V.DW,S.SL1,S.SL2 FROM HPSFMLView V JOIN (SELECT ML_ID,"
                      "SUM(CASE WHEN FX=1 THEN SL END) SL1,SUM(CASE WHEN FX=-1 THEN SL END) SL2 FROM ZC_SF WHERE "
                      "Enabled=1 AND RQ BETWEEN ?1 AND ?2 AND (?3=0 OR CKID=?3) GROUP BY ML_ID) S ON S.ML_ID=V.ID "
                      "WHERE IFNULL(S.SL1,0)<>0 OR IFNULL(S.SL2,0)<>0 ORDER BY V.XH";

tsql::ResultSet setOf(const tsql::ExecResult &r)
{
    tsql::ResultSet s;
    if (r.ok && !r.sets.isEmpty())
        s = r.sets.first();
    if (s.columns.isEmpty())
        s.columns = QStringList{"ID", "TM", "MC", "GG", "DW", "SL1", "SL2"};
    return s;
}

bool movedAtAll(const QVariantList &Row)
{
    return Row.value(5).toDouble() != 0 || Row.value(6).toDouble() != 0;
}

tsql::ExecResult answer(const tsql::ResultSet &Set)
{
    tsql::ExecResult r;
    r.sets << Set;
    return r;
}

qint64 argInt(const QVariantList &Args, int I)
{
    return Args.value(I).toString().trimmed().toLongLong();
}

} // namespace

tsql::ResultSet goodsFlowPage(tsql::Engine &engine, qint64 page, qint64 length, qint64 from, qint64 to, qint64 branch,
                              bool hideEmpty)
{
    if (hideEmpty)
        return setOf(engine.execNative(QString::fromLatin1(kMoved), {from, to, branch}));
    if (length <= 0)
        length = 35;
    page = std::max<qint64>(page, 1);
    return setOf(engine.execNative(QStringLiteral("SELECT V.ID,V.TM,V.MC,V.GG,V.DW,%1 FROM HPSFMLView V WHERE V.XH "
                                                  "BETWEEN ?1 AND ?2 ORDER BY V.XH")
                                       .arg(QLatin1String(kSums)),
                                   {(page - 1) * length + 1, page * length, from, to, branch}));
}

tsql::ResultSet goodsFlowFiltered(tsql::Engine &engine, int kind, qint64 from, qint64 to, qint64 branch,
                                  const QString &condition, bool hideEmpty)
{
    // the parameter is 50 characters wide
    const QString c = condition.left(50);
    QString where;
    QVariant key;
    switch (kind) {
    case 0:
        where = QStringLiteral("V.ID=?1");
        key = c.trimmed().toLongLong();
        break;
    case 1:
        where = QStringLiteral(
            "(instr(upper(IFNULL(V.TM,'')),upper(?1))>0 OR instr(upper(IFNULL(V.MC,'')),upper(?1))>0 "
            "OR instr(upper(IFNULL(V.GG,'')),upper(?1))>0 OR instr(upper(IFNULL(V.PY,'')),upper(?1))>0)");
        key = c;
        break;
    case 2:
        where = QStringLiteral("EXISTS(SELECT 1 FROM ML_ZCA P WHERE P.ID=?1 AND length(P.JGBM)>0 AND "
                               "substr(V.JGBM,1,length(P.JGBM))=P.JGBM)");
        key = c.trimmed().toLongLong();
        break;
    default:
        return setOf(tsql::ExecResult{});
    }
    tsql::ResultSet s = setOf(
        engine.execNative(QStringLiteral("SELECT V.ID,V.TM,V.MC,V.GG,V.DW,%1 FROM HPSFMLView V WHERE %2 ORDER BY V.XH")
                              .arg(QLatin1String(kSums), where),
                          {key, QVariant(), from, to, branch}));
    if (hideEmpty)
        s.rows.removeIf([](const QVariantList &row) { return !movedAtAll(row); });
    return s;
}

tsql::ResultSet goodsFlowTotals(tsql::Engine &engine, qint64 from, qint64 to, qint64 branch)
{
    tsql::ResultSet s = setOf(engine.execNative(
        QStringLiteral("SELECT SUM(CASE WHEN FX=1 THEN SL END) SL1,SUM(CASE WHEN FX=-1 THEN SL END) SL2 FROM ZC_SF "
                       "WHERE Enabled=1 AND RQ BETWEEN ?1 AND ?2 AND (?3=0 OR CKID=?3) AND ML_ID IN (SELECT ID FROM "
                       "ML_ZCA WHERE IsMJ=1)"),
        {from, to, branch}));
    s.columns = QStringList{"SL1", "SL2"};
    return s;
}

namespace {

// One write at a time, or a second connection's CREATE finds the view the first made after both
// had dropped it.
bool installViews(tsql::Engine &engine, QString *error)
{
    // inside a caller's transaction the views go with it, or are rolled back with it
    const bool own = sqlite3_get_autocommit(engine.handle()) != 0;
    const tsql::ExecResult begin = own ? engine.beginWrite() : tsql::ExecResult{};
    if (!begin.ok) {
        if (error)
            *error = begin.error;
        return false;
    }
    for (const char *sql : kViews) {
        const tsql::ExecResult r = engine.execNative(QString::fromUtf8(sql));
        // a database that never had the table has nothing to drop
        if (!r.ok && !QByteArray(sql).startsWith("DROP")) {
            if (own)
                engine.rollback();
            if (error)
                *error = r.error;
            return false;
        }
    }
    if (!own)
        return true;
    const tsql::ExecResult commit = engine.commit();
    if (!commit.ok && error)
        *error = commit.error;
    return commit.ok;
}

// Whether the database holds the views and their triggers as made here.
bool viewsInPlace(tsql::Engine &engine)
{
    for (const char *sql : kViews) {
        if (QByteArray(sql).startsWith("DROP"))
            continue;
        const tsql::ExecResult r = engine.execNative(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE sql=?1"),
                                                     {QString::fromUtf8(sql)});
        if (!r.ok || r.sets.isEmpty() || r.sets.first().rows.value(0).value(0).toLongLong() == 0)
            return false;
    }
    return true;
}

} // namespace

bool install(tsql::Engine &engine, QString *error)
{
    // Written once per database, when it is not in place: a schema change sends every other
    // connection to read the schema again.
    if (!viewsInPlace(engine) && !installViews(engine, error))
        return false;
    if (!WarnProcs::install(engine, error))
        return false;
    registerProcedures(engine);
    return true;
}

void registerProcedures(tsql::Engine &engine)
{
    engine.registerProcedure(QStringLiteral("HPKCLS_MX"),
                             [](tsql::Engine &e, const QVariantList &a, const QVariantMap &) {
                                 return answer(goodsFlowPage(e, argInt(a, 0), argInt(a, 1), argInt(a, 2), argInt(a, 3),
                                                             argInt(a, 4), argInt(a, 5) == 1));
                             });
    engine.registerProcedure(
        QStringLiteral("HPKCLS_MX_TJ"), [](tsql::Engine &e, const QVariantList &a, const QVariantMap &) {
            return answer(goodsFlowFiltered(e, int(argInt(a, 0)), argInt(a, 1), argInt(a, 2), argInt(a, 3),
                                            a.value(4).toString(), argInt(a, 5) == 1));
        });
    engine.registerProcedure(QStringLiteral("HPKCLS_MX_SUM"),
                             [](tsql::Engine &e, const QVariantList &a, const QVariantMap &) {
                                 return answer(goodsFlowTotals(e, argInt(a, 0), argInt(a, 1), argInt(a, 2)));
                             });
    WarnProcs::registerProcedures(engine);
}

} // namespace ReportProcs
