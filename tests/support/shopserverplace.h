#pragma once
// The shop server's address pointed elsewhere on loopback until the object goes: at a port where
// nothing listens (Away: every connection refused), or at a listener that takes connections and
// never answers (Paused: a server that hangs).
#include "httpcomm.h"

#include <QTcpServer>

class ShopServerElsewhere
{
public:
    enum Kind { Away, Paused };
    explicit ShopServerElsewhere(Kind K)
    {
        m_listener.listen(QHostAddress::LocalHost, 0);
        const int port = m_listener.serverPort();
        if (K == Away)
            m_listener.close();
        ShopBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        ShopServerPort = port;
    }
    ~ShopServerElsewhere()
    {
        ShopBaseUrl = m_url;
        ShopServerPort = m_port;
    }
    ShopServerElsewhere(const ShopServerElsewhere &) = delete;
    ShopServerElsewhere &operator=(const ShopServerElsewhere &) = delete;
    // Connections a paused server took so far.
    bool Reached() const { return m_listener.hasPendingConnections(); }

private:
    const QString m_url = ShopBaseUrl;
    const int m_port = ShopServerPort;
    QTcpServer m_listener;
};
