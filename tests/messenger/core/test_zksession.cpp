// The messenger's session against the session stand-in and against a scripted peer: the login
// request, reconnecting after a server restart, a second login, presence, notices, the picture
// queue, and what the session does with split and joined messages.
#include "messengerfixture.h"
#include "msgtasks.h"
#include "netpeer.h"
#include "zkweb.h"

#include "testmain.h"
#include <QRegularExpression>
#include <QSignalSpy>

// Each test makes its own fixture. Tests of single messages talk to a NetPeer, which sends exact
// bytes and shows what the session wrote; tests that need accounts and stored data use the
// fixture's servers. The port has to be set before OpenSession.
class TestZkSession : public QObject
{
    Q_OBJECT

private slots:
    void loginRequestBody()
    {
        MessengerFixture f;
        NetPeer server;
        ZkNetConst::ServerPort = server.serve();
        TZkSession s;
        s.OpenSession();
        QVERIFY(server.accept());
        server.sendCmd(39);
        QVERIFY(MessengerFixture::waitFor([&] { return s.Connected(); }));
        // The account is chosen before SendLogin, since the body carries its name and the digest
        // of its password.
        MessengerFixture::useAccount(QStringLiteral("10002"));
        // The spy sees only what is emitted after it is made, so ServerReady has to come later
        // than the connection itself.
        QSignalSpy ready(&s, &TZkSession::ServerReady);
        QVERIFY(ready.wait(3000));
        s.SendLogin();
        const TNetMessage m = server.next();
        QCOMPARE(int(m.Head.Cmd), 1);
        QCOMPARE(m.Head.TargetID, 0);
        QCOMPARE(m.Head.Param1, 0);
        const QString body = Gbk::decode(m.Body);
        QCOMPARE(body,
                 QStringLiteral("<UseLX>1</UseLX><UseName>10002</UseName><PassWord>E10ADC3949BA59ABBE56E057F20F883E"
                                "</PassWord><IsHide>1</IsHide><SFYZ>%1</SFYZ>")
                     .arg(s.SessionNumber));
        // The comparison above uses the session's own number and would also pass if that were
        // empty; this requires real digits at the end of the body.
        QVERIFY(QRegularExpression(QStringLiteral("<SFYZ>\\d+</SFYZ>$")).match(body).hasMatch());
        // The log never holds the login body, the password or its digest.
        for (const QString &line : AppLog()->Lines()) {
            QVERIFY(!line.contains(QStringLiteral("123456")));
            QVERIFY(!line.contains(QStringLiteral("E10ADC3949BA59ABBE56E057F20F883E"), Qt::CaseInsensitive));
        }
    }

    void joinedAndSplitMessagesLoseNothing()
    {
        MessengerFixture f;
        NetPeer server;
        ZkNetConst::ServerPort = server.serve();
        TZkSession s;
        // Both spies exist before the session opens, so no early signal is missed.
        QSignalSpy presence(&s, &TZkSession::HYIsOnLine);
        QSignalSpy notices(&s, &TZkSession::HaveMsg);
        s.OpenSession();
        QVERIFY(server.accept());
        TNetHead on;
        on.Cmd = 11;
        TNetHead off;
        off.Cmd = 12;
        // Two messages in one write.
        server.sendRaw(BuildNetMessage(on, "10001") + BuildNetMessage(off, "10003"));
        QTRY_COMPARE(presence.count(), 2);
        QCOMPARE(presence.at(0).at(0).toLongLong(), 10001);
        // The second argument tells that the user is offline: command 11 gives false and command
        // 12 gives true.
        QCOMPARE(presence.at(0).at(1).toBool(), false);
        QCOMPARE(presence.at(1).at(1).toBool(), true);
        // A header split over two writes, then a body that is not a number (dropped).
        TNetHead notice;
        notice.Cmd = 32;
        // 0x104 has the low byte 4, which is the kind expected below; passing on the whole value
        // would give 260.
        notice.Param3 = 0x104; // the kind is the low byte
        const QByteArray bytes = BuildNetMessage(notice, {});
        server.sendRaw(bytes.left(10));
        // Without the pause both writes could arrive in one read, and the split header would not
        // be tested.
        QTest::qWait(50);
        // The rest of the notice and a whole further message share one write, so the session must
        // find the border between them itself.
        server.sendRaw(bytes.mid(10) + BuildNetMessage(on, "abc"));
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toInt(), 4);
        QCOMPARE(notices.at(0).at(1).toInt(), 1);
        // Nothing signals a dropped message, so a wrong third presence gets a moment to show up
        // before the count is checked.
        QTest::qWait(50);
        QCOMPARE(presence.count(), 2);
        // A business relay command and a negative picture target are ignored.
        TNetHead relay;
        relay.Cmd = 40;
        TNetHead pic;
        pic.Cmd = 29;
        pic.TargetID = -1;
        QSignalSpy pics(&s, &TZkSession::ONSendPic);
        server.sendRaw(BuildNetMessage(relay, "x") + BuildNetMessage(pic, "y"));
        QTest::qWait(100);
        QCOMPARE(pics.count(), 0);
    }

    void heartbeatIsAnsweredAfterAPauseWithoutSleeping()
    {
        MessengerFixture f;
        NetPeer server;
        ZkNetConst::ServerPort = server.serve();
        TZkSession s;
        s.OpenSession();
        QVERIFY(server.accept());
        TNetHead probe;
        probe.Cmd = 38;
        probe.Param1 = 1000;
        probe.UserID = 7;
        // An answer built from scratch would lose this value; the test requires the received head
        // to be sent back with only Param1 raised.
        probe.SeqNo = 99; // a field the client does not use comes back as it was
        server.send(probe);
        const TNetMessage answer = server.next();
        QCOMPARE(int(answer.Head.Cmd), 38);
        QCOMPARE(answer.Head.Param1, 1000 + SealConst::kHeartbeatStep);
        QCOMPARE(answer.Head.SeqNo, 99);
        QCOMPARE(answer.Head.UserID, 7);
        // The check has to fit the head as answered, with the raised Param1.
        QVERIFY(HeadCheckOK(answer.Head));
    }

    void oversizedBodyIsRefused()
    {
        MessengerFixture f;
        NetPeer server;
        ZkNetConst::ServerPort = server.serve();
        TZkSession s;
        s.OpenSession();
        QVERIFY(server.accept());
        // Waiting for the connection first makes sure that the refusal below is about the size and
        // not about a missing connection.
        QVERIFY(MessengerFixture::waitFor([&] { return s.Connected(); }));
        TNetHead h;
        h.Cmd = 28;
        QVERIFY(!s.SendFramedBytes(QByteArray(65536, 'x'), h));
        QVERIFY(s.SendFramedBytes(QByteArray(100, 'x'), h));
        // The first message to reach the peer is the small one, so nothing of the refused body was
        // sent.
        const TNetMessage m = server.next();
        QCOMPARE(int(m.Head.BodyLen), 100);
    }

    void sessionServerRestart()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        TZkSession s;
        QVERIFY(MessengerFixture::logIn(s, QStringLiteral("10002")));
        QVERIFY(WebLogin());
        // Made after the login, so the login runs in real time and only the wait for the reconnect
        // is stepped by hand.
        FakeClock clock;
        UiTicker ticker;
        QSignalSpy online(&s, &TZkSession::UserOnLine);
        f.servers->session().stop();
        QVERIFY(online.wait(3000));
        // The first argument of UserOnLine is 0 when the session is lost and 1 when it is logged
        // in again.
        QCOMPARE(online.last().at(0).toInt(), 0);
        QVERIFY(s.TimerReLogin->isActive());
        QString error;
        QVERIFY2(f.servers->session().start(&error), qPrintable(error));
        // The central service restarted as well and forgot the web session.
        f.servers->central().stop();
        QVERIFY(f.servers->central().start(&error));
        // Comes after both starts, so the addresses in use are those of the restarted services.
        f.pointAtServers();
        // Marks the place in the log, so that lines from the first login cannot satisfy the checks
        // below.
        const QString marker = MessengerFixture::mark();
        // One second short of the reconnect: after 14000 ms the session must still be offline, and
        // the next 1000 ms make it 15000.
        clock.advance(14000);
        QTest::qWait(100);
        QCOMPARE(online.last().at(0).toInt(), 0);
        clock.advance(1000);
        QTRY_COMPARE(online.last().at(0).toInt(), 1);
        // Seen from the server there is exactly one login, with no second one left over.
        QCOMPARE(f.servers->session().onlineCount(10002), 1);
        // The accepted re-login checked the web session, so the next poll works at once.
        QTRY_VERIFY(MessengerFixture::linesSince(marker).contains(QStringLiteral("WEB验证成功")));
        // The log must also show that the old web session was found expired, not merely that the
        // check succeeded.
        QVERIFY(MessengerFixture::linesSince(marker).contains(QStringLiteral("检测到:已经过期")));
        TMyXML doc;
        QVERIFY(WebCallToDoc(doc, {}, QStringLiteral("CKID=10002\aIsFirst=1"), QStringLiteral("GetQQMsg")));
        QCOMPARE(doc.RecordCount(), 1); // the demo message waiting for 10002
        // The ticker measures the longest gap between turns of the event loop, which must stay
        // short through the whole restart.
        QVERIFY2(ticker.worstGapMs() < UiTicker::FrozenMs, qPrintable(QString::number(ticker.worstGapMs())));
    }

    void refusedConnectsKeepReconnecting()
    {
        MessengerFixture f;
        NetPeer closed;
        // Serving and then stopping yields a port number where a connection is refused at once.
        ZkNetConst::ServerPort = closed.serve();
        closed.stopServing(); // nothing listens there any more
        FakeClock clock;
        TZkSession s;
        s.OpenSession();
        // A refused first connection must start the same timer as a lost one.
        QTRY_VERIFY(s.TimerReLogin->isActive());
        NetPeer server;
        // The port changes while the timer runs, so the session has to read it anew for each
        // attempt.
        ZkNetConst::ServerPort = server.serve();
        clock.advance(TZkSession::ReLoginMs);
        QVERIFY(server.accept());
        QTRY_VERIFY(!s.TimerReLogin->isActive());
    }

    void webCallOnAMuteServerKeepsTheWindowAlive()
    {
        MessengerFixture f;
        NetPeer mute;
        // The peer takes the connection but never answers, so only the timeout can end the call.
        WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(mute.serve());
        const int before = HttpTimeoutMs();
        SetHttpTimeoutMs(1200);
        UiTicker ticker;
        QElapsedTimer t;
        t.start();
        QCOMPARE(QueryValue(QStringLiteral("SELECT 1")), QString());
        // Put back before the time checks, which would leave the function early if they failed.
        SetHttpTimeoutMs(before);
        // Shows that the call really waited. The limit lies a little under the 1200 ms set, to
        // allow for timer tolerance.
        QVERIFY(t.elapsed() >= 1000);
        QVERIFY2(ticker.worstGapMs() < UiTicker::FrozenMs, qPrintable(QString::number(ticker.worstGapMs())));
    }

    void hiddenPresenceAndNotices()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        // The watcher logs in first, so that it is there to be told when 10002 arrives.
        TZkSession watcher;
        QVERIFY(MessengerFixture::logIn(watcher, QStringLiteral("10001")));
        QSignalSpy presence(&watcher, &TZkSession::HYIsOnLine);
        QSignalSpy notices(&watcher, &TZkSession::HaveMsg);
        TZkSession user;
        QVERIFY(MessengerFixture::logIn(user, QStringLiteral("10002")));
        QTRY_COMPARE(presence.count(), 1);
        QCOMPARE(presence.at(0).at(1).toBool(), false);
        // Hiding is only a reported status: watchers see 10002 go offline while its connection
        // stays open and still sends the notice further down.
        ZkNetConst::MyHideLog = 0;
        user.SendStatus();
        QTRY_COMPARE(presence.count(), 2);
        QCOMPARE(presence.at(1).at(0).toLongLong(), 10002);
        QCOMPARE(presence.at(1).at(1).toBool(), true);
        // Sending the same status again must not tell the watchers twice.
        user.SendStatus();
        QTest::qWait(200);
        QCOMPARE(presence.count(), 2);
        QVERIFY(WebLogin());
        // The database agrees with what the watcher was told: 0 for the hidden user, 1 for the
        // visible one.
        QCOMPARE(QueryValue(QStringLiteral("dbo.GETLineZT 10002")), QStringLiteral("0"));
        QCOMPARE(QueryValue(QStringLiteral("dbo.GETLineZT 10001")), QStringLiteral("1"));

        // A message stored by 10002 for 10001, then the notice: 10001 fetches it once.
        TMyXML rec;
        rec.AddRecord(QStringLiteral("REC"));
        rec.SetField(QStringLiteral("TN"), QStringLiteral("MSGTable"));
        rec.SetField(QStringLiteral("XXLB"), 0);
        rec.SetField(QStringLiteral("FYID"), 10002);
        rec.SetField(QStringLiteral("FYXM"), QStringLiteral("王小明"));
        rec.SetField(QStringLiteral("CKID"), 10001);
        rec.SetField(QStringLiteral("FYDT"), QStringLiteral("$GETDATE()"));
        rec.SetField(QStringLiteral("MSG"), QStringLiteral("货到了"));
        TCrcDec dec;
        PostMyXml(rec, QStringLiteral("InsertOneRec"), dec);
        // The message must be stored before the notice goes out, or 10001 would be told to fetch
        // something that is not there.
        QCOMPARE(int(dec.Flag), 0);
        user.SendMsgNotice(10001, XXLB_GeRen);
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toInt(), 0);
        QCOMPARE(notices.at(0).at(1).toInt(), 1);
        // Both sessions live in one process and share the account settings, so the web login is
        // repeated as 10001 before fetching.
        MessengerFixture::useAccount(QStringLiteral("10001"));
        QVERIFY(WebLogin());
        TMyXML doc;
        QVERIFY(WebCallToDoc(doc, {}, QStringLiteral("CKID=10001\aIsFirst=1"), QStringLiteral("GetQQMsg")));
        QCOMPARE(doc.RecordCount(), 1);
        QCOMPARE(doc.GetStr(0, QStringLiteral("MSG"), {}), QStringLiteral("货到了"));
        // The first fetch used the message up, so the second one finds nothing.
        QVERIFY(WebCallToDoc(doc, {}, QStringLiteral("CKID=10001"), QStringLiteral("GetQQMsg")));
        QCOMPARE(doc.RecordCount(), 0);
    }

    void unansweredPictureRequestIsDroppedAfterFourSends()
    {
        MessengerFixture f;
        NetPeer server;
        ZkNetConst::ServerPort = server.serve();
        TZkSession s;
        s.OpenSession();
        QVERIFY(server.accept());
        QVERIFY(MessengerFixture::waitFor([&] { return s.Connected(); }));
        FakeClock clock;
        TTask &tasks = PicTasks();
        // The queue's timer does the resending by calling back into the session; the direct call
        // below makes only the first send.
        tasks.OnTimer = [&s] { s.SendQueuedTask(); };
        TTaskType t;
        t.Kind = 1;
        t.Cmd = 29;
        t.Size = 100;
        t.UserID = 10001;
        t.Crc = 55;
        // The key comes back as SeqNo in each request, which ties the sends to this one task.
        const int key = tasks.Add(TTask::NewKey(), t);
        s.SendQueuedTask();
        QList<qint64> sentAt;
        qint64 now = 0;
        // Six rounds, at 0 to 15000 ms. Sends are expected in the first four, and the last two
        // show that no fifth one follows.
        for (int step = 0; step <= 5; ++step) {
            // An empty message with command 0 means that nothing came in time, which ends the
            // loop. The first wait is longer, to let the resend arrive.
            for (TNetMessage m = server.next(300); m.Head.Cmd; m = server.next(100)) {
                QCOMPARE(int(m.Head.Cmd), 29);
                QCOMPARE(m.Head.SeqNo, key);
                QCOMPARE(m.Head.UserID, 10001);
                QCOMPARE(m.Head.Param1, 100);
                QCOMPARE(m.Head.PicCrc, 55);
                sentAt << now;
            }
            clock.advance(3000);
            now += 3000;
        }
        QCOMPARE(sentAt, (QList<qint64>{0, 3000, 6000, 9000}));
        // After its last send the task must leave the queue, not just fall silent.
        QCOMPARE(tasks.Count(), 0);
        // The queue is global and the callback refers to the local session, so it is removed
        // before the session is destroyed.
        tasks.OnTimer = nullptr;
    }
};

QUELBO_TEST_MAIN(TestZkSession)
#include "test_zksession.moc"
