// The message poll against the central stand-in: notices pop up or are listed after the first
// poll, on the fake clock; links open only when they are web addresses.
#include "adminfixture.h"
#include "adminutil.h"
#include "centralserver.h"
#include "clock.h"
#include "qbmsgunit.h"
#include "tsqlengine.h"

#include <QListWidget>
#include <QTest>
#include "testmain.h"

class TestAdminNotices : public QObject
{
    Q_OBJECT
private slots:
    void pollAfterFirstDelay()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        fx.shop.servers().central().withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO ZkQbMsg(CKID,Msg,MSGDJ,Link,LX) VALUES"
                                        "(0,'系统维护',1,'今晚<b>22点</b>维护','短文'),"
                                        "(0,'新品推荐',1,'http://example.com/ad','广告')"));
        });
        FakeClock clock;
        QWidget main;
        main.setGeometry(100, 100, 800, 600);
        TMessagePoll poll(&main);
        QList<bool> blinks;
        poll.SetBlinking = [&](bool on) { blinks << on; };
        poll.AnchorPoint = [] { return QPoint(900, 680); };
        poll.Start();
        clock.advance(TMessagePoll::FirstDelayMs - 1);
        QCOMPARE(poll.List->OpenBoxes().size(), 0);
        clock.advance(1);

        // The level-1 short text is a box at once (its text shown as text); the others are listed.
        const QList<TQbMsgSigForm *> boxes = poll.List->OpenBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->windowTitle(), QStringLiteral("Quelbo消息框"));
        QCOMPARE(boxes.first()->LabelBT->text(), QStringLiteral("系统维护"));
        QVERIFY(boxes.first()->MsgMemo1->toPlainText().contains(QStringLiteral("<b>22点</b>")));
        QVERIFY(boxes.first()->isVisible());
        QCOMPARE(poll.List->QorListBox1->count(), 2);
        QCOMPARE(poll.List->QorListBox1->item(0)->text(), QStringLiteral("新品推荐"));
        QCOMPARE(blinks, QList<bool>{true});
        QCOMPARE(poll.TimerReadMsg->interval(), TMessagePoll::IntervalMs);

        // Clicking the advertisement opens its address and stops the blinking.
        QStringList opened;
        AdminUtil::SetWebLinkOpener([&](const QString &u) { opened << u; });
        poll.MessageButtonEntered();
        QVERIFY(poll.List->isVisible());
        poll.List->ItemClick(0);
        QCOMPARE(opened, QStringList{QStringLiteral("http://example.com/ad")});
        QCOMPARE(blinks.last(), false);
        QCOMPARE(poll.List->QorListBox1->count(), 1);

        // The next poll brings the same notices: none is listed or shown again.
        clock.advance(TMessagePoll::IntervalMs);
        QCOMPARE(poll.List->QorListBox1->count(), 1);
        QCOMPARE(poll.List->OpenBoxes().size(), 1);
        QCOMPARE(blinks.last(), false);
        poll.List->IgnoreClick();
        QCOMPARE(poll.List->QorListBox1->count(), 0);
        AdminUtil::SetWebLinkOpener({});
    }

    void onlyWebLinksOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("http") << "http://example.com/a?b=1" << true;
        QTest::newRow("https") << "HTTPS://example.com/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("program") << "/usr/bin/xterm" << false;
        QTest::newRow("no host") << "http:///x" << false;
    }
    void onlyWebLinksOpen()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        int calls = 0;
        AdminUtil::SetWebLinkOpener([&](const QString &) { ++calls; });
        QCOMPARE(AdminUtil::OpenWebLink(url), opens);
        QCOMPARE(calls, opens ? 1 : 0);
        AdminUtil::SetWebLinkOpener({});
    }
};

QUELBO_TEST_MAIN(TestAdminNotices)
#include "test_admin_notices.moc"
