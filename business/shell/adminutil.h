#pragma once
// Small pieces the administration pages share: filling a grid from a reply by field names, with
// the browser link and the settings of weblink.h.
#include "weblink.h"

class TMyXML;
class TQorExGrid;

namespace AdminUtil {
// Every record of Doc as a grid line from row 1: a field goes to the column of its name.
// Rows := max(MinRows, records + 1); the current row becomes 1.
void FillGrid(TQorExGrid *grid, const TMyXML &doc, int minRows);
} // namespace AdminUtil
