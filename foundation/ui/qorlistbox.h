#pragma once
// The drop-down pick list of the find edits and the grid: items with a data word each, a fixed
// item height, and a report of left clicks that land outside it while it shows.
#include "reclisttext.h" // TListItemBlock

#include <QListWidget>
#include <functional>
#include <memory>

using TControlOutClick = std::function<void(QObject *Sender, QWidget *hwnd)>;
using TSeleItemEvent = std::function<void(QObject *Sender, const QString &SelItem, qint32 Val)>;

class TQorListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit TQorListBox(QWidget *parent = nullptr);
    ~TQorListBox() override;

    TControlOutClick ControlOutClick;
    bool BorderIsDraw() const { return m_borderIsDraw; }
    void SetBorderIsDraw(bool v);
    int DefaultItemHeight() const { return m_itemHeight; }
    void SetDefaultItemHeight(int h);
    bool OwnsItemData = false;

    // Handlers of the list's own events. A key handler may set Key to 0 to drop the key.
    std::function<void(QObject *Sender)> OnListBoxClick;
    std::function<void(QObject *Sender, Qt::MouseButton Button, QPoint Pos)> OnListBoxMouseDown;
    std::function<void(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)> OnListBoxKeyDown;

    void AddItemData(const QString &text, qint32 data);
    void AddOwnedItem(const QString &text, std::unique_ptr<TListItemBlock> block);
    qint32 ItemData(int i) const;
    TListItemBlock *ItemBlock(int i) const;
    // The id of item i: its block's id, else its data word; -1 out of range.
    qint32 ItemValue(int i) const;
    // Enter/Up/Down while the list has focus; rows valued -1 are separators when `separators`.
    // Steps over separators (may set key to 0) and answers the row Enter picks, else -1.
    int SeparatorKeyDown(bool separators, int &key);
    // Releases owned blocks, removes every item and hides the list.
    void ClearItems();
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int i);
    bool MessageHookInstalled() const { return m_hooked; }
    void SetMessageHook(bool on);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    bool m_borderIsDraw = true;
    int m_itemHeight = 18;
    bool m_hooked = false;
    std::vector<std::unique_ptr<TListItemBlock>> m_blocks;
    quint64 m_lastOutStamp = 0;
    QPoint m_lastOutPos;
};
