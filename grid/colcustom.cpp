/*
 * Keeps column captions and shown states in an ini section per setup name and style, and edits
 * them in a modal dialog. The dialog copies the target grid's columns into the rows of its own
 * grid, with each column's ColIndex in a hidden cell as the key back. Edits, the name and
 * visibility buttons and a newly chosen style change just those rows; SaveClick writes them to the
 * target, sizes its columns, has it save itself and closes. RevertClick erases the stored section
 * first and ends in SaveClick as well.
 */
#include "colcustom.h"

#include "customexgrid.h"
#include "dialogexec.h"
#include "inifile.h"
#include "programdir.h"
#include "reclisttext.h"
#include "stringexgrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ColCustom {
namespace {
// Style counts from 0, as the combo box does: "Orders" with style 2 gives Orders_2.
QString section(const QString &name, int style)
{
    return name + QLatin1Char('_') + QString::number(style);
}

// Captions may hold commas; they travel escaped as in the list replies so the list stays whole.
QString escapeItem(QString s)
{
    // Carets first: done second, this would double the caret that the comma's escape brings in.
    // "a,b^c" becomes "a^`b^^c".
    s.replace(QLatin1Char('^'), QStringLiteral("^^"));
    s.replace(QLatin1Char(','), QStringLiteral("^`"));
    return s;
}

QStringList splitList(const QString &s)
{
    // Split first: an escaped item holds no comma, an unescaped one may.
    QStringList l = s.split(QLatin1Char(','));
    for (QString &i : l)
        i = UnescapeListItem(i);
    return l;
}
} // namespace

QString FileName()
{
    return ProgramDir::path(QStringLiteral("WinGrid.Dat"));
}

// Writes four lists with one item per column in position order; item i of each belongs to the same
// column, which is how the readers put them together again.
void SaveColSetup(const TCustomExGrid &Grid, const QString &SetupName, int Style)
{
    if (SetupName.isEmpty())
        return;
    QString idx, cap, vis, wid;
    for (int p = 0; p < Grid.ColCount(); ++p) {
        const TGridCol *c = Grid.Column(p);
        if (!c || c->IsSystemID)
            continue;
        // The comma hangs on the position, not on what was written: with a skipped column at 0
        // each list starts with one, as in ",1,2". That reads back as -1, 1, 2, and the loops over
        // ColIndex pass over the -1.
        const QString sep = p == 0 ? QString() : QStringLiteral(",");
        // A negative width marks a hidden column: widths 80 and -1 are stored as shown "1,0" and
        // width "80,-1".
        const int w = Grid.ColWidths(p);
        idx += sep + QString::number(c->ColIndex);
        cap += sep + escapeItem(c->Caption());
        vis += sep + (w < 0 ? QStringLiteral("0") : QStringLiteral("1"));
        wid += sep + QString::number(w < 0 ? -1 : w);
    }
    TIniFile ini(FileName());
    ini.WriteInteger(QStringLiteral("MasterSetup"), SetupName, Style);
    const QString s = section(SetupName, Style);
    ini.WriteInteger(s, QStringLiteral("ColCount"), Grid.ColCount());
    ini.WriteString(s, QStringLiteral("ColIndex"), idx);
    ini.WriteString(s, QStringLiteral("ColCaption"), cap);
    // ReadColLayout asks for this very spelling; a change on one side would lose the shown states.
    ini.WriteString(s, QStringLiteral("ColVisibe"), vis);
    ini.WriteString(s, QStringLiteral("ColWidth"), wid);
}

bool ReadColLayout(const QString &SetupName, int Style, int ColCount, ColLayout &Out)
{
    Out = ColLayout();
    if (SetupName.isEmpty())
        return false;
    TIniFile ini(FileName());
    const QString s = section(SetupName, Style);
    // The default 0 makes a missing section fail the test below, as does a count saved from a grid
    // with more or fewer columns.
    const int n = ini.ReadInteger(s, QStringLiteral("ColCount"), 0);
    if (n <= 0 || n != ColCount)
        return false;
    for (const QString &i : ini.ReadString(s, QStringLiteral("ColIndex"), QString()).split(QLatin1Char(','))) {
        bool ok = false;
        const int v = i.trimmed().toInt(&ok);
        // A bad item stays in the list as -1, else the captions and states after it would slip to
        // the wrong columns.
        Out.ColIndex << (ok ? v : -1);
    }
    Out.ColCaption = splitList(ini.ReadString(s, QStringLiteral("ColCaption"), QString()));
    Out.ColVisibe = ini.ReadString(s, QStringLiteral("ColVisibe"), QString()).split(QLatin1Char(','));
    return true;
}

int MasterStyle(const QString &SetupName, int Default)
{
    return TIniFile(FileName()).ReadInteger(QStringLiteral("MasterSetup"), SetupName, Default);
}

void EraseLayout(const QString &SetupName, int Style)
{
    TIniFile(FileName()).EraseSection(section(SetupName, Style));
}

// Columns are matched by ColIndex, so a layout still fits after they were moved; an index the grid
// lacks is passed over.
void ApplyColLayout(TCustomExGrid &Grid, const ColLayout &L)
{
    for (int i = 0; i < L.ColIndex.size(); ++i) {
        const int n = L.ColIndex[i];
        if (n <= 0)
            continue;
        const int p = Grid.PositionOfColIndex(n);
        if (p < 0)
            continue;
        // The lists may be shorter than ColIndex; columns past their end keep what they have.
        if (i < L.ColCaption.size())
            Grid.Column(p)->SetCaption(L.ColCaption[i]);
        if (i < L.ColVisibe.size()) {
            bool ok = false;
            int v = L.ColVisibe[i].trimmed().toInt(&ok);
            // An unreadable state counts as shown, so a damaged entry hides nothing.
            if (!ok)
                v = 1;
            if (v != 0)
                Grid.ShowColumn(p);
            else
                Grid.HideColumn(p);
        }
    }
}
} // namespace ColCustom

// ------------------------------------------------------------------------------------ dialog

namespace {
// Positions of the dialog grid's columns at construction. Value 2 goes with the name GridCol2 and
// so on; later code searches by name, since hiding may move a column.
enum { cNo, cDefault, cUser, cShown, cIndex, cFixed };

QPushButton *button(QWidget *parent, QVBoxLayout *lay, const char *name, const char *text, const char *hint = nullptr)
{
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QLatin1String(name));
    if (hint)
        b->setToolTip(QString::fromUtf8(hint));
    lay->addWidget(b);
    return b;
}

int toIntDef(const QString &s, int def)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : def;
}
} // namespace

TfrmGridCustom::TfrmGridCustom(TStringExGrid &Target) : QDialog(nullptr), m_target(Target)
{
    setObjectName(QStringLiteral("frmGridCustom"));
    setWindowTitle(QStringLiteral("自定义表格列"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto *lay = new QHBoxLayout(this);
    CustomGrid = new TStringExGrid(this);
    CustomGrid->setObjectName(QStringLiteral("CustomGrid"));
    CustomGrid->SetColCount(6);
    CustomGrid->SetFixedCols(0);
    CustomGrid->SetRowCount(2);
    CustomGrid->SortOptions.CanSort = false;
    CustomGrid->CanHeaderMenu = false;
    CustomGrid->SetOptions(CustomGrid->Options() | goEditing | goAlwaysShowEditor);
    const char *captions[6] = {"序列", "默认名称", "用户名称", "显示", "列名", "固定列"};
    const int widths[6] = {40, 120, 120, 40, 40, 40};
    for (int c = 0; c < 6; ++c) {
        TGridCol *col = CustomGrid->Column(c);
        col->ColName = QStringLiteral("GridCol%1").arg(c);
        col->SetCaption(QString::fromUtf8(captions[c]));
        CustomGrid->SetColWidths(c, widths[c]);
        col->EditReadOnly = c != cUser && c != cShown;
    }
    CustomGrid->Column(cShown)->SetControlType(ctCheck);
    CustomGrid->Column(cIndex)->SetDataTypePro(dpInteger);
    CustomGrid->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &) { selectRules(c, r); };
    lay->addWidget(CustomGrid, 1);
    auto *side = new QVBoxLayout;
    sbRevert = button(this, side, "sbRevert", "恢复配置", "恢复到默认");
    sbAllName = button(this, side, "sbAllName", "默认名称");
    sbAllVisible = button(this, side, "sbAllVisible", "全部显示");
    sbAllNoVisible = button(this, side, "sbAllNoVisible", "最少显示", "最少显示列");
    sbSave = button(this, side, "sbSave", "保  存", "保    存");
    sbClose = button(this, side, "sbClose", "取  消");
    cbxColSetup = new QComboBox(this);
    cbxColSetup->setObjectName(QStringLiteral("cbxColSetup"));
    cbxColSetup->addItems({QStringLiteral("样式 一"), QStringLiteral("样式 二"), QStringLiteral("样式 三"),
                           QStringLiteral("样式 四"), QStringLiteral("样式 五")});
    side->addWidget(cbxColSetup);
    sbUp = button(this, side, "sbUp", "上 移", "上移一行");
    sbDown = button(this, side, "sbDown", "下 移", "下移一行");
    sbUp->hide();
    sbDown->hide();
    side->addStretch();
    lay->addLayout(side);
    connect(sbRevert, &QPushButton::clicked, this, &TfrmGridCustom::RevertClick);
    connect(sbAllName, &QPushButton::clicked, this, &TfrmGridCustom::AllNameClick);
    connect(sbAllVisible, &QPushButton::clicked, this, &TfrmGridCustom::AllVisibleClick);
    connect(sbAllNoVisible, &QPushButton::clicked, this, &TfrmGridCustom::AllNoVisibleClick);
    connect(sbSave, &QPushButton::clicked, this, &TfrmGridCustom::SaveClick);
    connect(sbClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbUp, &QPushButton::clicked, this, &TfrmGridCustom::UpClick);
    connect(sbDown, &QPushButton::clicked, this, &TfrmGridCustom::DownClick);
    fill();
    connect(cbxColSetup, &QComboBox::activated, this, &TfrmGridCustom::LayoutChosen);
    resize(520, 360);
}

void TfrmGridCustom::fill()
{
    m_restored = false;
    // Hidden but still filled: the handlers read ColIndex and the fixed flag from these two
    // columns.
    CustomGrid->HideColumnByName(QStringLiteral("GridCol4"));
    CustomGrid->HideColumnByName(QStringLiteral("GridCol5"));
    // A SetupStyle outside the five entries is brought to the nearest one: 7 selects index 4, -1
    // index 0.
    cbxColSetup->setCurrentIndex(std::clamp(m_target.SetupStyle, 0, ColCustom::LayoutCount - 1));
    int rows = 0;
    for (int p = 1; p < m_target.ColCount(); ++p)
        if (!m_target.Column(p)->IsSystemID)
            ++rows;
    CustomGrid->SetRowCount(rows + 1);
    // Columns are found by name wherever the hidden ones moved to.
    auto at = [this](const char *name) { return CustomGrid->IndexOfColName(QLatin1String(name)); };
    const int cD = at("GridCol1"), cU = at("GridCol2"), cS = at("GridCol3"), cI = at("GridCol4"), cF = at("GridCol5");
    int row = 1;
    // Walks by ColIndex, not position, so moved columns come in home order; the row test keeps
    // writes within the rows just counted.
    for (int k = m_target.PrintFixCols; k < m_target.ColCount() && row <= rows; ++k) {
        const int p = m_target.PositionOfColIndex(k);
        if (p < 0 || m_target.Column(p)->IsSystemID)
            continue;
        const TGridCol *col = m_target.Column(p);
        CustomGrid->SetCells(cD, row, col->BaseCaption.isEmpty() ? col->Caption() : col->BaseCaption);
        CustomGrid->SetCells(cU, row, col->Caption());
        CustomGrid->SetCells(cS, row, m_target.ColWidths(p) == -1 ? QStringLiteral("0") : QStringLiteral("1"));
        CustomGrid->SetCells(cI, row, QString::number(k));
        CustomGrid->SetCells(cF, row, col->IsFixedVisible ? QStringLiteral("1") : QStringLiteral("0"));
        ++row;
    }
    // Compared as text, 10 would sort before 2.
    CustomGrid->SortOptions.SortStyle = ssNumeric;
    GridSort::sort(*CustomGrid, CustomGrid->SortOptions, cI);
    const int cN = at("GridCol0");
    // Numbered after the sort, so the numbers run down the rows from 1 in the order seen.
    for (int r = 1; r < CustomGrid->RowCount(); ++r)
        CustomGrid->SetCells(cN, r, QString::number(r));
}

// Read-only is set for the whole dialog grid, so in the first three layouts each selection sets or
// clears it: on the shown box of a fixed column it goes on, on a cell elsewhere it goes off. In
// the other two layouts only selecting a shown box clears it.
void TfrmGridCustom::selectRules(int c, int r)
{
    const int shown = CustomGrid->IndexOfColName(QStringLiteral("GridCol3"));
    const int fixed = CustomGrid->IndexOfColName(QStringLiteral("GridCol5"));
    if (cbxColSetup->currentIndex() <= 2) {
        // A fixed-visible column cannot be hidden in the first three layouts.
        CustomGrid->SetReadOnly(c == shown && CustomGrid->Cells(fixed, r) == QLatin1String("1"));
    } else if (c == shown) {
        CustomGrid->SetReadOnly(false);
    }
}

void TfrmGridCustom::AllNameClick()
{
    const int d = CustomGrid->IndexOfColName(QStringLiteral("GridCol1"));
    const int u = CustomGrid->IndexOfColName(QStringLiteral("GridCol2"));
    for (int r = 1; r < CustomGrid->RowCount(); ++r)
        CustomGrid->SetCells(u, r, CustomGrid->Cells(d, r));
}

void TfrmGridCustom::AllVisibleClick()
{
    const int s = CustomGrid->IndexOfColName(QStringLiteral("GridCol3"));
    for (int r = 1; r < CustomGrid->RowCount(); ++r)
        CustomGrid->SetCells(s, r, QStringLiteral("1"));
}

// Rows whose fixed flag is "1" keep their present state; they are not switched on.
void TfrmGridCustom::AllNoVisibleClick()
{
    const int s = CustomGrid->IndexOfColName(QStringLiteral("GridCol3"));
    const int f = CustomGrid->IndexOfColName(QStringLiteral("GridCol5"));
    for (int r = 1; r < CustomGrid->RowCount(); ++r)
        if (CustomGrid->Cells(f, r) == QLatin1String("0"))
            CustomGrid->SetCells(s, r, QStringLiteral("0"));
}

void TfrmGridCustom::RevertClick()
{
    if (Dialogs::messageBox(
            QStringLiteral("注意：恢复配置要退出当前窗口才能生效。\r你确认要恢复所有配置为默认配置吗？"),
            QStringLiteral("提示"), int(Dialogs::OkCancel) | int(Dialogs::IconQuestion), this) != Dialogs::IdOk)
        return;
    // Erases the chosen style's section only. The flag must be set before SaveClick, which reads
    // it to put the columns back in order and then closes the dialog.
    ColCustom::EraseLayout(m_target.SetupName, cbxColSetup->currentIndex());
    m_restored = true;
    AllNameClick();
    AllVisibleClick();
    SaveClick();
}

void TfrmGridCustom::LayoutChosen(int Style)
{
    // Starts from the defaults, so a style with no usable section, or columns absent from it, do
    // not keep the previous style's values.
    AllNameClick();
    AllVisibleClick();
    ColCustom::ColLayout l;
    if (!ColCustom::ReadColLayout(m_target.SetupName, Style, m_target.ColCount(), l))
        return;
    const int u = CustomGrid->IndexOfColName(QStringLiteral("GridCol2"));
    const int s = CustomGrid->IndexOfColName(QStringLiteral("GridCol3"));
    const int idx = CustomGrid->IndexOfColName(QStringLiteral("GridCol4"));
    for (int i = 0; i < l.ColIndex.size(); ++i) {
        const int n = l.ColIndex[i];
        if (n <= 0)
            continue;
        const int r = CustomGrid->FindRowByText(idx, QString::number(n));
        if (r < 1)
            continue;
        if (i < l.ColCaption.size())
            CustomGrid->SetCells(u, r, l.ColCaption[i]);
        if (i < l.ColVisibe.size())
            CustomGrid->SetCells(s, r, l.ColVisibe[i]);
    }
}

void TfrmGridCustom::SaveClick()
{
    // Text still in the open editor is not in the cell yet; without this the last edit would be
    // lost.
    if (CustomGrid->EditorMode())
        CustomGrid->EditorTextToCell();
    const int u = CustomGrid->IndexOfColName(QStringLiteral("GridCol2"));
    const int s = CustomGrid->IndexOfColName(QStringLiteral("GridCol3"));
    const int idx = CustomGrid->IndexOfColName(QStringLiteral("GridCol4"));
    TStringExGrid &g = m_target;
    g.BeginBulkUpdate();
    for (int r = 1; r < CustomGrid->RowCount(); ++r) {
        const int n = toIntDef(CustomGrid->Cells(idx, r), -1);
        const int p = n >= 0 ? g.PositionOfColIndex(n) : -1;
        if (p < 0)
            continue;
        g.Column(p)->SetCaption(CustomGrid->Cells(u, r));
        if (toIntDef(CustomGrid->Cells(s, r), 1) != 0)
            g.ShowColumn(p);
        else
            g.HideColumn(p);
    }
    if (m_restored) {
        // The shown columns go back into their home order.
        int i = 0;
        // Goes from left to right until a hidden column or the last one, and puts the next higher
        // shown ColIndex to the right of each. With the order 1, 3, 2 it starts at 1, finds 2 at
        // position 2 and moves it to position 1, giving 1, 2, 3.
        while (i < g.ColCount() - 1 && g.ColWidths(i) >= 0) {
            const int base = g.Column(i)->ColIndex;
            int step = 1;
            for (;;) {
                const int p = g.PositionOfColIndex(base + step);
                // No column has this index, so the search ends and the next position becomes the
                // base.
                if (p < 0) {
                    ++i;
                    break;
                }
                // Hidden columns are stepped over: after 1, with 2 hidden, 3 comes next.
                if (g.ColWidths(p) < 0) {
                    ++step;
                    continue;
                }
                if (p != i + 1)
                    g.MoveColumn(p, i + 1);
                ++i;
                break;
            }
        }
    }
    // Sized before the save, so the grid has its final widths and the new style when SaveColSetup
    // runs.
    ColCustom::AutoSizeColumns(g);
    g.SetupStyle = cbxColSetup->currentIndex();
    g.SaveColSetup();
    g.EndBulkUpdate();
    accept();
}

void TfrmGridCustom::UpClick()
{
    const int r = CustomGrid->Row();
    if (r <= 1)
        return;
    CustomGrid->BeginBulkUpdate();
    CustomGrid->MoveRow(r, r - 1);
    CustomGrid->EndBulkUpdate();
    CustomGrid->SetRow(r - 1);
}

void TfrmGridCustom::DownClick()
{
    const int r = CustomGrid->Row();
    if (r >= CustomGrid->RowCount() - 1)
        return;
    CustomGrid->BeginBulkUpdate();
    CustomGrid->MoveRow(r, r + 1);
    CustomGrid->EndBulkUpdate();
    // The selection follows the moved row, so repeated calls carry it further down.
    CustomGrid->SetRow(r + 1);
}

void TfrmGridCustom::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

namespace ColCustom {
bool ShowColumnSetupDialog(TStringExGrid &Grid)
{
    TfrmGridCustom dlg(Grid);
    Dialogs::execDialog(&dlg);
    return dlg.Restored();
}

// First fits columns to their content with a least width by type, then shares what is left of the
// grid's width among the text-like ones. Columns of width 0 or less take no part.
void AutoSizeColumns(TStringExGrid &Grid)
{
    const QFontMetrics fm(Grid.font());
    for (int p = Grid.FixedCols(); p < Grid.ColCount(); ++p) {
        TGridCol *col = Grid.Column(p);
        if (col->IsSystemID || !col->SaveColCustom || Grid.ColWidths(p) <= 0)
            continue;
        Grid.AutoSizeColumn(p);
        int least = 0;
        // Numbers and dates get room for a sample value even when the present cells are short or
        // empty.
        if (isNumericType(col->DataTypePro()))
            least = fm.horizontalAdvance(QStringLiteral("12345678.00"));
        else if (col->ControlType() == ctDate)
            least = fm.horizontalAdvance(col->DataTypePro() == dpDateTime ? QStringLiteral("2004-01-01 12:30:31")
                                                                          : QStringLiteral("2004-01-01")) +
                    20;
        if (Grid.ColWidths(p) < least)
            Grid.SetColWidths(p, least);
    }
    // The sum takes in the fixed columns, textLike does not, as these get no extra width.
    int sum = 0, shown = 0, textLike = 0;
    for (int p = 0; p < Grid.ColCount(); ++p) {
        if (Grid.ColWidths(p) <= 0)
            continue;
        sum += Grid.ColWidths(p);
        ++shown;
        const TDataTypePro t = Grid.Column(p)->DataTypePro();
        if (p >= Grid.FixedCols() && (t == dpString || t == dpInteger || t == dpCode || t == dpOrderNo))
            ++textLike;
    }
    const int v = Grid.verticalScrollBar()->isVisible() ? Grid.verticalScrollBar()->width() + 2 : 0;
    // Without a text-like column there is nobody to give the spare width to.
    if (Grid.width() - sum - 2 * shown - v - 3 < 0 || textLike == 0)
        return;
    // Reached only with textLike above 0, so the division holds. With width 600, sum 400, no
    // scroll bar, 5 shown and 2 text-like columns: (600 - 400 - 0 - 10 - 2) / 2 + 2 = 96 for each.
    const int extra = (Grid.width() - sum - v - 2 * shown - 2) / textLike + 2;
    for (int p = Grid.FixedCols(); p < Grid.ColCount(); ++p) {
        if (Grid.ColWidths(p) <= 0)
            continue;
        const TDataTypePro t = Grid.Column(p)->DataTypePro();
        // The start column and the types must match the count above, or more or fewer columns than
        // textLike would get a share.
        if (t == dpString || t == dpInteger || t == dpCode || t == dpOrderNo)
            Grid.SetColWidths(p, Grid.ColWidths(p) + extra);
    }
}
} // namespace ColCustom
