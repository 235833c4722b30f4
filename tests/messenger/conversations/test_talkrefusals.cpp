// What the one-to-one window shows when the server refuses (the peer blocked the user, an offline
// file past its days), and how the receiver's file panel closes after a file came in or was
// refused, between two logged-in clients.
#include "sendrecvframe.h"
#include "talkfixture.h"
#include "talksender.h"
#include "talkwindow.h"
#include "testmain.h"

#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>
#include <atomic>
#include <httplib.h>

class TestTalkRefusals : public QObject
{
    Q_OBJECT

    static int rows(TalkFixture &f, const QString &where)
    {
        return f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE ") + where).toInt();
    }
    static QList<TSendRecvFrame *> shownRows(TTalkForm *w)
    {
        return w->ScrollBox1->widget()->findChildren<TSendRecvFrame *>();
    }
    // A small file under the root, offered with 发送文件 as the user picks it.
    static bool offerFile(TTalkForm *w, const QString &name)
    {
        const QString file = ProgramDir::path(name);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write("1234") != 4)
            return false;
        out.close();
        DialogScript script;
        script.expect(QStringLiteral("发送文件"), Dialogs::IdOk, file);
        QTest::mouseClick(w->bsSkinSpeedButton2, Qt::LeftButton);
        return script.allUsed();
    }

private slots:
    // 10002 has blocked 10001: a typed message and a file offered to 10002 are refused, each in
    // the server's words, with nothing offered again, and the file panel gives its width back.
    void aBlockedPeersRefusalsAreShownAsRefusals()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        f.sql(QStringLiteral("INSERT INTO ZkBlack(UseID,FrdID) VALUES(10002,10001)"));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const int narrow = w->width();

        QTest::keyClicks(w->WebBrowser2, QStringLiteral("are you there"));
        QTest::mouseClick(w->bsSkinSpeedButton1, Qt::LeftButton);
        QVERIFY(f.pump([&] {
            return w->Sender->Waiting() && w->SendQueue.Count() == 0 &&
                   w->WebBrowser1->PlainText().contains(QStringLiteral("对方拒绝接收您的消息"));
        }));
        const QString page = w->WebBrowser1->PlainText();
        QVERIFY2(!page.contains(QStringLiteral("由于网络方面原因")), qPrintable(page));
        QVERIFY2(!page.contains(QStringLiteral("重新发送")), qPrintable(page));
        // The own line no longer says it is being sent.
        QVERIFY2(!page.contains(QStringLiteral("发送中")), qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("未发送\nare you there")), qPrintable(page));
        QVERIFY(w->FailedItems.isEmpty());
        QCOMPARE(rows(f, QStringLiteral("FYID=10001 AND CKID=10002 AND MSG LIKE '%are you there%'")), 0);

        QVERIFY(offerFile(w, QStringLiteral("报价单.txt")));
        // The offer cannot be answered: it ends now, said once in the server's words, naming the file.
        QVERIFY(f.pump([&] { return w->Transfers.isEmpty() && shownRows(w).isEmpty(); }));
        QCOMPARE(w->WebBrowser1->PlainText().count(QStringLiteral("对方拒绝接收您的消息")), 1);
        QCOMPARE(w->WebBrowser1->PlainText().count(QStringLiteral("对方拒绝接收您的文件“报价单.txt”")), 1);
        QVERIFY(!w->TransferRunning());
        QCOMPARE(w->width(), narrow);
        QCOMPARE(rows(f, QStringLiteral("FYID=10001 AND CKLB IN (8,9)")), 0);
    }

    // 10002 blocks 10001 while 10001's offer waits: "发送离线文件" is refused before anything is
    // uploaded, in the block's words naming the file, and the row ends.
    void anOfflineTurnToABlockerIsRefusedBeforeTheUpload()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const int narrow = w->width();
        QVERIFY(offerFile(w, QStringLiteral("big.bin")));
        QCOMPARE(w->Transfers.size(), 1);
        QPointer<TSendRecvFrame> row = w->Transfers.begin().value();
        f.sql(QStringLiteral("INSERT INTO ZkBlack(UseID,FrdID) VALUES(10002,10001)"));
        f.servers->central().clearClentTrace();
        QTest::mouseClick(row->LabelJS, Qt::LeftButton);
        QVERIFY(f.pump([&] { return row.isNull() && w->Transfers.isEmpty(); }));
        const QString page = w->WebBrowser1->PlainText();
        QVERIFY2(page.contains(QStringLiteral("对方拒绝接收您的文件“big.bin”")), qPrintable(page));
        QVERIFY2(!page.contains(QStringLiteral("没有接收者")), qPrintable(page));
        for (const QString &t : f.servers->central().clentTrace())
            QVERIFY2(!t.startsWith(QLatin1String("FKSendFile")), qPrintable(t));
        QCOMPARE(rows(f, QStringLiteral("FYID=10001 AND CKLB IN (10,11)")), 0);
        QCOMPARE(w->width(), narrow);
    }

    // The session server refuses a live offer's address notice (command 30 naming the refused
    // command and the transfer): the waiting offer ends in its words and the panel closes.
    void aRefusedLiveOfferEndsInTheServersWords()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const int narrow = w->width();
        QVERIFY(offerFile(w, QStringLiteral("价目.txt")));
        QCOMPARE(w->Transfers.size(), 1);
        QPointer<TSendRecvFrame> row = w->Transfers.begin().value();
        QVERIFY(row && row->Engine()->Running());
        // Another transfer's number, or the receiving side's command, ends nothing.
        FileRefusalProc()(10002, row->TransferNo + 1, 21, QStringLiteral("对方拒绝接收您的文件"));
        FileRefusalProc()(10002, row->TransferNo, 22, QStringLiteral("对方拒绝接收您的文件"));
        QVERIFY(row && row->Engine()->Running());
        FileRefusalProc()(10002, row->TransferNo, 21, QStringLiteral("对方拒绝接收您的文件"));
        QVERIFY(f.pump([&] { return row.isNull() && w->Transfers.isEmpty(); }));
        QVERIFY(f.pump([&] { return w->WebBrowser1->PlainText().contains(QStringLiteral("对方拒绝接收您的文件")); }));
        QVERIFY(!w->WebBrowser1->PlainText().contains(QStringLiteral("文件传输错误")));
        QCOMPARE(w->width(), narrow);
    }

    // An offline file past its seven days: the sender was told it is kept that long, and the
    // receiver's "接收" ends in words saying it lapsed, not in a bare transfer error.
    void anExpiredOfflineFileIsToldAsExpired()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        QVERIFY(f.login(QStringLiteral("10002")));
        f.as(QStringLiteral("10001"));
        TTalkForm *sender = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        QVERIFY(offerFile(sender, QStringLiteral("周报.bin")));
        QPointer<TSendRecvFrame> sent = sender->Transfers.begin().value();
        QTest::mouseClick(sent->LabelJS, Qt::LeftButton);
        QVERIFY(f.pump([&] {
            return sent.isNull() && sender->WebBrowser1->PlainText().contains(QStringLiteral("文件将暂存7天"));
        }));
        const qint64 mid = f.value(QStringLiteral("SELECT ID FROM MSGTable WHERE CKLB=11 AND FYID=10001")).toLongLong();
        const QString offer = f.value(QStringLiteral("SELECT MSG FROM MSGTable WHERE ID=?1"), {mid}).toString();
        QVERIFY(mid > 0);
        // Eight days on.
        const QString then = Clock::now().addDays(-8).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        f.sql(QStringLiteral("UPDATE MSGTable SET FYSJ=?1 WHERE ID=?2"), {then, mid});
        f.sql(QStringLiteral("UPDATE ZkOfflineFile SET Created=?1"), {then});

        f.as(QStringLiteral("10002"));
        const QString userDir = ZkNetConst::UserDir;
        auto restore = qScopeGuard([userDir] { ZkNetConst::UserDir = userDir; });
        ZkNetConst::UserDir = ProgramDir::path(QStringLiteral("10002")) + u'/';
        QDir().mkpath(ZkNetConst::UserDir + QStringLiteral("RecvFiles"));
        TTalkForm *w = f.open<TTalkForm>(10001, QStringLiteral("店主"));
        w->OnOfflineFileOffer(offer, mid);
        QCOMPARE(w->Transfers.size(), 1);
        QPointer<TSendRecvFrame> row = w->Transfers.begin().value();
        QVERIFY(row);
        QTest::mouseClick(row->LabelJS, Qt::LeftButton);
        QVERIFY(f.pump([&] { return row.isNull() && w->Transfers.isEmpty(); }));
        QVERIFY(f.pump([&] { return w->WebBrowser1->PlainText().contains(QStringLiteral("周报.bin")); }));
        const QString page = w->WebBrowser1->PlainText();
        QVERIFY2(page.contains(QStringLiteral("文件已过期“周报.bin”")), qPrintable(page));
        QVERIFY2(!page.contains(QStringLiteral("文件传输错误")), qPrintable(page));
        QVERIFY(
            QDir(ZkNetConst::UserDir + QStringLiteral("RecvFiles")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // The service stops while an offline file goes up: the sender is told the transfer failed,
    // naming the file, and the row ends.
    void anOfflineUploadCutByTheServiceIsTold()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        const QString file = ProgramDir::path(QStringLiteral("大文件.bin"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(5 * 1024 * 1024, 'o'));
        }
        DialogScript script;
        script.expect(QStringLiteral("发送文件"), Dialogs::IdOk, file);
        QTest::mouseClick(w->bsSkinSpeedButton2, Qt::LeftButton);
        QVERIFY(script.allUsed());
        QPointer<TSendRecvFrame> row = w->Transfers.begin().value();
        // Stopped while the second part is at the service: that part is held until the stop
        // begins, the third finds no service.
        std::atomic<bool> second{false}, stopping{false};
        f.servers->central().setClentOverride([&](const QString &lx, const httplib::Request &req, httplib::Response &) {
            if (lx == QLatin1String("FKSendFile") && req.get_param_value("GUID") != "NO" && !second) {
                second = true;
                for (int i = 0; i < 1000 && !stopping; ++i)
                    QThread::msleep(10);
            }
            return false;
        });
        QTest::mouseClick(row->LabelJS, Qt::LeftButton);
        QVERIFY(f.pump([&] { return second.load(); }));
        stopping = true;
        f.servers->central().stop();
        QVERIFY(f.pump(
            [&] { return row.isNull() && w->WebBrowser1->PlainText().contains(QStringLiteral("“大文件.bin”")); }));
        const QString page = w->WebBrowser1->PlainText();
        QVERIFY2(page.contains(QStringLiteral("文件传输错误“大文件.bin”")), qPrintable(page));
        QVERIFY2(!page.contains(QStringLiteral("文件将暂存7天")), qPrintable(page));
        QVERIFY(w->Transfers.isEmpty());
    }

    // 10002's window receives a file whose name is taken in its folder, then refuses another: after
    // each the row is gone, the file panel closes and the window is as wide as before. The notice
    // names the file as it was saved.
    void theReceiversPanelClosesAfterEachTransfer()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        const QString crcA = ZkNetConst::MyHeadCrc;
        QVERIFY(f.login(QStringLiteral("10002")));
        for (auto &[account, s] : f.sessions)
            connect(s.get(), &TZkSession::FilePeerAddress, s.get(),
                    [](qint32 uid, qint32 no, int port, int cmd, const QString &ip) {
                        RouteFilePeerAddress(uid, no, port, quint8(cmd), ip);
                    });
        const QString userDir = ZkNetConst::UserDir;
        auto restore = qScopeGuard([userDir] { ZkNetConst::UserDir = userDir; });
        ZkNetConst::UserDir = ProgramDir::path(QStringLiteral("10002")) + u'/';
        QDir().mkpath(ZkNetConst::UserDir + QStringLiteral("RecvFiles"));
        {
            QFile taken(ZkNetConst::UserDir + QStringLiteral("RecvFiles/small3m.bin"));
            QVERIFY(taken.open(QIODevice::WriteOnly));
            taken.write("older");
        }
        TTalkForm *w = f.open<TTalkForm>(10001, QStringLiteral("店主"));
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const int narrow = w->width();

        const QString path = ProgramDir::path(QStringLiteral("small3m.bin"));
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(30000, 'x'));
        }
        QWidget senderSide;
        auto offer = [&](int number) {
            auto *row = new TSendRecvFrame(&senderSide);
            row->Engine()->HeadCrc = crcA;
            row->TransferNo = number;
            if (!row->Start(path, 10001, 0, 0, tmSendOnline, 10002))
                return QPointer<TSendRecvFrame>();
            w->OnOnlineFileOffer(FileOfferText(QStringLiteral("small3m.bin"), number, 30000));
            return QPointer<TSendRecvFrame>(w->TransferRow(number, 1));
        };

        QPointer<TSendRecvFrame> received = offer(5151);
        QVERIFY(received);
        QCOMPARE(w->width(), narrow + 205);
        QTest::mouseClick(received->LabelJS, Qt::LeftButton);
        QVERIFY(f.pump([&] { return received.isNull(); }));
        QCoreApplication::processEvents();
        QVERIFY(w->Transfers.isEmpty());
        QVERIFY(shownRows(w).isEmpty());
        QCOMPARE(w->width(), narrow);
        QVERIFY(!w->RightTabShown(w->FileIndex));
        const QString saved = ZkNetConst::UserDir + QStringLiteral("RecvFiles/small3m(1).bin");
        QCOMPARE(QFileInfo(saved).size(), qint64(30000));
        QVERIFY(f.pump([&] { return w->WebBrowser1->PlainText().contains(QStringLiteral("您已成功接收了文件")); }));
        const QString page = w->WebBrowser1->PlainText();
        QVERIFY2(page.contains(QStringLiteral("您已成功接收了文件“small3m(1).bin”")), qPrintable(page));

        QPointer<TSendRecvFrame> refused = offer(5152);
        QVERIFY(refused);
        QCOMPARE(w->width(), narrow + 205);
        QTest::mouseClick(refused->LabelQX, Qt::LeftButton);
        QVERIFY(f.pump([&] { return refused.isNull(); }));
        QCoreApplication::processEvents();
        QVERIFY(w->Transfers.isEmpty());
        QVERIFY(shownRows(w).isEmpty());
        QCOMPARE(w->width(), narrow);
        QVERIFY(!w->RightTabShown(w->FileIndex));
    }
};

QUELBO_TEST_MAIN(TestTalkRefusals)
#include "test_talkrefusals.moc"
