#pragma once
// Report grids keep their design proportions: the columns are fitted to the grid's cell area on
// every resize of it (the form's own resize comes before its layout has sized the grid), the code
// columns wide enough for a whole barcode.
class TQorExGrid;

namespace ReportFit {
void FitOnResize(TQorExGrid *Grid);
} // namespace ReportFit
