// The cloud disk window's frame against the web stand-in: its header and capacity, the wheel
// and the group picker's keys, files chosen several at once, suggestions that keep only the
// newest answer, and the main window's disk button.
#include "../core/mainfixture.h"
#include "clouddiskform.h"
#include "clouddisktransfer.h"
#include "cloudfilerow.h"
#include "testmain.h"
#include "tppanel.h"
#include "tsqlengine.h"
#include "zknetconst.h"
#include "zksession.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QTest>
#include <httplib.h>

// Tests drive real windows against a new server each time. The data comes from seed() or from real
// uploads, and the results are read from the window's public widgets, so renaming or replacing one
// of those breaks these checks.
class TestCloudDiskWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MessengerFixture> f;

    // Puts count files of size bytes on the disk of 10001. Names are padded to three digits,
    // f001.txt and on, so that a prefix such as f01 picks a known range; the minute is i % 60, so
    // times repeat after 60 rows.
    void seed(int count, qint64 size)
    {
        f->servers->central().withEngine([&](tsql::Engine &e) {
            for (int i = 1; i <= count; ++i)
                e.execNative(QStringLiteral("INSERT INTO MSGFile(DID,FLX,UID,MID,SHowFName,FSize,DownNum,ACap,MKRQ) "
                                            "VALUES(10001,'YUNCUN',10001,10001,?1,?2,0,'',?3)"),
                             {QStringLiteral("f%1.txt").arg(i, 3, 10, QChar(u'0')), size,
                              QStringLiteral("2026-01-01 00:%1:00").arg(i % 60, 2, 10, QChar(u'0'))});
            // Another user's disk does not count.
            e.execNative(QStringLiteral("INSERT INTO MSGFile(DID,FLX,UID,MID,SHowFName,FSize,DownNum,ACap) "
                                        "VALUES(10002,'YUNCUN',10002,10002,'x',999999,0,'')"));
        });
    }
    // The file is closed when the function returns, so its full size is on disk before the path is
    // used.
    QString file(const QString &name, qint64 size)
    {
        const QString p = f->root.path() + u'/' + name;
        QFile out(p);
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray(size, 'z'));
        return p;
    }
    // 120 is one notch of a usual wheel, and a negative delta scrolls down. sendEvent delivers at
    // once, so the scroll bar can be read on the next line.
    static void wheel(QWidget *w, int delta)
    {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }

private slots:
    void init()
    {
        f = std::make_unique<MessengerFixture>();
        QVERIFY(f->started);
        ClearWebCookies();
        MessengerFixture::useAccount(QStringLiteral("10001"));
        QVERIFY(WebLogin());
        // A global that outlives the fixture, so it is set again for each test; the window takes
        // its title and name label from it.
        ZkNetConst::MyNickName = QStringLiteral("店主");
    }
    // Also fine when a test has already reset f itself, as the main window test does.
    void cleanup() { f.reset(); }

    void headerCapacityAndWheel()
    {
        seed(30, 100);
        QImage own(60, 60, QImage::Format_ARGB32);
        own.fill(QColor(10, 120, 30));
        // Answers one request only: kind 0, size 60, account 10001. Finding this picture in the
        // panel therefore proves that the window asked with exactly these values.
        GetHeadProc = [&own](QImage &img, int kind, int size, qint64 uid) {
            if (kind != 0 || size != 60 || uid != 10001)
                return false;
            img = own;
            return true;
        };
        TMYYunCunForm w;
        w.resize(720, 330);
        w.show();
        // The hook refers to the local image, so it is taken off as soon as the window has fetched
        // its picture.
        GetHeadProc = nullptr;
        QCOMPARE(w.LabelNick->text(), QStringLiteral("店主"));
        QCOMPARE(w.windowTitle(), QStringLiteral("店主的Ostrel"));
        QCOMPARE(w.LabelBT->text(), QStringLiteral("Ostrel"));
        QCOMPARE(w.TPPanel1->IconBmp(), own);
        QVERIFY(!w.windowIcon().isNull());
        // Labels() gives guarded pointers that may have become null, hence the check. Entries are
        // joined as name|text, so the ones sought below are labels without an object name.
        QStringList skinned;
        for (const QPointer<QWidget> &l : w.Labels())
            if (l)
                skinned << l->objectName() + u'|' + static_cast<QLabel *>(l.data())->text();
        QVERIFY(skinned.contains(QStringLiteral("|店主")));
        QVERIFY(skinned.contains(QStringLiteral("|Ostrel")));
        // 30 files of 100 bytes on the own disk.
        QCOMPARE(w.LabelCapacity->text(), QStringLiteral("2.9K/2GB"));
        // 30 * 100 = 3000 bytes are 2.93 K, a tiny part of 2 GB, yet the gauge shows 1; only an
        // empty disk shows 0, as the next test checks.
        QCOMPARE(w.GaugeCapacity->value(), 1);

        // An upload, then "刷新": the disk holds more.
        w.UploadFile(file(QStringLiteral("new.bin"), 3 * 1024 * 1024));
        // The new upload's row is the last. Refreshing before it is done would count the disk
        // without it.
        QVERIFY(MessengerFixture::waitFor([&] { return !w.Rows().last()->Busy(); }, 20000));
        w.Refresh();
        // 3145728 + 3000 = 3148728 bytes, a little over 3.00 M.
        QCOMPARE(w.LabelCapacity->text(), QStringLiteral("3.0M/2GB"));
        QCOMPARE(w.GaugeCapacity->value(), 2);

        // The wheel over the list moves it by a tenth of the turn.
        QCoreApplication::processEvents();
        QScrollBar *bar = w.Scroll->verticalScrollBar();
        // The steps below go as far as 36. With a shorter range the bar would stop at its end and
        // the numbers would not hold; the low window and 30 rows provide the room.
        QVERIFY(bar->maximum() >= 40);
        bar->setValue(0);
        wheel(w.Scroll->viewport(), -120);
        // 120 / 10 = 12; the double turn adds 24 to reach 36, and one notch back gives 24.
        QCOMPARE(bar->value(), 12);
        wheel(w.Scroll->viewport(), -240);
        QCOMPARE(bar->value(), 36);
        wheel(w.Scroll->viewport(), 120);
        QCOMPARE(bar->value(), 24);
    }

    void failedQueriesShowAnEmptyDisk()
    {
        // There are files to find, so the zeros below can only come from the failed queries.
        seed(3, 5000);
        f->servers->central().setClentOverride([](const QString &, const httplib::Request &, httplib::Response &res) {
            res.status = 500;
            return true;
        });
        TMYYunCunForm w;
        w.show();
        // The window has made its queries by the time show() returns, so the hook can go before
        // the labels are read.
        f->servers->central().setClentOverride({});
        QCOMPARE(w.LabelCount->text(), QStringLiteral("共0个文件"));
        QCOMPARE(w.LabelCapacity->text(), QStringLiteral("0.0K/2GB"));
        QCOMPARE(w.GaugeCapacity->value(), 0);
    }

    void groupPickerKeysAndWheel()
    {
        TSelectQunForm p;
        // Sixty rows in a low window give the list enough to scroll.
        for (int i = 0; i < 60; ++i) {
            auto *item = new QListWidgetItem(QStringLiteral("群%1(%2)").arg(i).arg(30000 + i), p.ListGroups);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        p.resize(220, 200);
        p.show();
        QCOMPARE(p.ListGroups->count(), 60); // kept: filled on the first show only when empty
        QScrollBar *bar = p.ListGroups->verticalScrollBar();
        // The largest position reached below is 22, well inside the range, so no step is cut
        // short.
        QVERIFY(bar->maximum() > 40);
        p.ListGroups->setFocus();
        QTest::keyClick(p.ListGroups, Qt::Key_Down);
        QTest::keyClick(p.ListGroups, Qt::Key_Down);
        // An arrow key scrolls by 10: two down give 20, one up gives 10, and a wheel notch adds 12
        // to reach 22.
        QCOMPARE(bar->value(), 20);
        QTest::keyClick(p.ListGroups, Qt::Key_Up);
        QCOMPARE(bar->value(), 10);
        wheel(p.ListGroups->viewport(), -120);
        QCOMPARE(bar->value(), 22);
        p.close();
    }

    void userPickerEditsPassKeysToTheList()
    {
        TSelectYunForm p;
        p.ListContacts->addItems({QStringLiteral("小李(10002)"), QStringLiteral("小张(10003)")});
        // Becomes true only when Picked arrives with ok set, and then stays true, so one sending
        // anywhere in the test is caught by the check at the end.
        bool sent = false;
        connect(&p, &TSelectYunForm::Picked, &p,
                [&sent](const QStringList &, const QString &, bool ok) { sent = sent || ok; });
        p.show();
        QCOMPARE(p.ListContacts->count(), 2);
        p.EditSearch->setFocus();
        // The key goes to the edit, yet the list's current row moves: from none to row 0. The
        // second edit drives the same list and goes on to row 1.
        QTest::keyClick(p.EditSearch, Qt::Key_Down);
        QCOMPARE(p.ListContacts->currentRow(), 0);
        QTest::keyClick(p.EditRemark, Qt::Key_Down);
        QCOMPARE(p.ListContacts->currentRow(), 1);
        // Enter in an edit picks the list's item; it never sends.
        QTest::keyClick(p.EditRemark, Qt::Key_Return);
        QCOMPARE(p.ListPicked->count(), 1);
        QCOMPARE(p.ListPicked->item(0)->text(), QStringLiteral("小张(10003)"));
        // Enter in the list itself: picked again (moved to the end), still not sent.
        p.ListContacts->setCurrentRow(0);
        QTest::keyClick(p.ListContacts, Qt::Key_Return);
        QCOMPARE(p.ListPicked->count(), 2);
        QVERIFY(p.isVisible());
        QVERIFY(!sent);
    }

    void severalFilesChosenAtOnce()
    {
        TMYYunCunForm w;
        w.show();
        const QStringList paths = {file(QStringLiteral("a.txt"), 10), file(QStringLiteral("b.txt"), 20),
                                   file(QStringLiteral("c.txt"), 30)};
        DialogScript script;
        // The script must be set before the click, which opens the dialog. Several chosen files
        // are answered as one text with a line break between the paths.
        script.expect(QStringLiteral("上传"), Dialogs::IdOk, paths.join(u'\n'));
        QPushButton *upload = nullptr;
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("上传"))
                upload = b;
        QVERIFY(upload);
        upload->click();
        // Proves that the dialog was really asked for, and not passed by.
        QVERIFY(script.allUsed());
        QCOMPARE(w.Rows().size(), 3);
        // The rows exist as soon as the click returns, but FileID is filled in by the upload, so
        // each row is waited for first.
        for (TYunCunFrame *r : w.Rows())
            QVERIFY(MessengerFixture::waitFor([r] { return !r->Busy(); }, 20000));
        QStringList names;
        for (TYunCunFrame *r : w.Rows()) {
            QVERIFY(r->FileID > 0);
            names << r->FileName;
        }
        QCOMPARE(names, (QStringList{"a.txt", "b.txt", "c.txt"}));
    }

    // Many files at once: every row is there at once (the first screens shown), the others
    // follow from the message loop, two uploads travel at a time, and every file arrives.
    void manyFilesChosenAtOnce()
    {
        TMYYunCunForm w;
        w.show();
        QStringList paths;
        // Two digits keep the names in the same order as the numbers, and sizes from 1000 to 1059
        // make the files differ.
        for (int i = 0; i < 60; ++i)
            paths << file(QStringLiteral("m%1.bin").arg(i, 2, 10, QChar(u'0')), 1000 + i);
        w.UploadFiles(paths);
        const QList<TYunCunFrame *> rows = w.Rows();
        QCOMPARE(rows.size(), 60);
        // Checked before the event loop turns: rows beyond ShownAtOnce exist but are still waiting
        // to be shown, so the first is visible and the last hidden.
        QCOMPARE(w.WaitingRows(), 60 - TMYYunCunForm::ShownAtOnce);
        QVERIFY(!rows.first()->isHidden());
        QVERIFY(rows.last()->isHidden());
        QVERIFY(CloudTransfer::UploadsInFlight() <= CloudTransfer::MaxUploads);
        int most = 0;
        QVERIFY(MessengerFixture::waitFor(
            [&] {
                // The condition runs again and again during the wait, so it doubles as a sampler
                // that keeps the highest number of uploads seen. Equality below then rules out
                // both too many at a time and one after another.
                most = std::max(most, CloudTransfer::UploadsInFlight());
                return std::none_of(rows.begin(), rows.end(), [](TYunCunFrame *r) { return r->Busy(); });
            },
            60000));
        QCOMPARE(most, CloudTransfer::MaxUploads);
        QCOMPARE(w.WaitingRows(), 0);
        for (int i = 0; i < rows.size(); ++i) {
            QVERIFY(!rows.at(i)->isHidden());
            QVERIFY(rows.at(i)->FileID > 0);
            QCOMPARE(rows.at(i)->FileName, QStringLiteral("m%1.bin").arg(i, 2, 10, QChar(u'0')));
        }
        // Laid out one below the other in the order chosen.
        QCoreApplication::processEvents();
        // Positions are settled by the layout only once events have been processed, so they are
        // compared after that.
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY(rows.at(i)->y() > rows.at(i - 1)->y());
        int stored = 0;
        f->servers->central().withEngine([&](tsql::Engine &e) {
            stored = e.execNative(QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE SHowFName LIKE 'm%'"))
                         .sets.first()
                         .rows.first()
                         .value(0)
                         .toInt();
        });
        QCOMPARE(stored, 60);
    }

    void onlyTheNewestSuggestionsShow()
    {
        // Names run from f001 to f120, so f0 matches 99 files and f01 only ten.
        seed(120, 10);
        TMYYunCunForm w;
        w.show();
        // "f01" is typed while the answer for "f0" is still on its way.
        QTimer::singleShot(0, &w, [&w] { w.EditSearch->setText(QStringLiteral("f01")); });
        // setText looks up suggestions and turns the event loop while it waits, so the timer's f01
        // is typed and answered inside this call. When it returns, the older answer for f0 must
        // not have replaced the newer one.
        w.EditSearch->setText(QStringLiteral("f0"));
        QCOMPARE(w.EditSearch->text(), QStringLiteral("f01"));
        QCOMPARE(w.ListSuggest->count(), 10); // f010..f019
        for (int i = 0; i < w.ListSuggest->count(); ++i)
            QVERIFY(w.ListSuggest->item(i)->text().startsWith(QStringLiteral("f01")));
        // A suggestion picked before a late answer: the late one shows nothing.
        QTimer::singleShot(0, &w, [&w] { w.PickSuggestion(QStringLiteral("f011.txt")); });
        w.EditSearch->setText(QStringLiteral("f1"));
        // Picking f011.txt inside the wait closes the list and filters the files to one; the
        // answer for f1 must not open it again.
        QVERIFY(w.ListSuggest->isHidden());
        QCOMPARE(w.LabelCount->text(), QStringLiteral("共1个文件"));
    }

    void mainWindowDiskButtonOpensTheDisk()
    {
        // The ordinary fixture is freed first, so that it does not run beside the one MainFixture
        // brings.
        f.reset();
        MainFixture m;
        // Stored before the main window starts, so the disk has one file when the button opens it.
        m.sql(QStringLiteral("INSERT INTO MSGFile(DID,FLX,UID,MID,SHowFName,FSize,DownNum,ACap) "
                             "VALUES(20001,'YUNCUN',20001,20001,'周报.docx',2048,0,'')"));
        QVERIFY(m.startA());
        auto *button = m.main->findChild<QPushButton *>(QStringLiteral("AlphaPanel4"));
        QVERIFY(button);
        QCOMPARE(button->toolTip(), QStringLiteral("Ostrel"));
        button->click();
        TMYYunCunForm *w = MYYunCunForm();
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("小王的Ostrel"));
        QCOMPARE(w->LabelCount->text(), QStringLiteral("共1个文件"));
        QCOMPARE(w->Rows().first()->FileName, QStringLiteral("周报.docx"));
        // 2048 / 1024 = 2.0, the size of the one file inserted above.
        QCOMPARE(w->LabelCapacity->text(), QStringLiteral("2.0K/2GB"));
        // One window for the run: a second press shows the same one.
        button->click();
        QCOMPARE(MYYunCunForm(), w);
    }
};

QUELBO_TEST_MAIN(TestCloudDiskWindow)
#include "test_clouddiskwindow.moc"
