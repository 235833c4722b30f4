/*
 * Couples a text edit with a drop-down list and reports the row chosen from it. Text changes pass
 * through DoChange to TextChange, and arrow or Enter keys typed in the edit are posted to the
 * list, whose key and mouse callbacks lead back here to SeleItemEvent. The list begins as a child
 * of the edit but can move under another parent, so it is held by a guarded pointer. With
 * HaveFenGeTiao on, rows of value -1 are separators, and LastValidIndex remembers the row to fall
 * back to.
 */
#include "qorfindedit.h"

#include "popupplace.h"
#include "qordhbutton.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

TQorFindEdit::TQorFindEdit(QWidget *parent) : TQorLabeledEdit(parent)
{
    m_list = new TQorListBox(this);
    m_list->resize(m_list->width(), 0);
    m_list->hide();
    m_list->OnListBoxMouseDown = [this](QObject *, Qt::MouseButton, QPoint) { ListMouseDown(); };
    m_list->OnListBoxClick = [this](QObject *) { ListClick(); };
    m_list->OnListBoxKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) { ListKeyDown(key); };
    // A click on the edit itself does not count as a click outside the list.
    m_list->ControlOutClick = [this](QObject *, QWidget *hwnd) {
        if (hwnd != this && OnClickOut)
            OnClickOut(this);
    };
}

TQorFindEdit::~TQorFindEdit()
{
    // The list may live under another window (PubParent); it goes with the edit.
    if (m_list && m_list->parentWidget() != this)
        delete m_list.data();
}

void TQorFindEdit::SetPubParent(QWidget *p)
{
    m_pubParent = p;
    // A null parent only clears the host: the list stays under its present parent and PlaceListBox
    // no longer moves it.
    if (p && m_list) {
        m_list->setParent(p);
        m_list->hide();
        m_list->raise();
    }
    PlaceListBox();
}

void TQorFindEdit::SetTag(qint32 Value)
{
    // TagChange runs on every call, even when the value stays the same.
    m_tag = Value;
    if (TagChange)
        TagChange(this, Value);
}

void TQorFindEdit::AddItem(const QString &Text)
{
    AddItemData(Text, 0);
}

void TQorFindEdit::AddItemData(const QString &Text, qint32 Data)
{
    m_list->AddItemData(Text, Data);
    // The flag covers the whole list and follows the latest add, so a plain item added after an
    // owned one turns it off.
    m_list->OwnsItemData = false;
}

void TQorFindEdit::AddOwnedItem(const QString &Text, std::unique_ptr<TListItemBlock> Block)
{
    m_list->AddOwnedItem(Text, std::move(Block));
    m_list->OwnsItemData = true;
}

void TQorFindEdit::ClearItems()
{
    m_list->ClearItems();
}

bool TQorFindEdit::ListVisible() const
{
    return m_list && m_list->isVisible();
}

int TQorFindEdit::Count() const
{
    return m_list ? m_list->count() : 0;
}

qint32 TQorFindEdit::ItemValue(int I) const
{
    // A list that is gone reads as -1, the same value that marks a separator.
    return m_list ? m_list->ItemValue(I) : -1;
}

void TQorFindEdit::SetItemIndex(int I)
{
    m_list->SetItemIndex(std::max(I, 0));
}

void TQorFindEdit::SelectItemText(const QString &Text)
{
    int found = -1;
    for (int i = 0; i < Count(); ++i)
        if (m_list->item(i)->text().compare(Text, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    // With no match, found is still -1, which SetItemIndex raises to 0, so the first row is
    // selected.
    SetItemIndex(found);
}

void TQorFindEdit::ClearValue()
{
    // The text goes first, so the edit is already empty when TagChange runs.
    setText(QString());
    SetTag(0);
}

QString TQorFindEdit::ListBoxItems() const
{
    QStringList items;
    for (int i = 0; i < Count(); ++i)
        items << m_list->item(i)->text();
    return ListToCommaText(items);
}

void TQorFindEdit::SetListBoxItems(const QString &commaText)
{
    m_list->clear();
    if (commaText.isEmpty()) {
        m_list->hide();
        return;
    }
    for (const QString &s : CommaTextToList(commaText))
        m_list->AddItemData(s, 0);
    m_list->resize(m_list->width(), Count() * m_list->DefaultItemHeight() + 4);
    PlaceListBox();
    m_list->show();
    m_list->SetItemIndex(0);
}

int TQorFindEdit::listWidth() const
{
    // Takes in the joined button, so that the list spans the edit and the button together.
    return width() + (IsRightButton() && RightButton() ? RightButton()->width() : 0);
}

void TQorFindEdit::PlaceListBox()
{
    if (!m_list || !parentWidget() || !m_pubParent)
        return;
    m_list->resize(listWidth(), m_list->height());
    PopupPlace::placeBeside(m_list, PopupPlace::globalRect(this));
}

void TQorFindEdit::BoundsChanged()
{
    TQorLabeledEdit::BoundsChanged();
    PlaceListBox();
}

void TQorFindEdit::ShowList(bool FocusList)
{
    // Stored even when the list turns out empty; ListMouseDown reads it later to decide whether
    // focus must go back to the edit.
    FocusListOnShow = FocusList;
    if (Count() == 0) {
        m_list->hide();
        return;
    }
    // A list still inside the edit would be cut to the edit's own height and drawn over it: it
    // opens on the edit's window instead (again when the edit has moved to another window).
    if (QWidget *w = window();
        w != this && (!m_pubParent || m_list->property("windowHost").toBool()) && m_pubParent != w) {
        // Only a list without a host, or one marked windowHost, follows the edit's window; a host
        // chosen through SetPubParent from outside is kept.
        SetPubParent(w);
        m_list->setProperty("windowHost", true);
    }
    // the whole list, below the edit or above it where there is no room below (cut only when
    // neither side holds it)
    m_list->resize(listWidth(), Count() * m_list->DefaultItemHeight() + 4);
    PlaceListBox();
    m_list->show();
    m_list->raise();
    if (HaveFenGeTiao) {
        // Selection starts at the first row whose value is not negative: values -1, 7, 8 give row
        // 1. If there is none, first stays -1 and no row is current.
        int first = -1;
        for (int i = 0; i < Count() && first < 0; ++i)
            if (ItemValue(i) >= 0)
                first = i;
        m_list->setCurrentRow(first);
        if (first >= 0)
            LastValidIndex = first;
    } else {
        m_list->setCurrentRow(0);
    }
    if (FocusList)
        m_list->setFocus();
}

void TQorFindEdit::DoKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter || key == Qt::Key_Up || key == Qt::Key_Down) {
        // An Enter after the choice was taken (the list closed) moves on; it does not take it again.
        if (Count() > 0 && (!enter || ListVisible())) {
            // The keypad's Enter is turned into Return, so the list has one key to handle.
            const int k = key == Qt::Key_Enter ? int(Qt::Key_Return) : key;
            // Posted rather than sent, so the list acts after this handler has returned; the event
            // queue then deletes the event.
            QCoreApplication::postEvent(m_list, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier));
        } else if (enter && Count() == 0 && ButtonClick) {
            ButtonClick(this);
        }
    }
    TQorLabeledEdit::DoKeyDown(key, shift);
}

void TQorFindEdit::ListKeyDown(int &key)
{
    const int row = m_list->SeparatorKeyDown(HaveFenGeTiao, key);
    if (row >= 0 && SeleItemEvent)
        SeleItemEvent(this, m_list->item(row)->text(), m_list->ItemData(row));
}

void TQorFindEdit::ListMouseDown()
{
    const int row = m_list->currentRow();
    // With no current row, or on a separator, nothing is chosen and the list stays open.
    if (row < 0 || (HaveFenGeTiao && ItemValue(row) == -1))
        return;
    // The list is closed and focus restored before the event, so a handler that refills or reopens
    // the list is not undone afterwards.
    m_list->hide();
    if (!FocusListOnShow)
        setFocus();
    if (SeleItemEvent)
        SeleItemEvent(this, m_list->item(row)->text(), m_list->ItemData(row));
}

void TQorFindEdit::ListClick()
{
    if (!HaveFenGeTiao)
        return;
    // A separator cannot stay selected: if row 2 was the last valid one and row 3 is a separator,
    // clicking row 3 goes back to row 2.
    const int row = m_list->currentRow();
    if (ItemValue(row) == -1)
        m_list->setCurrentRow(LastValidIndex);
    else
        LastValidIndex = row;
}

void TQorFindEdit::DoChange()
{
    // SuppressChange lets a caller set the text without raising TextChange or OnChange.
    if (SuppressChange || isReadOnly() || !isEnabled())
        return;
    if (TextChange)
        TextChange(this, text(), 0);
    if (OnChange)
        OnChange(this);
}
