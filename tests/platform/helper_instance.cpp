// Plays a program start for an account: registers with the single-instance guard, or hands
// over to the running instance and ends with code 3.
#include "runoncetest.h"
#include "windowhandle.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString suffix = app.arguments().value(1);
    QWidget window;
    window.setWindowTitle(QStringLiteral("instance %1").arg(suffix));
    const quint32 handle = WindowHandle::registerWindow(&window);
    if (handle == 0) {
        std::printf("no-endpoint\n");
        return 2;
    }
    if (RegisterRunningInstance(handle, suffix)) {
        std::printf("handed-over\n");
        return 3;
    }
    window.showMinimized();
    WindowHandle::setRestoreHandler([&window] {
        std::printf("restored %s\n", window.isMinimized() ? "minimized" : "normal");
        std::fflush(stdout);
    });
    WindowHandle::setCopyDataHandler([](quint32 id, const QByteArray &data) {
        std::printf("copydata %u %s\n", id, data.constData());
        std::fflush(stdout);
    });
    std::printf("registered %u\n", handle);
    std::fflush(stdout);
    // Ends when the test closes our input.
    QSocketNotifier in(0, QSocketNotifier::Read);
    QObject::connect(&in, &QSocketNotifier::activated, &app, [&] {
        char buf[64];
        if (std::fgets(buf, sizeof buf, stdin) == nullptr)
            app.quit();
    });
    return app.exec();
}
