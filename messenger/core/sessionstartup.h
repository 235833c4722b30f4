#pragma once
// The session steps of the main window's first show: hooks, the modal login, the own record,
// presence, web login and the own head. The main window takes them over once it exists.
#include <QString>

class TZkLoginForm;

struct TStartLogin {
    QString Account; // from QUELBO_LOGIN_ACCOUNT: logs in automatically when set
    QString Password;
    bool PasswordFollows = false; // the partner sends the password later: no automatic login yet
};

// Reads and forgets QUELBO_LOGIN_ACCOUNT and QUELBO_LOGIN_PASSWORD.
TStartLogin TakeStartLogin();

// False when the login dialog closed without a login (the program then ends).
bool RunSessionStartup(TZkLoginForm &form, const TStartLogin &start = {});
