/*
 * Passes a trace to the sink only while the switch is on and a sink is installed; the switch takes
 * its first value from the environment, read once.
 */
#include "debuglog.h"

namespace {
bool &debugSwitch()
{
    static bool on = qEnvironmentVariableIntValue("QUELBO_DEBUG") == 1;
    return on;
}

std::function<void(const QString &)> &debugSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}
} // namespace

bool DebugSwitch()
{
    return debugSwitch();
}

void SetDebugSwitch(bool on)
{
    debugSwitch() = on;
}

void SetDebugSink(std::function<void(const QString &)> sink)
{
    debugSink() = std::move(sink);
}

void DebugLog(const QString &text)
{
    if (DebugSwitch() && debugSink())
        debugSink()(text);
}
