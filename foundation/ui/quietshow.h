#pragma once
// A window that comes by itself (a notice, a list under a resting pointer) leaves the keys with
// the window the clerk is typing in. Not every window system honours "show without activating";
// an activation that comes anyway is handed back.
class QWidget;

namespace QuietShow {
// Shows W, the active window keeping the keys. Always: W never keeps them (a window read and
// clicked by mouse only); otherwise every activation of W the clerk did not ask for by a click into
// it is handed back, and W keeps the keys after such a click until it loses them.
void show(QWidget *W, bool Always = false);
} // namespace QuietShow
