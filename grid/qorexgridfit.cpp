// Column widths and header height measured in the machine's fonts.
#include "qorexgrid.h"

#include <QFontMetrics>

void TQorExGrid::FitHeaderToFont()
{
    bool twoLevel = false;
    int line = 0;
    for (int c = 1; c < ColCount(); ++c) {
        TGridCol *col = Column(c);
        if (!col)
            continue;
        const QFontMetrics fm(col->TitleFont);
        line = qMax(line, fm.height());
        if (ColWidths(c) <= 0)
            continue;
        const bool two = col->Caption().contains(QLatin1Char('|'));
        twoLevel |= two;
        int need = 0;
        for (const QString &part : (two ? col->Caption2() : col->Caption()).split(QLatin1Char(';')))
            need = qMax(need, fm.horizontalAdvance(part) + 8);
        if (ColWidths(c) < need)
            SetColWidths(c, need);
    }
    if (line > 0)
        HeaderHeight = qMax(HeaderHeight, twoLevel ? 2 * line + 6 : line + 4);
}

void TQorExGrid::FitColumnToSample(const QString &ColName, const QString &Sample)
{
    const int p = IndexOfColName(ColName);
    if (p < 0 || ColWidths(p) <= 0)
        return;
    const int need = QFontMetrics(font()).horizontalAdvance(Sample) + 8;
    if (ColWidths(p) < need)
        SetColWidths(p, need);
}
