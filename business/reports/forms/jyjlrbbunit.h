#pragma once
// "经营净利润报表": the shop's net profit of a period as a fixed statement of fourteen rows.
#include "reportframe.h"

class QPushButton;

class TJYJLRBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit TJYJLRBBForm(QWidget *Owner = nullptr);

    TQorExGrid *QorExGrid1 = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr,
                *bsSkinSpeedButton4 = nullptr;

    void RunReport();

protected:
    void ShowStep() override;
    void Refresh() override { RunReport(); }
};
