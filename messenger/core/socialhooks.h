#pragma once
// The main window's openers of windows that live in the social library above the core: the
// group creation wizard and the contact search. The social library sets them at start
// (RegisterSocialForms); while unset nothing opens.
#include <functional>

// Makes the social library's windows that live for the whole run (hidden).
std::function<void()> &CreateSocialWindowsProc();
// Shows the group creation wizard.
std::function<void()> &ShowMakeQunProc();
// Shows the contact search for the user AID.
std::function<void(int AID)> &ShowContactSearchProc();
