/*
 * Checks that an account has one running client per program: a first start registers under a name
 * made from program and account, and a later one wakes the first and ends. Most cases start the
 * helper program as a real second process and read what it prints, while the re-registration case
 * uses the test process itself as the instance. A window handle is the process id, and restore
 * requests and copied data reach the running instance through it. The tests use different account
 * tags, so that an instance from one is not met by another.
 */
#include "localchannel.h"
#include "processlist.h"
#include "runoncetest.h"
#include "testsupport.h"
#include "windowhandle.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <memory>
#include "testmain.h"

namespace {
// Unique per run so parallel test runs never meet.
QString account(const char *tag)
{
    // With pid 4711 and tag "a" this gives "4711a"; the same tag gives the same account throughout
    // a run.
    return QStringLiteral("%1%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(tag));
}

// One helper process and everything it has printed so far. The constructor only starts it, so a
// test has to wait for "registered" before relying on it.
struct Instance {
    std::unique_ptr<QProcess> p = std::make_unique<QProcess>();
    QByteArray out;
    explicit Instance(const QString &suffix, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(PLAT_INSTANCE_HELPER), {suffix});
    }
    // Closing its input makes the helper leave its event loop normally; it is killed only if it is
    // still there after five seconds. The last wait is needed because a QProcess should not be
    // destroyed while its program runs.
    ~Instance()
    {
        if (p->state() != QProcess::NotRunning) {
            p->closeWriteChannel();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
        }
    }
    // Waits about ten seconds at most, in steps of 100 ms, and stops early if the process has
    // ended. Output is kept between calls, so text printed before this call counts too. The read
    // after the loop picks up what was left when it stopped.
    bool waitFor(const QByteArray &line)
    {
        for (int i = 0; i < 100 && !out.contains(line); ++i) {
            if (!p->waitForReadyRead(100) && p->state() == QProcess::NotRunning)
                break;
            out += p->readAllStandardOutput();
        }
        out += p->readAllStandardOutput();
        return out.contains(line);
    }
};
} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void mappingName()
    {
        // Directory and extension are dropped for both kinds of path separator: C:\shop\Quelbo.exe
        // with account 12345 ends in QuelboMap-12345.
        QCOMPARE(RunMappingName(QStringLiteral("C:\\shop\\Quelbo.exe"), QStringLiteral("12345")),
                 QStringLiteral("FAB678BB-9123-8125-7664-QuelboMap-12345"));
        QCOMPARE(RunMappingName(QStringLiteral("/opt/quelbo/Miravo"), QStringLiteral("7")),
                 QStringLiteral("FAB678BB-9123-8125-7664-MiravoMap-7"));
    }

    void secondStartForSameAccountHandsOver()
    {
        const QString a = account("a"), b = account("b");
        Instance first(a);
        QVERIFY(first.waitFor("registered"));
        // The line reads "registered 4711", so the second field is the handle, with the line end
        // trimmed off.
        const quint32 firstHandle = first.out.split(' ').value(1).trimmed().toUInt();
        QCOMPARE(qint64(firstHandle), first.p->processId());

        Instance second(a);
        QVERIFY(second.p->waitForFinished(10000));
        // The helper ends with 3 only when RegisterRunningInstance reports that another instance
        // took over.
        QCOMPARE(second.p->exitCode(), 3);
        QVERIFY(second.p->readAllStandardOutput().contains("handed-over"));
        // The first helper minimizes its window after registering and prints the state it finds in
        // its handler, so "normal" shows that the window is restored before the handler runs.
        QVERIFY(first.waitFor("restored normal")); // the minimized window came back

        Instance other(b); // another account runs beside it
        QVERIFY(other.waitFor("registered"));

        // Another program's instance is found by its program file and account.
        QVERIFY(ActivateRunningInstance(QStringLiteral(PLAT_INSTANCE_HELPER), a));
        QVERIFY(first.waitFor("restored"));
        QVERIFY(WindowHandle::sendCopyData(firstHandle, 2, QByteArrayLiteral("hello")));
        QVERIFY(first.waitFor("copydata 2 hello"));
    }

    void activatingNothingCreatesNothing()
    {
        const QString name = RunMappingName(QStringLiteral(PLAT_INSTANCE_HELPER), account("none"));
        QVERIFY(!ActivateRunningInstance(QStringLiteral(PLAT_INSTANCE_HELPER), account("none")));
        // Looking for an instance must not leave a socket file that a later start could take for
        // one.
        QVERIFY(!QFile::exists(LocalChannelPath(name)));
        QVERIFY(!WindowHandle::restore(0));
    }

    void crashedInstanceLeavesNothingBehind()
    {
        const QString a = account("c");
        {
            Instance first(a);
            QVERIFY(first.waitFor("registered"));
            // Killed, the helper gets no chance to clean up, so the next start has to see that
            // nobody answers on the old socket and register in its place.
            first.p->kill(); // its socket file stays behind
            first.p->waitForFinished(5000);
        }
        Instance again(a);
        QVERIFY(again.waitFor("registered"));
    }

    void ownRegistrationAndReRegistration()
    {
        QWidget w;
        const quint32 h = WindowHandle::registerWindow(&w);
        QCOMPARE(qint64(h), QCoreApplication::applicationPid());
        int restored = 0;
        WindowHandle::setRestoreHandler([&] { ++restored; });
        // False means that nobody else held the account and this process is now registered; true
        // would mean it was handed over.
        QVERIFY(!RegisterRunningInstance(h, account("x")));
        // Our own instance answers in-process, without blocking on its own channel.
        QVERIFY(ActivateRunningInstance({}, account("x")));
        QCOMPARE(restored, 1);
        // A later login to another account moves the registration.
        QVERIFY(!RegisterRunningInstance(h, account("y")));
        QVERIFY(!ActivateRunningInstance({}, account("x")));
        QVERIFY(ActivateRunningInstance({}, account("y")));
        // Ends the registration while the window handle stays valid, so the failed activation
        // below is due to the closed mapping alone.
        CloseRunMapping();
        QVERIFY(!ActivateRunningInstance({}, account("y")));
        // The handler refers to the local counter, so it is cleared before that goes out of scope.
        WindowHandle::setRestoreHandler({});
        WindowHandle::unregisterWindow();
    }

    // A clerk's client of the same account runs in the user's scope: a client this test program
    // starts is the first one in the program's own scope, it does not hand over to the clerk's.
    void clerksClientLeavesTheTestsAlone()
    {
        QProcessEnvironment user = QProcessEnvironment::systemEnvironment();
        // When set, the variable names the user's own runtime directory; when set but empty, the
        // user had none, so XDG_RUNTIME_DIR is removed rather than set to an empty path.
        if (user.contains(QStringLiteral("QUELBO_TEST_USER_RUNTIME"))) {
            const QString dir = user.value(QStringLiteral("QUELBO_TEST_USER_RUNTIME"));
            if (dir.isEmpty())
                user.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            else
                user.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
        }
        const QString a = account("clerk");
        Instance clerk(a, user);
        // The clerk's client must be registered first, or ours would have nothing to hand over to
        // and the test would prove nothing.
        QVERIFY(clerk.waitFor("registered"));
        Instance ours(a);
        QVERIFY2(ours.waitFor("registered"), ours.out.constData());
        QVERIFY(!clerk.out.contains("restored"));
    }

    void processList()
    {
        const QList<TProcessEntry> all = ProcessList();
        const qint64 me = QCoreApplication::applicationPid();
        auto it = std::find_if(all.begin(), all.end(), [me](const TProcessEntry &e) { return e.Pid == me; });
        QVERIFY(it != all.end());
        QVERIFY(SameShortPath(it->ExePath, QCoreApplication::applicationFilePath()));
        // Even two equal strings do not match when the file does not exist.
        QVERIFY(!SameShortPath(QStringLiteral("/no/such/a"), QStringLiteral("/no/such/a")));

        Instance victim(account("k"));
        QVERIFY(victim.waitFor("registered"));
        // Goes by program file, not by account; this test process runs from another file and must
        // survive.
        KillProcessesByExePath(QStringLiteral(PLAT_INSTANCE_HELPER));
        QVERIFY(victim.p->waitForFinished(5000));
        QVERIFY(ProcessAlive(me));
    }
};

QUELBO_TEST_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
