#pragma once
// The link with the messenger: the copy-data record (a command byte and up to 255 GBK bytes)
// carried over the window-handle channel, and the partner command line. The command line keeps
// its three parameters (handle, account, password) but the password parameter is left empty:
// the password itself travels over the same-user local channel (cdPassword), never as a process
// argument that other users could read.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

enum CopyDataCmd : quint8 { cdRequest = 0, cdPassword = 2, cdTest = 8, cdOpenDisk = 10 };

struct TCopyDataRec {
    quint8 Cmd = 0;
    QString Text;
};

// The 258-byte block: command, length, 255 text bytes, a closing 0.
QByteArray BuildCopyDataBlock(quint8 Cmd, const QString &Text);
TCopyDataRec ParseCopyDataBlock(const QByteArray &Block);

struct TPartnerStart {
    bool HasArguments = false;
    quint32 PartnerWnd = 0;
    QString Account;
    QString Password;
};
// What the program was started with: three arguments from the partner, or the account and
// password of QUELBO_LOGIN_ACCOUNT / QUELBO_LOGIN_PASSWORD (removed from the environment once read).
void ReadPartnerStart(const QStringList &Arguments);
TPartnerStart &PartnerStart();

QString MessengerProgramPath();
// Starts the messenger for the account with our handle; answers its handle (0 when not started).
quint32 StartPartnerProgram(const QString &Path, quint32 OwnHandle, qint64 AccountNo);
