/*
 * Checks two task queues against a FakeClock. TSocketTask runs a task at once when idle; tasks
 * added while its callback runs have to wait, a newer one replacing an older one of the same kind,
 * and 10 ms later the last in the list runs and the others are dropped. TSingleTask keeps what it
 * is given and hands out one entry per 5 ms tick, in the order added. Both deliver through OnTask,
 * so the tests log what reaches that callback and compare the log.
 */
#include "sockettask.h"
#include "tasklist.h"
#include "testsupport.h"

#include <QTest>
#include <stdexcept>
#include "testmain.h"

namespace {
// A step of a script: add a task ("K:text"), or let time pass ("+ms").
// Tasks listed in `during` for a text are added while that text's look-up runs, as keystrokes
// arriving inside the look-up's message loop would be.
struct Script {
    QStringList steps;
    QMap<QString, QStringList> during;
};
} // namespace

class TestPlatTasks : public QObject
{
    Q_OBJECT
private slots:
    void coalescing_data()
    {
        QTest::addColumn<QStringList>("steps");
        // duringKey and duringAdds are read in pairs: when the text duringKey[i] runs,
        // duringAdds[i] is added. A key may repeat to add several tasks.
        QTest::addColumn<QStringList>("duringKey");
        QTest::addColumn<QStringList>("duringAdds");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("idle keystrokes run at once, in order")
            << QStringList{"1:a", "+10", "1:ab", "+10", "1:abc", "+10"} << QStringList{} << QStringList{}
            << QStringList{"1:a", "1:ab", "1:abc"};
        // The look-up of a runs at 0 ms and queues b, which bc replaces. Nothing more has run by 9
        // ms, where the mark is logged, and bc runs at 10.
        QTest::newRow("same kind while running: only the newest text runs, 10 ms after")
            << QStringList{"1:a", "+9", "!", "+1"} << QStringList{"a", "a"} << QStringList{"1:b", "1:bc"}
            << QStringList{"1:a", "!", "1:bc"};
        QTest::newRow("two kinds while running: the one added last wins, the other is dropped")
            << QStringList{"1:a", "+10", "+10"} << QStringList{"a", "a"} << QStringList{"2:goods", "3:staff"}
            << QStringList{"1:a", "3:staff"};
        // After the first two additions the list is 2:g, 3:s. The second task of kind 2 takes over
        // the first slot, giving 2:gg, 3:s, so 3:s is still last and runs.
        QTest::newRow("replaced task keeps its place: the last appended kind wins")
            << QStringList{"1:a", "+10"} << QStringList{"a", "a", "a"} << QStringList{"2:g", "3:s", "2:gg"}
            << QStringList{"1:a", "3:s"};
        QTest::newRow("a queued look-up can itself queue more")
            << QStringList{"1:a", "+10", "+10", "+10"} << QStringList{"a", "b"} << QStringList{"1:b", "1:c"}
            << QStringList{"1:a", "1:b", "1:c"};
    }

    void coalescing()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, duringKey);
        QFETCH(QStringList, duringAdds);
        QFETCH(QStringList, expected);
        FakeClock clock;
        QWidget edit;
        TSocketTask q;
        QStringList ran;
        QRect seenRect;
        auto add = [&](const QString &task) {
            const int kind = task.section(':', 0, 0).toInt();
            q.AddTask(&edit, quint8(kind), task.section(':', 1), QRect(1, 2, 3, 4), QStringLiteral("k"));
        };
        // A failed check in here leaves only this lambda, not the test, though Qt Test still
        // records the failure.
        q.OnTask = [&](QWidget *c, quint8 kind, const QString &sql, const QRect &rect, const QString &key) {
            QCOMPARE(c, &edit);
            QCOMPARE(key, QStringLiteral("k"));
            seenRect = rect;
            ran << QStringLiteral("%1:%2").arg(kind).arg(sql);
            QVERIFY(q.Running());
            for (int i = 0; i < duringKey.size(); ++i)
                if (duringKey.at(i) == sql)
                    add(duringAdds.at(i));
        };
        for (const QString &s : steps) {
            if (s == QLatin1String("!"))
                ran << s; // marks the moment in the log
            else if (s.startsWith('+'))
                clock.advance(s.mid(1).toInt());
            else
                add(s);
        }
        QCOMPARE(ran, expected);
        QCOMPARE(seenRect, QRect(1, 2, 3, 4));
        QCOMPARE(q.PendingCount(), 0);
        QVERIFY(!q.Running());
    }

    void unassignedCallbackDropsTasks()
    {
        FakeClock clock;
        TSocketTask q;
        q.AddTask(nullptr, 1, QStringLiteral("x"));
        QCOMPARE(q.PendingCount(), 0);
        QVERIFY(!q.TimerActive());
    }

    void exceptionKeepsQueueWorking()
    {
        FakeClock clock;
        TSocketTask q;
        QStringList ran;
        q.OnTask = [&](QWidget *, quint8, const QString &sql, const QRect &, const QString &) {
            ran << sql;
            if (sql == QLatin1String("bad"))
                throw std::runtime_error("request failed");
        };
        q.AddTask(nullptr, 1, QStringLiteral("bad"));
        // The exception must not come out of AddTask, and the running state must be cleared;
        // otherwise "good" would be queued instead of running at once, and no clock step follows
        // to release it.
        QVERIFY(!q.Running());
        q.AddTask(nullptr, 1, QStringLiteral("good"));
        QCOMPARE(ran, (QStringList{"bad", "good"}));
    }

    void freedControlArrivesAsNull()
    {
        FakeClock clock;
        TSocketTask q;
        // The address 1 is a marker and is not dereferenced. It lets the last check tell a
        // callback that delivered null from one that did not run.
        QWidget *seen = reinterpret_cast<QWidget *>(1);
        bool first = true;
        auto *edit = new QWidget;
        q.OnTask = [&](QWidget *c, quint8, const QString &, const QRect &, const QString &) {
            if (first) {
                first = false;
                q.AddTask(edit, 2, QStringLiteral("later"));
                delete edit; // the form closed while the look-up waited
                return;
            }
            seen = c;
        };
        q.AddTask(nullptr, 1, QStringLiteral("first"));
        clock.advance(10);
        QCOMPARE(seen, nullptr);
    }

    void singleTaskOnePerTick()
    {
        FakeClock clock;
        TSingleTask t;
        QStringList got;
        t.OnTask = [&](const QString &s) { got << s; };
        QVERIFY(!t.TimerActive());
        t.Add(QStringLiteral("a"));
        t.AddInt(42);
        // The first tick falls at 5 ms and gives a, the second at 10 gives 42, and the third at 15
        // finds nothing and stops the timer.
        clock.advance(4);
        QVERIFY(got.isEmpty());
        clock.advance(1);
        QCOMPARE(got, QStringList{"a"});
        clock.advance(5);
        QCOMPARE(got, (QStringList{"a", "42"}));
        clock.advance(5); // empty queue: the timer stops
        QVERIFY(!t.TimerActive());
        t.OnTask = nullptr;
        t.Add(QStringLiteral("dropped"));
        // The tick takes the entry off the list even with no callback to receive it.
        clock.advance(5);
        QVERIFY(t.List.isEmpty());
    }
};

QUELBO_TEST_MAIN(TestPlatTasks)
#include "test_plat_tasks.moc"
