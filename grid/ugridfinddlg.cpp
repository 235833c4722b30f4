/*
 * Builds a small tool window over a string grid and moves the grid's current row to a match.
 * FindClick turns the chosen direction into a start row, SearchRows scans one column from there,
 * and a result above 0 goes to SetRow. ShowFindDialog makes a fresh dialog for each call, fills it
 * from the caller's variables and writes them back afterwards, so the search state lives with the
 * caller. A repeat uses the same widgets without showing them.
 */
#include "ugridfinddlg.h"

#include "dialogexec.h"
#include "stringexgrid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmGridFind::TfrmGridFind(TStringExGrid *Grid) : QDialog(Grid), m_grid(Grid)
{
    setObjectName(QStringLiteral("frmGridFind"));
    setWindowTitle(QStringLiteral("查找表格"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("查找内容"), this));
    edtValue = new QLineEdit(this);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    lay->addWidget(edtValue);
    lay->addWidget(new QLabel(QStringLiteral("指定列名"), this));
    cbxColName = new QComboBox(this);
    cbxColName->setObjectName(QStringLiteral("cbxColName"));
    lay->addWidget(cbxColName);
    auto *box = new QGroupBox(QStringLiteral("方向"), this);
    auto *boxLay = new QGridLayout(box);
    const char *items[3] = {"全局", "向上", "向下"};
    for (int i = 0; i < 3; ++i) {
        rbDirection[i] = new QRadioButton(QString::fromUtf8(items[i]), box);
        boxLay->addWidget(rbDirection[i], 0, i);
    }
    // Radio buttons in one parent exclude each other, so with one checked from the start Direction
    // finds exactly one set.
    rbDirection[0]->setChecked(true);
    lay->addWidget(box);
    auto *buttons = new QHBoxLayout;
    bbFind = new QPushButton(QStringLiteral("查   找"), this);
    bbFind->setObjectName(QStringLiteral("bbFind"));
    bbFind->setDefault(true);
    bbCancel = new QPushButton(QStringLiteral("取  消"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    buttons->addStretch();
    buttons->addWidget(bbFind);
    buttons->addWidget(bbCancel);
    lay->addLayout(buttons);
    connect(bbFind, &QPushButton::clicked, this, &TfrmGridFind::FindClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Hidden columns stand at the end, so an index of this list is also a column position.
    for (int c = 0; c < Grid->ColCount(); ++c)
        if (Grid->ColWidths(c) >= 0)
            cbxColName->addItem(Grid->Column(c)->Caption2());
    // A current column beyond the list leaves the combo at -1, and SearchRows then reports that
    // nothing was found until a column is picked.
    if (cbxColName->count() > 0)
        cbxColName->setCurrentIndex(Grid->Col() < cbxColName->count() ? Grid->Col() : -1);
}

int TfrmGridFind::Direction() const
{
    for (int i = 0; i < 3; ++i)
        if (rbDirection[i]->isChecked())
            return i;
    return 0;
}

void TfrmGridFind::SetDirection(int D)
{
    if (D >= 0 && D < 3)
        rbDirection[D]->setChecked(true);
}

int TfrmGridFind::SearchRows(int FromRow, bool Up)
{
    const QString text = edtValue->text();
    // Only the blank test trims: the search uses the text as typed, so blanks around it must be in
    // the cell too.
    if (text.trimmed().isEmpty()) {
        Dialogs::messageBox(QStringLiteral("请输入正确的查找内容！"), QStringLiteral("提示"),
                            int(Dialogs::Ok) | int(Dialogs::IconQuestion), this);
        return 0;
    }
    const int col = cbxColName->currentIndex();
    if (col >= 0 && col < m_grid->ColCount()) {
        // FromRow itself is not looked at, so repeated presses move on from match to match. The
        // scan stops at the grid's edge and does not wrap round.
        if (Up) {
            for (int r = FromRow - 1; r >= m_grid->FixedRows(); --r)
                if (m_grid->Cells(col, r).contains(text))
                    return r;
        } else {
            for (int r = FromRow + 1; r < m_grid->RowCount(); ++r)
                if (m_grid->Cells(col, r).contains(text))
                    return r;
        }
    }
    Dialogs::messageBox(QStringLiteral("没有找到符合条件的数据！"), QStringLiteral("提示"),
                        int(Dialogs::Ok) | int(Dialogs::IconQuestion), this);
    return 0;
}

void TfrmGridFind::FindClick()
{
    int found = 0;
    switch (Direction()) {
    case 1:
        found = SearchRows(m_grid->Row(), true);
        break;
    case 2:
        found = SearchRows(m_grid->Row(), false);
        break;
    default:
        // SearchRows starts one row past FromRow: with 1 fixed row it gets 0 here and looks at row
        // 1 first.
        found = SearchRows(m_grid->FixedRows() - 1, false);
        break;
    }
    if (found > 0)
        m_grid->SetRow(found);
}

void TfrmGridFind::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        bbCancel->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void ShowFindDialog(TStringExGrid &Grid, bool Repeat, int &FindColumn, QString &FindText, int &FindDirection)
{
    TfrmGridFind dlg(&Grid);
    // Without an earlier text, a normal opening keeps the constructor's choice, the grid's current
    // column.
    if (Repeat || !FindText.isEmpty()) {
        if (FindColumn >= 0 && FindColumn < dlg.cbxColName->count())
            dlg.cbxColName->setCurrentIndex(FindColumn);
        dlg.SetDirection(FindDirection);
        dlg.edtValue->setText(FindText);
    }
    if (Repeat) {
        // The changed direction is written back below, so after repeating a search with 0 the next
        // dialog opens with 2.
        if (dlg.Direction() == 0)
            dlg.SetDirection(2);
        const int found = dlg.SearchRows(Grid.Row(), false);
        if (found > 0)
            Grid.SetRow(found);
    } else {
        Dialogs::execDialog(&dlg);
    }
    // Runs after a cancelled dialog too, so text typed before the cancel is offered again.
    FindColumn = dlg.cbxColName->currentIndex();
    FindDirection = dlg.Direction();
    FindText = dlg.edtValue->text();
}
