#pragma once
// "序列号报表": where a serial number is (its goods item, in stock or not), which serial numbers of
// a goods item are in stock or gone, every receipt and issue that carried one, and the document.
#include "reportframe.h"

class QLabel;
class QPushButton;
class TQorFindEdit;
class TSocketTask;

class TXLHBBForm : public ReportFormBase
{
    Q_OBJECT
public:
    explicit TXLHBBForm(QWidget *Owner = nullptr);

    TQorFindEdit *QorFindEditHP = nullptr;
    QLabel *Label4 = nullptr, *Label5 = nullptr;
    QPushButton *bsSkinSpeedButton2 = nullptr, *bsSkinSpeedButton3 = nullptr, *bsSkinSpeedButton4 = nullptr;
    TQorExGrid *QorExGrid1 = nullptr, *QorExGrid2 = nullptr;
    QWidget *MovesPage = nullptr;
    DetailBar Moves;
    TSocketTask *Tasks = nullptr;
    int Mode = 0;
    int ChosenGoodsId = 0;
    QString SerialQuery;

    static QString SerialSql(const QString &Serial);
    // The serial numbers of a goods item; Status 1 only those gone, 2 only those in stock.
    static QString BuildSerialQuery(int GoodsId, int Status);
    static QString MovementsSql(const QString &GoodsId, const QString &Serial);
    static QString SerialStatusText(double Balance);
    // -1 "出库", 1 "入库", 0 or a reversed line "已红冲".
    static QString SerialWayText(double Way, bool Enabled);

    void TileClicked(int Tag);
    void ChooseSerial(const QString &Serial);
    void ChooseGoods(int GoodsId);
    void RunSerialQuery(const QString &Sql);
    void LoadSerialMovements(int Row);

protected:
    void ShowStep() override;
    void Refresh() override;

private:
    void lookup(QWidget *Control, quint8 Kind, const QString &Sql);
    void printShown(QWidget *Sender, bool Preview);
    void exportShown();
};
