#pragma once
// A loopback SMTP server that accepts AUTH LOGIN with one configured account and records every
// mail it is given (the stand-in of the service's mail host). It serves on its own thread.
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class SmtpSink
{
public:
    struct Mail {
        QString from;
        QStringList to;
        QString data; // the message as sent, headers and body (UTF-8)
    };

    SmtpSink(const QString &user, const QString &password);
    ~SmtpSink();
    SmtpSink(const SmtpSink &) = delete;
    SmtpSink &operator=(const SmtpSink &) = delete;

    // Binds 127.0.0.1 (port 0 picks a free one).
    bool start(int port = 0, QString *error = nullptr);
    void stop();
    int port() const { return m_port; }
    QList<Mail> mails() const;

private:
    void serve();
    void session(int fd);

    QString m_user, m_password;
    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_lock;
    QList<Mail> m_mails;
};
