// A chat message sent while the central service's disk is full is shown as not sent, with its
// resend link; once there is room again the resend stores it once.
#include "fulldisk.h"
#include "talkfixture.h"
#include "testmain.h"

#include <QTest>

class TestTalkFullDisk : public QObject
{
    Q_OBJECT
private slots:
    void messageOnAFullDiskIsShownNotSent()
    {
        FullDisk disk; // before the stand-in opens its databases
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        const QString where = QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE FYID=10001 AND MSG LIKE '%fullDisk%'");
        disk.setFull(true);
        w->WebBrowser2->setFocus();
        QTest::keyClicks(w->WebBrowser2, QStringLiteral("fullDisk"));
        QTest::mouseClick(w->bsSkinSpeedButton1, Qt::LeftButton);
        QVERIFY(MessengerFixture::waitFor([&] { return w->Sender->Waiting() && !w->FailedItems.isEmpty(); }));
        QCoreApplication::processEvents();
        QVERIFY2(w->WebBrowser1->PlainText().contains(QStringLiteral("由于网络方面原因,消息“fullDisk”发送失败。重新发送")),
                 qPrintable(w->WebBrowser1->PlainText()));
        disk.setFull(false);
        QCOMPARE(f.value(where).toInt(), 0);
        w->HandleLink(QStringLiteral("Open://重发=%1").arg(w->FailedItems.keys().first()), ChatPageView::FromWindow);
        QVERIFY(MessengerFixture::waitFor([&] { return f.value(where).toInt() == 1; }));
        QVERIFY(MessengerFixture::waitFor([&] { return w->Sender->Waiting(); }));
        QCOMPARE(f.value(where).toInt(), 1);
    }
};

QUELBO_TEST_MAIN(TestTalkFullDisk)
#include "test_talkfulldisk.moc"
