/*
 * Plays a mail host over plain TCP on loopback: one thread accepts a connection, runs its whole
 * dialogue and closes it before accepting the next. Commands and message lines come through
 * readLine, which keeps surplus bytes in a buffer owned by the session. A message is built up over
 * MAIL, RCPT and DATA and joins the shared list, under the lock, once its final dot has arrived.
 */
#include "smtp/smtpsink.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kIdleMs = 10000;
constexpr qsizetype kMaxMail = 1024 * 1024;

// Reads one CRLF line (without it); false when the peer went away or stayed silent.
bool readLine(int fd, QByteArray &pending, QByteArray &line)
{
    for (;;) {
        const qsizetype at = pending.indexOf("\r\n");
        if (at >= 0) {
            line = pending.left(at);
            // Bytes after the line stay in pending, so commands sent together are taken one by
            // one: "NOOP\r\nQUIT\r\n" gives NOOP now and QUIT on the next call without another
            // recv.
            pending.remove(0, at + 2);
            return true;
        }
        // Reached only while no complete line is buffered, so it bounds a peer that never sends
        // CRLF.
        if (pending.size() > kMaxMail)
            return false;
        pollfd p{fd, POLLIN, 0};
        // The wait starts afresh for each chunk; a timeout (0) ends the session like a lost peer.
        if (poll(&p, 1, kIdleMs) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        pending.append(buf, n);
    }
}

// MSG_NOSIGNAL makes a send to a closed connection fail instead of raising SIGPIPE, which by
// default ends the process.
void reply(int fd, const char *text)
{
    const QByteArray b = QByteArray(text) + "\r\n";
    ::send(fd, b.constData(), size_t(b.size()), MSG_NOSIGNAL);
}

} // namespace

SmtpSink::SmtpSink(const QString &user, const QString &password) : m_user(user), m_password(password)
{
}

SmtpSink::~SmtpSink()
{
    stop();
}

bool SmtpSink::start(int port, QString *error)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listenFd, 8) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        if (error)
            *error = QStringLiteral("SMTP port %1 unavailable").arg(port);
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    // getsockname has overwritten a with the bound address, so this is the real port even when 0
    // was asked for.
    m_port = ntohs(a.sin_port);
    // Cleared before the thread starts, or serve would return at once in a start after stop().
    m_stop = false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void SmtpSink::stop()
{
    // The thread polls m_listenFd until it ends, so the descriptor is closed only after the join.
    // A repeated call finds no thread and -1.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
}

QList<SmtpSink::Mail> SmtpSink::mails() const
{
    std::lock_guard lock(m_lock);
    return m_mails;
}

void SmtpSink::serve()
{
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        session(fd);
        ::close(fd);
    }
}

void SmtpSink::session(int fd)
{
    QByteArray pending, line;
    reply(fd, "220 localhost stand-in SMTP");
    bool authed = false;
    Mail mail;
    while (!m_stop && readLine(fd, pending, line)) {
        const QByteArray verb = line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' ')).toUpper();
        if (verb == "EHLO" || verb == "HELO") {
            reply(fd, "250-localhost");
            reply(fd, "250 AUTH LOGIN");
        } else if (verb == "AUTH") {
            if (!line.toUpper().startsWith("AUTH LOGIN")) {
                reply(fd, "504 only LOGIN");
                continue;
            }
            // The user name may come with the command: "AUTH LOGIN " is 11 characters, so "AUTH
            // LOGIN abcd" gives abcd, while a bare "AUTH LOGIN" leaves it empty and leads to the
            // prompt.
            QByteArray user = line.mid(11).trimmed(), pass;
            if (user.isEmpty()) {
                reply(fd, "334 VXNlcm5hbWU6");
                if (!readLine(fd, pending, user))
                    return;
            }
            reply(fd, "334 UGFzc3dvcmQ6");
            if (!readLine(fd, pending, pass))
                return;
            authed = QString::fromUtf8(QByteArray::fromBase64(user)) == m_user &&
                     QString::fromUtf8(QByteArray::fromBase64(pass)) == m_password;
            reply(fd, authed ? "235 accepted" : "535 authentication failed");
        } else if (verb == "MAIL") {
            if (!authed) {
                reply(fd, "530 authentication required");
                continue;
            }
            mail = Mail();
            // Skips the 10 characters of "MAIL FROM:"; angle brackets stay in the recorded sender.
            mail.from = QString::fromUtf8(line.mid(10)).trimmed();
            reply(fd, "250 OK");
        } else if (verb == "RCPT") {
            mail.to << QString::fromUtf8(line.mid(8)).trimmed();
            reply(fd, "250 OK");
        } else if (verb == "DATA") {
            if (!authed || mail.to.isEmpty()) {
                reply(fd, "503 bad sequence");
                continue;
            }
            reply(fd, "354 end with .");
            QByteArray data;
            for (;;) {
                if (!readLine(fd, pending, line))
                    return;
                if (line == ".")
                    break;
                // Undoes the sender's dot stuffing: "..a" is stored as ".a".
                data += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
                if (data.size() > kMaxMail)
                    return;
            }
            mail.data = QString::fromUtf8(data);
            {
                std::lock_guard lock(m_lock);
                m_mails << mail;
            }
            reply(fd, "250 queued");
        } else if (verb == "RSET" || verb == "NOOP") {
            reply(fd, "250 OK");
        } else if (verb == "QUIT") {
            reply(fd, "221 bye");
            return;
        } else {
            reply(fd, "502 not implemented");
        }
    }
}
