#pragma once
// Export of a grid (or of a reply's records) to a new Excel workbook: title row, caption row,
// the rows, the grid's footer sums; then the file is offered to the desktop's handler.
#include <QString>
#include <functional>
#include <vector>

namespace pugi {
class xml_node;
}
class TQorExGrid;

// Header rows of the last export; data start at sheet row 3 + ExportHeaderRows.
extern quint8 ExportHeaderRows;

// Pairs of field and caption of the grid's visible columns (hidden ones skipped), ExcludedFields
// left out; a blank caption becomes the field name; StripBars removes "|" from captions.
QString BuildExportColumnList(const TQorExGrid *Grid, const QString &ExcludedFields, bool StripBars);
void BuildExportColumnList(const TQorExGrid *Grid, const QString &ExcludedFields, bool StripBars, QString &List);

void ExportGridToExcel(const QString &DefaultFile, const QString &Title, const QString &ColumnList,
                       const QString &TextFields, const TQorExGrid *Grid, int HeaderRows, const QString &BlankFields);
// The same with the arguments in the order the document forms pass them.
void ExportGridToExcel(const QString &DefaultFile, const QString &Title, const QString &ColumnList,
                       const QString &BlankFields, int HeaderRows, const TQorExGrid *Grid, const QString &TextFields);
void ExportRowsToExcel(const QString &DefaultFile, const QString &Title, const QString &ColumnList,
                       const QString &TextFields, const std::vector<pugi::xml_node> &Rows, int HeaderRows);

// The save dialog with the overwrite question; empty when cancelled or refused. The existing file
// is left alone here: it is replaced only once the new workbook is complete.
QString AskExcelFileName(const QString &DefaultFile);
// True when the workbook was written (a message tells every failure).
bool WriteGridToExcel(const QString &FileName, const QString &Title, const QString &ColumnList,
                      const QString &TextFields, const TQorExGrid *Grid, const QString &BlankFields);
QString ExcelColumnName(int N);
bool FieldInList(const QString &Name, const QString &List);

// Where a written workbook goes afterwards (default: the desktop's handler). Tests replace it.
std::function<void(const QString &FileName)> &ExcelOpenHook();
