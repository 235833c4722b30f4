#pragma once
// The main window's openers of windows that live in the social library above the core: the
// group creation wizard, the contact search and the skin chooser. The social library sets them at start
// (RegisterSocialForms); while unset nothing opens.
#include <QString>
#include <functional>

// Makes the social library's windows that live for the whole run (hidden).
std::function<void()> &CreateSocialWindowsProc();
// Shows the group creation wizard.
std::function<void()> &ShowMakeQunProc();
// Shows the contact search for the user AID.
std::function<void(int AID)> &ShowContactSearchProc();
// Shows the skin chooser.
std::function<void()> &ShowSkinChooserProc();
// After login: the own skin (stored choice, pending upload, the server's copy) on every window.
std::function<void()> &StartupSkinProc();
// Opens (or raises) the profile window of UID; Name and Signature fill a new window's header.
std::function<void(qint64 UID, const QString &Name, const QString &Signature)> &OpenProfileProc();
