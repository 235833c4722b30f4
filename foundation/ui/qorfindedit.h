#pragma once
// The type-ahead find edit: a labelled edit that owns a drop-down pick list. The form fills the
// list on TextChange, the user picks with the mouse or Up/Down/Enter, the form gets SeleItemEvent
// and keeps the chosen id in Tag.
#include "qorctrls.h"
#include "qorlistbox.h"
#include "reclisttext.h" // CommaTextToList, ListToCommaText

using TTagChange = std::function<void(QObject *Sender, qint32 ITag)>;

class TQorFindEdit : public TQorLabeledEdit
{
    Q_OBJECT
public:
    explicit TQorFindEdit(QWidget *parent = nullptr);
    ~TQorFindEdit() override;

    QWidget *PubParent() const { return m_pubParent; }
    void SetPubParent(QWidget *p);

    TSeleItemEvent SeleItemEvent;
    TSeleItemEvent TextChange;
    TTagChange TagChange;
    TNotifyEvent OnClickOut;
    TNotifyEvent SelectOK; // fired by the pickers, never by the edit

    bool HaveFenGeTiao = false;
    bool SuppressChange = false;
    bool TagIsRecord = true;
    bool FocusListOnShow = false;
    int LastValidIndex = 0;
    TQorListBox *ListBox() const { return m_list; }

    qint32 Tag() const { return m_tag; }
    qint32 GetTag() const { return m_tag; }
    void SetTag(qint32 Value);

    void AddItem(const QString &Text);
    void AddItemData(const QString &Text, qint32 Data);
    void AddOwnedItem(const QString &Text, std::unique_ptr<TListItemBlock> Block);
    void ClearItems();
    void ShowList(bool FocusList);
    bool ListVisible() const;
    qint32 ItemValue(int I) const;
    void SetItemIndex(int I);
    void SelectItemText(const QString &Text);
    void ClearValue();
    QString ListBoxItems() const;
    void SetListBoxItems(const QString &commaText);
    int Count() const;
    void PlaceListBox();

protected:
    void DoKeyDown(int &key, Qt::KeyboardModifiers shift) override;
    void DoChange() override;
    void BoundsChanged() override;

private:
    void ListKeyDown(int &key);
    void ListMouseDown();
    void ListClick();
    int listWidth() const;

    QPointer<TQorListBox> m_list;
    QPointer<QWidget> m_pubParent;
    qint32 m_tag = 0;
};

