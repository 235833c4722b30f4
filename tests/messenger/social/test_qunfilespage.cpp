// The group window's "文件" page against the web stand-in: it loads on its first show only, pages
// 61 files by ten, offers deleting by role, finds by name literally, and uploads into the group.
#include "../core/messengerfixture.h"
#include "anypageframe.h"
#include "cloudfilerow.h"
#include "qunfilespage.h"
#include "testmain.h"
#include "tsqlengine.h"
#include "zknetconst.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <httplib.h>

class TestQunFilesPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<MessengerFixture> f;

    // Cookies go first, so WebLogin cannot continue an earlier session under the new account.
    // QVERIFY returns from this helper only: after a failed login the test is marked failed but
    // its body still runs on.
    static void webAs(const QString &account)
    {
        ClearWebCookies();
        MessengerFixture::useAccount(account);
        QVERIFY(WebLogin());
    }
    // Record i belongs to 10001 when i is odd and to 10002 when even, and is dated i minutes after
    // midnight, so a higher number means a newer file. Record 61 is g061.txt of 10001 at 01:01:00.
    // The parameter ?1 is used twice, which gives UID and MID the same account.
    void seed(int count)
    {
        f->servers->central().withEngine([&](tsql::Engine &e) {
            for (int i = 1; i <= count; ++i)
                e.execNative(QStringLiteral("INSERT INTO MSGFile(DID,FLX,UID,MID,SHowFName,FSize,DownNum,ACap,MKRQ) "
                                            "VALUES(20001,'GXFILE',?1,?1,?2,100,0,'',?3)"),
                             {i % 2 ? 10001 : 10002, QStringLiteral("g%1.txt").arg(i, 3, 10, QChar(u'0')),
                              QDateTime(QDate(2026, 1, 1), QTime(0, 0))
                                  .addSecs(i * 60)
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        });
    }
    static QStringList shownPages(TQunFilesPage &p) { return p.AnyPageFrame2->Captions(); }

private slots:
    void init()
    {
        f = std::make_unique<MessengerFixture>();
        QVERIFY(f->started);
    }
    void cleanup() { f.reset(); }

    void pagesAndDeletingByRole_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("deletable");
        // The newest ten are numbers 52 to 61; the even ones, 52, 54, 56, 58 and 60, belong to
        // 10002, which makes five.
        QTest::newRow("member") << "10002" << 0 << 5; // own uploads of the newest ten
        // 10003 uploaded none of the files, so all ten enabled buttons come from the role.
        QTest::newRow("administrator") << "10003" << 1 << 10;
    }
    void pagesAndDeletingByRole()
    {
        QFETCH(QString, account);
        QFETCH(int, role);
        seed(61);
        webAs(account);
        TQunFilesPage page;
        page.GroupId = 20001;
        page.OwnRole = role;
        int loads = 0;
        // Cleared after the login and right before the first show, so the count below holds the
        // page's own queries and nothing from signing in.
        f->servers->central().clearClentTrace();
        page.PageShown();
        QCOMPARE(page.LabelFNum->text(), QStringLiteral("共61个文件"));
        // 61 files by ten make six full pages and a seventh with one file.
        QCOMPARE(page.FilePageCount, 7);
        QCOMPARE(shownPages(page), (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
        QCOMPARE(page.Rows().size(), 10);
        QCOMPARE(page.Rows().first()->FileName, QStringLiteral("g061.txt"));
        int deletable = 0;
        for (TGongXinagFrame *r : page.Rows())
            deletable += r->BtnThird->isEnabled() ? 1 : 0;
        QTEST(deletable, "deletable");
        for (const QString &line : f->servers->central().clentTrace())
            loads += line.startsWith(QLatin1String("SeleSQL")) ? 1 : 0;
        QCOMPARE(loads, 1); // page 0 once
        page.PageShown();   // a second show loads nothing
        QCOMPARE(page.AnyPageFrame2->SpeedPhoto[6]->text(), QStringLiteral("7"));
        // SpeedPhoto counts from 0, so index 6 is page 7; its single row replaces the ten shown
        // before.
        page.AnyPageFrame2->SpeedPhoto[6]->click();
        QCOMPARE(page.Rows().size(), 1);
        // Row names go on counting across page changes: ten rows were made for page 1, so the next
        // one is number 11.
        QCOMPARE(page.Rows().first()->objectName(), QStringLiteral("GXCom11"));
    }

    void searchIsLiteral()
    {
        seed(12);
        webAs(QStringLiteral("10002"));
        TQunFilesPage page;
        page.GroupId = 20001;
        page.PageShown();
        page.Edit3->setText(QStringLiteral("g01"));
        // Typing alone fills the suggestions: g010, g011 and g012 contain the text. The list
        // itself is narrowed by PickSuggestion.
        QCOMPARE(page.ListSuggest->count(), 3);
        page.PickSuggestion(QStringLiteral("g01"));
        QCOMPARE(page.LabelFNum->text(), QStringLiteral("共3个文件"));
        // Spliced into the query as it stands, this text would make the condition true for all 12
        // files; taken as a plain name it matches none.
        page.PickSuggestion(QStringLiteral("x' OR '1'='1"));
        QCOMPARE(page.LabelFNum->text(), QStringLiteral("共0个文件"));
        QVERIFY(page.Rows().isEmpty());
        // Refreshing also drops the search, so the full count returns.
        page.BtnRefresh->click();
        QCOMPARE(page.LabelFNum->text(), QStringLiteral("共12个文件"));
    }

    // Files uploaded with "上传文件" and one deleted: the count follows without "刷新"; an upload
    // the service refuses stays listed in words and is not counted.
    void countFollowsTheList()
    {
        webAs(QStringLiteral("10002"));
        TQunFilesPage page;
        page.GroupId = 20001;
        page.OwnRole = 1;
        // The page has to be on screen because isVisible() on a row, checked at the end, is true
        // only when its parents are shown as well.
        page.show();
        page.PageShown();
        QCOMPARE(page.LabelFNum->text(), QStringLiteral("共0个文件"));
        DialogScript script;
        for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}) {
            const QString path = f->root.path() + u'/' + name;
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(700, 'g'));
            out.close();
            // Queued before the click, since the file dialog is answered while the click is still
            // being handled; path is the file it hands back.
            script.expect(QStringLiteral("上传文件"), Dialogs::IdOk, path);
            QTest::mouseClick(page.BtnUpload, Qt::LeftButton);
        }
        QVERIFY(script.allUsed());
        QCOMPARE(page.Rows().size(), 3);
        // The rows are there at once, but the uploads may still run. The count is compared after
        // the last row has finished.
        QVERIFY(MessengerFixture::waitFor([&] {
            for (TGongXinagFrame *r : page.Rows())
                if (r->Busy())
                    return false;
            return true;
        }));
        QCOMPARE(page.LabelFNum->text(), QStringLiteral("共3个文件"));

        script.expect(QStringLiteral("确定要删除共享文件【b.txt】吗?"), Dialogs::IdOk);
        script.expect(QStringLiteral("文件删除成功!"), Dialogs::IdOk);
        // With three rows, index 1 is b.txt whether the list runs upwards or downwards. The
        // confirmation and the success message were queued in the order they appear.
        QTest::mouseClick(page.Rows().at(1)->BtnThird, Qt::LeftButton);
        QVERIFY(script.allUsed());
        QCOMPARE(page.LabelFNum->text(), QStringLiteral("共2个文件"));

        f->servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx != QLatin1String("GXFKSendFile"))
                return false;
            res.status = 403;
            res.set_content("错误:没有权限", "text/plain; charset=utf-8");
            return true;
        });
        const QString refused = f->root.path() + QStringLiteral("/d.txt");
        {
            // The inner scope closes the file, so its byte is on disk before the page reads it.
            QFile out(refused);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("d");
        }
        script.expect(QStringLiteral("上传文件"), Dialogs::IdOk, refused);
        QTest::mouseClick(page.BtnUpload, Qt::LeftButton);
        TGongXinagFrame *row = page.Rows().last();
        QVERIFY(MessengerFixture::waitFor([row] { return !row->Busy(); }));
        // Removed only once the row has finished; earlier, the upload could still reach the normal
        // handler and succeed.
        f->servers->central().setClentOverride({});
        QCoreApplication::processEvents();
        QVERIFY(row->isVisible());
        // The row puts its own prefix before the server's reason and drops the leading "错误:".
        QCOMPARE(row->LabelState->text(), QStringLiteral("上传失败:没有权限"));
        QCOMPARE(page.LabelFNum->text(), QStringLiteral("共2个文件"));
    }

    void uploadIntoTheGroup()
    {
        webAs(QStringLiteral("10002"));
        ZkNetConst::MyNickName = QStringLiteral("小李");
        TQunFilesPage page;
        page.GroupId = 20001;
        page.PageShown();
        const QString empty = f->root.path() + QStringLiteral("/empty.txt");
        // The temporary QFile creates the zero-length file and closes it at the end of the
        // statement.
        QFile(empty).open(QIODevice::WriteOnly);
        const QString full = f->root.path() + QStringLiteral("/规程.pdf");
        {
            QFile out(full);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(5000, 'p'));
        }
        DialogScript script;
        script.expect(QStringLiteral("文件【") + empty + QStringLiteral("】长度为零,不能传送!"), Dialogs::IdOk);
        // The empty file is refused with a message and gets no row, yet the one after it is still
        // uploaded.
        page.UploadFiles({empty, full});
        QVERIFY(script.allUsed());
        QCOMPARE(page.Rows().size(), 1);
        TGongXinagFrame *row = page.Rows().first();
        QVERIFY(MessengerFixture::waitFor([row] { return !row->Busy(); }, 20000));
        QVERIFY(row->FileID > 0);
        // Reloading replaces the local upload row by the stored record, so the checks below read
        // what the server kept.
        page.BtnRefresh->click();
        QCOMPARE(page.LabelFNum->text(), QStringLiteral("共1个文件"));
        QCOMPARE(page.Rows().first()->LabelSource->text(),
                 QStringLiteral("来源:王小明")); // the nickname kept by the server
        // OwnRole was not set here; the button is enabled because 10002 uploaded the file.
        QVERIFY(page.Rows().first()->BtnThird->isEnabled());
    }
};

QUELBO_TEST_MAIN(TestQunFilesPage)
#include "test_qunfilespage.moc"
