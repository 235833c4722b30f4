#pragma once
// The search box with a drop-down pick list that behaves like the find edit's; the master-data
// pages use it as their search field. A mouse choice leaves the list open.
#include "immeedit.h"
#include "qorlistbox.h"

#include <QPointer>

class TThinkEdit : public TImmeEdit
{
    Q_OBJECT
public:
    explicit TThinkEdit(QWidget *parent = nullptr);
    ~TThinkEdit() override;

    QWidget *PubParent() const { return m_pubParent; }
    void SetPubParent(QWidget *p);
    TSeleItemEvent SeleItemEvent;
    TSeleItemEvent TextChange;
    bool HaveFenGeTiao = false;
    int LastValidIndex = 0;
    TQorListBox *ListBox() const { return m_list; }

    void AddItemData(const QString &Text, qint32 Data);
    // An item without a value, for lists without separators.
    void AddItem(const QString &Text);
    void AddOwnedItem(const QString &Text, std::unique_ptr<TListItemBlock> Block);
    void ClearItems();
    void ShowList(bool FocusList);
    bool ListVisible() const;
    qint32 ItemValue(int I) const;
    QString ListBoxItems() const;
    void SetListBoxItems(const QString &commaText);
    int Count() const;
    void PlaceListBox();

protected:
    void BoxKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift) override;
    void BoxChange() override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void ListKeyDown(int &key);
    void ListMouseDown();
    void ListClick();

    QPointer<TQorListBox> m_list;
    QPointer<QWidget> m_pubParent;
};
