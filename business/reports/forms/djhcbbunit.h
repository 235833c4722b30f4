#pragma once
// "单据红冲报表": the reversed documents of a period, searched by number, kind, reverser or partner.
#include "reportframe.h"

class QPushButton;
class TImmeEdit;

class TDJHCBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit TDJHCBBForm(QWidget *Owner = nullptr);

    TImmeEdit *ImmeEdit1 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr;
    QPushButton *bsSkinSpeedButton11 = nullptr, *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr,
                *bsSkinSpeedButton9 = nullptr;

    void RunReport();
    // The query of a period and a keyword (trimmed; empty for none).
    static QString ReportSql(int From, int To, const QString &Keyword);

protected:
    void ShowStep() override;
    void Refresh() override { RunReport(); }
};
