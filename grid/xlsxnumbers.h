#pragma once
// The workbook writer prints a number with 16 significant digits, so 693743.19 lands in the file
// as 693743.1899999999. This rewrites the number cells of a written workbook's sheets in their
// shortest exact form (an amount in cents as its cents), the same values for any reader.
#include <QString>

namespace XlsxNumbers {
// Rewrites the sheets of the .xlsx at Path in place; false (the file untouched) when it could
// not be read or written.
bool Tidy(const QString &Path);
// One number cell's text as Tidy writes it: the shortest text that the writer prints as it printed
// Text (the text unchanged when it is no number).
QString Shortest(const QString &Text);
} // namespace XlsxNumbers
