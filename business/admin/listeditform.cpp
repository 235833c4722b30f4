/*
 * Runs a searchable list of records with an edit row that opens for adding or changing one.
 * Subclasses supply reload, save, search and their own cells; a reload is expected to hand its
 * query result to fillRows, and clicks in the grid's button columns come back through cellClick.
 * Whether stopped records are shown is kept solely in the caption of bsSkinSpeedButton6, which
 * ShowingStopped reads. The constructor loads no rows, because reload is still pure virtual there;
 * showStep does the first fill. While the edit row is open, adding, searching and the double-click
 * reload are held back.
 */
#include "listeditform.h"

#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "myxml.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "rights.h"
#include "sqlquote.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TListEditForm::TListEditForm(const ListEditSetup &setup, QWidget *parent) : TQORJCForm(parent), m_setup(setup)
{
    setObjectName(setup.Name);
    setWindowTitle(setup.Title);
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    Label1 = new QLabel(setup.Title, this);
    bsSkinSpeedButton4 = new QPushButton(QStringLiteral("新增") + setup.Noun, this);
    bsSkinSpeedButton6 = new QPushButton(QStringLiteral("显示停用") + setup.Noun, this);
    ThinkEditFind = new QLineEdit(this);
    ThinkEditFind->setPlaceholderText(setup.FindHint);
    top->addWidget(Label1);
    top->addStretch();
    top->addWidget(ThinkEditFind);
    top->addWidget(bsSkinSpeedButton4);
    top->addWidget(bsSkinSpeedButton6);
    lay->addLayout(top);
    EditPanel = new QWidget(this);
    auto *ed = new QHBoxLayout(EditPanel);
    QorLabeledWLDW = new QLineEdit(EditPanel);
    QorLabeledEdit4 = new QLineEdit(EditPanel);
    QorLabeledEdit9 = new QLineEdit(EditPanel);
    bsSkinSpeedButtonSave = new QPushButton(QStringLiteral("保存"), EditPanel);
    bsSkinSpeedButton8 = new QPushButton(QStringLiteral("取消"), EditPanel);
    // edits() returns the three member pointers, so it can be called only after all three edits
    // exist. Its order ties together captions, length limits and EditColumns by index.
    const QList<QLineEdit *> fields = edits();
    for (int i = 0; i < fields.size(); ++i) {
        if (i < setup.EditMaxLengths.size() && setup.EditMaxLengths[i] > 0)
            fields[i]->setMaxLength(setup.EditMaxLengths[i]);
        // value(i) gives an empty caption when the setup lists fewer than three, where operator[]
        // would run past the end.
        ed->addWidget(new QLabel(setup.EditCaptions.value(i), EditPanel));
        ed->addWidget(fields[i]);
        // textEdited fires for typing but not for setText, so openEditor can fill the edits
        // without marking them changed. The pointer is captured by value because the local list is
        // gone when the signal arrives.
        connect(fields[i], &QLineEdit::textEdited, this, [this, e = fields[i]] { fieldChanged(e); });
    }
    ed->addWidget(bsSkinSpeedButtonSave);
    ed->addWidget(bsSkinSpeedButton8);
    lay->addWidget(EditPanel);
    QorExGrid1 = new TQorExGrid(this);
    std::vector<int> shown, editable;
    for (const QString &c : setup.GridColumns) {
        shown.push_back(c == QLatin1String("ID") ? 0 : 1);
        editable.push_back(1);
    }
    QorExGrid1->SetupColumns(setup.GridColumns, setup.GridTitles, setup.GridWidths, shown, editable);
    QorExGrid1->HideColumnByName(QStringLiteral("ID"));
    lay->addWidget(QorExGrid1, 1);
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] { openEditor(0); });
    connect(bsSkinSpeedButton6, &QPushButton::clicked, this, &TListEditForm::bsSkinSpeedButton6Click);
    connect(bsSkinSpeedButton8, &QPushButton::clicked, this, &TListEditForm::closeEditor);
    connect(bsSkinSpeedButtonSave, &QPushButton::clicked, this, [this] { save(); });
    connect(ThinkEditFind, &QLineEdit::returnPressed, this, [this] { search(); });
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) { cellClick(c, r, can); };
    SetModified(false);
    RegisterRight(objectName(), windowTitle(), setup.Right, QStringLiteral("新增,保存,删除,停用"));
    closeEditor();
}

bool TListEditForm::ShowingStopped() const
{
    // With the noun "分店", the caption "隐藏停用分店" means stopped records are showing now, and "显示停用分店"
    // means they are hidden. Any other code that changes this caption changes the state too.
    return bsSkinSpeedButton6->text() == QStringLiteral("隐藏停用") + m_setup.Noun;
}

void TListEditForm::bsSkinSpeedButton6Click()
{
    // The caption must flip before the reload, so that a reload asking ShowingStopped gets the new
    // state.
    bsSkinSpeedButton6->setText((ShowingStopped() ? QStringLiteral("显示停用") : QStringLiteral("隐藏停用")) +
                                m_setup.Noun);
    reload(true);
}

// Brings the form back to its starting state: stopped records hidden, edit row closed, list read
// afresh. CanClose is false during the reload, so a return added in between must set it to true
// again.
void TListEditForm::showStep(bool focusFind)
{
    CanClose = false;
    bsSkinSpeedButton6->setText(QStringLiteral("显示停用") + m_setup.Noun);
    closeEditor();
    reload(true);
    if (focusFind && ThinkEditFind->isEnabled())
        ThinkEditFind->setFocus();
    CanClose = true;
}

void TListEditForm::mouseDoubleClickEvent(QMouseEvent *)
{
    // Not while the edit row is open: a cleared reload puts the grid back on row 1, away from the
    // record being edited.
    if (!EditPanelOpen)
        reload(true);
}

// Writes record i to grid row i + 1, since row 0 is not a data row. With clear the grid is emptied
// and sized first, and the cursor goes to row 1; without it the existing rows are overwritten in
// place.
void TListEditForm::fillRows(const TMyXML &doc, bool clear)
{
    const int n = doc.RecordCount();
    if (clear) {
        QorExGrid1->ClearRows();
        // At least 50 rows, so a short list still fills the grid: 10 records give 50 rows, 120
        // records give 121.
        QorExGrid1->SetRowCount(std::max(50, n + 1));
    }
    for (int i = 0; i < n; ++i) {
        const int r = i + 1;
        QorExGrid1->SetCell(QStringLiteral("ID"), r, doc.GetStr(i, QStringLiteral("ID"), {}));
        QorExGrid1->SetCell(QStringLiteral("MC"), r, doc.GetStr(i, QStringLiteral("MC"), {}));
        fillOwnCells(doc, i, r);
        // The cell is a button and names the action on offer, not the state: a record with Stop =
        // 1 reads "启用". cellClick derives the state back from this text, so both places must use
        // the same words.
        QorExGrid1->SetCell(QStringLiteral("Stop"), r,
                            doc.GetInt(i, QStringLiteral("Stop"), 0) == 1 ? QStringLiteral("启用")
                                                                          : QStringLiteral("停用"));
        QorExGrid1->SetCell(QStringLiteral("SC"), r, QStringLiteral("删除"));
        QorExGrid1->SetCell(QStringLiteral("GD"), r, QStringLiteral("修改"));
    }
    QorExGrid1->SetLineCount(n);
    if (clear)
        QorExGrid1->SetRow(1);
}

// Opens the edit row for a new record when id is 0, otherwise for the record in the grid's current
// row. The texts come from that row and not from id, so the caller must move the grid there first.
void TListEditForm::openEditor(int id)
{
    EditingId = id;
    EditPanelOpen = true;
    EditPanel->show();
    bsSkinSpeedButton4->setEnabled(false);
    ThinkEditFind->setEnabled(false);
    const int r = QorExGrid1->Row();
    const QList<QLineEdit *> fields = edits();
    for (int i = 0; i < fields.size(); ++i) {
        fields[i]->setText(id ? QorExGrid1->GetCell(m_setup.EditColumns.value(i), r) : QString());
        // Tag 0 means untouched since opening; fieldChanged sets it to 1.
        fields[i]->setProperty("Tag", 0);
    }
    bsSkinSpeedButtonSave->setEnabled(false);
    SetModified(false);
}

void TListEditForm::closeEditor()
{
    EditPanelOpen = false;
    EditPanel->hide();
    bsSkinSpeedButton4->setEnabled(true);
    ThinkEditFind->setEnabled(true);
    SetModified(false);
}

void TListEditForm::fieldChanged(QLineEdit *edit)
{
    edit->setProperty("Tag", 1);
    bsSkinSpeedButtonSave->setEnabled(true);
    SetModified(true);
}

void TListEditForm::cellClick(int col, int row, bool &canSelect)
{
    // LineCount is the number of filled rows, so a click on the heading or on the blank rows below
    // the data does nothing.
    if (row < 1 || row > QorExGrid1->LineCount) {
        canSelect = false;
        return;
    }
    // every list has HH, MC, two own columns, then SC, Stop, GD
    constexpr int cSC = 4, cGD = 6;
    if (col < cSC || col > cGD)
        return;
    canSelect = false;
    // openEditor reads the current row, and refusing the selection would otherwise leave the grid
    // on the old one.
    QorExGrid1->SetRow(row);
    const int id = QorExGrid1->GetCell(QStringLiteral("ID"), row).toInt();
    const QString name = QorExGrid1->GetCell(QStringLiteral("MC"), row);
    const QString &tip = m_setup.Tip, &noun = m_setup.Noun;
    if (col == cGD)
        return openEditor(id);
    if (col == cSC) {
        if (!HasRight(this, QStringLiteral("删除")))
            return ShowCursorTip(QStringLiteral("您未获得删除权限"), tip);
        if (DataForm->QueryScalar(m_setup.DeleteGuardSql.arg(Sql::num(id))) != QLatin1String("1"))
            return ShowCursorTip(m_setup.DeleteGuardText, tip);
        // The two-argument arg replaces both marks in one pass, so a record name that itself
        // contains "%1" is shown as it is.
        if (Dialogs::messageBox(QStringLiteral("确定要删除%1【%2】吗?").arg(noun, name), tip,
                                Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
            return;
        if (DataForm->ExecSql(QStringLiteral("DELETE %1 WHERE ID=%2").arg(m_setup.Table, Sql::num(id)))) {
            QorExGrid1->RemoveRow(row);
            // LineCount is the upper bound of the row check above, so it has to shrink together
            // with the removed row.
            QorExGrid1->SetLineCount(QorExGrid1->LineCount - 1);
        } else {
            Dialogs::messageBox(QStringLiteral("网络故障,未能删除成功!"), m_setup.ErrorCaption, Dialogs::IconError);
        }
        return;
    }
    if (!HasRight(this, QStringLiteral("停用")))
        return ShowCursorTip(QStringLiteral("您未获得停用权限"), tip);
    const bool stopped = QorExGrid1->GetCell(QStringLiteral("Stop"), row) == QStringLiteral("启用");
    const QString ask = stopped ? QStringLiteral("%1【%2】已经停用，确定要重新启用吗?").arg(noun, name)
                                : QStringLiteral("确定要停用%1【%2】吗?").arg(noun, name);
    if (Dialogs::messageBox(ask, tip, Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    if (!DataForm->ExecSql(QStringLiteral("UPDATE %1 SET Stop=%2 WHERE ID=%3")
                               .arg(m_setup.Table, stopped ? QStringLiteral("0") : QStringLiteral("1"), Sql::num(id))))
        return;
    // An enabled record stays in the list in either view, so changing its button text is enough. A
    // record just stopped is relabelled only while stopped ones are showing; otherwise the list is
    // read again, which also moves to row 1.
    if (stopped || ShowingStopped())
        QorExGrid1->SetCell(QStringLiteral("Stop"), row, stopped ? QStringLiteral("停用") : QStringLiteral("启用"));
    else
        reload(true);
}
