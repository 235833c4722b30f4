#pragma once
// The in-place editor laid over the current cell, with its pick list and calendar pop-ups, the
// check-box mode and the money mode.
#include "excomctrls.h"
#include "excurrency.h"

#include <QCalendarWidget>
#include <QListWidget>

class TCustomExGrid;
class TInplaceEdit;

class TPopupListbox : public QListWidget
{
    Q_OBJECT
public:
    explicit TPopupListbox(TInplaceEdit *editor);
    // Type-ahead: adds ch to the search text and selects the first item starting with it.
    void TypeAhead(QChar ch);
    QString SearchText() const { return m_search; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    TInplaceEdit *m_editor;
    QString m_search;
    qint64 m_lastKey = 0;
};

class TPopupMonthCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit TPopupMonthCalendar(TInplaceEdit *editor);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    TInplaceEdit *m_editor;
};

class TInplaceEdit : public TCustomExEdit
{
    Q_OBJECT
public:
    explicit TInplaceEdit(TCustomExGrid *grid);

    enum class Popup { None, List, Calendar };

    TCustomExGrid *Grid() const { return m_grid; }
    void UpdateContents();
    void Move(const QRect &r);
    void ShowAt(const QRect &r);
    void HideEditor();
    void DropDown();
    void CloseUp(bool accept);
    void ToggleCheck();
    bool CheckMode() const { return m_checkMode; }
    Popup ActivePopup() const { return m_popup; }
    bool PopupVisible() const;
    TPopupListbox *PickList() const { return m_list; }
    TPopupMonthCalendar *Calendar() const { return m_calendar; }
    // Text last set by the program (loading, a pop-up choice, a money entry): Esc returns to it.
    QString ProgramText;
    // Sets the text and writes it to the cell, as a pop-up choice does.
    void SetTextFromProgram(const QString &t);
    // A typed character, as it arrives from the grid or the keyboard.
    void TypeChar(QChar ch);
    void SetupForColumn();
    // Editing inside the value (F2 or a double click): the caret is in the text and a click moves
    // it. Otherwise the value shows whole and the first key typed replaces it.
    bool EditingInText() const { return m_inText; }
    void EditInText(const QPoint *At = nullptr);
    // The value shown whole, so that the first key typed replaces it (a click on the cell).
    void TakeWhole();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool event(QEvent *e) override;

private:
    void placeAt(const QRect &r);
    TGridCol *column() const;
    TCustomExGrid *m_grid;
    TControlType m_type = ctDefault;
    TPopupListbox *m_list = nullptr;
    TPopupMonthCalendar *m_calendar = nullptr;
    Popup m_popup = Popup::None;
    bool m_checkMode = false;
    bool m_inText = false;
    bool m_pressKept = false; // a press that kept the value whole: its drag selects nothing
};
