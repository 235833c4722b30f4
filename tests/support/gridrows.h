#pragma once
// Rows of the business forms' grids as their tests find and type into them.
#include "clock.h"
#include "qorexgrid.h"
#include "textfmt.h"

#include <QString>

// Today as the documents number it (yyyymmdd), on the clock seam.
inline QString today()
{
    return QString::number(TextFmt::dateToInt(Clock::now().date()));
}

// The first row whose Col reads Text (0 when none does).
inline int rowOf(TQorExGrid *G, const QString &Col, const QString &Text)
{
    for (int r = 1; r <= G->LineCount; ++r)
        if (G->GetCell(Col, r) == Text)
            return r;
    return 0;
}

// The row of a document number in a document list (0 when absent).
inline int listRow(TQorExGrid *G, const QString &No)
{
    return rowOf(G, QStringLiteral("DJID"), No);
}

// A value typed into a cell: the cell takes it and the grid's change event runs.
inline void typeCell(TQorExGrid *G, const QString &Col, int Row, const QString &Text)
{
    G->SetCell(Col, Row, Text);
    if (G->CellValueChange)
        G->CellValueChange(G, G->IndexOfColName(Col), Row);
}

// A click on a link cell of a list (明细 by default), as the grid reports it to the form.
inline void clickLink(TQorExGrid *G, int Row, const QString &Col = QStringLiteral("MX"))
{
    bool can = true;
    G->OnSelectCell(G, G->IndexOfColName(Col), Row, can);
}
