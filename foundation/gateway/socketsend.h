#pragma once
// Writing a small message on a TCP socket without waiting for the event loop.
#include <QByteArray>

class QTcpSocket;

// Hands Bytes to the kernel at once while nothing waits in the socket's own buffer; what the
// kernel does not take (and everything while older bytes wait) goes through the socket's buffer.
// A buffered write costs a turn of the event loop and two changes of its watched sockets, which
// dominate a stop-and-wait exchange of small messages.
void SendNow(QTcpSocket *Socket, const QByteArray &Bytes);
