// UnInstall: removes the installation that the INSTALL.LOG beside it describes.
#include "uilocale.h"
#include "uninstallunit.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The application's title; not its display name, which the window system would append to
    // the window's own title ("卸载 - …").
    QApplication::setApplicationName(QStringLiteral("卸载"));
    InstallChineseUi();
    TUnInstallForm form;
    form.show();
    return app.exec();
}
