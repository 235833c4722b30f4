#pragma once
// Version check and self-update: the published version against the own one, the file digest
// request, the download beside the program with its MD5 check, and the swap of the running
// program the Linux way (the new file is written beside the program, renamed over it and the
// program is started again; the old one is kept as FD12345AB99FH.TMP).
#include "replaceexe.h"
#include "updatedownload.h"

#include <QString>
#include <QWidget>

// Version texts are compared number by number when both are digits and dots ("1.10" is newer
// than "1.9"); any other published text counts as 0 and never is newer.
bool PublishedVersionNewer(const QString &Published, const QString &Own);

bool SelfUpdate(QWidget *Parent);
bool DownloadSupportFile(const QString &Name);
