#pragma once
// The file relay beside the session server (its port + 1): each transfer side joins with its own
// uid, the peer's uid and the transfer number, signed with the CRC text of its login; two crossed
// joins of one number are paired and from then on every whole message of one goes to the other.
// A side is taken only from the address its account is logged in from, and only once: a second
// join of a side that is in is refused. A bad join, a message before the join, a bad header or a
// body above 4096 bytes closes the connection, and a side whose login has ended is closed by
// dropStrays(). It lives on the session server's thread.
#include "zknetconst.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

class FileRelay : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxBody = 4096;
    // The CRC text of the uid's current login from the address; nothing when the uid is not
    // logged in from there.
    using LoginCrc = std::function<std::optional<QString>(qint64 uid, const QHostAddress &from)>;

    explicit FileRelay(LoginCrc crcOf, QObject *parent = nullptr);
    ~FileRelay() override;

    bool listen(quint16 port, QString *error);
    void shutdown();
    // Closes every side whose account is no longer logged in from its address.
    void dropStrays();

    // Test aids: forward nothing while muted; what passed lately (command and body length, the
    // latest 2,048 at least) and how many connections a bad join closed.
    bool muted = false;
    QList<QPair<int, int>> passed;
    int badJoins = 0;
    int sides() const;

private:
    struct Conn {
        QTcpSocket *socket = nullptr;
        TNetReader reader{MaxBody};
        QHostAddress from;
        qint64 uid = 0;
        qint64 peer = 0;
        qint32 number = 0;
        bool joined = false;
        Conn *partner = nullptr;
    };
    void accept();
    void readFrom(QTcpSocket *socket);
    void join(Conn &c, const TNetHead &h);
    void drop(QTcpSocket *socket);

    LoginCrc m_crcOf;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Conn *> m_conns;
};
