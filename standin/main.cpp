// standin: the shop data server, the central web service and the relay on loopback.
#include "privatefiles.h"
#include "standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Written by the signal handler and read through the notifier in main, element 0 being the read
// end and 1 the write end. Both stay -1 until pipe() succeeds, and the handlers are installed only
// after that.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls, allocation and locks are not allowed; write() is. So it
// only puts one byte in the pipe, and the event loop does the rest in ordinary context.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}
} // namespace

int main(int argc, char **argv)
{
    // What the servers write holds the shops' data and secrets: the owner's only.
    ::umask(077);
    // A file that may grow no further (a size cap) fails its write as a full disk does, answered
    // in words; the signal would end the server instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // Must exist before the notifier and the event loop below, and it outlives the servers, which
    // are declared later in main and so destroyed first.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("standin"));
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Stand-in shop data server, central web service and relay on 127.0.0.1."));
    p.addHelpOption();
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Seed the demo shop."));
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("Shop database file (central: FILE-central)."),
                                QStringLiteral("FILE"));
    const QCommandLineOption shopPort(QStringLiteral("shop-port"), QStringLiteral("Shop server port (0: free)."),
                                      QStringLiteral("P"), QStringLiteral("0"));
    const QCommandLineOption centralPort(QStringLiteral("central-port"),
                                         QStringLiteral("Central service port (0: free)."), QStringLiteral("P"),
                                         QStringLiteral("0"));
    const QCommandLineOption relayPort(QStringLiteral("relay-port"), QStringLiteral("Relay port (0: free)."),
                                       QStringLiteral("P"), QStringLiteral("0"));
    const QCommandLineOption sessionPort(QStringLiteral("session-port"),
                                         QStringLiteral("Messenger session port (0: free)."), QStringLiteral("P"),
                                         QStringLiteral("0"));
    const QCommandLineOption info(QStringLiteral("info"), QStringLiteral("Write ports and demo logins as JSON."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption files(QStringLiteral("files"), QStringLiteral("Download folder of the central service."),
                                   QStringLiteral("DIR"));
    const QCommandLineOption shopOnly(QStringLiteral("shop-only"),
                                      QStringLiteral("Serve the shop data server alone (local data-server service)."));
    const QCommandLineOption paymentSecret(
        QStringLiteral("payment-secret-file"),
        QStringLiteral("File holding the secret of the payment stand-in's signed confirmations (owner only)."),
        QStringLiteral("FILE"));
    p.addOptions({demo, db, shopPort, centralPort, relayPort, sessionPort, info, files, shopOnly, paymentSecret});
    // Ends the process itself on --help or an unknown option, so the code below sees only options
    // that parsed.
    p.process(app);

    // Turns an option's text into a port from 0 to 65535 or exits with status 2. The check of ok
    // matters because toInt gives 0 for text such as "abc", which would otherwise pass as "any
    // free port"; 70000 fails the range check. It exits before any server is built, so nothing
    // needs undoing.
    auto port = [&](const QCommandLineOption &o) {
        bool ok = false;
        const int v = p.value(o).toInt(&ok);
        if (!ok || v < 0 || v > 65535) {
            std::fprintf(stderr, "standin: bad port for --%s\n", qPrintable(o.names().first()));
            std::exit(2);
        }
        return v;
    };
    Standin::Options options;
    options.demo = p.isSet(demo);
    options.dbPath = p.value(db);
    options.shopPort = port(shopPort);
    options.centralPort = port(centralPort);
    options.relayPort = port(relayPort);
    options.sessionPort = port(sessionPort);
    options.filesDir = p.value(files);
    options.shopOnly = p.isSet(shopOnly);
    if (p.isSet(paymentSecret)) {
        // A secret never stands on the command line, where every user can read it.
        QFile f(p.value(paymentSecret));
        // Any read or write bit for group or others refuses the file: mode 0600 passes, 0640 does
        // not. The check comes before the contents are read.
        if (!f.open(QIODevice::ReadOnly) || (f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                                QFileDevice::WriteGroup | QFileDevice::WriteOther))) {
            std::fprintf(stderr, "standin: %s must be a file readable by its owner only\n",
                         qPrintable(p.value(paymentSecret)));
            return 2;
        }
        // Trimming drops the newline an editor leaves at the end, which would otherwise become
        // part of the secret. A file of blanks only becomes empty and is refused below.
        options.paymentSecret = QString::fromUtf8(f.readAll()).trimmed();
        if (options.paymentSecret.isEmpty()) {
            std::fprintf(stderr, "standin: %s holds no secret\n", qPrintable(p.value(paymentSecret)));
            return 2;
        }
    }

    // Built once the options are checked in full, so a bad port or secret file ends the program
    // before any server starts.
    Standin::Servers servers(options);
    QString error;
    if (!servers.start(&error)) {
        std::fprintf(stderr, "standin: %s\n", qPrintable(error));
        return 1;
    }
    // The ports are asked of the running servers, not taken from the options, since an option of 0
    // leaves the choice open until start.
    std::printf("shop listening on 127.0.0.1:%d\n", servers.shopPort());
    if (!options.shopOnly) {
        std::printf("central listening on 127.0.0.1:%d\n", servers.centralPort());
        std::printf("relay listening on 127.0.0.1:%d\n", servers.relayPort());
        // One number covers three endpoints: with session port 7000 the rendezvous is UDP 7000 and
        // the file relay is 7001.
        std::printf("session listening on 127.0.0.1:%d (file rendezvous UDP %d, file relay %d)\n",
                    servers.sessionPort(), servers.sessionPort(), servers.sessionPort() + 1);
    }
    for (const Standin::DemoLogin &l : servers.demoLogins())
        std::printf("demo login: account %lld password %s (staff %d %s)\n", l.account, qPrintable(l.password),
                    l.staffId, qPrintable(l.staffName));
    // When stdout is a pipe or a file it is buffered in full, and a program waiting for these
    // lines would see nothing while the event loop runs.
    std::fflush(stdout);
    QString why;
    // Comes after start because the JSON carries the ports really in use. Failure to write it ends
    // the program, as whoever asked for the file relies on it.
    if (p.isSet(info) && !PrivateFiles::write(p.value(info), servers.infoJson(), &why)) {
        std::fprintf(stderr, "standin: %s\n", qPrintable(why));
        return 1;
    }

    // SIGINT/SIGTERM end the event loop so the servers close cleanly.
    if (::pipe(g_signalPipe) == 0) {
        // The handlers go in only once the pipe is there. If pipe() fails, both signals keep their
        // default action and still end the process.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        // Owned by app through its parent, so it needs no delete. The byte from the handler makes
        // the read end readable, which calls quit() and lets exec() return 0.
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }
    const int rc = app.exec();
    // Reached only when the event loop has ended, so the servers are stopped while app still
    // exists.
    servers.stop();
    return rc;
}
