// The messenger's windows as a Chinese user sees them: each opened the way the user opens it, at its
// default size, with Qt's Chinese texts loaded: no text wider than its control, no control over
// another or out of its parent, the title bar's own title and visible buttons; and the window
// controls act on a click instead of dragging the window.
#include "dongtaiframe.h"
#include "layoutcheck.h"
#include "mainfixture.h"
#include "myunit.h"
#include "pltextframe.h"
#include "qorlistbox.h"
#include "socialhooks.h"
#include "talkforms.h"
#include "talkwindow.h"
#include "testmain.h"
#include "testsupport.h"
#include "thinkedit.h"
#include "tppanel.h"
#include "transpanel.h"
#include "uilocale.h"
#include "zkqqgroup.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {
// Every shown window of the messenger: its faults, and a picture of it among the test's files.
QStringList windowFaults(const QString &Name, QWidget *W)
{
    QStringList faults;
    QStringList here;
    CheckLayout(W, W, here);
    for (const QString &f : std::as_const(here))
        faults << QStringLiteral("%1: %2").arg(Name, f);
    if (auto *f = qobject_cast<TMyForm *>(W)) {
        if (f->LabelBT->text() == QLatin1String("Miravo1.0") && f->windowTitle() != QLatin1String("Miravo1.0") &&
            !f->windowTitle().isEmpty())
            faults << QStringLiteral("%1: the title bar reads \"Miravo1.0\", not \"%2\"").arg(Name, f->windowTitle());
        // The close button is drawn at rest: its tile is not transparent.
        if (f->TransPanelClose->isVisible() && f->TransPanelClose->BlendValue() == 0)
            faults << QStringLiteral("%1: the close button is invisible").arg(Name);
    }
    grabNotBlank(W, QStringLiteral("window_%1").arg(Name));
    return faults;
}

QString nameOf(const QWidget *W)
{
    return W->objectName().isEmpty() ? QString::fromLatin1(W->metaObject()->className()) : W->objectName();
}
} // namespace

class TestWindowLayout : public QObject
{
    Q_OBJECT
private slots:
    void everyWindowFitsItsDefaultSize()
    {
        InstallChineseUi(); // as the program runs
        MainFixture f;
        QVERIFY(f.started);
        QVERIFY(f.startA());
        TZkMainForm &m = *f.main;
        QStringList faults = windowFaults(QStringLiteral("main"), &m);

        // Opened the way the user opens them.
        QTest::mouseClick(m.AlphaPanel5, Qt::LeftButton);                  // albums
        QTest::mouseClick(m.AlphaPanel4, Qt::LeftButton);                  // cloud disk
        QTest::mouseClick(m.TransPanelCZ, Qt::LeftButton);                 // contact search
        QTest::mouseClick(m.TransPanelPF, Qt::LeftButton);                 // skins
        QTest::mouseClick(m.TransPanelSZ, Qt::LeftButton);                 // settings
        QTest::mouseClick(m.TPPanel1, Qt::LeftButton, {}, QPoint(30, 30)); // the avatar editor
        QTest::mouseClick(m.TabButtons[3], Qt::LeftButton);                // "圈子"
        QTest::mouseClick(m.Label1, Qt::LeftButton);                       // "发布": compose a post
        FindUserRow(20002, 0)->DoDBClick();                                // a conversation
        if (TZkQQGroup *g = FindQunGroupByID(false, 601); g && g->FindUser(30001, 1))
            g->FindUser(30001, 1)->DoDBClick(); // a group conversation
        for (TTalkQunForm *q : MainFixture::windows<TTalkQunForm>())
            q->N8Click(); // its "邀请" picker
        if (ShowMakeQunProc())
            ShowMakeQunProc()();
        if (OpenPersonalSpaceProc())
            OpenPersonalSpaceProc()(20001, QStringLiteral("小王"), QStringLiteral("A的签名"));
        if (OpenProfileProc())
            OpenProfileProc()(20002, QStringLiteral("小李"), QStringLiteral("B的签名"));
        MainFixture::idle(300);

        int seen = 0;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w == &m || !w->isVisible() || !qobject_cast<TMyForm *>(w))
                continue;
            ++seen;
            faults << windowFaults(nameOf(w), w);
        }
        QVERIFY2(seen >= 8, qPrintable(QString::number(seen)));
        for (const QString &l : std::as_const(faults))
            qInfo().noquote() << l;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 layout faults").arg(faults.size())));
        QLocale::setDefault(QLocale::c());
    }

    // The own head opens the avatar editor and a window's close button closes it: a press on
    // them is theirs and does not start a drag of the window; nothing moves.
    void controlsActOnTheirOwnClicks()
    {
        MainFixture f;
        QVERIFY(f.started);
        QVERIFY(f.startA());
        TZkMainForm &m = *f.main;
        m.move(200, 100);
        QTest::mouseClick(m.TPPanel1, Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(m.pos(), QPoint(200, 100));
        TMyForm *editor = FindFormOf(QStringLiteral("TJIETouXiangForm"), LoginAccountNo, 0);
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        const QPoint at = editor->pos();
        QTest::mouseMove(editor->TransPanelClose);
        QTest::mouseClick(editor->TransPanelClose, Qt::LeftButton, {}, QPoint(9, 9));
        QTRY_VERIFY(!editor->isVisible());
        QCOMPARE(editor->pos(), at);
        // The title bar still drags.
        QTest::mousePress(m.LabelBT, Qt::LeftButton, {}, QPoint(10, 8));
        QTest::mouseMove(m.LabelBT, QPoint(30, 18));
        QTest::mouseRelease(m.LabelBT, Qt::LeftButton, {}, QPoint(30, 18));
        QCOMPARE(m.pos(), QPoint(220, 110));
    }

    // A conversation window stays where the user put it when it is shown again and when a
    // message arrives; a new window still takes the next cascade place.
    void chatWindowKeepsItsPlace()
    {
        MainFixture f;
        QVERIFY(f.started);
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        FindUserRow(20002, 0)->DoDBClick();
        QList<TTalkForm *> talks = MainFixture::windows<TTalkForm>();
        QCOMPARE(talks.size(), 1);
        TTalkForm *talk = talks.first();
        QVERIFY(talk->isVisible());
        talk->move(412, 233);
        talk->hide();
        talk->show();
        QCOMPARE(talk->pos(), QPoint(412, 233));
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("你好"));
        f.announce();
        QVERIFY(MainFixture::pump([&] { return talk->MessageView->toPlainText().contains(u"你好"); }));
        QCOMPARE(talk->pos(), QPoint(412, 233));
        // The server's stamp in the chat's one date format.
        const QString shown = talk->MessageView->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("小李 06月01日 10:")), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("2026-06-01")), qPrintable(shown));
    }

    // The feed in the narrow main window: posts scrolled into view show their times and counts, a
    // post under the pointer keeps the window's width, its comment box shows its hint whole.
    void feedRowsFitTheWindow()
    {
        InstallChineseUi();
        MainFixture f;
        for (int i = 1; i <= 20; ++i)
            f.sql(QStringLiteral("INSERT INTO MSGDongTai(ID,PID,UID,UMC,PLText,MKRQ,PicNum) "
                                 "VALUES(?1,0,20002,'小李',?2,'2026-05-31 09:00:00',0)"),
                  {i, QStringLiteral("今天店里到了新货,欢迎大家来看看。第%1条").arg(i)});
        QVERIFY(f.startA());
        TZkMainForm &m = *f.main;
        QTest::mouseClick(m.TabButtons[3], Qt::LeftButton); // "圈子"
        TDTDataStruc &square = m.FeedLists[0];
        QVERIFY(MainFixture::pump([&square] { return square.Loaded; }));
        QScrollArea *box = square.ScrollBox;
        MainFixture::idle(50);

        // Wheeled down step by step: what the screen shows of the posts is what a fresh paint
        // shows (their times and counts included), not stale strips.
        QScrollBar *bar = box->verticalScrollBar();
        const QRect viewport(box->viewport()->mapTo(&m, QPoint(0, 0)), box->viewport()->size());
        for (int step = 0; step < 12; ++step) {
            QWheelEvent wheel(QPointF(100, 100), box->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(box->viewport(), &wheel);
            MainFixture::idle(20);
            const QImage shown = m.screen()->grabWindow(m.winId()).toImage().copy(viewport);
            const QImage fresh = m.grab(viewport).toImage();
            QVERIFY2(shown.convertToFormat(QImage::Format_RGB32) == fresh.convertToFormat(QImage::Format_RGB32),
                     qPrintable(QStringLiteral("scrolled to %1").arg(bar->value())));
        }
        QVERIFY(bar->value() > 0);
        bar->setValue(0);
        QCoreApplication::processEvents();

        QList<TDongTaiFrame *> posts = box->widget()->findChildren<TDongTaiFrame *>();
        QVERIFY(posts.size() >= 4);
        TDongTaiFrame *post = posts.first();

        // Under the pointer the post gets its controls, within the box's width.
        QTest::mouseMove(post, QPoint(100, 30));
        QTest::mouseClick(post, Qt::LeftButton, {}, QPoint(100, 30));
        QVERIFY(post->Label4);
        QCoreApplication::processEvents();
        QTest::mouseClick(post->bsSkinSpeedButton2, Qt::LeftButton); // "评论"
        QVERIFY(post->InputBox());
        QCoreApplication::processEvents();
        QVERIFY(!box->horizontalScrollBar()->isVisible());
        QVERIFY2(post->width() <= box->viewport()->width(), qPrintable(WidgetPlace(post)));
        QStringList faults;
        CheckLayout(post, post, faults);
        // The comment box shows its hint's line whole.
        const QWidget *edit = post->InputBox()->RxRichEdit1;
        if (edit->contentsRect().height() < edit->fontMetrics().height())
            faults << QStringLiteral("comment box %1 cuts its hint").arg(WidgetPlace(edit));
        grabNotBlank(&m, QStringLiteral("feed_comment"));
        for (const QString &l : std::as_const(faults))
            qInfo().noquote() << l;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 layout faults").arg(faults.size())));
        QLocale::setDefault(QLocale::c());
    }

    // The chat's font bar, opened by its tool, fits the input column.
    void chatFontBarFits()
    {
        InstallChineseUi();
        MainFixture f;
        QVERIFY(f.startA());
        FindUserRow(20002, 0)->DoDBClick();
        QList<TTalkForm *> talks = MainFixture::windows<TTalkForm>();
        QCOMPARE(talks.size(), 1);
        TTalkForm *talk = talks.first();
        QTest::mouseClick(talk->SpeedButtonSETZT, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(talk->bsSkinPaintPanelZT->isVisible());
        QStringList faults = windowFaults(QStringLiteral("chat_fontbar"), talk);
        for (const QString &l : std::as_const(faults))
            qInfo().noquote() << l;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 layout faults").arg(faults.size())));
        QLocale::setDefault(QLocale::c());
    }

    // "查看空间" of a friend's row opens that friend's space.
    void friendMenuOpensTheSpace()
    {
        MainFixture f;
        QVERIFY(f.started);
        QVERIFY(f.startA());
        TZkQQUser *row = FindUserRow(20002, 0);
        QVERIFY(row);
        TZkQQGroup *g = row->Group();
        QVERIFY(g);
        auto *menu = g->findChild<QMenu *>(QStringLiteral("PopupMenuHY"));
        QVERIFY(menu);
        g->PopupRow = row;
        emit menu->aboutToShow();
        QAction *space = menu->findChild<QAction *>(QStringLiteral("N17"));
        QVERIFY(space && space->isVisible());
        space->trigger();
        TMyForm *open = FindFormOf(QStringLiteral("TMySpaceForm"), 20002, 0);
        QVERIFY(open);
        QVERIFY(open->isVisible());
    }

    // The quick search's drop-down shows its rows over the window, not one row inside the box.
    void quickSearchListShowsItsRows()
    {
        MainFixture f;
        QVERIFY(f.started);
        for (int i = 1; i <= 4; ++i) {
            f.sql(QStringLiteral("INSERT INTO ZkUsers(ID,NC,XB,CSDate,BZ,Guo,Seng,Shi,QuXan) "
                                 "VALUES(?1,?2,'男',19900101,'','','','','')"),
                  {20010 + i, QStringLiteral("测试%1").arg(i)});
            f.sql(QStringLiteral("INSERT INTO ZkFrnds(UseID,FrdID,GrpID) VALUES(20001,?1,502)"), {20010 + i});
        }
        QVERIFY(f.startA());
        TThinkEdit *edit = f.main->TransEdit1;
        auto *typed = edit->findChild<QLineEdit *>();
        QVERIFY(typed);
        typed->setFocus();
        QTest::keyClicks(typed, QStringLiteral("2001")); // their numbers 20011..20014
        QTRY_COMPARE(edit->Count(), 5);                  // the caption and four people
        TQorListBox *list = edit->ListBox();
        QVERIFY(list->isVisible());
        QVERIFY2(list->height() >= 5 * list->DefaultItemHeight(), qPrintable(QString::number(list->height())));
        QVERIFY(f.main->rect().contains(QRect(list->mapTo(f.main.get(), QPoint(0, 0)), list->size())));
    }
};

QUELBO_TEST_MAIN(TestWindowLayout)
#include "test_windowlayout.moc"
