/*
 * Drives the history pane against a demo server and checks both what it shows and what it asked
 * for. Each test builds its own fixture, logs in 10001, opens the window on 10002 and calls
 * ToggleHistory, which starts the first page query. Replies arrive later, so the tests process
 * events until QueryRunning is false and the expected content is there. Requests are read back
 * from the trace, deletion marks by SQL, and retry delays are stepped with the fixture's clock.
 */
#include "talkfixture.h"
#include "testmain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <httplib.h>

// The history tab of the one-to-one window over the demo's eleven messages of 10001 and 10002.
class TestTalkHistory : public QObject
{
    Q_OBJECT

    static QString lastPageQuery(TalkFixture &f)
    {
        // The last entry is the newest query. With no query yet the result is an empty string, on
        // which a contains() check fails, instead of last() being called on an empty list.
        const QStringList t = f.trace(QStringLiteral("GetQQHostTMsg"));
        return t.isEmpty() ? QString() : t.last();
    }

private slots:
    void elevenMessagesMakeTwoPagesNewestFirst()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        THistoryPane *h = w->History;
        w->ToggleHistory();
        QCOMPARE(w->RightPages->currentWidget(), h);
        QCOMPARE(w->WideState, qint8(1));
        QCOMPARE(h->Label3->text(), QStringLiteral("第       页共002页"));
        QCOMPARE(h->Edit2->text(), QStringLiteral("2"));
        QCOMPARE(h->ComboBoxRQ->count(), 2);
        QVERIFY(f.pump([&] { return !h->QueryRunning() && h->WebBrowser3->RecordCount() > 0; }));
        // The pane numbers pages from the oldest, the request from the newest: with two pages,
        // shown page 2 is asked for as iPage 1 and shown page 1 as iPage 2.
        QVERIFY(lastPageQuery(f).contains(QStringLiteral("<iPage>1</iPage>")));
        // The newest page, oldest row first; own rows and the peer's apart. The demo's newest
        // message is on it, its oldest on the page before.
        const QString page = h->WebBrowser3->PlainText();
        QVERIFY2(page.indexOf(QStringLiteral("第2条消息")) < page.indexOf(QStringLiteral("第10条消息")),
                 qPrintable(page));
        QVERIFY2(page.indexOf(QStringLiteral("第10条消息")) < page.indexOf(QStringLiteral("今天的货")),
                 qPrintable(page));
        // 第10条消息 does not match here, because the 1 must be followed directly by 条.
        QVERIFY(!page.contains(QStringLiteral("第1条消息")));
        // Each seeded row under its sender's nickname.
        QVERIFY2(page.contains(QStringLiteral("王小明 ")) && !page.contains(QStringLiteral("店员 ")), qPrintable(page));
        QVERIFY(!h->bsSkinSpeedButtonC->isEnabled());
        QVERIFY(h->bsSkinSpeedButtonB->isEnabled());
        h->bsSkinSpeedButtonC->click(); // beyond the last page: nothing
        QCOMPARE(h->Edit2->text(), QStringLiteral("2"));
        h->bsSkinSpeedButtonB->click();
        // The page shown before already had records, so a count above 0 would not prove that the
        // other page has arrived; its own text does.
        QVERIFY(f.pump([&] { return !h->QueryRunning() && h->WebBrowser3->PlainText().contains(u"第1条消息"); }));
        QVERIFY(!h->WebBrowser3->PlainText().contains(u"今天的货"));
        QVERIFY(lastPageQuery(f).contains(QStringLiteral("<iPage>2</iPage>")));
        QCOMPARE(h->Edit2->text(), QStringLiteral("1"));
        QVERIFY(!h->bsSkinSpeedButtonB->isEnabled());
        // A date from the list asks for that day.
        h->ComboBoxRQ->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice, so the
        // test emits it itself.
        emit h->ComboBoxRQ->activated(1);
        QVERIFY(f.pump([&] { return !h->QueryRunning(); }));
        QVERIFY(lastPageQuery(f).contains(QStringLiteral("<iPage>202612")));
        // Closing the tab narrows the window again.
        w->ToggleHistory();
        QCOMPARE(w->WideState, qint8(0));
    }

    void searchFindsByKeyword()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        THistoryPane *h = w->History;
        w->ToggleHistory();
        TipWatch tips;
        h->bsSkinSpeedButton6->click();
        h->Search();
        QCOMPARE(tips.tips, QStringList{QStringLiteral("请输入搜索关键字")});
        // Matches both 第1条消息 and 第10条消息 but not 第2条消息, and the hits fit on one page.
        h->Edit1->setText(QStringLiteral("第1"));
        h->Search();
        QCOMPARE(h->Label3->text(), QStringLiteral("第       页共001页"));
        QVERIFY(h->ComboBoxRQ->isHidden());
        QVERIFY(f.pump([&] { return !h->QueryRunning() && h->WebBrowser3->PlainText().contains(u"第10条消息"); }));
        QVERIFY(!h->WebBrowser3->PlainText().contains(u"第2条消息"));
        h->bsSkinSpeedButton6->click(); // closes the bar: everything again
        QVERIFY(h->HistoryFind.isEmpty());
        QCOMPARE(h->Label3->text(), QStringLiteral("第       页共002页"));
    }

    void deletionsHideOnlyForTheUser()
    {
        TalkFixture f;
        // 10001 logs in last and so is the account the window works for; 10002's session serves
        // the peer's view at the end.
        QVERIFY(f.login(QStringLiteral("10002")));
        QVERIFY(f.login(QStringLiteral("10001")));
        TTalkForm *w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        THistoryPane *h = w->History;
        w->ToggleHistory();
        // A message counts as two records: the ten messages of the newest page make 20, and one
        // deletion leaves 18.
        QVERIFY(f.pump([&] { return !h->QueryRunning() && h->WebBrowser3->RecordCount() == 20; }));
        // One row by its link: gone once the mark is stored.
        const qint64 id = f.value(QStringLiteral("SELECT ID FROM MSGTable WHERE MSG='第3条消息'")).toLongLong();
        h->DeleteRow(id);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkDelMsg WHERE MsgID=?1 AND UseID=10001"), {id}).toInt(),
                 1);
        QVERIFY(!h->WebBrowser3->PlainText().contains(u"第3条消息"));
        QCOMPARE(h->WebBrowser3->RecordCount(), 18);
        // A refused mark keeps the row and shows the reply.
        f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            // Returning false leaves a request to the normal handling, true sends the reply filled
            // in here. The refusal has status 200, so the client can tell it only by the body's
            // text.
            if (lx != QLatin1String("UPOrInsertOneRec"))
                return false;
            res.status = 200;
            res.set_content("错误:不能删除", "text/plain");
            return true;
        });
        {
            DialogScript script;
            script.expect(QStringLiteral("错误"), Dialogs::IdOk);
            h->DeleteRow(f.value(QStringLiteral("SELECT ID FROM MSGTable WHERE MSG='第4条消息'")).toLongLong());
            QVERIFY(script.allUsed());
        }
        QVERIFY(h->WebBrowser3->PlainText().contains(u"第4条消息"));
        f.servers->central().setClentOverride(nullptr);

        // A range: the client's days lowered by two, the first demo day's five messages.
        const QDate day =
            f.value(QStringLiteral("SELECT SUBSTR(FYDT,1,10) FROM MSGTable WHERE MSG='第1条消息'")).toDate();
        // From midnight to the day's last second. Delphi counts days from 1899-12-30; the
        // request's value, two lower, counts from 1900-01-01. So 2026-12-01 is 46357 here and goes
        // out as 46355.0000000000.
        const double b = DelphiDays(QDateTime(day, QTime(0, 0))), e = DelphiDays(QDateTime(day, QTime(23, 59, 59)));
        QVERIFY(h->DeleteHistory(b, e));
        QVERIFY(f.trace(QStringLiteral("DeleteAnyMsg"))
                    .last()
                    .contains(QStringLiteral("<BGDate>%1</BGDate>").arg(QString::asprintf("%0.10f", b - 2))));
        QCOMPARE(h->LoadHistoryCount(QString()), 1);
        // Five marks, not six: 第3条消息 belongs to that day and was marked above, and the range does
        // not mark it twice.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkDelMsg WHERE UseID=10001")).toInt(), 5);
        // Everything: both dates 0.
        {
            DialogScript script;
            script.expect(QStringLiteral("确定要清空当前的所有聊天记录吗?"), Dialogs::IdOk);
            h->N13->trigger();
            QVERIFY(script.allUsed());
        }
        QVERIFY(f.trace(QStringLiteral("DeleteAnyMsg"))
                    .last()
                    .contains(QStringLiteral("<BGDate>0.0000000000</BGDate><EDDate>0.0000000000</EDDate>")));
        QCOMPARE(h->WebBrowser3->RecordCount(), 0);
        QCOMPARE(h->LoadHistoryCount(QString()), 0);
        QCOMPARE(h->Label3->text(), QStringLiteral("第       页共000页"));
        // The peer still has all eleven.
        f.as(QStringLiteral("10002"));
        TTalkForm *peer = f.open<TTalkForm>(10001, QStringLiteral("店主"));
        // Still two pages, since the marks carry UseID 10001 and the messages themselves stay in
        // place for 10002.
        QCOMPARE(peer->History->LoadHistoryCount(QString()), 2);
        // Another account's history is not for the cookie's account.
        TMyXML doc;
        QVERIFY(!WebCallToDoc(doc, {}, QStringLiteral("CKID=10002\aFYID=10001\aFinds=\aXXLB=0"),
                              QStringLiteral("GetQQRecn")));
    }

    void aFailingPageQueryBacksOffAndStopsWithTheWindow()
    {
        TalkFixture f;
        QVERIFY(f.login(QStringLiteral("10001")));
        f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx != QLatin1String("GetQQHostTMsg"))
                return false;
            res.status = 500;
            return true;
        });
        QPointer<TTalkForm> w = f.open<TTalkForm>(10002, QStringLiteral("店员"));
        w->ToggleHistory();
        auto tries = [&] { return f.trace(QStringLiteral("GetQQHostTMsg")).size(); };
        // Waits for the failed query to end as well as for its request, so the retry delay has
        // begun before the clock moves.
        QVERIFY(MessengerFixture::waitFor([&] { return tries() == 1 && !w->History->QueryRunning(); }));
        // The first retry is due after 1000 ms: nothing may go out at 999, and one more
        // millisecond sends it. The second delay is double, checked at 1999 and 2000.
        // processEvents() lets a retry that fires too early show up in the count.
        f.clock.advance(999);
        QCoreApplication::processEvents();
        QCOMPARE(tries(), 1);
        f.clock.advance(1);
        QVERIFY(MessengerFixture::waitFor([&] { return tries() == 2 && !w->History->QueryRunning(); }));
        f.clock.advance(1999);
        QCoreApplication::processEvents();
        QCOMPARE(tries(), 2);
        f.clock.advance(1);
        QVERIFY(MessengerFixture::waitFor([&] { return tries() == 3 && !w->History->QueryRunning(); }));
        w->close();
        QVERIFY(MessengerFixture::waitFor([&] { return w.isNull(); }));
        // Far beyond both delays seen above, so a retry that outlived the window would come due
        // here and raise the count to 4.
        f.clock.advance(60000);
        QCoreApplication::processEvents();
        QCOMPARE(tries(), 3);
    }
};

QUELBO_TEST_MAIN(TestTalkHistory)
#include "test_talkhistory.moc"
