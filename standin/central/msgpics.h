#pragma once
// Chat pictures of the messenger: PostMsgPic (ClentForm.aspx) keeps the uploaded files (a ZkMsgPic
// row each, its content among the service's kept files) and answers their numbers; OneGetMsgPic.aspx gives one back to
// its sender and to whoever a message carrying it reached (the receiver, the group's members, and so on along
// forwards). Each account sends at most PicturesPerAccount pictures of PictureBytesPerAccount bytes in all a day.
// An upload that names its message (SendID) and comes again is answered with the pictures stored the first time.
#include <QSet>
#include <QString>
#include <QtGlobal>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

class CentralServer;
namespace tsql {
class Engine;
} // namespace tsql

namespace MsgPics {
void upload(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res);
void get(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res);
// Its table, made at the service's start.
bool prepare(tsql::Engine &e, QString *error);
// The names of the pictures kept for rows, added to out; false when they cannot be read.
bool keptNames(CentralServer &central, QSet<QString> &out);
// The pictures an account sent within the last day (count, and bytes).
qint64 keptBy(CentralServer &central, qint64 account, qint64 *bytes = nullptr);
} // namespace MsgPics
