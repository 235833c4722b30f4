#pragma once
// A blocking client (or, with serve(), a one-connection server) speaking the 37-byte header, for
// tests of the relay and session servers and of the messenger's session.
#include "gbk.h"
#include "idhashcrc.h"
#include "nodelist.h"
#include "zknetconst.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

class NetPeer
{
public:
    // From 127.0.0.<source> when given.
    bool open(int port, int source = 0)
    {
        m_socket = &m_own;
        if (source > 0 && !m_socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(source)), 0))
            return false;
        m_socket->connectToHost(QHostAddress::LocalHost, quint16(port));
        return m_socket->waitForConnected(5000);
    }
    void sendRaw(const QByteArray &bytes)
    {
        m_socket->write(bytes);
        m_socket->waitForBytesWritten(2000);
    }
    void send(TNetHead head, const QByteArray &body = {}) { sendRaw(BuildNetMessage(head, body)); }
    void sendCmd(quint8 cmd, const QByteArray &body = {}, qint32 target = 0, qint32 param3 = 0)
    {
        TNetHead h;
        h.Cmd = cmd;
        h.TargetID = target;
        h.Param3 = param3;
        send(h, body);
    }
    void login(const QString &account, const QString &password, quint32 session, int isHide = 1)
    {
        QString body = QStringLiteral("<UseLX>1</UseLX><UseName>%1</UseName><PassWord>%2</PassWord><IsHide>%3</IsHide>"
                                      "<SFYZ>%4</SFYZ>")
                           .arg(account, MD5Hex(Gbk::encode(password)))
                           .arg(isHide)
                           .arg(session);
        sendCmd(1, Gbk::encode(body));
    }
    // The next message; Cmd 0 when none came within the time. Events keep running meanwhile,
    // so servers and clients of the same process go on working.
    TNetMessage next(int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (m_inbox.isEmpty()) {
            if (m_socket->bytesAvailable() > 0)
                m_inbox += m_reader.feed(m_socket->readAll());
            else if (t.elapsed() > timeoutMs || m_socket->state() == QAbstractSocket::UnconnectedState)
                return {};
            else {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                m_socket->waitForReadyRead(5);
            }
        }
        return m_inbox.takeFirst();
    }
    // The next message of the command, others skipped; Cmd 0 when none came.
    TNetMessage nextOf(quint8 cmd, int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            const TNetMessage m = next(int(timeoutMs - t.elapsed()));
            if (m.Head.Cmd == cmd || m.Head.Cmd == 0)
                return m;
        }
        return {};
    }
    static QString value(const TNetMessage &m, const QString &name)
    {
        try {
            return TNodeList(Gbk::decode(m.Body)).GetValue(name);
        } catch (const NodeListError &) {
            return {};
        }
    }
    bool closedByPeer(int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (m_socket->state() != QAbstractSocket::UnconnectedState && t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            m_socket->waitForDisconnected(5);
        }
        return m_socket->state() == QAbstractSocket::UnconnectedState;
    }
    QTcpSocket &socket() { return *m_socket; }

    // Server side: listens on a free port; accept() takes the next connection.
    int serve()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        return m_server.serverPort();
    }
    bool accept(int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!m_server.hasPendingConnections() && t.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        m_socket = m_server.nextPendingConnection();
        m_reader.reset();
        m_inbox.clear();
        if (!m_socket)
            m_socket = &m_own;
        return m_socket != &m_own;
    }
    void stopServing() { m_server.close(); }

private:
    QTcpSocket m_own;
    QTcpSocket *m_socket = &m_own;
    QTcpServer m_server;
    TNetReader m_reader;
    QList<TNetMessage> m_inbox;
};
