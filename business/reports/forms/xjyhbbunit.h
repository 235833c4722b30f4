#pragma once
// "现金银行报表": every settlement account's balance at the start and end of a period with its
// movements in and out, and the ledger of one account with a running balance.
#include "reportframe.h"

class QPushButton;
class QLabel;

class TXJYHBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit TXJYHBBForm(QWidget *Owner = nullptr);

    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr,
                *bsSkinSpeedButton4 = nullptr;
    QWidget *LedgerPage = nullptr;
    QLabel *Label2 = nullptr;
    TQorDatePicker *QorDatePicker3 = nullptr, *QorDatePicker4 = nullptr;
    DetailBar Ledger;

    void LoadBalances();
    void LoadLedger(TQorExGrid *Grid);
    static QString BalanceSql(int From, int To);
    static QString LedgerSql(const QString &AccountId, int From, int To);

protected:
    void ShowStep() override;
    void Refresh() override;
};
