// A list the bill cannot load, in the docked main window: with the shop server stalled or gone,
// the goods name cell's "…", typing into it and Enter after it say "查询失败，请稍后再试" at the
// cell, at the latest when the window goes offline, and no message box comes.
#include "appstestutil.h"
#include "clock.h"
#include "docframe.h"
#include "httpcomm.h"
#include "inplaceedit.h"
#include "pickers.h"
#include "popupplace.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "shopserverplace.h"
#include "unreachablenotice.h"

#include "paintedtext.h"
#include "testmain.h"
#include <QTimer>
#include <QToolButton>

namespace {
// The balloon of the tip routines, when it shows.
QWidget *visibleTipBalloon()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("TBalloonWindow") && w->isVisible())
            return w;
    return nullptr;
}

// The texts the clerk reads on a balloon.
QStringList readOn(QWidget *Balloon)
{
    QStringList out;
    for (const PaintedText &t : TextRecorder::of(Balloon))
        out << t.Text;
    return out;
}

// The balloon's stem points into Field: its box sits above or below a line through the field, and
// spans the field's middle column.
bool tipPointsInto(const QWidget *Tip, const QRect &Field)
{
    const QRect g = Tip->geometry();
    const auto across = [&](int Y) { return Y >= Field.top() && Y <= Field.bottom() + 1; };
    const int middle = Field.x() + Field.width() / 2;
    return (across(g.top()) || across(g.bottom() + 1)) && g.left() <= middle && middle <= g.right();
}

void settleList()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
} // namespace

class TestUnloadableLists : public MainWindowTest
{
    Q_OBJECT

private slots:
    void init()
    {
        QString error;
        QVERIFY2(openMainWindow(false, error), qPrintable(error));
        SetTipObserver({});
    }

    void cleanup()
    {
        DestroyPickers();
        closeMainWindow();
    }

    void saidAtTheField_data()
    {
        QTest::addColumn<bool>("stalled");
        QTest::addColumn<QString>("ask");
        for (const bool stalled : {true, false})
            for (const char *ask : {"…", "typing", "Enter"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(stalled ? "stalled" : "gone", ask)))
                    << stalled << QString::fromUtf8(ask);
    }
    void saidAtTheField()
    {
        QFETCH(bool, stalled);
        QFETCH(QString, ask);
        FakeClock clock(Clock::now());
        DialogScript dialogs;
        dialogs.always(TUnreachableNotice::Caption, Dialogs::IdOk);
        TUnreachableNotice notice(nullptr);
        auto *xs = qobject_cast<TDocFrameForm *>(w->OpenPage(PageTable::Business, QStringLiteral("销售单")));
        QVERIFY(xs);
        settleList();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        TQorExGrid *g = xs->QorExGrid1;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->CellRect(g->IndexOfColName(QStringLiteral("ZC_MC")), 1).center());
        settleList();
        TInplaceEdit *cell = g->InplaceEditor();
        QVERIFY(cell && cell->isVisible());
        QCOMPARE(QApplication::focusWidget(), cell);
        const auto typeKeys = [&](const QString &Keys) {
            for (const QChar c : Keys) {
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
                clock.advance(150);
                settleList();
            }
        };

        auto server =
            std::make_unique<ShopServerElsewhere>(stalled ? ShopServerElsewhere::Paused : ShopServerElsewhere::Away);
        // while a request waits on the stalled server the relay's link is lost, and 25 s later the
        // window goes offline
        QTimer watch;
        int waited = 0;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (HttpWaitDepth() == 0)
                return;
            // a look-up still queued when the window went offline waits out its whole time-out on
            // the stalled server: not what is looked at here
            if (!w->Online) {
                AbandonWaitingRequests();
                return;
            }
            ++waited;
            w->LoginStateChanged(false);
            clock.advance(25000);
        });
        if (stalled)
            watch.start(5);
        const QRect field = PopupPlace::globalRect(cell);
        if (ask == QStringLiteral("…")) {
            auto *dots = cell->findChild<QToolButton *>();
            QVERIFY(dots && dots->isVisible());
            QCOMPARE(dots->text(), QStringLiteral("…"));
            QTest::mouseClick(dots, Qt::LeftButton);
        } else if (ask == QStringLiteral("typing")) {
            typeKeys(QStringLiteral("E"));
        } else {
            // no list came: Enter asks for it again (the stalled server's window back online first)
            typeKeys(QStringLiteral("E"));
            if (stalled) {
                QVERIFY(visibleTipBalloon());
                w->LoginStateChanged(true);
                QVERIFY(w->Online);
                cell->setFocus();
                QCOMPARE(QApplication::focusWidget(), cell);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            clock.advance(150);
        }
        settleList();
        QCOMPARE(waited, !stalled ? 0 : ask == QStringLiteral("Enter") ? 2 : 1);
        QCOMPARE(w->Online, !stalled);

        QWidget *tip = visibleTipBalloon();
        QVERIFY2(tip, qPrintable(dialogs.seen().join('/')));
        QVERIFY2(readOn(tip).contains(QStringLiteral("查询失败，请稍后再试")), qPrintable(readOn(tip).join('/')));
        QVERIFY2(tipPointsInto(tip, field), qPrintable(QStringLiteral("field %1,%2 %3x%4, tip %5,%6 %7x%8")
                                                           .arg(field.x())
                                                           .arg(field.y())
                                                           .arg(field.width())
                                                           .arg(field.height())
                                                           .arg(tip->x())
                                                           .arg(tip->y())
                                                           .arg(tip->width())
                                                           .arg(tip->height())));
        QCOMPARE(dialogs.seen(), QStringList());
        QVERIFY(!TSeleSPForm::Instance().isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        // nothing more is said later either
        clock.advance(TUnreachableNotice::QuietMs);
        settleList();
        QCOMPARE(dialogs.seen(), QStringList());
        server.reset();
        w->LoginStateChanged(true);
    }
};

QUELBO_TEST_MAIN(TestUnloadableLists)
#include "test_unloadablelists.moc"
