#pragma once
// Small pieces the administration pages share: the browser link with its scheme check, the
// settings that replace built-in secrets, and filling a grid from a reply by field names.
#include <QString>
#include <functional>

class TMyXML;
class TQorExGrid;

namespace AdminUtil {
// Opens an address in the browser, but only http and https; false for any other.
bool OpenWebLink(const QString &url);
// Tests (and the program) may replace the browser; empty restores the desktop's.
void SetWebLinkOpener(std::function<void(const QString &url)> opener);

// A setting of TobrinIni.ini section "Setup" with the shipped value as default (never logged).
QString Setting(const QString &key, const QString &defaultValue);

// Every record of Doc as a grid line from row 1: a field goes to the column of its name.
// Rows := max(MinRows, records + 1); the current row becomes 1.
void FillGrid(TQorExGrid *grid, const TMyXML &doc, int minRows);
} // namespace AdminUtil
