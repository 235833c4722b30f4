/*
 * Gives core code a way to call windows it does not link to. Each function returns a reference to
 * its own static std::function, so assigning to the result installs a handler for the whole
 * process and a second assignment replaces the first. A slot starts empty, and calling an empty
 * std::function throws, so test it before the call.
 */
#include "socialhooks.h"

std::function<void()> &CreateSocialWindowsProc()
{
    static std::function<void()> f;
    return f;
}

std::function<void()> &ShowMakeQunProc()
{
    static std::function<void()> f;
    return f;
}

std::function<void(int AID)> &ShowContactSearchProc()
{
    static std::function<void(int)> f;
    return f;
}

std::function<void()> &ShowSkinChooserProc()
{
    static std::function<void()> f;
    return f;
}

std::function<void(qint64, const QString &, const QString &, const QImage &)> &OpenAlbumProc()
{
    static std::function<void(qint64, const QString &, const QString &, const QImage &)> f;
    return f;
}

std::function<void()> &StartupSkinProc()
{
    static std::function<void()> f;
    return f;
}

std::function<bool(const QImage &, qint64)> &SendGroupHeadProc()
{
    static std::function<bool(const QImage &, qint64)> f;
    return f;
}

std::function<void()> &SendQueuedTaskProc()
{
    static std::function<void()> f;
    return f;
}

std::function<void(qint64, const QString &, const QString &)> &OpenProfileProc()
{
    static std::function<void(qint64, const QString &, const QString &)> f;
    return f;
}
