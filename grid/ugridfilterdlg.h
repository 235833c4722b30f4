#pragma once
// The filter dialog of a string grid ("表格过滤"): up to 20 conditions in a small grid; "确定"
// keeps only the matching rows, or brings every row back when no condition has content.
#include "gridfilter.h"

#include <QDialog>

class QPushButton;
class TStringExGrid;

class TfrmGridFilter : public QDialog
{
    Q_OBJECT
public:
    TfrmGridFilter(TStringExGrid *Target, GridFilter::Snapshot *Snapshot, GridFilter::Conditions *Slots);

    // "确定": the rows become the slots; then the apply or the restore step; closes unless a date
    // did not convert (the message is shown and the dialog stays).
    void FilterClick();
    // "清空": every condition row emptied.
    void ClearClick();

    TStringExGrid *ExGrid = nullptr;
    QPushButton *bbFilter = nullptr;
    QPushButton *bbCancel = nullptr;
    QPushButton *BitBtn1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    TStringExGrid *m_target;
    GridFilter::Snapshot *m_snapshot;
    GridFilter::Conditions *m_slots;
};

// Runs the dialog, or only its "确定" step when Auto; true when any condition has content.
bool RunFilterDialog(TStringExGrid &Grid, bool Auto, GridFilter::Snapshot &Snapshot, GridFilter::Conditions &Slots);
