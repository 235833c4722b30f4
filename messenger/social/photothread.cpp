/*
 * Pages a photo's comments by key instead of by offset: the caller passes back the PID and XH of
 * the last row shown. LinesOf turns a reply into lines, whose ID and PID later choose the delete
 * statement. Nothing is kept between calls.
 */
#include "photothread.h"

#include "myxml.h"

namespace PhotoThread {

QString FirstPageSql(qint64 PhotoID)
{
    return QStringLiteral("SELECT TOP %1 ID,PID,XH,UID,XCID,UMC,PLText FROM MSGXCPL WHERE XCID=%2 ORDER BY PID DESC,XH")
        .arg(FirstPageRows)
        .arg(PhotoID);
}

// After a last line with PID 50 and XH 3 come the lines of thread 50 from XH 4 on, then the
// threads below 50; comments added on top meanwhile shift nothing.
QString NextPageSql(qint64 PhotoID, qint64 LastPID, int LastXH)
{
    return QStringLiteral("SELECT TOP %1 ID,PID,XH,UID,XCID,UMC,PLText FROM MSGXCPL WHERE XCID=%2 AND ((PID=%3 AND "
                          "XH>%4) OR (PID<%3)) ORDER BY PID DESC,XH")
        .arg(NextPageRows)
        .arg(PhotoID)
        .arg(LastPID)
        .arg(LastXH);
}

QList<TLine> LinesOf(const TMyXML &Doc)
{
    QList<TLine> out;
    out.reserve(Doc.RecordCount());
    auto num = [&Doc](int i, const char *name) { return Doc.GetStr(i, QLatin1String(name), {}).toLongLong(); };
    for (int i = 0; i < Doc.RecordCount(); ++i) {
        TLine l;
        l.ID = num(i, "ID");
        l.PID = num(i, "PID");
        l.XH = int(num(i, "XH"));
        l.UID = num(i, "UID");
        l.XCID = num(i, "XCID");
        l.UMC = Doc.GetStr(i, QStringLiteral("UMC"), {});
        l.PLText = Doc.GetStr(i, QStringLiteral("PLText"), {});
        out << l;
    }
    return out;
}

QString DeleteLineSql(const TLine &Line, qint64 MyUID)
{
    if (Line.OpensThread())
        return QStringLiteral("DELETE MSGXCPL WHERE ID=%1 OR PID=%1").arg(Line.ID);
    return QStringLiteral("DELETE MSGXCPL WHERE ID=%1 AND UID=%2").arg(Line.ID).arg(MyUID);
}

QString LikeText(const QString &NickName)
{
    return NickName + QStringLiteral(" :[|2776]");
}

// With Range 1000 and ClientHeight 400 the next page is asked for from Pos 511 on, as 910 must be
// below 400 + Pos.
bool WantsNextPage(int Pos, int LastPos, int Range, int ClientHeight, bool NoMore)
{
    return Pos > LastPos && Range - LoadMargin < ClientHeight + Pos && !NoMore;
}

} // namespace PhotoThread
