/*
 * Checks the log class and the debug window. A log keeps up to 1000 lines in memory, newest first,
 * above those loaded from its GBK file. The first unsaved line starts a delay of 3000 ms, after
 * which the file is written, and destroying the log saves what is left. The tests place the file
 * in a temporary root and mostly drive the delay with a fake clock, so both must exist before the
 * log does.
 */
#include "debugmsgunit.h"
#include "debugunit.h"
#include "gbk.h"
#include "testsupport.h"

#include <QFile>
#include <QThread>
#include <optional>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include "testmain.h"

class TestLog : public QObject
{
    Q_OBJECT
private slots:
    void newestFirstBoundedAndSavedLazily()
    {
        TempRoot root;
        FakeClock clock;
        QFile old(root.file("shop.log"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(Gbk::encode(QStringLiteral("旧行\r\n")));
        old.close();

        // The folder and the extension of the program name are dropped: "x/shop.exe" logs to
        // shop.log in the root.
        TMyLogClass log(QStringLiteral("x/shop.exe"));
        QCOMPARE(log.FileName(), root.file("shop.log"));
        for (int i = 0; i < 1005; ++i)
            log.Add(QStringLiteral("line %1").arg(i));
        QCOMPARE(log.Lines().size(), 1000);
        QVERIFY(log.Lines().first().endsWith(QStringLiteral(" line 1004")));
        QVERIFY(log.Lines().first().startsWith(QStringLiteral("2026年12月14日 09:00:00")));
        QVERIFY(log.Lines().last().endsWith(QStringLiteral(" line 5")));

        // One millisecond short of the delay the file must still hold its old content.
        clock.advance(2999);
        QFile f(root.file("shop.log"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(Gbk::decode(f.readAll()), QStringLiteral("旧行\r\n"));
        f.close();
        log.Add(QStringLiteral("late"));
        clock.advance(1); // 3000 ms after the first unsaved line, not after the last
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList saved = Gbk::decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The file is rewritten as a whole and not appended to: it has the same 1000 lines, newest
        // first, and the old one is gone.
        QCOMPARE(saved.size(), 1000);
        QVERIFY(saved.first().endsWith(QStringLiteral(" late")));
    }

    void oldLinesStayBelowNewOnes()
    {
        TempRoot root;
        FakeClock clock;
        {
            TMyLogClass a(QStringLiteral("k.exe"));
            a.Add(QStringLiteral("one"));
            // The delay runs out while the first log still exists, so here the timer saves and not
            // the destructor.
            clock.advance(3000);
        }
        TMyLogClass b(QStringLiteral("k.exe"));
        b.Add(QStringLiteral("two"));
        QCOMPARE(b.Lines().size(), 2);
        QVERIFY(b.Lines().at(1).endsWith(QStringLiteral(" one")));
    }

    void unsavedLinesAreSavedAtTheEnd()
    {
        TempRoot root;
        FakeClock clock;
        {
            TMyLogClass a(QStringLiteral("end.exe"));
            a.Add(QStringLiteral("last words"));
        } // destroyed before the save delay ran out
        QFile f(root.file("end.log"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(Gbk::decode(f.readAll()).contains(QStringLiteral(" last words")));
    }

    // Lines written by worker threads (a web login renewed while a message was sent) start the save
    // on the log's own thread: no timer is started from another thread, and the lines are saved.
    void linesFromAnotherThreadAreSaved_data()
    {
        QTest::addColumn<bool>("fakeClock");
        QTest::newRow("real clock") << false;
        QTest::newRow("fake clock") << true;
    }
    void linesFromAnotherThreadAreSaved()
    {
        QFETCH(bool, fakeClock);
        TempRoot root;
        // Declared before the log so that it outlives it; left empty, the log runs on the real
        // clock.
        std::optional<FakeClock> clock;
        if (fakeClock)
            clock.emplace();
        // Qt prints a warning with the word "thread" when a timer is started from the wrong
        // thread, and does not throw. Collecting the messages is how the test notices.
        const QtMessageWatch watch;
        {
            TMyLogClass log(QStringLiteral("worker.exe"));
            QThread *worker = QThread::create([&log] { log.Add(QStringLiteral("from a worker")); });
            worker->start();
            // The worker holds the log by reference, so it must have ended before the block
            // destroys the log.
            QVERIFY(worker->wait(10000));
            delete worker;
            // Work queued for the log's own thread runs only when that thread handles events, and
            // this has to happen before the fake clock is moved.
            QCoreApplication::processEvents();
            QVERIFY(log.Lines().first().endsWith(QStringLiteral(" from a worker")));
            if (clock)
                clock->advance(TMyLogClass::SaveDelayMs);
        } // a real clock's timer is still running: the end saves
        QCOMPARE(watch.matching(QStringLiteral("thread")), QStringList());
        QFile f(root.file("worker.log"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(Gbk::decode(f.readAll()).contains(QStringLiteral(" from a worker")));
    }

    void debugWindow()
    {
        SetDebugSwitch(false);
        DebugLog(QStringLiteral("hidden"));
        QVERIFY(!DebugForm()->isVisible());
        // The switch silences DebugLog only: adding to the form directly shows it even while the
        // switch is off.
        DebugFormAdd(QStringLiteral("trace"));
        QVERIFY(DebugForm()->isVisible());
        QCOMPARE(DebugForm()->Memo1->toPlainText(), QStringLiteral("trace"));
        DebugForm()->findChild<QToolButton *>()->click();
        QVERIFY(DebugForm()->Memo1->toPlainText().isEmpty());
        QVERIFY(DebugForm()->isVisible());
        DebugForm()->close();
    }
};

QUELBO_TEST_MAIN(TestLog)
#include "test_log.moc"
