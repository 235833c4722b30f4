#pragma once
// The cloud disk and group files without widgets: page arithmetic of the file lists, the SQL
// texts, the request queries, names proposed for saving, and which downloaded files may be
// opened directly.
#include <QString>
#include <QStringList>

namespace CloudDisk {
constexpr qint64 PartSize = 2097152;
constexpr int RowsPerPage = 8;
constexpr int ButtonsPerBlock = 10;
constexpr int KeyLimit = 255;
constexpr int SuggestionLimit = 128;
constexpr int RemarkLimit = 50;
constexpr int RemarkShown = 25;

// Pages of Count rows, PerPage a page.
qint64 PageCount(qint64 Count, int PerPage = RowsPerPage);

// The page buttons of a block (1-based): pages First..Last shown, the block's other buttons hidden.
struct TPageBlock {
    qint64 First = 1;
    qint64 Last = 0;     // last page shown; below First when none
    bool Next = false;   // a next-block button
    bool Prior = false;  // a previous-block button
    bool Single = false; // one page only: its button is hidden too
};
TPageBlock PageBlock(qint64 Block, qint64 Pages, int PerBlock = ButtonsPerBlock);

enum TKindFilter { kfAll = 0, kfReceived = 1, kfSent = 2 };
// " AND SHowFName LIKE '%key%'" (the key cut to 255 characters) and " AND UID<>DID" / " AND UID=DID".
QString FilterText(const QString &Key, TKindFilter Kind);
QString DiskCountSql(qint64 Uid, const QString &Filter);
// Page N (1-based) of 8 rows.
QString DiskPageSql(qint64 Uid, qint64 Page, const QString &Filter);
// The condition of the suggestions for a typed text.
QString DiskSuggestWhere(qint64 Uid, const QString &Text);
QString CountDownloadSql(qint64 FileId);
// What the disk holds: the sum of its file sizes, shown against a nominal capacity of 2 GB.
constexpr qint64 NominalCapacity = 2LL * 1024 * 1024 * 1024;
QString DiskUsedSql(qint64 Uid);
// "10.1M/2GB": the used size in K, M or G with one decimal.
QString CapacityText(qint64 Used);
// The gauge's share of the nominal capacity, 0..1000.
int CapacityPermille(qint64 Used);
// The contacts search of the recipient picker.
QString UserSearchWhere(const QString &Text);

// A group's shared files: 10 a page, pages numbered from 0.
constexpr int GroupFilesPerPage = 10;
QString GroupFileCountSql(qint64 GroupId, const QString &Keyword);
QString GroupFilePageSql(qint64 GroupId, qint64 Page, const QString &Keyword);
QString GroupFileSuggestWhere(qint64 GroupId, const QString &Text);
// Administrators and the owner (Role 1, 2) delete every row, members their own uploads.
bool MayDeleteGroupFile(int Role, qint64 UploaderId, qint64 OwnUid);

// Queries after "ClentForm.aspx?".
QString UploadPartQuery(qint64 OwnerId, const QString &Guid);
QString UploadLastQuery(qint64 UploaderId, qint64 OwnerId, quint8 RowMode, const QString &Guid);
QString UploadCancelQuery(qint64 OwnerId, const QString &Guid);
QString DownloadQuery(qint64 FileId);
// CopySharFile to a group (GXFILE), to a user's disk with a remark, or into the own disk.
QString CopyToGroupQuery(qint64 FileId, const QString &GroupId);
QString CopyToUserQuery(qint64 FileId, const QString &Uid, const QString &Remark);
QString CopyToOwnDiskQuery(qint64 FileId, qint64 OwnUid);
// The remark as the form encoder gives it, with lower-case hexadecimal digits.
QString RemarkQueryText(const QString &Remark);
// A copy succeeded when the reply starts with "11" (a lone "1" is a failure).
bool CopyReplyOk(const QByteArray &Reply);

// The last component of a stored name; "file" for an empty, "." or ".." one; control characters
// dropped.
QString SaveNameOf(const QString &StoredName);
// Path when no file has that name, else "name(1).ext", "name(2).ext", ...
QString FreeFileName(const QString &Path);
// A program, a script or a desktop entry: "打开" opens its folder instead.
bool MayRunAsProgram(const QString &Path);
// The remark shown in a row: at most 25 characters.
QString ShownRemark(const QString &Remark);

// The id inside the trailing parentheses of a picker item "name(id)"; empty when none.
QString IdOfItem(const QString &Item);
// Requests on the run's web session; they wait for the reply.
// CopySharFile with a query above: true when the reply starts with "11".
bool CopySharedFile(const QString &Query);
// The download count of the file on the server + 1.
bool CountDownloadOnServer(qint64 FileId);
// RunSimpleWeb DelGXFile: true when the server answered "IsOK".
bool DeleteSharedFile(qint64 FileId);
} // namespace CloudDisk
