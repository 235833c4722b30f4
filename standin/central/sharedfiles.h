#pragma once
// Shared files of the messenger (MSGFile rows, FLX "YUNCUN" a user's cloud disk, "GXFILE" a
// group's files), the content kept by id: GXFKSendFile collects an upload's parts under a chain
// token and keeps the file at the last part (reply: the new id; a repeated last part gives the
// same id); FKSendFileQX drops an unfinished chain of these; DownShareFile gives "11" and the
// content (streamed); CopySharFile copies a file the caller may see to a user's disk or to a group
// the caller belongs to; RunSimpleWeb LXF=DelGXFile deletes for the disk's owner, the uploader or
// a manager of the group.
#include <QSet>
#include <QString>
#include <QStringList>

class CentralServer;
namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace SharedFiles {
// False when the request is not one of these words (FKSendFileQX of another chain included).
bool handle(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
            const QString &lx);
// 0 not a member of the group, 1 member, 2 administrator, 3 owner.
int roleInGroup(CentralServer &central, qint64 account, qint64 group);
// As OfflineFiles::endUploads, for the uploads of these files.
void endUploads(CentralServer &central, qint64 account);
// The names of the contents kept for rows, added to out; false when they cannot be read.
bool keptNames(CentralServer &central, QSet<QString> &out);
// Test aid: the stored contents and chains in upload.
QStringList storedFiles(CentralServer &central);
// Largest file taken.
constexpr qint64 SizeLimit = 0xFFFFFFFFLL;
} // namespace SharedFiles
