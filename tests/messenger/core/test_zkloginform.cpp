// The login dialog driven headlessly against the stand-ins: logging in and what is remembered,
// the own head, refused input, a second login of the account, wrong passwords, and a database
// that cannot be created.
#include "messengerfixture.h"
#include "runoncetest.h"
#include "sessionstartup.h"
#include "shapform.h"
#include "windowhandle.h"

#include "testmain.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// The dialog's modal run: clicks OK once the server is ready and returns how the dialog closed.
int clickOkAndWait(QDialog *d)
{
    auto *form = static_cast<TZkLoginForm *>(d);
    // The OK panel is off until the server is ready, and a click before that would do nothing. If
    // it does not turn on in time, -1 is returned and the modal run ends without a login.
    if (!MessengerFixture::waitFor([form] { return form->TransPanelOK->isEnabled(); }))
        return -1;
    form->TransPanelOK->click();
    // DoneResult is -1 while the dialog is open and takes the dialog's result when it finishes, so
    // 0 (rejected) ends the wait as well. After a timeout the -1 is returned as it is.
    MessengerFixture::waitFor([form] { return form->DoneResult >= 0; });
    return form->DoneResult;
}

// The modal run of an automatic login: nothing to click, the dialog closes by itself.
int waitForAutoLogin(QDialog *d)
{
    auto *form = static_cast<TZkLoginForm *>(d);
    // No OK click is made here. If the login fails to start, the wait runs out and -1 is returned.
    MessengerFixture::waitFor([form] { return form->DoneResult >= 0; });
    return form->DoneResult;
}

// Looks through the dialog's own SQLite connection, so it sees the same database as the form, even
// one in memory. The name is bound as a value, and a query that fails counts as "no such table".
bool tableExists(const TLocalDb &db, const QString &name)
{
    QSqlQuery q(QSqlDatabase::database(db.ConnectionName()));
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name=?"));
    q.addBindValue(name);
    return q.exec() && q.next() && q.value(0).toInt() == 1;
}

} // namespace

// Every test builds its own installation folder, mostly through MessengerFixture, so accounts
// remembered in one do not show up in another. Logins run either through RunSessionStartup, where
// a DialogScript handler plays the modal dialog, or by calling FormShow and clicking OK directly.
// In both cases the script's expectations must be registered before the step that opens the dialog
// or message.
class TestZkLoginForm : public QObject
{
    Q_OBJECT

private slots:
    void loginRemembersTheAccount()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        DialogScript script;
        // Registered before RunSessionStartup, which does not return until the modal dialog has
        // closed.
        script.expectForm(QStringLiteral("Miravo1.0"), clickOkAndWait);
        TZkLoginForm form;
        form.CombBoxEditUseID->SetText(QStringLiteral("10002"));
        form.EditPassWord->setText(QStringLiteral("123456"));
        form.QorCheckBoxJZMM->setChecked(true);
        QVERIFY(RunSessionStartup(form));
        QCOMPARE(ZkNetConst::MyNickName, QStringLiteral("王小明"));
        QCOMPARE(form.Session->OwnUID, 10002);
        QVERIFY(form.Session->MainReady);
        QVERIFY(!WebNotVerified);
        const std::optional<TLoginUserRow> row = form.Db.User(10002);
        QVERIFY(row);
        QCOMPARE(row->MC, QStringLiteral("王小明"));
        // The stored form has a fixed length of 98, whatever the password's own length; six
        // characters are behind it here. It can be turned back into the text, as the next check
        // does.
        QCOMPARE(row->MM.size(), 98);
        QCOMPARE(TLocalDb::UnscramblePassword(row->MM), QStringLiteral("123456"));
        // Tables named after the account are created by the login, so each account of one
        // installation has its own friends and groups.
        QVERIFY(tableExists(form.Db, QStringLiteral("Frend10002")));
        QVERIFY(tableExists(form.Db, QStringLiteral("MyQun10002")));
        // The file holding remembered passwords is the user's only.
        const QFile::Permissions p = QFile::permissions(f.root.file(QStringLiteral("Dat/UserInfo.mdb")));
        QVERIFY(!(p & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));
        QVERIFY(script.allUsed());

        // A second dialog of the same installation shows the account remembered.
        TZkLoginForm again;
        QCOMPARE(again.CombBoxEditUseID->Text(), QStringLiteral("10002"));
        QCOMPARE(again.EditPassWord->text(), QStringLiteral("123456"));
        QVERIFY(again.QorCheckBoxJZMM->isChecked());
        // The menu is built from the database on request. It holds one row, with the same
        // "number(name)" caption as the messenger's other account rows.
        again.LoadUserMenu();
        QCOMPARE(again.PopupMenuUSLIST->actions().size(), 1);
        QCOMPARE(again.PopupMenuUSLIST->actions().first()->text(), QStringLiteral("10002(王小明)"));
        form.Session->Logout();
    }

    void ownHeadIsFetchedOnceAndThenCurrent()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        DialogScript script;
        script.expectForm(QStringLiteral("Miravo1.0"), waitForAutoLogin);
        {
            TZkLoginForm form;
            // The spy is attached before the login starts, so an answer that arrives during the
            // startup is not missed.
            QSignalSpy pics(form.Session, &TZkSession::ONSendPic);
            QVERIFY(RunSessionStartup(form, {QStringLiteral("10001"), QStringLiteral("123456")}));
            QVERIFY(pics.wait(5000));
            QCOMPARE(pics.first().first().value<TPicMsg>().UserID, 10001);
            QVERIFY(!pics.first().first().value<TPicMsg>().Data.isEmpty());
            QImage head;
            // The signal may come before the head is stored, so the database is polled.
            QTRY_VERIFY(form.Db.GetHead(head, TLocalDb::KindAccount, 80, 10001));
            QCOMPARE(head.size(), QSize(80, 80));
            // The CRC kept beside the head is what the second login below sends along; 0 is the
            // default returned when there is none.
            QVERIFY(form.Db.LookupInt(TLocalDb::KindAccount, QStringLiteral("CRC"), 10001, 0) != 0);
            // The finished request must have left the shared task queue.
            QCOMPARE(PicTasks().Count(), 0);
            form.Session->Logout();
        }
        f.servers->session().stop();
        QVERIFY(f.servers->session().start());
        // The endpoints are set again after the restart, so the second form connects to the server
        // as it now runs.
        f.pointAtServers();
        script.expectForm(QStringLiteral("Miravo1.0"), waitForAutoLogin);
        // A new form on the same folder: the first one went out of scope above, and its stored
        // head and CRC are found again on disk.
        TZkLoginForm form;
        QSignalSpy pics(form.Session, &TZkSession::ONSendPic);
        QVERIFY(RunSessionStartup(form, {QStringLiteral("10001"), QStringLiteral("123456")}));
        QVERIFY(pics.wait(5000));
        QCOMPARE(pics.first().first().value<TPicMsg>().UserID, 10001);
        // The stored CRC went with the request: nothing new to send.
        QVERIFY(pics.first().first().value<TPicMsg>().Data.isEmpty());
        form.Session->Logout();
    }

    void refusedAccounts_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "请输入帐号";
        QTest::newRow("letters") << "abc"
                                 << "帐号只能是数字";
        QTest::newRow("injected text") << "1 OR 1=1"
                                       << "帐号只能是数字";
        // All digits, but above 4294967295, the largest number 32 bits can hold. It must be
        // refused, not cut down to some other account.
        QTest::newRow("beyond 32 bits") << "99999999999"
                                        << "帐号只能是数字";
    }
    void refusedAccounts()
    {
        QFETCH(QString, account);
        QFETCH(QString, message);
        MessengerFixture f;
        DialogScript script;
        script.expect(message, Dialogs::IdOk);
        TZkLoginForm form;
        // FormShow is called directly, which starts the connection without a visible window or a
        // modal run.
        form.FormShow();
        QTRY_VERIFY(form.TransPanelOK->isEnabled());
        form.CombBoxEditUseID->SetText(account);
        form.EditPassWord->setText(QStringLiteral("123456"));
        form.TransPanelOK->click();
        QVERIFY(script.allUsed());
        // Gives a login that was started by mistake time to show itself; without the pause the
        // checks below would pass before it could.
        QTest::qWait(200);
        // A refused account leaves the dialog open for another try, so there is no result yet.
        QCOMPARE(form.DoneResult, -1);
        QCOMPARE(form.Session->OwnUID, 0);
        QVERIFY(LoginAccount.isEmpty());
    }

    void accountRunningElsewhereIsBroughtForward()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        QWidget other;
        WindowHandle::registerWindow(&other);
        // The test process plays the other copy: it registers its own window for the account.
        // False means that nobody had registered it before.
        QVERIFY(!RegisterRunningInstance(WindowHandle::ownHandle(), QStringLiteral("10003")));
        DialogScript script;
        script.expect(QStringLiteral("您已登录了 10003 ,不能重复登录!"), Dialogs::IdOk);
        TZkLoginForm form;
        form.FormShow();
        QTRY_VERIFY(form.TransPanelOK->isEnabled());
        form.CombBoxEditUseID->SetText(QStringLiteral("10003"));
        form.EditPassWord->setText(QStringLiteral("123456"));
        form.TransPanelOK->click();
        QVERIFY(script.allUsed());
        QTest::qWait(200);
        // The check for a running copy comes before the login is sent, so the server has not seen
        // the account at all.
        QCOMPARE(f.servers->session().onlineCount(10003), 0);
        // The registration outlives this function unless it is closed, and other tests use the
        // same account in this process.
        CloseRunMapping();
        WindowHandle::unregisterWindow();
    }

    // Started with an account and password (the partner program's way) while another copy runs
    // that account: the automatic login is refused as the OK button's is, and nothing logs in.
    void automaticLoginOfARunningAccountIsRefused()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        QWidget other;
        WindowHandle::registerWindow(&other);
        QVERIFY(!RegisterRunningInstance(WindowHandle::ownHandle(), QStringLiteral("10003")));
        DialogScript script;
        script.expect(QStringLiteral("您已登录了 10003 ,不能重复登录!"), Dialogs::IdOk);
        bool told = false;
        script.expectForm(QStringLiteral("Miravo1.0"), [&](QDialog *d) {
            auto *form = static_cast<TZkLoginForm *>(d);
            MessengerFixture::waitFor([&] { return form->TransPanelOK->isEnabled(); });
            // Ends as soon as the message has been shown or the dialog has closed, and after 1000
            // ms at the latest, so a missing message fails the test instead of hanging it.
            MessengerFixture::waitFor([&] { return script.allUsed() || form->DoneResult >= 0; }, 1000);
            told = script.allUsed();
            // The refusal leaves the dialog open. The handler then answers "rejected" itself,
            // otherwise the modal run would have no result and RunSessionStartup could not return
            // false.
            return form->DoneResult >= 0 ? form->DoneResult : int(QDialog::Rejected);
        });
        TZkLoginForm form;
        QVERIFY(!RunSessionStartup(form, {QStringLiteral("10003"), QStringLiteral("123456")}));
        QVERIFY(told);
        QCOMPARE(f.servers->session().onlineCount(10003), 0);
        QCOMPARE(form.Session->OwnUID, 0);
        CloseRunMapping();
        WindowHandle::unregisterWindow();
    }

    void keysMoveBetweenTheBoxes()
    {
        MessengerFixture f;
        TZkLoginForm form;
        form.show();
        // Keyboard focus needs an exposed window, so this test shows the form where others only
        // call FormShow.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.EditPassWord->setFocus();
        // Up in the password box goes back to the account box, and Return in the account box goes
        // on to the password.
        QTest::keyClick(form.EditPassWord, Qt::Key_Up);
        QTRY_VERIFY(form.CombBoxEditUseID->Edit->hasFocus());
        QTest::keyClick(form.CombBoxEditUseID->Edit, Qt::Key_Return);
        QTRY_VERIFY(form.EditPassWord->hasFocus());
        form.hide();
    }

    void splashWithAndWithoutAnimation()
    {
        TempRoot root;
        QPixmap background(405, 284);
        background.fill(Qt::darkCyan);
        {
            TShapForm plain(background);
            // The folder is still empty, so there is no animation file and the splash is the bare
            // background at its own size.
            QVERIFY(!plain.Animation);
            QCOMPARE(plain.size(), QSize(405, 284));
        }
        QDir().mkpath(root.file(QStringLiteral("Drv")));
        QFile gif(root.file(QStringLiteral("Drv/RotationWait.dll")));
        QVERIFY(gif.open(QIODevice::WriteOnly));
        // A 1 x 1 GIF.
        gif.write(QByteArray::fromHex(
            "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b"));
        // Closed before the splash is created, so that the whole picture is on disk when it is
        // read.
        gif.close();
        TShapForm animated(background);
        QVERIFY(animated.Animation);
        // The 32 px animation is centred with integer division: (405 - 32) / 2 = 186 and (284 -
        // 32) / 2 = 126.
        QCOMPARE(animated.Image2->geometry(), QRect(186, 126, 32, 32));
    }

    void secondLogin_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("继续") << int(Dialogs::IdOk);
        QTest::newRow("取消") << int(Dialogs::IdCancel);
    }
    void secondLogin()
    {
        QFETCH(int, answer);
        MessengerFixture f;
        QVERIFY(f.started);
        DialogScript script;
        script.expectForm(QStringLiteral("Miravo1.0"), waitForAutoLogin);
        TZkLoginForm first;
        QVERIFY(RunSessionStartup(first, {QStringLiteral("10002"), QStringLiteral("123456")}));
        // Installed after the first login has finished. From here on the test can jump past the
        // re-login delay instead of waiting for it.
        FakeClock clock;
        script.expect(QStringLiteral("用户已在别处登录"), answer);
        // The message about being forced offline reaches the first session only if the second one
        // goes ahead. After a cancel it is not expected, and an expectation left over would fail
        // the allUsed check.
        if (answer == Dialogs::IdOk)
            script.expect(QStringLiteral("您的帐号已在别处登录,您被迫下线!"), Dialogs::IdOk);
        TZkLoginForm second;
        second.CombBoxEditUseID->SetText(QStringLiteral("10002"));
        second.FormShow();
        second.EditPassWord->setText(QStringLiteral("123456"));
        QTRY_VERIFY(second.TransPanelOK->isEnabled());
        second.TransPanelOK->click();
        if (answer == Dialogs::IdOk) {
            QTRY_COMPARE(second.DoneResult, int(QDialog::Accepted));
            QTRY_VERIFY(first.Session->Kicked);
            QTRY_VERIFY(!first.Session->Connected());
            // Twice the delay passes on the clock, then real time is given for network traffic. A
            // session that was forced off must not log in again, or the two copies would keep
            // pushing each other out.
            clock.advance(TZkSession::ReLoginMs * 2);
            QTest::qWait(200);
            QVERIFY(!first.Session->Connected());
            QVERIFY(!first.Session->TimerReLogin->isActive());
        } else {
            QTRY_VERIFY(script.allUsed());
            QTest::qWait(200);
            // Cancelling keeps the second dialog open without a result, and the first session
            // stays connected.
            QCOMPARE(second.DoneResult, -1);
            QVERIFY(first.Session->Connected());
            QVERIFY(!first.Session->Kicked);
        }
        QTRY_VERIFY(script.allUsed());
        // Whichever way the question is answered, the account ends up online exactly once.
        QTRY_COMPARE(f.servers->session().onlineCount(10002), 1);
    }

    void wrongPasswordThreeTimes()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        DialogScript script;
        script.expect(QStringLiteral("帐号或密码错误,请重输!"), Dialogs::IdOk);
        script.expect(QStringLiteral("帐号或密码错误,请重输!"), Dialogs::IdOk);
        // The third message differs from the first two, so the expectations also fix the order in
        // which they come.
        script.expect(QStringLiteral("帐号或密码错误超过三次!"), Dialogs::IdOk);
        TZkLoginForm form;
        form.FormShow();
        QTRY_VERIFY(form.TransPanelOK->isEnabled());
        form.CombBoxEditUseID->SetText(QStringLiteral("10003"));
        form.EditPassWord->setText(QStringLiteral("wrong"));
        for (int i = 1; i <= 3; ++i) {
            form.TransPanelOK->click();
            // The answer comes from the server, so each round waits for its message before the
            // next click. Clicking on at once could count an attempt that has not been answered
            // yet.
            QTRY_COMPARE(script.seen().size(), i);
        }
        // After the third failure the dialog closes as rejected; after the first two it takes a
        // further click.
        QCOMPARE(form.DoneResult, int(QDialog::Rejected));
        QVERIFY(script.allUsed());
    }

    void rememberedAccountsFollowTheTyping()
    {
        MessengerFixture f;
        {
            // The accounts are written through a separate database object whose scope ends before
            // the form opens the same file.
            TLocalDb db;
            QCOMPARE(db.Open(f.root.file(QStringLiteral("Dat/UserInfo.mdb"))), TLocalDb::Opened);
            // Saved with the remember flag off: the password given here must not come back when
            // the account is shown.
            db.SaveLoginUser(10001, QStringLiteral("店主"), QStringLiteral("secret"), false);
            db.SaveLoginUser(10003, QStringLiteral("李丽"), QStringLiteral("123456"), true);
            // Saved last, this account is the most recent one. A stored 0 is what ticks the hide
            // box and ends up in MyHideLog.
            db.SetHideLog(10003, 0);
        }
        TZkLoginForm form;
        // The most recent account is shown at start.
        QCOMPARE(form.CombBoxEditUseID->Text(), QStringLiteral("10003"));
        QVERIFY(form.QorCheckBoxHide->isChecked());
        QCOMPARE(ZkNetConst::MyHideLog, quint8(0));
        // Not remembered: 98 digits that give the empty password, the box unticked.
        // Typing goes into the focused box, where the hint gives way.
        form.show();
        form.activateWindow();
        form.CombBoxEditUseID->SetFocus();
        QTRY_VERIFY(form.CombBoxEditUseID->Edit->hasFocus());
        form.CombBoxEditUseID->SetText(QString());
        // The digits arrive one at a time, and the lookup runs on the changing text. The account
        // becomes known with the last digit, and its stored values replace those of the account
        // shown before.
        QTest::keyClicks(form.CombBoxEditUseID->Edit, QStringLiteral("10001"));
        QCOMPARE(form.EditPassWord->text(), QString());
        QVERIFY(!form.QorCheckBoxJZMM->isChecked());
        QVERIFY(form.KnownShown);
        // An unknown number: default heads, the typed text stays.
        QTest::keyClicks(form.CombBoxEditUseID->Edit, QStringLiteral("9"));
        QCOMPARE(form.CombBoxEditUseID->Text(), QStringLiteral("100019"));
        QVERIFY(!form.KnownShown);
        // Deleting the account in the box empties the fields.
        DialogScript script;
        script.expect(QStringLiteral("确定要删除帐号 10001(店主) 吗"), Dialogs::IdOk);
        // Brings the known account back into the box, since the extra digit had turned it into an
        // unknown one and deletion clears the fields for the account shown.
        form.ShowLoginUser(10001, true);
        form.DeleteAccount(10001, QStringLiteral("10001(店主)"));
        // InputAccount is asked instead of Text(), which returns the hint when the box is empty
        // and unfocused.
        QCOMPARE(form.InputAccount(), QString());
        QVERIFY(!form.Db.User(10001));
        QCOMPARE(form.Db.UserCount(), 1);
    }

    void databaseThatCannotBeCreatedRunsInMemory()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        // A plain file takes the name of the folder, so the folder cannot be made and the database
        // file in it cannot be created.
        QFile blocker(f.root.file(QStringLiteral("Dat")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DialogScript script;
        // Must be registered before the form is constructed, because the constructor opens the
        // database and reports the failure.
        script.expect(QStringLiteral("建立用户数据库失败 Dat\\UserInfo.mdb"), Dialogs::IdOk);
        script.expectForm(QStringLiteral("Miravo1.0"), waitForAutoLogin);
        TZkLoginForm form;
        QCOMPARE(form.DbState, TLocalDb::CannotCreateFile);
        QVERIFY(form.Db.InMemory());
        QVERIFY(RunSessionStartup(form, {QStringLiteral("10002"), QStringLiteral("123456")}));
        // The account is stored in memory as it would be on disk, so the login works, but nothing
        // of it is left once the form is gone.
        QVERIFY(form.Db.User(10002));
        QVERIFY(script.allUsed());
        // A seen message is recorded with its caption in front of the bar, so this checks that it
        // was shown as an error.
        QVERIFY(script.seen().first().startsWith(QStringLiteral(" 错误|")));
        form.Session->Logout();
    }
};

QUELBO_TEST_MAIN(TestZkLoginForm)
#include "test_zkloginform.moc"
