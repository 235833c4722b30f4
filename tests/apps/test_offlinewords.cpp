// The lost shop server said inside the main window: when the window goes offline the words under
// the work area say so and that it tries again, a 查询 caught waiting is told at once by the
// report's own tip, and once the login is renewed the window says it is back and the next 查询 goes
// at once.
#include "appstestutil.h"
#include "goodsreport.h"
#include "httpcomm.h"
#include "pubfunutil.h"
#include "shopserverplace.h"
#include "unreachablenotice.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QTimer>

class TestOfflineWords : public MainWindowTest
{
    Q_OBJECT
    QStringList tips;

private slots:
    void init()
    {
        QString error;
        QVERIFY2(openMainWindow(true, error), qPrintable(error));
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
    }

    void cleanup()
    {
        SetTipObserver({});
        closeMainWindow();
    }

    void lostServerSaidInTheWindow()
    {
        FakeClock clock(Clock::now());
        DialogScript dialogs;
        dialogs.always(TUnreachableNotice::Caption, Dialogs::IdOk);
        TUnreachableNotice notice(nullptr);
        auto *f = qobject_cast<TXSBBForm *>(w->OpenPage(PageTable::Reports, QStringLiteral("销售报表")));
        QVERIFY(f);
        QCoreApplication::processEvents();
        QCOMPARE(w->LinkWords(), QString());
        tips.clear();
        {
            ShopServerElsewhere paused(ShopServerElsewhere::Paused);
            // 查询 waits on a server that never answers; meanwhile the relay's link is lost, and 25 s
            // later the window goes offline
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (HttpWaitDepth() == 0)
                    return;
                watch.stop();
                w->LoginStateChanged(false);
                clock.advance(25000);
            });
            watch.start(5);
            const qint64 start = Clock::tickMs();
            QTest::mouseClick(f->bsSkinSpeedButton1, Qt::LeftButton);
            QCoreApplication::processEvents();
            // told when the window went offline, not at the request's time-out
            QCOMPARE(Clock::tickMs() - start, qint64(25000));
            QCOMPARE(tips, QStringList{QStringLiteral("查询失败，请稍后再试")});
            QCOMPARE(dialogs.seen(), QStringList());
            QVERIFY(!w->Online);
            QVERIFY(!w->Panel3->isEnabled());
            // the words stay readable while the work area is greyed
            QCOMPARE(w->LinkWords(), TMainForm::OfflineWords);
            QVERIFY(w->LabelLinkState->isVisible());
            QVERIFY(w->LabelLinkState->isEnabled());
            QVERIFY(f->bsSkinSpeedButton1->isEnabledTo(w->Panel3));
            QVERIFY(!QApplication::overrideCursor());
            // the notice comes again every 25 s while offline: the words stay
            clock.advance(25000);
            QCOMPARE(w->LinkWords(), TMainForm::OfflineWords);
        }
        // the login is renewed: the window says so, and the next 查询 is answered at once
        w->LoginStateChanged(true);
        QVERIFY(w->Online);
        QVERIFY(w->Panel3->isEnabled());
        QCOMPARE(w->LinkWords(), TMainForm::BackOnlineWords);
        tips.clear();
        MarkUnreachableTold();
        const qint64 back = Clock::tickMs();
        QTest::mouseClick(f->bsSkinSpeedButton1, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(Clock::tickMs(), back);
        QVERIFY(!UnreachableUntold());
        QCOMPARE(tips, QStringList());
        // the words of the return go after a while
        clock.advance(TMainForm::BackOnlineShownMs - 1);
        QCOMPARE(w->LinkWords(), TMainForm::BackOnlineWords);
        clock.advance(1);
        QCOMPARE(w->LinkWords(), QString());
        QCOMPARE(dialogs.seen(), QStringList());
    }
};

QUELBO_TEST_MAIN(TestOfflineWords)
#include "test_offlinewords.moc"
