// UnInstall: removes the installation that the INSTALL.LOG beside it describes.
#include "uninstallunit.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("卸载"));
    TUnInstallForm form;
    form.show();
    return app.exec();
}
