#pragma once
// "应收应付报表": every partner's balance split into receivable and payable, and the ledger of one
// partner over a period with the balance carried forward and a running balance.
#include "reportframe.h"

class TYSYFBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit TYSYFBBForm(QWidget *Owner = nullptr);

    TQorFindEdit *QorLabeledWLDW = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr,
                *bsSkinSpeedButton4 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr;
    QWidget *LedgerPage = nullptr;
    QLabel *Label2 = nullptr;
    DetailBar Ledger;

    void LoadBalances(QWidget *At = nullptr);
    // The ledger of the partner in Grid's current row; a failure leaves grid, label and period.
    void LoadLedger(TQorExGrid *Grid, QWidget *At = nullptr);

    static QString BalanceSql(qint32 Id, bool IsItem, const QString &Keyword);
    static QString OpeningSql(const QString &PartnerId, int From);
    static QString LedgerSql(const QString &PartnerId, int From, int To);
    QString PrintPeriod() const override;

protected:
    void ShowStep() override;
    void Refresh() override;
    // Shown again (its tab back in front): the balances are asked anew, a payment made meanwhile
    // shows without 查询.
    void showEvent(QShowEvent *Event) override;

private:
    QString RangeText() const;
    bool m_stepRan = false;
};
