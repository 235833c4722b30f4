#include "shellconst.h"

#include <QUrl>

QString WebHost = QStringLiteral("127.0.0.1");
int WebPort = 8045;
QString RelayHost = QStringLiteral("127.0.0.1");
int RelayPortBase = 3306;
int RelayPortOverride = 0;
quint32 PartnerWnd = 0;

int RelayPort()
{
    return RelayPortOverride > 0 ? RelayPortOverride : RelayPortBase + 2;
}

namespace {
bool splitHostPort(const QByteArray &value, QString &host, int &port)
{
    const QString text = QString::fromLocal8Bit(value).trimmed();
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    bool ok = false;
    const int p = text.mid(colon + 1).toInt(&ok);
    if (!ok || p <= 0 || p > 65535)
        return false;
    host = text.left(colon);
    port = p;
    return true;
}
} // namespace

void LoadServerEndpoints()
{
    QString host;
    int port = 0;
    if (splitHostPort(qgetenv("QUELBO_WEB"), host, port)) {
        WebHost = host;
        WebPort = port;
    }
    if (splitHostPort(qgetenv("QUELBO_RELAY"), host, port)) {
        RelayHost = host;
        RelayPortOverride = port;
    }
}

QString BuildWebBase(const QString &host, int port)
{
    if (port == 80)
        return QStringLiteral("http://") + host + QLatin1Char('/');
    return QStringLiteral("http://%1:%2/").arg(host).arg(port);
}

QString ProductSiteUrl(const QString &page)
{
    return QStringLiteral("https://www.quelbo.example/") + page;
}
