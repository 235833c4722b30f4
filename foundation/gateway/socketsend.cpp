/*
 * Tries a direct non-blocking send on the socket's descriptor and leaves the remainder to Qt's
 * write buffer.
 */
#include "socketsend.h"

#include <QTcpSocket>

#include <sys/socket.h>

void SendNow(QTcpSocket *Socket, const QByteArray &Bytes)
{
    qsizetype done = 0;
    // Bytes already queued must leave first; a direct send would overtake them and break the
    // stream's order.
    if (Socket->state() == QAbstractSocket::ConnectedState && Socket->bytesToWrite() == 0 &&
        Socket->socketDescriptor() >= 0) {
        const ssize_t n = ::send(int(Socket->socketDescriptor()), Bytes.constData(), size_t(Bytes.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            done = n;
    }
    // A failed send leaves done at 0, so the whole message is queued.
    if (done < Bytes.size())
        Socket->write(Bytes.constData() + done, Bytes.size() - done);
}
