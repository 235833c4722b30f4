// The stock-take's scope page: branch, counter and cut-off date, the category check tree and the
// goods check list, and the save that makes or adjusts the stock-take (LX=76).
#include "clock.h"
#include "dataunit.h"
#include "dialogs.h"
#include "docpacket.h"
#include "excomctrls.h"
#include "hppcsteps.h"
#include "hppcunit.h"
#include "httpcomm.h"
#include "myxml.h"
#include "pickers.h"
#include "pubfunutil.h"
#include "pubvaredits.h"
#include "qorctrls.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorlistid.h"
#include "rights.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradesql.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QString kScopeMsg = QStringLiteral("消息");

// The drop-down of a header edit from a look-up: items Field with their ids, shown without focus.
void fillLookup(TQorFindEdit *Edit, const QString &Sql, const QString &Field)
{
    // If the query fails the edit keeps the items and the Tag it had, because the method returns
    // before touching either.
    const std::unique_ptr<TMyXML> doc = QueryToXml(Sql);
    if (doc->Error)
        return;
    for (int i = 0; i < doc->RecordCount(); ++i)
        Edit->AddItemData(doc->GetStr(i, Field, {}), doc->GetInt(i, QStringLiteral("ID"), 0));
    Edit->ShowList(false);
    // Offering a list is not choosing from it. The Tag stays 0 until SeleItemEvent takes an item,
    // so a typed text never passes for a picked one.
    Edit->SetTag(0);
}
} // namespace

// Lays out the page and then connects it. The tree, the goods list and the header edits must all
// exist before the handlers are set, since these pass focus and data from one to another;
// wireHeaderEdits therefore comes last.
void THPPCForm::buildScopePage()
{
    auto *v = new QVBoxLayout(TabSheet2);
    auto *bar = new QHBoxLayout;
    SpeedButtonPOST = new QPushButton(QStringLiteral("保存"), TabSheet2);
    SpeedButtonPOST->setObjectName(QStringLiteral("SpeedButtonPOST"));
    bsSkinSpeedButtonCancel = new QPushButton(QStringLiteral("取消"), TabSheet2);
    bsSkinSpeedButtonCancel->setObjectName(QStringLiteral("bsSkinSpeedButtonCancel"));
    for (QPushButton *b : {SpeedButtonPOST, bsSkinSpeedButtonCancel}) {
        // In a dialog an auto-default button is pressed by Enter, and here Enter is used to move
        // between the fields.
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    bar->addWidget(new QLabel(QStringLiteral("截止日期"), TabSheet2));
    QorDatePickerNewPC = new TQorDatePicker(TabSheet2);
    QorDatePickerNewPC->setObjectName(QStringLiteral("QorDatePickerNewPC"));
    QorDatePickerNewPC->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    bar->addWidget(QorDatePickerNewPC);
    QorLabeledWLDW = new TQorFindEdit(TabSheet2);
    QorLabeledWLDW->setObjectName(QStringLiteral("QorLabeledWLDW"));
    QorLabeledWLDW->EditLabel()->setText(QStringLiteral("分店"));
    QorLabeledWLDW->SetIsRightButton(true);
    bar->addWidget(QorLabeledWLDW);
    QorLabeledYWY = new TQorFindEdit(TabSheet2);
    QorLabeledYWY->setObjectName(QStringLiteral("QorLabeledYWY"));
    QorLabeledYWY->EditLabel()->setText(QStringLiteral("盘存人"));
    QorLabeledYWY->SetIsRightButton(true);
    bar->addWidget(QorLabeledYWY);
    bar->addStretch(1);
    v->addLayout(bar);
    auto *split = new QSplitter(TabSheet2);
    QorTreeCheck1 = new TQorTreeCheck(split);
    QorTreeCheck1->setObjectName(QStringLiteral("QorTreeCheck1"));
    QorTreeCheck1->setHeaderHidden(true);
    QorTreeCheck1->setMinimumWidth(216);
    QorExGrid2 = new TQorExGrid(split);
    QorExGrid2->setObjectName(QStringLiteral("QorExGrid2"));
    // Only the goods list, at index 1, takes the extra width when the window grows; the tree
    // starts at its minimum of 216.
    split->setStretchFactor(1, 1);
    split->setSizes({216, 800});
    v->addWidget(split, 1);
    QorExGrid2->SetupColumns({"HH", "XZ", "TM", "MC", "GG", "DW"},
                             {QStringLiteral("行号"), QStringLiteral("选择"), QStringLiteral("代码"),
                              QStringLiteral("品名"), QStringLiteral("规格型号"), QStringLiteral("单位")},
                             {48, 40, 120, 160, 140, 50}, std::vector<int>(6, 1), {1, 0, 1, 1, 1, 1});
    // The hidden ID ties a visible row to its entry in ChosenGoods. Both the tick handler and the
    // tree cascade find the goods through it.
    QorExGrid2->EnsureColumn(QStringLiteral("ID"), QorExGrid2->ColCount());
    QorExGrid2->HideColumnByName(QStringLiteral("ID"));
    if (TGridCol *c = QorExGrid2->ColByName(QStringLiteral("XZ")))
        c->SetControlType(ctCheck);
    QorExGrid2->CheckInputCol = QorExGrid2->ColIndexOfName(QStringLiteral("GG"));
    QorExGrid2->SetRowCount(50);

    connect(SpeedButtonPOST, &QPushButton::clicked, this, &THPPCForm::SpeedButtonPOSTClick);
    connect(bsSkinSpeedButtonCancel, &QPushButton::clicked, this, [this] { PageControl->setCurrentIndex(0); });
    // Qt reports a null item when no node is current any more, for example when the tree is
    // emptied. The goods list is then left as it is.
    connect(QorTreeCheck1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *n) {
        if (n)
            LoadCategoryGoods(NodeSel(n));
    });
    QorTreeCheck1->OnCascadeComplete = [this](QTreeWidgetItem *n) { TreeCascadeComplete(n); };
    QorExGrid2->OnCheckClick = [this](QObject *) { QorExGrid2CheckClick(QorExGrid2->Row()); };
    wireHeaderEdits();
}

// Both edits follow one pattern: typing drops the id and offers matches, picking an item sets the
// id again. Text and Tag therefore belong together, and the Tag is 0 while the text is only typed.
void THPPCForm::wireHeaderEdits()
{
    QorLabeledWLDW->TextChange = [this](QObject *, const QString &Text, qint32) {
        const QString t = Text.trimmed();
        // The id goes before the text is looked at, so emptying the edit also drops the branch.
        if (QorLabeledWLDW->Tag() != 0)
            QorLabeledWLDW->SetTag(0);
        QorLabeledWLDW->ClearItems();
        if (t.isEmpty())
            return;
        // For the text "ab" the pattern becomes '%ab%', tried on PY and on MC. DIFFERENCE rates
        // how alike two texts sound, from 0 to 4, so the closest come first. The text is escaped
        // twice in different ways because a LIKE pattern has wildcards of its own and the plain
        // literal has none.
        fillLookup(QorLabeledWLDW,
                   QStringLiteral("SELECT TOP 20 ID,MC FROM ML_CK WHERE Stop=0 AND IsMJ=1 AND (PY LIKE '%%1%' OR MC "
                                  "LIKE '%%1%') ORDER BY DIFFERENCE('%2',PY) DESC")
                       .arg(Sql::like(t), Sql::esc(t)),
                   QStringLiteral("MC"));
    };
    QorLabeledYWY->TextChange = [this](QObject *, const QString &Text, qint32) {
        QorLabeledYWY->SetTag(0);
        QorLabeledYWY->ClearItems();
        const QString t = Text.trimmed();
        if (!t.isEmpty())
            fillLookup(QorLabeledYWY, TradeSql::StaffLookup(t), QStringLiteral("XM"));
    };
    for (TQorFindEdit *e : {QorLabeledWLDW, QorLabeledYWY}) {
        e->SeleItemEvent = [e](QObject *, const QString &t, qint32 id) { TradeEdits::TakeItem(e, t, id); };
        e->OnClickOut = [e](QObject *) { e->ListBox()->hide(); };
    }
    // The button offers branches without any typed text. It shows the list with true, where the
    // look-up while typing passes false so that the cursor stays in the edit.
    QorLabeledWLDW->ButtonClick = [this](QObject *) {
        PubVar::FillWarehouseEdit(QorLabeledWLDW, false);
        QorLabeledWLDW->ShowList(true);
    };
    QorLabeledYWY->ButtonClick = [this](QObject *) { TradeEdits::OpenStaffPicker(QorLabeledYWY); };
    // While the list is open only Escape is handled here. With it closed, the arrows leave the
    // edit only at its ends: in a text of three characters Right goes to the tree from position 3,
    // but from position 2 it just moves the cursor.
    QorLabeledYWY->OnKeyDown = [this](QObject *, int &Key, Qt::KeyboardModifiers) {
        const bool open = QorLabeledYWY->ListVisible();
        if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && !open)
            QorTreeCheck1->setFocus();
        else if (Key == Qt::Key_Escape && open)
            QorLabeledYWY->ListBox()->hide();
        else if ((Key == Qt::Key_Left || Key == Qt::Key_Up) && !open && QorLabeledYWY->cursorPosition() == 0)
            QorLabeledWLDW->setFocus();
        else if (Key == Qt::Key_Right && !open && QorLabeledYWY->cursorPosition() == QorLabeledYWY->text().size())
            QorTreeCheck1->setFocus();
        else if (Key == Qt::Key_Down && !open)
            TradeEdits::OpenStaffPicker(QorLabeledYWY);
    };
}

int THPPCForm::selectedNode() const
{
    return NodeSel(QorTreeCheck1->currentItem());
}

// Gives 0 when a name was typed but no item picked. The goods queries use this value as their
// branch filter.
int THPPCForm::branchId() const
{
    return QorLabeledWLDW->Tag();
}

// True starts an empty stock-take with the default branch and today's date. False leaves the
// values alone and locks branch, counter and date, so an existing stock-take can change only its
// goods and categories here.
void THPPCForm::SetScopeMode(bool New)
{
    NewScope = New;
    if (New) {
        ChosenGoods->ClearAll();
        // Without the suppression, setting the name would run TextChange, which drops the id and
        // opens a list. The Tag is set after the text for the same reason: the id has to be the
        // last word.
        QorLabeledWLDW->SuppressChange = true;
        QorLabeledWLDW->setText(DataForm ? DataForm->DefaultWarehouseName : QString());
        QorLabeledWLDW->SuppressChange = false;
        QorLabeledWLDW->SetTag(DataForm ? DataForm->DefaultWarehouseId : 0);
        QorDatePickerNewPC->setDate(Clock::now().date());
        // An empty DocNo is the sign for SpeedButtonPOSTClick to form a number. A number that is
        // still there is sent again and adjusts that stock-take.
        DocNo.clear();
        SpeedButtonPOST->setText(QStringLiteral("保存"));
        bsSkinSpeedButtonCancel->setText(QStringLiteral("取消"));
    }
    for (QWidget *w : {static_cast<QWidget *>(QorLabeledWLDW), static_cast<QWidget *>(QorLabeledYWY),
                       static_cast<QWidget *>(QorDatePickerNewPC)})
        w->setEnabled(New);
}

// Rebuilds the tree under one root, puts back the stored ticks of an existing stock-take and shows
// all goods. If the query fails the old tree stays.
void THPPCForm::LoadCategoryTree()
{
    const std::unique_ptr<TMyXML> doc =
        QueryToXml(QStringLiteral("SELECT ID,PID,MC FROM ML_ZCA WHERE Stop=0 AND IsMJ=0 ORDER BY JGBM"));
    if (doc->Error)
        return;
    // Emptying the tree and setting the current node would each call the goods loader through
    // currentItemChanged. The signals stay blocked until the method returns, and the list is
    // loaded once at its end.
    const QSignalBlocker block(QorTreeCheck1);
    QorTreeCheck1->clear();
    QTreeWidgetItem *root = QorTreeCheck1->AddStateNode(nullptr, QStringLiteral("全部类别"), 0);
    // Each node keeps its parent's id and its own. The root has id 0, which the goods queries take
    // as "no category filter".
    root->setData(0, Qt::UserRole + 1, QVariantList{-1, 0});
    // The map starts with the root under 0, so categories with PID 0 hang on it. Example: row ID 5
    // with PID 0 goes below the root, then row ID 12 with PID 5 below node 5. Sorting by JGBM
    // helps here, as a code sorts ahead of the longer codes that begin with it.
    QHash<int, QTreeWidgetItem *> nodes{{0, root}};
    for (int i = 0; i < doc->RecordCount(); ++i) {
        const int id = doc->GetInt(i, QStringLiteral("ID"), 0), pid = doc->GetInt(i, QStringLiteral("PID"), 0);
        // a category whose parent is not in the tree (yet) is left out
        QTreeWidgetItem *parent = nodes.value(pid);
        // An ID that comes twice keeps its first node.
        if (!parent || nodes.contains(id))
            continue;
        QTreeWidgetItem *n = QorTreeCheck1->AddStateNode(parent, doc->GetStr(i, QStringLiteral("MC"), {}), id);
        n->setData(0, Qt::UserRole + 1, QVariantList{pid, id});
        nodes.insert(id, n);
    }
    // The ticks can be put back only now, when all nodes exist. A new stock-take has nothing
    // stored yet.
    if (!NewScope)
        HPPCSteps::RestoreCategoryChecks(
            QorTreeCheck1,
            DataForm->QueryScalar(QStringLiteral("SELECT ML_ML FROM ZC_PC_ML WHERE DJID='%1'").arg(Sql::esc(DocNo))));
    QorTreeCheck1->setCurrentItem(root);
    root->setExpanded(true);
    LoadCategoryGoods(0);
}

// Shows the goods of one category, or all for 0, limited to the chosen branch. The ticks come from
// ChosenGoods and not from the old rows, so choices last while the user moves through the tree. A
// failed query leaves the old list in place.
void THPPCForm::LoadCategoryGoods(int CategoryId)
{
    TMyXML doc;
    if (!QueryToDocument(doc, 1, HPPCSteps::CategoryGoodsSql(CategoryId, branchId()), false) || doc.Error)
        return;
    TQorExGrid *g = QorExGrid2;
    const int n = doc.RecordCount();
    g->ClearRows();
    // Lines begin at row 1, so n goods need n + 1 rows: 60 goods give 61 rows, 10 goods still give
    // 50.
    g->SetRowCount(std::max(50, n + 1));
    g->SetLineCount(0);
    for (int i = 0; i < n; ++i) {
        const int r = i + 1;
        g->SetLineCount(r);
        for (const char *f : {"ID", "TM", "MC", "GG", "DW"})
            g->SetCell(QLatin1String(f), r, doc.GetStr(i, QLatin1String(f), QString()));
        g->SetCell(QStringLiteral("XZ"), r, ChosenGoods->HasIDText(g->GetCell(QStringLiteral("ID"), r)));
    }
    g->viewport()->update();
    g->SetRow(1);
    // With no goods the list is disabled, so its blank rows cannot be ticked.
    g->setEnabled(n > 0);
}

// Carries one tick from the list into ChosenGoods and then sets the mark of the current category
// to match. The blank rows below the last line are ignored.
void THPPCForm::QorExGrid2CheckClick(int Row)
{
    TQorExGrid *g = QorExGrid2;
    if (!g->IsDataLine(Row))
        return;
    ChosenGoods->SetID(g->GetCell(QStringLiteral("ID"), Row), g->GetCell(QStringLiteral("XZ"), Row));
    QTreeWidgetItem *node = QorTreeCheck1->currentItem();
    // Only a node without children is updated, because its list holds just its own goods. The list
    // of a higher node mixes several categories and says nothing about a single one.
    if (node && node->childCount() == 0)
        QorTreeCheck1->SetNodeState(node, HPPCSteps::GoodsCheckState(g));
    MarkScopeChanged();
}

// A tick in the tree stands for all goods below that node, including those not in the list at the
// moment. Their ids are read from the database, set in ChosenGoods, and the visible rows are then
// marked from there.
void THPPCForm::TreeCascadeComplete(QTreeWidgetItem *Node)
{
    // Only state 2, fully checked, selects the goods; any other state takes them out.
    const QString state = TQorTreeCheck::NodeState(Node) == 2 ? QStringLiteral("1") : QString();
    const int id = NodeSel(Node);
    QStringList ids;
    // The ids may be parted by commas or line ends: "12,15\r\n18" gives 12, 15 and 18, and the
    // empty piece between CR and LF is dropped.
    auto take = [&ids](const QString &Sql) {
        const QString list = GetRecList(Sql);
        ids << list.split(QRegularExpression(QStringLiteral("[,\\r\\n]")), Qt::SkipEmptyParts);
    };
    // The root is no category in the table, so it has no JGBM to search by. Its goods are those of
    // each top category plus the loose ones that belong to none.
    if (id < 1) {
        for (int i = 0; i < Node->childCount(); ++i)
            take(HPPCSteps::CategoryIdsSql(NodeSel(Node->child(i)), branchId()));
        take(HPPCSteps::LooseIdsSql(branchId()));
    } else {
        take(HPPCSteps::CategoryIdsSql(id, branchId()));
    }
    for (const QString &g : std::as_const(ids))
        ChosenGoods->SetID(g.trimmed(), state == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0"));
    // the list may show goods of other categories (全部类别 or another node): only the goods of
    // the ticked node change their mark
    TQorExGrid *list = QorExGrid2;
    for (int r = 1; r <= list->LineCount; ++r) {
        const QString goods = list->GetCell(QStringLiteral("ID"), r);
        if (!goods.isEmpty())
            list->SetCell(QStringLiteral("XZ"), r, ChosenGoods->HasIDText(goods));
    }
    list->viewport()->update();
    MarkScopeChanged();
}

// A successful save leaves the save button disabled; any later change of the choice enables it
// again through here.
void THPPCForm::MarkScopeChanged()
{
    SpeedButtonPOST->setEnabled(true);
    bsSkinSpeedButtonCancel->setText(QStringLiteral("取消"));
}

// Checks the right, the counter, the goods and the date in turn, then posts. On success the page
// turns into that of an existing stock-take and the first page comes up.
void THPPCForm::SpeedButtonPOSTClick()
{
    if (!HasRight(this, QStringLiteral("保存")))
        return ShowControlTip(SpeedButtonPOST, QStringLiteral("您未获得保存权限"), kScopeMsg);
    // The button is off while the save runs, so a second click cannot post again. The guard turns
    // it on again at every early return; after a save it stays off until the choice changes.
    SpeedButtonPOST->setEnabled(false);
    bool saved = false;
    auto giveBack = qScopeGuard([&] {
        if (!saved)
            SpeedButtonPOST->setEnabled(true);
    });
    if (QorLabeledYWY->text().trimmed().isEmpty())
        return ShowControlTip(QorLabeledYWY, QStringLiteral("请输入盘存人"), kScopeMsg);
    if (ChosenGoods->Count() == 0)
        return ShowControlTip(QorExGrid2, QStringLiteral("请选择盘存的货品"), kScopeMsg);
    DocDate = TextFmt::dateToInt(QorDatePickerNewPC->date());
    if (CheckFirstBizDate(DocDate))
        return;
    if (DocNo.isEmpty())
        DocNo = QStringLiteral("PC%1").arg(DocDate);
    if (!PostNewStockTake())
        return;
    saved = true;
    PGUID = TDataForm::NewGuid();
    bsSkinSpeedButtonCancel->setText(QStringLiteral("返回"));
    SetScopeMode(false);
    PageControl->setCurrentIndex(0);
    Dialogs::messageBox(QStringLiteral("保存成功,点击【输入】进行盘存操作!"), kScopeMsg, Dialogs::IconWarning, this);
}

// Gathers the scope from the page and posts it. DocNo takes the number from the reply only if the
// reply was accepted, so later work uses the server's number and not the one sent.
bool THPPCForm::PostNewStockTake()
{
    HPPCSteps::ScopeHeader h;
    h.DocNo = DocNo;
    // The chosen goods travel as one text of ids, such as "12,15,18", and not as lines of their
    // own.
    h.Goods = ChosenGoods->IDs().join(u',');
    h.Categories = HPPCSteps::CheckedCategories(QorTreeCheck1);
    h.BranchName = QorLabeledWLDW->text();
    h.Branch = QorLabeledWLDW->Tag();
    h.CutOff = DocDate;
    h.Maker = DataForm ? DataForm->UserName : QString();
    h.MakerId = DataForm ? DataForm->UserIdText : QString();
    h.Counter = QorLabeledYWY->text().trimmed();
    h.CounterId = QorLabeledYWY->Tag();
    QString reply, number;
    PostStockTakeNew(0, HPPCSteps::ScopePacket(h), PGUID, reply);
    if (!DocPacket::ReplyAccepted(reply, DocNo, number))
        return false;
    DocNo = number;
    return true;
}
