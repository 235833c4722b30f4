#include "docnumbers.h"

namespace DocNumbers {

namespace {

// The highest number given under a stem (0: none), stored or remembered: a statement of one
// value and its arguments.
struct Query {
    QString sql;
    QVariantList params;
};

Query highest(const QString &stem)
{
    // from the end of the number index: as quick at the hundred-thousandth bill as at the first
    return {QStringLiteral("SELECT max(COALESCE((SELECT CAST(substr(DJID,11) AS INTEGER) FROM DANJU WHERE DJID "
                           "BETWEEN ?1 AND ?2 AND length(DJID)=15 AND substr(DJID,11) GLOB "
                           "'[0-9][0-9][0-9][0-9][0-9]' ORDER BY DJID DESC LIMIT 1),0),COALESCE((SELECT Last FROM "
                           "Standin_Numbers WHERE Stem=?3),0))"),
            {stem + QStringLiteral("00000"), stem + QStringLiteral("99999"), stem}};
}

} // namespace

Next next(tsql::Engine &engine, const QString &stem)
{
    constexpr qint64 kLast = 99999;
    const Query q = highest(stem);
    Next n;
    n.result = engine.execNative(q.sql, q.params);
    if (!n.result.ok)
        return n;
    const qint64 last =
        n.result.sets.isEmpty() || n.result.sets.first().rows.isEmpty()
            ? 0
            : n.result.sets.first().rows.first().value(0).toLongLong();
    if (last < kLast)
        n.number = stem + QStringLiteral("%1").arg(last + 1, 5, 10, QLatin1Char('0'));
    return n;
}

QString exhaustedText()
{
    return QStringLiteral("单据编号已用完");
}

QString rememberSql()
{
    return QStringLiteral("INSERT INTO Standin_Numbers(Stem,Last) SELECT substr(DJID,1,10),CAST(substr(MAX(DJID),11) "
                          "AS INTEGER) FROM DANJU WHERE length(DJID)=15 AND substr(DJID,11) GLOB "
                          "'[0-9][0-9][0-9][0-9][0-9]' GROUP BY substr(DJID,1,10) ON CONFLICT(Stem) DO UPDATE SET "
                          "Last=max(Last,excluded.Last)");
}

QString mergeSql(const QString &schema)
{
    return QStringLiteral("INSERT INTO main.Standin_Numbers(Stem,Last) SELECT Stem,Last FROM %1.Standin_Numbers "
                          "WHERE Last IS NOT NULL ON CONFLICT(Stem) DO UPDATE SET Last=max(Last,excluded.Last)")
        .arg(schema);
}

} // namespace DocNumbers
