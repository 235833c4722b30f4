/*
 * Drives service control through the same sc command lines and state queries a caller uses, with a
 * small helper program as the service. Each service is kept as a JSON file under the temporary
 * root, with a pid file that ties it to its process. The tests take one service through its whole
 * life, then check that a pid file alone does not make a service running, that names cannot reach
 * outside the services directory, and which exit codes RunAndWait gives back.
 */
#include "processlist.h"
#include "servicecontrol.h"
#include "testsupport.h"
#include "tsetserverunit.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include "testmain.h"

class TestServices : public QObject
{
    Q_OBJECT
private slots:
    // The states follow Windows numbering: 0 stands for not installed, 1 for stopped and 4 for
    // running. Each command's exit code is checked as well as the state it leaves.
    void installStartQueryStopDelete()
    {
        TempRoot root;
        const QString name = QStringLiteral("ReZedezaZovura");
        const QString marker = root.file(QStringLiteral("started.txt"));
        QCOMPARE(ServiceState({}, name), 0);
        QVERIFY(ServiceNotInstalled({}, name));
        QVERIFY(!ServiceRunning({}, name));
        QCOMPARE(RunAndWait(QStringLiteral("sc stop %1").arg(name), SW_HIDE),
                 int(ServiceControl::ErrorServiceDoesNotExist));

        // The quoted binPath holds the program and its argument. The helper writes its pid to the
        // marker file, and the path query further down gives back the program without the
        // argument.
        const QString create = QStringLiteral("sc create %1 binPath= \"%2 %3\"").arg(name, PLAT_SERVICE_HELPER, marker);
        QCOMPARE(RunAndWait(create, SW_HIDE), 0);
        QVERIFY(QFile::exists(root.file(QStringLiteral("services/ReZedezaZovura.json"))));
        QCOMPARE(ServiceState({}, name), 1);
        QCOMPARE(ServiceBinaryPath({}, name), QStringLiteral(PLAT_SERVICE_HELPER));
        // A second create fails with its own code instead of replacing the entry.
        QCOMPARE(RunAndWait(create, SW_HIDE), int(ServiceControl::ErrorServiceExists));

        QCOMPARE(RunAndWait(QStringLiteral("sc start %1").arg(name), SW_HIDE), 0);
        QVERIFY(ServiceRunning({}, name));
        QCOMPARE(ServiceState(QStringLiteral("."), name), 4);
        QCOMPARE(ServiceState(QStringLiteral("\\\\elsewhere"), name), 0); // no remote machines
        const qint64 pid = ServiceControl::runningPid(name);
        QVERIFY(pid > 0);
        QVERIFY(SameShortPath(GetProcessExePath(pid), QStringLiteral(PLAT_SERVICE_HELPER)));
        // Polled, because the service counts as running as soon as its process exists, which may
        // be before the helper has written the file.
        QTRY_VERIFY(QFile::exists(marker)); // the service program itself is up
        QCOMPARE(RunAndWait(QStringLiteral("sc start %1").arg(name), SW_HIDE),
                 int(ServiceControl::ErrorServiceAlreadyRunning));

        QCOMPARE(RunAndWait(QStringLiteral("sc stop %1").arg(name), SW_HIDE), 0);
        QCOMPARE(ServiceState({}, name), 1);
        // There is no retry here: stop may return only once the process has ended.
        QVERIFY(!ProcessAlive(pid));

        // Even without waiting for a result, the service must be running by the time the call
        // returns.
        QVERIFY(RunNoWait(QStringLiteral("sc start %1").arg(name), SW_HIDE));
        QVERIFY(ServiceRunning({}, name));
        // Taken before the delete, since the name no longer leads to a process afterwards.
        const qint64 pid2 = ServiceControl::runningPid(name);
        QCOMPARE(RunAndWait(QStringLiteral("sc delete %1").arg(name), SW_HIDE), 0); // stops it first
        QCOMPARE(ServiceState({}, name), 0);
        QVERIFY(!ProcessAlive(pid2));
    }

    void staleOrForeignPidIsNotRunning()
    {
        TempRoot root;
        QCOMPARE(ServiceControl::install(QStringLiteral("svc"), QStringLiteral(PLAT_SERVICE_HELPER), {}), 0);
        // A pid file naming a live process of another start time (a reused id) is not the service.
        QFile f(root.file(QStringLiteral("services/svc.pid")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file holds the pid and a start time, here this test's own pid with start time 1.
        // Matching on the pid alone would make the stop below end the test program itself.
        f.write(QByteArray::number(QCoreApplication::applicationPid()) + " 1\n");
        f.close();
        QCOMPARE(ServiceState({}, QStringLiteral("svc")), 1);
        QCOMPARE(ServiceControl::stop(QStringLiteral("svc")), int(ServiceControl::ErrorServiceNotActive));
        QVERIFY(ProcessAlive(QCoreApplication::applicationPid()));
    }

    void namesStayInsideTheRegistry()
    {
        TempRoot root;
        for (const QString &bad :
             {QStringLiteral("../evil"), QStringLiteral("a/b"), QStringLiteral(".hidden"), QString()}) {
            QCOMPARE(ServiceControl::install(bad, QStringLiteral("/bin/true"), {}),
                     int(ServiceControl::ErrorInvalidName));
            QCOMPARE(ServiceState({}, bad), 0);
        }
        // Joined unchecked, "../evil" would lead out of services to evil.json in the root.
        QVERIFY(!QFile::exists(root.file(QStringLiteral("evil.json"))));
        QCOMPARE(QDir(root.file(QStringLiteral("services"))).entryList(QDir::Files).size(), 0);
    }

    void runAndWaitExitCodes()
    {
        // The quotes must keep "exit 7" as one argument; split in two, the shell would run a bare
        // exit and give 0.
        QCOMPARE(RunAndWait(QStringLiteral("sh -c \"exit 7\""), SW_HIDE), 7);
        // A program that cannot be started gives 0, as does an empty command, so 0 does not prove
        // that anything ran.
        QCOMPARE(RunAndWait(QStringLiteral("/no/such/program.exe /Install"), SW_SHOWNORMAL), 0);
        QCOMPARE(RunAndWait(QString(), SW_HIDE), 0);
    }
};

QUELBO_TEST_MAIN(TestServices)
#include "test_services.moc"
