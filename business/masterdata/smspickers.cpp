/*
 * Offers four small pickers for text messages: a stored template, partner phones by category, a
 * date with time, and a reminder cycle. The first two are dialogs that leave the result in Chosen;
 * the other two are popups that write their text straight into Target. In the phone picker the
 * tree, the grid and Chosen work together: LoadPartners and Search fill the grid and take the
 * ticks from Chosen, while CheckClicked and NodeCascaded change Chosen, and m_cascading keeps
 * check marks set by code from being treated as clicks.
 */
#include "smspickers.h"

#include "categorytree.h"
#include "dataunit.h"
#include "dialogexec.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "myxml.h"
#include "popupplace.h"
#include "qorctrls.h"
#include "qordatetime.h"
#include "qorexgrid.h"
#include "smstext.h"
#include "sqlquote.h"
#include "windowdrag.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWindow>

namespace {
const QString kPartnerTable = QStringLiteral("RY_GYS");

// Gives the node and everything below it an unticked check box. The changes make the tree emit
// itemChanged, so the caller sets m_cascading first.
void setCheckable(QTreeWidgetItem *n)
{
    n->setFlags(n->flags() | Qt::ItemIsUserCheckable);
    n->setCheckState(0, Qt::Unchecked);
    for (int i = 0; i < n->childCount(); ++i)
        setCheckable(n->child(i));
}

void setSubtreeState(QTreeWidgetItem *n, Qt::CheckState s)
{
    for (int i = 0; i < n->childCount(); ++i) {
        n->child(i)->setCheckState(0, s);
        setSubtreeState(n->child(i), s);
    }
}
} // namespace

// ---- templates ----

TSeleCYDXForm::TSeleCYDXForm(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("选择常用短信"));
    Drag = new TWindowDrag(this);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(1, 1, 1, 1);
    HeaderPanel = new QWidget(this);
    auto *h = new QHBoxLayout(HeaderPanel);
    TitleLabel = new QLabel(QStringLiteral("常用短信"), HeaderPanel);
    ButtonClose = new QPushButton(QStringLiteral("×"), HeaderPanel);
    h->addWidget(TitleLabel, 1);
    h->addWidget(ButtonClose);
    HeaderPanel->setFocusPolicy(Qt::StrongFocus);
    lay->addWidget(HeaderPanel);
    GridPanel = new QWidget(this);
    auto *gl = new QVBoxLayout(GridPanel);
    QorExGrid1 = new TQorExGrid(GridPanel);
    QorExGrid1->SetupColumns({"XH", "XMMC", "VAL", "SC"}, {"序号", "标题", "内容", "删除"}, {40, 120, 300, 40},
                             {1, 1, 1, 1}, {1, 1, 1, 1});
    // The row's database id travels in a hidden last column, where the delete reads it.
    // GridSelectCell goes by column numbers, and a column added at the end does not shift them.
    QorExGrid1->EnsureColumn(QStringLiteral("ID"), QorExGrid1->ColCount());
    QorExGrid1->HideColumnByName(QStringLiteral("ID"));
    QorExGrid1->SaveColumnRatios();
    gl->addWidget(QorExGrid1);
    lay->addWidget(GridPanel, 1);
    ButtonOk = new QPushButton(QStringLiteral("确定"), this);
    lay->addWidget(ButtonOk, 0, Qt::AlignRight);
    resize(560, 360);
    for (QWidget *w : {HeaderPanel, GridPanel, static_cast<QWidget *>(TitleLabel)})
        w->installEventFilter(this);
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) { GridSelectCell(c, r, can); };
    connect(ButtonOk, &QPushButton::clicked, this, [this] {
        HeaderPanel->setFocus();
        accept();
    });
    connect(ButtonClose, &QPushButton::clicked, this, [this] {
        HeaderPanel->setFocus();
        reject();
    });
}

bool TSeleCYDXForm::Execute()
{
    return Dialogs::execDialog(this) == QDialog::Accepted;
}

void TSeleCYDXForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    QorExGrid1->InitOptions(false);
}

// A click does the work here: title or text picks the template and closes the dialog, the delete
// column asks and then removes the row.
void TSeleCYDXForm::GridSelectCell(int ACol, int ARow, bool &CanSelect)
{
    if (ARow > QorExGrid1->LineCount) {
        CanSelect = false;
        return;
    }
    if (ACol == 1 || ACol == 2) { // 标题, 内容
        Chosen = QorExGrid1->GetCell(QStringLiteral("VAL"), ARow);
        HeaderPanel->setFocus();
        accept();
        return;
    }
    if (ACol != 3) // 删除
        return;
    CanSelect = false;
    QorExGrid1->SetRow(ARow);
    if (Dialogs::messageBox(
            QStringLiteral("确定要删除常用短信【%1】吗?").arg(QorExGrid1->GetCell(QStringLiteral("XMMC"), ARow)),
            QStringLiteral("消息"), Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    // The row leaves the grid after the database has dropped it; on failure it stays listed.
    if (DataForm->ExecSql(QStringLiteral("DELETE ML_SMS WHERE ID=%1")
                              .arg(Sql::numText(QorExGrid1->GetCell(QStringLiteral("ID"), ARow)))))
        QorExGrid1->RemoveRow(ARow);
}

bool TSeleCYDXForm::eventFilter(QObject *o, QEvent *e)
{
    // The borderless window is dragged by its panels.
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        Drag->Arm(static_cast<QMouseEvent *>(e)->globalPosition().toPoint());
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// ---- partner phones ----

TSeleWldwDHForm::TSeleWldwDHForm(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("选择往来单位电话"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(1, 1, 1, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("  选择手机号码"), this), 1);
    QorLabeledEdit1 = new QLineEdit(this);
    QorLabeledEdit1->setPlaceholderText(QStringLiteral("输入单位名称、手机号码关键字搜索"));
    ButtonSearch = new QPushButton(QStringLiteral("搜索"), this);
    ButtonDone = new QPushButton(QStringLiteral("完成选择"), this);
    ButtonClose = new QPushButton(QStringLiteral("×"), this);
    for (QWidget *w : {static_cast<QWidget *>(QorLabeledEdit1), static_cast<QWidget *>(ButtonSearch),
                       static_cast<QWidget *>(ButtonDone), static_cast<QWidget *>(ButtonClose)})
        top->addWidget(w);
    lay->addLayout(top);
    auto *split = new QSplitter(this);
    QorTreeView1 = new TQorTreeCheck(split);
    QorExGrid1 = new TQorExGrid(split);
    split->setStretchFactor(1, 1);
    lay->addWidget(split, 1);
    QorExGrid1->SetupColumns({"GridCol0", "XZ", "DWMC", "Phone"}, {"行号", "选择", "单位名称", "手机号码"},
                             {40, 40, 180, 120}, {1, 1, 1, 1}, {1, 0, 1, 1});
    QorExGrid1->EnsureColumn(QStringLiteral("ID"), QorExGrid1->ColCount());
    QorExGrid1->HideColumnByName(QStringLiteral("ID"));
    if (TGridCol *c = QorExGrid1->ColByName(QStringLiteral("XZ")))
        c->SetControlType(ctCheck);
    resize(640, 420);
    // The tree is the categories' shared builder, the root named as this picker shows it.
    Categories = new TCategoryTree(QorTreeView1, TCategoryTree::Members, this);
    Categories->RootCaption = QStringLiteral("往来单位");
    Categories->ListSelected = [this] { LoadPartners(Categories->Selected()); };
    QorExGrid1->OnCheckClick = [this](QObject *) { CheckClicked(QorExGrid1->Row()); };
    // itemChanged fires for the user's click and for setCheckState in code alike; the flag lets
    // just the click cascade.
    connect(QorTreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *n, int) {
        if (!m_cascading)
            NodeCascaded(n);
    });
    connect(ButtonSearch, &QPushButton::clicked, this, &TSeleWldwDHForm::Search);
    connect(QorLabeledEdit1, &QLineEdit::returnPressed, this, &TSeleWldwDHForm::Search);
    connect(ButtonDone, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    QorTreeView1->installEventFilter(this);
    QorExGrid1->installEventFilter(this);
}

void TSeleWldwDHForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Each showing starts with nothing chosen, so the caller has to read Chosen before showing the
    // dialog again.
    Chosen.Clear();
    if (!m_optionsSet) {
        QorExGrid1->InitOptions(false);
        m_optionsSet = true;
    }
    QorExGrid1->show();
    LoadCategories();
}

void TSeleWldwDHForm::LoadCategories()
{
    // The tree is rebuilt and given its check boxes under the flag. Without it the changed nodes
    // would run NodeCascaded, and with it a query each time.
    m_cascading = true;
    Categories->Load(0);
    if (QorTreeView1->topLevelItemCount() > 0)
        setCheckable(QorTreeView1->topLevelItem(0));
    m_cascading = false;
    LoadPartners(Categories->Selected());
}

void TSeleWldwDHForm::LoadPartners(int Category)
{
    if (Category == 0)
        return FillPartners(QStringLiteral("SELECT ID,DWMC,Phone FROM %1 WHERE IsMJ=1 AND Stop=0").arg(kPartnerTable),
                            true);
    // A category's JGBM is the prefix of those below it: for 0102 the pattern 0102% also finds
    // 010203, so partners of subcategories are listed too.
    FillPartners(QStringLiteral("SELECT ID,DWMC,Phone FROM %1 WHERE JGBM LIKE (SELECT JGBM FROM %1 WHERE ID=%2)+'%' "
                                "AND IsMJ=1 AND Stop=0")
                     .arg(kPartnerTable, Sql::num(Category)),
                 true);
}

void TSeleWldwDHForm::FillPartners(const QString &SQL, bool Clear)
{
    // A failed query returns before anything is cleared, so the grid keeps its rows.
    TMyXML doc;
    if (!QueryToDocument(doc, 1, SQL, false) || doc.Error)
        return;
    const int n = doc.RecordCount();
    if (Clear) {
        QorExGrid1->ClearRows();
        // One row more than the records, for the titles, and at least 50: 10 records give 50 rows,
        // 120 give 121.
        QorExGrid1->SetRowCount(std::max(50, n + 1));
    }
    QorExGrid1->SetLineCount(n);
    for (int i = 0; i < n; ++i) {
        const QString id = doc.GetStr(i, QStringLiteral("ID"), {});
        QorExGrid1->SetCell(QStringLiteral("ID"), i + 1, id);
        QorExGrid1->SetCell(QStringLiteral("DWMC"), i + 1, doc.GetStr(i, QStringLiteral("DWMC"), {}));
        QorExGrid1->SetCell(QStringLiteral("Phone"), i + 1, doc.GetStr(i, QStringLiteral("Phone"), {}));
        // The tick is taken from Chosen, so partners picked earlier are marked again after a
        // change of category or a search.
        QorExGrid1->SetCell(QStringLiteral("XZ"), i + 1, Chosen.HasNameText(id));
    }
    if (Clear && n > 0)
        QorExGrid1->SetRow(1);
    // An empty grid is disabled, which also keeps the Right key in the tree (see eventFilter).
    QorExGrid1->setEnabled(n > 0);
}

void TSeleWldwDHForm::Search()
{
    // An empty text goes back to the selected category; a keyword searches across the categories.
    const QString text = QorLabeledEdit1->text().trimmed();
    if (text.isEmpty())
        return LoadPartners(Categories->Selected());
    const QString k = Sql::like(text);
    // Table and keyword go in with one arg call, so a marker inside the keyword is not replaced.
    // '%%2%' becomes the keyword between two percent signs.
    FillPartners(QStringLiteral("SELECT ID,DWMC,Phone FROM %1 WHERE IsMJ=1 AND Stop=0 AND (DWMC LIKE '%%2%' OR "
                                "Phone LIKE '%%2%' OR PY LIKE '%%2%')")
                     .arg(kPartnerTable, k),
                 true);
}

void TSeleWldwDHForm::CheckClicked(int Row)
{
    const QString id = QorExGrid1->GetCell(QStringLiteral("ID"), Row);
    if (id.isEmpty())
        return;
    if (QorExGrid1->GetCell(QStringLiteral("XZ"), Row) == QLatin1String("1"))
        Chosen.Put(id, QorExGrid1->GetCell(QStringLiteral("Phone"), Row), false);
    else
        Chosen.Remove(id, false);
    // A node with children is left alone; a leaf takes its state from the rows. The flag is held
    // because setCheckState would otherwise start NodeCascaded, which overwrites the ticks of the
    // rows with one mark.
    QTreeWidgetItem *node = QorTreeView1->currentItem();
    if (node && node->childCount() == 0) {
        m_cascading = true;
        const int s = CategoryState();
        node->setCheckState(0, s == 2 ? Qt::Checked : s == 3 ? Qt::PartiallyChecked : Qt::Unchecked);
        m_cascading = false;
    }
}

// Answers 1 when no row is ticked, 2 when there are ticked rows and no unticked one, 3 when both
// occur. Empty cells count as neither: 1, 1, 0 gives 3, while 1 and an empty cell give 2.
int TSeleWldwDHForm::CategoryState() const
{
    bool on = false, off = false;
    for (int r = 1; r <= QorExGrid1->LineCount; ++r) {
        const QString v = QorExGrid1->GetCell(QStringLiteral("XZ"), r);
        if (v.isEmpty())
            continue;
        (v == QLatin1String("1") ? on : off) = true;
    }
    return !on ? 1 : !off ? 2 : 3;
}

// Applies a node's tick to the nodes below it, to the rows in the grid and to Chosen. The grid
// need not show what the node covers, so the partners for Chosen come from a query of their own. A
// partly ticked node counts as off.
void TSeleWldwDHForm::NodeCascaded(QTreeWidgetItem *Node)
{
    m_cascading = true;
    setSubtreeState(Node, Node->checkState(0));
    m_cascading = false;
    const bool on = Node->checkState(0) == Qt::Checked;
    const QString mark = on ? QStringLiteral("1") : QString();
    for (int r = 1; r <= QorExGrid1->LineCount; ++r)
        QorExGrid1->SetCell(QStringLiteral("XZ"), r, mark);
    const int id = TCategoryTree::NodeData(Node).Id;
    // An id below 1 drops the category filter. Partners with an empty or NULL Phone are left out,
    // as Chosen collects phones.
    const QString sql =
        id < 1 ? QStringLiteral("SELECT ID,Phone FROM %1 WHERE ISNULL(Phone,'')<>'' AND IsMJ=1 AND Stop=0")
                     .arg(kPartnerTable)
               : QStringLiteral("SELECT ID,Phone FROM %1 WHERE ISNULL(Phone,'')<>'' AND JGBM LIKE (SELECT JGBM FROM %1 "
                                "WHERE ID=%2)+'%' AND IsMJ=1 AND Stop=0")
                     .arg(kPartnerTable, Sql::num(id));
    const auto x = QueryToXml(sql);
    if (x->Error)
        return;
    for (int i = 0; i < x->RecordCount(); ++i) {
        const QString pid = x->GetStr(i, QStringLiteral("ID"), {});
        if (on)
            Chosen.Put(pid, x->GetStr(i, QStringLiteral("Phone"), {}), false);
        else
            Chosen.Remove(pid, false);
    }
}

bool TSeleWldwDHForm::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        QTreeWidgetItem *n = QorTreeView1->currentItem();
        // Right moves to the grid from a leaf or an already open node; on a closed one the key
        // stays with the tree, which opens it. A grid without rows is disabled and takes no focus,
        // so that is tested too.
        if (o == QorTreeView1 && key == Qt::Key_Right && n && (n->childCount() == 0 || n->isExpanded()) &&
            QorExGrid1->isEnabled()) {
            QorExGrid1->setFocus();
            return true;
        }
        if (o == QorExGrid1 && key == Qt::Key_Left) {
            QorTreeView1->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// ---- date and time ----

TSeleDateTimeForm::TSeleDateTimeForm(QWidget *parent) : QWidget(parent, Qt::Popup)
{
    setWindowTitle(QStringLiteral("选择日期时间"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(1, 1, 1, 1);
    QORDateTime1 = new TQORDateTime(this);
    ButtonOk = new QPushButton(QStringLiteral("确定"), this);
    ButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    lay->addWidget(QORDateTime1);
    lay->addWidget(ButtonOk);
    lay->addWidget(ButtonCancel);
    connect(ButtonOk, &QPushButton::clicked, this, &TSeleDateTimeForm::OkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QWidget::close);
}

void TSeleDateTimeForm::ShowAt(const QPoint &P)
{
    adjustSize();
    // P is the point under the target: the target stands above it
    const int targetH = Target ? Target->height() : 0;
    // With P.y at 230 and a target 30 high, the rectangle starts at 200. Without a target it
    // shrinks to a width of 1 and no height at P.
    PopupPlace::placeBeside(this, QRect(P.x(), P.y() - targetH, Target ? Target->width() : 1, targetH));
    show();
}

void TSeleDateTimeForm::OkClick()
{
    // The popup closes with or without a target; Cancel closes it too and leaves the target's text
    // as it was.
    if (Target)
        Target->setText(QORDateTime1->DateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    close();
}

// ---- reminder cycle ----

TSelectZQForm::TSelectZQForm(QWidget *parent) : QWidget(parent, Qt::Popup)
{
    setWindowTitle(QStringLiteral("选择提醒周期"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(1, 1, 1, 1);
    ButtonDone = new QPushButton(QStringLiteral("完成"), this);
    MsgComboBox1 = new QComboBox(this);
    MsgComboBox1->addItems(CycleItems());
    MsgComboBox2 = new QComboBox(this);
    MsgComboBox2->hide();
    MsgComboBox3 = new QComboBox(this);
    MsgComboBox3->setEditable(true);
    MsgComboBox3->addItems(HourItems());
    // addItems selects the first hour by itself, so the selection is taken off before the default
    // text goes in. The box is editable, and DoneClick reads its text, not its index.
    MsgComboBox3->setCurrentIndex(-1);
    MsgComboBox3->setEditText(QStringLiteral("20点"));
    for (QWidget *w : {static_cast<QWidget *>(ButtonDone), static_cast<QWidget *>(MsgComboBox1),
                       static_cast<QWidget *>(MsgComboBox2), static_cast<QWidget *>(MsgComboBox3)})
        lay->addWidget(w);
    // Connected after the first fill, so that filling the box does not call the handler.
    connect(MsgComboBox1, &QComboBox::currentIndexChanged, this, &TSelectZQForm::MsgComboBox1Change);
    connect(ButtonDone, &QPushButton::clicked, this, &TSelectZQForm::DoneClick);
}

// Rebuilds the day list for the chosen cycle. A cycle without days hides the box, and DoneClick
// takes a hidden box as no day.
void TSelectZQForm::MsgComboBox1Change()
{
    const QStringList days = DayItems(MsgComboBox1->currentText());
    const QSignalBlocker block(MsgComboBox2);
    MsgComboBox2->clear();
    if (days.isEmpty()) {
        MsgComboBox2->hide();
    } else {
        MsgComboBox2->addItems(days);
        MsgComboBox2->setCurrentIndex(0);
        MsgComboBox2->show();
    }
    adjustSize();
}

void TSelectZQForm::Execute(const QString &Text, QLineEdit *ATarget)
{
    Target = ATarget;
    TCycleText c;
    // Text that cannot be parsed leaves the boxes as they were.
    if (ParseCycleText(Text, c)) {
        {
            // The signal is blocked and the handler called by hand below: it runs exactly once,
            // even if the index does not change, and the day list exists before the day is looked
            // up in it.
            const QSignalBlocker block(MsgComboBox1);
            MsgComboBox1->setCurrentIndex(int(CycleItems().indexOf(c.Cycle)));
        }
        MsgComboBox1Change();
        if (!c.Day.isEmpty())
            MsgComboBox2->setCurrentIndex(MsgComboBox2->findText(c.Day));
        MsgComboBox3->setCurrentIndex(MsgComboBox3->findText(c.Hour));
    }
    adjustSize();
    if (Target)
        PopupPlace::placeBeside(this, QRect(Target->mapToGlobal(QPoint(-2, 0)), Target->size()));
    show();
}

void TSelectZQForm::DoneClick()
{
    // isHidden asks about the box itself, not whether the popup is on screen, so it matches what
    // MsgComboBox1Change decided.
    TCycleText c{MsgComboBox1->currentText(), MsgComboBox2->isHidden() ? QString() : MsgComboBox2->currentText(),
                 MsgComboBox3->currentText()};
    if (Target)
        Target->setText(CycleText(c));
    close();
}
