/*
 * Drives TJIETUForm with hand-made events over a 400 by 300 picture that stands in for the screen.
 * initTestCase() installs that picture and a private cache folder once. The slots then build a
 * form, select with mouse(), band() or key(), end it by a key, a button or reject(), and check
 * geometry, result, clipboard and files. The slots share one clipboard and one capture folder, and
 * several of them expect captures() to be empty, so a slot that leaves a picture behind would
 * upset the ones after it.
 */
#include "clock.h"
#include "jietuunit.h"
#include "talkfixture.h"
#include "testmain.h"
#include "testsupport.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// The capture form on a supplied screen picture: selections by click and rubber band, handles,
// keys, and what each way of ending leaves on the clipboard and on disk.
class TestCapture : public QObject
{
    Q_OBJECT

    QImage m_screen;
    QTemporaryDir m_cache; // the user's cache folder, for this test alone

    // Sends the event straight to the widget, so no window focus or real pointer is involved and
    // the handler has finished when this returns. The global position is worked out from where the
    // widget is at that moment.
    static void mouse(QWidget *w, QEvent::Type type, const QPoint &local, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, mods);
        QCoreApplication::sendEvent(w, &e);
    }
    // Press, optional drag to `to`, release, then one move with no button.
    static void band(TJIETUForm &f, const QPoint &from, const QPoint &to)
    {
        // `button` is the one that changed and `buttons` the ones held afterwards. So a press has
        // the left button in both, a move has it only in `buttons`, and a release only in
        // `button`.
        mouse(f.Image1, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(f.Image1, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(f.Image1, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        // Callers expect CaptureState 2 as soon as band() returns, without the 200 ms that a plain
        // click waits for.
        mouse(f.Image1, QEvent::MouseMove, to + QPoint(1, 1), Qt::NoButton, Qt::NoButton);
    }
    // A drag of a handle by (dx, 0) in steps of one pixel, the pointer moving on the screen.
    static void dragHandle(TDragPoint *h, int dx)
    {
        // The start is fixed in screen coordinates before the press, because the handle itself
        // moves during the drag and a local point would move with it.
        const QPoint g0 = h->mapToGlobal(QPoint(2, 2));
        auto send = [h](QEvent::Type type, const QPoint &global, Qt::MouseButton b, Qt::MouseButtons bs) {
            // Mapped back to the handle for each event, since the previous step may have moved it.
            QMouseEvent e(type, QPointF(h->mapFromGlobal(global)), QPointF(global), b, bs, Qt::NoModifier);
            QCoreApplication::sendEvent(h, &e);
        };
        send(QEvent::MouseButtonPress, g0, Qt::LeftButton, Qt::LeftButton);
        // With dx = -3 the moves go to -1, -2 and -3 from the start. With dx = 0 there are none,
        // only press and release.
        for (int i = 1; i <= std::abs(dx); ++i)
            send(QEvent::MouseMove, g0 + QPoint(dx > 0 ? i : -i, 0), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, g0 + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
    }
    // Only the key press is sent, directly to the form, so it arrives whichever child has the
    // focus.
    static void key(TJIETUForm &f, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, k, mods);
        QCoreApplication::sendEvent(&f, &e);
    }

private slots:
    void initTestCase()
    {
        // The colour of a pixel tells where it came from, so a copy that is off by one pixel is
        // noticed: (61, 71) holds red 61, green 71 and blue 61 * 71 % 256 = 235.
        m_screen = QImage(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                m_screen.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        // Replaces the function the form gets its screen picture from. The lambda keeps `this`, so
        // it may only be called while the test object lives.
        ScreenGrabber() = [this] { return m_screen; };
        // Has to be set before a form stores a picture, so that captures() looks into this test's
        // own folder and not into the user's real cache.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
    }

    // A click without a drag is settled by a timer. Time moves only through advance() here, so
    // both sides of the limit can be checked exactly.
    void clickGivesFifteenSquareAfterTheTimer()
    {
        FakeClock clock;
        TJIETUForm f;
        f.show();
        QCOMPARE(f.ScreenShot.size(), QSize(400, 300));
        // The frozen screen is tinted; the selection shows it untinted.
        mouse(f.Image1, QEvent::MouseButtonPress, QPoint(50, 60), Qt::LeftButton, Qt::LeftButton);
        mouse(f.Image1, QEvent::MouseButtonRelease, QPoint(50, 60), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(f.CaptureState, 1);
        // 199 ms leave the state at 1, and one more millisecond, 200 in all, makes it 2.
        Clock::advance(199);
        QCOMPARE(f.CaptureState, 1);
        Clock::advance(1);
        QCOMPARE(f.CaptureState, 2);
        // The clicked point becomes the top left corner of the 15 pixel square, not its centre.
        QCOMPARE(f.PaintBox1->geometry(), QRect(50, 60, 15, 15));
        QVERIFY(f.Dragger);
        QVERIFY(f.Dragger->HLeft->isVisible());
        // A press outside the placed selection starts nothing new.
        mouse(f.Image1, QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(f.PaintBox1->geometry(), QRect(50, 60, 15, 15));

        // HLeft dragged toward HRight stops at 16 pixels; HTopLeft stops its horizontal part only.
        mouse(f.Image1, QEvent::MouseButtonRelease, QPoint(200, 200), Qt::LeftButton, Qt::NoButton);
        // 15 + 30 = 45: the right edge follows the pointer pixel by pixel.
        dragHandle(f.Dragger->HRight, 30);
        QCOMPARE(f.PaintBox1->width(), 45);
        // Forty pixels would leave 45 - 40 = 5. The box stops at 16 after 29 of the steps, and the
        // remaining 11 change nothing.
        dragHandle(f.Dragger->HLeft, 40);
        QCOMPARE(f.PaintBox1->width(), 16);
        // The two side handles stand width - 1 apart, 16 - 1 = 15, so this fails if a handle runs
        // on after the box has stopped.
        QCOMPARE(f.Dragger->HRight->x() - f.Dragger->HLeft->x(), 15);
        const int top = f.PaintBox1->y();
        mouse(f.Dragger->HTopLeft, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
        // From (2, 2) to (7, -3) is 5 to the right and 5 up. The width is already at its minimum,
        // so the horizontal part is refused while the top edge still goes up by 5.
        mouse(f.Dragger->HTopLeft, QEvent::MouseMove, QPoint(7, -3), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(f.PaintBox1->width(), 16);
        QCOMPARE(f.PaintBox1->y(), top - 5);
        // No release was sent to HTopLeft, so the form is closed here in the middle of a drag.
        f.reject();
    }

    void enterCopiesTheInsideOfTheFrame()
    {
        TJIETUForm f;
        f.show();
        key(f, Qt::Key_Return); // nothing selected yet: nothing happens
        QVERIFY(f.isVisible());
        // Dragged up and to the left, so the corners have to be swapped: left 60, top 70, width
        // 100 - 60 = 40, height 100 - 70 = 30.
        band(f, QPoint(100, 100), QPoint(60, 70));
        QCOMPARE(f.CaptureState, 2);
        QCOMPARE(f.PaintBox1->geometry(), QRect(60, 70, 40, 30));
        // The frozen screen tinted, the box untinted with its frame, the tool panel below it.
        f.repaint();
        // The panel starts at the left edge of the box and 5 pixels under it: 70 + 30 + 5 = 105.
        // The check is retried while events run, so the panel need not be in place at once.
        QTRY_COMPARE(f.ToolPanel->geometry(), QRect(60, 105, 129, 30));
        QVERIFY(f.ToolPanel->isVisible());
        const QImage shot = f.grab().toImage();
        // Tinting keeps just the two top bits of red and leaves green and blue alone. The pixel
        // (10, 10) goes from (10, 10, 100) to (0, 10, 100).
        QCOMPARE(shot.pixel(10, 10), qRgb(qRed(m_screen.pixel(10, 10)) & 192, qGreen(m_screen.pixel(10, 10)),
                                          qBlue(m_screen.pixel(10, 10))));
        QCOMPARE(shot.pixel(70, 80), m_screen.pixel(70, 80));
        // x = 60 is the left column of the box, where the frame is drawn over the picture.
        QCOMPARE(shot.pixelColor(60, 80), QColor(0, 128, 128));
        // (60, 105) is the panel's own top left pixel. Equal colours show that the panel is
        // painted above the tinted screen.
        QCOMPARE(shot.pixelColor(60, 105), f.ToolPanel->grab().toImage().pixelColor(0, 0));
        QVERIFY(grabNotBlank(&f, QStringLiteral("capture")));
        key(f, Qt::Key_Return);
        QVERIFY(!f.isVisible());
        // Copying with Enter still counts as rejected, so a caller must not take the result to
        // mean that nothing was captured.
        QCOMPARE(f.result(), int(QDialog::Rejected));
        const QImage clip = QGuiApplication::clipboard()->image();
        // The frame takes one pixel on each side: 40 x 30 becomes 38 x 28, and the first copied
        // pixel is (61, 71) rather than (60, 70).
        QCOMPARE(clip.size(), QSize(38, 28));
        QCOMPARE(clip.pixel(0, 0), m_screen.pixel(61, 71));
        // Only the clipboard keeps it: no file is left anywhere.
        QVERIFY(f.PictureFile.isEmpty());
        QCOMPARE(captures(), QStringList());
        // The screen picture and the handles are released when the form closes, not when it is
        // destroyed: `f` still exists here.
        QVERIFY(f.ScreenShot.isNull());
        QVERIFY(!f.Dragger);
    }

    // Shift with an arrow changes the size, a plain arrow moves the box, and Ctrl with an arrow
    // does neither.
    void keysMoveAndSizeTheBox()
    {
        TJIETUForm f;
        f.show();
        band(f, QPoint(10, 10), QPoint(14, 14)); // smaller than 15: widened
        QCOMPARE(f.PaintBox1->geometry(), QRect(10, 10, 15, 15));
        // Already at 15, so the box does not get narrower. This minimum is one less than the 16 at
        // which dragging a handle stops.
        key(f, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(f.PaintBox1->width(), 15);
        key(f, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(f.PaintBox1->width(), 16);
        // One pixel down and one to the right bring the corner from (10, 10) to (11, 11). The size
        // stays 16 x 15.
        key(f, Qt::Key_Down);
        key(f, Qt::Key_Right);
        QCOMPARE(f.PaintBox1->geometry(), QRect(11, 11, 16, 15));
        key(f, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(f.PaintBox1->geometry(), QRect(11, 11, 16, 15));
        // The corner handle sits two pixels left of and above the box corner, and has to follow
        // when keys move the box.
        QCOMPARE(f.Dragger->HTopLeft->pos(), QPoint(9, 9));
        key(f, Qt::Key_Escape);
        QVERIFY(!f.isVisible());
        // Closing again frees nothing twice.
        f.reject();
    }

    // Confirming is the way of ending that yields Accepted and a picture file. The file then
    // belongs to the caller, which has to remove it.
    void onlyConfirmAccepts()
    {
        TJIETUForm f;
        f.show();
        band(f, QPoint(20, 20), QPoint(60, 50));
        f.bsSkinSpeedButton1->click();
        QCOMPARE(f.result(), int(QDialog::Accepted));
        // In the user's own folder, which no one else may read.
        const QFileInfo pic(f.PictureFile);
        QCOMPARE(captures(), QStringList{pic.fileName()});
        QVERIFY(pic.fileName().startsWith(QStringLiteral("~SD")));
        QVERIFY(pic.fileName().endsWith(QStringLiteral(".JPG")));
        // In QFile::Permissions 0x0070 holds the group bits and 0x0007 those of everyone else.
        // Both must be clear for the folder as well as for the file.
        QCOMPARE(QFileInfo(pic.absolutePath()).permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(pic.permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(QImageReader(f.PictureFile).format(), QByteArray("jpeg"));
        QCOMPARE(QImage(f.PictureFile).size(), QSize(38, 28));
        // Fails if the capture folder is the shared temporary folder or a parent of it. A folder
        // below it passes, which matters because m_cache is itself created there.
        QVERIFY(!QFileInfo(QDir::tempPath()).absoluteFilePath().startsWith(pic.absolutePath()));
        // Other slots compare captures() with an empty list, so this one takes its picture away
        // again.
        QFile::remove(f.PictureFile);
    }

    // A capture taken in a chat window is sent, then goes with the window; a cancelled one leaves
    // nothing; neither touches the shared temporary folder.
    void chatCapturesAreRemovedWhenSentOrCancelled()
    {
        // Other programs may have such files there already, so the test compares before and after
        // instead of expecting none.
        const QStringList tempBefore = QDir(QDir::tempPath()).entryList({QStringLiteral("~SD*")}, QDir::Files);
        TalkFixture fx;
        QVERIFY(fx.login(QStringLiteral("10001")));
        TTalkForm *w = fx.open<TTalkForm>(10002, QStringLiteral("店员"));
        // Becomes null once the window is destroyed. After close() the plain pointer `w` must no
        // longer be used.
        QPointer<TTalkForm> window(w);
        // The capture form runs inside the click on the chat window, so its script has to be in
        // place before the click. The handler makes the selection, ends the form and hands its
        // result back as the dialog's.
        auto capture = [&](bool confirm) {
            DialogScript script;
            script.expectForm(QString(), [&](QDialog *d) {
                auto *c = qobject_cast<TJIETUForm *>(d);
                c->show();
                band(*c, QPoint(20, 20), QPoint(60, 50));
                if (confirm)
                    c->bsSkinSpeedButton1->click();
                else
                    c->bsSkinSpeedButton2->click();
                return c->result();
            });
            QTest::mouseClick(w->bsSkinSpeedButton3, Qt::LeftButton);
            return script.allUsed();
        };
        QVERIFY(capture(false));
        QCOMPARE(captures(), QStringList());
        QVERIFY(capture(true));
        QCOMPARE(captures().size(), 1);
        const QString shot = CaptureFolder() + QLatin1Char('/') + captures().first();
        QTest::mouseClick(w->bsSkinSpeedButton1, Qt::LeftButton);
        // Waits until the server's table holds exactly one message from 10001 that refers to an
        // uploaded picture, which shows that the capture was really sent.
        QVERIFY(MessengerFixture::waitFor([&] {
            return fx.value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE FYID=10001 AND MSG LIKE "
                                           "'%GetMsgPic%'"))
                       .toInt() == 1;
        }));
        // The own line still shows it while the window is open.
        QVERIFY(QFile::exists(shot));
        w->close();
        QTRY_VERIFY(window.isNull());
        QCOMPARE(captures(), QStringList());
        QCOMPARE(QDir(QDir::tempPath()).entryList({QStringLiteral("~SD*")}, QDir::Files), tempBefore);
    }

    void saveNamesTheFile_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("format");
        // A name without an extension gets ".BMP" and is written as a bitmap. A given extension
        // picks the format regardless of case, and the name keeps its spelling, as "z.Bmp" shows.
        QTest::newRow("no extension") << QStringLiteral("x") << QStringLiteral("x.BMP") << QByteArray("bmp");
        QTest::newRow("jpg") << QStringLiteral("y.jpg") << QStringLiteral("y.jpg") << QByteArray("jpeg");
        QTest::newRow("bmp") << QStringLiteral("z.Bmp") << QStringLiteral("z.Bmp") << QByteArray("bmp");
    }
    void saveNamesTheFile()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(QByteArray, format);
        TempRoot root;
        DialogScript script;
        // The path is the answer the scripted file dialog gives. It has to be registered before
        // the click that opens the dialog.
        script.expect(QStringLiteral("JPEG Image File"), Dialogs::IdOk, root.file(chosen));
        TJIETUForm f;
        f.show();
        band(f, QPoint(20, 20), QPoint(60, 50));
        f.bsSkinSpeedButton3->click();
        QVERIFY(script.allUsed());
        QVERIFY(!f.isVisible());
        QCOMPARE(f.result(), int(QDialog::Rejected));
        QCOMPARE(QImageReader(root.file(written)).format(), format);
        QCOMPARE(QImage(root.file(written)).size(), QSize(38, 28));
        // Saving also puts the picture on the clipboard, again without the frame.
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(38, 28));
        // Saved where the user chose: no other copy is kept.
        QVERIFY(f.PictureFile.isEmpty());
        QCOMPARE(captures(), QStringList());
    }

    void existingFileIsOverwrittenOnlyAfterOk()
    {
        TempRoot root;
        QFile old(root.file(QStringLiteral("old.BMP")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep");
        old.close();
        DialogScript script;
        // The answers follow the order of the dialogs: first the file name is accepted, then the
        // question about overwriting is cancelled. The form stays open so that the user can choose
        // again.
        script.expect(QStringLiteral("JPEG Image File"), Dialogs::IdOk, old.fileName());
        script.expect(QStringLiteral("文件已存在,确定要覆盖吗?"), Dialogs::IdCancel);
        TJIETUForm f;
        f.show();
        band(f, QPoint(20, 20), QPoint(60, 50));
        f.bsSkinSpeedButton3->click();
        QVERIFY(script.allUsed());
        QVERIFY(f.isVisible());
        QCOMPARE(TestCapture::bytes(old.fileName()), QByteArray("keep"));
        f.reject();
    }

    void failedJpegKeepsTheFormOpen()
    {
        TempRoot root;
        DialogScript script;
        // None of these folders exists, so writing the file must fail.
        script.expect(QStringLiteral("JPEG Image File"), Dialogs::IdOk, root.file(QStringLiteral("no/such/dir/a.jpg")));
        // Answers the message however often it comes, so no count of calls is tied down here.
        script.always(QStringLiteral("无法保存图片"), Dialogs::IdOk);
        TJIETUForm f;
        f.show();
        band(f, QPoint(20, 20), QPoint(60, 50));
        f.PictureFile.clear();
        f.bsSkinSpeedButton3->click();
        QVERIFY(f.isVisible());
        QVERIFY(f.PictureFile.isEmpty());
        f.reject();
    }

public:
    // Also works before the first capture: a folder that does not exist gives an empty list.
    static QStringList captures() { return QDir(CaptureFolder()).entryList(QDir::Files); }
    // A file that can't be opened gives an empty array, so a comparison with expected content
    // fails instead of the test stopping.
    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

QUELBO_TEST_MAIN(TestCapture)
#include "test_capture.moc"
