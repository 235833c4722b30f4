/*
 * Keeps one process-wide record of how the client was started, filled by ReadPartnerStart and
 * reached through PartnerStart, and builds the messenger's path beside the running program.
 */
#include "partnerlink.h"

#include <QCoreApplication>
#include <QDir>

TPartnerStart &PartnerStart()
{
    static TPartnerStart s;
    return s;
}

void ReadPartnerStart(const QStringList &Arguments)
{
    TPartnerStart &s = PartnerStart();
    s = TPartnerStart();
    const TPartnerArgs a = ParsePartnerArgs(Arguments);
    if (a.HasArguments) {
        s.HasArguments = true;
        s.PartnerWnd = a.PartnerWnd;
        s.Account = a.Account;
        s.Password = a.Password;
    }
    const QByteArray account = qgetenv("QUELBO_LOGIN_ACCOUNT");
    // Command-line arguments win, so the environment's account is used only without them; both
    // variables are unset either way.
    if (!s.HasArguments && !account.isEmpty()) {
        s.HasArguments = true;
        s.Account = QString::fromLocal8Bit(account);
        s.Password = QString::fromLocal8Bit(qgetenv("QUELBO_LOGIN_PASSWORD"));
    }
    qunsetenv("QUELBO_LOGIN_PASSWORD");
    qunsetenv("QUELBO_LOGIN_ACCOUNT");
}

QString MessengerProgramPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Miravo"));
}
