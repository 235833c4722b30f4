// Column widths, header height and cell texts measured in the machine's fonts.
#include "qorexgrid.h"

#include "celltip.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>

// Widths and header height only grow here, so a second call changes nothing. Hidden columns still
// count towards the line height but are not widened, which would show them.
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
        // Parts split by ';' are measured one by one and the widest sets the width, not their sum.
        for (const QString &part : (two ? col->Caption2() : col->Caption()).split(QLatin1Char(';')))
            need = qMax(need, fm.horizontalAdvance(part) + 8);
        if (ColWidths(c) < need)
            SetColWidths(c, need);
    }
    // With a title font 16 pixels high the header gets at least 20 pixels, or 38 when a shown
    // column has a two-level caption.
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

FittedNumber TQorExGrid::FitCellText(const TGridCol &Col, const QString &Text, const QFont &Font, int Room,
                                     const QPaintDevice *Device)
{
    const QFontMetrics fm = Device ? QFontMetrics(Font, Device) : QFontMetrics(Font);
    if (fm.horizontalAdvance(Text) <= Room)
        return {Text, Font, false};
    const TDataTypePro t = Col.DataTypePro();
    const bool typed = isNumericType(t) || Col.IsMoney();
    // a price typed into a column set up as text is a number all the same; codes and dates are not
    const bool number = typed || ((t == dpString || t == dpInteger || t == dpOrderNo) && IsNumberText(Text));
    if (number && Col.ControlType() != ctCheck)
        return FitNumber(Text, Font, Room, Device);
    // A cell narrower than its margins gives a negative Room, so the width is held at 0 or more.
    return {fm.elidedText(Text, Qt::ElideRight, qMax(0, Room)), Font, true};
}

bool TQorExGrid::viewportEvent(QEvent *e)
{
    if (e->type() != QEvent::ToolTip)
        return TStringExGrid::viewportEvent(e);
    const auto *h = static_cast<QHelpEvent *>(e);
    const TGridCoord at = MouseCoord(h->pos().x(), h->pos().y());
    const int c = at.X, r = at.Y;
    if (c >= 0 && c < ColCount() && r >= FixedRows() && r < RowCount() && Column(c)->DataType != ftGraphic) {
        const QString shown = ShownText(c, r);
        const QRect cell = CellRect(c, r);
        // Room is the cell width less 4 pixels, and only the texts are compared: a number that
        // fits whole in a smaller font gets no tip, one replaced by "###" does.
        if (!shown.isEmpty() && FitCellText(*Column(c), shown, font(), cell.width() - 4, viewport()).text != shown) {
            ShowCellTip(viewport(), h->globalPos(), shown, cell);
            return true;
        }
    }
    // Takes away a tip still standing from another cell when this one needs none.
    QToolTip::hideText();
    return TStringExGrid::viewportEvent(e);
}
