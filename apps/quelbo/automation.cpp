/*
 * Lets another process inspect and operate this program's widgets by text commands, each answered
 * with one line that starts with ok or err. StartAutomation creates one object owned by the
 * application; it reads lines from the socket and queues each to run, which picks the action by
 * its first word. Queries find a widget through resolve and answer with its state, while actions
 * go through act, which answers first, and end in clickAt or keyClick. Those two share
 * g_keyWindow, so a click has to come before the keys meant for its window. Everything runs on the
 * user-interface thread and needs the event loop to be turning.
 */
#include "automation.h"

#include "qorexgrid.h"
#include "qorfindedit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

// Qt's own entries into the window-system input queue (exported by Qt GUI, used by Qt Test).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow *w, QEvent::Type t, int k, Qt::KeyboardModifiers mods, const QString &text,
                                    bool autorep, ushort count);

namespace {

// Event times from a clock as the display's are: two clicks a millisecond apart would be a
// double click.
QElapsedTimer g_clock;
// Milliseconds since the first call, plus one, so a stamp is never 0 and later events never carry
// an earlier time.
int stamp()
{
    if (!g_clock.isValid())
        g_clock.start();
    return int(g_clock.elapsed()) + 1;
}
// Keys go to the window clicked last, as a user's do; a notice popping up meanwhile does not
// take them.
QPointer<QWidget> g_keyWindow;

void bringToFront(QWidget *top)
{
    // A null window is accepted here because keyClick passes its target on unchecked.
    if (!top || top->isActiveWindow())
        return;
    // On a display without a window manager nobody else activates the window clicked.
    if (QWindow *win = top->windowHandle())
        win->requestActivate();
    // requestActivate is only a request to the platform; this makes Qt itself count the window as
    // active before the events that follow are handled.
    QApplication::setActiveWindow(top);
}

bool matches(const QWidget *w, const QString &seg)
{
    // The object name must match exactly, but a class may also be a base class: QAbstractButton
    // matches a QPushButton.
    if (w->objectName() == seg)
        return true;
    return w->metaObject()->className() == seg || w->inherits(seg.toLatin1().constData());
}

// "A/B/C": a visible widget matching A anywhere, then B below it, then C below that. A segment is
// an object name or a class name.
QWidget *resolve(const QString &path)
{
    // Empty parts are dropped, so "A//B" is the same as "A/B", and a path of slashes alone finds
    // nothing.
    const QStringList segs = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segs.isEmpty())
        return nullptr;
    QList<QWidget *> scope;
    // allWidgets promises no order, so when several visible widgets match, the path must be made
    // more specific to pick a certain one.
    for (QWidget *w : QApplication::allWidgets())
        if (w->isVisible() && matches(w, segs.first()))
            scope << w;
    // findChildren searches all levels, so a segment need not be a direct child of the one before.
    // A widget below two nested matches is listed twice, which does not matter as one result is
    // taken. The loop ends early once a segment matches nothing.
    for (qsizetype i = 1; i < segs.size() && !scope.isEmpty(); ++i) {
        QList<QWidget *> next;
        for (QWidget *parent : std::as_const(scope))
            for (QWidget *w : parent->findChildren<QWidget *>())
                if (w->isVisible() && matches(w, segs.at(i)))
                    next << w;
        scope = next;
    }
    return scope.isEmpty() ? nullptr : scope.first();
}

QWindow *windowOf(QWidget *w)
{
    // The handle belongs to the top-level window and is null until the native window has been
    // created; callers must test for that.
    QWidget *top = w->window();
    return top ? top->windowHandle() : nullptr;
}

void clickAt(QWidget *w, const QPoint &local)
{
    QWindow *win = windowOf(w);
    if (!win)
        return;
    bringToFront(w->window());
    // Remembered before the events are sent, so keys that follow go here even if the click
    // activates something else.
    g_keyWindow = w->window();
    const QPoint global = w->mapToGlobal(local);
    // The event needs the position within the top-level window, not within the widget, hence the
    // way through global coordinates.
    const QPointF inWindow = win->mapFromGlobal(global);
    // The move comes first, as with a real pointer, so that enter and hover handling happens
    // before the press. The first button argument is the state after the event: left for the
    // press, none for the release.
    qt_handleMouseEvent(win, inWindow, global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, Qt::NoModifier, stamp());
    qt_handleMouseEvent(win, inWindow, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier,
                        stamp());
    qt_handleMouseEvent(win, inWindow, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier,
                        stamp());
}

void keyClick(int key, Qt::KeyboardModifiers mods, const QString &text)
{
    // The window clicked last is used while it still exists and is visible (the QPointer clears
    // itself when it is destroyed); otherwise the active window is.
    QWidget *target = g_keyWindow && g_keyWindow->isVisible() ? g_keyWindow.data() : QApplication::activeWindow();
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != target)
        target = modal; // a modal window in front takes the keys
    bringToFront(target);
    // With no target at all, the window Qt gives the focus to is tried; without that either, the
    // key is dropped.
    QWindow *win = target ? target->windowHandle() : QGuiApplication::focusWindow();
    if (!win)
        return;
    qt_handleKeyEvent(win, QEvent::KeyPress, key, mods, text, false, 1);
    qt_handleKeyEvent(win, QEvent::KeyRelease, key, mods, text, false, 1);
}

int keyOf(QChar c)
{
    // Qt's key codes for Latin letters are those of the capitals: 'a' gives 0x41, which is Key_A,
    // and '5' gives 0x35, which is Key_5. The letter's case travels in the event's text instead.
    return c.isLetter() ? int(c.toUpper().unicode()) : int(c.unicode());
}

// Returns 0 for an unknown name, which the caller must test; mods is set in either case.
int namedKey(const QString &name, Qt::KeyboardModifiers &mods)
{
    static const QHash<QString, int> keys = {
        {QStringLiteral("Return"), Qt::Key_Return},   {QStringLiteral("Tab"), Qt::Key_Tab},
        {QStringLiteral("Backtab"), Qt::Key_Backtab}, {QStringLiteral("Escape"), Qt::Key_Escape},
        {QStringLiteral("Space"), Qt::Key_Space},     {QStringLiteral("Backspace"), Qt::Key_Backspace},
        {QStringLiteral("Down"), Qt::Key_Down},       {QStringLiteral("Up"), Qt::Key_Up},
        {QStringLiteral("Right"), Qt::Key_Right},     {QStringLiteral("Left"), Qt::Key_Left}};
    // Shift+Tab arrives as Key_Backtab with Shift held, so the modifier goes with it.
    mods = name == QLatin1String("Backtab") ? Qt::ShiftModifier : Qt::NoModifier;
    return keys.value(name, 0);
}

QString textOf(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    // A tab widget has no text of its own; the index of its current page stands in, counted from
    // 0.
    if (auto *t = qobject_cast<QTabWidget *>(w))
        return QString::number(t->currentIndex());
    // Other widgets are asked for a Caption property; one without it yields an empty text, not an
    // error.
    const QVariant caption = w->property("Caption");
    return caption.isValid() ? caption.toString() : QString();
}

// The window in front that takes input: a modal one when shown.
QWidget *front()
{
    if (QWidget *m = QApplication::activeModalWidget())
        return m;
    return QApplication::activeWindow();
}

QString oneLine(QString s)
{
    return s.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

class Automation : public QObject
{
public:
    explicit Automation(const QString &name) : QObject(qApp)
    {
        m_socket = new QLocalSocket(this);
        connect(m_socket, &QLocalSocket::readyRead, this, [this] {
            // One readyRead may bring several lines, or part of one; an unfinished line stays in
            // the buffer until its end arrives.
            while (m_socket->canReadLine()) {
                // Trimming removes the line end but also outer spaces, so "type" cannot send a
                // trailing space; "key Space" does that.
                const QString line = QString::fromUtf8(m_socket->readLine()).trimmed();
                // Run from the event loop: an action that opens a modal dialog must not hold
                // this handler, or no further command would be read until it closes.
                QMetaObject::invokeMethod(
                    this, [this, line] { run(line); }, Qt::QueuedConnection);
            }
        });
        m_socket->connectToServer(name);
    }

private:
    void reply(bool ok, const QString &text = {})
    {
        // Line feeds in the text become spaces, since a second line would be read as the answer to
        // the next command.
        m_socket->write(
            ((ok ? QStringLiteral("ok ") : QStringLiteral("err ")) + oneLine(text) + QLatin1Char('\n')).toUtf8());
        // Sent at once, because the action after it may keep control for long or end the program.
        m_socket->flush();
    }

    // Actions are acknowledged first and then done: the reply must not wait for a modal loop.
    void act(const std::function<void()> &f)
    {
        // The ok means the command was accepted, not that its effect has come about, so whatever
        // can be refused has to be checked before act is called.
        reply(true);
        f();
    }

    void run(const QString &line)
    {
        // "cell Grid Price 3" gives cmd "cell", arg "Grid Price 3" and args Grid, Price, 3. arg
        // keeps inner spaces for paths and captions; args drops repeated ones.
        const qsizetype sp = line.indexOf(QLatin1Char(' '));
        const QString cmd = sp < 0 ? line : line.left(sp);
        const QString arg = sp < 0 ? QString() : line.mid(sp + 1);
        const QStringList args = arg.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (cmd == QLatin1String("find")) {
            QWidget *w = resolve(arg);
            reply(w != nullptr, w ? QString::fromLatin1(w->metaObject()->className()) : arg);
        } else if (cmd == QLatin1String("text")) {
            QWidget *w = resolve(arg);
            w ? reply(true, textOf(w)) : reply(false, arg);
        } else if (cmd == QLatin1String("enabled")) {
            QWidget *w = resolve(arg);
            w ? reply(true, w->isEnabled() ? QStringLiteral("1") : QStringLiteral("0")) : reply(false, arg);
        } else if (cmd == QLatin1String("count")) {
            QWidget *w = resolve(arg);
            if (auto *f = qobject_cast<TQorFindEdit *>(w))
                reply(true, QString::number(f->Count()) + (f->ListBox() && f->ListBox()->isVisible()
                                                               ? QStringLiteral(" open")
                                                               : QStringLiteral(" closed")));
            else if (auto *g = qobject_cast<TQorExGrid *>(w))
                reply(true, QString::number(g->ListCount()));
            else
                reply(false, arg);
        } else if (cmd == QLatin1String("cell") || cmd == QLatin1String("clickcell") ||
                   cmd == QLatin1String("current") || cmd == QLatin1String("lines")) {
            auto *g = qobject_cast<TQorExGrid *>(resolve(args.value(0)));
            if (!g)
                return reply(false, args.value(0));
            if (cmd == QLatin1String("current"))
                return reply(true, QStringLiteral("%1 %2").arg(g->Column(g->Col())->ColName).arg(g->Row()));
            if (cmd == QLatin1String("lines"))
                return reply(true, QString::number(g->LineCount));
            // A missing or unreadable row counts as 0.
            const int row = args.value(2).toInt();
            if (cmd == QLatin1String("cell"))
                return reply(true, g->GetCell(args.value(1), row));
            const int c = g->IndexOfColName(args.value(1));
            // An unknown column leaves the rectangle empty and skips the scrolling below, so it
            // ends in the same error as a cell out of view.
            QRect r = c < 0 ? QRect() : g->CellRect(c, row);
            // a column out of view: scrolled to, as the clerk drags the scroll bar to either end
            for (const auto end : {QAbstractSlider::SliderToMaximum, QAbstractSlider::SliderToMinimum}) {
                // Tested before each scroll: a cell visible at the right end is not scrolled away
                // again. Rows are not scrolled to.
                if (c < 0 || !r.isEmpty())
                    break;
                g->horizontalScrollBar()->triggerAction(end);
                r = g->CellRect(c, row);
            }
            if (r.isEmpty())
                return reply(false, QStringLiteral("cell not shown"));
            QPointer<QWidget> port = g->viewport();
            act([port, r] {
                if (port)
                    clickAt(port, r.center());
            });
        } else if (cmd == QLatin1String("click")) {
            QPointer<QWidget> w = resolve(arg);
            if (!w)
                return reply(false, arg);
            act([w] {
                if (w)
                    clickAt(w, w->rect().center());
            });
        } else if (cmd == QLatin1String("clicktext")) {
            // "clicktext Class text": a visible widget of that class showing that caption
            const QString cls = args.value(0);
            // Cut from arg rather than joined from args, so the caption keeps its spaces:
            // "clicktext QPushButton Save as" skips 11 letters and one space and leaves "Save as".
            const QString text = arg.mid(cls.size() + 1);
            QPointer<QWidget> hit;
            for (QWidget *w : QApplication::allWidgets())
                if (w->isVisible() && matches(w, cls) && textOf(w) == text) {
                    hit = w;
                    break;
                }
            if (!hit)
                return reply(false, arg);
            act([hit] {
                if (hit)
                    clickAt(hit, hit->rect().center());
            });
        } else if (cmd == QLatin1String("type")) {
            act([arg] {
                for (const QChar c : arg)
                    keyClick(keyOf(c), Qt::NoModifier, QString(c));
            });
        } else if (cmd == QLatin1String("typeslow")) {
            // "typeslow MS text": a person's pace, one key every MS milliseconds
            const int gap = args.value(0).toInt();
            const QString text = arg.mid(args.value(0).size() + 1);
            // Answered before the first key, so the sender has to wait out the typing itself.
            // "typeslow 50 abc" types a at once, b after about 50 ms and c after about 100.
            reply(gap > 0 && !text.isEmpty());
            if (gap > 0)
                typeAt(text, gap);
        } else if (cmd == QLatin1String("key")) {
            Qt::KeyboardModifiers mods;
            const int k = namedKey(arg, mods);
            if (!k)
                return reply(false, arg);
            // Space carries its character, since text fields insert the event's text; the other
            // named keys act by their code alone.
            act([k, mods] { keyClick(k, mods, k == Qt::Key_Space ? QStringLiteral(" ") : QString()); });
        } else if (cmd == QLatin1String("at")) {
            // the widget a click on the path's centre would reach
            QWidget *w = resolve(arg);
            // Differs from the path's own widget when a child or something lying over it is at
            // that point, which tells whether a click would get through.
            QWidget *hit = w ? QApplication::widgetAt(w->mapToGlobal(w->rect().center())) : nullptr;
            reply(hit != nullptr, hit ? hit->objectName() + QLatin1Char(' ') + hit->metaObject()->className() : arg);
        } else if (cmd == QLatin1String("focus")) {
            QWidget *f = QApplication::focusWidget();
            reply(f != nullptr, f ? f->objectName() + QLatin1Char(' ') + f->metaObject()->className() : QString());
        } else if (cmd == QLatin1String("dialog")) {
            // the modal window in front: its title, and a message box's text
            QWidget *m = QApplication::activeModalWidget();
            if (!m)
                return reply(false, QStringLiteral("none"));
            const auto *box = qobject_cast<QMessageBox *>(m);
            reply(true, m->windowTitle() + QLatin1Char('|') + (box ? box->text() : QString()) + QLatin1Char('|') +
                            QString::fromLatin1(m->metaObject()->className()));
        } else if (cmd == QLatin1String("press")) {
            // a button of the modal window in front: "ok", "cancel" or its caption
            QWidget *m = QApplication::activeModalWidget();
            QPointer<QAbstractButton> b;
            // In a message box the roles decide, so "ok" also finds a Yes button whatever its
            // language. Other dialogs below are searched by exact caption only, where "ok" has no
            // special meaning.
            if (auto *box = qobject_cast<QMessageBox *>(m)) {
                for (QAbstractButton *x : box->buttons()) {
                    const auto role = box->buttonRole(x);
                    if ((arg == QLatin1String("ok") &&
                         (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole)) ||
                        (arg == QLatin1String("cancel") &&
                         (role == QMessageBox::RejectRole || role == QMessageBox::NoRole)) ||
                        x->text() == arg) {
                        b = x;
                        break;
                    }
                }
            } else if (m) {
                for (QAbstractButton *x : m->findChildren<QAbstractButton *>())
                    if (x->isVisible() && x->text() == arg) {
                        b = x;
                        break;
                    }
            }
            if (!b)
                return reply(false, arg);
            act([b] {
                if (b)
                    clickAt(b, b->rect().center());
            });
        } else if (cmd == QLatin1String("window")) {
            QWidget *f = front();
            reply(f != nullptr, f ? f->windowTitle() + QLatin1Char('|') + f->metaObject()->className() : QString());
        } else if (cmd == QLatin1String("shot")) {
            // "shot PATH": the whole screen as a PNG, pop-ups and balloons included
            QScreen *screen = QGuiApplication::primaryScreen();
            // Answered after saving, unlike the actions, so the file is complete when ok arrives.
            reply(screen && !arg.isEmpty() && screen->grabWindow(0).save(arg, "PNG"), arg);
        } else if (cmd == QLatin1String("quit")) {
            act([] { QCoreApplication::exit(0); });
        } else {
            reply(false, QStringLiteral("unknown command ") + cmd);
        }
    }

    void typeAt(const QString &text, int gap)
    {
        if (text.isEmpty())
            return;
        const QChar c = text.front();
        keyClick(keyOf(c), Qt::NoModifier, QString(c));
        // Timed rather than slept, so the program handles each key and its own timers in between.
        // Other commands can run between two keys as well. Having this object as context cancels
        // the rest when it is destroyed.
        QTimer::singleShot(gap, this, [this, rest = text.mid(1), gap] { typeAt(rest, gap); });
    }

    QLocalSocket *m_socket = nullptr;
};

} // namespace

void StartAutomation()
{
    const QString name = qEnvironmentVariable("QUELBO_AUTOMATION");
    if (name.isEmpty())
        return;
    // Owned by qApp through its constructor, so this must be called after the QApplication has
    // been made.
    new Automation(name);
}
