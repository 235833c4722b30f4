// Notices of the central service over a bill the clerk is typing in the docked main window: they
// open beside the message button, clear of the bill's fields and buttons and of each other; a
// click meant for 保存 reaches 保存 and the keys stay in the bill; the list a resting pointer opens
// goes when the pointer goes elsewhere, entered or not.
#include "appstestutil.h"
#include "clock.h"
#include "docframe.h"
#include "msgeditunit.h"
#include "popupplace.h"
#include "pubfunutil.h"
#include "qbmsgunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorpagecontrol.h"

#include "testmain.h"
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWindow>

namespace {
// What the clerk sees at a screen point: a window that stays on top before the others, then the
// widget of that window under the point.
QWidget *seenAt(const QPoint &Global)
{
    QWidget *below = nullptr;
    for (QWidget *t : QApplication::topLevelWidgets()) {
        if (!t->isVisible() || t->isMinimized() || !t->frameGeometry().contains(Global) ||
            t->windowType() == Qt::ToolTip || t->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        QWidget *w = t->childAt(t->mapFromGlobal(Global));
        if (t->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return w ? w : t;
        below = w ? w : t;
    }
    return below;
}

// The fields and buttons of a form the clerk sees.
QList<QWidget *> fieldsAndButtons(QWidget *Form)
{
    QList<QWidget *> out;
    for (QWidget *w : Form->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                             qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w);
        if (control && w->isVisible() && !w->visibleRegion().isEmpty())
            out << w;
    }
    return out;
}

QString coveredBy(const QWidget *Notice, const QList<QWidget *> &Controls)
{
    QStringList names;
    for (QWidget *c : Controls)
        if (Notice->frameGeometry().intersects(PopupPlace::globalRect(c, c->visibleRegion().boundingRect())))
            names << (c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className()) : c->objectName());
    return names.join(QLatin1Char(','));
}

void addNotice(DemoShopSession &S, const QString &Msg, int Level, const QString &Link)
{
    S.centralRows(QStringLiteral("INSERT INTO ZkQbMsg(CKID,Msg,MSGDJ,Link,LX) VALUES(0,'%1',%2,'%3','短文')")
                      .arg(Msg)
                      .arg(Level)
                      .arg(Link));
}

void settleNotices()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Keys as the window system hands them out, to the window that has the focus, typed (not
// scanned).
void typeIntoFocus(FakeClock &Clock, const QString &Text)
{
    for (const QChar c : Text) {
        QWindow *focus = QGuiApplication::focusWindow();
        QVERIFY(focus);
        QTest::keyClick(focus, c.toLatin1());
        Clock.advance(150);
        settleNotices();
    }
}
} // namespace

class TestNoticesOverBill : public MainWindowTest
{
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;

    // 销售单 docked, one line typed (2 x 190 of the demo earphones), the memo holding the focus.
    TDocFrameForm *typedBill()
    {
        auto *xs = qobject_cast<TDocFrameForm *>(w->OpenPage(PageTable::Business, QStringLiteral("销售单")));
        if (!xs)
            return nullptr;
        xs->AttrKind = 0;
        settleNotices();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            return nullptr;
        const auto pick = [this](TQorFindEdit *Edit, const QString &Keys) {
            QTest::mouseClick(Edit, Qt::LeftButton);
            for (const QChar c : Keys) {
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
                clock->advance(150);
                settleNotices();
            }
            QTest::keyClick(Edit, Qt::Key_Return);
            clock->advance(150);
            settleNotices();
            return Edit->Tag() > 0;
        };
        if (!pick(xs->QorLabeledWLDW, QStringLiteral("CGCS")) || !pick(xs->QorLabeledYWY, QStringLiteral("LL")))
            return nullptr;
        TQorExGrid *g = xs->QorExGrid1;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->CellRect(g->IndexOfColName(QStringLiteral("ZC_ID")), 1).center());
        for (const QChar c : QStringLiteral("6901234567891")) {
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            clock->advance(150);
            settleNotices();
        }
        for (int i = 0; i < 3; ++i) {
            clock->advance(60);
            settleNotices();
        }
        if (g->ListCount() == 0)
            return nullptr;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        for (int i = 0; i < 3; ++i) {
            clock->advance(60);
            settleNotices();
        }
        if (g->GetCell(QStringLiteral("ZC_ID"), 1) != QStringLiteral("6901234567891"))
            return nullptr;
        QTest::mouseClick(xs->LabeledZY, Qt::LeftButton);
        return xs;
    }

    // The poll's timer on the test's clock, as at the window's first show, and its first poll.
    void pollOnce()
    {
        w->MessagePoll->TimerReadMsg->stop();
        w->MessagePoll->Start();
        clock->advance(TMessagePoll::FirstDelayMs);
        settleNotices();
    }

private slots:
    void init()
    {
        QString error;
        QVERIFY2(openMainWindow(false, error), qPrintable(error));
        clock = std::make_unique<FakeClock>(Clock::now());
    }

    void cleanup()
    {
        clock.reset();
        closeMainWindow();
    }

    // Two notices waiting at start pop up over the bill the clerk is typing: each clear of every
    // field and button and of the other, the keys typed still landing in the bill, and a click at
    // 保存 saving the bill.
    void twoNoticesLeaveTheBillInReach()
    {
        OkToAll answers;
        addNotice(*s, QStringLiteral("系统维护"), 1, QStringLiteral("今晚22点维护"));
        addNotice(*s, QStringLiteral("价格调整"), 1, QStringLiteral("明日起调价"));
        TDocFrameForm *xs = typedBill();
        QVERIFY(xs);
        typeIntoFocus(*clock, QStringLiteral("ab"));
        QCOMPARE(xs->LabeledZY->text(), QStringLiteral("ab"));

        pollOnce();
        const QList<TQbMsgSigForm *> boxes = w->MessagePoll->List->OpenBoxes();
        QCOMPARE(boxes.size(), 2);
        const QList<QWidget *> controls = fieldsAndButtons(xs);
        for (QWidget *named :
             std::initializer_list<QWidget *>{xs->QorLabeledSSJE, xs->MsgComboBox1, xs->SpeedButtonPOST,
                                              xs->SpeedButtonPrint, xs->SpeedButtonPView, xs->bsSkinSpeedButtonCancel})
            QVERIFY(controls.contains(named));
        for (TQbMsgSigForm *b : boxes) {
            QVERIFY(b->isVisible());
            QCOMPARE(coveredBy(b, controls), QString());
            // beside the main window's work, on its screen
            QVERIFY(w->frameGeometry().intersects(b->frameGeometry()));
        }
        QVERIFY(!boxes.at(0)->frameGeometry().intersects(boxes.at(1)->frameGeometry()));

        // the keys stay in the bill
        QCOMPARE(QGuiApplication::focusWindow(), w->windowHandle());
        typeIntoFocus(*clock, QStringLiteral("cd"));
        QCOMPARE(xs->LabeledZY->text(), QStringLiteral("abcd"));

        // a click where the clerk sees 保存 saves the bill
        const QString stored = one(QStringLiteral("SELECT COUNT(*) FROM DANJU"));
        const QPoint at = xs->SpeedButtonPOST->mapToGlobal(xs->SpeedButtonPOST->rect().center());
        QWidget *target = seenAt(at);
        QCOMPARE(target, xs->SpeedButtonPOST);
        QStringList tips;
        SetTipObserver([&](const QString &Text, const QString &) { tips << Text; });
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFromGlobal(at));
        settleNotices();
        SetTipObserver({});
        QCOMPARE(tips, QStringList());
        QVERIFY2(xs->LabelDJH->text().startsWith(QStringLiteral("单据编号:XS")), qPrintable(answers.seen.join('/')));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU")).toInt(), stored.toInt() + 1);
        QCOMPARE(
            one(QStringLiteral("SELECT ZY FROM DANJU WHERE DJID='") + xs->LabelDJH->text().mid(5) + QLatin1Char('\'')),
            QStringLiteral("abcd"));
    }

    // What the keys do around a box: the window system activating a box the clerk did not click
    // (as some do when a window closes) hands the keys back to the bill; a click into a box is the
    // clerk's choice and takes them there until the clerk clicks back into the bill. The list never
    // takes them, clicked or not.
    void keysAroundTheNotices()
    {
        addNotice(*s, QStringLiteral("系统维护"), 1, QStringLiteral("今晚22点维护"));
        TDocFrameForm *xs = typedBill();
        QVERIFY(xs);
        pollOnce();
        QCOMPARE(w->MessagePoll->List->OpenBoxes().size(), 1);
        TQbMsgSigForm *box = w->MessagePoll->List->OpenBoxes().first();
        QCOMPARE(QGuiApplication::focusWindow(), w->windowHandle());

        // activated unasked
        box->activateWindow();
        settleNotices();
        QCOMPARE(QGuiApplication::focusWindow(), w->windowHandle());
        typeIntoFocus(*clock, QStringLiteral("a"));
        QCOMPARE(xs->LabeledZY->text(), QStringLiteral("a"));

        // clicked into, and activated by that click as a window system does
        QTest::mouseClick(box->MsgMemo1->viewport(), Qt::LeftButton);
        box->activateWindow();
        settleNotices();
        QCOMPARE(QGuiApplication::focusWindow(), box->windowHandle());
        typeIntoFocus(*clock, QStringLiteral("b"));
        QCOMPARE(xs->LabeledZY->text(), QStringLiteral("a"));

        // back in the bill by a click
        QTest::mouseClick(xs->LabeledZY, Qt::LeftButton);
        w->activateWindow();
        settleNotices();
        typeIntoFocus(*clock, QStringLiteral("c"));
        QCOMPARE(xs->LabeledZY->text(), QStringLiteral("ac"));

        // the list: shown, clicked and activated, the keys stay in the bill
        QCursor::setPos(xs->LabeledZY->mapToGlobal(QPoint(2, 2)));
        settleNotices();
        QCursor::setPos(w->QorDHButtonMSG->mapToGlobal(w->QorDHButtonMSG->rect().center()));
        settleNotices();
        TQbMsgForm *list = w->MessagePoll->List;
        QVERIFY(list->isVisible());
        QTest::mouseClick(list->QorListBox1->viewport(), Qt::LeftButton, {}, QPoint(2, 200));
        list->activateWindow();
        settleNotices();
        QCOMPARE(QGuiApplication::focusWindow(), w->windowHandle());
        typeIntoFocus(*clock, QStringLiteral("d"));
        QCOMPARE(xs->LabeledZY->text(), QStringLiteral("acd"));
    }

    // The list a pointer resting on the message button opens: it goes when the pointer moves on
    // elsewhere without entering it, stays while the pointer is on its way to it and inside it, and
    // goes when the pointer leaves it. Shown beside a box, it does not cover the box.
    void listGoesWithThePointer()
    {
        addNotice(*s, QStringLiteral("系统维护"), 1, QStringLiteral("今晚22点维护"));
        addNotice(*s, QStringLiteral("新功能"), 0, QStringLiteral("报表可导出"));
        addNotice(*s, QStringLiteral("价格调整"), 0, QStringLiteral("明日起调价"));
        TDocFrameForm *xs = typedBill();
        QVERIFY(xs);
        pollOnce();
        TQbMsgForm *list = w->MessagePoll->List;
        QCOMPARE(list->QorListBox1->count(), 3); // with the demo shop's welcome
        QCOMPARE(list->OpenBoxes().size(), 1);
        const QPoint button = w->QorDHButtonMSG->mapToGlobal(w->QorDHButtonMSG->rect().center());
        const QPoint elsewhere = xs->QorLabeledWLDW->mapToGlobal(xs->QorLabeledWLDW->rect().center());

        // resting on the button, then away, never inside the list
        QCursor::setPos(elsewhere);
        settleNotices();
        QCursor::setPos(button);
        settleNotices();
        QVERIFY(list->isVisible());
        QVERIFY(!list->frameGeometry().intersects(list->OpenBoxes().first()->frameGeometry()));
        QCOMPARE(QGuiApplication::focusWindow(), w->windowHandle());
        QCursor::setPos(elsewhere);
        settleNotices();
        clock->advance(500);
        settleNotices();
        QVERIFY(!list->isVisible());

        // on its way from the button to the list, inside it, then out
        QCursor::setPos(elsewhere);
        QCursor::setPos(button);
        settleNotices();
        QVERIFY(list->isVisible());
        const QRect from = PopupPlace::globalRect(w->QorDHButtonMSG);
        const QRect to = list->frameGeometry();
        const QPoint between((from.center().x() + to.center().x()) / 2, (from.top() + to.bottom()) / 2);
        QVERIFY(!to.contains(between));
        QCursor::setPos(between);
        settleNotices();
        clock->advance(500);
        settleNotices();
        QVERIFY(list->isVisible());
        QCursor::setPos(to.center());
        settleNotices();
        clock->advance(2000);
        settleNotices();
        QVERIFY(list->isVisible());
        QCursor::setPos(elsewhere);
        settleNotices();
        clock->advance(500);
        settleNotices();
        QVERIFY(!list->isVisible());
        QCOMPARE(list->QorListBox1->count(), 3);
        QCOMPARE(QGuiApplication::focusWindow(), w->windowHandle());
    }
};

QUELBO_TEST_MAIN(TestNoticesOverBill)
#include "test_noticesoverbill.moc"
