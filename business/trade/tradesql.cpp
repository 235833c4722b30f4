/*
 * Builds the SQL Server texts for look-ups, saving steps, lists and views of the goods documents;
 * nothing is run here, the caller sends the returned text. Typed text passes through Sql::esc for
 * a plain literal or Sql::like for a LIKE pattern, and the two aren't interchangeable. Values are
 * joined in with + or filled by arg() so that a percent sign inside a value isn't read as a
 * marker. The order functions work as a pair: DeliveredQty raises the delivered quantity YFSL and
 * ReopenOrder takes it back, and both then set the order's state in DDBH.
 */
#include "tradesql.h"

#include "sqlquote.h"
#include "textfmt.h"

#include <QStringList>

namespace TradeSql {

namespace {
// "(A LIKE '%t%' OR B LIKE '%t%' ...)" with the typed text quoted once.
QString likeAny(const QStringList &Cols, const QString &Text)
{
    const QString t = Sql::like(Text);
    QStringList parts;
    for (const QString &c : Cols)
        parts << c + QStringLiteral(" LIKE '%") + t + QStringLiteral("%'");
    // The brackets keep the ORs together behind the callers' AND conditions; without them a match
    // in the second column would also bring stopped rows. TM and TMF with the text 12 give (TM
    // LIKE '%12%' OR TMF LIKE '%12%').
    return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}
} // namespace

QString PartnerLookup(const QString &Text, bool WithCard)
{
    QStringList cols{"PY", "DWMC", "XM", "Phone", "ZJPhone", "ID"};
    if (WithCard)
        cols << QStringLiteral("HYKH");
    // DIFFERENCE rates how alike two texts sound from 0 to 4, so DESC puts the closest PY first
    // before TOP 20 cuts the rest. The text is escaped a second time with Sql::esc because here it
    // is a plain literal, not a pattern.
    return QStringLiteral("SELECT TOP 20 ID,DWMC FROM RY_GYS WHERE Stop=0 AND IsMJ=1 AND ") + likeAny(cols, Text) +
           QStringLiteral(" ORDER BY DIFFERENCE('") + Sql::esc(Text) + QStringLiteral("',PY) DESC");
}

QString StaffLookup(const QString &Text)
{
    return QStringLiteral("SELECT TOP 20 ID,XM FROM RY_ZiYuan WHERE OUTQY=0 AND IsMJ=1 AND ") +
           likeAny({"PY", "XM", "Phone", "ZJPhone"}, Text) + QStringLiteral(" ORDER BY DIFFERENCE('") + Sql::esc(Text) +
           QStringLiteral("',PY) DESC");
}

QString GoodsLookup(int Col, const QString &Text)
{
    QStringList cols;
    switch (Col) {
    case 1:
        cols = {"TM", "TMF"};
        break;
    case 2:
        cols = {"MC", "PY"};
        break;
    case 3:
        cols = {"GG", "PY"};
        break;
    // The empty text means there is nothing to look up for this column, so the caller must not
    // send it as a query.
    default:
        return {};
    }
    // There is no ORDER BY, so with more than 20 matches the server chooses which ones come back.
    return QStringLiteral("SELECT TOP 20 PID,ID,TM,MC,GG,DW,DJ1 FROM ML_ZCA WHERE IsMJ=1 AND Stop=0 AND ") +
           likeAny(cols, Text);
}

QString GoodsScan(const QString &Code)
{
    const QString c = Sql::esc(Code);
    // arg() replaces each occurrence of %1, so one escaped code serves both comparisons. If
    // several items carry the code, TOP 1 without an order returns whichever the server finds
    // first.
    return QStringLiteral(
               "SELECT TOP 1 PID,ID,TM,MC,GG,DW,DJ1 FROM ML_ZCA WHERE IsMJ=1 AND Stop=0 AND (TM='%1' OR TMF='%1')")
        .arg(c);
}

QString GoodsWithCode(const QString &Code)
{
    // Stop is left out of the condition, unlike in GoodsScan: a code may count 1 here and still
    // give no row there.
    return QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE IsMJ=1 AND (TM='%1' OR TMF='%1')").arg(Sql::esc(Code));
}

QString GoodsCarriesCode(int Id, const QString &Code)
{
    // The order of the two arg() calls matters: the number goes in first and the code last, so a
    // percent sign in the code is not searched for markers again. ISNULL lets an empty code match
    // an item whose TM is NULL.
    return QStringLiteral("SELECT COUNT(*) FROM ML_ZCA WHERE ID=%1 AND (ISNULL(TM,'')='%2' OR TMF='%2')")
        .arg(Id)
        .arg(Sql::esc(Code));
}

QString MemberCard(const QString &Code)
{
    return QStringLiteral("SELECT ID,DWMC FROM RY_GYS WHERE Stop=0 AND IsMJ=1 AND HYKH='%1'").arg(Sql::esc(Code));
}

QString CashCategory(const QString &Name, const QString &Kind)
{
    const QString k = Sql::esc(Kind);
    // The test looks at the kind alone: once any category of that kind exists, a new name is not
    // added.
    return QStringLiteral("IF NOT EXISTS(SELECT * FROM ML_XJYHLB WHERE LX='%1') BEGIN INSERT ML_XJYHLB(MC,LX) "
                          "VALUES('%2','%1') END")
        .arg(k, Sql::esc(Name));
}

QString Stock(int GoodsId, int WarehouseId)
{
    // A goods item without a row for the warehouse gives no row at all rather than a 0.
    return QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=%1 AND CKID=%2")
        .arg(Sql::num(GoodsId), Sql::num(WarehouseId));
}

QString CostPrice(int GoodsId, int Date, double Qty)
{
    return QStringLiteral("SELECT dbo.Kvd_CKJ_RQ(%1,%2,%3)").arg(Sql::num(GoodsId), Sql::num(Date), Sql::numF(Qty));
}

QString MarkGoodsAttr(int Kind, int GoodsId)
{
    // The bitwise OR adds the bits of Kind and leaves those already set: SRXLH 1 with Kind 2
    // becomes 3, and a second call changes nothing.
    return QStringLiteral("UPDATE ML_ZCA SET SRXLH=SRXLH|%1 WHERE ID=%2").arg(Sql::num(Kind), Sql::num(GoodsId));
}

QString MemberPoints(int PartnerId, int Points, const QString &DocNo, int FX, const QString &Note)
{
    const QString id = Sql::num(PartnerId);
    // The test and the insert travel in one batch. For a partner who is no member, or whose
    // membership is stopped, no row is written and SQL reports no error, so success doesn't prove
    // that points were booked.
    return QStringLiteral("IF EXISTS(SELECT * FROM RY_GYS WHERE ID=%1 AND IsHY=1 AND HYStop=0) INSERT "
                          "HY_JFInfo(ID,ReJF,FX,BZ,DJID) VALUES(%1,%2,%3,'%4','%5')")
        .arg(id, Sql::num(Points), Sql::num(FX), Sql::esc(Note), Sql::esc(DocNo));
}

QString BillLines(int FXF, const QString &DocNo)
{
    // PID=ID names the stored line's own id PID in the result; the goods columns follow under
    // their own names.
    return QStringLiteral(
               "SELECT PID=ID,ZC_MC,ZC_ID,GG,QT,DW,SL,YDJ,ZKB,DJ,JE,SMEMO FROM ZC_SF WHERE FXF=%1 AND DJID='%2'")
        .arg(Sql::num(FXF), Sql::esc(DocNo));
}

QString BillLinesPlain(int FXF, const QString &DocNo)
{
    return QStringLiteral("SELECT ZC_MC,ZC_ID,GG,DW,SL,YDJ,ZKB,DJ,JE,SMEMO FROM ZC_SF WHERE FXF=%1 AND DJID='%2'")
        .arg(Sql::num(FXF), Sql::esc(DocNo));
}

QString ReturnPrice(int GoodsId, int Date, int CustomerId)
{
    return QStringLiteral("SELECT dbo.Kvd_XSTH_YDJZKB(%1,%2,%3)")
        .arg(Sql::num(GoodsId), Sql::num(Date), Sql::num(CustomerId));
}

QString ReturnCost(int GoodsId, int Date, int CustomerId, double NetPrice)
{
    return QStringLiteral("SELECT dbo.Kvd_XSTH_CKJ(%1,%2,%3,%4)")
        .arg(Sql::num(GoodsId), Sql::num(Date), Sql::num(CustomerId), Sql::num(NetPrice));
}

QString RelatedList(int PartnerId, const QString &Prefix, int From, int To)
{
    // In '%2%' the first percent sign belongs to the marker %2 and only the last one is a
    // wildcard, so this matches a prefix: XS gives LIKE 'XS%'. BETWEEN includes both the From and
    // the To day.
    return QStringLiteral("SELECT RQA,DJID,RYA,JE,YSYFJE,JEF,RYB,ZY,ZDZK,JEZK,JSZH,Enabled,RYAID FROM DANJU WHERE "
                          "RYAID=%1 AND DJID LIKE '%2%' AND RQA BETWEEN %3 AND %4 ORDER BY RQA DESC")
        .arg(Sql::num(PartnerId), Sql::like(Prefix), Sql::num(From), Sql::num(To));
}

QString ProtectableLines(int GoodsId, int SupplierId, double Qty)
{
    // Format 'f' with two decimals writes 2.5 as 2.50, with a point in any locale and without an
    // exponent.
    return QStringLiteral("SELECT * FROM DBO.GETJBHPREC(%1,%2,%3)")
        .arg(Sql::num(GoodsId), Sql::num(SupplierId), QString::number(Qty, 'f', 2));
}

QString ProtectedLines(const QString &DocNo)
{
    // The line table is joined to itself: A is the saved protection line and B the line its IDF
    // points to. YDSL and YDDJ are therefore quantity and price of the protected line, SL and DJ
    // those of the protection. The inner join drops a line whose IDF finds no partner.
    return QStringLiteral("SELECT B.DJID,A.ZC_ID,A.ZC_MC,A.GG,A.DW,YDSL=B.SL,A.SL,YDDJ=B.DJ,A.DJ FROM ZC_SF A INNER "
                          "JOIN ZC_SF B ON A.IDF=B.ID WHERE A.FXF=1 AND A.DJID='%1'")
        .arg(Sql::esc(DocNo));
}

QString ProtectionList(int From, int To, const QString &Keyword)
{
    // YSYFJE is multiplied by FX, so the list shows the amount with the sign of the document's
    // direction.
    QString s = QStringLiteral("SELECT RQA,DJID,RYA,ZY,DHJE,YSYFJE=YSYFJE*FX,RYB,Enabled,RYAID FROM DANJU WHERE DJID "
                               "LIKE 'JB%' AND RQA BETWEEN ") +
                Sql::num(From) + QStringLiteral(" AND ") + Sql::num(To);
    // The keyword condition stands in brackets, so its OR can't let in documents outside the
    // period or the JB prefix.
    if (!Keyword.isEmpty()) {
        const QString k = Sql::like(Keyword);
        s += QStringLiteral(" AND (RYA LIKE '%") + k + QStringLiteral("%' OR DJID LIKE '%") + k + QStringLiteral("%')");
    }
    return s + QStringLiteral(" ORDER BY RQA DESC,CreateDT DESC");
}

QString PartnerIdByName(const QString &Name)
{
    return QStringLiteral("SELECT ID FROM RY_GYS WHERE DWMC='%1' AND IsMJ=1").arg(Sql::esc(Name));
}

QString ReturnList(const QString &Prefix, int From, int To, const QString &Keyword, bool SecondSort)
{
    QString s = QStringLiteral("SELECT RQA,DJID,RYA,JE,YSYFJE,JEF,RYB,ZY,ZDZK,JEZK,JSZH,Enabled,RYAID FROM DANJU "
                               "WHERE DJID LIKE '") +
                Sql::like(Prefix) + QStringLiteral("%' AND RQA BETWEEN ") + Sql::num(From) + QStringLiteral(" AND ") +
                Sql::num(To);
    if (!Keyword.isEmpty()) {
        const QString k = Sql::like(Keyword);
        s += QStringLiteral(" AND (RYA LIKE '%") + k + QStringLiteral("%' OR DJID LIKE '%") + k + QStringLiteral("%')");
    }
    // RQA holds only the day. With CreateDT the later of two documents of one day comes first;
    // without it their order is left to the server.
    return s + (SecondSort ? QStringLiteral(" ORDER BY RQA DESC,CreateDT DESC") : QStringLiteral(" ORDER BY RQA DESC"));
}

QString BillList(const QString &Prefix, int From, int To, const QString &Keyword)
{
    // The same list as ReturnList with DDBH added, the column that links a bill to its order.
    QString s = QStringLiteral("SELECT RQA,DJID,RYA,JE,YSYFJE,JEF,DDBH,RYB,ZY,ZDZK,JEZK,JSZH,Enabled,RYAID FROM DANJU "
                               "WHERE DJID LIKE '") +
                Sql::like(Prefix) + QStringLiteral("%' AND RQA BETWEEN ") + Sql::num(From) + QStringLiteral(" AND ") +
                Sql::num(To);
    if (!Keyword.isEmpty()) {
        const QString k = Sql::like(Keyword);
        s += QStringLiteral(" AND (RYA LIKE '%") + k + QStringLiteral("%' OR DJID LIKE '%") + k + QStringLiteral("%')");
    }
    return s + QStringLiteral(" ORDER BY RQA DESC,CreateDT DESC");
}

QString OrderList(int From, int To, const QString &Keyword, const QString &State, const QString &Prefix)
{
    // Both filters are optional and are collected here, so the AND between them appears only when
    // both are given. Without either one, cond stays empty and the period and prefix alone decide.
    QString cond;
    if (!Keyword.isEmpty()) {
        const QString k = Sql::like(Keyword);
        cond = QStringLiteral("(RYA LIKE '%") + k + QStringLiteral("%' OR DJID LIKE '%") + k + QStringLiteral("%')");
    }
    // The state is compared as a whole, not as a pattern: 执行中 adds DDBH='执行中'.
    if (!State.isEmpty())
        cond += (cond.isEmpty() ? QString() : QStringLiteral(" AND ")) + QStringLiteral("DDBH='") + Sql::esc(State) +
                QLatin1Char('\'');
    QString s =
        QStringLiteral("SELECT RQA,DJID,RYA,JE,DHJE,JEF,DDBH,RYB,ZY,ZDZK,JEZK,JSZH,Enabled,RYAID,RYBID FROM DANJU "
                       "WHERE DJID LIKE '") +
        Sql::like(Prefix) + QStringLiteral("%' AND RQA BETWEEN ") + Sql::num(From) + QStringLiteral(" AND ") +
        Sql::num(To);
    if (!cond.isEmpty())
        s += QStringLiteral(" AND ") + cond;
    return s + QStringLiteral(" ORDER BY RQA DESC,CreateDT DESC");
}

QString OrderNoOf(const QString &DocNo)
{
    return QStringLiteral("SELECT DDBH FROM DANJU WHERE DJID='%1'").arg(Sql::esc(DocNo));
}

QString ReopenOrder(const QString &OrderNo, const QString &BillNo)
{
    const QString o = Sql::esc(OrderNo);
    // The bill's lines are summed per goods item first, because an UPDATE joined to several
    // matching rows applies only one of them. With YFSL 10 and bill lines of 3 and 1, YFSL becomes
    // 6. The second UPDATE must follow the first, since it reads the new YFSL: with SL 10 the line
    // is short again and the order goes back to 执行中. If no line is short, the state stays as it
    // is.
    return QStringLiteral("UPDATE A SET A.YFSL=DBO.MAXVAL(A.YFSL-B.SL,0) FROM ZC_DH A INNER JOIN (SELECT ML_ID,SUM(SL) "
                          "SL FROM ZC_SF WHERE DJID='%2' GROUP BY ML_ID) B ON A.ML_ID=B.ML_ID WHERE A.DJID='%1';UPDATE "
                          "DANJU SET DDBH='执行中' WHERE DJID='%1' AND EXISTS(SELECT * FROM ZC_DH WHERE DJID='%1' AND "
                          "YFSL<SL)")
        .arg(o, Sql::esc(BillNo));
}

QString DeliveredQty(const QString &OrderNo, const QList<DeliveredLine> &Lines)
{
    const QString o = Sql::esc(OrderNo);
    QString s;
    // One statement per delivered line, added to the value the server holds at that moment. With
    // SL 10 and YFSL 8, a delivery of 5 would give 13 and is capped at 10, while a delivery of 1
    // gives 9. Two lines of one goods item simply add up, one statement after the other.
    for (const DeliveredLine &l : Lines)
        s += QStringLiteral("UPDATE ZC_DH SET YFSL=CASE WHEN YFSL+%1>SL THEN SL ELSE YFSL+%1 END WHERE ML_ID=%2 AND "
                            "DJID='%3';")
                 .arg(TextFmt::formatF(l.Qty), Sql::num(l.GoodsId), o);
    // Has to come last in the batch because it judges the YFSL values just written. It runs for an
    // empty Lines as well, and NOT EXISTS is also true for an order without any lines.
    return s + QStringLiteral("UPDATE DANJU SET DDBH='已完成' WHERE DJID='%1' AND NOT EXISTS(SELECT * FROM ZC_DH WHERE "
                              "DJID='%1' AND YFSL<SL)")
                   .arg(o);
}

QString ViewHeader(const QString &DocNo)
{
    return QStringLiteral(
               "SELECT RYA,RYAID,RYB,RYC,RQA,ZY,YSYFJE,ZDZK,JEZK,JEF,JE,JSZH,Enabled FROM DANJU WHERE DJID='%1'")
        .arg(Sql::esc(DocNo));
}

QString ViewLines(const QString &DocNo)
{
    // The same columns as BillLines but no FXF condition, so the document's lines come back
    // whichever direction they were stored with.
    return QStringLiteral("SELECT PID=ID,ZC_MC,ZC_ID,GG,QT,DW,SL,YDJ,ZKB,DJ,JE,SMEMO FROM ZC_SF WHERE DJID='%1'")
        .arg(Sql::esc(DocNo));
}

QString PartnerAddress(int PartnerId)
{
    // Joining a NULL with + makes the whole text NULL, so each part is replaced by its own wording
    // first; a partner with neither phone nor address still gives (无电话) 地址:无. FillDocPrinter
    // appends the result directly to the partner's name.
    return QStringLiteral("SELECT '('+CASE WHEN Phone IS NULL THEN '无电话' ELSE dbo.GETPHONE(Phone,2) END+') "
                          "地址:'+CASE  WHEN Address IS NULL THEN '无' ELSE dbo.GETLenStr(Address,29) END AS XX FROM "
                          "RY_GYS WHERE ID=") +
           Sql::num(PartnerId);
}

QString UnitNames()
{
    return QStringLiteral("SELECT DISTINCT DW FROM ML_ZCA WHERE DW IS NOT NULL AND DW<>''");
}

QString OrderLines(const QString &DocNo)
{
    return QStringLiteral("SELECT ZC_MC,ZC_ID,GG,DW,SL,YDJ,ZKB,DJ,JE,SMEMO FROM ZC_DH WHERE DJID='%1'")
        .arg(Sql::esc(DocNo));
}

QString OrderViewLines(const QString &DocNo)
{
    // WFSL is the quantity still open, worked out on the server: SL 10 with YFSL 4 gives 6.
    return QStringLiteral(
               "SELECT ML_ID,ZC_MC,ZC_ID,GG,DW,SL,YDJ,ZKB,DJ,JE,YFSL,SL-YFSL WFSL FROM ZC_DH WHERE DJID='%1'")
        .arg(Sql::esc(DocNo));
}

QString ForceComplete(const QString &DocNo)
{
    // Changes the state alone, without looking at YFSL, so open quantities stay visible on the
    // lines. The closing semicolon lets a further statement follow in the same batch.
    return QStringLiteral("UPDATE DANJU SET DDBH='已完成' WHERE DJID='%1';").arg(Sql::esc(DocNo));
}

QString EnabledDeliveries(const QString &OrderNo)
{
    // The 1 is added for the delivery about to be made: with two enabled ones the answer is 3. A
    // document with Enabled 0 is not counted.
    return QStringLiteral("SELECT COUNT(*)+1 FROM DANJU WHERE DDBH='%1' AND Enabled=1").arg(Sql::esc(OrderNo));
}

QString DeliveryLines(const QString &DocNo, int FXF)
{
    // the receipt reads back its attributes and line ids as well
    if (FXF == 1)
        return BillLines(FXF, DocNo);
    // FXF itself isn't inserted: any value other than 1 reads the -1 lines.
    return QStringLiteral("SELECT ZC_MC,ZC_ID,GG,DW,SL,YDJ,ZKB,DJ,JE,SMEMO FROM ZC_SF WHERE FXF=-1 AND DJID='%1'")
        .arg(Sql::esc(DocNo));
}

namespace {
// The rows of one branch: attribute rows hang on their movement line, which names the branch.
QString branchRows(int Branch)
{
    // Starts with a space and AND because it is appended right behind a finished WHERE condition.
    // A Branch of 0 or below adds nothing, so the stock of all branches is summed.
    return Branch > 0 ? QStringLiteral(" AND SFID IN (SELECT ID FROM ZC_SF WHERE CKID=%1)").arg(Sql::num(Branch))
                      : QString();
}
} // namespace

QString SerialsInStock(int GoodsId, int Branch)
{
    // Stock is the signed sum of the movements: FX gives the direction and Enabled 0 cancels a
    // reversed row. 1 in, 1 out and that sale reversed gives 1 - 0 = 1, so the serial is offered
    // again; with the sale still enabled the sum is 0 and it is left out.
    return QStringLiteral("SELECT XLH FROM(SELECT XLH,SUM(SL*FX*Enabled) SL FROM ZC_SF_XLH WHERE ML_ID=%1%2 GROUP BY "
                          "XLH)A WHERE SL>0")
        .arg(Sql::num(GoodsId), branchRows(Branch));
}

QString ColoursInStock(int GoodsId, int Branch)
{
    return QStringLiteral(
               "SELECT YS FROM(SELECT YS,SUM(SL*FX*Enabled) SL FROM ZC_SF_YSCM WHERE ML_ID=%1%2 GROUP BY YS)A "
               "WHERE SL>0")
        .arg(Sql::num(GoodsId), branchRows(Branch));
}

QString SizesInStock(int GoodsId, const QString &Colour, int Branch)
{
    // Only movements of the chosen colour are summed, so a size in stock merely in another colour
    // does not appear.
    return QStringLiteral("SELECT CM FROM(SELECT CM,SUM(SL*FX*Enabled) SL FROM ZC_SF_YSCM WHERE ML_ID=%1 AND YS='%2'%3 "
                          "GROUP BY CM)A WHERE SL>0")
        .arg(Sql::num(GoodsId), Sql::esc(Colour), branchRows(Branch));
}

QString BatchesInStock(int GoodsId, int Branch)
{
    // Each row is one text of batch, two dates and quantity, such as A1,2026-01-31,2027-01-31,12.
    // STR turns the numeric date into text that converts to a datetime, and style 120 cut to 10
    // characters leaves yyyy-mm-dd. Grouping by both dates as well keeps equal batch names with
    // different dates apart.
    return QStringLiteral(
               "SELECT PH+','+LTRIM(SL) FROM(SELECT PH=PH+','+CONVERT(varchar(10),Convert(datetime,STR(SCRQ)),120)+','+"
               "CONVERT(varchar(10),Convert(datetime,STR(DQRQ)),120),SUM(SL*FX*Enabled) SL FROM ZC_SF_PHZBQ WHERE "
               "ML_ID=%1%2 GROUP BY PH,SCRQ,DQRQ)A WHERE SL>0")
        .arg(Sql::num(GoodsId), branchRows(Branch));
}

QString SavedAttrs(int LineId)
{
    return QStringLiteral("SELECT ALLQT FROM ZC_SF WHERE ID=%1").arg(Sql::num(LineId));
}

} // namespace TradeSql
