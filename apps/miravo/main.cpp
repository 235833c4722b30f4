// Miravo, the messenger.
#include "chatbody.h"
#include "facialunit.h"
#include "httpcomm.h"
#include "jietuunit.h"
#include "runoncetest.h"
#include "sessionstartup.h"
#include "setaddfrendform.h"
#include "talkcommentform.h"
#include "talkforms.h"
#include "uilocale.h"
#include "widgetseams.h"
#include "zkconst.h"
#include "zkloginform.h"
#include "zkmainunit.h"
#include "zksession.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Miravo"));
    QApplication::setApplicationDisplayName(QString());
    QApplication::setQuitOnLastWindowClosed(false);
    InstallWidgetSeams();
    InstallChineseUi();
    RegisterConversationForms();
    RegisterSocialForms();
    // Made with the program's other windows and kept hidden: nothing shows it.
    TTalkCommentForm talkComment;
    // The emoticon picker shared by every window, over our own pictures where none were installed.
    EnsureEmoticonFiles();
    FacialForm();
    // The screen capture, reused for every capture.
    JIETUForm();

    // --screenshot FILE: a picture of the main window once the lists are loaded, then the end.
    QString screenshot;
    const QStringList args = QApplication::arguments();
    const qsizetype s = args.indexOf(QStringLiteral("--screenshot"));
    if (s > 0 && s + 1 < args.size())
        screenshot = args.at(s + 1);

    ZkNetConst::LoadEndpoints();

    int rc = 0;
    {
        TZkLoginForm login;
        TZkMainForm main(&login);
        main.Start = TakeStartLogin();
        main.Arguments = args;
        QObject::connect(&main, &QDialog::finished, &app, &QApplication::quit);
        if (!screenshot.isEmpty()) {
            auto *poll = new QTimer(&main);
            QObject::connect(poll, &QTimer::timeout, &main, [&main, poll, screenshot] {
                if (!main.StartupDone)
                    return;
                poll->stop();
                main.grab().save(screenshot);
                std::printf("%s\n", qPrintable(screenshot));
                QTimer::singleShot(100, qApp, &QApplication::quit);
            });
            poll->start(200);
        }
        main.show();
        rc = QApplication::exec();
        login.Session->Logout();
    }
    CloseRunMapping();
    return rc;
}
