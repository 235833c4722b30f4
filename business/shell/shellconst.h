#pragma once
// Where the business client finds the central web service and the relay, and the partner
// program's window handle. The hosts are settings: QUELBO_WEB and QUELBO_RELAY ("host:port")
// override the built-in defaults, so the client can be pointed at the stand-ins.
#include <QString>
#include <QtGlobal>

extern QString WebHost;
extern int WebPort;
extern QString RelayHost;
extern int RelayPortBase;     // the relay listens on RelayPortBase + 2
extern int RelayPortOverride; // 0: RelayPortBase + 2
extern quint32 PartnerWnd;

int RelayPort();
// Reads QUELBO_WEB / QUELBO_RELAY when set.
void LoadServerEndpoints();
// "http://host/" for port 80, else "http://host:port/".
QString BuildWebBase(const QString &host, int port);
// Product web site (help page, home page).
QString ProductSiteUrl(const QString &page = {});
