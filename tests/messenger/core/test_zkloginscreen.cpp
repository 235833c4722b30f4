// The login window's message boxes as a user sees them: on an X server of the test's own (Xvfb)
// under a window manager (openbox), the main window shown, the modal login over it and a box over
// the login. Each box is captured three ways once it is on the screen: its own X window read back
// from the X server, the screen's memory (Xvfb's frame buffer file) at the box's place, and what Qt
// drew for it. The first two must show what Qt drew, at once.
//
// Not xwd: its picture of these boxes is black although the screen shows them. Qt gives its windows
// a colormap of their own and the window manager's frames use the screen's; with two colormaps on
// the screen xwd reads each window through the lowest window of its colormap that holds it, and a
// box lying within the main window's span is read through the main window, where it is covered.
//
// The test runs itself again as the program on that display: its first run (offscreen, as every
// test) starts the X server and the window manager, its second does the work.
#include "mainfixture.h"
#include "runoncetest.h"
#include "widgetseams.h"
#include "windowhandle.h"

#include "testmain.h"
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

namespace {
constexpr char kFrameBuffer[] = "QUELBO_TEST_FRAME_BUFFER";

// A rectangle of the screen from the frame buffer Xvfb keeps as an XWD file (-fbdir): the header's
// words are big-endian; 32-bit pixels follow the colour table.
QImage screenArea(const QString &file, const QRect &area)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray d = f.readAll();
    if (d.size() < 100)
        return {};
    auto word = [&](int i) { return qFromBigEndian<quint32>(d.constData() + 4 * i); };
    const quint32 headerSize = word(0), width = word(4), height = word(5), bitsPerPixel = word(11),
                  bytesPerLine = word(12), colours = word(19);
    const qint64 pixels = qint64(headerSize) + qint64(colours) * 12;
    if (bitsPerPixel != 32 || !QRect(0, 0, int(width), int(height)).contains(area) ||
        d.size() < pixels + qint64(bytesPerLine) * height)
        return {};
    QImage out(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        memcpy(out.scanLine(y), d.constData() + pixels + qint64(area.y() + y) * bytesPerLine + area.x() * 4,
               size_t(area.width()) * 4);
    return out;
}

// The share of pixels of a that equal b's (both as RGB).
double sameShare(const QImage &a, const QImage &b)
{
    if (a.isNull() || a.size() != b.size())
        return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 same = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(r));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c)
            same += qRgb(qRed(p[c]), qGreen(p[c]), qBlue(p[c])) == qRgb(qRed(q[c]), qGreen(q[c]), qBlue(q[c]));
    }
    return double(same) / (qint64(x.width()) * x.height());
}

// One box in front: how long it has been on the screen, and whether both captures show it.
struct BoxCheck {
    QString text;
    bool painted = false;
    QString found;
};
} // namespace

class TestZkLoginScreen : public QObject
{
    Q_OBJECT

    // The first run: an X server and a window manager of the test's own, then the second run on them.
    void runOnOwnDisplay(const char *function)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || openbox.isEmpty())
            QFAIL("Xvfb or openbox is missing (Debian packages xvfb and openbox; scripts/deps installs them)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess server, manager;
        auto stop = qScopeGuard([&] {
            for (QProcess *p : {&manager, &server}) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
                p->waitForFinished(5000);
            }
        });
        // The server takes the first display number nobody holds and names it on its output.
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-fbdir"), dir.path(),
                            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY2(server.waitForStarted(10000), qPrintable(server.errorString()));
        QByteArray named;
        const QDeadlineTimer limit(20000);
        while (!named.contains('\n') && server.state() == QProcess::Running && !limit.hasExpired())
            if (server.waitForReadyRead(100))
                named += server.readAllStandardOutput();
        bool numbered = false;
        const int number = named.trimmed().toInt(&numbered);
        const QString display = numbered ? QStringLiteral(":%1").arg(number) : QString();
        QVERIFY2(!display.isEmpty(), "no X display could be started");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        const QString ready = dir.filePath(QStringLiteral("wm-ready"));
        manager.setProcessEnvironment(env);
        manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        manager.start(openbox, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                QStringLiteral("touch ") + ready});
        QVERIFY2(manager.waitForStarted(5000), qPrintable(manager.errorString()));
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(ready); }, 20000), "the window manager did not start");

        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QString::fromLatin1(kFrameBuffer), dir.filePath(QStringLiteral("Xvfb_screen0")));
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("TestZkLoginScreen"), QLatin1String(function)});
        QVERIFY2(run.waitForStarted(10000), qPrintable(run.errorString()));
        const bool ended = run.waitForFinished(240000);
        const QString out = QString::fromUtf8(run.readAll());
        QVERIFY2(ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : TestZkLoginScreen::")), qPrintable(out));
    }

private slots:
    // A wrong password, then an account another copy of the program holds: each box paints at once;
    // then the right password logs in.
    void boxesPaintOverTheLoginWindow()
    {
        const QString frameBuffer = qEnvironmentVariable(kFrameBuffer);
        if (frameBuffer.isEmpty())
            return runOnOwnDisplay("boxesPaintOverTheLoginWindow");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));

        MainFixture f;
        QVERIFY(f.started);
        Dialogs::setResponder({});
        InstallWidgetSeams();
        QWidget other;
        WindowHandle::registerWindow(&other);
        QVERIFY(!RegisterRunningInstance(WindowHandle::ownHandle(), QStringLiteral("20003")));
        auto unregister = qScopeGuard([] {
            CloseRunMapping();
            WindowHandle::unregisterWindow();
        });

        f.login = std::make_unique<TZkLoginForm>();
        f.main = std::make_unique<TZkMainForm>(f.login.get(), std::make_unique<NoTray>());
        f.main->Start = {QStringLiteral("20001"), QStringLiteral("wrong")};

        QList<BoxCheck> boxes{{QStringLiteral("帐号或密码错误,请重输!"), false, {}},
                              {QStringLiteral("您已登录了 20003 ,不能重复登录!"), false, {}}};
        int at = 0;             // the box awaited
        bool loginSent = false; // the next login, after the box before it went
        QElapsedTimer seen, exposed; // since the box came, since it is on the screen
        QTimer drive;
        connect(&drive, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (at < boxes.size() && box && box->text().contains(boxes[at].text)) {
                if (!seen.isValid())
                    seen.start();
                QWindow *w = box->windowHandle();
                const bool onScreen = w && w->isExposed();
                if (onScreen && !exposed.isValid())
                    exposed.start();
                // A box never put on the screen fails after 5 s; its loop must end all the same.
                if (!onScreen && seen.elapsed() < 5000)
                    return;
                if (onScreen && exposed.elapsed() < 150)
                    return;
                const QImage drawn = box->grab().toImage();
                const QImage own = box->screen()->grabWindow(box->winId()).toImage();
                const QImage shown = screenArea(frameBuffer, box->geometry());
                const double ownShare = sameShare(own, drawn), shownShare = sameShare(shown, drawn);
                BoxCheck &c = boxes[at];
                c.found = QStringLiteral("after %1 ms: own window %2, screen %3 of %4x%5 pixels as drawn")
                              .arg(exposed.isValid() ? exposed.elapsed() : -1)
                              .arg(ownShare, 0, 'f', 3)
                              .arg(shownShare, 0, 'f', 3)
                              .arg(drawn.width())
                              .arg(drawn.height());
                c.painted = onScreen && ownShare > 0.97 && shownShare > 0.97;
                // At once: a box still black a second after it is on the screen is the fault.
                if (!c.painted && onScreen && exposed.elapsed() < 1000)
                    return;
                if (!c.painted) {
                    const QString keep = QDir::temp().filePath(QStringLiteral("quelbo-loginbox-%1").arg(at));
                    own.save(keep + QStringLiteral("-own.png"));
                    shown.save(keep + QStringLiteral("-screen.png"));
                    drawn.save(keep + QStringLiteral("-drawn.png"));
                    c.found += QStringLiteral(" (pictures: %1-*.png)").arg(keep);
                }
                QTest::keyClick(box, Qt::Key_Return);
                exposed.invalidate();
                seen.invalidate();
                ++at;
                loginSent = false;
                return;
            }
            if (at == 0 || box || loginSent || !f.login->isVisible() || !f.login->TransPanelOK->isEnabled() ||
                !f.login->windowHandle()->isExposed())
                return;
            // The login window again, its button live: the next account.
            f.login->CombBoxEditUseID->SetText(at == 1 ? QStringLiteral("20003") : QStringLiteral("20001"));
            f.login->EditPassWord->setText(QStringLiteral("123456"));
            // From the event loop: the click runs the box's own loop, which must not hold this tick.
            QTimer::singleShot(0, f.login.get(), [&] { QTest::mouseClick(f.login->TransPanelOK, Qt::LeftButton); });
            loginSent = true;
        });
        drive.start(30);
        f.main->show();
        QVERIFY2(f.pump([&] { return f.main->StartupDone; }), qPrintable(boxes.last().found));
        drive.stop();
        for (const BoxCheck &c : boxes)
            QVERIFY2(c.painted, qPrintable(c.text + QStringLiteral(": ") +
                                           (c.found.isEmpty() ? QStringLiteral("never shown") : c.found)));
        for (const BoxCheck &c : boxes)
            qInfo("%s %s", qPrintable(c.text), qPrintable(c.found));
    }
};

QUELBO_TEST_MAIN(TestZkLoginScreen)
#include "test_zkloginscreen.moc"
