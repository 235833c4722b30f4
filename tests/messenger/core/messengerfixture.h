#pragma once
// The messenger against in-process stand-ins: a fresh program root, the demo servers on
// loopback and the messenger's endpoints pointed at them.
#include "centralserver.h"
#include "clock.h"
#include "httpcomm.h"
#include "msgtasks.h"
#include "runoncetest.h"
#include "session/sessionserver.h"
#include "standin.h"
#include "testsupport.h"
#include "zkconst.h"
#include "zkloginform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <memory>

class MessengerFixture
{
public:
    MessengerFixture()
    {
        Standin::Options o;
        o.demo = true;
        o.clentTrace = true;
        servers = std::make_unique<Standin::Servers>(o);
        QString error;
        started = servers->start(&error);
        if (!started)
            qWarning("%s", qPrintable(error));
        pointAtServers();
        ClearWebCookies();
        ZkNetConst::MyHideLog = 1;
        LoginAccount.clear();
        LoginPassword.clear();
        LoginAccountNo = 0;
    }
    // A test is one run of the program: its account's running-instance registration ends with it,
    // as the program's does at exit.
    ~MessengerFixture()
    {
        ClearWebCookies();
        CloseRunMapping();
    }

    void pointAtServers()
    {
        ZkNetConst::ServerHost = QStringLiteral("127.0.0.1");
        ZkNetConst::ServerPort = servers->sessionPort();
        ZkNetConst::WebHost = QStringLiteral("127.0.0.1");
        ZkNetConst::WebPort = servers->centralPort();
        WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(servers->centralPort());
    }

    static void useAccount(const QString &account, const QString &password = QStringLiteral("123456"))
    {
        LoginAccount = account;
        LoginAccountNo = account.toLongLong();
        LoginPassword = password;
    }

    // A session logged in automatically with the account; true once the server accepted it.
    static bool logIn(TZkSession &s, const QString &account, int timeoutMs = 5000)
    {
        useAccount(account);
        bool done = false;
        QObject::connect(&s, &TZkSession::LoginAccepted, &s, [&done] { done = true; });
        s.AutoLogin = true;
        s.OpenSession();
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(&s, &TZkSession::LoginAccepted, &s, nullptr);
        return done;
    }

    // One step of a pump: the events, then the fake clock moves on by stepMs. While a picture
    // request waits for its reply (a real round trip to the session stand-in's thread), the step
    // takes stepMs of real time too: else the clock runs ahead of the reply and the queue's resend
    // and drop after the fourth send come first whenever a busy machine delays the reply.
    static void step(int stepMs)
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (PicTasks().Active())
            QTest::qWait(stepMs);
        keepPaceWithSweeps(stepMs);
        Clock::advance(stepMs);
    }

    // The session stand-in checks silence against this clock once a real second, probing at 60 s
    // and closing at 180 s. Run unchecked, a pump moved the clock past 180 s between two sweeps on
    // a loaded machine and the server closed live sessions; at most 20 s a real second, a silent
    // connection is always probed first.
    static void keepPaceWithSweeps(int stepMs)
    {
        static QElapsedTimer second;
        static qint64 advanced = 0;
        if (!second.isValid() || second.elapsed() >= 1000) {
            second.start();
            advanced = 0;
        }
        if (advanced + stepMs > 20000) {
            QTest::qWait(int(std::max<qint64>(1, 1000 - second.elapsed())));
            second.start();
            advanced = 0;
        }
        advanced += stepMs;
    }

    // A pump whose clock never runs ahead of real time: for a wait that spans a post on the send
    // thread, whose tries stop after a span of this clock; a fast pump beside a post slowed by a
    // busy machine moved the clock past that span and the post counted as failed.
    template <class Pred> static bool pumpAtRealPace(Pred pred, int stepMs = 10)
    {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < 30000) {
            QTest::qWait(stepMs);
            step(stepMs);
        }
        return pred();
    }

    // Runs the events until pred holds or the time is up.
    template <class Pred> static bool waitFor(Pred pred, int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return pred();
    }

    // The log lines written after a marker line, newest first.
    static QString mark()
    {
        static int n = 0;
        const QString marker = QStringLiteral("-- test mark %1 --").arg(++n);
        WriteLog(marker);
        return marker;
    }
    static QStringList linesSince(const QString &marker)
    {
        QStringList out;
        for (const QString &line : AppLog()->Lines()) {
            if (line.endsWith(marker))
                break;
            out << line.section(u' ', 2, -1);
        }
        return out;
    }

    TempRoot root;
    std::unique_ptr<Standin::Servers> servers;
    bool started = false;
};

// The longest gap between the ticks of a 20 ms timer of the user-interface thread.
class UiTicker
{
public:
    // A gap this long means the thread waited on the network: a blocked call waits for its whole
    // time-out (a second or more here), while a busy test machine delays a tick by far less.
    static constexpr qint64 FrozenMs = 500;
    UiTicker()
    {
        m_clock.start();
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_worst = std::max(m_worst, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    qint64 worstGapMs() const { return std::max(m_worst, m_clock.elapsed() - m_last); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};
