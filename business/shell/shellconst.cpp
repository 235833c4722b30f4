/*
 * Keeps the web service and relay addresses as globals with built-in defaults, which
 * LoadServerEndpoints overwrites from the environment. It has to run before other code reads them,
 * since an address already built from the defaults does not change.
 */
#include "shellconst.h"

#include "zknetconst.h"

#include <QUrl>

QString WebHost = QStringLiteral("127.0.0.1");
int WebPort = 8045;
QString RelayHost = QStringLiteral("127.0.0.1");
int RelayPortBase = 3306;
int RelayPortOverride = 0;
quint32 PartnerWnd = 0;

int RelayPort()
{
    // Without an override the default base gives 3306 + 2 = 3308.
    return RelayPortOverride > 0 ? RelayPortOverride : RelayPortBase + 2;
}

void LoadServerEndpoints()
{
    QString host;
    int port = 0;
    if (SplitHostPort(qEnvironmentVariable("QUELBO_WEB"), host, port)) {
        WebHost = host;
        WebPort = port;
    }
    if (SplitHostPort(qEnvironmentVariable("QUELBO_RELAY"), host, port)) {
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
