/*
 * Builds the SQL and request texts for files shared in a personal disk or a group, and handles the
 * names of downloaded files. Both kinds of file are rows of MSGFile, told apart by FLX ('YUNCUN'
 * or 'GXFILE'), with the owning user or group in DID. Most functions only return text or a
 * decision; the last three contact the server. Search text is shortened and passed through
 * Sql::like before it enters a condition.
 */
#include "clouddisk.h"

#include "httpcomm.h"
#include "msgpicid.h"
#include "sqlquote.h"
#include "zkweb.h"
#include "zkwebhelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace CloudDisk {

qint64 PageCount(qint64 Count, int PerPage)
{
    // Rounds up so that a part-filled page counts: 21 rows at 10 a page give (21 + 9) / 10 = 3.
    return Count <= 0 || PerPage <= 0 ? 0 : (Count + PerPage - 1) / PerPage;
}

TPageBlock PageBlock(qint64 Block, qint64 Pages, int PerBlock)
{
    TPageBlock b;
    Block = std::max<qint64>(1, Block);
    // Blocks and pages count from 1 here. Block 2 of 13 pages at 10 a block gives First = 11, Last
    // = 13 and no Next; with no pages at all, Last is 0 and lies below First.
    const qint64 last = Block * PerBlock;
    b.First = last - PerBlock + 1;
    b.Last = std::min(last, Pages);
    b.Next = last < Pages;
    b.Prior = Block > 1;
    b.Single = Pages == 1;
    return b;
}

QString FilterText(const QString &Key, TKindFilter Kind)
{
    QString out;
    // The pattern '%%1%' is a literal percent sign, the marker %1 and another percent sign. The
    // text starts with AND because it is appended to an existing WHERE clause.
    if (!Key.isEmpty())
        out = QStringLiteral(" AND SHowFName LIKE '%%1%'").arg(Sql::like(Key.left(KeyLimit)));
    if (Kind == kfReceived)
        out += QStringLiteral(" AND UID<>DID");
    else if (Kind == kfSent)
        out += QStringLiteral(" AND UID=DID");
    return out;
}

QString DiskCountSql(qint64 Uid, const QString &Filter)
{
    return QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE FLX='YUNCUN' AND DID=%1%2").arg(Sql::num(Uid), Filter);
}

QString DiskPageSql(qint64 Uid, qint64 Page, const QString &Filter)
{
    // Page counts from 1: at 10 rows a page, page 2 takes the top 20 and keeps those numbered
    // above 10. Filter must be filled in last, because a search for 2024 puts '%2024%' into the
    // text and a later arg would take %20 for a marker.
    return QStringLiteral("SELECT TOP %1 * FROM (SELECT TOP %2 ROW_NUMBER() OVER (ORDER BY MKRQ DESC) AS MMTMP_ID,ID,"
                          "UID,DBO.GetNCFromMID(MID,UID) NC,SHowFName,CONVERT(varchar,MKRQ,120) MKRQ,FSize,DownNum,"
                          "ACap FROM MSGFile WHERE FLX='YUNCUN' AND DID=%3%5) X WHERE MMTMP_ID>%4")
        .arg(RowsPerPage)
        .arg(Page * RowsPerPage)
        .arg(Sql::num(Uid))
        .arg(Page * RowsPerPage - RowsPerPage)
        .arg(Filter);
}

QString DiskSuggestWhere(qint64 Uid, const QString &Text)
{
    const QString k = Sql::like(Text.left(KeyLimit));
    // Both values go in through one arg call, so percent signs in the search text are not read as
    // markers. The brackets keep the OR inside the owner's files.
    return QStringLiteral("DID=%1 AND FLX='YUNCUN' AND (SHowFName LIKE '%%2%' OR ACap LIKE '%%2%')")
        .arg(Sql::num(Uid), k);
}

QString CountDownloadSql(qint64 FileId)
{
    // The server adds the 1 itself, so two downloads at the same time are both counted.
    return QStringLiteral("UPDATE MSGFile SET DownNum=DownNum+1 WHERE ID=%1").arg(Sql::num(FileId));
}

QString DiskUsedSql(qint64 Uid)
{
    // SUM over no rows yields NULL, not 0, so an empty disk has no number to read.
    return QStringLiteral("SELECT SUM(FSize) FROM MSGFile WHERE FLX='YUNCUN' AND DID=%1").arg(Sql::num(Uid));
}

QString CapacityText(qint64 Used)
{
    // A negative sum is shown as 0. Units change at exact powers of 1024: 1536 bytes read 1.5K,
    // while one byte short of a megabyte still reads 1024.0K.
    Used = std::max<qint64>(0, Used);
    QString used;
    if (Used < 1024 * 1024)
        used = QString::number(double(Used) / 1024.0, 'f', 1) + u'K';
    else if (Used < 1024LL * 1024 * 1024)
        used = QString::number(double(Used) / 1048576.0, 'f', 1) + u'M';
    else
        used = QString::number(double(Used) / 1073741824.0, 'f', 1) + u'G';
    return used + QStringLiteral("/2GB");
}

int CapacityPermille(qint64 Used)
{
    if (Used <= 0)
        return 0;
    // Rounding up gives at least 1 for any use above 0, and the limit holds an overfull disk at
    // 1000.
    return int(std::min<qint64>(1000, (Used * 1000 + NominalCapacity - 1) / NominalCapacity));
}

QString UserSearchWhere(const QString &Text)
{
    const QString k = Sql::like(Text.left(KeyLimit));
    // The OR has no brackets of its own, so a caller adding another condition must supply them.
    return QStringLiteral("ID LIKE '%%1%' OR NC LIKE '%%1%'").arg(k);
}

QString GroupFileCountSql(qint64 GroupId, const QString &Keyword)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE FLX='GXFILE' AND DID=%1").arg(Sql::num(GroupId));
    if (!Keyword.isEmpty())
        sql += QStringLiteral(" AND SHowFName LIKE '%%1%'").arg(Sql::like(Keyword.left(KeyLimit)));
    return sql;
}

QString GroupFilePageSql(qint64 GroupId, qint64 Page, const QString &Keyword)
{
    const QString head =
        QStringLiteral(
            "SELECT TOP %1 * FROM (SELECT TOP %2 ROW_NUMBER() OVER (ORDER BY MKRQ DESC) AS MMTMP_ID,A.ID,UID,B.NC,"
            "SHowFName,CONVERT(varchar,MKRQ,120) MKRQ,FSize,DownNum FROM ")
            .arg(GroupFilesPerPage)
            .arg(Page * GroupFilesPerPage + GroupFilesPerPage);
    // The literals are filled separately and then joined, so no later arg scans the keyword and
    // its percent signs.
    QString where = QStringLiteral("MSGFile A INNER JOIN ZkUsers B ON A.UID=B.ID WHERE FLX='GXFILE' AND DID=%1")
                        .arg(Sql::num(GroupId));
    if (!Keyword.isEmpty())
        where += QStringLiteral(" AND SHowFName LIKE '%%1%'").arg(Sql::like(Keyword.left(KeyLimit)));
    // Page counts from 0 here, unlike in DiskPageSql: page 0 keeps the rows numbered above 0.
    return head + where + QStringLiteral(") X WHERE MMTMP_ID>%1").arg(Page * GroupFilesPerPage);
}

QString GroupFileSuggestWhere(qint64 GroupId, const QString &Text)
{
    const QString k = Sql::like(Text.left(KeyLimit));
    return QStringLiteral("DID=%1 AND FLX='GXFILE' AND (SHowFName LIKE '%%2%' OR ACap LIKE '%%2%')")
        .arg(Sql::num(GroupId), k);
}

bool MayDeleteGroupFile(int Role, qint64 UploaderId, qint64 OwnUid)
{
    return Role != 0 || UploaderId == OwnUid;
}

QString UploadPartQuery(qint64 OwnerId, const QString &Guid)
{
    // The encoded GUID goes in with the last arg call, since an escape such as %20 would look like
    // a marker to another one. The last-part and cancel requests carry the GUID too.
    return QStringLiteral("LX=GXFKSendFile&CKID=%1&MainID=%2&GUID=%3&IsEnd=NO")
        .arg(OwnerId)
        .arg(FileReqMainID(), HttpFormEncode(Guid));
}

QString UploadLastQuery(qint64 UploaderId, qint64 OwnerId, quint8 RowMode, const QString &Guid)
{
    return QStringLiteral("LX=GXFKSendFile&FYID=%1&CKID=%2&FNHM=0&MainID=%3&QX=0&FLX=%4&GUID=%5&IsEnd=YES&ZQID=0")
        .arg(UploaderId)
        .arg(OwnerId)
        .arg(FileReqMainID(), RowMode == 0 ? QStringLiteral("GXFILE") : QStringLiteral("YUNCUN"), HttpFormEncode(Guid));
}

QString UploadCancelQuery(qint64 OwnerId, const QString &Guid)
{
    return QStringLiteral("LX=FKSendFileQX&CKID=%1&GUID=%2").arg(OwnerId).arg(HttpFormEncode(Guid));
}

QString DownloadQuery(qint64 FileId)
{
    return QStringLiteral("LX=DownShareFile&MID=%1&MainID=%2").arg(FileId).arg(FileReqMainID());
}

QString CopyToGroupQuery(qint64 FileId, const QString &GroupId)
{
    return QStringLiteral("LX=CopySharFile&MID=%1&UID=%2&FLX=GXFILE").arg(FileId).arg(Sql::numText(GroupId));
}

QString CopyToUserQuery(qint64 FileId, const QString &Uid, const QString &Remark)
{
    return QStringLiteral("LX=CopySharFile&MID=%1&UID=%2&FLX=YUNCUN&ACap=%3")
        .arg(FileId)
        .arg(Sql::numText(Uid), RemarkQueryText(Remark));
}

QString CopyToOwnDiskQuery(qint64 FileId, qint64 OwnUid)
{
    return QStringLiteral("LX=CopySharFile&MID=%1&UID=%2&FLX=YUNCUN").arg(FileId).arg(OwnUid);
}

QString RemarkQueryText(const QString &Remark)
{
    QString s = HttpFormEncode(Remark);
    // Only the two hex digits of an escape become lower case: A%2FB turns into A%2fB. Stepping
    // over them keeps other letters as they were.
    for (qsizetype i = 0; i + 2 < s.size(); ++i)
        if (s.at(i) == u'%') {
            s[i + 1] = s.at(i + 1).toLower();
            s[i + 2] = s.at(i + 2).toLower();
            i += 2;
        }
    return s;
}

bool CopyReplyOk(const QByteArray &Reply)
{
    return Reply.startsWith("11");
}

QString SaveNameOf(const QString &StoredName)
{
    // Both kinds of separator are cut at, whatever the system, so ..\docs\a.txt leaves a.txt.
    const qsizetype cut = std::max(StoredName.lastIndexOf(u'/'), StoredName.lastIndexOf(u'\\'));
    QString name = cut >= 0 ? StoredName.mid(cut + 1) : StoredName;
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    name = name.trimmed();
    // These names would mean no file or a folder, so a fixed name takes their place. The test
    // follows the trimming, which can itself leave nothing.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("file");
    return name;
}

QString FreeFileName(const QString &Path)
{
    if (!QFileInfo::exists(Path))
        return Path;
    const QFileInfo fi(Path);
    const QString dir = fi.path();
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place does not start an extension: .profile becomes .profile(1), while
    // a.tar.gz becomes a.tar(1).gz.
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = dir + u'/' + base + QStringLiteral("(%1)").arg(n) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

bool MayRunAsProgram(const QString &Path)
{
    static const QStringList kinds = {
        QStringLiteral("desktop"), QStringLiteral("sh"),  QStringLiteral("bash"),     QStringLiteral("py"),
        QStringLiteral("pl"),      QStringLiteral("rb"),  QStringLiteral("exe"),      QStringLiteral("bat"),
        QStringLiteral("cmd"),     QStringLiteral("com"), QStringLiteral("js"),       QStringLiteral("vbs"),
        QStringLiteral("jar"),     QStringLiteral("run"), QStringLiteral("appimage"), QStringLiteral("msi"),
        QStringLiteral("ps1"),     QStringLiteral("scr"), QStringLiteral("bin"),      QStringLiteral("elf")};
    // Any one of three signs is enough: the last extension, the execute permission or the first
    // bytes. A file that cannot be opened is judged by the first two alone.
    const QFileInfo fi(Path);
    if (kinds.contains(fi.suffix().toLower()))
        return true;
    if (fi.isExecutable())
        return true;
    QFile f(Path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray head = f.read(4);
        // The literal is split after \x7f because the E that follows is a hex digit and would be
        // read as part of the escape.
        if (head.startsWith("#!") || head == QByteArray("\x7f"
                                                        "ELF",
                                                        4))
            return true;
    }
    return false;
}

QString ShownRemark(const QString &Remark)
{
    return Remark.left(RemarkShown);
}

QString IdOfItem(const QString &Item)
{
    // Only a number in brackets at the very end counts, so Tom(5) (10086) yields 10086.
    static const QRegularExpression re(QStringLiteral("\\((\\d+)\\)\\s*$"));
    const QRegularExpressionMatch m = re.match(Item);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool CopySharedFile(const QString &Query)
{
    THttpClient http;
    http.UseCookies = true;
    const THttpResult r = http.Get(WebBase + QStringLiteral("ClentForm.aspx?") + Query);
    // A reply that arrives but does not begin with 11 is a failed copy as well.
    return r.Ok && CopyReplyOk(r.Body);
}

bool CountDownloadOnServer(qint64 FileId)
{
    return WebRunSql(CountDownloadSql(FileId), true);
}

bool DeleteSharedFile(qint64 FileId)
{
    return WebRunSimple(QStringLiteral("ID=%1").arg(FileId), QStringLiteral("DelGXFile"), QStringLiteral("IsOK"));
}

} // namespace CloudDisk
