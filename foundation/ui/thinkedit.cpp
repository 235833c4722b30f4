/*
 * Couples a search edit with a list box that shows its suggestions. The list starts as a hidden
 * child of the edit; SetPubParent moves it into another widget, and only from then on does
 * PlaceListBox position it. Keys pressed in the edit are forwarded to the list, and a choice by
 * key or mouse comes back through SeleItemEvent. With HaveFenGeTiao set, rows valued -1 act as
 * separators that cannot be picked, and LastValidIndex remembers the row to return to.
 */
#include "thinkedit.h"

#include "popupplace.h"
#include "qorfindedit.h"

#include <QApplication>
#include <QKeyEvent>

TThinkEdit::TThinkEdit(QWidget *parent) : TImmeEdit(parent)
{
    m_list = new TQorListBox(this);
    m_list->resize(m_list->width(), 0);
    m_list->hide();
    m_list->OnListBoxMouseDown = [this](QObject *, Qt::MouseButton, QPoint) { ListMouseDown(); };
    m_list->OnListBoxClick = [this](QObject *) { ListClick(); };
    m_list->OnListBoxKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) { ListKeyDown(key); };
}

TThinkEdit::~TThinkEdit()
{
    // Once reparented, the list is no longer deleted with the edit's children, so it is deleted
    // here. The QPointer is already null if the other parent was destroyed first.
    if (m_list && m_list->parentWidget() != this)
        delete m_list.data();
}

void TThinkEdit::SetPubParent(QWidget *p)
{
    m_pubParent = p;
    if (p && m_list) {
        m_list->setParent(p);
        m_list->hide();
        m_list->raise();
    }
    PlaceListBox();
}

void TThinkEdit::AddItemData(const QString &Text, qint32 Data)
{
    m_list->AddItemData(Text, Data);
    // The flag belongs to the list, not to the item: the latest AddItemData or AddOwnedItem call
    // sets it for every row.
    m_list->OwnsItemData = false;
}

void TThinkEdit::AddItem(const QString &Text)
{
    m_list->addItem(Text);
}

void TThinkEdit::AddOwnedItem(const QString &Text, std::unique_ptr<TListItemBlock> Block)
{
    m_list->AddOwnedItem(Text, std::move(Block));
    m_list->OwnsItemData = true;
}

void TThinkEdit::ClearItems()
{
    m_list->ClearItems();
}

bool TThinkEdit::ListVisible() const
{
    return m_list && m_list->isVisible();
}

int TThinkEdit::Count() const
{
    return m_list ? m_list->count() : 0;
}

qint32 TThinkEdit::ItemValue(int I) const
{
    return m_list ? m_list->ItemValue(I) : -1;
}

QString TThinkEdit::ListBoxItems() const
{
    QStringList items;
    for (int i = 0; i < Count(); ++i)
        items << m_list->item(i)->text();
    return ListToCommaText(items);
}

void TThinkEdit::SetListBoxItems(const QString &commaText)
{
    m_list->clear();
    if (commaText.isEmpty()) {
        m_list->hide();
        return;
    }
    // Value 0 keeps these rows selectable, since separators carry -1.
    for (const QString &s : CommaTextToList(commaText))
        m_list->AddItemData(s, 0);
    // Height follows the row count: 5 rows of 20 pixels give 104.
    m_list->resize(m_list->width(), Count() * m_list->DefaultItemHeight() + 4);
    PlaceListBox();
    m_list->show();
    m_list->SetItemIndex(0);
}

void TThinkEdit::PlaceListBox()
{
    if (!m_list || !parentWidget() || !m_pubParent)
        return;
    m_list->resize(width() - 1, m_list->height());
    PopupPlace::placeBeside(m_list, PopupPlace::globalRect(this));
}

void TThinkEdit::ShowList(bool FocusList)
{
    if (Count() == 0) {
        m_list->hide();
        return;
    }
    m_list->resize(width() - 1, Count() * m_list->DefaultItemHeight() + 4);
    PlaceListBox();
    m_list->show();
    m_list->raise();
    int first = 0;
    if (HaveFenGeTiao) {
        // Selects the first row that is not a separator: values -1, 5, 6 give row 1. If there is
        // none, first stays -1 and no row becomes current.
        first = -1;
        for (int i = 0; i < Count() && first < 0; ++i)
            if (ItemValue(i) >= 0)
                first = i;
        if (first >= 0)
            LastValidIndex = first;
    }
    m_list->setCurrentRow(first);
    if (FocusList)
        m_list->setFocus();
}

void TThinkEdit::BoxKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)
{
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Up || Key == Qt::Key_Down) && Count() > 0) {
        // The keypad Enter is turned into Return, so the list sees one key code for both. Posting
        // delays the list's handling until after this handler; Qt owns and deletes the event.
        const int k = Key == Qt::Key_Enter ? int(Qt::Key_Return) : Key;
        QCoreApplication::postEvent(m_list, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier));
    }
    TImmeEdit::BoxKeyDown(Sender, Key, Shift);
}

void TThinkEdit::BoxChange()
{
    if (TextChange)
        TextChange(this, Text(), 0);
    TImmeEdit::BoxChange();
}

void TThinkEdit::ListKeyDown(int &key)
{
    const int row = m_list->SeparatorKeyDown(HaveFenGeTiao, key);
    if (row >= 0 && SeleItemEvent)
        SeleItemEvent(this, m_list->item(row)->text(), m_list->ItemData(row));
}

void TThinkEdit::ListMouseDown()
{
    const int row = m_list->currentRow();
    if (row < 0 || (HaveFenGeTiao && ItemValue(row) == -1))
        return;
    SetFocusInner();
    if (SeleItemEvent)
        SeleItemEvent(this, m_list->item(row)->text(), m_list->ItemData(row));
}

void TThinkEdit::ListClick()
{
    if (!HaveFenGeTiao)
        return;
    const int row = m_list->currentRow();
    // A click on a separator jumps back: with LastValidIndex 2, clicking a separator in row 3
    // selects row 2 again.
    if (ItemValue(row) == -1)
        m_list->setCurrentRow(LastValidIndex);
    else
        LastValidIndex = row;
}

void TThinkEdit::moveEvent(QMoveEvent *e)
{
    TImmeEdit::moveEvent(e);
    PlaceListBox();
}

void TThinkEdit::resizeEvent(QResizeEvent *e)
{
    TImmeEdit::resizeEvent(e);
    PlaceListBox();
}

void TThinkEdit::changeEvent(QEvent *e)
{
    TImmeEdit::changeEvent(e);
    // A new parent can shift the edit on screen without a move or resize of its own.
    if (e->type() == QEvent::ParentChange)
        PlaceListBox();
}
