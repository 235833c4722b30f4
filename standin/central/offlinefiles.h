#pragma once
// Offline files of the messenger: FKSendFile collects an upload's parts under a chain token and,
// at the last part, keeps the file and adds an mkOfflineFileOffer (CKLB 11) row for the receiver
// or for each other member of the group; FKSendFileQX drops an unfinished upload;
// DownOfflineFile gives "11" and the file to a receiver of it; DelOfflineFile drops the caller's
// claim, and the file with the last one. Files are kept for seven days; an unfinished upload
// ends with its account's password and when its next part is overdue.
#include <QSet>
#include <QString>
#include <QStringList>

class CentralServer;
namespace tsql {
class Engine;
} // namespace tsql
namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace OfflineFiles {
// False when lx is none of the four words.
bool handle(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
            const QString &lx);
// Ends the unfinished uploads of account begun under a password it no longer has, and (any
// account) those whose next part is overdue, with their part files.
void endUploads(CentralServer &central, qint64 account);
// Its tables, made at the service's start.
bool prepare(tsql::Engine &e, QString *error);
// At the service's start: the files whose time ran out go.
void start(CentralServer &central);
// The names of the files kept for rows, added to out; false when they cannot be read.
bool keptNames(CentralServer &central, QSet<QString> &out);
// Test aid: the files held now (kept and in upload).
QStringList storedFiles(CentralServer &central);
} // namespace OfflineFiles
