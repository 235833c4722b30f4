/*
 * Builds the SQL Server texts for the stock documents' branch look-up, goods lines, view headers,
 * lists and category tree; nothing is run here. DANJU gives the document headers and ZC_SF the
 * goods lines, joined by DJID, with FXF telling the sides of a document apart. Each text is filled
 * by one arg call with several values, so a percent sign and digit inside a typed value are not
 * taken for another placeholder. Lists come newest first and leave the keyword condition out when
 * the keyword is empty.
 */
#include "stockdocsql.h"

#include "sqlquote.h"

namespace StockDocSql {

// In the patterns the outer percent signs are SQL wildcards and %2 is the placeholder: typing ab
// gives LIKE '%ab%', a match anywhere in PY or MC. Stopped branches are left out.
QString BranchLookup(const QString &Text, bool Outlets)
{
    // The same text is quoted in two ways: for the LIKE patterns here, and as a plain string for
    // DIFFERENCE. That function scores likeness of sound from 0 to 4, so DESC puts the closest PY
    // first.
    const QString t = Sql::like(Text);
    return QStringLiteral("SELECT TOP 20 ID,MC FROM ML_CK WHERE Stop=0%1 AND (PY LIKE '%%2%' OR MC LIKE '%%2%') "
                          "ORDER BY DIFFERENCE('%3',PY) DESC")
        .arg(Outlets ? QStringLiteral(" AND IsMJ=1") : QString(), t, Sql::esc(Text));
}

// Reads the outgoing side alone (FXF=-1), so rows booked for the document under another FXF are
// not listed as well.
QString TransferLines(const QString &DocNo)
{
    return QStringLiteral("SELECT ZC_MC,ZC_ID,GG,DW,SL,SMEMO FROM ZC_SF WHERE FXF=-1 AND DJID='%1'")
        .arg(Sql::esc(DocNo));
}

QString TransferViewLines(const QString &DocNo)
{
    return QStringLiteral("SELECT PID=ID,ZC_MC,ZC_ID,GG,QT,DW,SL,SMEMO FROM ZC_SF WHERE FXF=-1 AND DJID='%1'")
        .arg(Sql::esc(DocNo));
}

// FXF chooses the side, as both are stored under one DJID. The amount is worked out here: SL 3 at
// CKJ 2.5 gives JE 7.5.
QString AssemblyLines(int FXF, const QString &DocNo)
{
    // a stored line is valued as the server booked it (its cost price), not as it was typed: the
    // goods taken out leave at their stock cost
    return QStringLiteral("SELECT PID=ID,ZC_MC,ZC_ID,GG,QT,DW,SL,YDJ=CKJ,JE=ROUND(SL*CKJ,2),SMEMO FROM ZC_SF "
                          "WHERE FXF=%1 AND DJID='%2'")
        .arg(Sql::num(FXF), Sql::esc(DocNo));
}

QString LossOverflowLines(int FXF, const QString &DocNo)
{
    return QStringLiteral("SELECT PID=ID,ZC_MC,ZC_ID,GG,QT,DW,SL,ZRR,SMEMO FROM ZC_SF WHERE FXF=%1 AND DJID='%2'")
        .arg(Sql::num(FXF), Sql::esc(DocNo));
}

QString LossOverflowViewLines(const QString &DocNo)
{
    return QStringLiteral("SELECT PID=ID,ZC_MC,ZC_ID,GG,QT,DW,SL,ZRR,SMEMO FROM ZC_SF WHERE DJID='%1'")
        .arg(Sql::esc(DocNo));
}

QString BranchViewHeader(const QString &DocNo)
{
    return QStringLiteral("SELECT CKA,CKB,RYB,RYC,RQA,ZY,Enabled FROM DANJU WHERE DJID='%1'").arg(Sql::esc(DocNo));
}

QString LossOverflowViewHeader(const QString &DocNo)
{
    return QStringLiteral("SELECT RYD,RYDID,RYB,RQA,ZY,Enabled FROM DANJU WHERE DJID='%1'").arg(Sql::esc(DocNo));
}

QString TransferList(int From, int To, const QString &Keyword)
{
    const QString head = QStringLiteral("SELECT RQA,DJID,dbo.GETCKMC(CKA) CKA,dbo.GETCKMC(CKB) CKB,RYB,ZY,Enabled "
                                        "FROM DANJU ");
    if (Keyword.isEmpty())
        return head + QStringLiteral("WHERE DJID LIKE 'DB%' AND RQA BETWEEN %1 AND %2 ORDER BY RQA DESC,CreateDT DESC")
                          .arg(Sql::num(From), Sql::num(To));
    const QString k = Sql::like(Keyword);
    // arg binds to this literal before the plus, so head is joined on unfilled; it must not gain
    // placeholders of its own.
    return head + QStringLiteral("WHERE DJID LIKE 'DB%'AND DJID LIKE '%%3%' AND RQA BETWEEN %1 AND %2 AND (CKA IN "
                                 "(SELECT ID FROM ML_CK WHERE MC LIKE '%%3%') OR CKB IN (SELECT ID FROM ML_CK WHERE MC "
                                 "LIKE '%%3%')) ORDER BY RQA DESC,CreateDT DESC")
                      .arg(Sql::num(From), Sql::num(To), k);
}

QString AssemblyList(int From, int To, const QString &Keyword)
{
    // Period values are filled in here, before the keyword part is added. That part has its own
    // arg call and starts again at %1, so the typed keyword is never searched for placeholders
    // together with this text.
    const QString head = QStringLiteral("SELECT RQA,DJID,dbo.GETCKMC(CKA) CKA,dbo.GETCKMC(CKB) CKB,JE,RYB,ZY,Enabled,"
                                        "RYDID,RYD FROM DANJU WHERE DJID LIKE 'ZC%' AND RQA BETWEEN %1 AND %2")
                             .arg(Sql::num(From), Sql::num(To));
    const QString order = QStringLiteral(" ORDER BY RQA DESC,CreateDT DESC");
    if (Keyword.isEmpty())
        return head + order;
    const QString k = Sql::like(Keyword);
    return head +
           QStringLiteral(" AND (DJID LIKE '%%1%' OR RYB LIKE '%%1%' OR DJID IN (SELECT DJID FROM ZC_SF WHERE "
                          "ML_ID IN (SELECT ID FROM ML_ZCA WHERE TM LIKE '%%1%' OR MC LIKE '%%1%' OR GG LIKE "
                          "'%%1%' OR PY LIKE '%%1%')))")
               .arg(k) +
           order;
}

QString LossOverflowList(const QString &Prefix, int From, int To, const QString &Keyword)
{
    // The prefix is anchored at the start, the keyword is not: BS gives LIKE 'BS%', while the
    // keyword 12 gives LIKE '%12%'.
    const QString p = Sql::like(Prefix);
    if (Keyword.isEmpty())
        return QStringLiteral("SELECT RQA,DJID,RYD,RYB,ZY,Enabled,RYDID FROM DANJU WHERE DJID LIKE '%1%' AND RQA "
                              "BETWEEN %2 AND %3 ORDER BY RQA DESC,CreateDT DESC")
            .arg(p, Sql::num(From), Sql::num(To));
    // the keyword list reads RYDID as the others do (the bare query named RYAID, which is never set)
    return QStringLiteral("SELECT RQA,DJID,RYD,RYB,ZY,Enabled,RYDID FROM DANJU WHERE DJID LIKE '%1%' AND RQA BETWEEN "
                          "%2 AND %3 AND (RYD LIKE '%%4%' OR DJID LIKE '%%4%') ORDER BY RQA DESC,CreateDT DESC")
        .arg(p, Sql::num(From), Sql::num(To), Sql::like(Keyword));
}

QString Categories()
{
    // PID names the parent row, from which the tree can be built; the rows with IsMJ=0 are the
    // categories.
    return QStringLiteral("SELECT ID,PID,MC FROM ML_ZCA WHERE Stop=0 AND IsMJ=0 ORDER BY JGBM");
}

} // namespace StockDocSql
