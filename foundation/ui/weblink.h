#pragma once
// The browser link with its scheme check and the settings that replace built-in secrets, shared
// by the administration pages and the sign-up form.
#include <QString>
#include <functional>

namespace AdminUtil {
// Opens an address in the browser, but only http and https; false for any other.
bool OpenWebLink(const QString &url);
// Tests (and the program) may replace the browser; empty restores the desktop's.
void SetWebLinkOpener(std::function<void(const QString &url)> opener);

// A setting of TobrinIni.ini section "Setup" with the shipped value as default (never logged).
QString Setting(const QString &key, const QString &defaultValue);
} // namespace AdminUtil
