#pragma once
// Exports of the cells of a string grid's shown columns (header row included): a spreadsheet
// (.xlsx), a word-processor table (.odt) and an HTML table. Each returns false with a message in
// *error when the file cannot be written; OpenWithShell then opens the file with the desktop.
#include <QString>
#include <functional>

class QWidget;
class TStringExGrid;

namespace GridExport {
bool toXlsx(const TStringExGrid &grid, const QString &fileName, const QString &sheetName, QString *error = nullptr);
bool toOdt(const TStringExGrid &grid, const QString &fileName, QString *error = nullptr);
bool toHtml(const TStringExGrid &grid, const QString &fileName, QString *error = nullptr);
// A workbook written whole or not at all: Write makes it at a temporary path beside FileName,
// which takes its place only when Write succeeded. On failure no file of it is left, and a file
// it was to replace stays as it was.
bool writeWhole(const QString &FileName, const std::function<bool(const QByteArray &Path)> &Write);
// The HTML page text (GBK is applied when writing).
QString htmlText(const TStringExGrid &grid);
// Replaces the desktop's "open" (tests record the file instead); an empty one restores it.
void SetDesktopOpener(std::function<bool(const QString &)> opener);
} // namespace GridExport

// Why the shell could not open a file, and the text shown for it.
enum class ShellOpenError { None, NoMemory, FileNotFound, PathNotFound, BadFormat, Other };
QString ShellOpenErrorText(ShellOpenError Error, const QString &FileName);
// Opens a file with the desktop's program for it. A failure shows its text and answers false.
bool OpenWithShell(const QString &FileName, QWidget *Owner = nullptr);
