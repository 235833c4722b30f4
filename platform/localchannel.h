#pragma once
// Local request/answer channels that only processes of the same user can reach. They stand in
// for named shared memory and window messages between the system's programs.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QLocalServer;

// The socket path of a channel name, inside the user's private runtime folder.
QString LocalChannelPath(const QString &name);

class TLocalChannelServer : public QObject
{
    Q_OBJECT
public:
    // Answers one request: op and body in, answer bytes out.
    using Handler = std::function<QByteArray(quint8 op, const QByteArray &body)>;

    explicit TLocalChannelServer(QObject *parent = nullptr);
    ~TLocalChannelServer() override;

    // False when another live process serves the name; a stale socket file is replaced.
    bool listen(const QString &name);
    void close();
    bool isListening() const;
    QString name() const { return m_name; }

    Handler OnRequest;

private:
    void onConnection();
    QLocalServer *m_server = nullptr;
    QString m_name;
};

// Sends one request and waits for its answer. Nothing when nobody serves the name, the peer
// belongs to another user, or no answer came within timeoutMs. A name served by this very
// process is answered directly (no socket round trip that would block our own event loop).
std::optional<QByteArray> LocalChannelRequest(const QString &name, quint8 op, const QByteArray &body,
                                              int timeoutMs = 3000);
