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
