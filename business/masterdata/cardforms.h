#pragma once
// What the two stored-value card documents share on the document frame: the holder (type-ahead,
// partner picker, scanned card), the remembered salesman, the item cell (type-ahead and the item
// picker), the card list tab, reversal, print and the card post. The top-up (TCKCZDForm) and the
// use (TCKXFDForm) add their lines and checks.
#include "docframe.h"

class TSFKFSForm;
struct TCardItemRec;

// The salesman of the last cleared card document, put back into every new one of either form.
extern int LastCardSalesmanId;
extern QString LastCardSalesmanName;

class TCardDocForm : public TDocFrameForm
{
    Q_OBJECT
public:
    TCardDocForm(const DocFrameKind &Kind, QWidget *parent = nullptr);

    // The holder's name without the card part (set by a pick, a scan or a new holder).
    QString HolderName;
    TSFKFSForm *Picker = nullptr;

    void SetupLineColumns() override {}
    void DelallClick() override;
    void SetSavedState(bool Saved) override;
    void QueryDocumentList() override;
    void PreparePrint() override;

    // A holder chosen in the partner picker.
    void HolderPicked(const QString &Name, int Id);
    // A scanned card number: the holder of that card, or several of them in the drop-down.
    void ScanCard(const QString &Code);
    // The holder into the edit as "name(card)" with its id.
    void SetHolder(const QString &Name, const QString &Card, int Id);
    // An item from the item picker into the current row.
    virtual void SetItem(qint32 Id, const TCardItemRec *Card, const QString &Name);
    // The footer sum of the amount column.
    double Total() const;
    // The packet and the post; true when stored (the number then shown, the lines reloaded: every
    // movement of a top-up, the use rows of a use).
    bool PostCard(const QString &Packet);
    void PrintCard(bool Preview);

protected:
    void ShowStep() override;
    bool eventFilter(QObject *o, QEvent *e) override;
    // A new holder was set (pick, picker, scan): the use form reads the balances again.
    virtual void HolderChanged() {}
    // The item type-ahead with (use) or without the price; kind 1 of the task queue.
    virtual bool ItemsWithPrice() const { return false; }
    // The row's item from the drop-down (ID, name, unit, price).
    virtual void ItemPicked(int Row, int Id, const QString &Name, const QString &Unit, double Price);
    void runCardTask(QWidget *Control, quint8 Kind, const QString &SQL, const QRect &Rect);
    // The card line grid: columns, hidden ones, the check column MC, no line calculation.
    void setupCardGrid(const QStringList &Names, const QStringList &Captions, const std::vector<int> &Widths,
                       const QStringList &ReadOnly, const QStringList &Hidden);

private:
    void wireCard();
    QStringList m_readOnlyCols; // never typed into (unit, balance)
};
