#pragma once
// The shop server's address pointed elsewhere on loopback until the object goes: at a port where
// nothing listens (Away: every connection refused), or at a listener that takes connections and
// never answers (Paused: a server that hangs).
#include "httpcomm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QTcpServer>
#include <QTimer>
#include <functional>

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
    // A paused server has been sent a connection, waiting for one up to WaitMs (the network layer
    // connects on its own thread).
    bool Reached(int WaitMs = 0)
    {
        return m_listener.hasPendingConnections() || m_listener.waitForNewConnection(WaitMs);
    }

private:
    const QString m_url = ShopBaseUrl;
    const int m_port = ShopServerPort;
    QTcpServer m_listener;
};

// What the clerk sees while the next request of the user-interface thread waits, looked at from
// inside that wait: at once, and after WaitShownMs moved on the clock seam (Advance); then the
// clock is moved past the request's time-out. Start it before the click that sends the request.
class WaitSeen
{
public:
    WaitSeen(std::function<void(qint64)> Advance, QAbstractButton *Button, std::function<void()> AtOnce = {})
    {
        QObject::connect(&m_watch, &QTimer::timeout, [this, Advance, Button, AtOnce] {
            if (HttpWaitDepth() == 0)
                return;
            m_watch.stop();
            if (AtOnce)
                AtOnce();
            CursorAtOnce = QApplication::overrideCursor() != nullptr;
            Advance(WaitShownMs);
            const QCursor *c = QApplication::overrideCursor();
            WaitCursorAfterASecond = c && c->shape() == Qt::WaitCursor;
            ButtonGreyed = !Button->isEnabled();
            Advance(HttpTimeoutMs());
        });
        m_watch.start(5);
    }
    bool CursorAtOnce = true;
    bool WaitCursorAfterASecond = false;
    bool ButtonGreyed = false;

private:
    QTimer m_watch;
};
