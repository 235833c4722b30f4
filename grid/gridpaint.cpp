// Grid engine: painting of lines, header, cells, the empty area and the footer band.
#include "celltext.h"
#include "customexgrid.h"
#include "excurrency.h"
#include "gridformat.h"
#include "inplaceedit.h"
#include "numberfit.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
// An axis-parallel line of the thin default pen (both end points drawn), filled: far cheaper.
void pixelLine(QPainter &p, QPoint a, QPoint b, const QColor &c)
{
    // QRect takes both points as inclusive corners, so (3,0) to (3,9) fills one by ten pixels;
    // normalized() lets the points come in either order.
    p.fillRect(QRect(a, b).normalized(), c);
}
} // namespace

// Paints in layers, and the order matters: grid lines first, then the header and the cells over
// them, then the empty area, the focus frame, the footer and finally the sizing or moving marks.
// PaintHeader has to run before PaintFooter because it stores the HeaderLeft of each visible
// column, which the footer uses to place its cells.
void TCustomExGrid::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    const TGridDrawInfo di = CalcDrawInfo();
    if (di.Horz.EffectiveLineWidth > 0 || di.Vert.EffectiveLineWidth > 0)
        PaintLines(p, di);
    if (m_fixedRows == 1)
        PaintHeader(p, di);
    // Only the cells are tested against the update rectangle. The other layers are issued in full
    // and rely on Qt clipping a paint event to its region.
    PaintCells(p, di, e->rect());
    // The area right of the last column and below the last row.
    const int right = di.Horz.GridBoundary, bottom = di.Vert.GridBoundary;
    const int vw = viewport()->width(), vh = viewport()->height();
    // With a header this area starts below the header band and its line, since PaintHeader fills
    // its own background.
    if (right < vw)
        p.fillRect(QRect(right, m_fixedRows == 1 ? HeaderHeight + di.Vert.EffectiveLineWidth : 0, vw - right, bottom),
                   BKColor);
    if (bottom < vh)
        p.fillRect(QRect(0, bottom, vw, vh - bottom), BKColor);
    // In row-select mode one dotted frame surrounds the whole selection, which is why PaintCells
    // draws no frame for the single cell then. If either corner cell has an empty rectangle, no
    // frame is drawn. The -1 adjustments are needed because drawRect with a one-pixel pen covers
    // one pixel more than the rectangle's width and height.
    if ((m_options & goRowSelect) && DefaultDrawing && hasFocus()) {
        const auto s = Selection();
        QRect a = CellRect(s.Left, s.Top), b = CellRect(s.Right, s.Bottom);
        if (!a.isEmpty() && !b.isEmpty()) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(a.united(b).adjusted(0, 0, -1, -1));
        }
    }
    // The footer lies on the last FooterHeight pixels of the viewport, so it has to come after the
    // cells and the empty area, which may reach into that band.
    if (m_drawFooter)
        PaintFooter(p, di);
    // Sizing and moving lines.
    if (m_state == gsColSizing || m_state == gsRowSizing) {
        // m_sizingPos is used directly as a viewport coordinate: x for a column, y for a row.
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        if (m_state == gsColSizing)
            p.drawLine(m_sizingPos, 0, m_sizingPos, vh);
        else
            p.drawLine(0, m_sizingPos, vw, m_sizingPos);
    } else if ((m_state == gsColMoving || m_state == gsRowMoving) && m_movePos >= 0) {
        // m_movePos is the index of the column or row under the move, not a pixel position; a
        // negative value means there is no target and nothing is marked.
        const QRect r = m_state == gsColMoving ? CellRect(m_movePos, 0) : CellRect(0, m_movePos);
        if (!r.isEmpty()) {
            p.setPen(QPen(Qt::black, 5, Qt::DotLine));
            // The mark goes to the side where the moved item would land. Moving column 2 to 5
            // marks the right edge of 5, moving 5 to 2 marks the left edge of 2.
            const bool after = m_movePos > m_moveIndex;
            if (m_state == gsColMoving) {
                const int x = after ? r.right() : r.left();
                p.drawLine(x, 0, x, vh);
            } else {
                const int y = after ? r.bottom() : r.top();
                p.drawLine(0, y, vw, y);
            }
        }
    }
}

// Draws the lines in two passes, one for the fixed columns and one for the scrolling ones, because
// their colours, options and pen styles differ. It runs before PaintCells, so whatever it paints
// inside a cell's rectangle may be covered later.
void TCustomExGrid::PaintLines(QPainter &p, const TGridDrawInfo &di)
{
    // Must match the y at which PaintCells starts its first row, or lines and cells drift apart.
    const int top = m_fixedRows == 1 ? HeaderHeight + di.Vert.EffectiveLineWidth : 0;
    // Row lines are the same for both passes; the column lines depend on the pass.
    std::vector<int> rowLines, rowTops;
    int y = top;
    const int lastRowBottom = di.Vert.GridBoundary;
    // Collects the top and the line position of the visible rows once. Rows without a span are
    // hidden and add no line.
    for (int r = m_topLeft.Y; r < m_rowCount && y <= lastRowBottom; ++r) {
        const int s = di.Vert.span(r);
        if (s <= 0)
            continue;
        rowTops.push_back(y);
        y += s;
        // The line lies in the middle of the gap that ends the row's span. A row at 20 with span
        // 21 and line width 1 ends at 41 and has its line at 40; with width 3 the gap is 38 to 40
        // and the line is centred on 39.
        rowLines.push_back(y - di.Vert.EffectiveLineWidth + di.Vert.EffectiveLineWidth / 2);
    }
    // Column lines may run up to three pixels past the last row, but not beyond the viewport.
    const int areaBottom = std::min(lastRowBottom + 3, viewport()->height());
    // The cells fill every pixel between one-pixel lines (unless the editor takes one's place).
    const bool cellsFillBetween =
        DefaultDrawing && !editorShown() && di.Horz.EffectiveLineWidth == 1 && di.Vert.EffectiveLineWidth == 1;
    // Paints the lines of the columns from startCol up to but not including endCol, between xStart
    // and xEnd. A direction that is switched off is still painted, in bg instead of the line
    // colour, so that the gap between the cells gets a defined colour.
    auto pass = [&](int startCol, int endCol, int xStart, int xEnd, bool horz, bool vert, const QColor &lineColor,
                    const QColor &bg, Qt::PenStyle style) {
        if (xEnd <= xStart)
            return;
        QVector<QLine> lines;
        lines.reserve(int(rowLines.size()) + 64);
        for (int ly : rowLines)
            lines.append(QLine(xStart, ly, xEnd - 1, ly));
        QVector<QLine> vlines;
        int x = xStart;
        // Walks the columns by span like the rows above and places each line in the middle of its
        // gap by the same formula.
        for (int c = startCol; c < endCol && x <= xEnd; ++c) {
            const int s = di.Horz.span(c);
            if (s <= 0)
                continue;
            x += s;
            const int lx = x - di.Horz.EffectiveLineWidth + di.Horz.EffectiveLineWidth / 2;
            vlines.append(QLine(lx, top, lx, areaBottom));
        }
        // A zero line width leaves no gap between the cells, so lines of that direction would fall
        // on cell pixels; they are dropped.
        if (!di.Vert.EffectiveLineWidth)
            lines.clear();
        if (!di.Horz.EffectiveLineWidth)
            vlines.clear();
        if (GridLineWidth <= 1 && style == Qt::SolidLine) {
            // Thin solid lines are one-pixel rectangles (flat ends: the end point is not drawn); filled
            // spans are far cheaper than stroking.
            const QColor hc = horz ? lineColor : bg, vc = vert ? lineColor : bg;
            for (const QLine &l : lines)
                p.fillRect(QRect(l.x1(), l.y1(), l.x2() - l.x1(), 1), hc);
            // The flood needs one colour for both directions, because a band is filled across the
            // column gaps without telling them apart.
            if (cellsFillBetween && hc == vc) {
                // A tall one-pixel fill costs a span per pixel row: fill each row band in the line
                // colour instead and let the cells cover it. The row lines already hold the
                // crossings, but for a column line on the area's last pixel, where they stop short;
                // below the rows the empty area is filled over anyway.
                for (size_t i = 0; i < rowTops.size(); ++i) {
                    const int bandBottom = std::min(rowLines[i], lastRowBottom);
                    if (bandBottom > rowTops[i])
                        p.fillRect(QRect(xStart, rowTops[i], xEnd - xStart, bandBottom - rowTops[i]), vc);
                }
                // Row lines stop one pixel short. With xStart 0 and xEnd 100 they cover 0 to 98,
                // so a column line at 99 would miss its crossings without this fill.
                if (!vlines.isEmpty() && vlines.back().x1() == xEnd - 1)
                    p.fillRect(QRect(xEnd - 1, top, 1, areaBottom - top), vc);
                return;
            }
            for (const QLine &l : vlines)
                p.fillRect(QRect(l.x1(), l.y1(), 1, l.y2() - l.y1()), vc);
            return;
        }
        // Wide or styled lines go through a real pen. Row lines are stroked first, so the column
        // lines win at the crossings when the colours differ, just as in the filled path.
        QPen pen(horz ? lineColor : bg, std::max(1, GridLineWidth), style, Qt::FlatCap, Qt::MiterJoin);
        p.setPen(pen);
        p.drawLines(lines);
        pen.setColor(vert ? lineColor : bg);
        p.setPen(pen);
        p.drawLines(vlines);
    };
    const QColor fixedLine = Ctl3DThickNess == 2 ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80);
    // The fixed columns always get solid lines, whatever LineStyle says, with FixedColor standing
    // in for a direction that is off.
    pass(0, m_fixedCols, 0, di.Horz.FixedBoundary, m_options & goFixedHorzLine, m_options & goFixedVertLine, fixedLine,
         FixedColor, Qt::SolidLine);
    // A grid with a single column is shifted by pixels through m_colOffset. PaintCells and
    // PaintHeader subtract the same offset, and the three must agree.
    const int xs = di.Horz.FixedBoundary - (m_colCount == 1 ? m_colOffset : 0);
    // LineStyle takes effect only when the first scrolling column shown has an index above 0; with
    // index 0 the lines are solid.
    pass(m_topLeft.X, m_colCount, xs, di.Horz.GridBoundary, m_options & goHorzLine, m_options & goVertLine, LineColor,
         Color, m_topLeft.X > 0 ? LineStyle : Qt::SolidLine);
}

// PaintLines and PaintCells both ask this, so they agree on whether a cell is left to the editor.
// The null test has to precede isVisible().
bool TCustomExGrid::editorShown() const
{
    return (m_options & goEditing) && m_editorMode && m_editor && m_editor->isVisible();
}

// Lays the visible columns out once, then walks the rows downward and paints the cells that touch
// the update rectangle. For each cell it settles the state flags, then background, font and pen,
// calls DrawCell, and adds edges or the focus frame. Texts are collected in a CellText batch, so
// anything drawn on top of a text has to flush the batch first.
void TCustomExGrid::PaintCells(QPainter &p, const TGridDrawInfo &di, const QRect &update)
{
    const QPalette pal = palette();
    const QColor hi = pal.color(QPalette::Highlight), hiText = pal.color(QPalette::HighlightedText);
    const QColor text = pal.color(QPalette::Text);
    const TGridRect sel = Selection();
    const bool active = isActiveControl();
    const bool editorShown = this->editorShown();
    const QFont gridFont = font();
    const int colShift = m_colCount == 1 ? m_colOffset : 0;
    // Visible columns with their x positions.
    struct ColPos {
        int c, x, w;
    };
    std::vector<ColPos> cols;
    int x = 0;
    // Fixed columns are laid out from x 0 regardless of scrolling; the scrolling ones follow from
    // the fixed boundary, beginning with m_topLeft.X.
    for (int c = 0; c < m_fixedCols; ++c) {
        const int w = di.Horz.extent(c);
        if (w > 0)
            cols.push_back({c, x, w});
        x += di.Horz.span(c);
    }
    x = di.Horz.FixedBoundary - colShift;
    for (int c = m_topLeft.X; c < m_colCount && x < di.Horz.GridExtent; ++c) {
        const int w = di.Horz.extent(c);
        if (w > 0) {
            // A column cut by the edge keeps its whole rectangle: its text is laid out in the whole
            // cell and the viewport clips it, so a cut number never reads as another one.
            cols.push_back({c, x, w});
            x += di.Horz.span(c);
        }
    }
    p.setFont(gridFont);
    p.setPen(text);
    // Cell texts of a row are drawn together, before anything else can draw over them.
    CellText::beginBatch();
    // fontIsRow and penColor mirror the painter's state to save needless changes. Code in the loop
    // that alters the font or the pen must restore it or update these, or later cells are drawn
    // with the wrong one.
    bool fontIsRow = false;
    QColor penColor = text;
    int y = m_fixedRows == 1 ? HeaderHeight + di.Vert.EffectiveLineWidth : 0;
    const int firstRow = m_topLeft.Y;
    for (int r = firstRow; r < m_rowCount && y < di.Vert.GridExtent; ++r) {
        const int h = di.Vert.extent(r); // a row cut by the bottom likewise keeps its whole height
        if (h <= 0)
            continue;
        const QRect rowRect(0, y, di.Horz.GridBoundary, h);
        if (rowRect.intersects(update)) {
            QFont rowFont = gridFont;
            // m_rowFonts may be shorter than the row count and may hold empty entries; in both
            // cases the row uses the grid font.
            bool hasRowFont = size_t(r) < m_rowFonts.size() && m_rowFonts[size_t(r)];
            if (hasRowFont)
                rowFont = *m_rowFonts[size_t(r)];
            for (const ColPos &cp : cols) {
                const QRect rc(cp.x, y, cp.w, h);
                if (!rc.intersects(update))
                    continue;
                const int c = cp.c;
                const bool fixed = c < m_fixedCols || r < m_fixedRows;
                TGridDrawState st = 0;
                if (fixed)
                    st |= gdFixed;
                if (c >= sel.Left && c <= sel.Right && r >= sel.Top && r <= sel.Bottom)
                    st |= gdSelected;
                // The focus flag needs an active control as well as the current position, so an
                // inactive grid shows its selection without a focus frame.
                if (c == m_cur.X && r == m_cur.Y && active)
                    st |= gdFocused;
                // The editor covers this cell, so neither background nor text is painted beneath
                // it.
                if (editorShown && c == m_cur.X && r == m_cur.Y)
                    continue;
                if (DefaultDrawing) {
                    QColor bg;
                    QColor fg = text;
                    // Font and pen changes are costly; change them only when they differ.
                    if (fontIsRow) {
                        p.setFont(gridFont);
                        fontIsRow = false;
                    }
                    // Without goDrawFocusSelected a selected cell is coloured like an ordinary
                    // one, though DrawCell still receives gdSelected.
                    if ((st & gdSelected) && !fixed && (m_options & goDrawFocusSelected)) {
                        bg = hi;
                        fg = hiText;
                    } else if (fixed) {
                        bg = FixedColor;
                    } else {
                        bg = RowColor(r);
                        if (hasRowFont && !fontIsRow) {
                            p.setFont(rowFont);
                            fontIsRow = true;
                        }
                        // Backgrounds are tried in order, each only while the colour is still the
                        // default: row colour, zebra on even rows, column colour. Row 4 without
                        // its own colour gets ZebraColor, and its column colour counts only if
                        // ZebraColor equals Color. A checked row overrides them with the highlight
                        // colours.
                        if (bg == Color && DrawZebra && r % 2 == 0)
                            bg = ZebraColor;
                        if (bg == Color)
                            bg = ColColor(c);
                        if (RowChecked(r)) {
                            bg = hi;
                            fg = hiText;
                        }
                    }
                    p.fillRect(rc, bg);
                    // The painter carries the cell's colour into DrawCell as its background brush.
                    if (p.background().color() != bg || p.background().style() != Qt::SolidPattern)
                        p.setBackground(bg);
                    // Texts still waiting in the batch were queued under the old pen colour, so
                    // they are drawn before the pen changes.
                    if (fg != penColor) {
                        CellText::flushBatch(p);
                        p.setPen(fg);
                        penColor = fg;
                    }
                }
                DrawCell(c, r, rc, st, p);
                // DrawCell may leave another pen behind; this brings the painter back in line with
                // penColor.
                if (p.pen().color() != penColor || p.pen().style() != Qt::SolidLine)
                    p.setPen(penColor);
                // Only fixed cells of column 0 get raised edges. The batch is flushed first so
                // that the edges lie over the texts.
                if (c == 0 && fixed && Ctl3D && Ctl3DThickNess > 0) {
                    CellText::flushBatch(p);
                    QRect er = rc;
                    // Where a fixed line is switched off, the edge rectangle grows over its gap so
                    // that the raised edge closes it. Only one direction is extended, the vertical
                    // line being tested first.
                    if (!(m_options & goFixedVertLine))
                        er.adjust(0, 0, di.Horz.EffectiveLineWidth, 0);
                    else if (!(m_options & goFixedHorzLine))
                        er.adjust(0, 0, 0, di.Vert.EffectiveLineWidth);
                    if (m_options & goFixedVertLine)
                        pixelLine(p, er.topLeft(), er.bottomLeft(), Qt::white);
                    if (m_options & goFixedHorzLine)
                        pixelLine(p, er.topLeft(), er.topRight(), Qt::white);
                    // The gray sides come after the white ones and so take the two corners they
                    // share, top right and bottom left.
                    if (Ctl3DThickNess > 1) {
                        const QColor gray(0x80, 0x80, 0x80);
                        if (m_options & goFixedVertLine)
                            pixelLine(p, er.topRight(), er.bottomRight(), gray);
                        if (m_options & goFixedHorzLine)
                            pixelLine(p, er.bottomLeft(), er.bottomRight(), gray);
                    }
                }
                // With goRowSelect the frame around the selection is drawn in paintEvent instead,
                // and with an always visible editor the editor itself marks the cell.
                if ((st & gdFocused) && DefaultDrawing && !(m_options & goRowSelect) &&
                    !((m_options & goEditing) && (m_options & goAlwaysShowEditor))) {
                    CellText::flushBatch(p);
                    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(rc.adjusted(0, 0, -1, -1));
                    p.setPen(penColor);
                }
            }
            // Descenders may reach into the next row, whose backgrounds come next.
            CellText::flushBatch(p);
        }
        // This stands outside the update test, because a row that needs no painting still moves
        // the next one down.
        y += di.Vert.span(r);
    }
    CellText::endBatch(p);
}

// Draws one header box. A negative thickness fills only the background, 0 gives a flat gray frame,
// and a positive one gives raised rings, at most three. In the text a ';' separates lines, and the
// single text ">" is drawn as a triangle instead.
void TCustomExGrid::DrawHeaderCell(QPainter &p, int left, int top, int right, int bottom, const QFont &font,
                                   int thickness, const QString &text)
{
    const QRect r(left, top, right - left, bottom - top);
    p.fillRect(r, HeaderColor);
    if (thickness < 0)
        return;
    // Every header cell of every paint asks for the same few fonts: keep the last one sized.
    struct SizedFont {
        QFont in, out;
        qreal size = -1;
        int lineH = 0;
    };
    // One entry serves all grids, since it is static. It is rebuilt when the requested font or the
    // size differs; both have to be compared because the size comes from the grid and not from the
    // passed font.
    static SizedFont last;
    // Titles take the grid's own point size and keep only the other traits of their font.
    // pointSizeF() is -1 for a font set in pixels, and then the title font's size is used.
    const qreal size = this->font().pointSizeF() > 0 ? this->font().pointSizeF() : font.pointSizeF();
    if (last.size != size || last.in != font) {
        last.in = font;
        last.size = size;
        last.out = font;
        last.out.setPointSizeF(size);
        last.lineH = QFontMetrics(last.out).height();
    }
    const QFont &f = last.out;
    if (p.font() != f)
        p.setFont(f);
    const int lineH = last.lineH;
    if (thickness == 0) {
        p.setPen(text == QLatin1String(">") ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
        p.setBrush(Qt::NoBrush);
        // The frame reaches one pixel outside to the left and top, so neighbours share a line: a
        // cell from 0 to 80 draws its right side at 80, and the next one, starting at 81 after a
        // one-pixel gap, draws its left side at 80 too.
        p.drawRect(r.adjusted(-1, -1, 0, 0));
    }
    if (text == QLatin1String(">")) {
        const QPoint pts[] = {{left + 6, top + 6}, {left + 10, top + 14}, {left + 14, top + 6}};
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        p.drawPolygon(pts, 3);
        p.setPen(Qt::white);
        p.drawLine(left + 10, top + 14, left + 15, top + 5);
        p.setBrush(Qt::NoBrush);
    } else {
        const int n = int(text.count(QLatin1Char(';'))) + 1;
        const int h = bottom - top;
        p.setPen(palette().color(QPalette::ButtonText));
        int k = 0;
        for (const QStringView line : QStringView(text).tokenize(QLatin1Char(';'))) {
            ++k;
            // Each line is centred in its share of the height. With h 40, two lines and lineH 14
            // the shares are 20 high and the lines start at 3 and 23 below top. An empty part
            // keeps its share, so "a;" has a blank second line.
            const int lineTop = n == 1 ? top + (h - lineH) / 2 : top + (h / n) * k - (h / n + lineH) / 2;
            p.drawText(QRect(left, lineTop, right - left, lineH), Qt::AlignHCenter | Qt::AlignTop,
                       n == 1 ? text : line.toString());
        }
    }
    // Thickness 1 gives a gray shadow with white light; 2 gives a black shadow with light plus an
    // inner gray shadow; 3 gives two gray rings with light and a third with shadow only. White is
    // drawn after the shadow and keeps the shared corners.
    for (int ring = 0; ring < thickness && ring < 3; ++ring) {
        const QRect rr = r.adjusted(ring, ring, -ring - 1, -ring - 1);
        const QColor shadow = ring == 0 && thickness == 2 ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80);
        pixelLine(p, rr.bottomLeft(), rr.bottomRight(), shadow);
        pixelLine(p, rr.topRight(), rr.bottomRight(), shadow);
        if (ring == 0 || ring < thickness - 1) {
            pixelLine(p, rr.topLeft(), rr.topRight(), Qt::white);
            pixelLine(p, rr.topLeft(), rr.bottomLeft(), Qt::white);
        }
    }
}

// Works in two steps: first it writes Width, HeaderTop and HeaderLeft into the columns, then it
// draws titles, lock mark and sort mark from them. PaintFooter depends on the stored positions.
void TCustomExGrid::PaintHeader(QPainter &p, const TGridDrawInfo &di)
{
    if (m_fixedRows != 1)
        return;
    // The count is brought in line with the column list before shown is sized and Column(c) is
    // read for each index.
    if (GridCols()->Count() != m_colCount)
        SetColCount(GridCols()->Count());
    const int vline = (m_options & goVertLine) ? 1 : 0;
    const int colShift = m_colCount == 1 ? m_colOffset : 0;
    // Lay the header out.
    std::vector<char> shown(size_t(m_colCount), 0);
    int left = -colShift;
    for (int c = 0; c < m_colCount; ++c) {
        TGridCol *col = Column(c);
        col->Width = ColWidths(c);
        col->HeaderTop = 0;
        // Columns scrolled out on the left keep their old HeaderLeft, so readers of it must skip
        // them as PaintFooter does.
        if (c >= m_fixedCols && c < m_topLeft.X)
            continue;
        col->HeaderLeft = left;
        if (col->Width > 0) {
            left += col->Width + vline;
            // left has already moved past this column, so width and line are taken off again to
            // get its own left edge. A column counts as shown if that edge lies inside the grid's
            // extent, even when its right part is cut.
            shown[size_t(c)] = left - col->Width - vline < di.Horz.GridExtent;
        }
    }
    // This changes the member itself, so the later tests in PaintCells and PaintFooter see the
    // flat look too.
    if (!Ctl3D)
        Ctl3DThickNess = 0;
    DrawHeaderCell(p, 0, 0, std::min(left, viewport()->width()), HeaderHeight, font(), -1, QString());
    const int th = Ctl3DThickNess;
    // Checks the bounds first, so it may be asked about c - 1 and c + 1 at either end.
    auto isShown = [&](int c) { return c >= 0 && c < m_colCount && shown[size_t(c)] && ColWidths(c) > 0; };
    int groupLeft = -1;
    for (int c = 0; c < m_colCount; ++c) {
        if (!isShown(c))
            continue;
        TGridCol *col = Column(c);
        const QFont f = col->TitleFont;
        const int l = col->HeaderLeft, r = l + col->Width;
        const QString cap = col->Caption();
        // A '|' divides a title into a group part above and the column's own part below. Without
        // one the title takes the full height and ends any open group.
        if (!cap.contains(QLatin1Char('|'))) {
            QString t = cap;
            // A ctCurrency column without DrawCurrency loses the last character of such a title:
            // "Amount;" becomes "Amount" and is centred as a single line.
            if (t.contains(QLatin1Char(';')) && col->ControlType() == ctCurrency && !m_money->DrawCurrency)
                t.chop(1);
            DrawHeaderCell(p, l, col->HeaderTop, r, HeaderHeight, f, th, t);
            groupLeft = -1;
            continue;
        }
        const QString up = col->Caption1();
        // Neighbours in the header (positions adjacent and both shown).
        const bool prevSame = isShown(c - 1) && (c - 1 < m_fixedCols || c - 1 >= m_topLeft.X) &&
                              !(c == m_topLeft.X && c > m_fixedCols) && Column(c - 1)->Caption().contains('|') &&
                              Column(c - 1)->Caption1() == up;
        const bool nextSame = isShown(c + 1) && !(c + 1 == m_fixedCols && m_topLeft.X > m_fixedCols) &&
                              Column(c + 1)->Caption().contains('|') && Column(c + 1)->Caption1() == up;
        // A group of one column needs no divided box; both parts become two lines of a single
        // cell.
        if (!prevSame && !nextSame) {
            DrawHeaderCell(p, l, col->HeaderTop, r, HeaderHeight, f, th, up + QLatin1Char(';') + col->Caption2());
            groupLeft = -1;
            continue;
        }
        if (!prevSame)
            groupLeft = l;
        // Each column draws its lower box at once, while the group box waits for the last column
        // of the run. For "A|x" and "A|y" the first column sets groupLeft and draws x; the second
        // draws y and then A from groupLeft to its own right edge.
        const int upperH = col->DoubleHeaderHeight > 0 ? col->DoubleHeaderHeight : HeaderHeight / 2;
        DrawHeaderCell(p, l, col->HeaderTop + upperH + 1, r, HeaderHeight, f, th, col->Caption2());
        if (!nextSame) {
            DrawHeaderCell(p, groupLeft, col->HeaderTop, r, col->HeaderTop + upperH, f, th, up);
            groupLeft = -1;
        }
    }
    // Lock mark.
    if (ShowLock && m_fixedCols + m_lockedCount > 0) {
        // The mark belongs to the last locked column, counted from the first scrolling one shown:
        // m_topLeft.X 3 with two locked columns gives column 4. Without locked columns it is the
        // last fixed one.
        const int lc = m_lockedCount > 0 ? m_topLeft.X + m_lockedCount - 1 : m_fixedCols - 1;
        if (lc >= 0 && lc < m_colCount) {
            // Starting three pixels before the column's right edge centres the six-pixel-wide mark
            // on that edge.
            const int x = Column(lc)->HeaderLeft + ColWidths(lc) - 3;
            const QPoint pts[] = {{x, 0}, {x + 6, 0}, {x + 6, 5}, {x + 3, 8}, {x, 5}};
            p.setPen(Qt::black);
            p.setBrush(palette().color(QPalette::ToolTipBase));
            p.drawPolygon(pts, 5);
            p.setPen(Qt::white);
            p.drawLine(x + 1, 5, x + 1, 1);
            p.drawLine(x + 1, 1, x + 6, 1);
            p.setBrush(Qt::NoBrush);
        }
    }
    // Sort mark.
    if (SortPressedCol >= 0 && SortPressedCol == SortedCol && isShown(SortedCol)) {
        TGridCol *col = Column(SortedCol);
        const int x = col->HeaderLeft + 3;
        // In a divided title the mark sits in the lower box, otherwise it is centred: a
        // HeaderHeight of 40 gives 30 or 16.
        const int top =
            col->Caption().contains('|') ? col->HeaderTop + HeaderHeight - 10 : col->HeaderTop + HeaderHeight / 2 - 4;
        QPolygon tri;
        // Ascending order points down, descending points up. The point order matters, as the white
        // edge is drawn between points 1 and 2.
        if (SortAscending)
            tri << QPoint(x, top) << QPoint(x + 8, top) << QPoint(x + 4, top + 8);
        else
            tri << QPoint(x + 4, top) << QPoint(x + 8, top + 8) << QPoint(x, top + 8);
        p.setPen(Qt::black);
        p.setBrush(palette().color(QPalette::Dark));
        p.drawPolygon(tri);
        p.setPen(Qt::white);
        p.drawLine(tri.point(1), tri.point(2));
        p.setBrush(Qt::NoBrush);
    }
    // Called last, so the handler draws over the finished header and finds the column positions up
    // to date.
    if (OnDrawHeader)
        OnDrawHeader(this);
}

// Paints one footer cell under each visible column, at the HeaderLeft stored by PaintHeader. A
// cell may hold the caption label, a column sum, or both.
void TCustomExGrid::PaintFooter(QPainter &p, const TGridDrawInfo &)
{
    const int vh = viewport()->height();
    const int top = vh - FooterHeight, bottom = vh - 1;
    const int textTop = vh - FooterHeight / 2 - 7;
    const QFont f = font();
    p.setFont(f);
    const QFontMetrics fm(f);
    const QColor textColor = palette().color(QPalette::Text);
    for (int c = 0; c < m_colCount; ++c) {
        if (c >= m_fixedCols && c < m_topLeft.X)
            continue;
        const int w = ColWidths(c);
        if (w <= 0)
            continue;
        TGridCol *col = Column(c);
        const QRect cell(col->HeaderLeft, top, w, bottom - top + 1);
        // HeaderLeft grows with the index among the visible columns, so the ones after this lie
        // outside as well.
        if (cell.left() > viewport()->width())
            break;
        const bool fixed = c < m_fixedCols;
        p.fillRect(cell, fixed ? FixedColor : FooterColor);
        if (fixed && Ctl3DThickNess > 0) {
            p.setPen(QPen(Qt::white, Ctl3DThickNess));
            p.drawLine(cell.topLeft(), cell.bottomLeft());
            p.drawLine(cell.topLeft(), cell.topRight());
        }
        p.setPen(textColor);
        if (c == CaptionSumCol) {
            const QString label = QStringLiteral("合  计");
            const int tw = fm.horizontalAdvance(label);
            // The label is centred if it fits; otherwise it starts at the left edge so that its
            // beginning stays readable.
            const int tx = tw <= w ? cell.left() + (w - tw) / 2 : cell.left() + 1;
            p.drawText(tx, textTop + fm.ascent(), label);
        }
        const TDataTypePro t = col->DataTypePro();
        // A sum needs the column's ColSumFooter and either one of these number types or a currency
        // control.
        if (col->ColSumFooter && (t == dpInteger || t == dpDecimal || t == dpQuantity || t == dpCurrency ||
                                  col->ControlType() == ctCurrency)) {
            const QString sum = GetColSumText(c);
            // A listing draws its cells as text, never in ledger digits; its totals likewise.
            if (m_money->DrawCurrency && col->ControlType() == ctCurrency && !IsReadOnly()) {
                m_money->CurrencyFontColor = textColor;
                m_money->DrawValue(p, sum, false, cell.adjusted(0, 1, 0, 0), textColor, FooterColor);
            } else if (!sum.isEmpty()) {
                QString shown = sum;
                if (IsReadOnly()) {
                    // The switches are changed in a local copy, so ledger digits are off for this
                    // total only.
                    NumFormatSwitches sw = NumSwitches();
                    sw.ledgerDigits = false;
                    shown = GridFormat::formatCellValue(sum, GridFormat::maskFor(*col, sw));
                }
                // Three pixels are kept free. A sum that does not fit goes through FitNumber, and
                // its width is measured again in the font that returns. The baseline still comes
                // from the normal font, so reduced sums line up with the others, and the font is
                // reset for the next column.
                if (fm.horizontalAdvance(shown) + 3 > w) {
                    const FittedNumber fit = FitNumber(shown, f, w - 3, p.device());
                    const QFontMetrics small(fit.font, p.device());
                    const int tw = small.horizontalAdvance(fit.text);
                    p.setFont(fit.font);
                    p.drawText(cell.right() - 1 - tw, textTop + fm.ascent(), fit.text);
                    p.setFont(f);
                } else {
                    const int tw = fm.horizontalAdvance(shown);
                    p.drawText(cell.right() - 1 - tw, textTop + fm.ascent(), shown);
                }
            }
        }
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawLine(cell.topLeft(), cell.topRight());
        p.drawLine(cell.topRight(), cell.bottomRight());
    }
}
