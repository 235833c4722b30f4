#pragma once
// The cash documents on the document frame: the frame's entry, list and view pages with the cash
// row's line grid (category, account, amounts), checks, account find-or-create and packet.
#include "cashkinds.h"
#include "docframe.h"

class TSFKFSForm;

class TCashDocForm : public TDocFrameForm
{
    Q_OBJECT
public:
    TCashDocForm(const CashKind &Kind, QWidget *parent = nullptr);

    const CashKind &C;
    int PendingCopyRow = 0;
    TSFKFSForm *Picker = nullptr;

    void SetupLineColumns() override {}
    void SpeedButtonPOSTClick() override;
    bool SubmitDocument() override;
    void DelallClick() override;
    void QueryDocumentList() override;
    void PreparePrint() override;
    // Expense and income: paid typed into a row with nothing due copies it there.
    void CopyPaidToDue();
    void ReverseListRow(int Row);
    void ExportCashList();
    void PrintCashList(bool Preview);
    void PickCategory(qint32 Id, const QString &Name);
    void PickAccount(const QString &NameCol, const QString &IdCol, qint32 Id, const QString &Name);

protected:
    void ShowStep() override;

private:
    void wireCash();
    void cellTextChange(const QString &Text, const QRect &Rect, int ACol, int ARow);
    void openCellPicker();
};

// The five forms, one per row.
class TSKDForm : public TCashDocForm
{
    Q_OBJECT
public:
    explicit TSKDForm(QWidget *parent = nullptr);
};
class TFKDForm : public TCashDocForm
{
    Q_OBJECT
public:
    explicit TFKDForm(QWidget *parent = nullptr);
};
class TFYDForm : public TCashDocForm
{
    Q_OBJECT
public:
    explicit TFYDForm(QWidget *parent = nullptr);
};
class TQTSRDForm : public TCashDocForm
{
    Q_OBJECT
public:
    explicit TQTSRDForm(QWidget *parent = nullptr);
};
class TXJYHForm : public TCashDocForm
{
    Q_OBJECT
public:
    explicit TXJYHForm(QWidget *parent = nullptr);
};
