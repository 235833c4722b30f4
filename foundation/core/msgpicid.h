#pragma once
// The picture-upload identifier the messenger sends as MainID with PostMsgPic; the web service
// (and its stand-in) accepts uploads under this one only.
#include <QString>

inline QString MsgPicMainID()
{
    return QStringLiteral("1000000000001");
}

// The file-request identifier the messenger sends as MainID with FKSendFile, DownOfflineFile and
// DelOfflineFile; the service (and its stand-in) accepts those requests under this one only.
inline QString FileReqMainID()
{
    return QStringLiteral("1000000000002");
}
