#pragma once
// The business client against in-process stand-in servers: a fresh program root, the servers on
// loopback (the shop on a fixed port so it can be stopped and started again), the client's
// endpoints pointed at them, and a data module.
#include "dataunit.h"
#include "gbk.h"
#include "httpcomm.h"
#include "loginunit.h"
#include "mainunit.h"
#include "nodelist.h"
#include "pubfunutil.h"
#include "rights.h"
#include "shellconst.h"
#include "standin.h"
#include "testsupport.h"
#include "zknetconst.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

struct ShellWorld {
    TempRoot root;
    std::unique_ptr<Standin::Servers> servers;
    std::unique_ptr<TDataForm> data;
    QString error;

    explicit ShellWorld(const QString &filesDir = {})
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.0.0"));
        Standin::Options o;
        o.demo = true;
        o.filesDir = filesDir;
        servers = std::make_unique<Standin::Servers>(o);
        if (!servers->start(&error))
            return;
        WebHost = QStringLiteral("127.0.0.1");
        WebPort = servers->centralPort();
        RelayHost = QStringLiteral("127.0.0.1");
        RelayPortOverride = servers->relayPort();
        WebBase = BuildWebBase(WebHost, WebPort);
        ShopAccessToken.clear();
        data = std::make_unique<TDataForm>();
        DataForm = data.get();
        ClearRightRegistry();
    }
    ~ShellWorld()
    {
        DataForm = nullptr;
        servers->stop();
    }
    bool ok() const { return error.isEmpty(); }
};

// Answers the login dialog: waits for the relay to be ready, types account and password, presses
// OK and waits until the dialog has finished one way or the other.
inline void answerLogin(DialogScript &script, const QString &account, const QString &password)
{
    script.expectForm(QStringLiteral("登录"), [account, password](QDialog *d) {
        auto *f = static_cast<TLoginForm *>(d);
        if (!QTest::qWaitFor([f] { return f->TransPanelOK->isEnabled(); }, 10000))
            return int(QDialog::Rejected);
        f->LabeledTXH->setEditText(account);
        f->LabeledEditMM->setText(password);
        f->QorCheckBoxJZMM->setChecked(true);
        f->TransPanelOK->click();
        (void)QTest::qWaitFor([f] { return f->result() != 0 || f->LoggedIn; }, 15000);
        return f->LoggedIn ? int(QDialog::Accepted) : f->result();
    });
}

// A main window started up against the world, logged in as the shop's master account.
inline bool startUpLoggedIn(ShellWorld &world, TMainForm &w, DialogScript &script)
{
    if (!world.ok())
        return false;
    answerLogin(script, QStringLiteral("10001"), QStringLiteral("123456"));
    return w.StartUp();
}

// Another client of an account at the relay or the session server (the two share the login's
// words), speaking the protocol by hand.
struct RawRelayClient {
    QTcpSocket socket;
    TNetReader reader;
    QList<TNetMessage> got;

    bool connect(int port)
    {
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        return socket.waitForConnected(5000) && waitFor(Relay::cmdServerReady);
    }
    void send(quint8 cmd, const QByteArray &body = {}, TNetHead h = {})
    {
        h.Cmd = cmd;
        socket.write(BuildNetMessage(h, body));
        socket.flush();
    }
    void login(const QString &account, const QString &password, quint32 session = 7)
    {
        TNodeList n;
        n.AddInt(QStringLiteral("UseLX"), 1);
        n.Add(QStringLiteral("UseName"), account);
        n.Add(QStringLiteral("PassWord"), MD5HexAnsi(password));
        n.Add(QStringLiteral("SFYZ"), QString::number(session));
        send(Relay::cmdLogin, Gbk::encode(n.GetText()));
    }
    void read()
    {
        if (socket.bytesAvailable())
            got += reader.feed(socket.readAll());
    }
    bool waitFor(quint8 cmd, int ms = 10000)
    {
        return QTest::qWaitFor(
            [&] {
                read();
                for (const TNetMessage &m : got)
                    if (m.Head.Cmd == cmd)
                        return true;
                return false;
            },
            ms);
    }
    // The Msg of every message of command cmd so far.
    QStringList texts(quint8 cmd)
    {
        read();
        QStringList out;
        for (const TNetMessage &m : got)
            if (m.Head.Cmd == cmd)
                out << TNodeList(Gbk::decode(m.Body)).GetValue(QStringLiteral("Msg"));
        return out;
    }
};
