/*
 * Stores and marks rows of the social tables, mostly by posting a one-record XML document under a
 * command word. startRecord opens the record and names the table, the caller adds the columns, and
 * post sends it and returns the decoded answer, in which a nonzero Flag means failure. The public
 * functions differ mainly in how they pass that failure on. AddFeedLike goes another way and runs
 * an SQL batch, so that the test for an earlier like and the insert travel together.
 */
#include "socialrecords.h"

#include "gbk.h"
#include "myxml.h"
#include "pubfununit.h"
#include "sqlquote.h"
#include "zknetconst.h"
#include "zkweb.h"

namespace {

const QString kInsert = QStringLiteral("InsertOneRec");
const QString kUpsert = QStringLiteral("UPOrInsertOneRec");

// Has to come before the other fields: it resets the document and adds the record they are written
// to.
TMyXML &startRecord(TMyXML &x, const QString &Table)
{
    x.Reset();
    x.AddRecord(QStringLiteral("REC"));
    x.SetField(QStringLiteral("TN"), Table);
    return x;
}

TCrcDec post(const TMyXML &x, const QString &Word, QString *Refusal = nullptr)
{
    TCrcDec dec;
    PostMyXml(x, Word, dec);
    // On success Refusal is emptied, so a caller's older text does not survive; otherwise
    // RefusalText decides what is passed on.
    if (Refusal)
        *Refusal = dec.Flag != 0 ? ZkWeb::RefusalText(Gbk::decode(dec.Text)) : QString();
    return dec;
}

// Reads the new row's id from the reply: " 57 " gives 57. A reply that is no number gives -1 even
// though Flag reported success, so -1 alone does not prove that nothing was stored.
qint64 newId(const TCrcDec &dec)
{
    if (dec.Flag != 0)
        return -1;
    bool ok = false;
    const qint64 id = Gbk::decode(dec.Text).trimmed().toLongLong(&ok);
    return ok ? id : -1;
}

} // namespace

bool AddExposeReport(int UID, const QString &Kind, const QString &Reason, qint64 RowID)
{
    TMyXML x;
    startRecord(x, QStringLiteral("MsgExpose"));
    x.SetField(QStringLiteral("UID"), UID);
    x.SetField(QStringLiteral("LX"), Kind);
    x.SetField(QStringLiteral("RID"), RowID);
    x.SetField(QStringLiteral("Txt"), Reason);
    return post(x, kInsert).Flag == 0;
}

bool AddAlbumComment(const QString &Text, int UID, const QString &UserName, qint64 ThreadID, qint64 PhotoID,
                     QString *Refusal)
{
    // Cleared before the test for empty text, so the early return can't leave an old refusal
    // behind.
    if (Refusal)
        Refusal->clear();
    if (Text.isEmpty())
        return false;
    TMyXML x;
    startRecord(x, QStringLiteral("MSGXCPL"));
    x.SetField(QStringLiteral("XCID"), PhotoID);
    x.SetField(QStringLiteral("UID"), UID);
    x.SetField(QStringLiteral("UMC"), UserName);
    x.SetField(QStringLiteral("PID"), ThreadID);
    // User text goes into a CDATA section, where characters such as < and & need no escaping.
    x.SetFieldCData(QStringLiteral("PLText"), Text);
    return post(x, kInsert, Refusal).Flag == 0;
}

qint64 AddFeedComment(const QString &Text, int UID, const QString &UserName, qint64 PostID, qint64 AnswerID,
                      const QString &AnswerName, QString *Refusal)
{
    if (Refusal)
        Refusal->clear();
    if (Text.isEmpty())
        return -1;
    TMyXML x;
    startRecord(x, QStringLiteral("MsgDTPL"));
    x.SetField(QStringLiteral("PID"), PostID);
    x.SetField(QStringLiteral("HFID"), AnswerID);
    x.SetField(QStringLiteral("UID"), UID);
    x.SetField(QStringLiteral("UMC"), UserName);
    x.SetField(QStringLiteral("HFMC"), AnswerName);
    // Comments and likes share the table MsgDTPL; this value tells a comment from the likes
    // AddFeedLike writes.
    x.SetField(QStringLiteral("LX"), QStringLiteral("评"));
    x.SetFieldCData(QStringLiteral("PLTxt"), Text);
    return newId(post(x, kInsert, Refusal));
}

qint8 AddFeedLike(int UID, qint64 PostID, bool *Failed, QString *Refusal)
{
    // Assumes failure until the batch has run, so the early return needs no assignment of its own.
    if (Failed)
        *Failed = true;
    // The insert depends on NOT EXISTS, so liking a post twice adds no second row. Each
    // placeholder occurs twice and is replaced in both places.
    const QString sql = QStringLiteral("IF NOT EXISTS(SELECT * FROM MsgDTPL WHERE PID=%1 AND UID=%2 AND LX='赞') "
                                       "INSERT MsgDTPL(PID,UID,LX) VALUES(%1,%2,'赞')")
                            .arg(Sql::num(PostID), Sql::num(UID));
    qint64 value = 0;
    if (!RunSqlInt(sql, value, Refusal))
        return -1;
    if (Failed)
        *Failed = false;
    // Takes the low byte as a signed number: 1 stays 1, and 255 becomes -1.
    return qint8(quint8(value & 0xFF));
}

qint64 AddFeedPost(const QString &Text, int UID, const QString &UserName, quint8 PicNum, qint64 OrigID)
{
    if (Text.isEmpty())
        return -1;
    TMyXML x;
    startRecord(x, QStringLiteral("MSGDongTai"));
    x.SetField(QStringLiteral("UID"), UID);
    x.SetField(QStringLiteral("UMC"), UserName);
    x.SetField(QStringLiteral("PID"), OrigID);
    x.SetFieldCData(QStringLiteral("PLText"), Text);
    x.SetField(QStringLiteral("PicNum"), int(PicNum));
    return newId(post(x, kInsert));
}

bool MarkContactDeleted(int ContactID, quint8 Kind)
{
    TMyXML x;
    startRecord(x, QStringLiteral("ZkDelZJLXR"));
    // Three identifying fields follow, FYID, UseID and XXLB, ahead of the date; the two functions
    // below send 2 and have two such fields.
    x.SetField(QStringLiteral("KeySum"), 3);
    x.SetField(QStringLiteral("FYID"), ContactID);
    x.SetField(QStringLiteral("UseID"), LoginAccountNo);
    x.SetField(QStringLiteral("XXLB"), int(Kind));
    x.SetFieldCData(QStringLiteral("RQ"), QStringLiteral("$GETDATE()"));
    return post(x, kUpsert).Flag == 0;
}

// True is the only value returned; a failure leaves through the exception.
bool MarkMsgDeleted(qint64 MsgID)
{
    TMyXML x;
    startRecord(x, QStringLiteral("ZkDelMsg"));
    x.SetField(QStringLiteral("KeySum"), 2);
    x.SetField(QStringLiteral("MsgID"), MsgID);
    x.SetField(QStringLiteral("UseID"), LoginAccountNo);
    const TCrcDec dec = post(x, kUpsert);
    if (dec.Flag != 0)
        throw TRecordError(Gbk::decode(dec.Text));
    return true;
}

void RecordVisit(int VisitedID)
{
    TMyXML x;
    startRecord(x, QStringLiteral("ZkFangKe"));
    x.SetField(QStringLiteral("KeySum"), 2);
    // UseID holds the visited user here and FKID the own account, whereas MarkContactDeleted and
    // MarkMsgDeleted put the own account into UseID.
    x.SetField(QStringLiteral("UseID"), VisitedID);
    x.SetField(QStringLiteral("FKID"), LoginAccountNo);
    x.SetField(QStringLiteral("FWDT"), QStringLiteral("$GETDATE()"));
    const TCrcDec dec = post(x, kUpsert);
    if (dec.Flag != 0)
        throw TRecordError(Gbk::decode(dec.Text));
}
