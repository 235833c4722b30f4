#pragma once
// The link between the business client and the messenger, shared by both programs: the
// copy-data record (a command byte and up to 255 GBK bytes) carried over the window-handle
// channel, and the partner command line (handle, account, password). The password argument is
// always left empty by the starter: the password travels over the same-user local channel
// (cdPassword), never as a process argument that other users could read.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

enum CopyDataCmd : quint8 { cdRequest = 0, cdPassword = 2, cdTest = 8, cdClosed = 9, cdOpenDisk = 10 };

struct TCopyDataRec {
    quint8 Cmd = 0;
    QString Text;
};

// The 258-byte block: command, length, 255 text bytes, a closing 0. The text is cut to 255 bytes
// on a GBK character boundary, so no half character reaches the partner.
QByteArray BuildCopyDataBlock(quint8 Cmd, const QString &Text);
TCopyDataRec ParseCopyDataBlock(const QByteArray &Block);

struct TPartnerArgs {
    bool HasArguments = false; // three positional arguments were given
    quint32 PartnerWnd = 0;    // 0 when the first is no number
    QString Account;
    bool AccountIsNumber = false;
    QString Password;
};
// The positional arguments after the program name (options starting with "--" are skipped).
TPartnerArgs ParsePartnerArgs(const QStringList &Arguments);
// What a starter passes: own handle, account, and an empty password.
QStringList PartnerArguments(quint32 OwnHandle, qint64 AccountNo);
// Starts the partner program detached; answers its handle (0 when not started).
quint32 StartPartnerProgram(const QString &Path, quint32 OwnHandle, qint64 AccountNo);
