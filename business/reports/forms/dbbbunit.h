#pragma once
// "调拨报表": the goods moved between branches in a period, every transfer line with its sending and
// receiving branch, or every line of one branch with the quantity sent or received.
#include "reportframe.h"

class TDBBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit TDBBBForm(QWidget *Owner = nullptr);

    TQorFindEdit *QorLabeledWLDW = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr,
                *bsSkinSpeedButton4 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr;

    void TileClicked(int Tag);
    void RunReport(QWidget *At = nullptr);
    TQorExGrid *TileGrid() const;

    // The goods view: a sending line with its own receiving line.
    static QString GoodsSql(int From, int To, qint32 Id, bool IsItem, const QString &Keyword);
    // The lines of one branch with the other side of each.
    static QString BranchSql(int From, int To, qint32 Branch);

protected:
    void ShowStep() override;
    void Refresh() override { RunReport(bsSkinSpeedButton1); }

private:
    void showOwnBranch();
};
