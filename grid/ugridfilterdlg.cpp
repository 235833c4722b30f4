/*
 * Lets the user edit the filter conditions of a string grid in a small grid of their own and
 * applies them to the target grid. The constructor copies the condition slots into the rows, and
 * confirming copies the rows back, then either applies the conditions or restores the target from
 * the snapshot. Snapshot and slots belong to the caller and are reached by pointer, so they must
 * outlive the dialog. RunFilterDialog is the entry point and can do the apply or restore step
 * without building the dialog.
 */
#include "ugridfilterdlg.h"

#include "dialogexec.h"
#include "stringexgrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A conversion error of the apply step, shown as the application would show it.
bool applyShowingErrors(TStringExGrid &grid, GridFilter::Snapshot &s, const GridFilter::Conditions &c, QWidget *owner)
{
    // Only a conversion error is turned into a message and false; anything else thrown by Apply
    // passes on to the caller.
    try {
        GridFilter::Apply(grid, s, c);
        return true;
    } catch (const GridFilter::EConvertError &e) {
        Dialogs::messageBox(QString::fromStdString(e.what()), QStringLiteral("错误"),
                            int(Dialogs::Ok) | int(Dialogs::IconError), owner);
        return false;
    }
}
} // namespace

TfrmGridFilter::TfrmGridFilter(TStringExGrid *Target, GridFilter::Snapshot *Snapshot, GridFilter::Conditions *Slots)
    : QDialog(Target), m_target(Target), m_snapshot(Snapshot), m_slots(Slots)
{
    setObjectName(QStringLiteral("frmGridFilter"));
    setWindowTitle(QStringLiteral("表格过滤"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *lay = new QVBoxLayout(this);
    ExGrid = new TStringExGrid(this);
    ExGrid->setObjectName(QStringLiteral("ExGrid"));
    ExGrid->SetColCount(4);
    ExGrid->SetRowCount(GridFilter::ConditionCount + 1);
    ExGrid->SetFixedCols(0);
    ExGrid->SetDefaultRowHeight(16);
    // Row position decides which slot a condition goes back to, so sorting by a header click would
    // shuffle the conditions.
    ExGrid->SortOptions.CanSort = false;
    ExGrid->CanHeaderMenu = false;
    ExGrid->SetOptions(ExGrid->Options() | goEditing);
    const char *captions[4] = {"关系", "字段名称", "操作符", "内容"};
    const int widths[4] = {60, 140, 70, 160};
    for (int c = 0; c < 4; ++c) {
        ExGrid->Column(c)->SetCaption(QString::fromUtf8(captions[c]));
        ExGrid->SetColWidths(c, widths[c]);
    }
    QStringList fields;
    // Fixed columns of the target are not offered as fields. The list holds captions, so a
    // condition names its column by caption text.
    for (int c = Target->FixedCols(); c < Target->ColCount(); ++c)
        fields << Target->Column(c)->Caption();
    const QList<QStringList> choices = {{QStringLiteral("并且"), QStringLiteral("或者")},
                                        fields,
                                        {QStringLiteral("包含"), QStringLiteral("不包含"), QStringLiteral("="),
                                         QStringLiteral("<>"), QStringLiteral(">="), QStringLiteral(">"),
                                         QStringLiteral("<="), QStringLiteral("<")}};
    // Columns 0 to 2 pick from the lists above; column 3, the content, gets no list.
    for (int c = 0; c < 3; ++c) {
        ExGrid->Column(c)->SetControlType(ctCombo);
        ExGrid->Column(c)->SetComboItems(choices[c]);
    }
    // The first condition has no relation.
    ExGrid->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &) { ExGrid->SetReadOnly(c == 0 && r == 1); };
    lay->addWidget(ExGrid);
    auto *buttons = new QHBoxLayout;
    bbFilter = new QPushButton(QStringLiteral("确定"), this);
    bbFilter->setObjectName(QStringLiteral("bbFilter"));
    bbCancel = new QPushButton(QStringLiteral("取消"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    BitBtn1 = new QPushButton(QStringLiteral("清空"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    buttons->addWidget(bbFilter);
    buttons->addWidget(bbCancel);
    lay->addLayout(buttons);
    connect(bbFilter, &QPushButton::clicked, this, &TfrmGridFilter::FilterClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmGridFilter::ClearClick);
    bbFilter->setFocus();

    // Slots are used from index 1, because grid row 0 holds the captions: slot 1 fills row 1, and
    // the last slot fills row ConditionCount.
    for (int i = 1; i <= GridFilter::ConditionCount; ++i) {
        const GridFilter::Condition &s = (*m_slots)[size_t(i)];
        ExGrid->SetCells(0, i, s.Relation);
        ExGrid->SetCells(1, i, s.Field);
        ExGrid->SetCells(2, i, s.Operator);
        ExGrid->SetCells(3, i, s.Content);
    }
    resize(480, 420);
}

void TfrmGridFilter::FilterClick()
{
    // Text still in the open cell editor is put into its cell first, or the loop below would read
    // the old value.
    if (ExGrid->EditorMode())
        ExGrid->EditorTextToCell();
    // The slots are overwritten before the filter runs, so they hold the edited rows even when a
    // conversion error keeps the dialog open.
    for (int i = 1; i <= GridFilter::ConditionCount; ++i) {
        GridFilter::Condition &s = (*m_slots)[size_t(i)];
        s.Relation = ExGrid->Cells(0, i);
        s.Field = ExGrid->Cells(1, i);
        s.Operator = ExGrid->Cells(2, i);
        s.Content = ExGrid->Cells(3, i);
    }
    if (GridFilter::AnyContent(*m_slots)) {
        if (!applyShowingErrors(*m_target, *m_snapshot, *m_slots, this))
            return;
    } else {
        GridFilter::Restore(*m_target, *m_snapshot);
    }
    accept();
}

void TfrmGridFilter::ClearClick()
{
    // Only the dialog's own cells change here; slots and target grid stay as they are until
    // FilterClick runs.
    for (int i = 1; i <= GridFilter::ConditionCount; ++i)
        for (int c = 0; c < 4; ++c)
            ExGrid->SetCells(c, i, QString());
}

void TfrmGridFilter::keyPressEvent(QKeyEvent *e)
{
    // Escape takes the same path as the cancel button and stops here; other keys get the usual
    // dialog handling.
    if (e->key() == Qt::Key_Escape) {
        bbCancel->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool RunFilterDialog(TStringExGrid &Grid, bool Auto, GridFilter::Snapshot &Snapshot, GridFilter::Conditions &Slots)
{
    if (Auto) {
        // The "确定" step alone, straight from the slots.
        if (GridFilter::AnyContent(Slots))
            applyShowingErrors(Grid, Snapshot, Slots, &Grid);
        else
            GridFilter::Restore(Grid, Snapshot);
    } else {
        TfrmGridFilter dlg(&Grid, &Snapshot, &Slots);
        Dialogs::execDialog(&dlg);
    }
    // The result comes from the slots alone, so it does not tell whether the dialog was cancelled
    // or the apply step failed.
    return GridFilter::AnyContent(Slots);
}
