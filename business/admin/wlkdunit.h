#pragma once
// "物流快递": the editable list of logistics and courier companies (ML_HYGS).
#include "qorjcunit.h"

class QLabel;
class QPushButton;
class QWidget;
class TQorExGrid;

class TWLKDForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TWLKDForm(QWidget *owner = nullptr);

    QWidget *Panel1, *Panel2;
    QLabel *Label1;
    QPushButton *bsSkinSpeedButtonSave;
    TQorExGrid *QorExGrid1;

    void FormShow();
    void FormResize();
    void QorExGrid1CellValueChange(int ACol, int ARow);
    // A click in the "删除" column of a row.
    void DeleteRowClick(int ARow);
    void bsSkinSpeedButtonSaveClick();

    // The rows with a company name as the record text of a save (ids 1..n in list order).
    QString RowsRecXml(int &Count) const;

protected:
    void ShowStep() override { FormShow(); }
    bool eventFilter(QObject *o, QEvent *e) override;
};
