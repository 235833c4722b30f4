// The main window's message fetches meeting bad luck between it and the central stand-in: replies
// lost and reset at once or later, replies taken and then reset every time, a fetch reset while an
// announcement waits, a restart of the program and its kill with rows waiting unopened. Every
// message is shown once, in order.
#include "mainfixture.h"
#include "programdir.h"
#include "testmain.h"
#include "zkweb.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <sys/socket.h>

namespace {

// Ends a connection with a reset, as a program that dies or aborts does.
void resetSocket(QTcpSocket *s)
{
    if (!s || s->socketDescriptor() < 0)
        return;
    const linger l{1, 0};
    ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    s->abort();
}

// Between the messenger and the central stand-in. Every exchange passes, but a GetQQMsg reply
// meets the fate set for it.
class FetchProxy : public QObject
{
public:
    enum Fate {
        Pass,
        // The reply reaches this side (the server's kernel has every byte acknowledged) and never
        // the program; both connections are reset DelayMs later.
        LoseReply,
        // The program gets the whole reply; then the server's connection is reset.
        ResetAfterReply,
    };
    Fate NextFate = Pass;
    int Spoil = 0; // fetches left to meet NextFate; -1: every one
    int DelayMs = 0;
    int Fetches = 0; // GetQQMsg requests seen
    int Spoiled = 0; // fetches whose fate is done
    // A lost reply has arrived here; and its connections are about to be reset.
    std::function<void()> OnLost, BeforeReset;

    explicit FetchProxy(int upstream) : m_upstream(upstream)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, &FetchProxy::accept);
    }
    ~FetchProxy() override
    {
        // The sockets go with the server, each one's destructor telling the other end; a link
        // half destroyed must not hear it.
        for (QTcpSocket *s : m_server.findChildren<QTcpSocket *>())
            s->disconnect(this);
    }
    int Port() const { return m_server.serverPort(); }

private:
    struct Link {
        QPointer<QTcpSocket> client, server;
        QByteArray pending; // the program's bytes before the server's side is connected
        Fate fate = Pass;
        QByteArray reply;
    };

    void accept()
    {
        while (QTcpSocket *c = m_server.nextPendingConnection()) {
            auto link = std::make_shared<Link>();
            link->client = c;
            auto *s = new QTcpSocket(c);
            link->server = s;
            connect(s, &QTcpSocket::connected, this, [link] {
                link->server->write(link->pending);
                link->pending.clear();
            });
            connect(c, &QTcpSocket::readyRead, this, [this, link] { fromProgram(*link); });
            connect(s, &QTcpSocket::readyRead, this, [this, link] { fromServer(*link); });
            connect(c, &QTcpSocket::disconnected, this, [link] {
                if (link->server)
                    link->server->disconnectFromHost();
            });
            connect(s, &QTcpSocket::disconnected, this, [link] {
                if (link->client)
                    link->client->disconnectFromHost();
            });
            s->connectToHost(QHostAddress::LocalHost, quint16(m_upstream));
        }
    }

    void fromProgram(Link &l)
    {
        const QByteArray data = l.client->readAll();
        // A request's head comes first and whole on loopback.
        if (data.startsWith("POST ") || data.startsWith("GET ")) {
            const bool fetch = data.left(data.indexOf("\r\n")).contains("LX=GetQQMsg");
            l.fate = Pass;
            if (fetch) {
                ++Fetches;
                if (Spoil != 0) {
                    l.fate = NextFate;
                    if (Spoil > 0)
                        --Spoil;
                }
            }
            l.reply.clear();
        }
        if (l.server->state() == QAbstractSocket::ConnectedState)
            l.server->write(data);
        else
            l.pending += data;
    }

    void fromServer(Link &l)
    {
        const QByteArray data = l.server->readAll();
        if (l.fate == Pass) {
            l.client->write(data);
            return;
        }
        l.reply += data;
        const qsizetype head = l.reply.indexOf("\r\n\r\n");
        if (head < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : l.reply.left(head).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (l.reply.size() < head + 4 + length)
            return;
        const Fate fate = l.fate;
        l.fate = Pass;
        if (fate == ResetAfterReply) {
            l.client->write(l.reply);
            l.client->flush();
            resetSocket(l.server);
            l.client->disconnectFromHost();
            ++Spoiled;
            return;
        }
        if (OnLost)
            OnLost();
        QTimer::singleShot(DelayMs, this, [this, client = l.client, server = l.server] {
            if (BeforeReset)
                BeforeReset();
            resetSocket(server);
            resetSocket(client);
            ++Spoiled;
        });
    }

    int m_upstream;
    QTcpServer m_server;
};

QString fetchText(int n)
{
    return QStringLiteral("第%1条消息").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

class TestZkMainFetch : public QObject
{
    Q_OBJECT

    // A logged in behind the proxy with B's conversation window open.
    static TTalkForm *openWindowBehind(MainFixture &f, FetchProxy &proxy)
    {
        WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(proxy.Port());
        if (!f.bOnline() || !f.startA() || !MainFixture::pump([&f] { return f.polls() == 1; }))
            return nullptr;
        f.main->OpenChatById(20002, 0, QStringLiteral("小李"));
        const QList<TTalkForm *> talks = MainFixture::windows<TTalkForm>();
        return talks.size() == 1 ? talks.first() : nullptr;
    }
    static int unreadFor(MainFixture &f, int account)
    {
        return f
            .value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE COALESCE(ToID,CKID)=?1 AND IsRead=0"), {account})
            .toInt();
    }

private slots:
    void everyMessageOnceWhateverBecomesOfTheReplies_data()
    {
        QTest::addColumn<int>("fate");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("spoil");
        QTest::newRow("reply lost, reset at once") << int(FetchProxy::LoseReply) << 0 << 1;
        QTest::newRow("reply lost, reset after 300 ms") << int(FetchProxy::LoseReply) << 300 << 1;
        QTest::newRow("reply lost, reset after 2000 ms") << int(FetchProxy::LoseReply) << 2000 << 1;
        QTest::newRow("reply taken, then reset, every time") << int(FetchProxy::ResetAfterReply) << 0 << -1;
    }
    void everyMessageOnceWhateverBecomesOfTheReplies()
    {
        QFETCH(int, fate);
        QFETCH(int, delayMs);
        QFETCH(int, spoil);
        MainFixture f;
        FetchProxy proxy(f.servers->centralPort());
        TTalkForm *talk = openWindowBehind(f, proxy);
        QVERIFY(talk);
        proxy.NextFate = FetchProxy::Fate(fate);
        proxy.DelayMs = delayMs;
        proxy.Spoil = spoil;
        QStringList texts;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 3; ++i) {
                texts << fetchText(texts.size() + 1);
                f.post(0, 0, 20002, QStringLiteral("小李"), 20001, texts.last());
            }
            f.main->OnHaveMsg(0, 1);
            QVERIFY(proxy.Spoiled >= 1);
        }
        // The line behaves again: the next fetches bring whatever is left.
        proxy.Spoil = 0;
        texts << fetchText(texts.size() + 1);
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, texts.last());
        f.main->OnHaveMsg(0, 1);
        f.main->OnHaveMsg(0, 1);
        const Shown shown = shownIn(talk->MessageView->toPlainText(), texts);
        QCOMPARE(shown.counts, QList<int>(texts.size(), 1));
        QVERIFY(shown.inOrder);
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 0);
        // The last fetch named every row: none is left to hand out.
        QCOMPARE(unreadFor(f, 20001), 0);
    }

    // The poll timer firing while a fetch waits does not fetch inside it; the waiting fetch is
    // reset, and the one after it brings every row in order.
    void pollTimerDuringAFetchThatIsReset()
    {
        MainFixture f;
        FetchProxy proxy(f.servers->centralPort());
        TTalkForm *talk = openWindowBehind(f, proxy);
        QVERIFY(talk);
        proxy.NextFate = FetchProxy::LoseReply;
        proxy.DelayMs = 800;
        proxy.Spoil = 1;
        const QStringList texts = {fetchText(1), fetchText(2), fetchText(3)};
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, texts[0]);
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, texts[1]);
        // The third is posted, and the poll timer runs out, while the first fetch's reply is held.
        proxy.OnLost = [&f, &texts] {
            f.post(0, 0, 20002, QStringLiteral("小李"), 20001, texts[2]);
            f.main->TimerGetQQMsg->start();
            MainFixture::pump([&f] { return f.main->FetchAgain; });
        };
        bool waitingFetch = false, askedAgain = false;
        proxy.BeforeReset = [&] {
            waitingFetch = f.main->FetchingMsgs;
            askedAgain = f.main->FetchAgain;
        };
        f.main->OnHaveMsg(0, 1);
        QVERIFY(MainFixture::pump([&] { return proxy.Spoiled == 1 && !f.main->FetchingMsgs; }));
        QVERIFY(waitingFetch);
        QVERIFY(askedAgain);
        const Shown shown = shownIn(talk->MessageView->toPlainText(), texts);
        QCOMPARE(shown.counts, QList<int>(texts.size(), 1));
        QVERIFY(shown.inOrder);
    }

    // Rows taken and left waiting in the message centre when the program ends come back at the
    // next start, each once and in order; its first fetch names the last of them, and a new row
    // follows them.
    void restartRemembersTheRowsItTook()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        for (int i = 1; i <= 3; ++i)
            f.post(0, 0, 20002, QStringLiteral("小李"), 20001, fetchText(i));
        f.main->OnHaveMsg(0, 1);
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 3);
        QCOMPARE(unreadFor(f, 20001), 3);
        const qint64 last = f.value(QStringLiteral("SELECT MAX(ID) FROM MSGTable WHERE CKID=20001")).toLongLong();
        QCOMPARE(f.login->Db.LastTakenMsg(20001).ID, last);

        f.main.reset();
        f.login.reset();
        f.servers->central().clearClentTrace();
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        QVERIFY(f.trace(QStringLiteral("GetQQMsg")).first().contains(QStringLiteral("<LastID>%1</LastID>").arg(last)));
        QCOMPARE(textsOf(f.main->MsgsBox->WaitingOf(20002, 0)),
                 (QStringList{fetchText(1), fetchText(2), fetchText(3)}));
        QCOMPARE(unreadFor(f, 20001), 0);
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, fetchText(4));
        f.main->OnHaveMsg(0, 1);
        QCOMPARE(textsOf(f.main->MsgsBox->WaitingOf(20002, 0)),
                 (QStringList{fetchText(1), fetchText(2), fetchText(3), fetchText(4)}));
    }

    // The program is killed (its local database left as it was at that moment, no closing step
    // run) while rows wait unopened: 32 group messages with the group window closed and B's chats,
    // one of B's opened before the kill. The next start shows every waiting row once with its
    // badges; the group window then opens with all 32, and the 33rd follows them.
    void rowsWaitingUnopenedSurviveAKill()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        QStringList group;
        for (int i = 1; i <= 32; ++i) {
            group << QStringLiteral("第%1条群消息").arg(i);
            f.post(1, 1, 20002, QStringLiteral("小李"), 30001, group.last(), 20001);
            if (i % 8 == 0)
                f.main->OnHaveMsg(0, 1);
        }
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("打开过的"));
        f.main->OnHaveMsg(0, 1);
        // B's window opened from the centre and closed again: that row was seen.
        f.main->MsgsBox->OpenRow(f.main->MsgsBox->RowOf(20002, 0));
        const QList<TTalkForm *> talks = MainFixture::windows<TTalkForm>();
        QCOMPARE(talks.size(), 1);
        QVERIFY(talks.first()->MessageView->PlainText().contains(QStringLiteral("打开过的")));
        talks.first()->close();
        QVERIFY(MainFixture::pump([] { return MainFixture::windows<TTalkForm>().isEmpty(); }));
        const QStringList person = {QStringLiteral("没打开1"), QStringLiteral("没打开2")};
        for (const QString &t : person)
            f.post(0, 0, 20002, QStringLiteral("小李"), 20001, t);
        f.main->OnHaveMsg(0, 1);
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 34);
        // The last two are unconfirmed on the server still: the next start is handed them again.
        QCOMPARE(unreadFor(f, 20001), 2);

        const QString dbPath = ProgramDir::path(QStringLiteral("Dat/UserInfo.mdb"));
        const QString atKill = dbPath + QStringLiteral(".killed");
        QVERIFY(QFile::copy(dbPath, atKill));
        f.main.reset();
        f.login.reset();
        QVERIFY(QFile::remove(dbPath));
        QVERIFY(QFile::rename(atKill, dbPath));

        f.servers->central().clearClentTrace();
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        TMsgsBoxForm *centre = f.main->MsgsBox;
        QCOMPARE(textsOf(centre->WaitingOf(30001, 1)), group);
        QCOMPARE(textsOf(centre->WaitingOf(20002, 0)), person);
        QCOMPARE(centre->WaitingCount(), 34);
        QCOMPARE(centre->RowOf(30001, 1)->AddNum(), 32);
        QCOMPARE(centre->RowOf(20002, 0)->AddNum(), 2);
        QCOMPARE(FindQunGroupByID(false, 601)->FindUser(30001, 1)->AddNum(), 32);
        QCOMPARE(FindFriendGroupByID(false, 501)->FindUser(20002, 0)->AddNum(), 2);

        centre->OpenRow(centre->RowOf(30001, 1));
        const QList<TTalkQunForm *> quns = MainFixture::windows<TTalkQunForm>();
        QCOMPARE(quns.size(), 1);
        f.post(1, 1, 20002, QStringLiteral("小李"), 30001, QStringLiteral("第33条群消息"), 20001);
        f.main->OnHaveMsg(0, 1);
        const Shown shown =
            shownIn(quns.first()->MessageView->PlainText(), group + QStringList{QStringLiteral("第33条群消息")});
        QCOMPARE(shown.counts, QList<int>(33, 1));
        QVERIFY(shown.inOrder);
        // Opened rows are kept no longer: a further start shows only B's two.
        quns.first()->close();
        QVERIFY(MainFixture::pump([] { return MainFixture::windows<TTalkQunForm>().isEmpty(); }));
        f.main.reset();
        f.login.reset();
        f.servers->central().clearClentTrace();
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 2);
        QCOMPARE(textsOf(f.main->MsgsBox->WaitingOf(20002, 0)), person);
    }
};

QUELBO_TEST_MAIN(TestZkMainFetch)
#include "test_zkmainfetch.moc"
