#pragma once
// Chat pictures of the messenger: PostMsgPic (ClentForm.aspx) stores the uploaded files and
// answers their numbers; OneGetMsgPic.aspx gives one back to a logged-in web session.
#include <QtGlobal>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace MsgPics {
void upload(qint64 account, const httplib::Request &req, httplib::Response &res);
void get(qint64 account, const httplib::Request &req, httplib::Response &res);
} // namespace MsgPics
