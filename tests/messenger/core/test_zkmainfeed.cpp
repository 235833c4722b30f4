// The main window's feed tabs, recent-contact removal, group picture replies, change reports of
// other windows and list scrolling, against the stand-ins.
#include "dialogs.h"
#include "dongtaiframe.h"
#include "localdb.h"
#include "mainfixture.h"
#include "msgtasks.h"
#include "testmain.h"
#include "tppanel.h"
#include "zkqqgroup.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

namespace {
QList<TDongTaiFrame *> frames(const TDTDataStruc &s)
{
    QList<TDongTaiFrame *> out;
    if (s.Container)
        for (QObject *o : s.Container->children())
            if (auto *f = qobject_cast<TDongTaiFrame *>(o)) {
                f->Materialize(); // its widgets, as under the pointer
                out << f;
            }
    // In the order shown.
    QLayout *lay = s.Container ? s.Container->layout() : nullptr;
    std::sort(out.begin(), out.end(), [lay](QWidget *a, QWidget *b) { return lay->indexOf(a) < lay->indexOf(b); });
    return out;
}

QByteArray pngOf(QColor c)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(c);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}
} // namespace

class TestZkMainFeed : public QObject
{
    Q_OBJECT
private slots:
    void filters();
    void firstLoadOncePagingAndRefresh();
    void repostOfDeletedPost();
    void recentRemoval();
    void groupPictureReply();
    void notifyReloads();
    void scrollKeysAndTrayHead();
    void countsAndUsedAvatar();
};

void TestZkMainFeed::filters()
{
    QCOMPARE(FeedWhere(0, 20001), QString());
    QCOMPARE(FeedWhere(5, 20001), QStringLiteral("UID=20001"));
    QCOMPARE(FeedWhere(3, 20001),
             QStringLiteral("UID IN (SELECT FrdID FROM ZkFrnds WHERE UseID=20001) AND UID<>20001"));
    QVERIFY(FeedWhere(1, 20001).startsWith(u"(UID IN (SELECT ID FROM ZkUsers WHERE Guo+Seng+Shi="));
}

void TestZkMainFeed::firstLoadOncePagingAndRefresh()
{
    MainFixture f;
    // Twelve posts: B's and A's own.
    for (int i = 1; i <= 12; ++i)
        f.sql(QStringLiteral("INSERT INTO MSGDongTai(ID,PID,UID,UMC,PLText,MKRQ,PicNum) VALUES(?1,0,?2,?3,?4,?5,0)"),
              {i, i % 2 ? 20002 : 20001, i % 2 ? QStringLiteral("小李") : QStringLiteral("小王"),
               QStringLiteral("动态%1").arg(i), QStringLiteral("2026-06-01 09:00:00")});
    QVERIFY(f.startA());
    QCOMPARE(f.main->FeedLists[5].Where, QStringLiteral("UID=20001"));
    QCOMPARE(f.main->FeedLists[0].UserID, 20001);

    f.main->TabButtons[3]->click(); // "圈子"
    QCOMPARE(f.main->Notebook1->currentIndex(), 0);
    TDTDataStruc &square = f.main->FeedLists[0];
    QVERIFY(MainFixture::pump([&square] { return square.Loaded; }));
    QCOMPARE(frames(square).size(), 8);
    TDongTaiFrame *top = frames(square).first();
    QCOMPARE(top->objectName(), QStringLiteral("DTComFram12"));
    QCOMPARE(top->ShownText(), QStringLiteral("动态12"));
    QCOMPARE(top->Label1->text(), QStringLiteral("小王"));
    QCOMPARE(top->Label4->text(), AgoText(QDateTime(QDate(2026, 6, 1), QTime(9, 0)).secsTo(Clock::now()) / 60));
    // Showing the page again queues nothing.
    const int loads = f.main->LoadQueue->Count();
    f.main->TransPanelClick(2);
    f.main->TransPanelClick(0);
    QCOMPARE(f.main->LoadQueue->Count(), loads);

    // Scrolling down near the end asks for the next two posts; scrolling up asks nothing.
    QScrollBar *bar = square.ScrollBox->verticalScrollBar();
    QCoreApplication::processEvents();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QVERIFY(MainFixture::pump([&square] { return frames(square).size() == 10; }));
    QCOMPARE(frames(square).last()->objectName(), QStringLiteral("DTComFram3"));
    bar->setValue(0);
    MainFixture::idle(30);
    QCOMPARE(frames(square).size(), 10);
    QCoreApplication::processEvents();
    bar->setValue(bar->maximum());
    QVERIFY(MainFixture::pump([&square] { return frames(square).size() == 12; }));
    QVERIFY(!square.Paging.NoMore);
    QCoreApplication::processEvents();
    bar->setValue(bar->maximum());
    // An empty page: no more pages after it.
    QVERIFY(MainFixture::pump([&square] { return square.Paging.NoMore; }));
    QCOMPARE(frames(square).size(), 12);

    // "我的" filters by the own account; "刷新" reloads from the first page.
    f.main->ShowFeedTab(5);
    TDTDataStruc &mine = f.main->FeedLists[5];
    QVERIFY(MainFixture::pump([&mine] { return mine.Loaded; }));
    QCOMPARE(frames(mine).size(), 6);
    for (TDongTaiFrame *fr : frames(mine))
        QCOMPARE(fr->UID, 20001);
    f.sql(QStringLiteral("INSERT INTO MSGDongTai(ID,PID,UID,UMC,PLText,MKRQ,PicNum) VALUES(13,0,20001,'小王','新的',"
                         "'2026-06-01 10:00:00',0)"));
    f.main->Label2->click();
    QVERIFY(f.main->Label2->isEnabled());
    QCOMPARE(frames(mine).size(), 7);
    QCOMPARE(frames(mine).first()->ShownText(), QStringLiteral("新的"));
}

void TestZkMainFeed::repostOfDeletedPost()
{
    MainFixture f;
    f.sql(QStringLiteral("INSERT INTO MSGDongTai(ID,PID,UID,UMC,PLText,MKRQ,PicNum) VALUES(40,0,20002,'小李','原文',"
                         "'2026-06-01 09:00:00',2),(41,40,20001,'小王','转一下','2026-06-01 09:30:00',0),"
                         "(42,39,20001,'小王','转发','2026-06-01 09:50:00',0)"));
    QVERIFY(f.startA());
    TDTDataStruc &s = f.main->FeedLists[0];
    QWidget *w = f.main->InsertNewPost(s, 42);
    auto *frame = qobject_cast<TDongTaiFrame *>(w);
    QVERIFY(frame);
    QCOMPARE(frame->objectName(), QStringLiteral("DTComFram42"));
    QCOMPARE(frame->ShownText(), QStringLiteral("原帖已被删除。"));
    QCOMPARE(frame->RepostLineText(), QStringLiteral("转发"));
    QCOMPARE(frame->PID, 39);
    QCOMPARE(frame->AgeCaption(), AgoText(QDateTime(QDate(2026, 6, 1), QTime(9, 50)).secsTo(Clock::now()) / 60));

    // A repost of a kept post shows the original's text and picture count, at the top.
    auto *second = qobject_cast<TDongTaiFrame *>(f.main->InsertNewPost(s, 41));
    QVERIFY(second);
    QCOMPARE(second->ShownText(), QStringLiteral("原文"));
    QCOMPARE(second->RepostLineText(), QStringLiteral("转一下"));
    QCOMPARE(second->PicNum, quint8(2));
    QCoreApplication::processEvents();
    QCOMPARE(frames(s).first(), second);
    // The frame's repost adds the new post at the top.
    second->OnRepost(40);
    QCOMPARE(frames(s).first()->objectName(), QStringLiteral("DTComFram40"));
    // A post that is not there adds nothing.
    QVERIFY(!f.main->InsertNewPost(s, 999));
}

void TestZkMainFeed::recentRemoval()
{
    MainFixture f;
    f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("老消息"), 0,
           QStringLiteral("2026-06-01 09:00:00"));
    f.sql(QStringLiteral("UPDATE MSGTable SET IsRead=1"));
    QVERIFY(f.startA());
    TZkQQGroup *recent = f.main->RecentList;
    QVERIFY(MainFixture::pump([recent] { return recent->Count() == 1; }));
    TZkQQUser *row = recent->Row(0);
    QCOMPARE(recent->UserMenu->objectName(), QStringLiteral("PopupMenuZJLXR"));

    // Refused by the server: the row stays.
    f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
        if (lx != QLatin1String("UPOrInsertOneRec"))
            return false;
        StandinHttp::sendText(res, 500, QStringLiteral("错误:不行"));
        return true;
    });
    QVERIFY(!f.main->RemoveRecentClick(row));
    QCOMPARE(recent->Count(), 1);
    f.servers->central().setClentOverride(nullptr);

    QVERIFY(f.main->RemoveRecentClick(row));
    QCOMPARE(recent->Count(), 0);
    QCOMPARE(
        f.value(QStringLiteral("SELECT COUNT(*) FROM ZkDelZJLXR WHERE UseID=20001 AND FYID=20002 AND XXLB=0")).toInt(),
        1);
    // Reloading leaves it out until a newer message comes.
    QVERIFY(!FillRecent(recent, 20001));
    QCOMPARE(recent->Count(), 0);
    Clock::advance(120000);
    f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("新消息"));
    QVERIFY(FillRecent(recent, 20001));
    QCOMPARE(recent->Count(), 1);
}

void TestZkMainFeed::groupPictureReply()
{
    MainFixture f;
    QVERIFY(f.startA());
    TZkQQUser *row = FindUserRow(30001, 1);
    QVERIFY(row);
    const QImage before = row->MainHead();
    TTPPanel panel;
    TTaskType t;
    t.Kind = 1;
    t.Cmd = 35;
    t.Size = 100;
    t.UserID = 30001;
    t.Panel = &panel;
    const int key = PicTasks().Add(TTask::NewKey(), t);
    TPicMsg msg;
    msg.UserID = 30001;
    msg.SeqNo = key;
    msg.PicCrc = 99;
    msg.Data = pngOf(Qt::red);
    emit f.login->Session->ONSendQunPic(msg);
    QVERIFY(!PicTasks().Find(key));
    QImage stored;
    QVERIFY(f.login->Db.GetHead(stored, TLocalDb::KindGroup, 40, 30001));
    QCOMPARE(f.login->Db.LookupInt(TLocalDb::KindGroup, QStringLiteral("CRC"), 30001, 0), 99);
    QVERIFY(row->MainHead() != before);
    QCOMPARE(row->MainHead().pixelColor(20, 20), QColor(Qt::red));

    // A picture for a slot panel enables it with the picture's id; an empty reply disables it.
    QWidget holder;
    auto *slot = new TTPPanel(&holder);
    t.Kind = 2;
    t.Slot = 1;
    t.Panel = slot;
    const int k2 = PicTasks().Add(TTask::NewKey(), t);
    msg.SeqNo = k2;
    msg.PicID = 4242;
    msg.Data = pngOf(Qt::blue);
    emit f.login->Session->ONSendQunPic(msg);
    QCOMPARE(slot->ID, 4242);
    const int k3 = PicTasks().Add(TTask::NewKey(), t);
    msg.SeqNo = k3;
    msg.Data.clear();
    emit f.login->Session->ONSendQunPic(msg);
    QVERIFY(!slot->isEnabled());
    QVERIFY(!PicTasks().Find(k3));
    // A reply whose task is gone touches nothing; a reply that is no picture stores nothing.
    msg.SeqNo = k3;
    msg.Data = pngOf(Qt::green);
    emit f.login->Session->ONSendQunPic(msg);
    t.Kind = 1;
    t.Slot = 0;
    t.Panel = &panel;
    const int k4 = PicTasks().Add(TTask::NewKey(), t);
    msg.SeqNo = k4;
    msg.Data = QByteArray("错误:没有");
    emit f.login->Session->ONSendQunPic(msg);
    QCOMPARE(row->MainHead().pixelColor(20, 20), QColor(Qt::red));
}

void TestZkMainFeed::notifyReloads()
{
    MainFixture f;
    QVERIFY(f.startA());
    auto count = [&f](const char *w) { return f.trace(QLatin1String(w)).size(); };
    const qsizetype groups = count("MyQuing"), friends = count("MyFrend");
    QVERIFY(MainNotifyProc);
    MainNotifyProc(nullptr, QStringLiteral("新建群成功"));
    QVERIFY(MainFixture::pump([&] { return count("MyQuing") == groups + 1; }));
    QCOMPARE(count("MyFrend"), friends);
    MainNotifyProc(nullptr, QStringLiteral("更新关注列表"));
    QVERIFY(MainFixture::pump([&] { return count("MyFrend") == friends + 1; }));
    MainNotifyProc(nullptr, QStringLiteral("别的"));
    MainFixture::idle(50);
    QCOMPARE(count("MyQuing"), groups + 1);
    QCOMPARE(count("MyFrend"), friends + 1);
}

void TestZkMainFeed::scrollKeysAndTrayHead()
{
    MainFixture f;
    QVERIFY(f.startA());
    // A tall list in the friends box.
    QScrollArea *box = f.main->ScrollBox1;
    box->widget()->setMinimumHeight(3000);
    QCoreApplication::processEvents();
    QScrollBar *bar = box->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const QPoint at = box->viewport()->mapToGlobal(box->viewport()->rect().center());
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QVERIFY(HandleScrollMessage(f.main.get(), &down, at));
    QCOMPARE(bar->value(), bar->singleStep());
    QWheelEvent wheel(QPointF(), QPointF(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QVERIFY(HandleScrollMessage(f.main.get(), &wheel, at));
    QCOMPARE(bar->value(), bar->singleStep() + bar->pageStep());
    // Other keys, and a point over no scroll box, are left alone.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QVERIFY(!HandleScrollMessage(f.main.get(), &left, at));
    QVERIFY(!HandleScrollMessage(f.main.get(), &down, QPoint(-5000, -5000)));

    // The tray's head icon: added beyond the list, replaced within it.
    QImage head(40, 40, QImage::Format_RGB32);
    head.fill(Qt::red);
    QList<QIcon> icons = PutTrayHeadIcon({}, QSize(16, 16), head, 3);
    QCOMPARE(icons.size(), 1);
    QCOMPARE(icons[0].pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    icons = PutTrayHeadIcon({QIcon(), QIcon(), QIcon(), QIcon()}, QSize(16, 16), head, 3);
    QCOMPARE(icons.size(), 4);
    QVERIFY(!icons[3].isNull());
}

void TestZkMainFeed::countsAndUsedAvatar()
{
    MainFixture f;
    f.sql(QStringLiteral("INSERT INTO ZkFangKe(UseID,FKID,FWDT,FWCS) VALUES(20001,20003,'2026-05-31 10:00:00',3),"
                         "(20001,20002,'2026-05-31 11:00:00',4)"));
    QVERIFY(f.startA());
    QCOMPARE(f.main->LabelGZS->text(), QStringLiteral("1"));
    QCOMPARE(f.main->LabelFSS->text(), QStringLiteral("1"));
    QCOMPARE(f.main->LabelFKS->text(), QStringLiteral("7"));
    QCOMPARE(f.main->VisitCount, 7);
    // Laid out from the right: fans, then follows, then visits.
    QVERIFY(f.main->LabelFS->x() > f.main->LabelGZ->x());
    QVERIFY(f.main->LabelGZ->x() > f.main->LabelFK->x());
    // A click on "访客" shows the visitors, who came with the time since their visit.
    QTest::mouseClick(f.main->LabelFK, Qt::LeftButton);
    QCOMPARE(f.main->Notebook1->currentIndex(), 2);
    QCOMPARE(f.main->RzPageCLXR->currentIndex(), 5);
    QVERIFY(MainFixture::pump([&f] { return f.main->SearchLists[6] != nullptr; }));
    QCOMPARE(f.main->SearchLists[6]->Count(), 2);
    QVERIFY(!f.main->SearchLists[6]->FindUser(20003, 5)->FSTime().isEmpty());
    // A follow changes the counts after the list reload.
    f.sql(QStringLiteral("INSERT INTO ZkFrnds(UseID,FrdID,GrpID) VALUES(20001,20003,501)"));
    f.main->RefreshFollows();
    QCOMPARE(f.main->LabelGZS->text(), QStringLiteral("2"));

    // A used avatar chosen in the editor: asked, then the request of cmd 31 with its picture id.
    TTPPanel used;
    used.ID = 777;
    f.script.expect(QStringLiteral("确定将选择的头像作为当前头像吗?"), Dialogs::IdCancel);
    const int before = PicTasks().Count();
    f.main->OnUseOldAvatar(&used);
    QCOMPARE(PicTasks().Count(), before);
    f.script.expect(QStringLiteral("确定将选择的头像作为当前头像吗?"), Dialogs::IdOk);
    f.main->OnUseOldAvatar(&used);
    // Keys count up: the request is the one before the next fresh key.
    const TTaskType *asked = PicTasks().Find(TTask::NewKey() - 1);
    QVERIFY(asked);
    QCOMPARE(asked->Cmd, quint8(31));
    QCOMPARE(asked->PicID, 777);
    QCOMPARE(asked->UserID, 20001);
    // A picture reply of cmd 29 for a panel's task shows it there.
    QWidget holder;
    auto *slot = new TTPPanel(&holder);
    TTaskType t;
    t.Kind = 2;
    t.Slot = 2;
    t.Cmd = 29;
    t.UserID = 20001;
    t.Panel = slot;
    const int key = PicTasks().Add(TTask::NewKey(), t);
    TPicMsg msg;
    msg.UserID = 20001;
    msg.SeqNo = key;
    msg.PicID = 55;
    msg.Data = pngOf(Qt::blue);
    emit f.login->Session->ONSendPic(msg);
    QCOMPARE(slot->ID, 55);
    QVERIFY(!PicTasks().Find(key));
    QVERIFY(f.script.allUsed());
}

QUELBO_TEST_MAIN(TestZkMainFeed)
#include "test_zkmainfeed.moc"
