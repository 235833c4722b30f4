#pragma once
// The messenger's program-wide values (session and web endpoints, own nickname, presence flag),
// the kind of a conversation or notice, and small helpers. Login globals (LoginAccount,
// LoginPassword, LoginAccountNo) and WebBase are the foundation's.
#include "debugmsgunit.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace ZkNetConst {
extern QString ServerHost; // the session server (also the file-transfer rendezvous)
extern int ServerPort;     // 3306
extern QString WebHost;    // the web gateway
extern int WebPort;        // 8045
extern const QString ClientID;
extern QString MyNickName;
extern QString MyHeadCrc;
extern quint8 MyHideLog; // 0 hidden, 1 visible
extern QString UserDir;

// Reads IniZkData.ini ([Server] Host, Port, WebHost, WebPort) and then the environment
// (QUELBO_SESSION and QUELBO_WEB as host:port), and builds WebBase.
void LoadEndpoints();
QString SettingsPath();
} // namespace ZkNetConst

enum TXXLB : quint8 {
    XXLB_GeRen = 0,
    XXLB_Qun = 1,
    XXLB_ZiQun = 2,
    XXLB_System = 3,
    XXLB_GuanZhu = 4,
    XXLB_Note = 5,
    XXLB_QunAddOK = 6,
};

// The messenger's log is the foundation's program log.
using TQorLogClass = TMyLogClass;
TQorLogClass *AppLog();

quint32 BytesCrc32(const QByteArray &bytes);
// Appends "<Name>Value</Name>" (after emptying Text when Clear).
void AddNodeText(QString &text, const QString &name, const QString &value, bool clear);
qint64 MakeInt64(qint32 hi, qint32 lo);
qint32 Int64Hi(qint64 v);
qint32 Int64Lo(qint64 v);
quint32 IPToInt(const QString &text);
int PosNoCase(const QString &sub, const QString &s);
int LastPos(const QString &sub, const QString &s);
QString AgoText(qint64 minutes);
QString SizeText(qint64 bytes);
// The decimal digits after the first "XH=", other characters skipped; empty without "XH=".
QString PicNumberOf(const QString &text);
