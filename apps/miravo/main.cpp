// Miravo, the messenger.
#include "httpcomm.h"
#include "runoncetest.h"
#include "sessionstartup.h"
#include "talkcommentform.h"
#include "trayicon.h"
#include "widgetseams.h"
#include "zkconst.h"
#include "zkloginform.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Miravo"));
    QApplication::setApplicationDisplayName(QString());
    QApplication::setQuitOnLastWindowClosed(false);
    InstallWidgetSeams();
    // Made with the program's other windows and kept hidden: nothing shows it.
    TTalkCommentForm talkComment;

    // --screenshot FILE: a picture of the login dialog once the login went through, then the end.
    QString screenshot;
    const QStringList args = QApplication::arguments();
    const qsizetype s = args.indexOf(QStringLiteral("--screenshot"));
    if (s > 0 && s + 1 < args.size())
        screenshot = args.at(s + 1);

    ZkNetConst::LoadEndpoints();
    const TStartLogin start = TakeStartLogin();

    int rc = 0;
    {
        TZkLoginForm login;
        if (!screenshot.isEmpty()) {
            QObject::connect(login.Session, &TZkSession::LoginAccepted, &login,
                             [&login, screenshot] { login.grab().save(screenshot); });
        }
        if (!RunSessionStartup(login, start)) {
            CloseRunMapping();
            return 0;
        }
        // Until the main window exists, the messenger stays in the tray.
        // Without a notification area the tray icon logs that and the messenger runs without one.
        TTrayIcon tray;
        QMenu menu;
        menu.addAction(QStringLiteral("退出(&X)"), &app, &QApplication::quit);
        tray.SetIcons({QIcon(QPixmap::fromImage(TLocalDb::DefaultHead(false, 32)))});
        tray.SetIconIndex(0);
        tray.SetHint(QStringLiteral("Miravo:%1").arg(LoginAccount));
        tray.PopupMenu = &menu;
        tray.RestoreOn = imLeftDoubleClick;
        tray.PopupMenuOn = imRightClickUp;
        tray.SetAnimateInterval(500);
        tray.SetVisible(true);
        if (!screenshot.isEmpty()) {
            std::printf("%s\n", qPrintable(screenshot));
            QTimer::singleShot(500, &app, &QApplication::quit);
        }
        rc = QApplication::exec();
        login.Session->Logout();
    }
    CloseRunMapping();
    return rc;
}
