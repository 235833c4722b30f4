// The link with the business client against a partner program on the shared record codec: the
// button that starts it (no password among its arguments, the password over the channel), a
// start by the partner without a password, and what cdOpenDisk hands to the cloud disk.
#include "dialogs.h"
#include "mainfixture.h"
#include "partnerrec.h"
#include "testmain.h"
#include "zksetunit.h"

#include "windowhandle.h"
#include "zkpartner.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <csignal>
#include <unistd.h>

namespace {
// The partner program under the test's control: its output lines as they come.
struct Partner {
    QProcess p;
    // Collects each complete line read so far and drops none, so saw() also finds a line that came
    // in before it was called.
    QStringList lines;
    // The password travels in the environment, not in the arguments. PARTNER_LOG is dropped
    // because image1StartsPartnerWithoutPasswordOnce() sets it for the whole test process, and
    // this helper would inherit it.
    explicit Partner(const QStringList &args, const QString &password = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PARTNER_LOG"));
        if (!password.isEmpty())
            env.insert(QStringLiteral("PARTNER_PASSWORD"), password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PARTNER_HELPER), QStringList{QStringLiteral("--stdin")} + args);
    }
    // Closing the write channel gives the helper end of input, its cue to leave. If it still runs
    // after five seconds it is killed, and the short second wait lets QProcess collect it before
    // its own destructor runs.
    ~Partner()
    {
        p.closeWriteChannel();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(1000);
        }
    }
    // Takes only whole lines: a half-written one stays in the process buffer until a later call.
    // chopped(1) cuts the newline that readLine() keeps.
    void read()
    {
        while (p.canReadLine())
            lines << QString::fromUtf8(p.readLine()).chopped(1);
    }
    // Reads new output before each look, so a line that arrives during the wait is noticed. The
    // whole line must match, trailing blanks included.
    bool saw(const QString &line)
    {
        return MainFixture::pump([&] {
            read();
            return lines.contains(line);
        });
    }
    // Waits for the helper's "registered N" line. The prefix is 11 characters long, so "registered
    // 4711" gives 4711. Zero doubles as "not seen yet", which is why callers check the result
    // against 0 before they use it.
    quint32 handle()
    {
        quint32 h = 0;
        MainFixture::pump([&] {
            read();
            for (const QString &l : lines)
                if (l.startsWith(QLatin1String("registered ")))
                    h = l.mid(11).toUInt();
            return h != 0;
        });
        return h;
    }
    // Writes one command line to the helper. The text is filled in last, so a percent sign in it
    // is not taken for a placeholder; it must hold no newline, since that ends the command.
    void send(quint32 to, quint8 cmd, const QString &text)
    {
        p.write(QStringLiteral("send %1 %2 %3\n").arg(to).arg(cmd).arg(text).toUtf8());
    }
};

// A file that can't be opened yields an empty list, so a test can poll for the log before the
// partner has created it.
QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
} // namespace

// The tests share process-wide state: PartnerWnd, LoginPassword, LoginAccountNo and the registered
// window handle. Each test that gets a partner sets PartnerWnd back to 0 at its end, so that the
// next one doesn't start with a partner that is gone.
class TestZkPartner : public QObject
{
    Q_OBJECT
private slots:
    void recordCutsOnCharacterBoundary();
    void commandLine();
    void image1StartsPartnerWithoutPasswordOnce();
    void startedWithoutPasswordLogsInOnPartnerPassword();
    void passwordOnlyToOwnPartner();
    void settingsPasswordReachesPartner();
};

void TestZkPartner::recordCutsOnCharacterBoundary()
{
    // 200 two-byte characters: 127 of them fit; no half character is sent.
    const TCopyDataRec rec = ParseCopyDataBlock(BuildCopyDataBlock(cdPassword, QString(200, QChar(0x5BC6))));
    QCOMPARE(rec.Cmd, quint8(cdPassword));
    QCOMPARE(rec.Text, QString(127, QChar(0x5BC6)));
    // The single-byte "a" shifts the pairs by one: 1 + 127 * 2 = 255 bytes, so 128 characters
    // survive. Without it 127 characters take 254 bytes, and the byte left over can't hold half of
    // the next one.
    const QString mixed = QStringLiteral("a") + QString(200, QChar(0x5BC6));
    QCOMPARE(ParseCopyDataBlock(BuildCopyDataBlock(cdTest, mixed)).Text, mixed.left(128));
    // A block of a single byte is far shorter than a full record and must still parse, to an empty
    // text.
    QCOMPARE(ParseCopyDataBlock(QByteArray(1, '\x02')).Text, QString());
}

void TestZkPartner::commandLine()
{
    // The first entry is the program name, and the three after it are window, account and
    // password. An unreadable window becomes 0 but still counts as arguments; an unreadable
    // account only clears the numeric flag. Lists of three or five entries don't count as a
    // partner start.
    struct Case {
        QStringList args;
        bool has;
        quint32 wnd;
        bool numeric;
    } cases[] = {
        {{"Miravo", "77", "20001", ""}, true, 77, true},
        {{"Miravo", "x", "20001", "pw"}, true, 0, true},
        {{"Miravo", "77", "abc", ""}, true, 77, false},
        {{"Miravo", "77", "20001"}, false, 0, false},
        {{"Miravo", "--screenshot", "77", "20001"}, false, 0, false},
    };
    for (const Case &c : cases) {
        const TPartnerArgs a = ParsePartnerArgs(c.args);
        QCOMPARE(a.HasArguments, c.has);
        QCOMPARE(a.PartnerWnd, c.wnd);
        QCOMPARE(a.AccountIsNumber, c.numeric);
    }
    // The empty third argument has to stay: with the program name in front it makes up the four
    // entries that ParsePartnerArgs() accepts.
    QCOMPARE(PartnerArguments(5, 20001), (QStringList{"5", "20001", QString()}));

    // A non-numeric account: no partner, no start record.
    TZkLoginForm login;
    TZkMainForm main(&login, std::make_unique<NoTray>());
    PartnerWnd = 0;
    main.ReadPartnerCommandLine({"Miravo", "77", "abc", "pw"});
    QCOMPARE(PartnerWnd, 0u);
    QVERIFY(main.Start.Account.isEmpty());
    // Window 0 doesn't prevent the start record as long as the account is a number. The password
    // is given here, so none is expected over the channel.
    main.ReadPartnerCommandLine({"Miravo", "0", "20001", "pw"});
    QCOMPARE(main.Start.Account, QStringLiteral("20001"));
    QCOMPARE(main.Start.Password, QStringLiteral("pw"));
    QVERIFY(!main.Start.PasswordFollows);
}

void TestZkPartner::image1StartsPartnerWithoutPasswordOnce()
{
    MainFixture f;
    TempRoot root;
    const QString log = root.file(QStringLiteral("partner.log"));
    // The partner started by the button inherits this variable, so it must be set before the
    // click. The test holds no QProcess for that partner and sees its doings only through the log
    // file.
    qputenv("PARTNER_LOG", log.toLocal8Bit());
    TZkLoginForm login;
    TZkMainForm main(&login, std::make_unique<NoTray>());
    // An account of its own, so that runs beside this one do not meet.
    const qint64 account = 900000 + getpid() % 90000;
    // Process id 123456, for example, gives account 900000 + 33456 = 933456; the range ends at
    // 989999.
    LoginAccountNo = account;
    LoginPassword = QStringLiteral("pw-123456");

    // Nothing was created under this name in the fresh folder, so the start fails and
    // StartedPartner must stay 0.
    main.PartnerProgram = root.file(QStringLiteral("Quelbo"));
    main.Image1->click();
    QCOMPARE(main.StartedPartner, 0u);

    main.PartnerProgram = QStringLiteral(PARTNER_HELPER);
    main.Image1->click();
    const quint32 own = WindowHandle::ownHandle();
    QVERIFY(own != 0);
    QVERIFY(main.StartedPartner != 0);
    // Nothing follows the last bar: the password argument is empty.
    const QString args = QStringLiteral("args %1|%2|").arg(own).arg(account);
    // Its cdRequest is answered with cdTest and then the password.
    const QString test = QStringLiteral("rec %1 8 ").arg(own);
    const QString pass = QStringLiteral("rec %1 2 pw-123456").arg(own);
    // The password is the later of the two answers, so once it is in the log the cdTest line can
    // be checked without another wait.
    QVERIFY(MainFixture::pump([&] { return fileLines(log).contains(pass); }));
    QStringList lines = fileLines(log);
    QCOMPARE(lines.first(), args);
    // indexOf() gives -1 for a missing line, which would pass the order check alone; hence the
    // test for >= 0.
    QVERIFY(lines.indexOf(test) >= 0 && lines.indexOf(test) < lines.indexOf(pass));
    QCOMPARE(PartnerWnd, main.StartedPartner);

    // While it runs, the button brings it forward and starts nothing.
    const quint32 first = main.StartedPartner;
    main.Image1->click();
    QVERIFY(MainFixture::pump([&] { return fileLines(log).contains(QStringLiteral("restored")); }));
    QCOMPARE(main.StartedPartner, first);
    // A second start would show up only after a moment, so the count waits long enough for another
    // "args" line to be written.
    MainFixture::idle(200);
    int starts = 0;
    for (const QString &l : fileLines(log))
        starts += l.startsWith(QLatin1String("args ")) ? 1 : 0;
    QCOMPARE(starts, 1);
    ::kill(pid_t(first), SIGTERM);
    // The variable belongs to the whole process and would reach helpers started later.
    qunsetenv("PARTNER_LOG");
    PartnerWnd = 0;
}

// The partner runs first because its handle goes into the messenger's arguments. The password
// there is empty, so the login can finish only after the helper has answered the messenger's
// request with PARTNER_PASSWORD.
void TestZkPartner::startedWithoutPasswordLogsInOnPartnerPassword()
{
    MainFixture f;
    QVERIFY(f.started);
    Partner partner({}, QStringLiteral("123456"));
    const quint32 h = partner.handle();
    QVERIFY(h != 0);

    f.login = std::make_unique<TZkLoginForm>();
    f.main = std::make_unique<TZkMainForm>(f.login.get(), std::make_unique<NoTray>());
    // Set before show(), since start-up reads the arguments from this list.
    f.main->Arguments = {QStringLiteral("Miravo"), QString::number(h), QStringLiteral("20001"), QString()};
    // Registered before show() because the login form is modal. The handler keeps events running
    // until DoneResult leaves its negative starting value, then hands that value back as the
    // dialog's result.
    f.script.expectForm(QStringLiteral("Miravo1.0"), [](QDialog *d) {
        auto *form = static_cast<TZkLoginForm *>(d);
        MessengerFixture::waitFor([form] { return form->DoneResult >= 0; });
        return form->DoneResult;
    });
    f.main->show();
    // On a timeout the state of both sides is printed first, as the bare failure would not tell
    // which step of the exchange was missing.
    if (!MainFixture::pump([&] { return f.main->StartupDone; })) {
        partner.read();
        qWarning() << partner.lines << f.main->WaitingForPartnerPassword << f.main->Start.PasswordFollows
                   << f.login->Session->AutoLogin << f.login->Session->LoggedIn << f.login->EditPassWord->text()
                   << f.login->isVisible() << f.login->TransPanelOK->isEnabled() << f.script.seen() << LoginPassword;
        QFAIL("no start-up");
    }
    const quint32 own = WindowHandle::ownHandle();
    QVERIFY(partner.saw(QStringLiteral("rec %1 0 请求Quelbo相关信息").arg(own)));
    QCOMPARE(f.login->EditPassWord->text(), QStringLiteral("123456"));
    QCOMPARE(qint64(f.login->Session->OwnUID), qint64(20001));
    QVERIFY(!f.main->WaitingForPartnerPassword);

    // Only an existing regular file reaches the cloud disk.
    TempRoot root;
    QDir(root.path()).mkpath(QStringLiteral("folder"));
    const QString file = root.file(QStringLiteral("up.txt"));
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    QStringList opened;
    // The hook outlives this test while the lambda refers to a local list, so it is set back to
    // nullptr below.
    OpenCloudDiskProc() = [&opened](const QString &p) { opened << p; };
    // The two paths to be refused go first. When the good file shows up as opened, they have had
    // their turn, and a list with just that file proves they were passed over.
    partner.send(own, cdOpenDisk, root.file(QStringLiteral("folder")));
    partner.send(own, cdOpenDisk, root.file(QStringLiteral("missing.txt")));
    partner.send(own, cdOpenDisk, file);
    QVERIFY(MainFixture::pump([&] { return !opened.isEmpty(); }));
    QCOMPARE(opened, QStringList{file});
    OpenCloudDiskProc() = nullptr;

    // A later cdPassword is not taken again.
    partner.send(own, cdPassword, QStringLiteral("other"));
    QVERIFY(partner.saw(QStringLiteral("sent")));
    // Nothing signals that a record was ignored, so the test allows some time for a wrong change
    // to show.
    MainFixture::idle(200);
    QCOMPARE(f.login->EditPassWord->text(), QStringLiteral("123456"));

    PartnerWnd = 0;
}

// This partner announces itself: it was not started by the button, nor does its handle come from
// the command line.
void TestZkPartner::passwordOnlyToOwnPartner()
{
    MainFixture f;
    Partner stranger({});
    const quint32 h = stranger.handle();
    QVERIFY(h != 0);
    TZkLoginForm login;
    TZkMainForm main(&login, std::make_unique<NoTray>());
    // The form is never shown here, so the test registers its window itself to get a handle the
    // stranger can send to.
    const quint32 own = WindowHandle::registerWindow(&main);
    LoginPassword = QStringLiteral("secret");
    // A stranger's cdRequest makes it the partner and gets cdTest, never the password.
    stranger.send(own, cdRequest, QStringLiteral("请求Quelbo相关信息"));
    QVERIFY(stranger.saw(QStringLiteral("rec %1 8 ").arg(own)));
    QCOMPARE(PartnerWnd, h);
    // PartnerWnd already holds the stranger's handle, so the password is held back because of who
    // the partner is, not because there is none.
    main.SendPasswordToPartner();
    MainFixture::idle(200);
    stranger.read();
    for (const QString &l : stranger.lines)
        QVERIFY2(!l.contains(QLatin1String("secret")), qPrintable(l));
    // Nor does its cdPassword change ours.
    stranger.send(own, cdPassword, QStringLiteral("taken"));
    QVERIFY(stranger.saw(QStringLiteral("sent")));
    MainFixture::idle(200);
    QCOMPARE(LoginPassword, QStringLiteral("secret"));
    PartnerWnd = 0;
}

// Logs in as the test above does, so that a session and a partner from the command line exist,
// then changes the password on the settings form.
void TestZkPartner::settingsPasswordReachesPartner()
{
    MainFixture f;
    QVERIFY(f.started);
    Partner partner({}, QStringLiteral("123456"));
    const quint32 h = partner.handle();
    QVERIFY(h != 0);
    f.login = std::make_unique<TZkLoginForm>();
    f.main = std::make_unique<TZkMainForm>(f.login.get(), std::make_unique<NoTray>());
    f.main->Arguments = {QStringLiteral("Miravo"), QString::number(h), QStringLiteral("20001"), QString()};
    f.script.expectForm(QStringLiteral("Miravo1.0"), [](QDialog *d) {
        auto *form = static_cast<TZkLoginForm *>(d);
        MessengerFixture::waitFor([form] { return form->DoneResult >= 0; });
        return form->DoneResult;
    });
    f.main->show();
    QVERIFY(MainFixture::pump([&] { return f.main->StartupDone; }));
    const quint32 own = WindowHandle::ownHandle();

    // A password changed in the settings goes to the partner that started us.
    f.main->TransPanelSZClick();
    TZkSetForm *set = f.main->SetForm;
    set->ShowPage(3);
    // The first field takes the password in force, the one the helper supplied at login; the other
    // two take the new one twice.
    set->LabeledEdit4->setText(QStringLiteral("123456"));
    set->LabeledEdit5->setText(QStringLiteral("n3w"));
    set->LabeledEdit6->setText(QStringLiteral("n3w"));
    // The answer is queued before the click, because the message box opens while the click is
    // still being handled.
    f.script.expect(QStringLiteral("密码修改完成!"), Dialogs::IdOk);
    set->SpeedButton5->click();
    QVERIFY(partner.saw(QStringLiteral("rec %1 %2 n3w").arg(own).arg(int(cdPassword))));
    // Shows that the success message really appeared, not just that the record was sent.
    QVERIFY(f.script.allUsed());
    PartnerWnd = 0;
}

QUELBO_TEST_MAIN(TestZkPartner)
#include "test_zkpartner.moc"
