#pragma once
// The file relay beside the session server (its port + 1): each transfer side joins with its own
// uid, the peer's uid and the transfer number, signed with the CRC text of its login; two crossed
// joins of one number are paired and from then on every whole message of one goes to the other.
// A side is taken only from the address its account is logged in from, and only for a transfer
// the session server arranged between the two accounts (its rendezvous passed one side's address
// to the other: arrange()). A sender joins when it offers, before anything is arranged: such a
// join waits, holding no place, and is let in when the receiver registers; a join of the
// registering side made before that (more than a moment before) was made ahead of the offer and
// is closed. A side that is in keeps its place: a second join of it is refused. A connection
// that never joins is closed after joinTimeoutMs, a side not paired after pairTimeoutMs, and one
// address keeps at most maxIdlePerAddress connections not in a transfer (a new one closes the
// oldest). A bad join, a message before the join, a bad header or a body above 4096 bytes
// closes the connection, and a side whose login has ended is closed by sweep(). It lives on the
// session server's thread; times are Clock::tickMs().
#include "zknetconst.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

class QTcpServer;
class QTcpSocket;

class FileRelay : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxBody = 4096;
    struct Limits {
        int joinTimeoutMs = 10000;
        // Long enough for a receiver to answer an offer: the sender joins when it offers.
        int pairTimeoutMs = 600000;
        // A registering side's join may reach the relay this much before its registration.
        int joinAheadMs = 2000;
        int maxIdlePerAddress = 32;
        // Transfers one account may have arranged at once (the oldest goes first).
        int arrangedPerAccount = 64;
    };
    // The CRC text of the uid's current login from the address; nothing when the uid is not
    // logged in from there.
    using LoginCrc = std::function<std::optional<QString>(qint64 uid, const QHostAddress &from)>;

    FileRelay(LoginCrc crcOf, const Limits &limits, QObject *parent = nullptr);
    ~FileRelay() override;

    bool listen(quint16 port, QString *error);
    void shutdown();
    // The session server passed the address of `registering` to `peer` for the transfer number.
    void arrange(qint64 registering, qint64 peer, qint32 number);
    // Whether registering's own address arranged that transfer (and it has not run out).
    bool arrangedBy(qint64 registering, qint64 peer, qint32 number) const;
    // Whether owner has blocked other (or that cannot be read): a join of other to owner is
    // refused but for a transfer owner arranged. Unset: nobody blocks anybody.
    std::function<bool(qint64 owner, qint64 other)> blocks;
    // Closes every side whose account is no longer logged in from its address, and every
    // connection past its deadline.
    void sweep();

    // Test aids: forward nothing while muted; what passed lately (command and body length, the
    // latest 2,048 at least) and how many connections a bad join closed.
    bool muted = false;
    QList<QPair<int, int>> passed;
    int badJoins = 0;
    int sides() const;   // sides in a transfer (paired or waiting for their peer)
    int waiting() const; // joins waiting for their transfer to be arranged
    int connections() const { return int(m_conns.size()); }

private:
    enum class Stage { Connected, Waiting, In };
    struct Conn {
        QTcpSocket *socket = nullptr;
        TNetReader reader{MaxBody};
        QHostAddress from;
        qint64 openedAt = 0;
        qint64 joinedAt = 0;
        Stage stage = Stage::Connected;
        qint64 uid = 0;
        qint64 peer = 0;
        qint32 number = 0;
        Conn *partner = nullptr;
    };
    using Key = std::tuple<qint64, qint64, qint32>; // lower uid, higher uid, number
    struct Arranged {
        qint64 at = 0;   // first passed
        qint64 last = 0; // last passed
        qint64 registering = 0;
    };
    static Key keyOf(qint64 a, qint64 b, qint32 number);
    void accept();
    void readFrom(QTcpSocket *socket);
    void join(Conn &c, const TNetHead &h);
    // Lets c into its transfer; false (c closed) when its side is taken.
    bool letIn(Conn &c);
    void refuse(Conn &c);
    void drop(QTcpSocket *socket);
    const Arranged *arranged(const Conn &c, qint64 now);

    LoginCrc m_crcOf;
    Limits m_limits;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Conn *> m_conns;
    std::map<Key, Arranged> m_arranged;
};
