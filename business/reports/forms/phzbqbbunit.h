#pragma once
// "批号报表": for one batch, or every batch of a goods item, the balance before a period, what came
// in and went out in it and the balance after, with the receipts and issues behind a row.
#include "reportframe.h"

class QLabel;
class QPushButton;
class TMsgComboBox;
class TQorFindEdit;
class TSocketTask;

class TPHZBQBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit TPHZBQBBForm(QWidget *Owner = nullptr);

    TQorFindEdit *QorFindEditPHHP = nullptr, *QorFindEditFD = nullptr;
    TMsgComboBox *MsgComboBox3 = nullptr; // the period box
    QLabel *Label4 = nullptr;
    QPushButton *bsSkinSpeedButton1 = nullptr, *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr,
                *bsSkinSpeedButton4 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr;
    QWidget *MovesPage = nullptr;
    DetailBar Moves;
    TSocketTask *Tasks = nullptr;
    int Mode = 0;
    QString BatchCondition;

    static QString BatchCondition4(const QString &Batch, int Produced, int Expires);
    static QString ReportSql(int From, int To, int Branch, const QString &Condition);
    static QString MovementsSql(const QString &GoodsId, const QString &Batch, const QString &Produced,
                                const QString &Expires, int From, int To, int Branch);

    void TileClicked(int Tag);
    void ChooseBatch(const QString &Batch, int Produced, int Expires);
    void ChooseGoods(int GoodsId);
    void RunReport();
    void LoadBatchMovements(int Row);

protected:
    void ShowStep() override;
    void Refresh() override;

private:
    void lookup(QWidget *Control, quint8 Kind, const QString &Sql);
    QString rangeText() const;
    void printShown(QWidget *Sender, bool Preview);
    void exportShown();
};
