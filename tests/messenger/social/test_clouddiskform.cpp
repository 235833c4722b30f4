// The cloud disk window and its rows against the web stand-in, driven headlessly: pages and
// filters, uploads, downloads and their notice, failed transfers told at their row, cloud-sends
// and copies, deleting, and the group file row's copy into the own disk.
#include "../core/messengerfixture.h"
#include "clouddisk.h"
#include "clouddiskform.h"
#include "cloudfilerow.h"
#include "fulldisk.h"
#include "testmain.h"
#include "tsqlengine.h"
#include "zknetconst.h"
#include "zkpartner.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <httplib.h>

class TestCloudDiskForm : public QObject
{
    Q_OBJECT

    // Made before any stand-in opens its databases: a test may fill it up.
    std::unique_ptr<FullDisk> disk;
    // Made new in init() and dropped in cleanup(), so records, files and overrides do not pass
    // from one test to the next.
    std::unique_ptr<MessengerFixture> f;

    static void webAs(const QString &account)
    {
        // The cookies of the earlier account go first, so that the login below starts a new
        // session for the account just set.
        ClearWebCookies();
        MessengerFixture::useAccount(account);
        QVERIFY(WebLogin());
    }
    QVariant value(const QString &sql)
    {
        // Stays invalid when the query fails or finds no row, and toInt() then gives 0. Otherwise
        // it takes the first column of the first row.
        QVariant v;
        f->servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(sql);
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                v = r.sets.first().rows.first().value(0);
        });
        return v;
    }
    // Count files on 10001's disk, every third received from 10002; newest first by name.
    void seed(int count)
    {
        f->servers->central().withEngine([&](tsql::Engine &e) {
            // Files are one minute apart, so their order by date is fixed and the highest number
            // comes first. With 17 files, numbers 3, 6, 9, 12 and 15 come from 10002, which leaves
            // 12 of the user's own.
            for (int i = 1; i <= count; ++i)
                e.execNative(QStringLiteral("INSERT INTO MSGFile(DID,FLX,UID,MID,SHowFName,FSize,DownNum,ACap,MKRQ) "
                                            "VALUES(10001,'YUNCUN',?1,?1,?2,100,0,'',?3)"),
                             {i % 3 == 0 ? 10002 : 10001, QStringLiteral("f%1.txt").arg(i, 3, 10, QChar(u'0')),
                              QDateTime(QDate(2026, 1, 1), QTime(0, 0))
                                  .addSecs(i * 60)
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        });
    }
    static QStringList shownPages(TMYYunCunForm &w)
    {
        QStringList out;
        // isHidden() asks for the button's own setting, so the answer does not depend on whether
        // the window itself is on screen.
        for (QToolButton *b : w.SpeedPages)
            if (!b->isHidden())
                out << b->text();
        return out;
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString p = f->root.path() + u'/' + name;
        // The file is closed when this object goes out of scope on return, so the caller finds all
        // its bytes on disk.
        QFile out(p);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return p;
    }
    static bool waitIdle(TCloudFileRow *r)
    {
        // Gives up after 20 seconds and returns false, so a stuck transfer fails the test instead
        // of hanging it.
        return MessengerFixture::waitFor([r] { return !r->Busy(); }, 20000);
    }
    // A file uploaded through the window, as the user does: its row and its stored bytes.
    TYunCunFrame *upload(TMYYunCunForm &w, const QString &name)
    {
        w.UploadFile(file(name, QByteArray(100, 'c')));
        // A new upload is put at the head of the list, so the first row is the one just added.
        TYunCunFrame *row = w.Rows().isEmpty() ? nullptr : w.Rows().first();
        // No row, a transfer that does not end and a row without a stored id all give a null
        // pointer. Callers check it before they use the row.
        if (!row || !waitIdle(row) || row->FileID <= 0)
            return nullptr;
        return row;
    }

private slots:
    // One FullDisk serves the whole run, since it has to exist before the first fixture does.
    void initTestCase() { disk = std::make_unique<FullDisk>(); }
    void cleanupTestCase() { disk.reset(); }
    void init()
    {
        f = std::make_unique<MessengerFixture>();
        QVERIFY(f->started);
        webAs(QStringLiteral("10001"));
        // The nickname is stored with what the user sends; a receiver later sees it as the file's
        // source.
        ZkNetConst::MyNickName = QStringLiteral("店主");
        // The last folder is kept outside the windows and would carry over from an earlier test.
        CloudRows::LastDownloadFolder().clear();
    }
    void cleanup() { f.reset(); }

    void pagesByBlock()
    {
        // 95 files at 8 to a page make 12 pages, ten buttons in the first block and two in the
        // second.
        seed(95);
        TMYYunCunForm w;
        w.show();
        QCOMPARE(w.LabelCount->text(), QStringLiteral("共95个文件"));
        QCOMPARE(shownPages(w), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
        QVERIFY(!w.BtnNext->isHidden());
        QVERIFY(w.BtnPrior->isHidden());
        QCOMPARE(w.Rows().size(), 8);
        // Going to the next block also loads its first page, as the eight rows of page 11 show
        // below.
        w.BtnNext->click();
        QCOMPARE(shownPages(w), (QStringList{"11", "12"}));
        QVERIFY(w.BtnNext->isHidden());
        QVERIFY(!w.BtnPrior->isHidden());
        QCOMPARE(w.Rows().size(), 8); // page 11
        // Buttons are filled from the left, so index 1 is page 12 in this block.
        w.SpeedPages.at(1)->click();
        QCOMPARE(w.Rows().size(), 7); // page 12: 95 - 88
        QCOMPARE(w.Rows().first()->objectName().left(5), QStringLiteral("GXCom"));
    }

    void seventeenFilesAndFilters()
    {
        seed(17);
        TMYYunCunForm w;
        w.show();
        QCOMPARE(shownPages(w), (QStringList{"1", "2", "3"}));
        // Page 3 holds what is left after two full pages, 17 - 16 = 1 file.
        w.SpeedPages.at(2)->click();
        QCOMPARE(w.Rows().size(), 1);
        // Choosing a kind reloads the list and its count at once, without a press of another
        // button.
        w.ComboKind->setCurrentIndex(2); // "云发件": own uploads only
        QCOMPARE(w.LabelCount->text(), QStringLiteral("共12个文件"));
        w.ComboKind->setCurrentIndex(1); // "云收件"
        QCOMPARE(w.LabelCount->text(), QStringLiteral("共5个文件"));
        for (TYunCunFrame *r : w.Rows())
            QVERIFY(r->UploaderID == 10002);
        // Back to all kinds, so that the searches below are not narrowed by the last choice.
        w.ComboKind->setCurrentIndex(0);
        // Suggestions and the key are taken literally.
        w.EditSearch->setText(QStringLiteral("f01"));
        QCOMPARE(w.ListSuggest->count(), 8); // f010..f017
        // The quotes belong to the key. No file name contains this text, so neither the
        // suggestions nor the search may find anything.
        w.EditSearch->setText(QStringLiteral("x' OR '1'='1"));
        QCOMPARE(w.ListSuggest->count(), 0);
        w.PickSuggestion(QStringLiteral("x' OR '1'='1"));
        QCOMPARE(w.LabelCount->text(), QStringLiteral("共0个文件"));
        QVERIFY(w.Rows().isEmpty());
        // f00 is part of f001 to f009, nine names. f010 and later do not contain it.
        w.PickSuggestion(QStringLiteral("f00"));
        QCOMPARE(w.LabelCount->text(), QStringLiteral("共9个文件"));
    }

    void uploadDownloadTwiceAndNotice()
    {
        TMYYunCunForm w;
        w.show();
        DialogScript script;
        const QString empty = file(QStringLiteral("空.txt"), {});
        // An empty file is turned down with a message before a row is made, so the list stays
        // empty.
        script.expect(QStringLiteral("长度为零,不能传送!"), Dialogs::IdOk);
        w.UploadFile(empty);
        QVERIFY(w.Rows().isEmpty());

        const QByteArray bytes(300000, 'r');
        // The count and the used bytes are noted before the upload, to show that the window brings
        // both up to date by itself.
        const QString countBefore = w.LabelCount->text();
        const qint64 usedBefore = w.UsedBytes;
        w.UploadFile(file(QStringLiteral("报表.xlsx"), bytes));
        QCOMPARE(w.Rows().size(), 1);
        TYunCunFrame *row = w.Rows().first();
        // UploadFile has returned while the transfer still runs. Until it ends the third button
        // cancels, and there is nothing to download yet.
        QVERIFY(row->Busy());
        QCOMPARE(row->BtnThird->text(), QStringLiteral("取消"));
        QVERIFY(!row->BtnDown->isEnabled());
        QVERIFY(waitIdle(row));
        // The id comes with the service's answer to the last part. A positive one means that the
        // file has a record.
        QVERIFY(row->FileID > 0);
        // The stored file is counted and its size used, without a press of "刷新".
        QCOMPARE(countBefore, QStringLiteral("共0个文件"));
        QCOMPARE(w.LabelCount->text(), QStringLiteral("共1个文件"));
        QCOMPARE(w.UsedBytes, usedBefore + bytes.size());
        QVERIFY(row->BtnDown->isEnabled());
        QCOMPARE(row->BtnThird->text(), QStringLiteral("删除"));

        const QString dir = f->root.path() + QStringLiteral("/down");
        QVERIFY(QDir().mkpath(dir));
        QStringList notices;
        // The same file is saved twice under the same name. The second time the name is taken, so
        // the file must land beside the first as 报表(1).xlsx.
        for (int i = 0; i < 2; ++i) {
            script.expect(QStringLiteral("另存为"), Dialogs::IdOk, dir + QStringLiteral("/报表.xlsx"));
            // The handler runs while the notice is open and notes its label and path, then its
            // return value ends the dialog.
            script.expectForm(QStringLiteral("下载成功"), [&](QDialog *d) {
                auto *n = static_cast<TGXRecvOKForm *>(d);
                notices << n->Label1->text() + u'|' + n->SavedPath;
                return 0;
            });
            row->Download();
            QVERIFY(waitIdle(row));
        }
        QCOMPARE(notices, (QStringList{QStringLiteral("报表.xlsx|") + dir + QStringLiteral("/报表.xlsx"),
                                       QStringLiteral("报表.xlsx|") + dir + QStringLiteral("/报表(1).xlsx")}));
        QCOMPARE(CloudRows::LastDownloadFolder(), dir);
        // Both downloads are counted, at the row and in the database.
        QCOMPARE(row->LabelDown->text(), QStringLiteral("下载:2次"));
        QCOMPARE(value(QStringLiteral("SELECT DownNum FROM MSGFile WHERE ID=%1").arg(row->FileID)).toInt(), 2);
        // The second copy is compared byte for byte, so a renamed file is known to be complete as
        // well.
        QFile back(dir + QStringLiteral("/报表(1).xlsx"));
        QVERIFY(back.open(QIODevice::ReadOnly));
        QVERIFY(back.readAll() == bytes);
        QVERIFY(script.allUsed());
    }

    // An upload that ends on a refusal, a full disk at the service or the service stopped while a
    // part travels stays in the list and says why; nothing is kept or counted.
    void failedUploadsAreToldAtTheirRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("words");
        QTest::newRow("refused") << "refused"
                                 << "上传失败:文件太大";
        QTest::newRow("full disk") << "full"
                                   << "上传失败:磁盘空间不足";
        QTest::newRow("service stopped") << "stopped"
                                         << "上传失败:网络故障";
    }
    void failedUploadsAreToldAtTheirRow()
    {
        QFETCH(QString, how);
        QFETCH(QString, words);
        TMYYunCunForm w;
        w.show();
        // Returning true means the override has answered the request. Returning false leaves it to
        // the service, so just the upload requests are refused here.
        if (how == QLatin1String("refused"))
            f->servers->central().setClentOverride(
                [](const QString &lx, const httplib::Request &, httplib::Response &res) {
                    if (lx != QLatin1String("GXFKSendFile"))
                        return false;
                    res.status = 400;
                    res.set_content("错误:文件太大", "text/plain; charset=utf-8");
                    return true;
                });
        if (how == QLatin1String("full"))
            disk->setFull(true);
        // The override runs on a thread of the service while the test waits on its own, so both
        // flags are atomic.
        std::atomic<bool> second{false}, stopping{false};
        if (how == QLatin1String("stopped"))
            f->servers->central().setClentOverride(
                [&](const QString &lx, const httplib::Request &req, httplib::Response &) {
                    // The first part goes out with the GUID NO and later ones carry another. This
                    // therefore catches the second part, and the flag lets it happen once.
                    if (lx == QLatin1String("GXFKSendFile") && req.get_param_value("GUID") != "NO" && !second) {
                        second = true;
                        // The wait is bounded at 1000 x 10 ms, about ten seconds, so a test that
                        // fails early does not hold the service for ever.
                        for (int i = 0; i < 1000 && !stopping; ++i)
                            QThread::msleep(10);
                    }
                    return false;
                });
        // Three full parts and 7 bytes make four parts, so a transfer that breaks at the second
        // still has parts to send.
        w.UploadFile(file(QStringLiteral("季报.bin"), QByteArray(3 * CloudDisk::PartSize + 7, 'q')));
        QCOMPARE(w.Rows().size(), 1);
        TYunCunFrame *row = w.Rows().first();
        if (how == QLatin1String("stopped")) {
            // Stopped while the second part is at the service: that part is held until the stop
            // begins, the next one finds no service.
            QVERIFY(MessengerFixture::waitFor([&] { return second.load(); }));
            // The flag is set before stop(), so the held request can finish while the service is
            // closing down.
            stopping = true;
            f->servers->central().stop();
        }
        QVERIFY(waitIdle(row));
        // The disk is freed whichever case ran, because it is shared with the tests that follow.
        disk->setFull(false);
        f->servers->central().setClentOverride({});
        // Work still waiting in the event queue is done first, so that a late removal of the row
        // would show up below.
        QCoreApplication::processEvents();
        // The list must hold this very row and no other: a failed upload is neither removed nor
        // replaced by a reload.
        QCOMPARE(w.Rows(), QList<TYunCunFrame *>{row});
        QVERIFY(row->isVisible());
        QVERIFY(row->LabelState->isVisible());
        QCOMPARE(row->LabelState->text(), words);
        QCOMPARE(row->TransferState, quint8(ctsUploadFailed));
        // Nothing is stored, so there is nothing to download or delete, and both buttons are off.
        QVERIFY(!row->BtnDown->isEnabled());
        QVERIFY(!row->BtnThird->isEnabled());
        QCOMPARE(w.LabelCount->text(), QStringLiteral("共0个文件"));
        // No record may remain of the parts that did arrive before the failure.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM MSGFile")).toInt(), 0);
        // A click on its size takes it out of the list.
        QTest::mouseClick(row->LabelSize, Qt::LeftButton);
        QVERIFY(row->isHidden());
    }

    // A download that fails says why at its row and is not counted; the one that completes is.
    void failedDownloadsAreToldAndNotCounted_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("words");
        QTest::newRow("file gone") << "gone"
                                   << "下载失败:文件不存在";
        QTest::newRow("reply cut short") << "cut"
                                         << "下载失败:网络故障";
        QTest::newRow("login ended") << "login"
                                     << "下载失败:登录已失效";
        QTest::newRow("local disk full") << "full"
                                         << "下载失败:磁盘空间不足";
    }
    void failedDownloadsAreToldAndNotCounted()
    {
        QFETCH(QString, how);
        QFETCH(QString, words);
        TMYYunCunForm w;
        w.show();
        w.UploadFile(file(QStringLiteral("f001.txt"), QByteArray(300000, 'c')));
        // value(0) gives a null pointer for an empty list, which the check below catches before
        // the row is used.
        TYunCunFrame *row = w.Rows().value(0);
        QVERIFY(row && waitIdle(row) && row->FileID > 0);
        const qint64 id = row->FileID;
        // No file of the process may grow past 100 KB while the download runs.
        std::unique_ptr<NoRoom> noRoom;
        // The record is deleted behind the window's back, so the row still offers a file that the
        // service no longer has.
        if (how == QLatin1String("gone"))
            f->servers->central().withEngine(
                [id](tsql::Engine &e) { e.execNative(QStringLiteral("DELETE FROM MSGFile WHERE ID=?1"), {id}); });
        else if (how == QLatin1String("cut"))
            f->servers->central().setClentOverride([](const QString &lx, const httplib::Request &,
                                                      httplib::Response &res) {
                // Other requests go on to the service as usual.
                if (lx != QLatin1String("DownShareFile"))
                    return false;
                // A marked reply whose connection ends half way.
                res.set_content_provider(1000, "application/octet-stream", [](size_t, size_t, httplib::DataSink &sink) {
                    // The reply promises 1000 bytes, sends 5 and then breaks off. The leading 11
                    // marks it as a file, so just the missing length tells that it failed.
                    sink.write("11abc", 5);
                    return false;
                });
                return true;
            });
        const QString dir = f->root.path() + QStringLiteral("/down");
        QVERIFY(QDir().mkpath(dir));
        DialogScript script;
        script.expect(QStringLiteral("另存为"), Dialogs::IdOk, dir + QStringLiteral("/f001.txt"));
        // The limit holds for the whole process, so it is set last, after the upload and the
        // folder are done.
        if (how == QLatin1String("full"))
            noRoom = std::make_unique<NoRoom>(100000);
        // The row was loaded under a valid login. The session is lost between the listing and the
        // click.
        if (how == QLatin1String("login"))
            ClearWebCookies();
        QTest::mouseClick(row->BtnDown, Qt::LeftButton);
        QVERIFY(waitIdle(row));
        // The limit is lifted as soon as the transfer has ended, so that later writes of the test
        // are not caught by it.
        noRoom.reset();
        QVERIFY(script.allUsed());
        QVERIFY(row->LabelState->isVisible());
        QCOMPARE(row->LabelState->text(), words);
        QCOMPARE(row->LabelDown->text(), QStringLiteral("下载:0次"));
        // Hidden files are listed too, so a half-written temporary file left in the folder would
        // also be found.
        QVERIFY(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // A deleted record or an ended login would fail a second try as well, so these two cases
        // stop here.
        if (how == QLatin1String("gone") || how == QLatin1String("login"))
            return;
        // A failed download must not raise the counter at the service either, not just at the row.
        QCOMPARE(value(QStringLiteral("SELECT DownNum FROM MSGFile WHERE ID=%1").arg(id)).toInt(), 0);

        // The service answers again: the download completes, counts once and the words go.
        f->servers->central().setClentOverride({});
        // The first failure left no file behind, so the same name is still free for the second
        // try.
        script.expect(QStringLiteral("另存为"), Dialogs::IdOk, dir + QStringLiteral("/f001.txt"));
        script.expectForm(QStringLiteral("下载成功"), [](QDialog *) { return 0; });
        QTest::mouseClick(row->BtnDown, Qt::LeftButton);
        QVERIFY(waitIdle(row));
        QVERIFY(script.allUsed());
        QVERIFY(!row->LabelState->isVisible());
        QCOMPARE(row->LabelDown->text(), QStringLiteral("下载:1次"));
        QCOMPARE(value(QStringLiteral("SELECT DownNum FROM MSGFile WHERE ID=%1").arg(id)).toInt(), 1);
    }

    void backupFileFromTheBusinessClient()
    {
        // Sets up the procedure that OpenCloudDiskProc() gives back on the next line, so it has to
        // come first.
        RegisterCloudDisk();
        const QString path = file(QStringLiteral("备份.bak"), QByteArray(1000, 'b'));
        OpenCloudDiskProc()(path);
        // The call opened the shared window, and this fetches that same one, already uploading the
        // file.
        TMYYunCunForm *w = MYYunCunForm();
        QVERIFY(w->isVisible());
        QCOMPARE(w->Rows().size(), 1);
        QVERIFY(waitIdle(w->Rows().first()));
        QCOMPARE(value(QStringLiteral("SELECT SHowFName FROM MSGFile WHERE DID=10001 AND FLX='YUNCUN'")).toString(),
                 QStringLiteral("备份.bak"));
        // Deleted by hand, because it is not a local object, and here, while the fixture it talks
        // to still exists.
        delete w;
    }

    void openNeverRunsAProgram()
    {
        QList<QUrl> opened;
        // The opener is replaced by one that just notes the address, so no desktop program starts.
        // The old one is put back before the results are compared.
        auto saved = CloudRows::OpenUrlProc();
        CloudRows::OpenUrlProc() = [&](const QUrl &u) { opened << u; };
        TGXRecvOKForm n;
        n.SavedPath = file(QStringLiteral("x.sh"), "#!/bin/sh\n");
        // x.sh counts as a program, so its folder is opened in its place.
        n.OpenFile();
        n.SavedPath = file(QStringLiteral("a.txt"), "text");
        n.OpenFile();
        n.OpenFolder();
        CloudRows::OpenUrlProc() = saved;
        // Three calls, three entries: the folder in place of the script, the text file itself, and
        // the folder asked for by OpenFolder().
        QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(f->root.path()),
                                      QUrl::fromLocalFile(f->root.path() + QStringLiteral("/a.txt")),
                                      QUrl::fromLocalFile(f->root.path())}));
    }

    void serverNameWithFoldersSavesInTheFolder()
    {
        // The record is written straight into the database, since an upload through the window
        // would not give a name with folders in it.
        f->servers->central().withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO MSGFile(DID,FLX,UID,MID,SHowFName,FSize,DownNum,ACap) "
                                        "VALUES(10001,'YUNCUN',10001,10001,'..\\..\\x.sh',3,0,'')"));
        });
        TMYYunCunForm w;
        w.show();
        QCOMPARE(w.Rows().size(), 1);
        TYunCunFrame *row = w.Rows().first();
        // The row keeps just the last part of the stored name, so the name proposed for saving has
        // no way out of the chosen folder.
        QCOMPARE(row->FileName, QStringLiteral("x.sh"));
        const QString dir = f->root.path() + QStringLiteral("/d2");
        QDir().mkpath(dir);
        CloudRows::LastDownloadFolder() = dir;
        DialogScript script;
        // Cancelling ends the download at once. The single dialog seen below shows that no notice
        // or error follows.
        script.expect(QStringLiteral("另存为"), Dialogs::IdCancel);
        row->Download();
        QCOMPARE(script.seen().size(), 1);
        QVERIFY(script.allUsed());
    }

    void cloudSendToThreeUsers()
    {
        TMYYunCunForm w;
        w.show();
        TYunCunFrame *row = upload(w, QStringLiteral("f001.txt"));
        QVERIFY(row);
        DialogScript script;
        // Without a ticked row the window gives this message and opens no picker.
        script.expect(QStringLiteral("请先钩选文件再云传!"), Dialogs::IdOk);
        w.YunChuanChecked();
        row->CheckBox->setChecked(true);
        // Queued before the picker opens, although the message comes after Picked() has sent the
        // file.
        script.expect(QStringLiteral("文件云传成功!"), Dialogs::IdOk);
        w.YunChuanChecked();
        QCOMPARE(w.YunPicker->LabelFile->text(), QStringLiteral("文件:f001.txt"));
        // Calls the picker's result directly, as if three users had been chosen and a remark
        // typed.
        w.YunPicker->Picked({"10002", "10003", "10004"}, QStringLiteral("月报 v2"), true);
        QVERIFY(script.allUsed());
        // Each of the three copies counts as one download of the source file, at the row and in
        // the database.
        QCOMPARE(row->LabelDown->text(), QStringLiteral("下载:3次"));
        QCOMPARE(value(QStringLiteral("SELECT DownNum FROM MSGFile WHERE ID=%1").arg(row->FileID)).toInt(), 3);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE ACap='月报 v2' AND UID=10001")).toInt(), 3);
        w.YunPicker->close();

        // The receiver's "云收件" lists it, "云发件" does not.
        webAs(QStringLiteral("10002"));
        TMYYunCunForm other;
        other.show();
        // The copy lies on 10002's disk with 10001 as its uploader, which makes it a received file
        // and not a sent one.
        other.ComboKind->setCurrentIndex(1);
        QCOMPARE(other.Rows().size(), 1);
        QCOMPARE(other.Rows().first()->Remark, QStringLiteral("月报 v2"));
        QCOMPARE(other.Rows().first()->LabelSource->text(), QStringLiteral("来源:店主"));
        other.ComboKind->setCurrentIndex(2);
        QVERIFY(other.Rows().isEmpty());
    }

    void copyToGroupsAndAFailedReply()
    {
        TMYYunCunForm w;
        w.show();
        TYunCunFrame *row = upload(w, QStringLiteral("f001.txt"));
        QVERIFY(row);
        DialogScript script;
        script.expect(QStringLiteral("已成功转入群文件!"), Dialogs::IdOk);
        // Opens the group picker for this row. The third button is off until the choice is made,
        // so the row cannot be deleted in between.
        row->SecondAction();
        QVERIFY(!row->BtnThird->isEnabled());
        w.QunPicker->Picked({"20001"}, {}, true);
        QVERIFY(row->BtnThird->isEnabled());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE FLX='GXFILE' AND DID=20001")).toInt(), 1);
        w.QunPicker->close();
        // A group that is not the user's, and a reply of "1": failures.
        f->servers->central().setClentOverride(
            [](const QString &lx, const httplib::Request &req, httplib::Response &res) {
                // Just the copy into 20001 gets the answer 1. The copy into 777 goes on to the
                // service, which turns it down itself.
                if (lx == QLatin1String("CopySharFile") && req.get_param_value("UID") == "20001") {
                    res.set_content("1", "text/plain");
                    return true;
                }
                return false;
            });
        // One group that fails does not stop the others. Each failure has its own message, and a
        // closing one tells that there were errors.
        script.expect(QStringLiteral("文件【f001.txt】转入群【20001】失败!"), Dialogs::IdOk);
        script.expect(QStringLiteral("文件【f001.txt】转入群【777】失败!"), Dialogs::IdOk);
        script.expect(QStringLiteral("转入群文件结束,但有错误发生!"), Dialogs::IdOk);
        row->SecondAction();
        w.QunPicker->Picked({"20001", "777"}, {}, true);
        f->servers->central().setClentOverride({});
        QVERIFY(script.allUsed());
        // The one group file is from the first, successful copy. Neither failed try has added a
        // record.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE FLX='GXFILE'")).toInt(), 1);
    }

    void deleteAndFreedRowsAreNotCalled()
    {
        seed(2);
        TMYYunCunForm w;
        w.show();
        TYunCunFrame *row = w.Rows().first();
        DialogScript script;
        row->SecondAction();
        // The reload replaces the rows, so the picker's choice comes back for a row that is gone.
        // It must be dropped, and no copy is made.
        w.Refresh(); // the page reloads while the picker is open
        w.QunPicker->Picked({"20001"}, {}, true);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE FLX='GXFILE'")).toInt(), 0);
        // The earlier pointer is no longer valid after the reload, so the row is fetched again.
        row = w.Rows().first();
        // Of the two files f002 is one minute newer, so it stands in the first row.
        script.expect(QStringLiteral("确定要删除当前却在文件【f002.txt】吗?"), Dialogs::IdOk);
        script.expect(QStringLiteral("文件删除成功!"), Dialogs::IdOk);
        // Set up before the click, because the signal is sent while the delete runs.
        QSignalSpy released(row, &TCloudFileRow::Released);
        QCOMPARE(w.LabelCount->text(), QStringLiteral("共2个文件"));
        row->BtnThird->click();
        QCOMPARE(released.size(), 1);
        QVERIFY(script.allUsed());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM MSGFile")).toInt(), 1);
        // The count follows without "刷新".
        QCOMPARE(w.LabelCount->text(), QStringLiteral("共1个文件"));
    }

    void groupRowDeleteAndCopyIntoOwnDisk()
    {
        // The owner's upload, copied into group 20001 through the window: a group row with its bytes.
        qint64 id = 0;
        {
            TMYYunCunForm w;
            w.show();
            TYunCunFrame *up = upload(w, QStringLiteral("规程.pdf"));
            QVERIFY(up);
            DialogScript copied;
            copied.expect(QStringLiteral("已成功转入群文件!"), Dialogs::IdOk);
            up->SecondAction();
            w.QunPicker->Picked({"20001"}, {}, true);
            w.QunPicker->close();
            QVERIFY(copied.allUsed());
            // The copy has a record and an id of its own. The group row below needs that id and
            // not the one on the owner's disk.
            id = value(QStringLiteral("SELECT ID FROM MSGFile WHERE FLX='GXFILE' AND DID=20001")).toLongLong();
            QVERIFY(id > 0);
        }
        webAs(QStringLiteral("10003")); // a plain member of the group
        TGongXinagFrame row;
        // The row stands alone, without a window, and is filled by hand with the group, the
        // uploader 10001 and the id found above.
        row.Setup(20001, 10001, 1, {}, 0, true, QStringLiteral("2026-01-01 00:00:00"), 3, QStringLiteral("店主"),
                  QStringLiteral("规程.pdf"), id);
        DialogScript script;
        // Not the uploader nor a manager: refused, nothing shown, the row stays.
        script.expect(QStringLiteral("确定要删除共享文件【规程.pdf】吗?"), Dialogs::IdOk);
        QSignalSpy released(&row, &TCloudFileRow::Released);
        row.BtnThird->click();
        // No signal means that the row was not given up, and the count below shows that the record
        // is still there.
        QCOMPARE(released.size(), 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE FLX='GXFILE'")).toInt(), 1);
        bool diskShown = false;
        // Replaced so that asking for the disk sets a flag and opens no window.
        CloudRows::ShowDiskProc() = [&] { diskShown = true; };
        script.expect(QStringLiteral("确定要将共享文件【规程.pdf】转入您的Ostrel吗?"), Dialogs::IdOk);
        // The notice offers to open the disk. The handler uses that offer before it closes the
        // notice.
        script.expectForm(QStringLiteral("成功转入Ostrel"), [](QDialog *d) {
            static_cast<TGXToYunCunForm *>(d)->OpenDisk();
            return 0;
        });
        row.BtnSecond->click();
        // The procedure refers to a local variable of this test, so it is taken away before the
        // test ends.
        CloudRows::ShowDiskProc() = nullptr;
        QVERIFY(script.allUsed());
        QVERIFY(diskShown);
        // The copy now belongs to 10003, while the group keeps its own file.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE FLX='YUNCUN' AND DID=10003")).toInt(), 1);
        // Copying into the own disk counts as a download of the group file.
        QCOMPARE(row.LabelDown->text(), QStringLiteral("下载:1次"));
    }
};

QUELBO_TEST_MAIN(TestCloudDiskForm)
#include "test_clouddiskform.moc"
