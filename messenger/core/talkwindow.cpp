/*
 * Connects the core to conversation windows and dialogs built in higher libraries. Handlers are
 * kept in process-wide std::function slots, which start empty and must be tested before a call,
 * and two casts find the call interface behind a plain QWidget. The rest turns a window kind into
 * its class name and a group's size into display text.
 */
#include "talkwindow.h"

#include "myunit.h"

// These are plain globals, so set them once static initialization is over; the slots inside
// functions below are built on first use and have no such order to respect.
std::function<TZkQQUser *(int, int)> ClearUnreadProc;
std::function<void(QObject *, const QString &)> MainNotifyProc;
std::function<void(TMyForm *)> FlushToWindowProc;

TTalkWindow *TalkOf(QWidget *Form)
{
    // TTalkWindow is not a QWidget, so this casts across to another base of the same object, which
    // needs the run-time type. A null Form gives nullptr.
    return dynamic_cast<TTalkWindow *>(Form);
}

std::function<TMyForm *(quint8)> &TalkFormMaker()
{
    static std::function<TMyForm *(quint8)> maker;
    return maker;
}

QString GroupSizeText(const QString &QunGM, const QString &QunLB, bool LBFirst)
{
    const QString size = QStringLiteral("(%1人群)").arg(QunGM.trimmed());
    const QString lb = QunLB.trimmed();
    // Both texts are trimmed first: "100" with a category of " 0 " gives "(100人群)" alone, whatever
    // LBFirst says.
    if (lb.isEmpty() || lb == QLatin1String("0"))
        return size;
    return LBFirst ? lb + u' ' + size : size + u' ' + lb;
}

std::function<void()> &ChatPagesProc()
{
    static std::function<void()> proc;
    return proc;
}

QString TalkClassName(int Kind)
{
    switch (Kind) {
    case 0:
        return QStringLiteral("TTalkForm");
    case 1:
        return QStringLiteral("TTalkQunForm");
    case 2:
        return QStringLiteral("TTalkZiQunForm");
    default:
        // An unknown kind gives a null string, so callers can test it with isEmpty().
        return {};
    }
}

std::function<void(const TFriendRequestView &)> &ShowAddFriendProc()
{
    static std::function<void(const TFriendRequestView &)> proc;
    return proc;
}

std::function<void(qint32, qint32, int, quint8, const QString &)> &FilePeerAddressProc()
{
    static std::function<void(qint32, qint32, int, quint8, const QString &)> f;
    return f;
}

std::function<void(qint32, qint32, quint8, const QString &)> &FileRefusalProc()
{
    static std::function<void(qint32, qint32, quint8, const QString &)> f;
    return f;
}

std::function<void(int)> &PeerBlockedProc()
{
    static std::function<void(int)> f;
    return f;
}

std::function<bool(int, quint8)> &MarkContactDeletedProc()
{
    static std::function<bool(int, quint8)> proc;
    return proc;
}

TAvatarEditor *AvatarEditorOf(QWidget *Form)
{
    return dynamic_cast<TAvatarEditor *>(Form);
}

std::function<TMyForm *(qint64, quint8)> &AvatarEditorMaker()
{
    static std::function<TMyForm *(qint64, quint8)> maker;
    return maker;
}

std::function<void(const TGroupAnswerView &)> &ShowGroupAnswerProc()
{
    static std::function<void(const TGroupAnswerView &)> proc;
    return proc;
}

std::function<void(qint64, const QString &, const QString &)> &OpenPersonalSpaceProc()
{
    static std::function<void(qint64, const QString &, const QString &)> proc;
    return proc;
}

std::function<void(qint64, const QString &, const QString &, const QString &)> &OpenGroupSpaceProc()
{
    static std::function<void(qint64, const QString &, const QString &, const QString &)> proc;
    return proc;
}
