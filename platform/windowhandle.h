#pragma once
// "Window handles" between the system's programs: each running program serves one local
// channel whose numeric id (the process id) is the handle it passes on command lines. Another
// program restores and raises that window, or hands it a copy-data record, through the handle.
#include <QByteArray>
#include <QtGlobal>
#include <functional>

class QWidget;

namespace WindowHandle {
// Serves this program's endpoint for window (the application window) and answers its handle.
// Calling it again only changes the window. 0 when the endpoint cannot be served.
quint32 registerWindow(QWidget *window);
// This program's handle, 0 before registerWindow.
quint32 ownHandle();
void unregisterWindow();

// Restores the window behind the handle and brings its last active pop-up forward.
bool restore(quint32 handle);
// Hands a copy-data record (its id word and bytes) to the program behind the handle.
bool sendCopyData(quint32 handle, quint32 id, const QByteArray &data);
bool exists(quint32 handle);

// Incoming copy-data records of this program.
void setCopyDataHandler(std::function<void(quint32 id, const QByteArray &data)> handler);
// Called after this program's window was restored on another program's request.
void setRestoreHandler(std::function<void()> handler);
} // namespace WindowHandle
