/*
 * Drives the shared dialogs and the unreachable-server notice as a clerk would, with clicks and
 * scripted answers, and checks what the caller gets back. The data module test goes through
 * TDataForm, which opens dialogs built beforehand by CreateSharedDialogs; a DialogScript is told
 * the answer before each call that opens one. The other two tests click a real button whose
 * handler sends an HTTP request to the local machine, one to a closed port and one to a server
 * that gives no reply. Time comes from a FakeClock, so waits pass by advancing it.
 */
#include "automsgboxunit.h"
#include "cjglysqunit.h"
#include "dataunit.h"
#include "dateunit.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "shareddialogs.h"
#include "testsupport.h"
#include "unreachablenotice.h"
#include "waitunit.h"

#include "testmain.h"
#include <QCalendarWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

class TestPlatSharedDialogs : public QObject
{
    Q_OBJECT
private slots:
    // The dialogs are shared, so state set on them carries from step to step: LockedPeriod must be
    // cleared before the last PickDate, and the sign-in typed for the authorization is what the
    // reversal step expects to find gone.
    void dataModuleRunsTheSharedDialogs()
    {
        TempRoot root;
        FakeClock clock;
        QWidget owner;
        TDataForm data;
        CreateSharedDialogs(&owner, &data);
        TSharedDialogs &d = SharedDialogs();
        QVERIFY(d.DateForm && d.CJGLYSQForm && d.AutoMsgBox && d.WaitForm);

        DialogScript script;
        // Cancelled with a locked period: the period's first day.
        d.DateForm->LockedPeriod = QStringLiteral("202403");
        script.expect(QStringLiteral("选择日期"), QDialog::Rejected);
        QCOMPARE(data.PickDate(0, QString()), 20240301);
        // OK: the chosen day.
        script.expectForm(QStringLiteral("开单日期"), [](QDialog *dlg) {
            auto *f = qobject_cast<TDateForm *>(dlg);
            f->MonthCalendar1->setSelectedDate(QDate(2024, 3, 15));
            f->OkClick();
            return f->result();
        });
        QCOMPARE(data.PickDate(20240310, QStringLiteral("开单日期")), 20240315);
        d.DateForm->LockedPeriod.clear();
        script.expect(QStringLiteral("选择日期"), QDialog::Rejected);
        QCOMPARE(data.PickDate(0, QString()), 0);

        // The supervisor authorization answers with who signed in.
        TCJGLYSQChecks c;
        // These callbacks take the place of the database. The 9 in the central row is the
        // supervisor's id: HasReversalRight accepts only that number, and it comes back as
        // AuthorizerId.
        c.CentralFirstRow = [](const QString &) { return QStringList{QStringLiteral("0"), QStringLiteral("9")}; };
        c.ShopId = [] { return 0; };
        c.HasReversalRight = [](int id) { return id == 9; };
        c.ShopScalar = [](const QString &) { return QStringLiteral("李四"); };
        d.CJGLYSQForm->Checks = c;
        script.expectForm(QStringLiteral("操作授权登录"), [](QDialog *dlg) {
            auto *f = qobject_cast<TCJGLYSQForm *>(dlg);
            f->LabeledEdit1->setText(QStringLiteral("1"));
            f->LabeledEdit2->setText(QStringLiteral("p"));
            f->OkClick();
            return f->result();
        });
        const TSupervisorAnswer a = data.SupervisorAuthorize(QStringLiteral("红冲单据需要验证"));
        QVERIFY(a.Authorized);
        QCOMPARE(a.AuthorizerId, 9);
        QCOMPARE(a.AuthorizerName, QStringLiteral("李四"));
        // with the account and digest that passed, for the grant of the reversal; the dialog keeps no digest
        QCOMPARE(a.Account, qint64(1));
        QCOMPARE(a.Proof, MD5HexAnsi(QStringLiteral("p")));
        QVERIFY(d.CJGLYSQForm->AuthorizerProof.isEmpty());
        QCOMPARE(d.CJGLYSQForm->Label1->text(), QStringLiteral("红冲单据需要验证"));

        // A reversal opens the dialog with neither the last supervisor's account nor password.
        QString accountShown = QStringLiteral("unset"), passwordShown = QStringLiteral("unset");
        // Both texts start as "unset", so finding them empty later proves that this handler ran
        // and read empty fields.
        script.expectForm(QStringLiteral("操作授权登录"), [&](QDialog *dlg) {
            auto *f = qobject_cast<TCJGLYSQForm *>(dlg);
            accountShown = f->LabeledEdit1->text();
            passwordShown = f->LabeledEdit2->text();
            return int(QDialog::Rejected);
        });
        bool authorized = false;
        QVERIFY(!data.ReverseDocument(QStringLiteral("XS202403150001"), QString(), authorized));
        QVERIFY(!authorized);
        QCOMPARE(accountShown, QString());
        QCOMPARE(passwordShown, QString());

        data.ShowAutoMessage(QStringLiteral("已保存"), 10, 10);
        QVERIFY(d.AutoMsgBox->isVisible());
        QCOMPARE(d.AutoMsgBox->Label1->text(), QStringLiteral("已保存"));
        QVERIFY(script.allUsed());
    }

    // A click whose request finds no server: the clerk hears one word. The notice when the work
    // says nothing; only the work's own tip or box when it speaks; nothing for a poll.
    void oneWordForAServerAway_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("tipCount");
        const QString notice = TUnreachableNotice::Caption + QLatin1Char('|') + TUnreachableNotice::Text;
        QTest::newRow("says nothing") << "silent" << QStringList{notice} << 0;
        QTest::newRow("its own tip") << "tip" << QStringList() << 1;
        QTest::newRow("its own box") << "box" << QStringList{QStringLiteral("消息|查询失败")} << 0;
        QTest::newRow("a poll") << "poll" << QStringList() << 0;
    }
    void oneWordForAServerAway()
    {
        QFETCH(QString, work);
        QFETCH(QStringList, boxes);
        QFETCH(int, tipCount);
        FakeClock clock;
        DialogScript script;
        script.always(TUnreachableNotice::Caption, Dialogs::IdOk);
        script.always(QStringLiteral("查询失败"), Dialogs::IdOk);
        int tips = 0;
        SetTipObserver([&tips](const QString &, const QString &) { ++tips; });
        // The observer refers to the local tips, so it must be removed on every way out, including
        // the early return of a failed QCOMPARE.
        auto noTips = qScopeGuard([] { SetTipObserver({}); });
        TUnreachableNotice notice(nullptr);
        int port = 0;
        {
            // Port 0 lets the system pick a free port. The probe closes at the end of this block,
            // so nothing listens there when the button is clicked and the connection is refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        QPushButton button(QStringLiteral("查询"));
        QObject::connect(&button, &QPushButton::clicked, [&] {
            const auto ask = [port] {
                THttpClient c;
                return c.Get(QStringLiteral("http://127.0.0.1:%1/").arg(port)).Ok;
            };
            if (work == QLatin1String("poll")) {
                // The object must be alive while ask() runs. It is the only difference from the
                // silent row, which does bring up the notice.
                const BackgroundRequests poll;
                ask();
                return;
            }
            if (ask())
                return;
            if (work == QLatin1String("tip"))
                ShowControlTip(&button, QStringLiteral("查询失败，请稍后再试"), QStringLiteral("消息"));
            else if (work == QLatin1String("box"))
                Dialogs::messageBox(QStringLiteral("查询失败"), QStringLiteral("消息"));
        });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        // The work speaks, if at all, after Get has failed, so whether the notice is needed is
        // known only once the handler is done. Pending events are run before the results are
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(script.seen(), boxes);
        QCOMPARE(tips, tipCount);
        // told again for the next click, a few seconds on
        clock.advance(4000);
        // seen() still holds the first click's entries, so a silent row ends with the notice twice
        // and a poll row with nothing.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(script.seen(), boxes + boxes);
        QCOMPARE(tips, 2 * tipCount);
    }

    // The wait shows a second after the click that began the work, whatever came between: local
    // checks, or a question the clerk took a while to answer (the answer's click begins the work
    // again). The button of the work greys, not the question's.
    void waitShownASecondAfterTheClick_data()
    {
        QTest::addColumn<bool>("question");
        QTest::newRow("straight") << false;
        QTest::newRow("a question first") << true;
    }
    void waitShownASecondAfterTheClick()
    {
        QFETCH(bool, question);
        FakeClock clock;
        TUnreachableNotice notice(nullptr);
        QTcpServer paused;
        // The server listens but its connections are never read or answered, so Get keeps waiting
        // until the clock reaches the timeout.
        QVERIFY(paused.listen(QHostAddress::LocalHost, 0));
        // The question takes 1500 ms before its own click. Were the wait counted from the click on
        // save, 1500 + 600 ms would already be past the second when the request starts, and early
        // would come out true.
        Dialogs::setResponder([&clock](const Dialogs::Request &r) {
            // a real box, answered by a click after the clerk read it
            QMessageBox box(QMessageBox::Question, r.caption, r.text, QMessageBox::Ok | QMessageBox::Cancel);
            box.show();
            clock.advance(1500);
            QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
            return Dialogs::Answer{Dialogs::IdOk, {}};
        });
        auto noResponder = qScopeGuard([] { Dialogs::setResponder({}); });
        QPushButton save(QStringLiteral("保存"));
        QObject::connect(&save, &QPushButton::clicked, [&] {
            if (question)
                Dialogs::messageBox(QStringLiteral("本单有欠款"), QStringLiteral("消息"),
                                    int(Dialogs::OkCancel) | Dialogs::IconQuestion);
            // the checks before the post
            clock.advance(600);
            THttpClient c;
            c.Get(QStringLiteral("http://127.0.0.1:%1/").arg(paused.serverPort()));
        });
        save.show();
        QVERIFY(QTest::qWaitForWindowExposed(&save));
        // These starting values fail the checks below if the watcher never gets to run.
        bool early = true, shown = false, greyed = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The timer fires on real time, in the events handled while Get waits; at depth 0 no
            // request is waiting yet, so it tries again.
            if (HttpWaitDepth() == 0)
                return;
            watch.stop();
            // The handler has already used 600 ms since the click. With WaitShownMs at 1000 this
            // adds 399 and reaches 999, still without a cursor; one more millisecond must show it.
            clock.advance(WaitShownMs - 600 - 1);
            early = QApplication::overrideCursor() != nullptr;
            clock.advance(1);
            shown = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            greyed = !save.isEnabled();
            // Passes the request's timeout so that Get returns and the handler can finish, which
            // restores the cursor and the button.
            clock.advance(HttpTimeoutMs());
        });
        watch.start(5);
        QTest::mouseClick(&save, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(!early);
        QVERIFY(shown);
        QVERIFY(greyed);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(save.isEnabled());
    }
};

QUELBO_TEST_MAIN(TestPlatSharedDialogs)
#include "test_plat_shareddialogs.moc"
