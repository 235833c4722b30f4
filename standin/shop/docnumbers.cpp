#include "docnumbers.h"

namespace DocNumbers {

Query highest(const QString &stem)
{
    // from the end of the number index: as quick at the hundred-thousandth bill as at the first
    return {QStringLiteral("SELECT max(COALESCE((SELECT CAST(substr(DJID,11) AS INTEGER) FROM DANJU WHERE DJID "
                           "BETWEEN ?1 AND ?2 AND length(DJID)=15 AND substr(DJID,11) GLOB "
                           "'[0-9][0-9][0-9][0-9][0-9]' ORDER BY DJID DESC LIMIT 1),0),COALESCE((SELECT Last FROM "
                           "Standin_Numbers WHERE Stem=?3),0))"),
            {stem + QStringLiteral("00000"), stem + QStringLiteral("99999"), stem}};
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
