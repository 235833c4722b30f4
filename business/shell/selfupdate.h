#pragma once
// Quelbo's self-update and support-file download, on the shared progress window, checked
// download (updatedownload.h) and program swap (replaceexe.h).
#include "replaceexe.h"
#include "updatedownload.h"

#include <QString>
#include <QWidget>

bool SelfUpdate(QWidget *Parent);
bool DownloadSupportFile(const QString &Name);
