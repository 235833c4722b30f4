// The picture queue's keys and order, and the load queue's one-at-a-time hand-over.
#include "msgtasks.h"
#include "testsupport.h"

#include "testmain.h"
#include <QTest>

// Both queues are driven by hand and judged by what they give back. The TTask tests add and remove
// tasks and read keys, count, front entry and timer state. The TThearList test moves a fake clock
// and collects what OnTask receives: nothing comes before Start, the front item stays at the front
// until Done, and a further Start without Done hands the same item out again.
class TestMsgTasks : public QObject
{
    Q_OBJECT

private slots:
    void keys_data()
    {
        QTest::addColumn<QList<int>>("added");
        QTest::addColumn<QList<int>>("keys");
        QTest::newRow("key 0 on an empty queue is 1") << QList<int>{0} << QList<int>{1};
        QTest::newRow("then the last key + 1") << QList<int>{0, 0} << QList<int>{1, 2};
        QTest::newRow("after an explicit key") << QList<int>{7, -3} << QList<int>{7, 8};
        QTest::newRow("same key replaces in place") << QList<int>{5, 9, 5} << QList<int>{5, 9, 5};
    }
    void keys()
    {
        QFETCH(QList<int>, added);
        QFETCH(QList<int>, keys);
        TTask q;
        QList<int> got;
        for (int i = 0; i < added.size(); ++i) {
            TTaskType t;
            // The loop index marks each task, so the test can tell which of two tasks with the
            // same key survived.
            t.UserID = i;
            got << q.Add(added[i], t);
        }
        QCOMPARE(got, keys);
        // A repeated key must not add an entry: keys 5, 9, 5 make a set of two, so Count is 2.
        QCOMPARE(q.Count(), int(QSet<int>(keys.begin(), keys.end()).size()));
        if (added == QList<int>{5, 9, 5}) {
            QCOMPARE(q.FirstKey(), 5);
            QCOMPARE(q.First()->UserID, 2); // the later task, at the earlier place
        }
    }

    void removeOfAMissingKeyKeepsTheTimer()
    {
        FakeClock clock;
        TTask q;
        q.Add(3, TTaskType{});
        q.SetActive(true);
        // Key 4 was never added, so the timer must keep running for task 3; only removing that
        // last task stops it.
        q.Remove(4);
        QVERIFY(q.Active());
        q.Remove(3);
        QVERIFY(!q.Active());
        QCOMPARE(q.Count(), 0);
        QVERIFY(!q.First());
    }

    void closedPanelIsNoLongerReached()
    {
        TTask q;
        auto *panel = new QObject;
        TTaskType t;
        t.Panel = panel;
        const int key = q.Add(TTask::NewKey(), t);
        delete panel;
        // The entry outlives its panel and only the pointer turns null, so code that takes a task
        // from the queue has to test Panel before use.
        QVERIFY(q.Find(key));
        QVERIFY(q.Find(key)->Panel.isNull());
        QVERIFY(TTask::NewKey() != TTask::NewKey());
    }

    void loadQueueWaitsForDone()
    {
        FakeClock clock;
        TThearList list;
        QList<int> handled;
        list.OnTask = [&](const TThearList::Item &item) { handled << *static_cast<int *>(item.get()); };
        for (int i = 1; i <= 3; ++i)
            list.AddItem(std::make_shared<int>(i), false);
        clock.advance(200);
        QVERIFY(handled.isEmpty());
        list.Start();
        clock.advance(50);
        QCOMPARE(handled, QList<int>{1});
        clock.advance(500);
        QCOMPARE(handled, QList<int>{1});
        list.Done();
        clock.advance(50);
        QCOMPARE(handled, (QList<int>{1, 2}));
        // No Done came after item 2, so it is still at the front.
        list.Start(); // the same record again, as after a failed request
        clock.advance(50);
        QCOMPARE(handled, (QList<int>{1, 2, 2}));
        // The first Done drops item 2 and the second drops item 3, which was never handed out
        // because the clock did not move in between.
        list.Done();
        list.Done();
        QCOMPARE(list.Count(), 0);
    }
};

QUELBO_TEST_MAIN(TestMsgTasks)
#include "test_msgtasks.moc"
