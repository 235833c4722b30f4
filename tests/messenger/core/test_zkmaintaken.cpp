// Rows taken from the server are kept on this machine before anything else happens to them: a
// local save that fails (a full disk) shows nothing and moves no mark, the rows come again with
// the next fetch and survive a kill; and the kept rows stay bounded, what left them still counted
// in the badges.
#include "chatpageview.h"
#include "fulldisk.h"
#include "localdb.h"
#include "mainfixture.h"
#include "programdir.h"
#include "talkbase.h"
#include "talkqununit.h"
#include "talkunit.h"
#include "testmain.h"
#include "zkqqgroup.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QThread>
#include <httplib.h>
#include <optional>

class TestZkMainTaken : public QObject
{
    Q_OBJECT

    static int unreadFor(MainFixture &f, int account)
    {
        return f
            .value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE COALESCE(ToID,CKID)=?1 AND IsRead=0"), {account})
            .toInt();
    }
    static QString lastFetch(MainFixture &f)
    {
        const QStringList fetches = f.trace(QStringLiteral("GetQQMsg"));
        return fetches.isEmpty() ? QString() : fetches.last();
    }
    // The local database as a kill leaves it: no closing step of the program runs.
    static bool kill(MainFixture &f)
    {
        const QString dbPath = ProgramDir::path(QStringLiteral("Dat/UserInfo.mdb"));
        const QString atKill = dbPath + QStringLiteral(".killed");
        QFile::remove(atKill);
        if (!QFile::copy(dbPath, atKill))
            return false;
        f.main.reset();
        f.login.reset();
        f.servers->central().clearClentTrace();
        return QFile::remove(dbPath) && QFile::rename(atKill, dbPath);
    }

private slots:
    void localSaveThatFailsShowsNothingAndLosesNothing()
    {
        std::optional<FullDisk> disk; // outlives every database opened through it
        MainFixture f;
        disk.emplace(); // the stand-ins' databases are open: only the program's own sits on it
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("之前的"));
        f.main->OnHaveMsg(0, 1);
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 1);
        const TTakenMsg mark = f.login->Db.LastTakenMsg(20001);
        QVERIFY(mark.ID > 0);

        const QStringList first = {QStringLiteral("满盘时1"), QStringLiteral("满盘时2"), QStringLiteral("满盘时3")};
        for (const QString &t : first)
            f.post(0, 0, 20002, QStringLiteral("小李"), 20001, t);
        f.sounds.clear();
        disk->setFull(true);
        const QString told = QStringLiteral("新消息未能保存到本机(磁盘空间可能已满),稍后将自动重试。");
        f.script.always(told, Dialogs::IdOk);
        f.main->OnHaveMsg(0, 1);
        QVERIFY(lastFetch(f).contains(QStringLiteral("<LastID>%1</LastID>").arg(mark.ID)));
        // Said once in words, however often the fetch is tried again meanwhile.
        MainFixture::idle(7000);
        QCOMPARE(f.script.seen().filter(told).size(), 1);
        // Not kept: not shown, and neither the mark on disk nor the one the next fetch names moved.
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 1);
        QCOMPARE(f.main->TakenID, mark.ID);
        QCOMPARE(f.login->Db.LastTakenMsg(20001).ID, mark.ID);
        QVERIFY(f.sounds.isEmpty());

        // Room again: the fetch that follows by itself brings them, each once.
        disk->setFull(false);
        QVERIFY(MainFixture::pump([&f] { return f.main->MsgsBox->WaitingCount() == 4; }));
        QVERIFY(lastFetch(f).contains(QStringLiteral("<LastID>%1</LastID>").arg(mark.ID)));
        QCOMPARE(textsOf(f.main->MsgsBox->WaitingOf(20002, 0)), QStringList{QStringLiteral("之前的")} + first);
        MainFixture::idle(4000);
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 4);

        // Full again, and the program killed before any fetch went through: nothing is lost.
        const QStringList second = {QStringLiteral("被杀前1"), QStringLiteral("被杀前2")};
        for (const QString &t : second)
            f.post(0, 0, 20002, QStringLiteral("小李"), 20001, t);
        disk->setFull(true);
        f.main->OnHaveMsg(0, 1);
        MainFixture::idle(4000);
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 4);
        QVERIFY(kill(f));
        disk->setFull(false);
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1 && f.main->MsgsBox->WaitingCount() == 6; }));
        QCOMPARE(textsOf(f.main->MsgsBox->WaitingOf(20002, 0)), QStringList{QStringLiteral("之前的")} + first + second);
        f.main->OnHaveMsg(0, 1);
        QCOMPARE(unreadFor(f, 20001), 0);
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 6);

        // The conversation open: a save that fails is said in its window, once, and what waited
        // shows there once kept.
        f.main->OpenChatById(20002, 0, QStringLiteral("小李"));
        TTalkForm *w = MainFixture::windows<TTalkForm>().value(0);
        QVERIFY(w);
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("窗口开着"));
        disk->setFull(true);
        f.main->OnHaveMsg(0, 1);
        MainFixture::idle(7000);
        QCOMPARE(w->MessageView->PlainText().count(told), 1);
        QVERIFY(!w->MessageView->PlainText().contains(QStringLiteral("窗口开着")));
        disk->setFull(false);
        QVERIFY(MainFixture::pump([w] { return w->MessageView->PlainText().contains(QStringLiteral("窗口开着")); }));
        QCOMPARE(w->MessageView->PlainText().count(told), 1);
        // The main window said it only for the two times no window was open.
        QCOMPARE(f.script.seen().filter(told).size(), 2);
    }

    // A group never opened: the start shows its newest kept texts, and its badges count every
    // text it has waiting, those no longer kept too (they are in the group's history).
    void keptRowsAreBoundedAndStillCounted()
    {
        MainFixture f;
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        const int total = TLocalDb::KeptBound + 150;
        QStringList texts;
        for (int i = 1; i <= total; ++i) {
            texts << QStringLiteral("群消息%1").arg(i);
            // The group's history row, then A's copy, as the service stores a group text.
            f.sql(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG,ZQID,ToID,IsRead) "
                                 "VALUES(1,1,20002,'小李',?1,30001,?1,?2,0,0,1)"),
                  {Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), texts.last()});
            f.post(1, 1, 20002, QStringLiteral("小李"), 30001, texts.last(), 20001);
            if (i % 60 == 0)
                f.clock.advance(1000);
            if (i % 200 == 0 || i == total)
                f.main->OnHaveMsg(0, 1);
        }
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("单聊"));
        f.main->OnHaveMsg(0, 1);
        QCOMPARE(f.main->MsgsBox->WaitingOf(30001, 1).size(), total);
        QCOMPARE(f.main->MsgsBox->RowOf(30001, 1)->AddNum(), total);

        QVERIFY(kill(f));
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        TMsgsBoxForm *centre = f.main->MsgsBox;
        QCOMPARE(textsOf(centre->WaitingOf(30001, 1)), texts.mid(total - TLocalDb::KeptBound + 1));
        QCOMPARE(textsOf(centre->WaitingOf(20002, 0)), QStringList{QStringLiteral("单聊")});
        QCOMPARE(centre->RowOf(30001, 1)->AddNum(), total);
        QCOMPARE(FindQunGroupByID(false, 601)->FindUser(30001, 1)->AddNum(), total);
        QCOMPARE(centre->RowOf(20002, 0)->AddNum(), 1);
        QCOMPARE(f.login->Db.KeptMsgs(20001).size(), TLocalDb::KeptBound);

        // Opened, the group shows what was kept and says how many earlier ones wait; asked, it
        // shows every one of them, once and in order.
        centre->RowOf(30001, 1)->DoDBClick();
        TTalkQunForm *w = MainFixture::windows<TTalkQunForm>().value(0);
        QVERIFY(w);
        // The newest of the other conversation is kept too.
        const int gone = total - TLocalDb::KeptBound + 1;
        QString page = w->MessageView->PlainText();
        QVERIFY2(page.contains(QStringLiteral("还有%1条更早的未读消息。查看更早的消息").arg(gone)),
                 qPrintable(page.left(300)));
        QVERIFY(page.indexOf(QStringLiteral("更早的未读消息")) < page.indexOf(texts.at(gone) + u'\n'));
        QVERIFY(!page.contains(texts.at(gone - 1) + u'\n'));
        // The pages come one by one with events running: a second click while the last ones are
        // on their way (held until it came) shows nothing again. The pages start before the oldest
        // shown row: two of 100 hold the 151.
        std::atomic<int> pages{0};
        std::atomic_bool clicked{false};
        f.servers->central().setClentOverride([&](const QString &lx, const httplib::Request &, httplib::Response &) {
            if (lx.compare(QLatin1String("GetQQHostTMsg"), Qt::CaseInsensitive) != 0 || ++pages != 2)
                return false;
            QMetaObject::invokeMethod(
                w,
                [&] {
                    w->HandleLink(QStringLiteral("Open://更早=%1").arg(gone), ChatPageView::FromWindow);
                    clicked = true;
                },
                Qt::QueuedConnection);
            const QDeadlineTimer limit(10000);
            while (!clicked && !limit.hasExpired())
                QThread::msleep(2);
            return false;
        });
        const auto unhook = qScopeGuard([&f] { f.servers->central().setClentOverride({}); });
        w->HandleLink(QStringLiteral("Open://更早=%1").arg(gone), ChatPageView::FromWindow);
        QVERIFY(clicked);
        page = w->MessageView->PlainText();
        QVERIFY(!page.contains(QStringLiteral("更早的未读消息")));
        QStringList lines;
        for (const QString &t : texts)
            lines << t + u'\n';
        const Shown shown = shownIn(page + u'\n', lines);
        QCOMPARE(shown.counts, QList<int>(total, 1));
        QVERIFY(shown.inOrder);
    }

    // Older messages come by row: messages stored while their pages are read shift nothing, and
    // each row shows once, in order, the oldest unread among them. The oldest shown text and the
    // next one are alike and of one second: in a group too the place is found by row.
    void earlierMessagesComeByRow_data()
    {
        QTest::addColumn<bool>("group");
        QTest::newRow("单聊") << false;
        QTest::newRow("群") << true;
    }
    void earlierMessagesComeByRow()
    {
        QFETCH(bool, group);
        MainFixture f;
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        auto store = [&f, group](const QString &text) {
            if (group) {
                // The group's history row, then A's copy, as the service stores a group text.
                f.sql(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG,ZQID,ToID,IsRead) "
                                     "VALUES(1,1,20002,'小李',?1,30001,?1,?2,0,0,1)"),
                      {Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), text});
                f.post(1, 1, 20002, QStringLiteral("小李"), 30001, text, 20001);
            } else {
                f.post(0, 0, 20002, QStringLiteral("小李"), 20001, text);
            }
        };
        const int gone = 250;
        const int total = TLocalDb::KeptBound + gone;
        QStringList texts;
        for (int i = 0; i < total; ++i) {
            texts << (i == gone + 1 ? texts.last() : QStringLiteral("旧消息%1").arg(i + 1));
            store(texts.last());
            if (i % 60 == 59 && i != gone)
                f.clock.advance(1000);
            if (i % 200 == 199 || i == total - 1)
                f.main->OnHaveMsg(0, 1);
        }
        QVERIFY(kill(f));
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        f.main->MsgsBox->RowOf(group ? 30001 : 20002, group ? 1 : 0)->DoDBClick();
        TTalkBaseForm *w = MainFixture::windows<TTalkBaseForm>().value(0);
        QVERIFY(w);
        QString page = w->MessageView->PlainText();
        QVERIFY2(page.contains(QStringLiteral("还有%1条更早的未读消息。").arg(gone)), qPrintable(page.left(300)));
        QVERIFY(!page.contains(texts.at(gone - 1) + u'\n'));

        // Each page asked for finds another message stored since the one before.
        QStringList later;
        f.servers->central().setClentOverride([&](const QString &lx, const httplib::Request &, httplib::Response &) {
            if (lx.compare(QLatin1String("GetQQHostTMsg"), Qt::CaseInsensitive) == 0) {
                later << QStringLiteral("新消息%1").arg(later.size() + 1);
                store(later.last());
            }
            return false;
        });
        const auto unhook = qScopeGuard([&f] { f.servers->central().setClentOverride({}); });
        w->HandleLink(QStringLiteral("Open://更早=%1").arg(gone), ChatPageView::FromWindow);
        QVERIFY(later.size() >= 3);
        page = w->MessageView->PlainText();
        QVERIFY(!page.contains(QStringLiteral("更早的未读消息")));
        QStringList lines;
        QList<int> once;
        for (const QString &t : texts) {
            lines << t + u'\n';
            once << int(texts.count(t));
        }
        const Shown shown = shownIn(page + u'\n', lines);
        QCOMPARE(shown.counts, once);
        QVERIFY(shown.inOrder);
    }

    // A person's newest row is a shake (the user is hidden: it waits in the centre) and the text
    // before it was no longer kept: opened, the window says so above the shake and shows the text
    // when asked, as above a kept text.
    void aKeptShakeTellsOfTheEarlierText()
    {
        MainFixture f;
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        const auto visible = qScopeGuard([&f] {
            ZkNetConst::MyHideLog = 1;
            if (f.login)
                f.login->Db.SetHideLog(20001, 1);
        });
        ZkNetConst::MyHideLog = 0;
        f.login->Db.SetHideLog(20001, 0);
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("抖动之前"));
        f.clock.advance(1000);
        f.post(0, 19, 20002, QStringLiteral("小李"), 20001, QStringLiteral("抖一抖"));
        f.main->OnHaveMsg(0, 1);
        for (int i = 1; i <= TLocalDb::KeptBound; ++i) {
            f.post(1, 1, 20002, QStringLiteral("小李"), 30001, QStringLiteral("群消息%1").arg(i), 20001);
            if (i % 250 == 0)
                f.main->OnHaveMsg(0, 1);
        }
        QVERIFY(kill(f));
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        TMsgsBoxForm *centre = f.main->MsgsBox;
        QCOMPARE(textsOf(centre->WaitingOf(20002, 0)), QStringList{QStringLiteral("抖一抖")});
        QCOMPARE(centre->RowOf(20002, 0)->AddNum(), 2);
        centre->RowOf(20002, 0)->DoDBClick();
        TTalkForm *w = MainFixture::windows<TTalkForm>().value(0);
        QVERIFY(w);
        QString page = w->MessageView->PlainText();
        QVERIFY2(page.contains(QStringLiteral("还有1条更早的未读消息。")), qPrintable(page));
        w->HandleLink(QStringLiteral("Open://更早=1"), ChatPageView::FromWindow);
        page = w->MessageView->PlainText();
        const Shown both = shownIn(page + u'\n', {QStringLiteral("抖动之前\n"), QStringLiteral("抖一抖\n")});
        QCOMPARE(both.counts, (QList<int>{1, 1}));
        QVERIFY2(both.inOrder, qPrintable(page));
    }
};

QUELBO_TEST_MAIN(TestZkMainTaken)
#include "test_zkmaintaken.moc"
