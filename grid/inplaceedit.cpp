/*
 * Drives an edit box laid over the grid's current cell, with a pick list and a calendar as
 * separate windows. Move and ShowAt go through placeAt, which runs SetupForColumn to fit the
 * editor to the column: plain text, money, check box, button or pop-up. UpdateContents loads the
 * cell's text. Keys enter at keyPressEvent, which offers them to an open pop-up, then to the grid,
 * then to TypeChar or the base editor. Pop-up choices return through CloseUp. User edits reach the
 * cell by the textEdited signal, while setText does not emit it, so code that calls setText must
 * write the cell itself.
 */
#include "inplaceedit.h"

#include "clock.h"
#include "customexgrid.h"
#include "popupplace.h"
#include "qorctrls.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>

TPopupListbox::TPopupListbox(TInplaceEdit *editor) : QListWidget(editor), m_editor(editor)
{
    // A tool window shown without activation and with no focus policy leaves the keyboard with the
    // editor, whose keyPressEvent moves the selection in the open list.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void TPopupListbox::TypeAhead(QChar ch)
{
    // Keys at most 2 seconds apart build one search text: "b" then "e" looks for "be", but after a
    // longer pause "e" starts afresh. Past 32 characters further keys are dropped, though they
    // still renew the time. With no match the current row stays.
    const qint64 now = Clock::tickMs();
    if (now - m_lastKey > 2000)
        m_search.clear();
    m_lastKey = now;
    if (m_search.size() < 32)
        m_search += ch;
    for (int i = 0; i < count(); ++i)
        if (item(i)->text().startsWith(m_search, Qt::CaseInsensitive)) {
            setCurrentRow(i);
            break;
        }
}

void TPopupListbox::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Escape) {
        // Clears the search text, and the key still goes on to the list widget below.
        m_search.clear();
    } else if (!e->text().isEmpty() && e->text()[0].isPrint()) {
        TypeAhead(e->text()[0]);
        // Returning here keeps the list widget's own keyboard search from handling the same
        // character a second time.
        return;
    }
    QListWidget::keyPressEvent(e);
}

void TPopupListbox::mouseReleaseEvent(QMouseEvent *e)
{
    QListWidget::mouseReleaseEvent(e);
    if (QListWidgetItem *it = itemAt(e->pos()))
        setCurrentItem(it);
    // Closes with acceptance wherever the button was released; off an item, the row that was
    // already current is taken.
    m_editor->CloseUp(true);
}

TPopupMonthCalendar::TPopupMonthCalendar(TInplaceEdit *editor) : QCalendarWidget(editor), m_editor(editor)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    hide();
    // One action can emit both signals. The first CloseUp hides the calendar, so a second one
    // finds nothing visible and does nothing.
    connect(this, &QCalendarWidget::clicked, this, [this] { m_editor->CloseUp(true); });
    connect(this, &QCalendarWidget::activated, this, [this] { m_editor->CloseUp(true); });
}

void TPopupMonthCalendar::keyPressEvent(QKeyEvent *e)
{
    // Enter takes the selected date and Escape leaves the cell as it was; neither reaches the
    // calendar's own key handling.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        m_editor->CloseUp(true);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        m_editor->CloseUp(false);
        return;
    }
    QCalendarWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TCustomExGrid *grid) : TCustomExEdit(grid->viewport()), m_grid(grid)
{
    setFrame(false);
    setFocusPolicy(Qt::ClickFocus);
    resize(110, 42);
    m_keepFocusColor = true;
    hide();
    RefuseUnheldChars(this);
    connect(this, &QLineEdit::textEdited, this, [this] { m_grid->EditorTextToCell(); });
}

// Null when the current column number is outside the grid's columns, so callers must check the
// result.
TGridCol *TInplaceEdit::column() const
{
    const int c = m_grid->Col();
    return c >= 0 && c < m_grid->GridCols()->Count() ? m_grid->Column(c) : nullptr;
}

void TInplaceEdit::UpdateContents()
{
    // Signals are blocked while loading, so listeners do not take the load for an edit.
    blockSignals(true);
    clear();
    // The limit must be set before the text, since setText cuts to it. ProgramText is then read
    // back from the editor: with a limit of 5, "1234567" is remembered as "12345".
    setMaxLength(m_grid->GetEditLimit() > 0 ? m_grid->GetEditLimit() : 32767);
    setText(m_grid->GetEditText(m_grid->Col(), m_grid->Row()));
    blockSignals(false);
    ProgramText = text();
    Money().setText(text());
    m_inText = false;
}

// Runs at each placement and again when focus arrives, so it must bear repeating. The pop-ups are
// created on first need and then kept for later columns; a non-null m_list therefore does not mean
// that the current column uses it, and m_popup has to be tested too.
void TInplaceEdit::SetupForColumn()
{
    TGridCol *col = column();
    m_type = col ? col->ControlType() : ctDefault;
    if (m_type == ctCombo && !m_list)
        m_list = new TPopupListbox(this);
    if (m_type == ctDate && !m_calendar)
        m_calendar = new TPopupMonthCalendar(this);
    m_popup = m_type == ctCombo ? Popup::List : m_type == ctDate ? Popup::Calendar : Popup::None;
    TMoneyStyle *ms = m_grid->CurrencyStyle();
    SetDrawCurrency(ms->DrawCurrency && m_type == ctCurrency);
    m_checkMode = m_type == ctCheck;
    if (DrawCurrency()) {
        CurrencySymbol = ms->CurrencySymbol;
        KiloBitColor = ms->KilobitColor;
        SpliterColor = ms->CompartColor;
        DecimalColor = ms->RadixColor;
        Money().setDecimals(ms->Digits());
        BorderColor = m_grid->Color;
    }
    FocusColor = m_grid->EditFocusColor;
    if (m_type == ctButton || m_type == ctCombo || m_type == ctDate) {
        SetGlyphMode(m_type == ctButton ? (m_grid->ButtonGlyphMode == bmSEARCH ? egSEARCH : egDETAIL) : egDOWN);
        SetButtonVisible(true);
        if (m_type == ctButton)
            OnButtonClick = [this] {
                // The grid's handler is looked up at the time of the click, so one assigned after
                // this setup is still called.
                if (m_grid->OnButtonClick)
                    m_grid->OnButtonClick(this);
            };
        else
            OnButtonClick = [this] { DropDown(); };
    } else {
        SetButtonVisible(false);
        OnButtonClick = nullptr;
    }
    if (m_list && m_popup == Popup::List) {
        m_list->clear();
        // col needs no null check here: m_popup is List only for a combo column, and a missing
        // column gives ctDefault.
        m_list->addItems(col->ComboItems());
        m_list->setFont(font());
        // At most 6 rows show at once: 10 items of 20 pixels give 6 * 20 + 4 = 124. An empty list
        // has no row to measure, so the font height stands in.
        const int rows = std::min<int>(m_list->count(), 6);
        const int ih = m_list->sizeHintForRow(0) > 0 ? m_list->sizeHintForRow(0) : fontMetrics().height();
        m_list->setFixedHeight(rows * ih + 4);
        const auto found = m_list->findItems(text(), Qt::MatchExactly);
        m_list->setCurrentRow(text().isEmpty() || found.isEmpty() ? -1 : m_list->row(found.first()));
    }
    // A check box column takes no typing; ToggleCheck changes its text with setText, which
    // read-only does not block.
    setReadOnly(m_checkMode || (col && (col->ReadOnly() || col->EditReadOnly)));
}

void TInplaceEdit::placeAt(const QRect &r)
{
    // An empty rectangle means there is no place for the editor, so it is hidden and the column
    // setup is skipped.
    if (r.isEmpty()) {
        HideEditor();
        return;
    }
    SetupForColumn();
    setGeometry(r);
    placeButton();
}

void TInplaceEdit::Move(const QRect &r)
{
    // Read before placeAt so that an editor already on show is only moved, without another show
    // and repaint.
    const bool wasHidden = isHidden();
    placeAt(r);
    if (!r.isEmpty() && wasHidden) {
        show();
        update();
    }
    // Focus is taken only from the grid itself; placing the editor while another control has focus
    // must not pull the keyboard away.
    if (!r.isEmpty() && m_grid->hasFocus())
        setFocus();
}

void TInplaceEdit::ShowAt(const QRect &r)
{
    placeAt(r);
    if (r.isEmpty())
        return;
    show();
    update();
    if (m_grid->hasFocus())
        setFocus();
    // A value the program put there (a proposed price or quantity) is selected, so typing
    // replaces it.
    if (!m_checkMode && !DrawCurrency() && text() == ProgramText && !text().isEmpty() &&
        selectedText().size() != text().size())
        selectAll();
}

void TInplaceEdit::HideEditor()
{
    SetButtonVisible(false);
    // shown on a page not in front is not visible yet, but would be once the page shows
    if (!isHidden()) {
        // Must be read before hide(), which takes the focus away. Handing focus to the grid keeps
        // the keyboard there instead of letting it pass to another widget.
        const bool had = hasFocus();
        // The pop-ups are hidden directly rather than through CloseUp, so no choice is written to
        // the cell.
        if (PopupVisible()) {
            if (m_list)
                m_list->hide();
            if (m_calendar)
                m_calendar->hide();
        }
        hide();
        if (had)
            m_grid->setFocus();
    }
}

bool TInplaceEdit::PopupVisible() const
{
    return (m_popup == Popup::List && m_list && m_list->isVisible()) ||
           (m_popup == Popup::Calendar && m_calendar && m_calendar->isVisible());
}

void TInplaceEdit::SetTextFromProgram(const QString &t)
{
    setText(t);
    ProgramText = t;
    // setText does not emit textEdited, so the cell has to be written explicitly.
    m_grid->EditorTextToCell();
}

void TInplaceEdit::DropDown()
{
    // Also returns when the pop-up is already open, so a second click on the button does not close
    // it.
    if (m_popup == Popup::None || PopupVisible())
        return;
    setFocus();
    const QRect cell = PopupPlace::globalRect(this);
    if (m_popup == Popup::List) {
        // The row is matched again on opening because the text may have been typed over since
        // SetupForColumn; without an exact match no row is current.
        const auto found = m_list->findItems(text(), Qt::MatchExactly);
        m_list->setCurrentRow(text().isEmpty() || found.isEmpty() ? -1 : m_list->row(found.first()));
        // At least as wide as the editor, and wider if the items need it. The size is fixed before
        // the list is placed.
        m_list->setFixedWidth(std::max(width(), m_list->sizeHintForColumn(0) + 6));
        PopupPlace::placeBeside(m_list, cell);
        m_list->show();
    } else {
        m_calendar->adjustSize();
        PopupPlace::placeBeside(m_calendar, cell);
        m_calendar->show();
    }
}

// Does nothing when no pop-up is visible, so repeated calls are harmless to the cell. In the list,
// accepting with no current item or with an empty one also leaves the text alone.
void TInplaceEdit::CloseUp(bool accept)
{
    if (m_popup == Popup::List && m_list && m_list->isVisible()) {
        if (accept && m_list->currentItem() && !m_list->currentItem()->text().isEmpty())
            SetTextFromProgram(m_list->currentItem()->text());
        m_list->setCurrentRow(-1);
        m_list->hide();
    } else if (m_popup == Popup::Calendar && m_calendar && m_calendar->isVisible()) {
        if (accept) {
            QString t = GridFormat::dateText(m_calendar->selectedDate());
            TGridCol *col = column();
            // The calendar yields a date only, so a date-time column gets the current time added
            // after a space.
            if (col && col->DataTypePro() == dpDateTime)
                t += QLatin1Char(' ') + GridFormat::timeText(Clock::now().time());
            SetTextFromProgram(t);
        }
        m_calendar->hide();
        // The calendar, unlike the list, can take keyboard focus, so it is handed back to the
        // editor.
        setFocus();
    }
}

void TInplaceEdit::ToggleCheck()
{
    if (!m_checkMode)
        return;
    TGridCol *col = column();
    if (!col || col->ReadOnly())
        return;
    const QString t = text();
    const QString cv = col->CheckValue;
    QString n = t;
    // Text other than the checked value counts as unchecked: with CheckValue "1", both "0" and an
    // empty text become "1", and "1" becomes "0". A CheckValue other than these three leaves the
    // text unchanged.
    if (cv == QLatin1String("1"))
        n = t == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
    else if (cv == QLatin1String("True"))
        n = t == QLatin1String("True") ? QStringLiteral("False") : QStringLiteral("True");
    else if (cv == QLatin1String("T"))
        n = t == QLatin1String("T") ? QStringLiteral("F") : QStringLiteral("T");
    setText(n);
    ProgramText = n;
    m_grid->SetEditText(m_grid->Col(), m_grid->Row(), n);
    update();
    m_grid->CheckToggled();
}

// Common path for typed characters and Backspace (code 8). The grid's KeyPress comes first, and a
// null character after it ends the key. Printable characters must then pass CanEditAcceptKey, and
// both they and Backspace need CanEditModify before the text changes.
void TInplaceEdit::TypeChar(QChar ch)
{
    m_grid->KeyPress(ch);
    if (ch.isNull())
        return;
    const bool printable = ch.unicode() >= 32;
    if (printable && !m_grid->CanEditAcceptKey(ch))
        return;
    if ((printable || ch.unicode() == 8) && !m_grid->CanEditModify())
        return;
    if (ch == QLatin1Char('\r')) {
        // Enter alternates between two states: with the whole text selected it drops the selection
        // and puts the caret at the end, otherwise it selects everything.
        if (selectionStart() == 0 && selectedText().size() == text().size())
            end(false);
        else
            selectAll();
        return;
    }
    if (ch.unicode() == 9 || ch.unicode() == 27)
        return;
    if (DrawCurrency()) {
        if (ch.unicode() == 8)
            MoneyKeyCode(Qt::Key_Backspace);
        else
            MoneyChar(ch);
        // A money entry counts as text set by the program, so ProgramText follows each key and the
        // cell is written at once.
        ProgramText = text();
        m_grid->EditorTextToCell();
        return;
    }
    // Tested here because insert() and backspace() are called directly and do not pass through the
    // line edit's own key handling.
    if (isReadOnly())
        return;
    if (ch.unicode() == 8) {
        backspace();
    } else {
        insert(QString(ch));
    }
    m_grid->EditorTextToCell();
}

// The order of the tests decides who gets a key: check box, open pop-up, grid, F2, the OnKeyDown
// handler, then text entry. Moving a test up takes keys away from those after it.
void TInplaceEdit::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    const auto mods = e->modifiers();
    if (m_checkMode && k == Qt::Key_Space) {
        ToggleCheck();
        return;
    }
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (m_popup == Popup::List && m_list) {
        const bool open = m_list->isVisible();
        if (open && (enter || k == Qt::Key_Escape)) {
            CloseUp(enter);
            return;
        }
        // In a combo column Up and Down pick items instead of moving between grid rows, even with
        // the list closed. Closed, the start row comes from the text and the new item is written
        // at once; open, only the highlight moves until Enter accepts it.
        if (k == Qt::Key_Up || k == Qt::Key_Down) {
            int row = m_list->currentRow();
            if (!open) {
                const auto found = m_list->findItems(text(), Qt::MatchExactly);
                row = found.isEmpty() ? -1 : m_list->row(found.first());
            }
            const int n = m_list->count();
            // With 5 items, Down goes from row 2 to 3 and from the last row 4 back to 0, while Up
            // stops at 0. A text that matches no item (-1) starts at row 0, and an empty list
            // stays at -1.
            if (k == Qt::Key_Up && row > 0)
                row = row - 1;
            else if (k == Qt::Key_Down && row >= 0 && row < n - 1)
                row = row + 1;
            else if (k == Qt::Key_Up && row == 0)
                row = 0;
            else
                row = n > 0 ? 0 : -1;
            m_list->setCurrentRow(row);
            if (!open && row >= 0)
                SetTextFromProgram(m_list->item(row)->text());
            return;
        }
    }
    if (m_popup == Popup::Calendar && m_calendar && m_calendar->isVisible() && (enter || k == Qt::Key_Escape)) {
        CloseUp(enter);
        return;
    }
    const bool always = m_grid->Options() & goAlwaysShowEditor;
    const bool ctrl = mods & Qt::ControlModifier;
    // A partial selection keeps the arrow keys inside the text. With "abc" selected whole by
    // selectAll the caret is at 3, so Right counts as being at the end and can leave the cell.
    const bool nothingOrAll = !hasSelectedText() || selectedText().size() == text().size();
    const bool atEnd = cursorPosition() == text().size() && nothingOrAll;
    const bool atStart = cursorPosition() == 0 && nothingOrAll;
    // Shift+Insert is left out because it pastes.
    bool route = (k == Qt::Key_Tab && !(mods & Qt::AltModifier)) || k == Qt::Key_Backtab || enter ||
                 k == Qt::Key_Escape || k == Qt::Key_PageUp || k == Qt::Key_PageDown || k == Qt::Key_Up ||
                 k == Qt::Key_Down || k == Qt::Key_F3 || (k == Qt::Key_Insert && !(mods & Qt::ShiftModifier));
    // In money mode Home, End, Left and Right are not routed to the grid; MoneyKey gets them
    // further down.
    if (!DrawCurrency()) {
        route = route || ((k == Qt::Key_End || k == Qt::Key_Right) && always && (ctrl || atEnd)) ||
                ((k == Qt::Key_Home || k == Qt::Key_Left) && always && (ctrl || atStart));
    }
    if (route) {
        // KeyDown can move to another cell and reload this editor, so the position and text are
        // saved first to compare afterwards.
        const int col = m_grid->Col(), row = m_grid->Row();
        const QString before = text();
        m_grid->KeyDown(k, mods);
        // an Enter that moved on, or whose text the cell refused, leaves the text now loaded
        // selected as it was loaded
        if (enter && col == m_grid->Col() && row == m_grid->Row() && text() == before)
            TypeChar(QLatin1Char('\r'));
        return;
    }
    if (k == Qt::Key_F2) {
        if (ButtonVisible() && OnButtonClick) {
            OnButtonClick();
        } else {
            EditInText();
        }
        return;
    }
    // Both keys change the text, so permission is asked before anything else sees them.
    if (((k == Qt::Key_Insert && (mods & Qt::ShiftModifier)) || k == Qt::Key_Delete) && !m_grid->CanEditModify())
        return;
    int key = k;
    if (m_grid->OnKeyDown)
        m_grid->OnKeyDown(m_grid, key, mods);
    // A key of 0 after the handler has run ends the processing here.
    if (key == 0)
        return;
    if (k == Qt::Key_Backspace) {
        // Sent as character 8 so that Backspace passes the same checks and money handling as typed
        // characters.
        TypeChar(QChar(8));
        return;
    }
    const QString t = e->text();
    if (!t.isEmpty() && t[0].isPrint() && !ctrl) {
        TypeChar(t[0]);
        return;
    }
    if (DrawCurrency()) {
        if (MoneyKey(e)) {
            ProgramText = text();
            m_grid->EditorTextToCell();
        }
        // Returns even if MoneyKey did not use the key, so the base editor never edits money text
        // by itself.
        return;
    }
    if ((e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut)) && !m_grid->CanEditModify())
        return;
    if (e->matches(QKeySequence::Paste) && !isReadOnly()) {
        // a cell holds one line: pasted lines are kept side by side, as the cell shows them
        const QString clip = QGuiApplication::clipboard()->text();
        if (clip.contains(QLatin1Char('\n')) || clip.contains(QLatin1Char('\r'))) {
            // A run of line breaks counts as one: "a\r\n\r\nb" is inserted as "a b". Text without
            // breaks goes to the base class below.
            static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
            insert(clip.split(breaks, Qt::SkipEmptyParts).join(QLatin1Char(' ')));
            m_grid->EditorTextToCell();
            return;
        }
    }
    TCustomExEdit::keyPressEvent(e);
}

void TInplaceEdit::keyReleaseEvent(QKeyEvent *e)
{
    int key = e->key();
    if (m_grid->OnKeyUp)
        m_grid->OnKeyUp(m_grid, key, e->modifiers());
}

// Sets m_inText, which makes later clicks move the caret instead of selecting the whole value. At
// is the clicked point, or null when editing starts from the keyboard.
void TInplaceEdit::EditInText(const QPoint *At)
{
    m_inText = true;
    deselect();
    if (DrawCurrency()) {
        if (At)
            MoneyMousePress(*At);
        else
            Money().caretToUnit();
        update();
        return;
    }
    // where the text was clicked; past its end (or from the keyboard) at the end
    const int at = At ? cursorPositionAt(*At) : int(text().size());
    setCursorPosition(std::clamp(at, 0, int(text().size())));
}

void TInplaceEdit::TakeWhole()
{
    m_inText = false;
    if (!text().isEmpty())
        selectAll();
    if (DrawCurrency())
        Money().caretToUnit();
    update();
}

void TInplaceEdit::mousePressEvent(QMouseEvent *e)
{
    m_pressKept = false;
    if (m_checkMode) {
        ToggleCheck();
        return;
    }
    // One click on a cell, the current one too, leaves its value whole, so what is typed next
    // replaces it, as in a spreadsheet. Only F2 or a double click edits inside the value; then a
    // click moves the caret.
    if (e->button() == Qt::LeftButton && !m_inText) {
        // Focus comes first because focusInEvent runs SetupForColumn, which sets the money mode
        // that TakeWhole tests.
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        TakeWhole();
        m_pressKept = true;
        return;
    }
    if (DrawCurrency()) {
        MoneyMousePress(e->pos());
        if (!hasFocus())
            setFocus();
        return;
    }
    TCustomExEdit::mousePressEvent(e);
}

void TInplaceEdit::mouseMoveEvent(QMouseEvent *e)
{
    // After a press that selected the whole value, a drag passed to the line edit would replace
    // that selection with a partial one.
    if (m_pressKept || DrawCurrency() || m_checkMode)
        return;
    TCustomExEdit::mouseMoveEvent(e);
}

void TInplaceEdit::mouseDoubleClickEvent(QMouseEvent *e)
{
    // the double click's first press ticked the cell already: one double click, one tick
    if (m_checkMode) {
        e->accept();
        return;
    }
    // Cleared so that the release ending the double click reaches the base class as usual.
    m_pressKept = false;
    if (e->button() == Qt::LeftButton) {
        const QPoint at = e->position().toPoint();
        EditInText(&at);
    }
    if (!DrawCurrency())
        m_grid->DblClick();
}

void TInplaceEdit::mouseReleaseEvent(QMouseEvent *e)
{
    // A release outside the editor closes an open pop-up without taking its choice.
    if (PopupVisible() && !rect().contains(e->pos()))
        CloseUp(false);
    if (m_pressKept) {
        m_pressKept = false;
        return;
    }
    TCustomExEdit::mouseReleaseEvent(e);
}

void TInplaceEdit::paintEvent(QPaintEvent *e)
{
    if (!m_checkMode) {
        TCustomExEdit::paintEvent(e);
        return;
    }
    // A check box column draws only the box; the text behind it stays in text() and decides the
    // tick.
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    TGridCol *col = column();
    drawGridCheckBox(p, rect(), isCheckedText(text()), col && col->ReadOnly());
}

void TInplaceEdit::focusInEvent(QFocusEvent *e)
{
    SetupForColumn();
    if (m_checkMode)
        setCursor(Qt::ArrowCursor);
    else
        unsetCursor();
    TCustomExEdit::focusInEvent(e);
}

void TInplaceEdit::focusOutEvent(QFocusEvent *e)
{
    // back in the cell later, a click takes the value whole again
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        m_inText = false;
    TCustomExEdit::focusOutEvent(e);
}

// QWidget's event handling would try to move focus on Tab before keyPressEvent saw the key, so
// both Tab keys are passed on directly and reported as handled.
bool TInplaceEdit::event(QEvent *e)
{
    // Tab belongs to the grid, not to the focus chain.
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return TCustomExEdit::event(e);
}
