#pragma once
// The swap of the running program for a downloaded one, shared by both programs' self-update:
// other copies of the program end, the old file is kept as FD12345AB99FH.TMP, the new one is
// renamed over the running file (the running process keeps its image) and started.
#include <QString>
#include <functional>

// Swaps the running program for <program folder>/RelativeName and starts it; false when the new
// file is missing ("升级文件不存在,不能升级" shown) or the swap failed, the old program then in place.
bool ReplaceRunningExe(const QString &RelativeName);

// The running program's file (a setting for tests) and how the new one is started.
QString &UpdateProgramPath();
std::function<bool(const QString &Path)> &StartUpdatedProgram();
