#pragma once
// "持卡消费单": the use of card items (KX). Each line shows what the holder still has of its item;
// the quantity used beyond that is paid in cash at the item's price per use.
#include "cardforms.h"

class TQorLabeledEdit;

class TCKXFDForm : public TCardDocForm
{
    Q_OBJECT
public:
    explicit TCKXFDForm(QWidget *parent = nullptr);

    TQorLabeledEdit *QorLabeledEditSSJE = nullptr; // received amount

    // The holder's balance of one item as text: empty without movements, BalanceFailed when the
    // request failed, nothing asked without holder or item.
    static QString LoadItemBalance(int HolderId, int ItemId);
    void RecalcCashAmount(int Row);
    void RefreshBalances(int HolderId);
    void SpeedButtonPOSTClick() override;
    bool SubmitDocument() override;

protected:
    void ShowStep() override;
    void HolderChanged() override;
    bool ItemsWithPrice() const override { return true; }
    void ItemPicked(int Row, int Id, const QString &Name, const QString &Unit, double Price) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void selectCell(int ACol, int ARow, bool &CanSelect);
};
