#pragma once
// Exports of every cell of a string grid (header row and hidden columns included): a spreadsheet
// (.xlsx), a word-processor table (.odt) and an HTML table. Each returns false with a message in
// *error when the file cannot be written; OfferToDesktop then hands the file to the desktop.
#include <QString>
#include <functional>

class TStringExGrid;

namespace GridExport {
bool toXlsx(const TStringExGrid &grid, const QString &fileName, const QString &sheetName, QString *error = nullptr);
bool toOdt(const TStringExGrid &grid, const QString &fileName, QString *error = nullptr);
bool toHtml(const TStringExGrid &grid, const QString &fileName, QString *error = nullptr);
// The HTML page text (GBK is applied when writing).
QString htmlText(const TStringExGrid &grid);
void OfferToDesktop(const QString &fileName);
// Replaces the desktop hand-over (tests record the file instead); an empty one restores it.
void SetDesktopOpener(std::function<void(const QString &)> opener);
} // namespace GridExport
