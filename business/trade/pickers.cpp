/*
 * Builds the pop-up windows in which a partner, a staff member or a goods item is chosen: a
 * category tree on the left and the records of the selected category on the right. TPickerForm
 * does the loading, placing, keys and focus; the subclasses supply the SQL and columns and decide
 * in choose and categoryChosen where the result goes. A caller first sets a target or handler on
 * the shared instance, then calls ShowFor or ShowUnder. ShowFor loads the tree, whose selection
 * loads the list through ListLeaves, and a click or Enter runs ChooseRow and so choose.
 * AllowCategory is cleared at each close, so it has to be set again before an opening that offers
 * categories.
 */
#include "pickers.h"

#include "httpcomm.h"
#include "myxml.h"
#include "popupplace.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "sqlquote.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

using namespace PubVar;

namespace {
// Made on the first call of the matching Instance and reset to null by DestroyPickers, after which
// Instance builds a new window.
TSeleWldwForm *ThePartner = nullptr;
TSeleYWYForm *TheStaff = nullptr;
TSeleSPForm *TheGoods = nullptr;

// Codes and phone numbers show whole, each column as wide as its widest value; what the columns
// then need beyond the grid's view comes off the widest other column.
void keepCodesInView(TQorExGrid *G)
{
    static const QStringList codes = {QStringLiteral("TM"), QStringLiteral("ZC_ID"), QStringLiteral("DJID"),
                                      QStringLiteral("XLH"), QStringLiteral("Phone")};
    const QFontMetrics fm(G->font());
    // -1 means no column found yet that may give up width; code columns and column 0, the line
    // number, do not qualify.
    int widest = -1;
    int total = 0;
    for (int c = 0; c < G->ColCount(); ++c) {
        // Hidden columns take no room, so they neither count in the total nor shrink.
        if (G->ColWidths(c) <= 0)
            continue;
        const TGridCol *col = G->Column(c);
        if (col && codes.contains(col->ColName)) {
            QString longest;
            for (int r = 1; r <= G->LineCount; ++r)
                if (fm.horizontalAdvance(G->Cells(c, r)) > fm.horizontalAdvance(longest))
                    longest = G->Cells(c, r);
            if (!longest.isEmpty())
                G->FitColumnToSample(col->ColName, longest);
        } else if (c > 0 && (widest < 0 || G->ColWidths(c) > G->ColWidths(widest))) {
            widest = c;
        }
        // Added after the fitting above, so a code column counts with its new width.
        total += G->ColWidths(c);
    }
    // Example: widths 40, 110, 150, 150 and 50 make 500; in a view of 470 the excess is 30 and the
    // first 150 column drops to 120. The strict comparison above lets the first of equal columns
    // win, and 40 is the floor, so a very narrow view can still need scrolling.
    const int over = total - G->viewport()->width();
    if (over > 0 && widest > 0)
        G->SetColWidths(widest, std::max(40, G->ColWidths(widest) - over));
}
} // namespace

TPickerForm::TPickerForm(const Setup &S) : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_setup(S)
{
    resize(S.Size);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(1, 1, 1, 1);
    auto *top = new QHBoxLayout;
    bsSkinSpeedButton2 = new QPushButton(QStringLiteral("选择类别"), this);
    auto *close = new QPushButton(QStringLiteral("×"), this);
    top->addWidget(bsSkinSpeedButton2);
    top->addStretch();
    top->addWidget(close);
    v->addLayout(top);
    auto *body = new QHBoxLayout;
    QorTreeView1 = new QTreeWidget(this);
    QorTreeView1->setHeaderHidden(true);
    QorTreeView1->setFixedWidth(153);
    QorExGrid1 = new TQorExGrid(this);
    body->addWidget(QorTreeView1);
    body->addWidget(QorExGrid1, 1);
    v->addLayout(body, 1);
    QorExGrid1->SetupColumns(S.Cols, S.Captions, S.Widths, std::vector<int>(S.Widths.size(), 1), {});
    // Hidden columns still hold values by name: ListLeaves fills them like the others and choose
    // reads the record's ID from there.
    for (const QString &h : S.Hidden) {
        QorExGrid1->EnsureColumn(h, QorExGrid1->ColCount());
        QorExGrid1->HideColumnByName(h);
    }
    QorExGrid1->SetRowCount(50);
    QorExGrid1->SetGridReadOnly(true);
    connect(close, &QPushButton::clicked, this, &TPickerForm::closeBack);
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, &TPickerForm::ChooseCategory);
    // The current item becomes null when LoadTree clears the tree, hence the test. The result of
    // ListLeaves is dropped here; a failed query leaves the previous rows standing.
    connect(QorTreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *it) {
        if (it)
            ListLeaves(it->data(0, Qt::UserRole).toInt());
    });
    QorExGrid1->NewKeyDown = [this](QObject *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ChooseRow(QorExGrid1->Row());
            key = 0;
        } else if (key == Qt::Key_Left) {
            QorTreeView1->setFocus();
            key = 0;
        }
    };
    // The mouse position is not used: the row taken is the one the grid has as current, and
    // ChooseRow refuses it when it holds no record.
    QorExGrid1->OnMouseDown = [this](TCustomExGrid *, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
        if (b == Qt::LeftButton)
            ChooseRow(QorExGrid1->Row());
    };
}

bool TPickerForm::ShowFor(QWidget *Anchor, const QRect &Around)
{
    // where the clerk was when asking: a form may move its own focus on while the picker opens
    if (QWidget *f = QApplication::focusWidget(); f && f->window() != this)
        m_returnTo = f;
    else if (!isVisible())
        m_returnTo = Anchor;
    // A picker already open keeps its tree and list and is just placed again and raised. A closed
    // one is loaded before it is shown; with TreeOnce a tree loaded earlier is kept and nothing is
    // queried.
    if (!isVisible()) {
        prepareList();
        // an empty picker would tell the clerk there is nothing to choose: one whose list cannot
        // be had says so where it was asked for and stays shut
        if ((!m_setup.TreeOnce || !m_treeLoaded) && !LoadTree()) {
            QueryFailedTipAt(Anchor);
            return false;
        }
        // show() below triggers showEvent, which would load everything a second time without this
        // flag.
        m_listReady = true;
    }
    // the window system keeps it above the window that asked for it
    QWidget *owner = Anchor ? Anchor->window() : nullptr;
    if (owner && owner->windowHandle() && owner != this) {
        // Asking for the id forces the native window into being; before that windowHandle() is
        // null on the first opening.
        winId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
    PopupPlace::placeBeside(this, Around);
    show();
    raise();
    activateWindow();
    // keys go to the tree first, as the picker's own window gives it: Right leads to the list
    if (!focusWidget() || !focusWidget()->isVisible())
        QorTreeView1->setFocus(Qt::PopupFocusReason);
    return true;
}

void TPickerForm::prepareList()
{
    // closeEvent hides the grid, so it has to be shown again at each opening.
    QorExGrid1->setVisible(true);
    QorExGrid1->InitOptions(true);
    // a list to choose from, never to type in: no cell opens an editor that would take the
    // clicks meant for its row (the first row, current from the start)
    QorExGrid1->SetOptions(QorExGrid1->Options() & ~goEditing);
}

// For an edit 200 wide and 24 high at global (100, 300) the rectangle starts at (98, 300) and
// measures 202 by 23.
bool TPickerForm::ShowUnder(QWidget *Edit)
{
    return ShowFor(Edit, QRect(Edit->mapToGlobal(QPoint(-2, 0)), QSize(Edit->width() + 2, Edit->height() - 1)));
}

// No current item also gives 0, so callers can't tell it from the root; ChooseCategory refuses
// both.
int TPickerForm::SelectedNode() const
{
    QTreeWidgetItem *it = QorTreeView1->currentItem();
    return it ? it->data(0, Qt::UserRole).toInt() : 0;
}

// Hangs each record under the node whose id equals its PID. The parent must already be in the
// tree, so TreeSql has to deliver parents before children; a record whose parent is not found is
// left out, and its descendants with it.
bool TPickerForm::LoadTree()
{
    TMyXML doc;
    if (!QueryToDocument(doc, 1, m_setup.TreeSql, false))
        return false;
    // Cleared after the query has succeeded, so a failed reload keeps the old tree.
    QorTreeView1->clear();
    auto *root = new QTreeWidgetItem(QorTreeView1, QStringList{m_setup.RootText});
    // The root carries id 0: records with PID 0 become its children, and ListLeaves(0) means the
    // whole table.
    root->setData(0, Qt::UserRole, 0);
    for (int i = 0; i < doc.RecordCount(); ++i) {
        const int pid = doc.GetInt(i, QStringLiteral("PID"), -1);
        QTreeWidgetItem *parent = nullptr;
        QTreeWidgetItemIterator it(QorTreeView1);
        for (; *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == pid) {
                parent = *it;
                break;
            }
        if (!parent)
            continue;
        auto *node = new QTreeWidgetItem(QStringList{doc.GetStr(i, m_setup.NameField, QString())});
        node->setData(0, Qt::UserRole, doc.GetInt(i, QStringLiteral("ID"), 0));
        parent->insertChild(0, node); // first child: siblings show in reverse code order
    }
    m_treeLoaded = true;
    // This fires currentItemChanged and so already runs ListLeaves(0), but that call's result is
    // lost; the explicit call below is the one that tells whether the list arrived.
    QorTreeView1->setCurrentItem(root);
    root->setExpanded(true);
    // a tree without its list is no list yet: asked for again at the next opening
    if (!ListLeaves(0))
        m_treeLoaded = false;
    return m_treeLoaded;
}

bool TPickerForm::ListLeaves(int NodeId)
{
    // The node query looks up the node's JGBM and takes the records whose JGBM begins with it, so
    // deeper levels are included: a node with 0102 also lists 010203. The root query has no such
    // filter and needs just the table name.
    const QString sql =
        NodeId == 0 ? m_setup.LeafSqlRoot.arg(m_setup.Table) : m_setup.LeafSqlNode.arg(m_setup.Table, Sql::num(NodeId));
    TMyXML doc;
    if (!QueryToDocument(doc, 1, sql, false))
        return false;
    QorExGrid1->ClearRows();
    // Row 0 is the header, hence one more row than records: 80 records need 81 rows, while 10
    // records still get 50, the rest blank.
    QorExGrid1->SetRowCount(std::max(50, doc.RecordCount() + 1));
    for (int i = 0; i < doc.RecordCount(); ++i)
        for (int c = 1; c < QorExGrid1->ColCount(); ++c) {
            const QString name = QorExGrid1->Column(c)->ColName;
            // The price column is named DJ in the grid but DJ1 in the query; the other columns
            // have the field's own name.
            const QString field = name == QLatin1String("DJ") ? QStringLiteral("DJ1") : name;
            QorExGrid1->SetCell(name, i + 1, doc.GetStr(i, field, QString()));
        }
    QorExGrid1->SetLineCount(doc.RecordCount());
    keepCodesInView(QorExGrid1);
    QorExGrid1->SetRow(1);
    // An empty list is disabled, which also stops the Right key in keyPressEvent from moving the
    // focus into it.
    QorExGrid1->setEnabled(doc.RecordCount() > 0);
    return true;
}

// Row 0 is the header and the rows after LineCount are blank filler; both are refused, so choose
// sees filled rows when called from here.
bool TPickerForm::ChooseRow(int Row)
{
    if (Row < 1 || Row > QorExGrid1->LineCount)
        return false;
    choose(Row);
    return true;
}

void TPickerForm::ChooseCategory()
{
    const int id = SelectedNode();
    if (id <= 0 || !QorTreeView1->currentItem())
        return;
    categoryChosen(id, QorTreeView1->currentItem()->text(0));
}

// Shared by records and categories; IsRecord is true for a list row and false for a tree node,
// since the id alone does not tell the two apart. SelectOK comes last so that its handler finds
// text, tag, caret and flag already set.
void TPickerForm::fillEdit(TQorFindEdit *Edit, const QString &Text, int Id, bool IsRecord)
{
    if (!Edit)
        return;
    Edit->SuppressChange = true;
    Edit->setText(Text);
    Edit->SuppressChange = false;
    Edit->SetTag(Id);
    Edit->setCursorPosition(Text.size());
    Edit->TagIsRecord = IsRecord;
    if (Edit->SelectOK)
        Edit->SelectOK(Edit);
}

// The picker closes first, then the focus is given back. The guarded pointer turns null if the
// control was destroyed meanwhile, and a hidden or disabled control is left alone.
void TPickerForm::closeBack()
{
    const QPointer<QWidget> to = m_returnTo;
    close();
    if (!to || !to->isVisible() || !to->isEnabled())
        return;
    if (!to->window()->isActiveWindow())
        to->window()->activateWindow();
    to->setFocus(Qt::PopupFocusReason);
}

void TPickerForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // shown other than by ShowFor: the list as it comes
    if (!m_listReady) {
        prepareList();
        if (!m_setup.TreeOnce || !m_treeLoaded)
            LoadTree();
    }
    // Spent with this show: a later show that bypasses ShowFor loads for itself again.
    m_listReady = false;
    bsSkinSpeedButton2->setVisible(AllowCategory);
}

void TPickerForm::closeEvent(QCloseEvent *e)
{
    QorExGrid1->setVisible(false);
    AllowCategory = false;
    QWidget::closeEvent(e);
}

void TPickerForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        closeBack();
        return;
    }
    // The counterpart of the Left key in the grid's NewKeyDown, which leads back to the tree.
    if (e->key() == Qt::Key_Right && QorTreeView1->hasFocus() && QorExGrid1->isEnabled()) {
        QorExGrid1->setFocus();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TPickerForm::event(QEvent *e)
{
    // Plain close() rather than closeBack: the user has gone to another window, and the focus must
    // not be pulled back from there.
    if (e->type() == QEvent::WindowDeactivate && isVisible())
        close();
    return QWidget::event(e);
}

// ---- partner ----

TSeleWldwForm &TSeleWldwForm::Instance()
{
    if (!ThePartner)
        ThePartner = new TSeleWldwForm;
    return *ThePartner;
}

// The values follow the field order of Setup. Records with IsMJ=0 form the tree and those with
// IsMJ=1 the list. TreeOnce is false, so tree and list are read afresh at each opening.
TSeleWldwForm::TSeleWldwForm()
    : TPickerForm(
          {QStringLiteral("RY_GYS"),
           QStringLiteral("DWMC"),
           QStringLiteral("SELECT ID,PID,DWMC FROM RY_GYS WHERE Stop=0 AND IsMJ=0 ORDER BY JGBM"),
           QStringLiteral("SELECT ID,DWMC,XM,Phone FROM %1 WHERE JGBM LIKE (SELECT JGBM FROM %1 WHERE ID=%2)+'%' "
                          "AND IsMJ=1 AND Stop=0"),
           QStringLiteral("SELECT ID,DWMC,XM,Phone FROM %1 WHERE IsMJ=1 AND Stop=0"),
           QStringLiteral("往来单位"),
           {"HH", "DWMC", "Phone"},
           {QStringLiteral("行号"), QStringLiteral("单位名称"), QStringLiteral("手机号码")},
           {"ID"},
           {40, 200, 100},
           QSize(486, 308),
           false})
{
    setObjectName(QStringLiteral("SeleWldwForm"));
    setWindowTitle(QStringLiteral("选择往来单位"));
}

// Target edit and handler exclude each other; the last one set receives the choices until it is
// replaced. The edit is held by a plain pointer, so it must still exist when a choice is made.
void TSeleWldwForm::SetTargetEdit(TQorFindEdit *Edit)
{
    m_target = Edit;
    m_handler = nullptr;
}

void TSeleWldwForm::SetOnSelected(TSelectPartnerEvent Handler)
{
    m_handler = std::move(Handler);
    m_target = nullptr;
}

// Here the edit or handler is served while the picker is still open; the goods picker closes
// before it calls its handler.
void TSeleWldwForm::choose(int Row)
{
    const QString name = QorExGrid1->GetCell(QStringLiteral("DWMC"), Row);
    const int id = QorExGrid1->GetCellInt(QStringLiteral("ID"), Row);
    if (m_target)
        fillEdit(m_target, name, id, true);
    else if (m_handler)
        m_handler(this, name, id);
    closeBack();
}

// A category goes to a target edit alone; with a handler set the click does nothing and the picker
// stays open.
void TSeleWldwForm::categoryChosen(int Id, const QString &Text)
{
    if (!m_target)
        return;
    fillEdit(m_target, Text, Id, false);
    closeBack();
}

// ---- staff ----

TSeleYWYForm &TSeleYWYForm::Instance()
{
    if (!TheStaff)
        TheStaff = new TSeleYWYForm;
    return *TheStaff;
}

// CompanyName is copied into the setup when the instance is first built, so it must be filled by
// then. The tree takes records with OUTQY=0, while the list also takes those whose OUTQY lies
// after the value of GET_DTTOINT8(0).
TSeleYWYForm::TSeleYWYForm()
    : TPickerForm(
          {QStringLiteral("RY_ZiYuan"),
           QStringLiteral("XM"),
           QStringLiteral("SELECT ID,PID,XM FROM RY_ZiYuan WHERE OUTQY=0 AND IsMJ=0 ORDER BY JGBM"),
           QStringLiteral("SELECT ID,XM,Phone FROM %1 WHERE JGBM LIKE (SELECT JGBM FROM %1 WHERE ID=%2)+'%' AND "
                          "IsMJ=1 AND (OUTQY=0 OR dbo.GET_DTTOINT8(0)<OUTQY)"),
           QStringLiteral("SELECT ID,XM,Phone FROM %1 WHERE IsMJ=1 AND (OUTQY=0 OR dbo.GET_DTTOINT8(0)<OUTQY)"),
           CompanyName,
           {"HH", "XM", "Phone"},
           {QStringLiteral("行号"), QStringLiteral("姓名"), QStringLiteral("手机号码")},
           {"ID"},
           {40, 200, 100},
           QSize(486, 308),
           false})
{
    setObjectName(QStringLiteral("SeleYWYForm"));
    setWindowTitle(QStringLiteral("选择人员"));
}

// The three setters each store their own pointer and set Mode; Mode alone decides which pointer
// choose uses.
void TSeleYWYForm::SetTargetEdit(TQorFindEdit *Edit)
{
    Mode = 1;
    m_edit = Edit;
}

void TSeleYWYForm::SetTargetGrid(TQorExGrid *Grid)
{
    Mode = 2;
    m_grid = Grid;
}

void TSeleYWYForm::SetTargetPhoneControl(QWidget *Control)
{
    Mode = 3;
    m_phone = Control;
}

void TSeleYWYForm::choose(int Row)
{
    const QString xm = QorExGrid1->GetCell(QStringLiteral("XM"), Row);
    const int id = QorExGrid1->GetCellInt(QStringLiteral("ID"), Row);
    if (Mode == 1) {
        fillEdit(m_edit, xm, id, true);
    } else if (Mode == 2) {
        if (!m_grid)
            return;
        // No row is passed, so name and id go to wherever the target grid stands at the moment of
        // the choice.
        m_grid->SetCurCell(QStringLiteral("ZRR"), xm);
        m_grid->SetCurCell(QStringLiteral("ZRRID"), QString::number(id));
    } else if (Mode == 3) {
        const QString phone = QorExGrid1->GetCell(QStringLiteral("Phone"), Row);
        // Without a phone number the choice is refused with a tip at the cell, and the picker
        // stays open for another row.
        if (phone.trimmed().isEmpty()) {
            const int c = QorExGrid1->IndexOfColName(QStringLiteral("Phone"));
            ShowPointTip(QorExGrid1->CellCenter(c, Row), QStringLiteral("没有手机号,不能选择!"),
                         QStringLiteral("消息"));
            return;
        }
        // Name and number are joined as name(number). A control that is not a line edit is left
        // unchanged.
        if (auto *e = qobject_cast<QLineEdit *>(m_phone))
            e->setText(FirstListField(xm, 0) + QLatin1Char('(') + FirstListField(phone, 0) + QLatin1Char(')'));
    } else {
        return;
    }
    closeBack();
}

// Grid and phone targets take a person, not a category, so other modes ignore the click.
void TSeleYWYForm::categoryChosen(int Id, const QString &Text)
{
    if (Mode != 1 || !m_edit)
        return;
    fillEdit(m_edit, Text, Id, false);
    closeBack();
}

// ---- goods ----

TSeleSPForm &TSeleSPForm::Instance()
{
    if (!TheGoods)
        TheGoods = new TSeleSPForm;
    return *TheGoods;
}

// TreeOnce is true here: after the first successful load the tree, the selected category and its
// rows are not queried again at later openings.
TSeleSPForm::TSeleSPForm()
    : TPickerForm({QStringLiteral("ML_ZCA"),
                   QStringLiteral("MC"),
                   QStringLiteral("SELECT ID,PID,MC FROM ML_ZCA WHERE Stop=0 AND IsMJ=0 ORDER BY JGBM"),
                   QStringLiteral("SELECT ID,TM,MC,GG,DW,DJ1 FROM %1 WHERE JGBM LIKE (SELECT JGBM FROM %1 WHERE "
                                  "ID=%2)+'%' AND IsMJ=1 AND Stop=0 ORDER BY JGBM"),
                   QStringLiteral("SELECT ID,TM,MC,GG,DW,DJ1 FROM %1 WHERE IsMJ=1 AND Stop=0 ORDER BY JGBM"),
                   QStringLiteral("全部类别"),
                   {"HH", "TM", "MC", "GG", "DW"},
                   {QStringLiteral("行号"), QStringLiteral("代码"), QStringLiteral("品名"), QStringLiteral("规格型号"),
                    QStringLiteral("单位")},
                   {"ID", "DJ"},
                   {40, 110, 150, 150, 50},
                   QSize(629, 308),
                   true})
{
    setObjectName(QStringLiteral("SeleSPForm"));
    setWindowTitle(QStringLiteral("选择商品"));
}

void TSeleSPForm::SetTargetEdit(TQorFindEdit *Edit)
{
    m_target = Edit;
    m_handler = nullptr;
}

void TSeleSPForm::SetOnSelected(TSelectGoodsEvent Handler)
{
    m_handler = std::move(Handler);
    m_target = nullptr;
}

void TSeleSPForm::choose(int Row)
{
    auto cell = [&](const char *n) { return QorExGrid1->GetCell(QString::fromLatin1(n), Row); };
    if (m_handler) {
        TGoods g;
        // The category selected in the tree, 0 while the root is selected; it is not read from the
        // goods record.
        g.ML_ID = SelectedNode();
        g.ID = QorExGrid1->GetCellInt(QStringLiteral("ID"), Row);
        // Code, specification and unit are cut to 30, 80 and 20 characters; the name is passed
        // whole.
        g.TM = cell("TM").left(30);
        g.MC = cell("MC");
        g.GG = cell("GG").left(80);
        g.DW = cell("DW").left(20);
        g.DJ = QorExGrid1->GetCellFloat(QStringLiteral("DJ"), Row);
        // The handler is copied and the picker closed before the call, so the handler may open
        // windows of its own or call SetOnSelected without destroying the function that is
        // running.
        auto handler = m_handler;
        closeBack();
        handler(g);
        return;
    }
    // The edit shows name, specification and unit joined by bars, such as Pen|0.5|box; empty parts
    // keep their bars.
    if (m_target)
        fillEdit(m_target, cell("MC") + QLatin1Char('|') + cell("GG") + QLatin1Char('|') + cell("DW"),
                 QorExGrid1->GetCellInt(QStringLiteral("ID"), Row), true);
    closeBack();
}

void TSeleSPForm::categoryChosen(int Id, const QString &Text)
{
    if (!m_target)
        return;
    fillEdit(m_target, Text, Id, false);
    closeBack();
}

// References obtained from Instance before this call are invalid afterwards. Pickers that were not
// opened are null, which delete accepts.
void DestroyPickers()
{
    delete ThePartner;
    delete TheStaff;
    delete TheGoods;
    ThePartner = nullptr;
    TheStaff = nullptr;
    TheGoods = nullptr;
}
