/*
 * Cuts the bytes of each connection into requests, records them and sends back what the handler
 * returns. Parsing and writing stay in the socket thread, since a socket may be used only in the
 * thread it belongs to; a worker calls the handler and posts the finished reply back. The request
 * list and the counters are shared with the test thread under m_lock. The destructor waits for the
 * workers, so a blocked handler must be released before the server is destroyed.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the gateway tests: its own thread for the sockets, one
// thread per request for the handler (so a handler may block while another request is served).
#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct FakeRequest {
    QByteArray method;
    QByteArray target; // as on the request line (origin or absolute form)
    QByteArray page;   // path without scheme and authority, lower case, no leading slash
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct FakeResponse {
    int status = 200;
    QByteArray body;
    // Sent ahead of the Content-Length that the server adds itself, so a handler leaves that one
    // out.
    QList<QPair<QByteArray, QByteArray>> headers;
    bool noReply = false; // keep the connection open and never answer
};

class FakeHttpServer : public QObject
{
public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;
    // Close: every reply says "Connection: close"; KeepAlive: the connection serves the next
    // request; SilentClose: the reply promises nothing and the connection is closed after it.
    enum class Conn { Close, KeepAlive, SilentClose };

    explicit FakeHttpServer(Handler handler, quint16 port = 0, Conn conn = Conn::Close)
        : m_handler(std::move(handler)), m_conn(conn)
    {
        // The thread must be running before the blocking call below, which would otherwise wait
        // forever. m_server is a member without a parent and has to be moved separately.
        m_thread.start();
        m_server.moveToThread(&m_thread);
        moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            this,
            [this, port] {
                // Runs in the socket thread while the constructor waits, so port() is valid as
                // soon as the object exists. With port 0 the system picks a free one, and
                // serverPort() tells which.
                connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
                m_server.listen(QHostAddress::LocalHost, port);
                m_port = m_server.serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~FakeHttpServer() override
    {
        // Connections go first, in their own thread, so that no new request can add to m_workers
        // while it is being joined.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_server.close();
                for (QTcpSocket *s : m_server.findChildren<QTcpSocket *>())
                    s->abort();
            },
            Qt::BlockingQueuedConnection);
        // Handlers use members of this object, so they must finish first. Replies they have posted
        // are queued ahead of the next blocking call.
        for (auto &t : m_workers)
            t.join();
        // An object can be moved only from the thread it lives in, so this has to happen before
        // quit() ends the event loop there.
        QMetaObject::invokeMethod(
            this, [this] { moveToThread(QCoreApplication::instance()->thread()); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    // Needs no lock, because the port is set before the constructor returns and not changed
    // afterwards.
    int port() const { return m_port; }
    QList<FakeRequest> requests() const
    {
        QMutexLocker l(&m_lock);
        return m_requests;
    }
    int count() const
    {
        QMutexLocker l(&m_lock);
        return int(m_requests.size());
    }
    void clear()
    {
        QMutexLocker l(&m_lock);
        m_requests.clear();
    }
    // Connections accepted so far, and those still open.
    int connections() const
    {
        QMutexLocker l(&m_lock);
        return m_accepted;
    }
    int openConnections() const
    {
        QMutexLocker l(&m_lock);
        return m_open;
    }

private:
    void onConnection()
    {
        // One signal may stand for several waiting connections, so the loop takes them all.
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            s->setParent(&m_server);
            {
                QMutexLocker l(&m_lock);
                ++m_accepted;
                ++m_open;
            }
            connect(s, &QTcpSocket::disconnected, this, [this] {
                QMutexLocker l(&m_lock);
                --m_open;
            });
            // Collects the bytes of one connection across signals, since a request may arrive in
            // pieces.
            auto buf = std::make_shared<QByteArray>();
            connect(s, &QTcpSocket::readyRead, this, [this, s, buf] {
                buf->append(s->readAll());
                const int end = int(buf->indexOf("\r\n\r\n"));
                if (end < 0)
                    return;
                FakeRequest r;
                // Splitting at the line feed leaves a carriage return on each line, which
                // trimmed() removes.
                const QList<QByteArray> lines = buf->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                r.method = first.value(0);
                r.target = first.value(1);
                for (int i = 1; i < lines.size(); ++i) {
                    const int c = int(lines[i].indexOf(':'));
                    if (c > 0)
                        r.headers.insert(lines[i].left(c).trimmed().toLower(), lines[i].mid(c + 1).trimmed());
                }
                // A missing header means no body. The blank line takes 4 bytes: with end 100 and a
                // length of 5, the request is complete at 109 bytes.
                const int len = r.headers.value("content-length", "0").toInt();
                if (buf->size() < end + 4 + len)
                    return;
                r.body = buf->mid(end + 4, len);
                // Takes out this request only; bytes behind it stay for the next one.
                buf->remove(0, end + 4 + len);
                QByteArray path = r.target;
                if (path.startsWith("http://"))
                    path = path.mid(path.indexOf('/', 7));
                const int q = int(path.indexOf('?'));
                r.query = QUrlQuery(QString::fromLatin1(q >= 0 ? path.mid(q + 1) : QByteArray()));
                r.page = (q >= 0 ? path.left(q) : path).mid(1).toLower();
                {
                    // Recorded before the handler starts, so count() includes requests that are
                    // still unanswered.
                    QMutexLocker l(&m_lock);
                    m_requests << r;
                }
                // The socket may be deleted while the handler runs; the pointer then turns null
                // and the reply is dropped.
                QPointer<QTcpSocket> sock(s);
                // The request is captured by copy, because the worker outlives this call.
                m_workers.emplace_back([this, r, sock] {
                    const FakeResponse resp = m_handler(r);
                    if (resp.noReply)
                        return;
                    QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + " X\r\n";
                    for (const auto &h : resp.headers)
                        out += h.first + ": " + h.second + "\r\n";
                    // Tells the client where the body ends, which it must know when the connection
                    // stays open.
                    out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n";
                    if (m_conn == Conn::Close)
                        out += "Connection: close\r\n";
                    out += "\r\n" + resp.body;
                    QMetaObject::invokeMethod(this, [this, sock, out] {
                        if (!sock)
                            return;
                        sock->write(out);
                        // disconnectFromHost() sends the bytes still waiting before it closes, so
                        // the reply isn't cut short.
                        if (m_conn != Conn::KeepAlive)
                            sock->disconnectFromHost();
                    });
                });
            });
        }
    }

    // May run in several workers at once, so state shared between calls needs its own guard.
    Handler m_handler;
    Conn m_conn;
    QThread m_thread;
    QTcpServer m_server;
    int m_port = 0;
    // Mutable so that the const getters can lock it.
    mutable QMutex m_lock;
    QList<FakeRequest> m_requests;
    int m_accepted = 0;
    int m_open = 0;
    // Finished threads stay here until the destructor joins them; destroying an unjoined
    // std::thread would end the program.
    std::vector<std::thread> m_workers;
};
