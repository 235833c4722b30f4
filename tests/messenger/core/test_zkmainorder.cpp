// One conversation, one order: B's messages held while A's line was down come in after A sent
// its own meanwhile, and A's open window shows them all in the service's order, as its history
// does.
#include "mainfixture.h"
#include "talkhistory.h"
#include "talksender.h"
#include "testmain.h"

#include <QTest>

class TestZkMainOrder : public QObject
{
    Q_OBJECT
private slots:
    void heldMessagesTakeTheirPlaceAmongOwnOnes()
    {
        MainFixture f;
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        f.main->OpenChatById(20002, 0, QStringLiteral("小李"));
        const QList<TTalkForm *> talks = MainFixture::windows<TTalkForm>();
        QCOMPARE(talks.size(), 1);
        TTalkForm *w = talks.first();
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("断线前"));
        f.main->OnHaveMsg(0, 1);

        auto ownCount = [&f] {
            return f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE FYID=20001")).toInt();
        };
        auto send = [&](const QString &text) {
            const int before = ownCount();
            w->WebBrowser2->setFocus();
            QTest::keyClicks(w->WebBrowser2, text);
            QTest::mouseClick(w->bsSkinSpeedButton1, Qt::LeftButton);
            return MainFixture::pump([&] { return ownCount() == before + 1 && w->Sender->Waiting() && w->SendQueue.Count() == 0; });
        };
        // The line is down: B's messages are stored, and A hears nothing of them; A writes on.
        QStringList order = {QStringLiteral("断线前")};
        for (int i = 1; i <= 3; ++i) {
            f.clock.advance(1000);
            order << QStringLiteral("对方%1").arg(i);
            f.post(0, 0, 20002, QStringLiteral("小李"), 20001, order.last());
            if (i == 3)
                break;
            f.clock.advance(1000);
            order << QStringLiteral("mine%1").arg(i);
            QVERIFY(send(order.last()));
        }
        // Back online: the held ones are fetched.
        f.main->OnHaveMsg(0, 1);
        Shown shown = shownIn(w->MessageView->PlainText(), order);
        QCOMPARE(shown.counts, QList<int>(order.size(), 1));
        QVERIFY2(shown.inOrder, qPrintable(w->MessageView->PlainText()));
        // What comes next goes below them all.
        f.clock.advance(1000);
        order << QStringLiteral("mine3");
        QVERIFY(send(order.last()));
        f.clock.advance(1000);
        order << QStringLiteral("对方4");
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, order.last());
        f.main->OnHaveMsg(0, 1);
        shown = shownIn(w->MessageView->PlainText(), order);
        QCOMPARE(shown.counts, QList<int>(order.size(), 1));
        QVERIFY2(shown.inOrder, qPrintable(w->MessageView->PlainText()));

        // The history says the same.
        THistoryPane *h = w->History;
        w->ToggleHistory();
        QVERIFY(MainFixture::pump([&] { return !h->QueryRunning() && h->WebBrowser3->RecordCount() > 0; }));
        shown = shownIn(h->WebBrowser3->PlainText(), order);
        QCOMPARE(shown.counts, QList<int>(order.size(), 1));
        QVERIFY2(shown.inOrder, qPrintable(h->WebBrowser3->PlainText()));
    }
};

QUELBO_TEST_MAIN(TestZkMainOrder)
#include "test_zkmainorder.moc"
