/*
 * Lets programs reach each other's main window through a local channel named after a process id.
 * registerWindow opens this program's endpoint, and handle() answers what other programs send to
 * it. restore, sendCopyData and exists are the sending side and all go through ask(). Both sides
 * share one State, which lives as long as the program.
 */
#include "windowhandle.h"

#include "localchannel.h"

#include <QApplication>
#include <QDataStream>
#include <QPointer>
#include <QWidget>

#include <unistd.h>

namespace {
// These numbers travel between processes, so sender and receiver must be built with the same
// values.
enum : quint8 { OpPing = 1, OpRestore = 2, OpCopyData = 3 };

struct State {
    TLocalChannelServer *server = nullptr;
    // Becomes null when the widget is destroyed, so a later restore skips it.
    QPointer<QWidget> window;
    quint32 handle = 0;
    std::function<void(quint32, const QByteArray &)> copyData;
    std::function<void()> restored;
};

State &state()
{
    static State s;
    return s;
}

QString endpointName(quint32 handle)
{
    return QStringLiteral("quelbo-hwnd-%1").arg(handle);
}

void restoreOwnWindow()
{
    QWidget *w = state().window;
    if (w) {
        // Clears only the minimized bit; a maximized window comes back maximized.
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->show();
        w->raise();
        w->activateWindow();
    }
    // The last active pop-up (a modal dialog over the window) comes to the front when it can.
    QWidget *p = QApplication::activeModalWidget();
    if (p && p != w && p->isVisible() && p->isEnabled()) {
        p->raise();
        p->activateWindow();
    }
    if (state().restored)
        state().restored();
}

QByteArray handle(quint8 op, const QByteArray &body)
{
    switch (op) {
    case OpPing:
        return QByteArrayLiteral("1");
    case OpRestore:
        restoreOwnWindow();
        return QByteArrayLiteral("1");
    case OpCopyData: {
        QDataStream ds(body);
        quint32 id = 0;
        QByteArray data;
        ds >> id >> data;
        // A truncated body gets an empty answer, which ask() reports as false, and the handler is
        // not called.
        if (ds.status() != QDataStream::Ok)
            return {};
        if (state().copyData)
            state().copyData(id, data);
        return QByteArrayLiteral("1");
    }
    default:
        return {};
    }
}

bool ask(quint32 h, quint8 op, const QByteArray &body = {})
{
    if (h == 0)
        return false;
    const auto answer = LocalChannelRequest(endpointName(h), op, body);
    return answer && *answer == "1";
}
} // namespace

namespace WindowHandle {

quint32 registerWindow(QWidget *window)
{
    State &s = state();
    s.window = window;
    // A listening server keeps its handle, so handles already passed to other programs stay valid.
    if (s.server && s.server->isListening())
        return s.handle;
    delete s.server;
    s.server = new TLocalChannelServer(qApp);
    s.server->OnRequest = handle;
    const quint32 h = quint32(getpid());
    if (!s.server->listen(endpointName(h))) {
        delete s.server;
        s.server = nullptr;
        return 0;
    }
    s.handle = h;
    return h;
}

quint32 ownHandle()
{
    return state().handle;
}

void unregisterWindow()
{
    State &s = state();
    delete s.server;
    s.server = nullptr;
    s.handle = 0;
    s.window = nullptr;
}

bool restore(quint32 h)
{
    return ask(h, OpRestore);
}

bool sendCopyData(quint32 h, quint32 id, const QByteArray &data)
{
    QByteArray body;
    QDataStream ds(&body, QIODevice::WriteOnly);
    // Same order and types as the read in handle(): id first, then data.
    ds << id << data;
    return ask(h, OpCopyData, body);
}

bool exists(quint32 h)
{
    return ask(h, OpPing);
}

void setCopyDataHandler(std::function<void(quint32, const QByteArray &)> handler)
{
    state().copyData = std::move(handler);
}

void setRestoreHandler(std::function<void()> handler)
{
    state().restored = std::move(handler);
}

} // namespace WindowHandle
