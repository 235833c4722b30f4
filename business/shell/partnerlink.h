#pragma once
// The business client's end of the messenger link: its start record and the messenger's program
// path. The record codec and the command line are shared with the messenger (partnerrec.h).
#include "partnerrec.h"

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