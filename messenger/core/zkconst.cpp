/*
 * Holds the messenger's shared settings and a set of small stateless helpers for numbers, text and
 * display. The endpoints start from built-in defaults; LoadEndpoints lays the ini file over them,
 * then the environment, and builds WebBase last from the result. Until it has run, the defaults
 * apply.
 */
#include "zkconst.h"

#include "httpcomm.h"
#include "idhashcrc.h"
#include "inifile.h"
#include "programdir.h"
#include "zknetconst.h"

#include <QStringList>

namespace ZkNetConst {
QString ServerHost = QStringLiteral("127.0.0.1");
int ServerPort = 3306;
QString WebHost = QStringLiteral("127.0.0.1");
int WebPort = 8045;
const QString ClientID = QStringLiteral("MiravoClent2.0");
QString MyNickName;
QString MyHeadCrc;
quint8 MyHideLog = 1;
QString UserDir;

QString SettingsPath()
{
    return ProgramDir::path(QStringLiteral("IniZkData.ini"));
}

void LoadEndpoints()
{
    const TIniFile ini(SettingsPath());
    ServerHost = ini.ReadString(QStringLiteral("Server"), QStringLiteral("Host"), ServerHost);
    ServerPort = ini.ReadInteger(QStringLiteral("Server"), QStringLiteral("Port"), ServerPort);
    // The fallback is the session host just read, not WebHost's own default, so an ini file naming
    // only Host moves both servers. A session host from the environment comes later and does not
    // move the web host.
    WebHost = ini.ReadString(QStringLiteral("Server"), QStringLiteral("WebHost"), ServerHost);
    WebPort = ini.ReadInteger(QStringLiteral("Server"), QStringLiteral("WebPort"), WebPort);
    QString host;
    int port = 0;
    // Host and port are replaced together, and only when the split succeeds; otherwise the ini
    // values stay.
    if (SplitHostPort(qEnvironmentVariable("QUELBO_SESSION"), host, port)) {
        ServerHost = host;
        ServerPort = port;
    }
    if (SplitHostPort(qEnvironmentVariable("QUELBO_WEB"), host, port)) {
        WebHost = host;
        WebPort = port;
    }
    WebBase = WebPort == 80 ? QStringLiteral("http://%1/").arg(WebHost)
                            : QStringLiteral("http://%1:%2/").arg(WebHost).arg(WebPort);
}
} // namespace ZkNetConst

TQorLogClass *AppLog()
{
    return GlobalLog();
}

quint32 BytesCrc32(const QByteArray &bytes)
{
    return StrCrc32(bytes);
}

void AddNodeText(QString &text, const QString &name, const QString &value, bool clear)
{
    if (clear)
        text.clear();
    text += u'<' + name + u'>' + value + QStringLiteral("</") + name + u'>';
}

qint64 MakeInt64(qint32 hi, qint32 lo)
{
    // The low half passes through quint32 so that a negative value is not sign-extended over the
    // high half: hi 1, lo -1 gives 0x1FFFFFFFF.
    return qint64((quint64(quint32(hi)) << 32) | quint64(quint32(lo)));
}

qint32 Int64Hi(qint64 v)
{
    return qint32(quint64(v) >> 32);
}

qint32 Int64Lo(qint64 v)
{
    return qint32(quint32(quint64(v) & 0xFFFFFFFFu));
}

quint32 IPToInt(const QString &text)
{
    QString t = text;
    t.replace(u' ', u'.');
    const QStringList parts = t.split(u'.');
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int n = parts.value(i, QStringLiteral("0")).toInt(&ok);
        v |= quint32(quint8(ok ? n : 0)) << (8 * i);
    }
    return v;
}

int PosNoCase(const QString &sub, const QString &s)
{
    // Positions count from 1, and 0 means not found.
    return int(s.toUpper().indexOf(sub.toUpper())) + 1;
}

int LastPos(const QString &sub, const QString &s)
{
    return sub.isEmpty() ? 0 : int(s.lastIndexOf(sub)) + 1;
}

QString AgoText(qint64 minutes)
{
    if (minutes == 0)
        return QStringLiteral("刚刚");
    if (minutes < 30)
        return QStringLiteral("%1分钟前").arg(minutes);
    if (minutes < 60)
        return QStringLiteral("半小时以前");
    // Divisions drop the remainder, so 119 minutes still reads as one hour.
    if (minutes < 1440)
        return QStringLiteral("%1小时前").arg(minutes / 60);
    if (minutes < 43200)
        return QStringLiteral("%1天前").arg(minutes / 1440);
    if (minutes < 525600)
        return QStringLiteral("%1月前").arg(qMax<qint64>(1, minutes / 43200)); // a month of 30 days
    return QStringLiteral("%1年前").arg(minutes / 525600);
}

QString SizeText(qint64 bytes)
{
    // Exactly 1048576 bytes still shows as "1024.00KB"; the MB form starts one byte above.
    if (bytes <= 1048576)
        return QString::asprintf("%0.2fKB", double(bytes) / 1024.0);
    return QString::asprintf("%0.2fMB", double(bytes) / 1048576.0);
}

QString PicNumberOf(const QString &text)
{
    const qsizetype at = text.indexOf(QLatin1String("XH="));
    if (at < 0)
        return {};
    QString out;
    // The scan runs to the end of the text instead of stopping at the first non-digit: "XH=12a3"
    // gives "123". The check against 128 is needed because isDigit also accepts the digits of
    // other scripts.
    for (qsizetype i = at + 3; i < text.size(); ++i)
        if (text.at(i).isDigit() && text.at(i).unicode() < 128)
            out += text.at(i);
    return out;
}
