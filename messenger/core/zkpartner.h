#pragma once
// The messenger's end of the link with the business client: the partner's handle, the cloud-disk
// hook that cdOpenDisk hands its file to, and the checks that need no window.
#include "partnerrec.h"

#include <QString>
#include <functional>

// The business client's handle: from the command line, then the sender of every record.
extern quint32 PartnerWnd;

// The cloud disk's upload of a local file; empty until the cloud disk window exists.
std::function<void(const QString &Path)> &OpenCloudDiskProc();
// Shows the cloud disk window (the main window's disk button); empty until it exists.
std::function<void()> &ShowCloudDiskProc();

// Only an existing regular file (no folder, no device, nothing missing) goes to the cloud disk.
bool OpenDiskPathAccepted(const QString &Path);

// The business client's program file beside ours.
QString QuelboProgramPath();
