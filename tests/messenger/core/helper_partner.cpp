// Plays the business client on the shared record codec: registers its window handle (and the
// single-instance entry for the account of its command line), asks the handle of its command
// line with cdRequest, answers cdRequest with cdTest (and cdPassword when PARTNER_PASSWORD is
// set), and writes what it was started with and what it received to stdout and PARTNER_LOG.
// With --stdin it sends "send <handle> <cmd> <text>" lines and ends when its input closes.
#include "partnerrec.h"
#include "runoncetest.h"
#include "windowhandle.h"

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {
void say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    const QString log = qEnvironmentVariable("PARTNER_LOG");
    if (log.isEmpty())
        return;
    QFile f(log);
    if (f.open(QIODevice::Append))
        f.write(bytes);
}

void sendLater(quint32 to, quint8 cmd, const QString &text)
{
    QTimer::singleShot(0, qApp, [to, cmd, text] {
        WindowHandle::sendCopyData(to, WindowHandle::ownHandle(), BuildCopyDataBlock(cmd, text));
    });
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const TPartnerArgs a = ParsePartnerArgs(args);
    QWidget window;
    const quint32 own = WindowHandle::registerWindow(&window);
    if (own == 0)
        return 2;
    if (a.HasArguments)
        RegisterRunningInstance(own, a.Account);
    say(QStringLiteral("args %1").arg(args.mid(1).join(u'|')));
    WindowHandle::setRestoreHandler([] { say(QStringLiteral("restored")); });
    WindowHandle::setCopyDataHandler([](quint32 sender, const QByteArray &block) {
        const TCopyDataRec rec = ParseCopyDataBlock(block);
        say(QStringLiteral("rec %1 %2 %3").arg(sender).arg(rec.Cmd).arg(rec.Text));
        if (rec.Cmd == cdRequest) {
            sendLater(sender, cdTest, QString());
            if (qEnvironmentVariableIsSet("PARTNER_PASSWORD"))
                sendLater(sender, cdPassword, qEnvironmentVariable("PARTNER_PASSWORD"));
        }
    });
    if (a.PartnerWnd != 0)
        sendLater(a.PartnerWnd, cdRequest, QStringLiteral("请求Quelbo相关信息"));
    say(QStringLiteral("registered %1").arg(own));

    std::unique_ptr<QSocketNotifier> in;
    if (args.contains(QStringLiteral("--stdin"))) {
        in = std::make_unique<QSocketNotifier>(0, QSocketNotifier::Read);
        QObject::connect(in.get(), &QSocketNotifier::activated, &app, [&app] {
            static QByteArray pending;
            char buf[1024];
            const ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0) {
                app.quit();
                return;
            }
            pending.append(buf, qsizetype(n));
            qsizetype eol;
            while ((eol = pending.indexOf('\n')) >= 0) {
                const QStringList w = QString::fromUtf8(pending.left(eol)).trimmed().split(u' ');
                pending.remove(0, eol + 1);
                if (w.size() >= 3 && w.at(0) == QLatin1String("send")) {
                    WindowHandle::sendCopyData(w.at(1).toUInt(), WindowHandle::ownHandle(),
                                               BuildCopyDataBlock(quint8(w.at(2).toUInt()), w.mid(3).join(u' ')));
                    say(QStringLiteral("sent"));
                }
            }
        });
    }
    // A started copy nobody ends by hand goes by itself.
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
