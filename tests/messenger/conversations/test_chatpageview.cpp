/*
 * Checks the chat history view and two helpers used near it. Records go in through Append();
 * painting then lays out and animates just those in sight, which the tests follow through
 * LaidOutCount() and AnimatedCount(). LoadImage() decides which pictures may be shown, and
 * LinkActivated passes a click on together with the origin given to Append(). The tests that paint
 * wait until the window is exposed, since the counts depend on a real viewport. Delayed freeing of
 * frames is checked on a FakeClock.
 */
#include "chatbody.h"
#include "chatpageview.h"
#include "facialunit.h"
#include "framerelease.h"
#include "httpcomm.h"
#include "programdir.h"
#include "testmain.h"
#include "testsupport.h"
#include "urichedit.h"

#include <QFile>
#include <QMovie>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>

class TestChatPageView : public QObject
{
    Q_OBJECT
    TempRoot m_root;

private slots:
    // The folder is set before the files are made; the tests then open "3.gif", "5.gif" and others
    // from it.
    void init()
    {
        FacialDir = ProgramDir::path(QStringLiteral("ZkFacial")) + QLatin1Char('/');
        EnsureEmoticonFiles();
    }

    void laysOutOnlyWhatIsVisible()
    {
        ChatPageView view;
        view.resize(407, 302);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (int i = 0; i < 2000; ++i)
            view.Append(QStringLiteral("<div class=\"JSDX\">peer %1</div>").arg(i));
        // repaint() paints before it returns, so the counts below describe a finished layout.
        view.repaint();
        QCOMPARE(view.RecordCount(), 2000);
        // Sixty records in 302 pixels would be about 5 pixels each, less than a line of text, so
        // the bound leaves room while still ruling out a layout of all 2000.
        QVERIFY2(view.LaidOutCount() < 60, qPrintable(QString::number(view.LaidOutCount())));
        // Appending keeps the end in sight.
        QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
        QCOMPARE(view.RecordHtml(1999), QStringLiteral("<div class=\"JSDX\">peer 1999</div>"));
        view.Clear();
        QCOMPARE(view.RecordCount(), 0);
    }

    void onlyVisibleEmoticonsAnimate()
    {
        QMovie probe(FacialDir + QStringLiteral("3.gif"));
        // A picture with a single frame would not animate, and the counts below would then prove
        // nothing.
        QCOMPARE(probe.frameCount(), 2); // our emoticons blink
        ChatPageView view;
        view.resize(300, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // One emoticon in each record, so the number of running animations can be compared
        // directly with the number of records laid out.
        for (int i = 0; i < 60; ++i)
            view.Append(QStringLiteral("<p>%1 <img src=\"%2\"></p>")
                            .arg(i)
                            .arg(FileUrlOf(FacialDir + QStringLiteral("%1.gif").arg(i))));
        view.repaint();
        const int shown = view.LaidOutCount();
        QVERIFY(shown > 0 && shown < 20);
        QCOMPARE(view.AnimatedCount(), shown);
        // Jumps from the end to the top, where other records are in sight. Animations left running
        // from the old place would push the count above LaidOutCount().
        view.verticalScrollBar()->setValue(0);
        view.repaint();
        QCOMPARE(view.AnimatedCount(), view.LaidOutCount());
        QVERIFY(view.AnimatedCount() < 20);
        view.Clear();
        QCOMPARE(view.AnimatedCount(), 0);
    }

    void classColoursComeFromThePage()
    {
        // Writes the page from which LoadPageStyle() then takes the class rules.
        ChatPageHtml();
        ChatPageView view;
        view.LoadPageStyle(ProgramDir::path(QStringLiteral("Drv/aminling.bin")));
        QVERIFY(view.PageStyle().contains(QStringLiteral(".FYDX {font-family:\"宋体\";font-size:12px;color:#008040;")));
        view.resize(300, 200);
        view.Append(QStringLiteral("<span class=\"FYDX\">me</span>"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage shot = view.viewport()->grab().toImage();
        bool green = false;
        for (int y = 0; y < 30 && !green; ++y)
            for (int x = 0; x < 60 && !green; ++x)
                green = qAbs(shot.pixelColor(x, y).green() - 0x80) < 0x30 && shot.pixelColor(x, y).red() < 0x40;
        QVERIFY(green);
    }

    void picturesOnlyFromAllowedPlaces()
    {
        ChatPageView view;
        const QUrl emo = QUrl::fromLocalFile(FacialDir + QStringLiteral("5.gif"));
        QVERIFY(view.LoadImage(emo).isValid());
        QFile big(FacialDir + QStringLiteral("100.gif"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // A real GIF in the right folder, so the refusal comes from the number 100, beyond the
        // last emoticon 99, and not from bad content.
        big.write(MakeEmoticonGif(1));
        big.close();
        QVERIFY(!view.LoadImage(QUrl::fromLocalFile(FacialDir + QStringLiteral("100.gif"))).isValid());
        const QString other = ProgramDir::path(QStringLiteral("pic.gif"));
        QFile::copy(FacialDir + QStringLiteral("5.gif"), other);
        QVERIFY(!view.LoadImage(QUrl::fromLocalFile(other)).isValid());
        // The same file is refused before this call and accepted after it, so permission goes by
        // path and not by content.
        view.AllowFile(other);
        QVERIFY(view.LoadImage(QUrl::fromLocalFile(other)).isValid());
        WebBase = QStringLiteral("http://127.0.0.1:1/");
        // Only the web base just set may supply pictures; this address is on another host.
        QVERIFY(!view.LoadImage(QUrl(QStringLiteral("http://elsewhere.example/x.png"))).isValid());
    }

    void linksReachTheWindowWithTheirOrigin()
    {
        ChatPageView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy spy(&view, &ChatPageView::LinkActivated);
        view.Append(QStringLiteral("<a href=\"Open://打开目录=x\">OPEN</a>"), ChatPageView::FromWindow);
        view.Append(QStringLiteral("<a href=\"Open://打开=evil\">BODYOPEN</a>"), ChatPageView::FromBody);
        view.Append(QStringLiteral("<a href=\"https://example.com/\">WEB</a>"), ChatPageView::FromBody);
        view.repaint();
        // One click per record, taking rows as 20 pixels high: y = 10, 30 and 50. Three clicks
        // must give just two signals.
        for (int row = 0; row < 3; ++row)
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(8, row * 20 + 10));
        // The peer's "Open://" link does nothing.
        QCOMPARE(spy.size(), 2);
        // Argument 0 is the link and argument 1 its origin, which lets the window tell its own
        // commands from links in a message.
        QCOMPARE(spy[0][0].toString(), QStringLiteral("Open://打开目录=x"));
        QCOMPARE(spy[0][1].toInt(), int(ChatPageView::FromWindow));
        QCOMPARE(spy[1][0].toString(), QStringLiteral("https://example.com/"));
        QCOMPARE(spy[1][1].toInt(), int(ChatPageView::FromBody));
    }

    void framesAreFreedOnceAfterThreeMs()
    {
        FakeClock clock;
        QPointer<QWidget> a = new QWidget, b = new QWidget;
        ReleaseFrameLater(a);
        ReleaseFrameLater(b);
        // Queued twice but counted once, since a second entry would free the same widget again.
        ReleaseFrameLater(a);
        QCOMPARE(PendingFrameCount(), 2);
        // Nothing may go after 2 ms; the third millisecond frees both.
        clock.advance(2);
        QVERIFY(a && b);
        clock.advance(1);
        QVERIFY(!a && !b);
        QCOMPARE(PendingFrameCount(), 0);
        // A frame its parent freed first is skipped.
        auto *parent = new QWidget;
        // The parent deletes this frame while it is still waiting. The entry must then lapse
        // without touching the freed widget.
        QPointer<QWidget> c = new QWidget(parent);
        ReleaseFrameLater(c);
        delete parent;
        clock.advance(3);
        QCOMPARE(PendingFrameCount(), 0);
    }

    void fileIcons()
    {
        QVERIFY(!GetFileIcon(QStringLiteral("a.txt"), true).isNull());
        QVERIFY(!GetFileIcon(QStringLiteral("1234"), false).isNull());
        QVERIFY(!GetTempDir().isEmpty());
    }
};

QUELBO_TEST_MAIN(TestChatPageView)
#include "test_chatpageview.moc"
