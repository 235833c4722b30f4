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

std::function<void()> &StartupSkinProc()
{
    static std::function<void()> f;
    return f;
}

std::function<void(qint64, const QString &, const QString &)> &OpenProfileProc()
{
    static std::function<void(qint64, const QString &, const QString &)> f;
    return f;
}
