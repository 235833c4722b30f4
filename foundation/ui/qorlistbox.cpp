/*
 * Builds a pick list whose rows carry a number, or a data block that the list itself owns, and
 * passes clicks and keys on to settable handlers. The number sits in Qt::UserRole, the block's
 * address in a second role, and the block's ownership in m_blocks. When ControlOutClick is set,
 * showing the list installs an application-wide event filter and hiding it removes the filter
 * again.
 */
#include "qorlistbox.h"

#include "qorctrls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kBlockRole = Qt::UserRole + 1;
}

TQorListBox::TQorListBox(QWidget *parent) : QListWidget(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Leaves two pixels free around the viewport for the two one-pixel frames drawn in event().
    setViewportMargins(2, 2, 2, 2);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::clicked, this, [this] {
        if (OnListBoxClick)
            OnListBoxClick(this);
    });
}

TQorListBox::~TQorListBox()
{
    if (m_hooked)
        qApp->removeEventFilter(this);
}

void TQorListBox::SetBorderIsDraw(bool v)
{
    m_borderIsDraw = v;
    update();
}

void TQorListBox::SetDefaultItemHeight(int h)
{
    m_itemHeight = h;
    // Rows carry their own size hint, so those already in the list must be rewritten too.
    for (int i = 0; i < count(); ++i)
        item(i)->setSizeHint(QSize(0, h));
}

void TQorListBox::AddItemData(const QString &text, qint32 data)
{
    auto *it = new QListWidgetItem(text, this);
    it->setData(Qt::UserRole, data);
    it->setSizeHint(QSize(0, m_itemHeight));
}

void TQorListBox::AddOwnedItem(const QString &text, std::unique_ptr<TListItemBlock> block)
{
    auto *it = new QListWidgetItem(text, this);
    it->setSizeHint(QSize(0, m_itemHeight));
    if (block) {
        it->setData(Qt::UserRole, block->Id);
        // The address is taken before the move; moving a unique_ptr leaves the block itself in
        // place, so the stored address stays good until m_blocks is cleared.
        it->setData(kBlockRole, QVariant::fromValue(reinterpret_cast<quintptr>(block.get())));
        m_blocks.push_back(std::move(block));
    }
}

qint32 TQorListBox::ItemData(int i) const
{
    const QListWidgetItem *it = item(i);
    return it ? it->data(Qt::UserRole).toInt() : 0;
}

TListItemBlock *TQorListBox::ItemBlock(int i) const
{
    const QListWidgetItem *it = item(i);
    if (!it)
        return nullptr;
    // A row added without a block has nothing in this role, which reads as 0 and so gives null.
    return reinterpret_cast<TListItemBlock *>(it->data(kBlockRole).value<quintptr>());
}

void TQorListBox::ClearItems()
{
    // Rows go before their blocks, so no row is left holding the address of a freed block.
    clear();
    m_blocks.clear(); // blocks exist only for owned items
    hide();
}

void TQorListBox::SetItemIndex(int i)
{
    if (i < count())
        setCurrentRow(i);
}

void TQorListBox::SetMessageHook(bool on)
{
    // Without a handler the filter is neither installed nor removed, so the handler must be in
    // place before the list is shown.
    if (!ControlOutClick)
        return;
    if (on && !m_hooked && isVisible()) {
        qApp->installEventFilter(this);
        m_hooked = true;
    } else if (!on && m_hooked && !isVisible()) {
        qApp->removeEventFilter(this);
        m_hooked = false;
    }
}

bool TQorListBox::event(QEvent *e)
{
    const bool res = QListWidget::event(e);
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Hide:
        // On Show the first call installs the filter. On Hide the list is already invisible, so
        // the first call does nothing and the second removes it.
        SetMessageHook(true);
        SetMessageHook(isVisible());
        break;
    case QEvent::Paint: {
        QPainter p(this);
        const int w = width(), h = height();
        p.setPen(QPen(m_borderIsDraw ? QorColor(13738062) : QColor(Qt::white), 1));
        p.drawRect(0, 0, w - 1, h - 1);
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(1, 1, w - 3, h - 3);
        break;
    }
    default:
        break;
    }
    return res;
}

bool TQorListBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && ControlOutClick && watched->isWidgetType()) {
        auto *me = static_cast<QMouseEvent *>(event);
        // An ignored press travels on to the parents as a fresh event; report the click once.
        const QPoint global = me->globalPosition().toPoint();
        const bool again = me->timestamp() == m_lastOutStamp && global == m_lastOutPos;
        m_lastOutStamp = me->timestamp();
        m_lastOutPos = global;
        auto *w = static_cast<QWidget *>(watched);
        if (!again && me->button() == Qt::LeftButton && w != this && isVisible()) {
            const QPoint local = mapFromGlobal(me->globalPosition().toPoint());
            if (!rect().contains(local))
                ControlOutClick(this, w);
        }
    }
    return QListWidget::eventFilter(watched, event);
}

void TQorListBox::keyPressEvent(QKeyEvent *e)
{
    int key = e->key();
    if (OnListBoxKeyDown)
        OnListBoxKeyDown(this, key, e->modifiers());
    if (key == 0) {
        e->accept();
        return;
    }
    // The base gets the original event: a handler can drop a key by zeroing it, but cannot turn it
    // into another key.
    QListWidget::keyPressEvent(e);
}

void TQorListBox::mousePressEvent(QMouseEvent *e)
{
    QListWidget::mousePressEvent(e);
    if (OnListBoxMouseDown)
        OnListBoxMouseDown(this, e->button(), e->position().toPoint());
}

qint32 TQorListBox::ItemValue(int i) const
{
    // Tested first because ItemData answers 0 for a missing row, which could pass for a real
    // value.
    if (i < 0 || i >= count())
        return -1;
    if (TListItemBlock *b = ItemBlock(i))
        return b->Id;
    return ItemData(i);
}

int TQorListBox::SeparatorKeyDown(bool separators, int &key)
{
    const int row = currentRow();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!separators)
        return enter && count() > 0 && row >= 0 ? row : -1;
    if (enter)
        return row >= 0 && ItemValue(row) > 0 ? row : -1;
    if (key == Qt::Key_Up) {
        // Moves onto the separator so that the list's own Up step then leaves it: from row 3 with
        // a separator at 2, the row becomes 2 here and 1 after the key.
        if (row > 1 && ItemValue(row - 1) == -1) {
            setCurrentRow(row - 1);
        } else if (row == 1 && ItemValue(0) == -1) {
            scrollToTop();
            key = 0;
        }
    } else if (key == Qt::Key_Down) {
        if (row < count() - 2 && ItemValue(row + 1) == -1)
            setCurrentRow(row + 1);
    }
    return -1;
}
