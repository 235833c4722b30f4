#pragma once
// The main window's openers of windows that live in the social library above the core: the
// group creation wizard, the contact search and the skin chooser. The social library sets them at start
// (RegisterSocialForms); while unset nothing opens.
#include <QImage>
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
// Opens (or raises) the personal album of a user; a new window shows the head, name and signature.
std::function<void(qint64 UID, const QString &Name, const QString &Signature, const QImage &Head)> &OpenAlbumProc();
// After login: the own skin (stored choice, pending upload, the server's copy) on every window.
std::function<void()> &StartupSkinProc();
// Sends a group's new head on the session (only the owner's is kept) and stores it locally as the
// group's head; set by the login window (false while unset).
std::function<bool(const QImage &Picture, qint64 GroupID)> &SendGroupHeadProc();
// Sends the first waiting picture request of the queue; set by the login window.
std::function<void()> &SendQueuedTaskProc();
// Opens (or raises) the profile window of UID; Name and Signature fill a new window's header.
std::function<void(qint64 UID, const QString &Name, const QString &Signature)> &OpenProfileProc();
