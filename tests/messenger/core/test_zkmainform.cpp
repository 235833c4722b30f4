// Miravo's main window driven headlessly against the stand-ins: the start-up lists and heads,
// the poll, messages from a friend into the centre and the conversation window, group rows,
// presence of a friend and of the user, and what a bad reply does.
#include "filetransfer.h"
#include "inifile.h"
#include "mainfixture.h"
#include "myspaceform.h"
#include "testmain.h"
#include "tppanel.h"
#include "zkqqgroup.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTextBrowser>
#include <atomic>

class TestZkMainForm : public QObject
{
    Q_OBJECT

private slots:
    void startupListsHeadsAndFirstPoll()
    {
        MainFixture f;
        QVERIFY(f.started);
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        auto caption = [](qint64 id) {
            TZkQQGroup *g = FindFriendGroupByID(false, id);
            return g ? g->GroupLabel->text() : QString();
        };
        QCOMPARE(caption(-1), QStringLiteral("Quelbo客服[0/0]"));
        QCOMPARE(caption(-2), QStringLiteral("单位职员[0/0]"));
        QCOMPARE(caption(501), QStringLiteral("朋友[2/2]"));
        QCOMPARE(caption(502), QStringLiteral("同事[0/0]"));
        QVERIFY(FindQunGroupByID(false, 601)->FindUser(30001, 1));
        QCOMPARE(f.main->LabelNC->text(), QStringLiteral("小王"));
        QCOMPARE(f.main->LabelBZ->text(), QStringLiteral("A的签名"));
        // First start: every head asked from time 0; the mark is written after the last one.
        const QStringList heads = f.trace(QStringLiteral("GetHeadPic"));
        QVERIFY(!heads.isEmpty());
        for (const QString &h : heads)
            QVERIFY2(h.contains(QLatin1String("<ATime>0</ATime>")), qPrintable(h));
        const QString mark = TIniFile(ZkNetConst::SettingsPath())
                                 .ReadString(QStringLiteral("本地"), QStringLiteral("头像更新"), QString());
        QVERIFY(mark.toLongLong() > 0);
        // The first poll comes 3 s after the loads, with IsFirst 0.
        QCOMPARE(f.polls(), 0);
        MainFixture::idle(2900);
        QCOMPARE(f.polls(), 0);
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        QVERIFY(f.trace(QStringLiteral("GetQQMsg")).first().contains(QLatin1String("<IsFirst>0</IsFirst>")));
        QCOMPARE(f.main->PolledOnce, quint8(1));
        QCOMPARE(f.main->RzTrayIcon1->IconIndex(), 1);

        // The next start sends the stored mark; a head that did not change keeps its cache.
        f.main.reset();
        f.login.reset();
        f.servers->central().clearClentTrace();
        QVERIFY(f.startA());
        const QStringList again = f.trace(QStringLiteral("GetHeadPic"));
        QVERIFY(!again.isEmpty());
        bool markSent = false;
        for (const QString &h : again)
            markSent |= h.contains(QStringLiteral("<ATime>%1</ATime>").arg(mark));
        QVERIFY(markSent);
        QImage head;
        QVERIFY(f.login->Db.GetHead(head, 0, 40, 20002));
    }

    void textsFromAFriendWaitThenOpen()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        f.sounds.clear();
        for (const char *t : {"第一条", "第二条", "第三条"})
            f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QString::fromUtf8(t));
        f.announce();
        TMsgsBoxForm *box = f.main->MsgsBox;
        // Small clock steps: a loaded machine must not age the messages past "刚刚" while they arrive.
        QVERIFY(MainFixture::pump([box] { return box->WaitingCount() == 3; }, 1));
        TZkQQUser *recent = f.main->RecentList->Row(0);
        QCOMPARE(recent->UID(), 20002);
        QCOMPARE(recent->FSTime(), QStringLiteral("刚刚"));
        QCOMPARE(recent->AddNum(), 3);
        QCOMPARE(FindUserRow(20002, 0)->AddNum(), 3);
        QCOMPARE(box->RegisteredRows().size(), 1);
        QCOMPARE(box->RegisteredRows().first()->AddNum(), 3);
        QCOMPARE(f.sounds, QStringList{QStringLiteral("msg.wav")});
        QCOMPARE(f.main->RzTrayIcon1->IconIndex(), 3);
        QVERIFY(f.main->RzTrayIcon1->Animate());

        // Opening the row: the window takes the three texts in order, the counts go.
        box->RegisteredRows().first()->DoDBClick();
        QList<TTalkForm *> talks = MainFixture::windows<TTalkForm>();
        QCOMPARE(talks.size(), 1);
        const QString shown = talks.first()->MessageView->toPlainText();
        QVERIFY(shown.indexOf(QStringLiteral("第一条")) < shown.indexOf(QStringLiteral("第二条")));
        QVERIFY(shown.indexOf(QStringLiteral("第二条")) < shown.indexOf(QStringLiteral("第三条")));
        QVERIFY(shown.contains(QStringLiteral("小李 ")));
        QCOMPARE(talks.first()->LabelFTilte->text(), QStringLiteral("B的签名"));
        QCOMPARE(FindUserRow(20002, 0)->AddNum(), 0);
        QCOMPARE(recent->AddNum(), 0);
        QCOMPARE(box->WaitingCount(), 0);
        QVERIFY(MainFixture::pump([box] { return box->RegisteredRows().isEmpty(); }));
        QVERIFY(!box->isVisible());
        QVERIFY(!f.main->RzTrayIcon1->Animate());
        QCOMPARE(f.main->RzTrayIcon1->IconIndex(), 1);

        // With the window open, the next text goes straight into it.
        const QDateTime posted = Clock::now();
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("第四条"));
        f.announce();
        QVERIFY(MainFixture::pump([&] { return talks.first()->MessageView->toPlainText().contains(u"第四条"); }));
        QCOMPARE(box->WaitingCount(), 0);
        // A second press of the recent tab reloads the recent contacts from the server.
        f.main->TransPanelClick(4);
        f.main->TransPanelClick(4);
        QCOMPARE(f.main->RecentList->Count(), 1);
        QCOMPARE(f.main->RecentList->Row(0)->UID(), 20002);
        QCOMPARE(f.main->RecentList->Row(0)->OverrideMood(), QStringLiteral("第四条"));
        // Minutes since the text on the stand-in's clock, which is the test's.
        const qint64 minutes = posted.secsTo(Clock::now()) / 60;
        const QString ago = f.main->RecentList->Row(0)->FSTime();
        QVERIFY2(ago == AgoText(minutes) || ago == AgoText(std::max<qint64>(0, minutes - 1)), qPrintable(ago));
    }

    // The recent row shows the newest text of its conversation and its time, however many came
    // after the one that made the row, by fetch after fetch; a kept older one brought later leaves it.
    void theRecentRowFollowsTheNewestText()
    {
        MainFixture f;
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("最早的"));
        f.main->OnHaveMsg(0, 1);
        TZkQQUser *recent = f.main->FindRecentRow(20002, 0);
        QVERIFY(recent);
        QCOMPARE(recent->OverrideMood(), QStringLiteral("最早的"));
        f.clock.advance(3 * 3600 * 1000);
        for (int i = 1; i <= 30; ++i) {
            f.clock.advance(1000);
            f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("新的%1").arg(i));
            if (i % 10 == 0)
                f.main->OnHaveMsg(0, 1);
        }
        QCOMPARE(recent->OverrideMood(), QStringLiteral("新的30"));
        QCOMPARE(recent->FSTime(), AgoText(0));
        QCOMPARE(f.main->RecentList->Row(0), recent);
        QCOMPARE(recent->AddNum(), 31);
    }

    // A file offer from someone without a recent row makes one whose line reads as the list's
    // reload reads it, never as the offer's markup.
    void aTransfersRecentLineReadsAsText_data()
    {
        QTest::addColumn<int>("cklb");
        QTest::newRow("online offer") << 8;
        QTest::newRow("offline file") << 11;
    }
    void aTransfersRecentLineReadsAsText()
    {
        QFETCH(int, cklb);
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        f.post(0, cklb, 20002, QStringLiteral("小李"), 20001,
               QStringLiteral("{FN}big.bin{/FN}{FNHM}566702655{/FNHM}{Size}1200{/Size}"));
        f.announce();
        QVERIFY(MainFixture::pump([&f] { return f.main->FindRecentRow(20002, 0) != nullptr; }));
        QCOMPARE(f.main->FindRecentRow(20002, 0)->OverrideMood(), QStringLiteral("进行了文件传输"));
        f.main->TransPanelClick(4);
        f.main->TransPanelClick(4);
        QCOMPARE(f.main->FindRecentRow(20002, 0)->OverrideMood(), QStringLiteral("进行了文件传输"));
    }

    // The followed side: B blocks A (their follows both ways go), then visits A; at each of B's
    // notices A's header counts, its follows, fans and visitors lists and its friends follow the
    // server, as they do after A's own follow.
    void followedSidesCountsAndListsFollowNotices()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        for (QLabel *l : {f.main->LabelGZ, f.main->LabelFS, f.main->LabelFK}) {
            QTest::mouseClick(l, Qt::LeftButton);
            MainFixture::idle(50);
        }
        QVERIFY(MainFixture::pump(
            [&f] { return f.main->SearchLists[0] && f.main->SearchLists[1] && f.main->SearchLists[6]; }));
        QVERIFY(MainFixture::pump([&f] { return f.main->SearchLists[1]->Count() == 1; }));
        const auto shown = [&f] {
            return QStringList{f.main->LabelGZS->text(),
                               f.main->LabelFSS->text(),
                               f.main->LabelFKS->text(),
                               QString::number(f.main->SearchLists[0]->Count()),
                               QString::number(f.main->SearchLists[1]->Count()),
                               QString::number(f.main->SearchLists[6]->Count()),
                               FindUserRow(20002, 0) ? QStringLiteral("B") : QStringLiteral("-")};
        };
        QCOMPARE(shown(), (QStringList{"1", "1", "0", "1", "1", "0", "B"}));

        f.sql(QStringLiteral("INSERT INTO ZkBlack(UseID,FrdID) VALUES(20002,20001)"));
        f.sql(QStringLiteral("DELETE FROM ZkFrnds WHERE (UseID=20001 AND FrdID=20002) OR (UseID=20002 AND "
                             "FrdID=20001)"));
        f.b->SendMsgNotice(20001, XXLB_GuanZhu);
        QVERIFY(MainFixture::pump([&] { return shown() == QStringList{"0", "0", "0", "0", "0", "0", "-"}; }));

        f.sql(QStringLiteral("INSERT INTO ZkFangKe(UseID,FKID,FWDT,FWCS) VALUES(20001,20002,'2026-06-01 10:00:00',1)"));
        f.b->SendMsgNotice(20001, XXLB_GuanZhu);
        QVERIFY(MainFixture::pump([&] { return shown() == QStringList{"0", "0", "1", "0", "0", "1", "-"}; }));
    }

    // B offers A two files, one waiting in the message centre, then (A's window open) another in
    // the window. A blocks B from B's space: both offers are refused with the block, B hears of the
    // one in the window, and once the block is lifted opening the chat offers nothing again.
    void offersFromBeforeABlockDoNotComeBack()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        TMsgsBoxForm *box = f.main->MsgsBox;
        f.post(0, 8, 20002, QStringLiteral("小李"), 20001, FileOfferText(QStringLiteral("big.bin"), 7101, 566702));
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("文件发你了"));
        f.announce();
        QVERIFY(MainFixture::pump([box] { return box->WaitingCount() == 2; }));

        TMySpaceForm *space = OpenPersonalSpace(20002, QStringLiteral("小李"), QString());
        QVERIFY(space);
        f.script.expect(QStringLiteral("已拉黑!"), Dialogs::IdOk);
        space->N8Click();
        QVERIFY(f.script.allUsed());
        QCOMPARE(box->WaitingCount(), 1);
        QCOMPARE(box->RowOf(20002, 0)->AddNum(), 1);
        f.sql(QStringLiteral("DELETE FROM ZkBlack"));

        const TFindFormResult opened = f.main->OpenChatById(20002, 0, QStringLiteral("小李"));
        auto *w = qobject_cast<TTalkForm *>(opened.Form);
        QVERIFY(w);
        QVERIFY(MainFixture::pump([w] { return w->MessageView->toPlainText().contains(u"文件发你了"); }));
        QVERIFY(w->Transfers.isEmpty());
        QCOMPARE(box->WaitingCount(), 0);

        // An offer in the open window is refused as "拒绝" is: B is told.
        w->OnOnlineFileOffer(FileOfferText(QStringLiteral("small.bin"), 7102, 1000));
        QCOMPARE(w->Transfers.size(), 1);
        f.script.expect(QStringLiteral("已拉黑!"), Dialogs::IdOk);
        space->N8Click();
        QVERIFY(MainFixture::pump([w] { return w->Transfers.isEmpty(); }));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE FYID=20001 AND CKID=20002 AND CKLB=9 AND "
                                        "MSG='7102'"))
                     .toInt(),
                 1);
    }

    void groupAndUserOfOneNumberMakeTwoRows()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        f.post(1, 1, 20002, QStringLiteral("小李"), 30001, QStringLiteral("群里的话"), 20001);
        f.post(0, 0, 30001, QStringLiteral("门店用户"), 20001, QStringLiteral("你好"));
        f.announce();
        TMsgsBoxForm *box = f.main->MsgsBox;
        QVERIFY(MainFixture::pump([box] { return box->WaitingCount() == 2; }));
        QCOMPARE(box->RegisteredRows().size(), 2);
        QVERIFY(box->RowOf(30001, 1));
        QVERIFY(box->RowOf(30001, 0));
        QCOMPARE(box->RowOf(30001, 1)->BZName(), QStringLiteral("门店群"));
        // The group's recent row is keyed by the group, once.
        QVERIFY(f.main->FindRecentRow(30001, 1));
        QCOMPARE(FindUserRow(30001, 1)->AddNum(), 1);
        // Opening the group row opens the group window with its name.
        box->RowOf(30001, 1)->DoDBClick();
        QList<TTalkQunForm *> groups = MainFixture::windows<TTalkQunForm>();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first()->LabelName->text(), QStringLiteral("门店群"));
        QVERIFY(groups.first()->MessageView->toPlainText().contains(u"群里的话"));
        QCOMPARE(box->WaitingCount(), 1);
    }

    void friendLogsOutAndIn()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        TZkQQGroup *g = FindFriendGroupByID(false, 501);
        TZkQQUser *b = g->FindUser(20002, 0);
        QVERIFY(!b->DownLine());
        const int place = g->IndexOf(b);
        f.sounds.clear();
        f.b->Logout();
        f.b.reset();
        QVERIFY(MainFixture::pump([b] { return b->DownLine(); }));
        QCOMPARE(g->IndexOf(b), place);
        QVERIFY(f.sounds.isEmpty());
        QVERIFY(f.bOnline());
        QVERIFY(MainFixture::pump([b] { return !b->DownLine(); }));
        QCOMPARE(g->IndexOf(b), 0);
        QCOMPARE(f.sounds, QStringList{QStringLiteral("Global.wav")});
    }

    void hiddenWhileBlinkingThenIgnoreAll()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("在吗"));
        f.announce();
        QVERIFY(MainFixture::pump([&f] { return f.main->MsgsBox->WaitingCount() == 1; }));
        QVERIFY(f.main->RzTrayIcon1->Animate());
        f.script.expect(QStringLiteral("确定要改为隐身状态吗?"), Dialogs::IdOk);
        f.main->NHideLoginClick();
        QCOMPARE(ZkNetConst::MyHideLog, quint8(0));
        QVERIFY(f.main->RzTrayIcon1->Animate());
        QCOMPARE(f.main->PresenceIcon, 2);
        f.main->MsgsBox->IgnoreAll();
        QCOMPARE(f.main->RzTrayIcon1->IconIndex(), 2);
        QVERIFY(!f.main->RzTrayIcon1->Animate());
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 0);
        QCOMPARE(FindUserRow(20002, 0)->AddNum(), 0);
        QCOMPARE(f.login->Db.User(20001)->HideLog, 0);
    }

    void badRepliesAreHarmless()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        // A badly sealed GetQQMsg dispatches nothing and checks the web session once.
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("丢不了"));
        f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx != QLatin1String("GetQQMsg"))
                return false;
            StandinHttp::send(res, 200, QByteArray("00000000<root></root>"));
            return true;
        });
        f.servers->central().clearClentTrace();
        f.main->OnHaveMsg(0, 1);
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 0);
        QCOMPARE(f.trace(QStringLiteral("Authenticated")).size(), 1);
        f.servers->central().setClentOverride(nullptr);
        // The row is still there for the next poll; a garbage time and an unknown sender do not lose rows.
        f.post(0, 0, 99999, QStringLiteral("陌生人"), 20001, QStringLiteral("你是谁"), 0, QStringLiteral("昨天下午"));
        f.main->OnHaveMsg(0, 1);
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 2);
        QVERIFY(f.main->MsgsBox->RowOf(99999, 0));
        QCOMPARE(f.main->MsgsBox->WaitingOf(99999, 0).first().DFXM, QStringLiteral("陌生人"));
        QVERIFY(!f.main->FindRecentRow(99999, 0));
        QCOMPARE(ReadMsgTime(QStringLiteral("2026-05-31 08:09:10")), QDateTime(QDate(2026, 5, 31), QTime(8, 9, 10)));
        QVERIFY(!ReadMsgTime(QStringLiteral("31/05/2026")).isValid());
    }

    void headReplyMustBeAPicture()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        f.sql(QStringLiteral("INSERT OR REPLACE INTO ZkHeadPic(UID,GR,Pic,Crc,ATime) VALUES(20002,'G',?1,1,?2)"),
              {QByteArray("错误:没有这个头像").append(QByteArray(20, 'x')), QDateTime::currentMSecsSinceEpoch()});
        QVERIFY(f.startA());
        QImage img;
        QVERIFY(!f.login->Db.GetHead(img, 0, 40, 20002));
    }

    void offlineOnlineAndTrayClick()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        TZkQQUser *own = FindUserRow(20001, 0);
        QVERIFY(!own->DownLine());
        f.main->N15Click();
        QCOMPARE(f.main->RzTrayIcon1->IconIndex(), 0);
        QVERIFY(own->DownLine());
        QVERIFY(FindUserRow(20002, 0)->DownLine());
        QVERIFY(!f.login->Session->MainReady);
        // Back online without asking for the password.
        f.main->N11Click();
        QVERIFY(MainFixture::pump([&f] { return f.main->RzTrayIcon1->IconIndex() == 1; }));
        QVERIFY(!own->DownLine());
        QVERIFY(f.script.allUsed());
        // With messages waiting, a tray click shows the centre at the icon.
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("回来了"));
        f.main->OnHaveMsg(0, 1);
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 1);
        f.main->RzTrayIcon1Click();
        QVERIFY(f.main->MsgsBox->isVisible());
        f.main->PopupMenuTrayIconPopup();
        QVERIFY(!f.main->MsgsBox->isVisible());
        QVERIFY(!f.main->NHideLogin->isChecked());
    }

    void shakeOpensTheWindowWhileVisible()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        f.sounds.clear();
        f.post(0, 19, 20002, QStringLiteral("小李"), 20001, QStringLiteral("<p>抖了你一下</p>"));
        f.main->OnHaveMsg(0, 1);
        QList<TTalkForm *> talks = MainFixture::windows<TTalkForm>();
        QCOMPARE(talks.size(), 1);
        QCOMPARE(talks.first()->Shakes, 1);
        QVERIFY(talks.first()->MessageView->toPlainText().contains(QStringLiteral("抖了你一下")));
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 0);
        // Only shakes: no message sound.
        QVERIFY(!f.sounds.contains(QStringLiteral("msg.wav")));
    }

    void dockedWindowSlidesUpAndBack()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        TZkMainForm &m = *f.main;
        m.move(600, -40);
        QCOMPARE(m.y(), 0);
        QVERIFY(m.TimerLeave->isActive());
        // Held open until the program was once left.
        MainFixture::idle(600);
        QCOMPARE(m.y(), 0);
        m.HoldOpen = false;
        MainFixture::idle(800);
        QCOMPARE(m.y(), 2 - m.height());
        m.DockSlideIn();
        MainFixture::idle(100);
        QCOMPARE(m.y(), 0);
    }

    void failedListRequestsBackOff()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        std::atomic<int> tries{0};
        std::atomic<bool> fail{true};
        f.servers->central().setClentOverride(
            [&tries, &fail](const QString &lx, const httplib::Request &, httplib::Response &res) {
                if (lx != QLatin1String("MyGroup") || !fail)
                    return false;
                ++tries;
                StandinHttp::sendText(res, 500, QStringLiteral("错误:忙"));
                return true;
            });
        f.login = std::make_unique<TZkLoginForm>();
        f.main = std::make_unique<TZkMainForm>(f.login.get(), std::make_unique<NoTray>());
        f.main->Start = {QStringLiteral("20001"), QStringLiteral("123456")};
        f.script.expectForm(QStringLiteral("Miravo1.0"), [](QDialog *d) {
            auto *form = static_cast<TZkLoginForm *>(d);
            MessengerFixture::waitFor([form] { return form->DoneResult >= 0; });
            return form->DoneResult;
        });
        f.main->show();
        // After four failures 50, 100, 200 and 400 ms were waited; the next wait is 800 ms.
        QVERIFY(MainFixture::pump([&f] { return f.main->LoadRetryMs == 800; }));
        QCOMPARE(tries.load(), 4);
        QVERIFY(MainFixture::pump([&f] { return f.main->LoadRetryMs == 5000; }));
        QCOMPARE(tries.load(), 7);
        fail = false;
        QVERIFY(MainFixture::pump([&f] { return f.main->StartupDone; }));
        QCOMPARE(f.main->LoadRetryMs, 50);
    }

    void placeFileAndOnlineStates()
    {
        QCOMPARE(DockPosBytes({-300, 10, 330, 500}).size(), 8);
        TDockPos p;
        QVERIFY(ReadDockPos(DockPosBytes({-300, 10, 330, 500}), p));
        QCOMPARE(p.Top, qint16(-300));
        QCOMPARE(p.Height, qint16(500));
        TDockPos q{1, 2, 3, 4};
        QVERIFY(!ReadDockPos(QByteArray("abc"), q));
        QCOMPARE(q.Top, qint16(1));
        QVERIFY(OnlineStateText(QStringLiteral("01")));
        QVERIFY(OnlineStateText(QStringLiteral("10")));
        QVERIFY(OnlineStateText(QStringLiteral("1")));
        QVERIFY(!OnlineStateText(QStringLiteral("00")));
        QVERIFY(!OnlineStateText(QStringLiteral("0")));
    }

    void shortPlaceFileKeepsTheDesignPlace()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QDir().mkpath(f.root.file(QStringLiteral("20001")));
        QFile dock(f.root.file(QStringLiteral("20001/DockForm.DLL")));
        QVERIFY(dock.open(QIODevice::WriteOnly));
        dock.write("abc");
        dock.close();
        QVERIFY(f.startA());
        QCOMPARE(f.main->size(), QSize(328, 536));
        f.main->close();
        QVERIFY(dock.open(QIODevice::ReadOnly));
        QCOMPARE(dock.readAll().size(), 8);
    }
};

QUELBO_TEST_MAIN(TestZkMainForm)
#include "test_zkmainform.moc"
