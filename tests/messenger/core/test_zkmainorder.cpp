// One conversation, one order: B's messages held while A's line was down come in after A sent
// its own meanwhile, and A's open window shows them all in the service's order, as its history
// does.
#include "mainfixture.h"
#include "talkforms.h"
#include "talkhistory.h"
#include "talkqununit.h"
#include "talksender.h"
#include "talkunit.h"
#include "testmain.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <atomic>
#include <httplib.h>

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
            return MainFixture::pump(
                [&] { return ownCount() == before + 1 && w->Sender->Waiting() && w->SendQueue.Count() == 0; });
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

    // The service is gone while both sides write (A's posts get no answer), then back: the peer's
    // rows were stored first. A's own lines wait as sending where they were typed meanwhile, and once
    // stored take the service's place and time: the window reads as the history does, round after
    // round, for a person and for a group.
    void aStoppedServiceLeavesTheServicesOrder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("a person") << 0;
        QTest::newRow("a group") << 1;
    }
    void aStoppedServiceLeavesTheServicesOrder()
    {
        QFETCH(int, kind);
        MainFixture f;
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        const int peer = kind == 0 ? 20002 : 30001;
        f.main->OpenChatById(peer, kind, kind == 0 ? QStringLiteral("小李") : QStringLiteral("门店群"));
        TTalkBaseForm *w = kind == 0 ? static_cast<TTalkBaseForm *>(MainFixture::windows<TTalkForm>().value(0))
                                     : static_cast<TTalkBaseForm *>(MainFixture::windows<TTalkQunForm>().value(0));
        QVERIFY(w);
        std::atomic_bool down{false};
        f.servers->central().setClentOverride(
            [&down](const QString &lx, const httplib::Request &, httplib::Response &res) {
                if (!down || lx.compare(QLatin1String("PostQQMsg"), Qt::CaseInsensitive) != 0)
                    return false;
                // Nobody answers: the connection ends before a reply.
                res.set_content_provider(64, "text/plain", [](size_t, size_t, httplib::DataSink &) { return false; });
                return true;
            });
        // B's message as the service stores it: a person's row, or a group's history row and A's copy.
        auto peerPost = [&](const QString &text) {
            if (kind == 0)
                return f.post(0, 0, 20002, QStringLiteral("小李"), 20001, text);
            const QString now = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            for (int to : {0, 20001})
                f.sql(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG,ZQID,ToID,IsRead) "
                                     "VALUES(1,1,20002,'小李',?1,30001,?1,?2,0,?3,?4)"),
                      {now, text, to, to ? 0 : 1});
        };
        auto own = [&](const QString &text) {
            return f
                .value(QStringLiteral("SELECT FYDT FROM MSGTable WHERE FYID=20001 AND MSG LIKE ?1 AND "
                                      "(ToID IS NULL OR ToID=0)"),
                       {u'%' + text + u'%'})
                .toString();
        };
        QStringList order;
        for (int round = 1; round <= 3; ++round) {
            down = true;
            QStringList mine;
            for (int i = 1; i <= 3; ++i) {
                f.clock.advance(1000);
                mine << QStringLiteral("r%1-mine%2").arg(round).arg(i);
                QTest::keyClicks(w->WebBrowser2, mine.last());
                QTest::mouseClick(w->bsSkinSpeedButton1, Qt::LeftButton);
            }
            QCOMPARE(w->MessageView->PlainText().count(QStringLiteral("发送中…")), 3);
            // B's reach the service first, seconds later.
            f.clock.advance(5000);
            const QStringList before = order;
            for (int i = 1; i <= 3; ++i) {
                order << QStringLiteral("r%1-peer%2").arg(round).arg(i);
                peerPost(order.last());
            }
            f.main->OnHaveMsg(0, 1);
            // A's waiting ones keep the place they were typed at, above B's later ones.
            Shown shown = shownIn(w->MessageView->PlainText(), before + mine + order.mid(before.size()));
            QVERIFY2(shown.inOrder, qPrintable(w->MessageView->PlainText()));
            f.clock.advance(2000);
            down = false;
            QVERIFY(MainFixture::pumpAtRealPace([&] { return !own(mine.last()).isEmpty() && w->Sender->Waiting(); }));
            QCoreApplication::processEvents();
            order << mine;
            const QString page = w->MessageView->PlainText();
            shown = shownIn(page, order);
            QCOMPARE(shown.counts, QList<int>(order.size(), 1));
            QVERIFY2(shown.inOrder, qPrintable(page));
            QVERIFY2(!page.contains(QStringLiteral("发送中")), qPrintable(page));
            // Each own line says when the service stored it, not when it was typed.
            for (const QString &m : mine) {
                const QString line =
                    QStringLiteral("小王 ") + QDateTime::fromString(own(m), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                  .toString(QStringLiteral("MM月dd日 HH:mm:ss"));
                QVERIFY2(page.contains(line + u'\n' + m), qPrintable(line + QStringLiteral(" / ") + page));
            }
        }
        // The history says the same.
        THistoryPane *h = w->History;
        w->ToggleHistory();
        QVERIFY(MainFixture::pump([&] { return !h->QueryRunning() && h->WebBrowser3->RecordCount() > 0; }));
        const Shown history = shownIn(h->WebBrowser3->PlainText(), order.mid(order.size() - 8));
        QCOMPARE(history.counts, QList<int>(8, 1));
        QVERIFY2(history.inOrder, qPrintable(h->WebBrowser3->PlainText()));
    }

    // A message that could not be sent stays where it was typed, its failure line right below
    // it, and what is stored later comes below both.
    void anUnsentMessageKeepsItsPlace()
    {
        MainFixture f;
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        f.main->OpenChatById(20002, 0, QStringLiteral("小李"));
        TTalkForm *w = MainFixture::windows<TTalkForm>().value(0);
        QVERIFY(w);
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("先前的"));
        f.main->OnHaveMsg(0, 1);
        // The post fails once B's answer is shown.
        std::atomic_bool peerShown{false};
        f.servers->central().setClentOverride([&](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx.compare(QLatin1String("PostQQMsg"), Qt::CaseInsensitive) != 0)
                return false;
            const QDeadlineTimer limit(10000);
            while (!peerShown && !limit.hasExpired())
                QThread::msleep(2);
            res.status = 500;
            return true;
        });
        const auto unhook = qScopeGuard([&f] { f.servers->central().setClentOverride({}); });
        f.clock.advance(1000);
        QTest::keyClicks(w->WebBrowser2, QStringLiteral("typed-first"));
        QTest::mouseClick(w->bsSkinSpeedButton1, Qt::LeftButton);
        const QString failure = QStringLiteral("由于网络方面原因,消息“typed-first”发送失败。重新发送");
        // B's answer is stored while the post is still on its way; the failure is told after it.
        f.clock.advance(5000);
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("对方后来的"));
        f.main->OnHaveMsg(0, 1);
        QVERIFY(w->MessageView->PlainText().contains(QStringLiteral("对方后来的")));
        peerShown = true;
        QVERIFY(MainFixture::pump([&] { return w->MessageView->PlainText().contains(failure); }));
        f.clock.advance(5000);
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("对方最后的"));
        f.main->OnHaveMsg(0, 1);
        const QString page = w->MessageView->PlainText();
        const Shown shown = shownIn(page + u'\n', {QStringLiteral("先前的\n"), QStringLiteral("typed-first\n"), failure,
                                                   QStringLiteral("对方后来的\n"), QStringLiteral("对方最后的\n")});
        QCOMPARE(shown.counts, QList<int>(5, 1));
        QVERIFY2(shown.inOrder, qPrintable(page));
    }
};

QUELBO_TEST_MAIN(TestZkMainOrder)
#include "test_zkmainorder.moc"
