// Grid engine: current cell, selection, keyboard, mouse, editor life cycle and side tables.
#include "clock.h"
#include "customexgrid.h"
#include "excurrency.h"
#include "inplaceedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

// Orders the current cell and the anchor, which may lie in any direction from each other: current
// (2,7) with anchor (4,3) gives columns 2 to 4 and rows 3 to 7.
TGridRect TCustomExGrid::Selection() const
{
    return {std::min(m_cur.X, m_anchor.X), std::min(m_cur.Y, m_anchor.Y), std::max(m_cur.X, m_anchor.X),
            std::max(m_cur.Y, m_anchor.Y)};
}

// Focus in the in-place editor or an open editor popup counts as focus in the grid, so moving
// between them does not make the grid inactive.
bool TCustomExGrid::isActiveControl() const
{
    return hasFocus() || (m_editor && m_editor->hasFocus()) || (m_editor && m_editor->PopupVisible());
}

void TCustomExGrid::SetCol(int c)
{
    if (c != m_cur.X)
        FocusCell(c, m_cur.Y, true);
}

void TCustomExGrid::SetRow(int r)
{
    if (r != m_cur.Y)
        FocusCell(m_cur.X, r, true);
}

// Moves, brings the editor along and raises OnClick, also for moves made by code. OnClick comes
// even if SelectCell refused the move.
void TCustomExGrid::FocusCell(int c, int r, bool moveAnchor)
{
    MoveCurrent(c, r, moveAnchor, true);
    UpdateEdit();
    if (OnClick)
        OnClick(this);
}

// The one place that moves the current cell with all its side effects: the date text, closing the
// editor, SelectCell's consent, anchor, scrolling, row checks and repainting. A bad index throws
// before anything changes.
void TCustomExGrid::MoveCurrent(int c, int r, bool moveAnchor, bool show)
{
    if (c < 0 || r < 0 || c >= m_colCount || r >= m_rowCount)
        throw EInvalidGridOperation("Grid index out of range");
    // Leaving a date cell normalises its text.
    if ((c != m_cur.X || r != m_cur.Y) && m_cur.X < GridCols()->Count()) {
        const TDataTypePro t = Column(m_cur.X)->DataTypePro();
        if (t == dpDate || t == dpDateTime) {
            // If the editor holds this cell, its text may be newer than the stored one, so that is
            // the text to normalise.
            const bool held = m_editor && m_editCell.X == m_cur.X && m_editCell.Y == m_cur.Y;
            const QString old = held ? m_editor->text() : GetEditText(m_cur.X, m_cur.Y);
            const QString n = GridFormat::normaliseDate(old, t == dpDateTime);
            if (n != old) {
                if (held) {
                    m_editor->setText(n);
                    // Escape in KeyDown goes back to ProgramText, so after this it returns to the
                    // normalised date.
                    m_editor->ProgramText = n;
                }
                SetEditText(m_cur.X, m_cur.Y, n);
            }
        }
    }
    // Taken before the move, because the old rows must be repainted too at the end.
    const TGridRect oldSel = Selection();
    // Closing the editor writes its text to the cell, so SelectCell is asked with the edit already
    // stored. This stays done even if the move is then refused.
    if (!(m_options & goAlwaysShowEditor))
        HideEditor();
    if (!SelectCell(c, r))
        return;
    if (m_lockedCount > 0 && m_movingLeftByKey && c == m_fixedCols + m_lockedCount - 1 && m_topLeft.X > m_fixedCols) {
        // keep the block: the column left of it comes back into view
    }
    m_cur = {c, r};
    // Without goRangeSelect the anchor follows the current cell whatever the caller asked, so the
    // selection stays a single cell.
    if (moveAnchor || !(m_options & goRangeSelect))
        m_anchor = m_cur;
    // Row selection is made by spreading the two ends: with 6 columns, 1 of them fixed, the
    // current column becomes 1 and the anchor 5, whichever column was asked for.
    if (m_options & goRowSelect) {
        m_anchor.X = m_colCount - 1;
        m_cur.X = m_fixedCols;
    }
    // Uses the requested column, since row selection may just have changed m_cur.X.
    if (show)
        ScrollToShow(c, r);
    // An ordinary move replaces the checked rows by those of the new selection; Ctrl+click in
    // MouseDownOn toggles single rows without this reset.
    if (m_options & goMoreRowSelect) {
        std::fill(m_rowChecked.begin(), m_rowChecked.end(), 0);
        const auto s = Selection();
        for (int i = s.Top; i <= s.Bottom; ++i)
            SetRowChecked(i, true);
    }
    // The rows of the old and the new selection (the current cells among them).
    const TGridRect newSel = Selection();
    InvalidateRows(oldSel.Top, oldSel.Bottom);
    InvalidateRows(newSel.Top, newSel.Bottom);
}

// Walks the rows on screen from the top and repaints one strip spanning those within from..to.
// Rows scrolled out between the fixed rows and the top row take no height and are skipped.
void TCustomExGrid::InvalidateRows(int from, int to)
{
    if (m_bulk > 0)
        return;
    const TGridDrawInfo di = CalcDrawInfo();
    int y = 0, y0 = -1, y1 = -1;
    // With a fixed row of 20 and top row 5, all others spanning 18, rows 6 and 7 give y0 = 38 and
    // y1 = 74. Rows of no height do not extend the strip.
    auto take = [&](int row) {
        const int s = di.Vert.span(row);
        if (row >= from && row <= to && s > 0) {
            if (y0 < 0)
                y0 = y;
            y1 = y + s;
        }
        y += s;
    };
    for (int row = 0; row < m_fixedRows; ++row)
        take(row);
    for (int row = m_topLeft.Y; row < m_rowCount && y < di.Vert.GridExtent; ++row)
        take(row);
    // y0 is still -1 when none of the rows is on screen, and then nothing is repainted.
    if (y0 >= 0)
        viewport()->update(QRect(0, y0, viewport()->width(), y1 - y0));
}

// ------------------------------------------------------------------------------------ editor

TInplaceEdit *TCustomExGrid::CreateEditor()
{
    return new TInplaceEdit(this);
}

// goAlwaysShowEditor lifts only the need for focus; the options must still allow editing and
// m_editorMode must be on.
bool TCustomExGrid::CanEditShow() const
{
    return (m_options & goEditing) && !(m_options & goRowSelect) && m_editorMode &&
           ((m_options & goAlwaysShowEditor) || isActiveControl());
}

// Brings the editor in line with the current cell. m_editCell names the cell whose text the editor
// holds, with -1 for none, and that text is reloaded only when the two differ.
void TCustomExGrid::UpdateEdit()
{
    if (!(CanEditShow() || (m_options & goAlwaysShowEditor)))
        return;
    if (!m_editor) {
        // The editor is made on first need. It takes the grid's font here, and event() passes on
        // later font changes.
        m_editor = CreateEditor();
        m_editor->setFont(font());
    }
    // The text of the cell being left is stored before the editor is set up for the new one, which
    // would otherwise replace it. The range check covers cells that have since been removed and
    // the -1 mark.
    if (m_editCell.X != m_cur.X || m_editCell.Y != m_cur.Y) {
        if (m_editCell.X >= 0 && m_editCell.X < m_colCount && m_editCell.Y < m_rowCount)
            SetEditText(m_editCell.X, m_editCell.Y, m_editor->text());
        m_editor->HideEditor();
        m_editCell = m_cur;
        m_editor->SetupForColumn();
        m_editor->UpdateContents();
        m_editor->setInputMask(QString());
        // An edit limit of -1 marks the cell as not to be modified.
        m_canModify = GetEditLimit() != -1;
        m_editor->selectAll();
    }
    // Loading and showing are separate: with goAlwaysShowEditor the editor can hold the current
    // cell's text while the grid has no focus, and it appears only once the grid is active.
    if (CanEditShow() || ((m_options & goAlwaysShowEditor) && (m_options & goEditing) && !(m_options & goRowSelect) &&
                          isActiveControl())) {
        m_editor->ShowAt(CellRect(m_cur.X, m_cur.Y));
    }
}

// The mode must be set first, because CanEditShow asks for it. OnEditing is raised on each call,
// also when the editor was already open.
void TCustomExGrid::ShowEditor()
{
    m_editorMode = true;
    UpdateEdit();
    if (OnEditing)
        OnEditing(this);
}

void TCustomExGrid::SetEditorMode(bool on)
{
    if (on) {
        ShowEditor();
        if (m_editor)
            m_editor->end(false);
    } else {
        HideEditor();
    }
}

// Stores the text, hides the editor and raises OnEdited, but only if editing was on, so repeated
// calls do not raise the event again.
void TCustomExGrid::HideEditor()
{
    if (!m_editorMode)
        return;
    // Cleared before the steps below, so a nested call caused by storing the text or by the focus
    // change returns at the check above.
    m_editorMode = false;
    if (m_editor) {
        if (m_editCell.X >= 0 && m_editCell.X < m_colCount && m_editCell.Y >= 0 && m_editCell.Y < m_rowCount)
            SetEditText(m_editCell.X, m_editCell.Y, m_editor->text());
        m_editor->HideEditor();
    }
    // With no cell held, the next UpdateEdit loads the text afresh, even for the same cell.
    m_editCell = {-1, -1};
    viewport()->update();
    if (OnEdited)
        OnEdited(this);
}

void TCustomExGrid::ShowEditorChar(QChar ch)
{
    ShowEditor();
    if (m_editor && m_editor->isVisible())
        m_editor->TypeChar(ch);
}

// Cuts the link to the cell without storing the editor's text, so UpdateEdit reloads it from the
// grid. Call CommitEdit first if typed text must be kept.
void TCustomExGrid::InvalidateEditor()
{
    m_editCell = {-1, -1};
    if (m_editor)
        UpdateEdit();
}

// Stores the text and leaves the editor open. MouseDownOn keeps the current cell where it is if
// the result is false.
bool TCustomExGrid::CommitEdit()
{
    EditorTextToCell();
    return true;
}

void TCustomExGrid::EditorTextToCell()
{
    if (m_editor && m_editCell.X >= 0 && m_editCell.X < m_colCount && m_editCell.Y >= 0 && m_editCell.Y < m_rowCount)
        SetEditText(m_editCell.X, m_editCell.Y, m_editor->text());
}

// ------------------------------------------------------------------------------------ keys

bool TCustomExGrid::CanEditAcceptKey(QChar) const
{
    return true;
}

// KeyDown treats a false result as a key already dealt with and does nothing more with it.
bool TCustomExGrid::CanGridAcceptKey(int, Qt::KeyboardModifiers) const
{
    return true;
}

// Works out a wished cell and top-left cell, limits both to the grid, then scrolls and moves. True
// means the key is used up; false lets keyPressEvent try it as a character.
bool TCustomExGrid::KeyDown(int key, Qt::KeyboardModifiers mods)
{
    // Escape undoes the typing before OnKeyDown hears of the key. The restored text is also
    // written to the cell, which may already hold the typed text, and the editor stays open.
    if (key == Qt::Key_Escape && m_editor && m_editor->isVisible()) {
        if (m_editor->text() != m_editor->ProgramText) {
            m_editor->setText(m_editor->ProgramText);
            EditorTextToCell();
        }
        return true;
    }
    // The handler may change the key: 0 swallows it, and another code is handled in its place.
    if (OnKeyDown) {
        int k = key;
        OnKeyDown(this, k, mods);
        if (k == 0)
            return true;
        key = k;
    }
    if (!CanGridAcceptKey(key, mods))
        return true;
    bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool rowSel = m_options & goRowSelect;
    TGridCoord cur = m_cur, tl = m_topLeft;
    const auto di = CalcDrawInfo();
    // Top row 5 with last full row 14 gives a page of 10. The minimum of 1 keeps paging moving
    // when not even one row fits whole.
    const int pageH = std::max(1, di.Vert.LastFullVisibleCell - m_topLeft.Y + 1);
    const int pageW = std::max(1, di.Horz.LastFullVisibleCell - m_topLeft.X + 1);
    auto lastVisibleCol = [this] {
        int c = m_colCount - 1;
        while (c > m_fixedCols && ColWidths(c) <= 0)
            --c;
        return c;
    };
    bool moveAnchor = !shift;
    if (key == Qt::Key_Tab && (mods & Qt::AltModifier))
        return false;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        const bool back = key == Qt::Key_Backtab || shift;
        // Steps until a column that is a tab stop, or until back in the starting column, which
        // ends the search if there are no stops. With 4 columns, 10 rows and one of each fixed,
        // Tab from (3,9) gives X = 4, so X = 1; then Y = 10, so Y = 1.
        do {
            if (back) {
                --cur.X;
                if (cur.X < m_fixedCols) {
                    cur.X = lastVisibleCol();
                    --cur.Y;
                    if (cur.Y < m_fixedRows)
                        cur.Y = m_rowCount - 1;
                }
            } else {
                ++cur.X;
                // Going forward, a hidden column counts as the end of the row, so columns to the
                // right of it are not reached by Tab.
                if (cur.X >= m_colCount || ColWidths(cur.X) <= 0) {
                    cur.X = m_fixedCols;
                    ++cur.Y;
                    if (cur.Y >= m_rowCount)
                        cur.Y = m_fixedRows;
                }
            }
        } while (!TabStops(cur.X) && cur.X != m_cur.X);
        // Shift only gives the direction of Tab here, so it must not extend the selection further
        // down.
        moveAnchor = true;
        shift = false;
    } else if (ctrl) {
        // With Ctrl, the page keys go to the top or last full row in view, and Up and Down scroll
        // by one row while the current cell stays.
        switch (key) {
        case Qt::Key_PageUp:
            cur.Y = tl.Y;
            break;
        case Qt::Key_PageDown:
            cur.Y = di.Vert.LastFullVisibleCell;
            break;
        case Qt::Key_Home:
            cur = {m_fixedCols, m_fixedRows};
            break;
        case Qt::Key_End:
            cur = {m_colCount - 1, m_rowCount - 1};
            break;
        case Qt::Key_Left:
            if (!rowSel) {
                cur.X -= pageW;
                tl.X -= pageW;
            }
            break;
        case Qt::Key_Right:
            if (!rowSel) {
                cur.X += pageW;
                tl.X += pageW;
            }
            break;
        case Qt::Key_Up:
            tl.Y -= 1;
            break;
        case Qt::Key_Down:
            tl.Y += 1;
            break;
        default:
            return false;
        }
    } else {
        switch (key) {
        case Qt::Key_PageUp:
            cur.Y -= pageH;
            tl.Y -= pageH;
            break;
        case Qt::Key_PageDown:
            cur.Y += pageH;
            tl.Y += pageH;
            break;
        case Qt::Key_Home:
            if (rowSel)
                cur.Y = m_fixedRows;
            else
                cur.X = m_fixedCols;
            break;
        case Qt::Key_End:
            if (rowSel)
                cur.Y = m_rowCount - 1;
            else
                cur.X = lastVisibleCol();
            break;
        case Qt::Key_Left:
            // With whole rows selected a sideways step has no meaning, so Left goes one row up and
            // Right one row down.
            if (rowSel)
                cur.Y -= 1;
            else {
                cur.X -= 1;
                while (cur.X > m_fixedCols && ColWidths(cur.X) <= 0)
                    --cur.X;
                // Tells the move made below that it comes from the Left key; it is cleared again
                // at the end of this method.
                m_movingLeftByKey = true;
            }
            break;
        case Qt::Key_Right:
            if (rowSel)
                cur.Y += 1;
            else {
                cur.X += 1;
                while (cur.X < m_colCount - 1 && ColWidths(cur.X) <= 0)
                    ++cur.X;
            }
            break;
        case Qt::Key_Up:
            cur.Y -= 1;
            break;
        case Qt::Key_Down:
            cur.Y += 1;
            break;
        case Qt::Key_F2:
            SetEditorMode(true);
            return true;
        default:
            return false;
        }
    }
    const int maxTop = gridMaxTopLeft(di.Vert, di.Vert.GridExtent);
    // std::clamp needs an upper limit not below the lower one, hence the inner std::max for a grid
    // with nothing beyond its fixed cells.
    tl.X = std::clamp(tl.X, m_fixedCols, std::max(m_fixedCols, m_colCount - 1));
    tl.Y = std::clamp(tl.Y, m_fixedRows, std::max(m_fixedRows, maxTop));
    if (tl.Y != m_topLeft.Y)
        SetTopRow(tl.Y);
    if (tl.X != m_topLeft.X)
        SetLeftCol(tl.X);
    // Keeps the wished cell off the fixed cells and inside the grid; MoveCurrent would throw on an
    // index out of range.
    cur.X = std::clamp(cur.X, m_fixedCols, m_colCount - 1);
    cur.Y = std::clamp(cur.Y, m_fixedRows, m_rowCount - 1);
    m_mouseScrolled = false;
    // A key that runs into the edge ends up on the same cell, so it causes no move and no OnClick.
    if (cur.X != m_cur.X || cur.Y != m_cur.Y) {
        if (shift && (m_options & goRangeSelect) && !(m_options & goEditing)) {
            m_anchor = cur;
            viewport()->update();
        } else {
            MoveCurrent(cur.X, cur.Y, moveAnchor, true);
            UpdateEdit();
            if (OnClick)
                OnClick(this);
        }
    }
    m_movingLeftByKey = false;
    return true;
}

// Setting ch to null tells the caller that the character is used up. Enter is tried for reopening
// the editor, then for AutoNext, then goes to OnKeyPress and at last toggles the editor.
void TCustomExGrid::KeyPress(QChar &ch)
{
    const bool enter = ch == QLatin1Char('\r');
    if (enter && m_editor && !m_editor->isVisible() && m_editorMode == false && (m_options & goEditing) &&
        m_editCell.X >= 0) {
        ShowEditor();
        ch = QChar();
        return;
    }
    // Enter goes to the next editable column on the right, otherwise to the first editable one in
    // the next row. With column 3 read-only, Enter in column 2 goes to column 4.
    if (enter && AutoNext) {
        auto firstEditable = [this] {
            for (int c = m_fixedCols; c < m_colCount; ++c)
                if (ColWidths(c) > 0 && !Column(c)->ReadOnly())
                    return c;
            return m_fixedCols;
        };
        bool hidden = false, found = false;
        for (int c = m_cur.X + 1; c < m_colCount; ++c) {
            if (ColWidths(c) < 1) {
                hidden = true;
                break;
            }
            if (!Column(c)->ReadOnly()) {
                FocusCell(c, m_cur.Y, true);
                found = true;
                break;
            }
        }
        if (found) {
            ch = QChar();
            return;
        }
        // On the last row Enter is swallowed if a hidden column ended the search; otherwise it
        // falls through to the editor toggle below.
        if (hidden || m_cur.Y < m_rowCount - 1) {
            if (m_cur.Y < m_rowCount - 1)
                FocusCell(firstEditable(), m_cur.Y + 1, true);
            ch = QChar();
            return;
        }
    }
    if (OnKeyPress) {
        OnKeyPress(this, ch);
        if (ch.isNull())
            return;
    }
    // Backspace (8) removes text, so the column's format has no say in it. Only columns present in
    // GridCols have a format to check against.
    if (!enter && ch.unicode() != 8 && m_cur.X < GridCols()->Count() && !CheckedWhenLeft(m_cur.X)) {
        const QString et = m_editor ? m_editor->text() : QString();
        // A selection that the key replaces does not count against it.
        QString rest = et;
        if (m_editor && m_editor->hasSelectedText())
            rest.remove(m_editor->selectionStart(), m_editor->selectedText().size());
        // The character is judged against the text that will remain, so the format check can
        // refuse it before it is entered.
        if (!GridFormat::acceptKey(*Column(m_cur.X), m_money->DrawCurrency, rest, ch)) {
            ch = QChar();
            return;
        }
    }
    if (enter && !(m_options & goAlwaysShowEditor)) {
        if (m_editor && m_editor->isVisible())
            HideEditor();
        else
            ShowEditor();
        ch = QChar();
    }
}

// KeyDown takes the navigation keys first. What it leaves becomes a character, with Enter as a
// carriage return and Backspace as 8; anything else goes to the base class.
void TCustomExGrid::keyPressEvent(QKeyEvent *e)
{
    if (KeyDown(e->key(), e->modifiers()))
        return;
    const int k = e->key();
    QChar ch;
    if (k == Qt::Key_Return || k == Qt::Key_Enter)
        ch = QLatin1Char('\r');
    else if (k == Qt::Key_Backspace)
        ch = QChar(8);
    else if (!e->text().isEmpty() && e->text()[0].isPrint() && !(e->modifiers() & Qt::ControlModifier))
        ch = e->text()[0];
    if (ch.isNull()) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    // Typing in an editable grid opens the editor and goes straight into it. KeyPress gets the
    // character only if no editor could be shown, or for Enter.
    if ((m_options & goEditing) && ch != QLatin1Char('\r')) {
        ShowEditor();
        if (m_editor && m_editor->isVisible()) {
            m_editor->TypeChar(ch);
            return;
        }
    }
    KeyPress(ch);
}

void TCustomExGrid::keyReleaseEvent(QKeyEvent *e)
{
    int key = e->key();
    if (OnKeyUp)
        OnKeyUp(this, key, e->modifiers());
}

// With goTabs, refusing the focus change keeps Tab inside the grid, where KeyDown uses it to move
// between cells.
bool TCustomExGrid::focusNextPrevChild(bool next)
{
    if (m_options & goTabs)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool TCustomExGrid::event(QEvent *e)
{
    if (e->type() == QEvent::KeyPress && (m_options & goTabs)) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Taken here because the base class's event handling would first try Tab as a change of
        // focus.
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    // The column and row fonts are emptied on a font change, so none set up under the former font
    // stays in use.
    if (e->type() == QEvent::FontChange) {
        m_colFonts.clear();
        m_rowFonts.clear();
        if (m_editor)
            m_editor->setFont(font());
    }
    return QAbstractScrollArea::event(e);
}

void TCustomExGrid::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
    // If focus comes back for no particular reason while the editor is visible, the editor is left
    // as it is.
    if (!(m_editor && e->reason() == Qt::OtherFocusReason && m_editor->isVisible()))
        UpdateEdit();
}

void TCustomExGrid::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
    QWidget *to = QApplication::focusWidget();
    // Focus moving into the editor or one of its children, or to a popup, is not leaving the grid.
    // In other cases the editor closes, which also stores its text.
    if (!(m_editor && (to == m_editor || m_editor->isAncestorOf(to))) && e->reason() != Qt::PopupFocusReason)
        HideEditor();
}

// ------------------------------------------------------------------------------------ mouse

int TCustomExGrid::FooterTop() const
{
    return viewport()->height() - FooterHeight;
}

// Each column reaches 4 pixels past its right edge, so a click just right of a line still means
// the column on its left. With widths 50 and 80, x = 53 gives column 0 and x = 54 column 1. Beyond
// the last column the result is -1.
int TCustomExGrid::HeaderColAt(int x) const
{
    const auto di = CalcDrawInfo();
    int pos = 0;
    for (int c = 0; c < m_colCount; ++c) {
        if (c >= m_fixedCols && c < m_topLeft.X)
            continue;
        const int s = di.Horz.span(c);
        if (s <= 0)
            continue;
        pos += s;
        if (pos > x - 4)
            return c;
    }
    return -1;
}

// Finds the line at the end of a column or row near pos, passing over cells before from and those
// scrolled out. index and linePos are set only when the result is true.
static bool onSizingLine(const TGridAxisDrawInfo &a, int pos, int from, int &index, int &linePos)
{
    const int lw = a.EffectiveLineWidth;
    const int zone = std::max(7, lw);
    int x = 0;
    for (int i = 0; i < a.GridCellCount; ++i) {
        if (i >= a.FixedCellCount && i < a.FirstGridCell)
            continue;
        const int s = a.span(i);
        if (s <= 0)
            continue;
        x += s;
        const int line = x - lw;
        // The zone is at least 7 pixels around the line: for a first cell spanning 100 with a line
        // width of 1, the line is at 99 and positions 96 to 102 hit it.
        if (i >= from && pos >= line - (zone - lw) / 2 && pos < line - (zone - lw) / 2 + zone) {
            index = i;
            linePos = line;
            return true;
        }
        if (x > a.GridExtent)
            break;
    }
    return false;
}

void TCustomExGrid::mousePressEvent(QMouseEvent *e)
{
    MouseDownOn(e, false);
}

void TCustomExGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    MouseDownOn(e, true);
}

// Serves single and double presses. Ctrl and double clicks are dealt with first and return early;
// a plain left press then starts a resize, a move, a selection or an edit, which mouseMoveEvent
// and mouseReleaseEvent carry on through m_state.
void TCustomExGrid::MouseDownOn(QMouseEvent *e, bool dbl)
{
    const QPoint pos = e->position().toPoint();
    const int x = pos.x(), y = pos.y();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (e->spontaneous())
        ++m_userPresses;
    if (focusPolicy() != Qt::NoFocus && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    // If the grid could not get the focus although its window is active, another control has held
    // on to it, and the press is ignored.
    if (!isActiveControl() && isVisible() && window()->isActiveWindow())
        return;
    const auto di = CalcDrawInfo();
    const TGridCoord cell = MouseCoord(x, y);
    if (e->button() == Qt::LeftButton) {
        m_leftDown = true;
        int idx = -1, line = 0;
        const bool inHeader = m_fixedRows == 1 && y < HeaderHeight;
        const bool onColLine =
            inHeader && (m_options & goColSizing) && onSizingLine(di.Horz, x, m_fixedCols, idx, line);
        // This branch returns before m_state is set, so these clicks start no drag, and
        // OnMouseDown is not raised for them.
        if (ctrl || dbl) {
            if (onColLine && dbl) {
                if (OnSizeLineDblClick) {
                    bool canLock = false;
                    OnSizeLineDblClick(idx, canLock);
                    // Locks the columns from the leftmost scrolled one up to the one clicked: with
                    // column 2 leftmost and idx 4, three are locked.
                    if (canLock)
                        SetLockedColumns(idx - m_topLeft.X + 1);
                }
            } else if (inHeader && y > 0 && ctrl && x >= ColWidths(0)) {
                const int hc = HeaderColAt(x);
                if (hc >= 0 && (CtrlFixCol || OnHeaderDblClick)) {
                    bool canLock = false;
                    if (OnHeaderDblClick)
                        OnHeaderDblClick(hc, canLock);
                    // The same click works both ways: a fixed column is released and a scrolling
                    // one becomes fixed, either by CtrlFixCol or with the handler's consent.
                    if (canLock || CtrlFixCol) {
                        if (hc < m_fixedCols)
                            UnfixColumn(hc);
                        else
                            FixColumn(hc);
                    }
                }
            } else if (!inHeader) {
                if (dbl && !ctrl) {
                    // the clerk's double click on the cell being edited edits inside its value,
                    // where clicked (a form's own click into a cell is no such double click)
                    if (e->spontaneous() && editorShown() && cell.X == m_cur.X && cell.Y == m_cur.Y) {
                        const QPoint at = m_editor->mapFrom(viewport(), pos);
                        m_editor->EditInText(&at);
                    }
                    DblClick();
                } else if (ctrl && (m_options & goMoreRowSelect) && cell.Y >= m_fixedRows) {
                    SetRowChecked(cell.Y, !RowChecked(cell.Y));
                    InvalidateRow(cell.Y);
                }
            }
            return;
        }
        int rowIdx = -1, rowLine = 0;
        // The sizing lines are tested before the fixed cells, because they lie within the header,
        // where the press would otherwise start a column move.
        if (onColLine) {
            m_state = gsColSizing;
            m_sizingIndex = idx;
            m_sizingPos = line;
            // Keeps the distance from mouse to line, so the line does not jump to the pointer:
            // pressed at 97 with the line at 99, a move to 120 puts the line at 122.
            m_sizingOfs = line - x;
            viewport()->update();
        } else if (!inHeader && x < di.Horz.FixedBoundary && (m_options & goRowSizing) && y >= di.Vert.FixedBoundary &&
                   onSizingLine(di.Vert, y, m_fixedRows, rowIdx, rowLine)) {
            m_state = gsRowSizing;
            m_sizingIndex = rowIdx;
            m_sizingPos = rowLine;
            m_sizingOfs = rowLine - y;
            viewport()->update();
        } else if (m_drawFooter && y >= FooterTop()) {
            // footer band: nothing
        } else if (cell.X >= 0 && (cell.X < m_fixedCols || cell.Y < m_fixedRows)) {
            if ((m_options & goRowMoving) && cell.X < m_fixedCols && cell.Y >= m_fixedRows) {
                m_state = gsRowMoving;
                // Source and target start out equal, which mouseReleaseEvent takes as nothing to
                // move.
                m_moveIndex = m_movePos = cell.Y;
                m_timer->start();
            } else if ((m_options & goColMoving) && cell.Y < m_fixedRows && cell.X >= m_fixedCols) {
                m_state = gsColMoving;
                m_moveIndex = m_movePos = cell.X;
                m_timer->start();
            }
            viewport()->update();
        } else if (cell.X >= 0) {
            if (m_options & goEditing) {
                // A click on another cell stores the edit and moves there; a click on the current
                // cell opens the editor.
                if (cell.X != m_cur.X || cell.Y != m_cur.Y) {
                    if (!CommitEdit())
                        return;
                    MoveCurrent(cell.X, cell.Y, true, true);
                    UpdateEdit();
                } else {
                    ShowEditor();
                }
                if ((m_options & goAlwaysShowEditor) && isActiveControl())
                    UpdateEdit();
                // one click on a cell shows its value whole: what is typed next replaces it
                if (editorShown() && m_editCell.X == m_cur.X && m_editCell.Y == m_cur.Y) {
                    m_editor->TakeWhole();
                    // a check cell is ticked by the click that opens it, as by a click once open
                    if (cell.X == m_cur.X && cell.Y == m_cur.Y && m_editor->CheckMode())
                        m_editor->ToggleCheck();
                }
                if (OnClick)
                    OnClick(this);
            } else {
                // In a grid without editing the press starts a selection, and the timer lets it
                // scroll on while the mouse is held outside the cells.
                m_state = gsSelecting;
                m_timer->start();
                if (e->modifiers() & Qt::ShiftModifier) {
                    m_anchor = cell;
                    viewport()->update();
                } else {
                    MoveCurrent(cell.X, cell.Y, true, true);
                }
            }
        }
    } else if (e->button() == Qt::RightButton && m_fixedRows == 1 && y < HeaderHeight) {
        const int hc = HeaderColAt(x);
        if (hc >= 0 && Column(hc)->PopupMenu)
            Column(hc)->PopupMenu->popup(viewport()->mapToGlobal(pos));
    }
    if (OnMouseDown)
        OnMouseDown(this, e->button(), e->modifiers(), x, y);
    UpdateEdit();
}

void TCustomExGrid::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TCustomExGrid::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    // Kept for timedScroll, which runs without a mouse event of its own.
    m_lastMouse = pos;
    m_mouseScrolled = true;
    switch (m_state) {
    case gsColSizing:
        m_sizingPos = pos.x() + m_sizingOfs;
        viewport()->update();
        break;
    case gsRowSizing:
        m_sizingPos = pos.y() + m_sizingOfs;
        viewport()->update();
        break;
    case gsSelecting: {
        const TGridCoord c = MouseCoord(pos.x(), pos.y());
        if (c.X >= m_fixedCols && c.Y >= m_fixedRows && (m_options & goRangeSelect) && !(m_options & goEditing)) {
            m_anchor = c;
            viewport()->update();
        }
        break;
    }
    case gsColMoving: {
        const auto di = CalcDrawInfo();
        const int c = gridAxisCoord(di.Horz, pos.x());
        // Over the fixed columns the target stays at the last valid one, so a column cannot be
        // dropped among them.
        if (c >= m_fixedCols)
            m_movePos = c;
        viewport()->update();
        break;
    }
    case gsRowMoving: {
        const auto di = CalcDrawInfo();
        const int r = gridAxisCoord(di.Vert, pos.y());
        if (r >= m_fixedRows)
            m_movePos = r;
        viewport()->update();
        break;
    }
    default: {
        const auto di = CalcDrawInfo();
        int idx, line;
        const bool colLine = m_fixedRows == 1 && pos.y() < HeaderHeight && (m_options & goColSizing) &&
                             onSizingLine(di.Horz, pos.x(), m_fixedCols, idx, line);
        viewport()->setCursor(colLine ? Qt::SplitHCursor : Qt::ArrowCursor);
        break;
    }
    }
    QAbstractScrollArea::mouseMoveEvent(e);
}

void TCustomExGrid::mouseReleaseEvent(QMouseEvent *e)
{
    m_mouseScrolled = true;
    m_timer->stop();
    const TGridState st = m_state;
    // The state is back to normal before the work and the handlers below, so they do not find a
    // drag still in progress.
    m_state = gsNormal;
    if (st == gsSelecting) {
        if (OnClick)
            OnClick(this);
    } else if (st == gsColSizing || st == gsRowSizing) {
        const QRect r = CellRect(st == gsColSizing ? m_sizingIndex : 0, st == gsRowSizing ? m_sizingIndex : 0);
        const int start = st == gsColSizing ? r.left() : r.top();
        // The new size runs from the cell's start to the line: a left edge of 40 and a line at 122
        // give 82. Sizes of 1 or less, or a cell without a rectangle, leave the old size.
        const int size = m_sizingPos - start;
        if (!r.isEmpty() && size > 1) {
            if (st == gsColSizing) {
                SetColWidths(m_sizingIndex, size);
                ColWidthsChanged();
            } else {
                SetRowHeights(m_sizingIndex, size);
                RowHeightsChanged();
            }
        }
    } else if (st == gsColMoving && m_movePos != m_moveIndex && m_movePos >= 0) {
        // The move itself happens only on release; until then only m_movePos changes and is
        // repainted.
        MoveColumn(m_moveIndex, m_movePos);
    } else if (st == gsRowMoving && m_movePos != m_moveIndex && m_movePos >= 0) {
        MoveRow(m_moveIndex, m_movePos);
    }
    viewport()->update();
    if (OnMouseUp)
        OnMouseUp(this, e->button(), e->modifiers(), int(e->position().x()), int(e->position().y()));
    if (e->button() == Qt::LeftButton)
        m_leftDown = false;
}

// Scrolls by one row or column per call while a drag is held outside the scrolling area. A row
// move scrolls only up and down, a column move only sideways, a selection both ways.
void TCustomExGrid::timedScroll()
{
    if (m_state != gsSelecting && m_state != gsColMoving && m_state != gsRowMoving) {
        // Other states need no scrolling, so a timer still running after its drag has ended is
        // stopped here.
        m_timer->stop();
        return;
    }
    const auto di = CalcDrawInfo();
    const QPoint p = m_lastMouse;
    if (m_state == gsRowMoving || m_state == gsSelecting) {
        if (p.y() > di.Vert.GridBoundary && m_topLeft.Y < m_rowCount - 1)
            SetTopRow(m_topLeft.Y + 1);
        else if (p.y() < di.Vert.FixedBoundary && m_topLeft.Y > m_fixedRows)
            SetTopRow(m_topLeft.Y - 1);
    }
    if (m_state == gsColMoving || m_state == gsSelecting) {
        // The checks on the top-left cell stop the scrolling at the last column on one side and at
        // the first one after the fixed columns on the other.
        if (p.x() > di.Horz.GridBoundary && m_topLeft.X < m_colCount - 1)
            SetLeftCol(m_topLeft.X + 1);
        else if (p.x() < di.Horz.FixedBoundary && m_topLeft.X > m_fixedCols)
            SetLeftCol(m_topLeft.X - 1);
    }
}
