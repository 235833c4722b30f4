#pragma once
// The messenger's version check and self-update: the published version of ClientID against the
// own one (compared as decimal numbers), the checked download of "Miravo" into "updatetb" with
// its progress window, and the swap of the running program (shared with the business client).
#include <QString>

class QWidget;

// The messenger's own version text.
QString ZkExeVersionText();
// True when the published text, read as a decimal number (0 when it is none), is above the own.
bool ZkVersionNewer(const QString &Published, const QString &Own);
// True when the new program was started.
bool ZkSelfUpdate(QWidget *Parent);
// The version check of the start: false when an update was run (or failed) and the program ends;
// true when the request failed or no newer version is published.
bool ZkCheckVersion(QWidget *Parent);
