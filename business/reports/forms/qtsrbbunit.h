#pragma once
// "其它收入报表": the lines of the other-income documents of a period, or their totals by income
// category, partner, settlement account, salesman or maker, with the lines of a total and the document.
#include "reportframe.h"

class QPushButton;
class TQorFindEdit;

class TQTSRBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit TQTSRBBForm(QWidget *Owner = nullptr);

    TQorFindEdit *QorLabeledWLDW = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr,
                *bsSkinSpeedButton4 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr, *QorExGrid5 = nullptr;
    QWidget *DetailPage = nullptr;
    DetailBar Detail;
    QString GroupTitle;

    static QString ReportSql(int Kind, int From, int To, qint32 Tag, bool IsRecord, const QString &Keyword);
    static QString DetailSql(int Kind, int From, int To, const QString &Id);

    void TileClicked(int Tag);
    void RunReport();
    void LoadDetailList(const QString &Id);
    TQorExGrid *MainGrid() const;

protected:
    void ShowStep() override;
    void Refresh() override;

private:
    void textChanged(const QString &Text);
    void buttonClicked();
};
