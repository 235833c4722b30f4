#pragma once
// "充值消费报表": the movements of card items in a period, every one or summed per holder, per
// salesman or per maker, with a drill-down from a sum to its movements and from a movement to
// its document.
#include "reportframe.h"

class QPushButton;
class QLabel;

class TCZXFBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit TCZXFBBForm(QWidget *Owner = nullptr);

    int ReportMode = 0; // 0 all, 1 holder, 2 salesman, 3 maker
    QString SumsTitle;
    TQorFindEdit *QorLabeledWLDW = nullptr;
    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr, *QorExGrid5 = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr,
                *bsSkinSpeedButton4 = nullptr;
    QWidget *DetailPage = nullptr;
    QLabel *LabelFindTitleF = nullptr;
    DetailBar Detail;

    void SetMode(int Mode);
    void RunQuery();
    void RunDetailQuery(const QString &Id);
    void ShowDocumentOf(TQorExGrid *Grid, int Row);
    // The grid page 0 shows in the current mode.
    TQorExGrid *MainGrid() const;

protected:
    void ShowStep() override;
    void Refresh() override;

private:
    void findTextChange(const QString &Text);
    void openPicker();
};
