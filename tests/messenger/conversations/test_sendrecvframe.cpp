/*
 * Drives transfer rows from outside, through their labels, their signals and the transfer behind
 * Engine(). A row that has ended is not deleted at once: it waits until the clock moves on, so the
 * tests hold rows in QPointer and advance a FakeClock to see them disappear. Signals are connected
 * before Start(), because the first event can come from inside that call.
 */
#include "framerelease.h"
#include "sendrecvframe.h"
#include "testmain.h"
#include "transferfixture.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

// Transfer rows as a window holds them: labels per mode, clicks, the box of an empty file, the
// outcome reported once and the row freed later from the message loop.
class TestSendRecvFrame : public QObject
{
    Q_OBJECT

private slots:
    // Start() shows the message, returns false and reports no event, yet the row still has to
    // remove itself.
    void emptyFileShowsTheBoxAndNoRowStays()
    {
        TempRoot root;
        FakeClock clock;
        DialogScript script;
        // The answer is prepared beforehand because the box opens inside Start().
        script.expect(QStringLiteral("不能传送0字节长度的文件!"), Dialogs::IdOk);
        QFile empty(root.file(QStringLiteral("zero.txt")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QWidget list;
        QPointer<TSendRecvFrame> row = new TSendRecvFrame(&list);
        int events = 0;
        connect(row, &TSendRecvFrame::TransferEvent, this, [&] { ++events; });
        QVERIFY(!row->Start(empty.fileName(), 10001, 0, 0, tmSendOnline, 10002));
        QVERIFY(script.allUsed());
        QCOMPARE(events, 0);
        // The parent widget is still alive, so a null pointer afterwards means the row was deleted
        // by its own delayed release.
        Clock::advance(3);
        QVERIFY(row.isNull());
    }

    // Takes one file through a sending and a receiving row, from the offer to the release of both.
    void rowsCarryAFileAndGoAway()
    {
        TransferFixture f;
        QVERIFY(f.ready);
        FakeClock clock;
        QWidget windowA, windowB;
        auto *layoutA = new QVBoxLayout(&windowA);
        auto *layoutB = new QVBoxLayout(&windowB);
        QPointer<TSendRecvFrame> send = new TSendRecvFrame(&windowA);
        QPointer<TSendRecvFrame> recv = new TSendRecvFrame(&windowB);
        layoutA->addWidget(send);
        layoutB->addWidget(recv);
        // Both transfers are tied to the fixture before Start(); true marks the sending side.
        f.setUp(*send->Engine(), true);
        f.setUp(*recv->Engine(), false);
        QList<quint8> sendCodes, recvCodes;
        int released = 0;
        connect(send, &TSendRecvFrame::TransferEvent, this, [&](TSendRecvFrame *, quint8 c) { sendCodes << c; });
        connect(recv, &TSendRecvFrame::TransferEvent, this, [&](TSendRecvFrame *frame, quint8 c) {
            // A failing QCOMPARE leaves only this lambda, so the code would then be missing from
            // recvCodes as well.
            QCOMPARE(frame, recv.data());
            recvCodes << c;
        });
        // One counter serves both rows, so 2 means that each has been released.
        for (TSendRecvFrame *row : {send.data(), recv.data()})
            connect(row, &TSendRecvFrame::FrameReleased, this, [&] { ++released; });

        const QString path = f.makeFile(QStringLiteral("本店价目表.xlsx"), 50000);
        send->TransferNo = recv->TransferNo = 6060;
        QVERIFY(send->Start(path, 10001, 0, 0, tmSendOnline, 10002));
        QCOMPARE(sendCodes, QList<quint8>{teOffered});
        QCOMPARE(send->Lab1->text(), QStringLiteral("发送文件请求:"));
        QCOMPARE(send->LabelJS->text(), QStringLiteral("发送离线文件"));
        // isHidden() tells whether the label itself was hidden. isVisible() would be false for
        // every label here, since windowA is never shown.
        QVERIFY(send->LabelNC->isHidden());
        QCOMPARE(send->LabelQX->text(), QStringLiteral("取消"));
        // 50000 / 1024 = 48.828, shown with two decimals.
        QCOMPARE(send->LabelJD->text(), QStringLiteral("48.83KB"));

        // The receiving row knows only the name and size of the offer, with no path.
        QVERIFY(recv->Start(QStringLiteral("本店价目表.xlsx"), 10002, 50000, 0, tmRecvOnline, 10001));
        QCOMPARE(recv->Lab1->text(), QStringLiteral("接收文件请求:"));
        QCOMPARE(recv->LabelJS->text(), QStringLiteral("接收"));
        QCOMPARE(recv->LabelNC->text(), QStringLiteral("另存为"));
        QCOMPARE(recv->LabelQX->text(), QStringLiteral("拒绝"));
        QCOMPARE(recv->Lab2->toolTip(), QStringLiteral("本店价目表.xlsx"));
        // The sender has to be connected to the relay before the receiver accepts below.
        QVERIFY(MessengerFixture::waitFor([&] { return send->Engine()->RelayConnected(); }));

        windowB.show();
        windowA.resize(260, 90);
        QVERIFY(grabNotBlank(&windowA, QStringLiteral("transfer-row-send")));
        windowB.resize(260, 90);
        QVERIFY(grabNotBlank(&windowB, QStringLiteral("transfer-row-receive")));
        QTest::mouseClick(recv->LabelJS, Qt::LeftButton);
        // Once accepted, the two ways of accepting disappear and the refusal turns into a cancel.
        QVERIFY(recv->LabelJS->isHidden());
        QVERIFY(recv->LabelNC->isHidden());
        QCOMPARE(recv->LabelQX->text(), QStringLiteral("取消"));
        QVERIFY(MessengerFixture::waitFor([&] { return released == 2; }));
        QCOMPARE(recvCodes, QList<quint8>{teOnlineReceived});
        // The path is read from the row, so this has to come before the clock moves and the row is
        // deleted.
        QCOMPARE(TransferFixture::bytesOf(recv->FilePath()), TransferFixture::bytesOf(path));
        // Freed a moment later, not inside their own handlers.
        QVERIFY(!send.isNull() && !recv.isNull());
        Clock::advance(3);
        QVERIFY(send.isNull());
        QVERIFY(recv.isNull());
    }

    // Deletes the window during an accepted transfer. There is no sender, so the transfer cannot
    // finish first.
    void closingTheWindowWithALiveRowIsSafe()
    {
        TempRoot root;
        FakeClock clock;
        // Made with new so that the test can delete it, and with it the child row, at a chosen
        // moment.
        auto *window = new QWidget;
        QPointer<TSendRecvFrame> row = new TSendRecvFrame(window);
        QVERIFY(row->Start(QStringLiteral("a.txt"), 10002, 10, 0, tmRecvOnline, 10001));
        // The folder has to be set before Accept(), so that the partial file lands under the
        // temporary root.
        row->Engine()->RecvDir = root.file(QStringLiteral("in/"));
        QVERIFY(row->Engine()->Accept());
        // Copied now, because the engine goes away with the row.
        const QString partial = row->Engine()->SavePath;
        delete window;
        QVERIFY(row.isNull());
        // Destroying the row must leave no partial file behind.
        QVERIFY(!QFile::exists(partial));
    }

    // Cancels the same row twice and expects one event, one release and one pending deletion.
    void refusingAnOfferEndsTheRowOnce()
    {
        TempRoot root;
        FakeClock clock;
        QWidget list;
        QPointer<TSendRecvFrame> row = new TSendRecvFrame(&list);
        QList<quint8> codes;
        int released = 0;
        connect(row, &TSendRecvFrame::TransferEvent, this, [&](TSendRecvFrame *, quint8 c) { codes << c; });
        connect(row, &TSendRecvFrame::FrameReleased, this, [&] { ++released; });
        QVERIFY(row->Start(QStringLiteral("a.txt"), 10002, 10, 0, tmRecvOnline, 10001));
        list.show();
        QTest::mouseClick(row->LabelQX, Qt::LeftButton);
        row->LabelQXClick(); // the window's close cancels again: nothing more happens
        // Refusing an offer is reported with the same code as a cancel.
        QCOMPARE(codes, QList<quint8>{teCancelled});
        QCOMPARE(released, 1);
        // The second cancel must not queue the row again, or it would be up for deletion twice.
        QCOMPARE(PendingFrameCount(), 1);
        Clock::advance(3);
        QVERIFY(row.isNull());
    }
};

QUELBO_TEST_MAIN(TestSendRecvFrame)
#include "test_sendrecvframe.moc"
