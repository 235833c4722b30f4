#pragma once
// Request traces for the debug window ("调试日志"), kept only while the debug switch is on. The
// window itself is a widget (debugunit.h); it receives the traces through the sink.
#include <QString>

#include <functional>

// Off in the delivered program; QUELBO_DEBUG=1 turns it on.
bool DebugSwitch();
void SetDebugSwitch(bool on);
void SetDebugSink(std::function<void(const QString &text)> sink);
void DebugLog(const QString &text);
