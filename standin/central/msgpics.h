#pragma once
// Chat pictures of the messenger: PostMsgPic (ClentForm.aspx) stores the uploaded files on disk
// and answers their numbers; OneGetMsgPic.aspx gives one back to its sender and to whoever a
// message carrying it reached (the receiver, the group's members, and so on along forwards).
// Each account keeps at most PicturesPerAccount pictures of PictureBytesPerAccount bytes in all.
#include <QtGlobal>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

class CentralServer;

namespace MsgPics {
void upload(qint64 account, const httplib::Request &req, httplib::Response &res);
void get(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res);
// Test aid: the pictures an account keeps (count and bytes).
qint64 keptBy(qint64 account, qint64 *bytes = nullptr);
} // namespace MsgPics
