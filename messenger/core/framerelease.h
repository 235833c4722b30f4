#pragma once
// Rows that remove themselves from inside their own handlers are freed a moment later from the
// message loop; and the icon of a file's type for transfer rows.
#include <QIcon>
#include <QString>

class QWidget;

// Frees Frame 3 ms later (seam timer). Queuing the same frame twice frees it once, and a frame
// already destroyed by its parent is skipped.
void ReleaseFrameLater(QWidget *Frame);
// Frees every queued frame now (the timer's callback).
void FreeQueuedFrames();
int PendingFrameCount();

// The icon of the file's type by its MIME type (theme icon, else the generic file icon).
QIcon GetFileIcon(const QString &FileName, bool Large);
QString GetTempDir();
