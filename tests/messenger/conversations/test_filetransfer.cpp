/*
 * Follows an online file transfer from the offer to the finished or removed file. Some cases join
 * two FileTransfer objects through the fixture's session server, which can drop, spoil or mute
 * traffic; others set one FileTransfer against a bare QUdpSocket that plays the peer, or call the
 * name, offer and speed helpers directly. Transfer time moves by tick() or Clock::advance(), while
 * the sockets need real time through waitFor() and settle(), so datagrams must have arrived before
 * ticks are counted. Outcomes are read from TransferEvents: the codes reported so far, and whether
 * the row has finished.
 */
#include "testmain.h"
#include "transferfixture.h"

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

// Online transfers between two engines of two logged-in users through the stand-in's rendezvous,
// relay and proxy, on loopback with the fake clock driving the transfer timers.
class TestFileTransfer : public QObject
{
    Q_OBJECT

    struct Run {
        // One FileTransfer is one side of a transfer, so a test of both needs a pair.
        FileTransfer send, recv;
        TransferEvents sendEvents, recvEvents;
    };

    // 10001 offers the file, 10002 accepts it; the number is fixed per test.
    // A datagram of a stand-in sender to the receiving transfer, then the sockets have a moment.
    static void sendAsPeer(QUdpSocket &peer, const FileTransfer &to, quint8 cmd, quint32 offset,
                           const QByteArray &body, qint32 no)
    {
        TNetHead h;
        h.Cmd = cmd;
        // The offset is unsigned on the wire but Param1 is signed; the cast keeps the 32 bits, so
        // offsets from 2 GiB up pass through as well.
        h.Param1 = qint32(offset);
        h.Param2 = no;
        // The datagram goes straight to the port of the transfer, so callers accept it first and
        // then send.
        peer.writeDatagram(BuildNetMessage(h, body), QHostAddress::LocalHost, quint16(to.UdpPort()));
        TransferFixture::settle(30);
    }

    // Brings a pair to the point where data may flow. Server controls have to be set before this
    // call, as parts can start moving as soon as the receiver accepts.
    static void offerAndAccept(TransferFixture &f, Run &r, const QString &path, qint32 no)
    {
        f.setUp(r.send, true);
        f.setUp(r.recv, false);
        r.sendEvents.watch(r.send);
        r.recvEvents.watch(r.recv);
        // The number ties the two ends together. It is set before Start on both sides, and peer
        // addresses are matched by it later on.
        r.send.TransferNo = no;
        QVERIFY(r.send.Start(path, 10001, 0, 0, tmSendOnline, 10002));
        QCOMPARE(r.sendEvents.codes, QList<quint8>{teOffered});
        r.recv.TransferNo = no;
        // The sender passed 0 as size and took the real one from its file; the receiver has no
        // file, so it is told the bare name and that size, as an offer would tell it.
        QVERIFY(r.recv.Start(QFileInfo(path).fileName(), 10002, r.send.FileSize, 0, tmRecvOnline, 10001));
        // Both relay joins are in before anything is accepted.
        QVERIFY(MessengerFixture::waitFor([&] { return r.send.RelayConnected(); }));
        QVERIFY(r.recv.Accept());
        // The receiver's relay connection is awaited after Accept, so that on return both ends
        // have one, whichever path the transfer then takes.
        QVERIFY(MessengerFixture::waitFor([&] { return r.recv.RelayConnected(); }));
    }

private slots:
    void directPartsAckAndEcho()
    {
        TransferFixture f;
        QVERIFY(f.ready);
        FakeClock clock;
        // The proxy only watches here.
        SessionServer::FileControl c;
        // With the proxy on, the offset of each data part that passes is noted in proxiedOffsets,
        // which is how the tests see what was sent and in what order.
        c.proxy = true;
        f.servers->session().setFileControl(c);
        const QString path = f.makeFile(QStringLiteral("eight.bin"), 8000);
        Run r;
        offerAndAccept(f, r, path, 4101);
        QVERIFY(MessengerFixture::waitFor([&] { return r.recvEvents.finished && r.sendEvents.finished; }));
        QCOMPARE(r.recvEvents.codes, QList<quint8>{teOnlineReceived});
        // Success has no code of its own on the sending side: the row finishes and teOffered stays
        // the last thing reported.
        QCOMPARE(r.sendEvents.codes, QList<quint8>{teOffered});
        // Path is 0 while undecided, 1 for the relay and 2 for the direct way.
        QCOMPARE(r.send.Path, quint8(2));
        QCOMPARE(r.send.AckedOffset, 8000u);
        // 8000 bytes fill exactly one direct part, so there is a single offset and no empty part
        // after it.
        QCOMPARE(f.servers->session().fileStats().proxiedOffsets, QList<quint32>{0});
        QCOMPARE(r.recv.FilePath, f.root.file(QStringLiteral("10002/RecvFiles/eight.bin")));
        QCOMPARE(TransferFixture::bytesOf(r.recv.FilePath), TransferFixture::bytesOf(path));
        // The received file ends up as rw-r--r--. Qt reports the owner's rights a second time as
        // those of the current user, hence both the Owner and the User flags.
        QCOMPARE(QFileInfo(r.recv.FilePath).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner |
                                                                        QFile::ReadUser | QFile::WriteUser |
                                                                        QFile::ReadGroup | QFile::ReadOther);
    }

    void lostAndSpoiltPartsAreSentAgain()
    {
        TransferFixture f;
        QVERIFY(f.ready);
        FakeClock clock;
        SessionServer::FileControl c;
        c.proxy = true;
        // Both counters run over the parts as the proxy sees them, resends included: the third is
        // offset 16000, the fourth its resend, and so the fifth is offset 24000.
        c.dropNth = 3;
        c.corruptNth = 5;
        f.servers->session().setFileControl(c);
        const QString path = f.makeFile(QStringLiteral("five.bin"), 5 * 1024 * 1024);
        Run r;
        offerAndAccept(f, r, path, 4102);
        auto offsets = [&] { return f.servers->session().fileStats().proxiedOffsets; };
        QVERIFY(MessengerFixture::waitFor([&] { return offsets().size() == 3; }));
        TransferFixture::settle(50);
        // Nearly the whole file is still to go, yet no fourth part leaves: the sender keeps one
        // part under way and waits for its answer.
        QCOMPARE(offsets().size(), 3);
        // The lost third part goes again on the eleventh tick without an answer, at its offset.
        int ticks = 0;
        // The limit of 20 keeps the loop finite if the resend never comes; the comparison below
        // then fails with the count.
        while (offsets().size() == 3 && ticks < 20) {
            TransferFixture::tick();
            ++ticks;
        }
        QCOMPARE(ticks, 11);
        QVERIFY(MessengerFixture::waitFor([&] { return r.recvEvents.finished && r.sendEvents.finished; }, 20000));
        const QList<quint32> o = offsets();
        QCOMPARE(o.value(2), 16000u);
        QCOMPARE(o.value(3), 16000u); // the resend of the lost part
        QCOMPARE(o.value(4), 24000u); // spoilt on the way ...
        QCOMPARE(o.value(5), 24000u); // ... and asked for again at once
        // 5242880 bytes make 656 parts, 655 full ones and a last one of 2880 bytes; the lost and
        // the spoilt part each add one, which gives 658.
        QCOMPARE(o.size(), int((5 * 1024 * 1024 + 7999) / 8000) + 2);
        QCOMPARE(r.recvEvents.codes, QList<quint8>{teOnlineReceived});
        QCOMPARE(TransferFixture::bytesOf(r.recv.FilePath), TransferFixture::bytesOf(path));
    }

    void relayCarriesWhenNoDirectPath()
    {
        TransferFixture f;
        QVERIFY(f.ready);
        FakeClock clock;
        SessionServer::FileControl c;
        // Without the rendezvous neither end learns the other's address, so no direct path can be
        // found.
        c.rendezvousOff = true;
        f.servers->session().setFileControl(c);
        const QString path = f.makeFile(QStringLiteral("relay.bin"), 100000);
        Run r;
        offerAndAccept(f, r, path, 4103);
        // The ticks below are counted exactly, so both notices must have reached the server before
        // the first one.
        QVERIFY(MessengerFixture::waitFor([&] { return f.servers->session().fileStats().notices >= 2; }));
        TransferFixture::tick(9);
        QCOMPARE(r.send.Path, quint8(0));
        // After nine ticks the sender is still undecided and has sent nothing through the relay;
        // the tenth tick makes the choice.
        QVERIFY(f.servers->session().fileStats().relayed.isEmpty());
        TransferFixture::tick();
        QCOMPARE(r.send.Path, quint8(1));
        QVERIFY(MessengerFixture::waitFor([&] { return r.recvEvents.finished && r.sendEvents.finished; }));
        QCOMPARE(r.recvEvents.codes, QList<quint8>{teOnlineReceived});
        QCOMPARE(TransferFixture::bytesOf(r.recv.FilePath), TransferFixture::bytesOf(path));
        const auto relayed = f.servers->session().fileStats().relayed;
        int parts = 0;
        for (const auto &[cmd, len] : relayed)
            if (cmd == FileCmd::Data) {
                // Relay parts are smaller than direct ones: 100000 bytes make 24 parts of 4096 and
                // a last one of 1696, 25 in all.
                QVERIFY(len == 4096 || len == 100000 % 4096);
                ++parts;
            }
        QCOMPARE(parts, (100000 + 4095) / 4096);
        // The receiver's echo of the end reached the sender through the relay.
        QCOMPARE(relayed.last().first, int(FileCmd::End));
    }

    void mutedRelayEndsWithNetworkFailure()
    {
        TransferFixture f;
        QVERIFY(f.ready);
        FakeClock clock;
        SessionServer::FileControl c;
        c.rendezvousOff = true;
        // The relay still takes the connections, which offerAndAccept waits for, but the transfer
        // gets no answer through it.
        c.relayMuted = true;
        f.servers->session().setFileControl(c);
        const QString path = f.makeFile(QStringLiteral("mute.bin"), 10000);
        Run r;
        offerAndAccept(f, r, path, 4104);
        QVERIFY(MessengerFixture::waitFor([&] { return f.servers->session().fileStats().notices >= 2; }));
        TransferFixture::tick(10);
        QCOMPARE(r.send.Path, quint8(1));
        // Six resends at one offset, 11 ticks apart, then the row gives up.
        TransferFixture::tick(65);
        QVERIFY(!r.sendEvents.finished);
        // Six waits of 11 ticks make 66: after 65 the row must still be alive, and this one tick
        // ends it.
        TransferFixture::tick(1);
        QVERIFY(r.sendEvents.finished);
        QCOMPARE(r.sendEvents.codes, (QList<quint8>{teOffered, teNetworkFailure}));
        // The receiver has heard nothing of the failure, so it is cancelled by hand before its
        // file is looked for.
        r.recv.Cancel();
        QVERIFY(!QFile::exists(r.recv.SavePath));
    }

    void receiverCancelsWhileRunning()
    {
        TransferFixture f;
        QVERIFY(f.ready);
        FakeClock clock;
        SessionServer::FileControl c;
        c.proxy = true;
        c.dropNth = 4; // holds the transfer still after three parts
        f.servers->session().setFileControl(c);
        const QString path = f.makeFile(QStringLiteral("cancel.bin"), 200000);
        Run r;
        offerAndAccept(f, r, path, 4105);
        // The fourth offset is noted although that part is dropped, so a count of 4 means three
        // parts delivered and one missing.
        QVERIFY(MessengerFixture::waitFor([&] { return f.servers->session().fileStats().proxiedOffsets.size() == 4; }));
        TransferFixture::settle(30);
        // The part received so far sits under the working name only.
        QVERIFY(!QFile::exists(r.recv.SavePath));
        QVERIFY(QFile::exists(WorkingFileName(r.recv.SavePath)));
        // Three parts of 8000 bytes; the dropped fourth does not count.
        QCOMPARE(r.recv.DoneBytes(), qint64(24000));

        // A third address cannot end the transfer once the direct path is chosen.
        QUdpSocket stranger;
        // Users, command and transfer number all match the running transfer, so the port it comes
        // from is the one thing that sets this datagram apart.
        TNetHead forged;
        forged.Cmd = FileCmd::Cancel;
        forged.UserID = 10001;
        forged.TargetID = 10002;
        forged.Param2 = 4105;
        stranger.writeDatagram(BuildNetMessage(forged, {}), QHostAddress::LocalHost, quint16(r.recv.UdpPort()));
        // Time for the datagram to arrive, without which the check below would pass before the
        // transfer had seen it.
        TransferFixture::settle(50);
        QVERIFY(r.recv.Running());

        r.recv.Cancel();
        // The code is reported at once, but the row is not finished yet: it has had packets from
        // the peer and waits a while for more.
        QCOMPARE(r.recvEvents.codes, QList<quint8>{teRecvAborted});
        QVERIFY(!QFile::exists(r.recv.SavePath));
        // The sender hears of it at once, without waiting for its resend.
        QVERIFY(MessengerFixture::waitFor([&] { return r.sendEvents.finished; }));
        QCOMPARE(r.sendEvents.codes, (QList<quint8>{teOffered, tePeerCancelledRecv}));
        // The receiver's row ends after its wait; nothing comes back.
        TransferFixture::tick(12);
        QVERIFY(r.recvEvents.finished);
        QCOMPARE(r.recvEvents.codes, QList<quint8>{teRecvAborted});
        QVERIFY(!QFile::exists(r.recv.SavePath));
        // Listing the directory catches a leftover under the working name too, which the check of
        // SavePath would miss.
        QCOMPARE(QDir(f.root.file(QStringLiteral("10002/RecvFiles"))).entryList(QDir::Files), QStringList());
    }

    // A file takes its final name only when whole: a sender that goes away mid-way, or a receiving
    // row that is closed, leaves nothing that looks like the file; a name taken meanwhile is kept.
    void receivedFilesTakeTheirNameWhenWhole_data()
    {
        // The column picks how the transfer ends; the test reads it to set up the server and to
        // choose its checks.
        QTest::addColumn<QString>("end");
        QTest::newRow("whole") << QStringLiteral("whole");
        QTest::newRow("name taken meanwhile") << QStringLiteral("taken");
        QTest::newRow("sender cancels") << QStringLiteral("sender");
        QTest::newRow("receiver closed") << QStringLiteral("closed");
    }
    void receivedFilesTakeTheirNameWhenWhole()
    {
        QFETCH(QString, end);
        TransferFixture f;
        QVERIFY(f.ready);
        FakeClock clock;
        SessionServer::FileControl c;
        c.proxy = true;
        // The two cases that break off need a transfer that stands still half way: 200000 bytes
        // with the fourth part lost. The other two use 8000 bytes, a single part, and run to the
        // end.
        const bool hold = end == QLatin1String("sender") || end == QLatin1String("closed");
        if (hold)
            c.dropNth = 4;
        f.servers->session().setFileControl(c);
        const QString path = f.makeFile(QStringLiteral("whole.bin"), hold ? 200000 : 8000);
        const QString dir = f.root.file(QStringLiteral("10002/RecvFiles/"));
        // Held by pointer so that the closed case can destroy the transfers in the middle of the
        // test.
        auto r = std::make_unique<Run>();
        offerAndAccept(f, *r, path, 4120);
        // A copy, as it is still needed after r.reset() has taken the transfer away.
        const QString final = r->recv.SavePath;
        QCOMPARE(final, dir + QStringLiteral("whole.bin"));
        if (end == QLatin1String("taken")) {
            // Stands for a file that turns up under the chosen name after the acceptance. The
            // block's end closes it, so its bytes are on disk before the wait below.
            QFile mine(final);
            QVERIFY(mine.open(QIODevice::WriteOnly));
            mine.write("mine");
        }
        if (!hold) {
            QVERIFY(MessengerFixture::waitFor([&] { return r->recvEvents.finished; }));
            QCOMPARE(r->recvEvents.codes, QList<quint8>{teOnlineReceived});
            QCOMPARE(TransferFixture::bytesOf(r->recv.FilePath), TransferFixture::bytesOf(path));
            QVERIFY(!QFile::exists(WorkingFileName(final)));
            if (end == QLatin1String("taken")) {
                // SavePath is the name chosen at acceptance, FilePath the one the file really got.
                // They differ here: the transfer steps aside to the next free name and leaves the
                // other file as it was.
                QCOMPARE(r->recv.FilePath, dir + QStringLiteral("whole(1).bin"));
                QCOMPARE(TransferFixture::bytesOf(final), QByteArray("mine"));
            } else {
                QCOMPARE(r->recv.FilePath, final);
            }
            return;
        }
        QVERIFY(MessengerFixture::waitFor([&] { return f.servers->session().fileStats().proxiedOffsets.size() == 4; }));
        TransferFixture::settle(30);
        QVERIFY(!QFile::exists(final));
        QVERIFY(QFile::exists(WorkingFileName(final)));
        if (end == QLatin1String("sender")) {
            r->send.Cancel();
            QVERIFY(MessengerFixture::waitFor([&] { return r->recvEvents.finished; }));
            QCOMPARE(r->recvEvents.codes, QList<quint8>{tePeerCancelledSend});
        } else {
            // Destroys both ends without any Cancel, so removing the working file is left to the
            // destructor.
            r.reset();
        }
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList());
    }

    // The row cancelled here is the receiver's, before it has accepted. That is a refusal: it
    // reports teCancelled and finishes at once, where a cancel after Accept reports teRecvAborted.
    void senderRefusedOrCancelledBeforeStart()
    {
        TransferFixture f;
        QVERIFY(f.ready);
        FakeClock clock;
        Run r;
        f.setUp(r.recv, false);
        r.recvEvents.watch(r.recv);
        r.recv.TransferNo = 4106;
        QVERIFY(r.recv.Start(QStringLiteral("x.txt"), 10002, 10, 0, tmRecvOnline, 10001));
        r.recv.Cancel(); // "拒绝"
        QCOMPARE(r.recvEvents.codes, QList<quint8>{teCancelled});
        QVERIFY(r.recvEvents.finished);
        // Start alone writes nothing, so the directory is either not there yet or empty.
        QVERIFY(!QDir(r.recv.RecvDir).exists() || QDir(r.recv.RecvDir).isEmpty());
    }

    void wrongJoinIsClosed()
    {
        TransferFixture f;
        QVERIFY(f.ready);
        QTcpSocket s;
        // The relay listens on the port after the session's.
        s.connectToHost(QHostAddress::LocalHost, quint16(f.servers->sessionPort() + 1));
        QVERIFY(s.waitForConnected(3000));
        TNetHead h;
        h.Cmd = FileCmd::RelayJoin;
        h.UserID = 10001;
        h.TargetID = 10002;
        h.Param2 = 1;
        // The checksum is taken over a text with number 999 while Param2 says 1, so the join
        // contradicts itself.
        h.BodyCrc = StrCrc32(QByteArray("10001-999-10002"));
        // Computed last, over the filled-in head, so that the head's own check holds and the join
        // is turned down for its BodyCrc.
        h.Check = CalcHeadCheck(h);
        s.write(h.toBytes());
        // The server's closing is the answer expected here; each round gives the socket up to 5 ms
        // to notice it.
        QVERIFY(MessengerFixture::waitFor([&] {
            s.waitForReadyRead(5);
            return s.state() == QAbstractSocket::UnconnectedState;
        }));
        QCOMPARE(f.servers->session().fileStats().badJoins, 1);
    }

    void namesAndSizesFromPeers_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("kept");
        QTest::newRow("backslashes") << QStringLiteral("..\\..\\x.sh") << QStringLiteral("x.sh");
        QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("b");
        QTest::newRow("empty") << QString() << QStringLiteral("未命名");
        // What follows the last slash is "..", which names a directory and not a file, so the
        // substitute name is used just as for an empty one.
        QTest::newRow("dots") << QStringLiteral("../..") << QStringLiteral("未命名");
        // Control characters are dropped and not replaced. The \x escape ends at the dot, so the
        // text is a, line feed, b, 0x01, ".txt".
        QTest::newRow("control") << QStringLiteral("a\nb\x01.txt") << QStringLiteral("ab.txt");
    }
    void namesAndSizesFromPeers()
    {
        QFETCH(QString, sent);
        QFETCH(QString, kept);
        QCOMPARE(SafeReceivedName(sent), kept);
        TempRoot root;
        FileTransfer t;
        t.RecvDir = root.file(QStringLiteral("RecvFiles/"));
        QVERIFY(t.Start(sent, 10002, 5, 0, tmRecvOnline, 10001));
        t.UdpPortFirst = t.UdpPortLast = 0; // no endpoint needed here
        QVERIFY(t.Accept());
        // SavePath is settled by Accept from RecvDir and the cleaned name, which is why RecvDir is
        // set beforehand.
        QCOMPARE(t.SavePath, root.file(QStringLiteral("RecvFiles/")) + kept);
        // Of these four bits only the owner's right to read may be set: a received file must not
        // be executable for its owner, nor writable for group or others, even while it is still
        // incoming.
        QCOMPARE(QFileInfo(WorkingFileName(t.SavePath)).permissions() &
                     (QFile::ExeOwner | QFile::WriteOther | QFile::WriteGroup | QFile::ReadOwner),
                 QFile::ReadOwner);
        t.Cancel();
    }

    void offersAreChecked()
    {
        TFileOffer o;
        // Braces in the name must survive, although the offer's own tags are written with braces.
        QVERIFY(ParseFileOffer(FileOfferText(QStringLiteral("a{b}.txt"), 7, 10), o));
        QCOMPARE(o.FN, QStringLiteral("a{b}.txt"));
        QCOMPARE(o.FNHM, 7);
        QCOMPARE(o.Size, qint64(10));
        // The size has to be a plain decimal number from 1 up to what 32 bits hold: 5368709120 is
        // 5 GiB, and hex or exponent forms are refused although some number parsers take them.
        for (const char *size : {"abc", "-1", "5368709120", "0", "", "0x10", "1e3"}) {
            const QString text = QStringLiteral("{FN}a{/FN}{FNHM}7{/FNHM}{Size}%1{/Size}").arg(QLatin1String(size));
            QVERIFY2(!ParseFileOffer(text, o), size);
        }
        // 2^32 - 1, the largest size that offsets of 32 bits can cover, is still accepted.
        QVERIFY(ParseFileOffer(QStringLiteral("{FN}a{/FN}{FNHM}7{/FNHM}{Size}4294967295{/Size}"), o));
        FileTransfer t;
        QString error;
        // Start checks the size again by itself, for callers that do not come through
        // ParseFileOffer.
        QVERIFY(!t.Start(QStringLiteral("a"), 10002, -1, 0, tmRecvOnline, 10001, &error));
    }

    void twoFilesOfOneNameAndEmptyFiles()
    {
        TempRoot root;
        FileTransfer t1, t2;
        // The first transfer is still open and has received nothing when the second accepts, so a
        // name counts as taken from the acceptance on, not from completion.
        for (FileTransfer *t : {&t1, &t2}) {
            t->RecvDir = root.file(QStringLiteral("RecvFiles/"));
            t->UdpPortFirst = t->UdpPortLast = 0;
            QVERIFY(t->Start(QStringLiteral("a.txt"), 10002, 3, 0, tmRecvOnline, 10001));
            QVERIFY(t->Accept());
        }
        QCOMPARE(QFileInfo(t1.SavePath).fileName(), QStringLiteral("a.txt"));
        QCOMPARE(QFileInfo(t2.SavePath).fileName(), QStringLiteral("a(1).txt"));
        // Both a.txt and a(1).txt are held by the open transfers, so the next free number is 2.
        QCOMPARE(UniqueFileName(root.file(QStringLiteral("RecvFiles/a.txt"))),
                 root.file(QStringLiteral("RecvFiles/a(2).txt")));

        QFile empty(root.file(QStringLiteral("empty.txt")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        FileTransfer s;
        QString error;
        TransferEvents ev;
        ev.watch(s);
        // A refused Start reports through its return value and the error text; the events, watched
        // since before the call, stay empty.
        QVERIFY(!s.Start(empty.fileName(), 10001, 0, 0, tmSendOnline, 10002, &error));
        QCOMPARE(error, QStringLiteral("不能传送0字节长度的文件!"));
        QVERIFY(ev.codes.isEmpty());
    }

    // A sender that ends early or sends past the offered size: the receive fails and its file goes.
    void misbehavingSenderFailsTheReceive_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("end");
        // The offer below is for 10 bytes: this row sends 5 and then the end at offset 5, the next
        // one sends 16 in a single part.
        QTest::newRow("early end") << QByteArray("abcde") << true;
        QTest::newRow("past the size") << QByteArray("abcdefghijklmnop") << false;
    }
    void misbehavingSenderFailsTheReceive()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, end);
        TempRoot root;
        FakeClock clock;
        FileTransfer recv;
        recv.ServerHost = QStringLiteral("127.0.0.1");
        // With no server to reach, neither relay nor rendezvous plays a part, and what the peer
        // socket sends is what decides the outcome.
        recv.ServerPort = 1; // nothing listens
        recv.RecvDir = root.file(QStringLiteral("in/"));
        recv.TransferNo = 12;
        TransferEvents ev;
        ev.watch(recv);
        QVERIFY(recv.Start(QStringLiteral("f.bin"), 10002, 10, 0, tmRecvOnline, 10001));
        QVERIFY(recv.Accept());
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        auto send = [&](quint8 cmd, quint32 offset, const QByteArray &body) {
            sendAsPeer(peer, recv, cmd, offset, body, 12);
        };
        send(FileCmd::Hello, 0, {});
        // A hello from the peer is enough to choose the direct path; it has to come before the
        // data.
        QCOMPARE(recv.Path, quint8(2));
        send(FileCmd::Data, 0, data);
        if (end)
            send(FileCmd::End, 5, {});
        QVERIFY(ev.finished);
        QCOMPARE(ev.codes, QList<quint8>{teError});
        QVERIFY(!QFile::exists(recv.SavePath));
        // The sender is told to stop.
        bool cancelled = false;
        // Byte 8 of the head is the command. Answers to the hello or the data may be queued ahead
        // of the cancel, so the whole queue is read and one match is enough.
        while (peer.hasPendingDatagrams())
            cancelled |= quint8(peer.receiveDatagram().data().at(8)) == FileCmd::Cancel;
        QVERIFY(cancelled);
    }

    // An accepted offer whose sender is gone (nothing ever comes): the row ends by itself after 120
    // quiet ticks (a minute), in words (a network failure), telling the sender; cancelled before that, it ends
    // at once, as there is no packet of the peer's to wait for. A sender heard once resets the wait.
    void aQuietSenderEndsTheReceive()
    {
        TempRoot root;
        FakeClock clock;
        // Gives back null when Start or Accept fails. QVERIFY returns without a value and so
        // cannot be used in this lambda; the callers check the pointer instead.
        auto receiver = [&root](qint32 no, TransferEvents &ev) {
            auto t = std::make_unique<FileTransfer>();
            t->ServerHost = QStringLiteral("127.0.0.1");
            t->ServerPort = 1; // nothing listens
            t->RecvDir = root.file(QStringLiteral("in/"));
            t->TransferNo = no;
            ev.watch(*t);
            if (!t->Start(QStringLiteral("big.bin"), 10002, 50000, 0, tmRecvOnline, 10001) || !t->Accept())
                return std::unique_ptr<FileTransfer>();
            return t;
        };
        TransferEvents lapsed;
        const std::unique_ptr<FileTransfer> a = receiver(15, lapsed);
        QVERIFY(a);
        // One tick short of the limit of 120, so the next tick alone must end the row.
        TransferFixture::tick(119);
        QVERIFY(!lapsed.finished);
        TransferFixture::tick(1);
        QVERIFY(lapsed.finished);
        QCOMPARE(lapsed.codes, QList<quint8>{teNetworkFailure});
        QVERIFY(!QFile::exists(a->SavePath) && !QFile::exists(WorkingFileName(a->SavePath)));

        TransferEvents cancelled;
        const std::unique_ptr<FileTransfer> b = receiver(16, cancelled);
        QVERIFY(b);
        TransferFixture::tick(3);
        b->Cancel();
        // Finished without a further tick, unlike the cancel in receiverCancelsWhileRunning, where
        // parts had already arrived.
        QVERIFY(cancelled.finished);
        QCOMPARE(cancelled.codes, QList<quint8>{teRecvAborted});

        // Parts that keep coming keep the row.
        TransferEvents moving;
        const std::unique_ptr<FileTransfer> c = receiver(17, moving);
        QVERIFY(c);
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        auto send = [&](quint8 cmd, quint32 offset, const QByteArray &body) {
            sendAsPeer(peer, *c, cmd, offset, body, 17);
        };
        send(FileCmd::Hello, 0, {});
        for (int i = 0; i < 3; ++i) {
            // Each gap of 100 ticks stays below the limit, while the 300 together go well past it:
            // the row survives only if each part starts the count afresh.
            TransferFixture::tick(100);
            send(FileCmd::Data, quint32(i * UdpPartSize), QByteArray(UdpPartSize, 'x'));
        }
        QVERIFY(!moving.finished);
        QCOMPARE(c->DoneBytes(), qint64(3 * UdpPartSize));
        // A full quiet stretch after the last part ends the row, so having received data does not
        // protect it for good.
        TransferFixture::tick(120);
        QCOMPARE(moving.codes, QList<quint8>{teNetworkFailure});
    }

    // The end goes again until the receiver echoes it, six times at most.
    void senderWaitsForTheEchoOfTheEnd()
    {
        TempRoot root;
        FakeClock clock;
        const QString path = root.file(QStringLiteral("e.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'e'));
        // Closed before Start, so that the 100 bytes are on disk when the sender looks at the
        // file.
        file.close();
        FileTransfer send;
        send.ServerHost = QStringLiteral("127.0.0.1");
        send.ServerPort = 1; // nothing listens
        send.TransferNo = 13;
        TransferEvents ev;
        ev.watch(send);
        QVERIFY(send.Start(path, 10001, 0, 0, tmSendOnline, 10002));
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        // Takes one datagram, waiting up to two seconds of real time, so the steps below follow
        // the sender's packets in their order.
        auto next = [&] {
            MessengerFixture::waitFor([&] { return peer.hasPendingDatagrams(); }, 2000);
            return peer.hasPendingDatagrams() ? peer.receiveDatagram() : QNetworkDatagram();
        };
        auto answer = [&](quint8 cmd, quint32 param1) {
            TNetHead h;
            h.Cmd = cmd;
            h.Param1 = qint32(param1);
            h.Param2 = 13;
            peer.writeDatagram(BuildNetMessage(h, {}), QHostAddress::LocalHost, quint16(send.UdpPort()));
        };
        // Does the rendezvous's work by hand: the sender is told where its receiver is, and
        // answers with a hello to that address.
        send.SetPeerAddress(QStringLiteral("127.0.0.1"), peer.localPort(), FileCmd::ReceiverAddr);
        QCOMPARE(quint8(next().data().at(8)), FileCmd::Hello);
        answer(FileCmd::HelloAck, 0);
        QNetworkDatagram d = next();
        QCOMPARE(quint8(d.data().at(8)), FileCmd::Data);
        // The whole file fits into one part, so the datagram is the head and all 100 bytes.
        QCOMPARE(d.data().size(), TNetHead::Size + 100);
        // An acknowledgement names the offset reached, not the part's start: 100 is the file's
        // size, so the end comes next.
        answer(FileCmd::Ack, 100);
        QCOMPARE(quint8(next().data().at(8)), FileCmd::End);
        // The first end was already taken by next() above, so this counts the repeats alone.
        int ends = 0;
        // The test never echoes the end. Repeats come many ticks apart, and 100 ticks leave room
        // for all six and the finish after them.
        for (int tick = 0; tick < 100 && !ev.finished; ++tick) {
            TransferFixture::tick();
            while (peer.hasPendingDatagrams())
                ends += quint8(peer.receiveDatagram().data().at(8)) == FileCmd::End ? 1 : 0;
        }
        QVERIFY(ev.finished);
        QCOMPARE(ends, 6);
        // The receiver had acknowledged every byte, so a missing echo is not reported as a
        // failure.
        QCOMPARE(ev.codes, QList<quint8>{teOffered});
    }

    // Speed is bytes over the time the transfer has been moving; the time left follows from it.
    void speedAndTimeLeft_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("line");
        // 85846917 bytes in 1.5 s are 57231278 a second, or 54.58 MB of 1048576 bytes. The same
        // amount is left, so 1.5 s remain, shown as 2.
        QTest::newRow("81.87 MB in 1.5 s")
            << qint64(1500) << qint64(85846917) << qint64(171693834) << QStringLiteral("速度:54.58MB/S 剩余:00:00:02");
        // 500 bytes in 1000 ms would be 0 in whole bytes per ms. The rate must come out as 500 /
        // 1024 = 0.49 KB, with 1500 bytes left for 3 s.
        QTest::newRow("slower than a byte a ms")
            << qint64(1000) << qint64(500) << qint64(2000) << QStringLiteral("速度:0.49KB/S 剩余:00:00:03");
        // With no time passed there is no rate to divide by, so the time left is shown as dashes.
        QTest::newRow("no time yet") << qint64(0) << qint64(0) << qint64(2000)
                                     << QStringLiteral("速度:0.00KB/S 剩余:--:--:--");
    }
    void speedAndTimeLeft()
    {
        QFETCH(qint64, ms);
        QFETCH(qint64, bytes);
        QFETCH(qint64, total);
        QFETCH(QString, line);
        TTransferSpeed speed;
        // The clock starts at 50000 and not at 0, so a speed taken from the absolute time would
        // show up as wrong.
        speed.Start(0, 50000);
        speed.Sample(bytes, 50000 + ms);
        QCOMPARE(speed.Line(total), line);
    }

    // The time an offer waited for its answer is no transfer time.
    void speedCountsFromTheAcceptance()
    {
        TempRoot root;
        FakeClock clock;
        FileTransfer recv;
        recv.ServerHost = QStringLiteral("127.0.0.1");
        recv.ServerPort = 1; // nothing listens
        recv.RecvDir = root.file(QStringLiteral("in/"));
        recv.TransferNo = 14;
        QStringList lines;
        connect(&recv, &FileTransfer::SpeedChanged, &recv,
                [&lines](const QString &speed, const QString &sizes) { lines << speed + u' ' + sizes; });
        QVERIFY(recv.Start(QStringLiteral("f.bin"), 10002, 81920, 0, tmRecvOnline, 10001));
        // Twenty seconds between offer and acceptance. Counted in, they would bring the speed
        // below from 31.25 KB to about 1.49 KB.
        Clock::advance(20000);
        QVERIFY(recv.Accept());
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        auto send = [&](quint8 cmd, quint32 offset, const QByteArray &body) {
            sendAsPeer(peer, recv, cmd, offset, body, 14);
        };
        send(FileCmd::Hello, 0, {});
        for (int i = 0; i < 4; ++i)
            send(FileCmd::Data, quint32(i * UdpPartSize), QByteArray(UdpPartSize, char('a' + i)));
        // Four parts of 8000 bytes, taken in while the fake clock stands still; the second that
        // follows is the whole transfer time.
        QCOMPARE(recv.DoneBytes(), qint64(32000));
        Clock::advance(1000);
        QVERIFY(!lines.isEmpty());
        // 32000 bytes in one second are 31.25 KB. Of 81920 bytes 49920 are left, which takes 1.56
        // s and is shown as 2.
        QCOMPARE(lines.last(), QStringLiteral("速度:31.25KB/S 剩余:00:00:02 31.25KB/80.00KB"));
    }

    void filesOfFourGigabytesAreRefused()
    {
        TempRoot root;
        QFile big(root.file(QStringLiteral("big.bin")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 4294967296 bytes is one more than 32 bits can count, the smallest size that has to be
        // refused.
        QVERIFY(big.resize(qint64(4) * 1024 * 1024 * 1024)); // sparse
        big.close();
        FileTransfer t;
        QString error;
        QVERIFY(!t.Start(big.fileName(), 10001, 0, 0, tmSendOnline, 10002, &error));
        QVERIFY(!error.isEmpty());
    }

    void routingKeepsSendersAndReceiversApart()
    {
        TempRoot root;
        const QString path = root.file(QStringLiteral("r.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("abc");
        file.close();
        FileTransfer send, recv;
        send.ServerHost = recv.ServerHost = QStringLiteral("127.0.0.1");
        send.ServerPort = recv.ServerPort = 1; // nothing listens
        // Own user, peer and number are the same for both rows, so the kind of address is all that
        // tells them apart when RouteFilePeerAddress looks for its target.
        send.TransferNo = recv.TransferNo = 9;
        QVERIFY(send.Start(path, 10001, 0, 0, tmSendOnline, 10002));
        QVERIFY(recv.Start(QStringLiteral("r.txt"), 10001, 3, 0, tmRecvOnline, 10002));
        // Set after Start but before Accept, which is the call that uses it.
        recv.RecvDir = root.file(QStringLiteral("in/"));
        QVERIFY(recv.Accept());
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        // 21 (the sender's address) is for receiving rows only: the hello-ack goes out from recv.
        RouteFilePeerAddress(10002, 9, peer.localPort(), FileCmd::SenderAddr, QStringLiteral("127.0.0.1"));
        QVERIFY(MessengerFixture::waitFor([&] { return peer.hasPendingDatagrams(); }, 2000));
        QNetworkDatagram dg = peer.receiveDatagram();
        QCOMPARE(quint8(dg.data().at(8)), FileCmd::HelloAck);
        // The port the answer came from proves which of the two rows sent it.
        QCOMPARE(dg.senderPort(), recv.UdpPort());
        // 22 goes to the sending row, which says hello.
        RouteFilePeerAddress(10002, 9, peer.localPort(), FileCmd::ReceiverAddr, QStringLiteral("127.0.0.1"));
        QVERIFY(MessengerFixture::waitFor([&] { return peer.hasPendingDatagrams(); }, 2000));
        dg = peer.receiveDatagram();
        QCOMPARE(quint8(dg.data().at(8)), FileCmd::Hello);
        QCOMPARE(dg.senderPort(), send.UdpPort());
        // Another number or peer reaches nobody.
        RouteFilePeerAddress(10003, 9, peer.localPort(), FileCmd::ReceiverAddr, QStringLiteral("127.0.0.1"));
        RouteFilePeerAddress(10002, 8, peer.localPort(), FileCmd::ReceiverAddr, QStringLiteral("127.0.0.1"));
        // Nothing is expected to come, so a datagram sent by mistake is given time to arrive
        // before the socket is checked.
        TransferFixture::settle(50);
        QVERIFY(!peer.hasPendingDatagrams());
        send.Cancel();
        recv.Cancel();
    }
};

QUELBO_TEST_MAIN(TestFileTransfer)
#include "test_filetransfer.moc"
