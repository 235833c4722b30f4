/*
 * Copies the records of a parsed reply into a grid, matching columns by field name.
 */
#include "adminutil.h"

#include "myxml.h"
#include "qorexgrid.h"


namespace AdminUtil {

void FillGrid(TQorExGrid *grid, const TMyXML &doc, int minRows)
{
    const int n = doc.RecordCount();
    grid->ClearRows();
    // The extra row is row 0, which no record fills: 12 records need 13 rows.
    grid->SetRowCount(std::max(minRows, n + 1));
    for (int i = 0; i < n; ++i) {
        grid->SetLineCount(i + 1);
        for (int f = 0;; ++f) {
            const QString name = doc.GetFieldName(i, f);
            if (name.isEmpty())
                break;
            grid->SetCell(name, i + 1, doc.GetByIndex(i, f, QString()));
        }
    }
    grid->SetLineCount(n);
    grid->SetRow(1);
}

} // namespace AdminUtil
