// Quelbo, the business client.
#include "automation.h"
#include "dataunit.h"
#include "httpcomm.h"
#include "mainunit.h"
#include "pageregistry.h"
#include "partnerlink.h"
#include "roundunit.h"
#include "shareddialogs.h"
#include "shellconst.h"
#include "uilocale.h"
#include "widgetseams.h"

#if __has_include("shellpages.h")
#include "repasswordunit.h"
#include "serverunit.h"
#include "shellpages.h"
#endif
#if __has_include("adminpages.h")
#include "adminpages.h"
#endif
#if __has_include("stockcashpages.h")
#include "stockcashpages.h"
#endif
#if __has_include("tradepages.h")
#include "tradepages.h"
#endif
#if __has_include("masterdatapages.h")
#include "masterdatapages.h"
#endif
#if __has_include("reportpages.h")
#include "reportpages.h"
#endif
#include "bqprintunit.h"
#include "fixedlayouts.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelbo"));
    QApplication::setApplicationVersion(QStringLiteral("1.2.0.0"));
    QApplication::setQuitOnLastWindowClosed(false);
    InstallWidgetSeams();
    InstallChineseUi();
    StartAutomation();

    // --screenshot FILE: a picture of the main window after the start-up, then the program ends.
    QString screenshot;
    const QStringList args = QApplication::arguments();
    const qsizetype s = args.indexOf(QStringLiteral("--screenshot"));
    if (s > 0 && s + 1 < args.size())
        screenshot = args.at(s + 1);
    QStringList rest = args;
    if (s > 0)
        rest.remove(s, std::min<qsizetype>(2, args.size() - s));
    ReadPartnerStart(rest);
    LoadServerEndpoints();
    WebBase = BuildWebBase(WebHost, WebPort);

    BG_Form = new TBG_Form;
    BG_Form->show();
    BG_Form->repaint();
    QApplication::setApplicationDisplayName(QStringLiteral("QuelboUra通用版 V1.2"));

    TDataForm data;
    DataForm = &data;
#if __has_include("shellpages.h")
    RegisterShellPages();
    // A changed password is remembered in the login list's own scrambled form.
    TRePassWordForm::CredentialScrambler = &TServerForm::ScrambleCredential;
#endif
#if __has_include("adminpages.h")
    RegisterAdminPages();
#endif
#if __has_include("stockcashpages.h")
    RegisterStockCashPages();
#endif
#if __has_include("tradepages.h")
    RegisterTradePages();
#endif
#if __has_include("masterdatapages.h")
    RegisterMasterDataPages();
#endif
#if __has_include("reportpages.h")
    RegisterReportPages();
#endif
    // Made with the other forms and kept hidden: no command previews, prints or opens them.
    CreateFixedLayouts();
    CreateLabelPrintPage();

    int rc = 0;
    {
        TMainForm w;
        w.AutoStartUp = true;
        w.ScreenshotPath = screenshot;
        CreateSharedDialogs(&w, &data);
        // exit, not quit: quit asks every window first, and the splash (no close button) refuses,
        // which would keep a start that handed over to a running client alive for ever
        w.OnClosed = [] { QCoreApplication::exit(0); };
        w.show();
        rc = QApplication::exec();
    }
    PageRegistry::DestroyForms();
    FreeFixedLayouts();
    DataForm = nullptr;
    return rc;
}
