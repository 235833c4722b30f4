#pragma once
// Sorting the data rows of a string grid by a column (header click), with secondary keys.
#include <QString>

class TStringExGrid;

enum TSortStyle { ssAutomatic, ssNormal, ssNumeric, ssNumericExtended, ssDateTime, ssTime, ssCustom };
enum TSortDirection { sdAscending, sdDescending };

struct TSortOptions {
    bool CanSort = true;
    QString SecondaryIndex;
    TSortStyle SortStyle = ssCustom;
    bool SortCaseSensitive = false;
    int SortCol = 0;
    TSortDirection SortDirection = sdAscending;
    bool UpdateOnSizeChange = false;
};

namespace GridSort {
// Compares two key texts under a style: -1, 0 or 1. Numbers (dates, times) come before texts that
// do not convert, so the order stays consistent over a mixed column.
int compareKeys(const QString &a, const QString &b, TSortStyle style, bool caseSensitive);
// ssNumericExtended: texts with embedded numbers.
int compareNumericExtended(const QString &a, const QString &b);
// The header click: toggles the direction when the same column is clicked again, then sorts.
void headerClick(TStringExGrid &grid, TSortOptions &opt, int col);
// Sorts rows 1..N-1 (N: first row whose column 0 and sort column are both empty) by col; equal
// keys keep their order; the current row number stays.
void sort(TStringExGrid &grid, TSortOptions &opt, int col);
// Excel-style column letters: 1 -> A, 27 -> AA.
QString columnLetters(int n);
} // namespace GridSort
