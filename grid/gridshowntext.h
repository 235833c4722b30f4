#pragma once
// The text a TQorExGrid draws for a cell.
#include <QString>

class TQorExGrid;

// A number of a column the grid's switches give fixed decimals (money with two) in that form;
// other cells as they are stored. The grid draws its cells as text, never in ledger digits.
QString ShownCellText(const TQorExGrid &G, int ACol, int ARow);
