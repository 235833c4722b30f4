// What a clerk meets in the docked main window at its default size: a typed backup path, one log
// entry for one action, tips beside the cell they speak of and on the screen, a type-ahead list
// below its edit, and printing from the preview.
#include "adminpages.h"
#include "appstestutil.h"
#include "bandreport.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "hpkcunit.h"
#include "inputmmunit.h"
#include "mainunit.h"
#include "masterdatapages.h"
#include "pageregistry.h"
#include "pickers.h"
#include "pubfunutil.h"
#include "pvunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorlistbox.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "shellpages.h"
#include "sjglunit.h"
#include "stockcashpages.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tradepages.h"
#include "uilocale.h"
#include "widgetseams.h"
#include "xtrzunit.h"

#include "testmain.h"
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

namespace {
// The balloon of the tip routines, when it shows.
QWidget *visibleBalloon()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("TBalloonWindow") && w->isVisible())
            return w;
    return nullptr;
}

// The balloon's stem points at P: its box sits on P's line, above or below it, and spans P's column.
bool pointsAt(const QWidget *Tip, const QPoint &P)
{
    const QRect g = Tip->geometry();
    return (g.top() == P.y() || g.bottom() + 1 == P.y()) && g.left() <= P.x() && P.x() <= g.right();
}

QRect globalRect(const QWidget *W, const QRect &R)
{
    return QRect(W->mapToGlobal(R.topLeft()), R.size());
}

// Calls Seen for each event of a type that reaches the watched object.
class EventWatch : public QObject
{
public:
    EventWatch(QObject *Watched, QEvent::Type Type, std::function<void()> Seen)
        : m_watched(Watched), m_type(Type), m_seen(std::move(Seen))
    {
        Watched->installEventFilter(this);
    }
    ~EventWatch() override { m_watched->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == m_watched && Event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QObject *m_watched;
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

} // namespace

class TestClerkScreens : public MainWindowTest
{
    Q_OBJECT

    // The 销售单 list's preview of a bill, active and maximised, as the clerk opens it.
    TPVForm *openListPreview()
    {
        const int today = TextFmt::dateToInt(Clock::now().date());
        s->shopRows(
            QStringLiteral("INSERT INTO DANJU(DJID,MC,RQA,RYA,RYAID,JE,YSYFJE,JEF,FX,Enabled,ZDR,ZDRID,CreateDT)"
                           " VALUES('XS%1000001','销售单',%1,'晨光超市',10,100,100,0,1,1,'系统管理员',1,"
                           "GETDATE())")
                .arg(today));
        auto *xs = qobject_cast<TXSDForm *>(w->OpenPage(PageTable::Business, QStringLiteral("销售单")));
        if (!xs)
            return nullptr;
        QCoreApplication::processEvents();
        QTest::mouseClick(xs->bsSkinSpeedButtonHost, Qt::LeftButton);
        QCoreApplication::processEvents();
        if (xs->QorExGrid2->LineCount < 1)
            return nullptr;
        QTest::mouseClick(xs->bsSkinSpeedButton7, Qt::LeftButton);
        TPVForm *preview = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<TPVForm *>(t); p && p->isVisible())
                preview = p;
        if (!preview)
            return nullptr;
        preview->activateWindow();
        if (!QTest::qWaitForWindowActive(preview) || !QTest::qWaitFor([preview] { return preview->isMaximized(); }))
            return nullptr;
        return preview;
    }

    static QWidget *toolButton(TPVForm *Preview, const QString &Hint)
    {
        QAction *a = Preview->ToolBar->findChild<QAction *>(Hint);
        return a ? Preview->ToolBar->widgetForAction(a) : nullptr;
    }

private slots:
    void init()
    {
        QString error;
        QVERIFY2(openMainWindow(false, error), qPrintable(error));
    }

    void cleanup() { closeMainWindow(); }

    // The path typed into the backup field is where the backup goes.
    void typedBackupPathIsUsed()
    {
        auto *page = qobject_cast<TSJGLForm *>(w->OpenPage(PageTable::System, QStringLiteral("数据管理")));
        QVERIFY(page);
        QCoreApplication::processEvents();
        DataForm->UserPassword = QStringLiteral("pw");
        const QString typed = root->file(QStringLiteral("typed/shop-copy"));
        QTest::mouseClick(page->QorLabeledWLDW, Qt::LeftButton);
        QTest::keyClick(page->QorLabeledWLDW, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(page->QorLabeledWLDW, Qt::Key_Delete);
        // typed in one quick burst, as a scanner would: the page takes no codes, so it is typing
        FakeClock clock;
        QTest::keyClicks(page->QorLabeledWLDW, typed);
        clock.advance(200);
        QCoreApplication::processEvents();
        QCOMPARE(page->QorLabeledWLDW->text(), typed);

        OkToAll d(QStringLiteral("pw"));
        QTest::mouseClick(page->bsSkinSpeedButton1, Qt::LeftButton);
        // a success carries the information icon
        QCOMPARE(d.icons, (QMap<QString, int>{{QStringLiteral("数据备份完成"), int(Dialogs::IconInformation)}}));
        QVERIFY(QFileInfo(typed + QStringLiteral(".QBK")).size() > 0);
        QCOMPARE(page->QorLabeledWLDW->text(), typed + QStringLiteral(".QBK"));
    }

    // A bill reversed from its list by a click: one log entry, listed once on the log page; a
    // second click shows "单据已红冲" beside the cell, on the screen.
    void reversalFromTheList()
    {
        const int today = TextFmt::dateToInt(Clock::now().date());
        const QString no = QStringLiteral("XS%1%2").arg(today).arg(QStringLiteral("00001"));
        s->shopRows(
            QStringLiteral("INSERT INTO DANJU(DJID,MC,RQA,RYA,RYAID,JE,YSYFJE,JEF,FX,Enabled,ZDR,ZDRID,CreateDT)"
                           " VALUES('%1','销售单',%2,'晨光超市',10,2253,2253,2000,1,1,'系统管理员',1,GETDATE())")
                .arg(no)
                .arg(today));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID='%1'").arg(no)), QStringLiteral("1"));
        auto *xs = qobject_cast<TXSDForm *>(w->OpenPage(PageTable::Business, QStringLiteral("销售单")));
        QVERIFY(xs);
        QCoreApplication::processEvents();
        QTest::mouseClick(xs->bsSkinSpeedButtonHost, Qt::LeftButton);
        QCOMPARE(xs->RzPageControl1->currentIndex(), 1);
        QCoreApplication::processEvents();
        TQorExGrid *g = xs->QorExGrid2;
        int row = 0;
        for (int r = 1; r <= g->LineCount && !row; ++r)
            if (g->GetCell(QStringLiteral("DJID"), r) == no)
                row = r;
        QVERIFY(row > 0);
        const int hc = g->IndexOfColName(QStringLiteral("HC"));
        // the clerk scrolls the list to its right end, where 红冲 is
        g->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        QCoreApplication::processEvents();
        const QRect cell = g->CellRect(hc, row);
        QVERIFY(!cell.isEmpty());

        // the totals leave the reversed bill out: behind the success message, after it and when the
        // list is read again
        const auto totals = [g] {
            QStringList t;
            for (const char *c : {"JE", "YSYFJE", "JEF"})
                t << g->GetSumText(QLatin1String(c));
            return t;
        };
        const QStringList none{QString(), QString(), QString()};
        QCOMPARE(totals(), (QStringList{"2253", "2253", "2000"}));
        DataForm->SupervisorAuthorize = [](const QString &) { return TSupervisorAnswer{true, 1, "系统管理员"}; };
        auto restore = qScopeGuard([] { DataForm->SupervisorAuthorize = {}; });
        {
            OkToAll d;
            QStringList behindMessage;
            d.whileShown = [&](const QString &Text) {
                if (Text == QStringLiteral("单据红冲成功"))
                    behindMessage = QStringList{g->GetCell(QStringLiteral("HC"), row)} + totals();
            };
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
            QCOMPARE(d.icons.size(), 2);
            QVERIFY(d.icons.lastKey().startsWith(QStringLiteral("确定要红冲单据吗")));
            QCOMPARE(d.icons.value(QStringLiteral("单据红冲成功")), int(Dialogs::IconInformation));
            QCOMPARE(behindMessage, QStringList{QStringLiteral("已红冲")} + none);
        }
        QCOMPARE(g->GetCell(QStringLiteral("HC"), row), QStringLiteral("已红冲"));
        QCOMPARE(totals(), none);
        QTest::mouseClick(xs->bsSkinSpeedButton10, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(g->GetCell(QStringLiteral("HC"), row), QStringLiteral("已红冲"));
        QCOMPARE(totals(), none);
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM WorkLog WHERE Txt LIKE '%%1%'").arg(no)),
                 QStringLiteral("1"));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM WorkLogA WHERE TXT LIKE '%%1%'").arg(no)),
                 QStringLiteral("1"));

        // clicked again: the tip points into the cell and shows on the screen
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QWidget *tip = visibleBalloon();
        QVERIFY(tip);
        const QRect onScreen = globalRect(g->viewport(), cell);
        QVERIFY2(pointsAt(tip, onScreen.center()), qPrintable(QStringLiteral("tip at %1,%2 %3x%4 for the cell at %5,%6")
                                                                  .arg(tip->x())
                                                                  .arg(tip->y())
                                                                  .arg(tip->width())
                                                                  .arg(tip->height())
                                                                  .arg(onScreen.center().x())
                                                                  .arg(onScreen.center().y())));
        QVERIFY(tip->screen()->availableGeometry().contains(tip->geometry()));
        tip->hide();

        auto *log = qobject_cast<TXTRZForm *>(w->OpenPage(PageTable::System, QStringLiteral("系统日志")));
        QVERIFY(log);
        QCoreApplication::processEvents();
        int shown = 0;
        for (int r = 1; r <= log->QorExGrid1->LineCount; ++r)
            shown += log->QorExGrid1->GetCell(QStringLiteral("TXT"), r).contains(no) ? 1 : 0;
        QCOMPARE(shown, 1);
    }

    // A tip at a point near the top or the side of the screen stays on the screen, its stem on the
    // point.
    void tipStaysOnTheScreen()
    {
        const QRect room = w->screen()->availableGeometry();
        for (const QPoint &at : {room.topLeft() + QPoint(5, 3), QPoint(room.right() - 3, room.top() + 2),
                                 QPoint(room.right() - 3, room.center().y()), room.center()}) {
            ShowPointTip(at, QStringLiteral("单据已红冲"), QStringLiteral("消息"));
            QWidget *tip = visibleBalloon();
            QVERIFY(tip);
            QVERIFY2(room.contains(tip->geometry()), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
            QVERIFY(pointsAt(tip, at));
            tip->hide();
        }
    }

    // The goods type-ahead opens below its edit, five rows high when there are five.
    void goodsTypeAheadBelowItsEdit()
    {
        auto *page = qobject_cast<THPKCForm *>(w->OpenPage(PageTable::Business, QStringLiteral("货品库存")));
        QVERIFY(page);
        QCoreApplication::processEvents();
        TQorFindEdit *e = page->ThinkEditFind;
        FakeClock clock;
        QTest::mouseClick(e, Qt::LeftButton);
        QTest::keyClick(e, '6');
        clock.advance(150);
        QCoreApplication::processEvents();
        QVERIFY2(e->Count() >= 5, qPrintable(QString::number(e->Count())));
        TQorListBox *list = e->ListBox();
        QVERIFY(list->isVisible());
        const QRect edit = globalRect(e, e->rect());
        const QRect drop = globalRect(list, list->rect());
        QVERIFY2(
            drop.top() >= edit.bottom() && drop.top() <= edit.bottom() + 4,
            qPrintable(QStringLiteral("edit %1..%2, list from %3").arg(edit.top()).arg(edit.bottom()).arg(drop.top())));
        QVERIFY(drop.height() >= 5 * list->DefaultItemHeight());
        QVERIFY(w->rect().contains(QRect(w->mapFromGlobal(drop.topLeft()), drop.size())));
    }

    // The list's preview, maximised: its page set-up starts on A4, and 打印 without a printer asks
    // for the file in a dialog in front of the preview.
    void previewPageSetupAndPrint()
    {
        TPVForm *preview = openListPreview();
        QVERIFY(preview);
        auto closePreview = qScopeGuard([preview] { preview->close(); });
        auto toolButton = [preview](const QString &Hint) { return TestClerkScreens::toolButton(preview, Hint); };
        {
            QString paper, shownPaper;
            DialogScript d;
            d.expectForm(QStringLiteral("打印设置"), [&](QDialog *dlg) {
                if (auto *ps = qobject_cast<QPageSetupDialog *>(dlg))
                    paper = ps->printer()->pageLayout().pageSize().key();
                if (auto *c = dlg->findChild<QComboBox *>(QStringLiteral("pageSizeCombo")))
                    shownPaper = c->currentText();
                return int(QDialog::Rejected);
            });
            QWidget *setup = toolButton(QStringLiteral("打印设置"));
            QVERIFY(setup);
            QTest::mouseClick(setup, Qt::LeftButton);
            QVERIFY(d.allUsed());
            QCOMPARE(paper, QStringLiteral("A4"));
            QVERIFY(shownPaper.contains(QStringLiteral("A4")));
            // the preview stays where it was
            QVERIFY(preview->isVisible());
            QVERIFY(QTest::qWaitForWindowActive(preview));
        }

        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("this machine has a printer: 打印 prints without asking for a file");
        InstallWidgetSeams(); // the real dialogs, as the program runs
        QWidget *asked = nullptr;
        QWidget *owner = nullptr;
        bool inFront = false;
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *f = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!f || !f->isVisible())
                return;
            asked = f;
            owner = f->parentWidget() ? f->parentWidget()->window() : nullptr;
            // modal and kept above the preview by the window system
            inFront = f->isModal() && f->windowHandle() && preview->windowHandle() &&
                      f->windowHandle()->transientParent() == preview->windowHandle();
            f->reject();
        });
        watch.start();
        QWidget *print = toolButton(QStringLiteral("打印"));
        QVERIFY(print);
        QTest::mouseClick(print, Qt::LeftButton);
        watch.stop();
        QVERIFY(asked);
        QCOMPARE(owner, preview);
        QVERIFY(inFront);
    }

    // 设置纸张 from the maximised preview, kept on top: the paper dialog belongs to the preview and
    // is kept on top as it is, so it shows in front of it; cancelled, the preview stays and the
    // shared dialog is nobody's again (the preview frees itself when it closes).
    void previewPaperDialogInFront()
    {
        TPVForm *preview = openListPreview();
        QVERIFY(preview);
        auto closePreview = qScopeGuard([preview] { preview->close(); });
        QVERIFY(preview->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        InstallWidgetSeams(); // the real dialogs, as the program runs
        bool asked = false, transient = false, onTop = false;
        QWidget *owner = nullptr;
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *d = qobject_cast<TSetPaperForm *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            asked = true;
            owner = d->parentWidget() ? d->parentWidget()->window() : nullptr;
            transient = d->windowHandle() && d->windowHandle()->transientParent() == preview->windowHandle();
            onTop = d->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            d->reject();
        });
        watch.start();
        QWidget *paper = toolButton(preview, QStringLiteral("设置纸张"));
        QVERIFY(paper);
        QTest::mouseClick(paper, Qt::LeftButton);
        watch.stop();
        QVERIFY(asked);
        QCOMPARE(owner, preview);
        QVERIFY(transient);
        QVERIFY(onTop);
        QVERIFY(preview->isVisible());
        QCOMPARE(SetPaperForm->parentWidget(), nullptr);
        QVERIFY(!SetPaperForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // The partner picker of 销售退货单 belongs to the main window; left open behind it, the
    // picker's button brings it to the front.
    void partnerPickerComesForward()
    {
        auto *th = qobject_cast<TDocFrameForm *>(w->OpenPage(PageTable::Business, QStringLiteral("销售退货单")));
        QVERIFY(th);
        QCoreApplication::processEvents();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        TSeleWldwForm &picker = TSeleWldwForm::Instance();
        auto hide = qScopeGuard([&picker] { picker.hide(); });
        QWidget *button = th->QorLabeledWLDW->RightButton();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(picker.isVisible());
        QVERIFY(picker.windowHandle());
        QCOMPARE(picker.windowHandle()->transientParent(), w->windowHandle());
        // the clerk clicks the main window: the picker stays open, behind it
        w->raise();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(picker.isVisible());
        // the button again: the same picker, raised in front
        int raised = 0;
        EventWatch watch(&picker, QEvent::ZOrderChange, [&raised] { ++raised; });
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(picker.isVisible());
        QVERIFY(raised > 0);
        QCOMPARE(picker.windowHandle()->transientParent(), w->windowHandle());
    }

    // The staff picker shows each phone number whole, inside the grid's view.
    void staffPickerShowsPhonesWhole()
    {
        TSeleYWYForm &picker = TSeleYWYForm::Instance();
        picker.show();
        auto hide = qScopeGuard([&picker] { picker.hide(); });
        QCoreApplication::processEvents();
        TQorExGrid *g = picker.QorExGrid1;
        QVERIFY(g->LineCount > 0);
        const int phone = g->IndexOfColName(QStringLiteral("Phone"));
        QVERIFY(phone > 0);
        int right = 0;
        for (int c = 0; c <= phone; ++c)
            right += g->ColWidths(c);
        QVERIFY2(
            right <= g->viewport()->width(),
            qPrintable(QStringLiteral("columns end at %1 in a view %2 wide").arg(right).arg(g->viewport()->width())));
        bool anyPhone = false;
        for (int r = 1; r <= g->LineCount; ++r) {
            const QString text = g->Cells(phone, r);
            anyPhone |= !text.isEmpty();
            QVERIFY2(g->fontMetrics().horizontalAdvance(text) <= g->ColWidths(phone) - 4, qPrintable(text));
        }
        QVERIFY(anyPhone);
    }
};

QUELBO_TEST_MAIN(TestClerkScreens)
#include "test_clerkscreens.moc"
