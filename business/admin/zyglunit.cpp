/*
 * Manages departments and employees, which share the table RY_ZiYuan: IsMJ is 0 for a department
 * and 1 for an employee, and PID names the department above. ShowStep() loads the account
 * bindings, then the department tree, and the selected department fills the grid. Entering one of
 * the grid's button columns starts the action for that row, such as editing, binding, moving or
 * deleting. OUTQY is 0 for active rows, a yyyymmdd date for an employee who leaves and 1 for a
 * stopped department. After a change the tree or grid is either loaded again or patched in place.
 */
#include "zyglunit.h"

#include "bangdingunit.h"
#include "clock.h"
#include "dataunit.h"
#include "dialogexec.h"
#include "httpcomm.h"
#include "inifile.h"
#include "inputunit.h"
#include "jhexcelunit.h"
#include "mainunit.h"
#include "mxqxunit.h"
#include "printtable.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "seletreeunit.h"
#include "shareddialogs.h"
#include "sqlquote.h"
#include "waitunit.h"
#include "zknetconst.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kTable = QStringLiteral("RY_ZiYuan");
const QString kTitle = QStringLiteral("职员管理");
// The button columns are neither printed nor exported.
const QString kNotListed = QStringLiteral("CZMM,SQ,BD,SC,DZ,LZ,GD");
// Grid positions of the button columns, counted from 0 in the SetupColumns() list (HH is 0, SQ is
// 6, GD is 11). QorExGrid1SelectCell() takes cSQ to cGD as one unbroken range, so a column added
// between them must get a number here too.
enum { cSQ = 6, cBD = 7, cSC = 8, cDZ = 9, cLZ = 10, cGD = 11 };
// Tree item data: whether the department is stopped, and in the next role the id of its parent,
// with -1 on the company root.
constexpr int kStoppedRole = Qt::UserRole + 2;
constexpr int kParentRole = Qt::UserRole + 3;

// One input of the edit panel. The column name is the database column, the widget's object name
// and the key in Fields; date marks values stored as yyyymmdd numbers and shown as text.
struct FieldSpec {
    const char *column;
    const char *caption;
    bool date;
};
// This table builds the panel and drives the save. Loading does not use it: OpenEmployee() takes
// XM, Phone and ZW from the grid and the others from its own SELECT, so a new field has to be
// added there as well.
const FieldSpec kFields[] = {{"XM", "姓名", false},       {"XB", "性别", false},         {"CSDate", "公历生日", true},
                             {"WHCD", "文化程序", false}, {"ZY", "专业", false},         {"Phone", "手机", false},
                             {"ZJPhone", "座机", false},  {"SFIP", "身份证号码", false}, {"BYXX", "毕业学校", false},
                             {"HOME", "住址", false},     {"EMAIL", "邮箱", false},      {"QQ", "即时通讯", false},
                             {"ZW", "职务", false},       {"INQY", "履职日期", true},    {"OUTQY", "离职日期", true}};

// Has to name the same columns that kFields marks as dates, since OpenEmployee() decides by it and
// the save decides by the table.
bool isDate(const QString &c)
{
    return c == QLatin1String("CSDate") || c == QLatin1String("INQY") || c == QLatin1String("OUTQY");
}

// 20240305 is split by 10000 and 100 into 2024, 3 and 5 and shown as 2024年03月05日; 0, the value for
// no date, gives an empty text.
QString dateShown(int v)
{
    return v > 0 ? QString::asprintf("%.4d年%.2d月%.2d日", v / 10000, v / 100 % 100, v % 100) : QString();
}

// The digits of a shown date as yyyymmdd; an empty changed date saves today.
int dateValue(const QString &text)
{
    QString digits;
    for (QChar c : text)
        if (c.isDigit())
            digits += c;
    // 2024年03月05日 leaves the digits 20240305. This relies on zero-padded months and days, as
    // dateShown() writes them.
    return digits.isEmpty() ? DateToInt(QDate::currentDate()) : digits.toInt();
}
} // namespace

// Levels other than 1 and 2 have no name. OpenBindDialog() compares the grid cell with the text
// 管理员, so a changed wording has to be changed there too.
QString TZYGLForm::RightsLevelName(int Level)
{
    return Level == 1 ? QStringLiteral("操作员") : Level == 2 ? QStringLiteral("管理员") : QString();
}

TZYGLForm::TZYGLForm(QWidget *parent) : TQORJCForm(parent)
{
    setObjectName(QStringLiteral("ZYGLForm"));
    setWindowTitle(kTitle);
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    Label1 = new QLabel(kTitle, this);
    Label1->installEventFilter(this);
    top->addWidget(Label1);
    top->addStretch();
    ThinkEditFind = new QLineEdit(this);
    ThinkEditFind->setPlaceholderText(QStringLiteral("输入职员姓名、电话、职员号等关键字"));
    // the whole hint shows; the bar's stretch gives up the room
    ThinkEditFind->setMinimumWidth(ThinkEditFind->fontMetrics().horizontalAdvance(ThinkEditFind->placeholderText()) +
                                   16);
    bsSkinSpeedButton4 = new QPushButton(QStringLiteral("新增职员"), this);
    bsSkinSpeedButton1 = new QPushButton(QStringLiteral("新增部门"), this);
    bsSkinSpeedButton6 = new QPushButton(QStringLiteral("显示离职员工"), this);
    bsSkinSpeedButton2 = new QPushButton(QStringLiteral("打印(&P)"), this);
    bsSkinSpeedButton3 = new QPushButton(QStringLiteral("预览(&V)"), this);
    bsSkinSpeedButton5 = new QPushButton(QStringLiteral("导出"), this);
    for (QWidget *w :
         std::initializer_list<QWidget *>{ThinkEditFind, bsSkinSpeedButton2, bsSkinSpeedButton3, bsSkinSpeedButton4,
                                          bsSkinSpeedButton5, bsSkinSpeedButton1, bsSkinSpeedButton6})
        top->addWidget(w);
    lay->addLayout(top);
    EditPanel = new QWidget(this);
    auto *form = new QFormLayout(EditPanel);
    // Each input reports changes through a signal that only user action sends (activated,
    // textEdited), so filling the panel from code does not mark a field as changed.
    for (const FieldSpec &f : kFields) {
        const QString col = QString::fromUtf8(f.column);
        QWidget *w = nullptr;
        if (col == QLatin1String("XB") || col == QLatin1String("WHCD")) {
            auto *cb = new QComboBox(EditPanel);
            cb->addItems(col == QLatin1String("XB") ? QStringList{QStringLiteral("男"), QStringLiteral("女")}
                                                    : QStringList{"小学", "初中", "高中", "中专", "大专", "本科",
                                                                  "硕士", "博士", "博士后", ""});
            connect(cb, &QComboBox::activated, this, [this, col] { markChanged(col); });
            w = cb;
        } else {
            auto *e = new QLineEdit(EditPanel);
            if (f.date)
                e->setPlaceholderText(QStringLiteral("双击更改"));
            connect(e, &QLineEdit::textEdited, this, [this, col] { markChanged(col); });
            w = e;
        }
        w->setObjectName(col);
        Fields.insert(col, w);
        form->addRow(QString::fromUtf8(f.caption), w);
    }
    // The lunar date stays out of Fields and is read-only; the save writes it together with
    // CSDate.
    QorLabeledEdit14 = new QLineEdit(EditPanel);
    QorLabeledEdit14->setReadOnly(true);
    form->addRow(QStringLiteral("农历"), QorLabeledEdit14);
    bsSkinSpeedButtonSave = new QPushButton(QStringLiteral("保存"), EditPanel);
    bsSkinSpeedButton8 = new QPushButton(QStringLiteral("取消"), EditPanel);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bsSkinSpeedButtonSave);
    buttons->addWidget(bsSkinSpeedButton8);
    form->addRow(buttons);
    lay->addWidget(EditPanel);
    auto *split = new QSplitter(this);
    QorTreeView1 = new QTreeWidget(split);
    QorTreeView1->setHeaderHidden(true);
    QorTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    QorExGrid1 = new TQorExGrid(split);
    QorExGrid1->SetupColumns(
        {"HH", "ID", "XM", "Phone", "ZW", "GLJB", "SQ", "BD", "SC", "DZ", "LZ", "GD", "OUTQY", "TXID", "DefaultCKH"},
        {"行号", "职员号", "姓名", "手机", "职务", "状态", "授权", "绑定", "删除", "调职", "离职", "详情", "OUTQY",
         "TXID", "DefaultCKH"},
        {40, 60, 90, 110, 80, 60, 40, 40, 40, 40, 40, 40, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0},
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // Hidden but needed: the row actions read the leave date, the bound account and the default
    // branch from these cells.
    for (const char *c : {"OUTQY", "TXID", "DefaultCKH"})
        QorExGrid1->HideColumnByName(QLatin1String(c));
    split->setStretchFactor(1, 1);
    lay->addWidget(split, 1);
    MXQXForm = new TMXQXForm(this);
    BangDingForm = new TBangDingForm(this);

    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] { OpenEmployee(0); });
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TZYGLForm::AddDepartment);
    connect(bsSkinSpeedButton6, &QPushButton::clicked, this, &TZYGLForm::bsSkinSpeedButton6Click);
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] { PrintList(false); });
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] { PrintList(true); });
    connect(bsSkinSpeedButton5, &QPushButton::clicked, this, &TZYGLForm::bsSkinSpeedButton5Click);
    connect(bsSkinSpeedButton8, &QPushButton::clicked, this, &TZYGLForm::CloseEditPanel);
    connect(bsSkinSpeedButtonSave, &QPushButton::clicked, this, &TZYGLForm::bsSkinSpeedButtonSaveClick);
    connect(ThinkEditFind, &QLineEdit::returnPressed, this, &TZYGLForm::ThinkEditFindEnterClick);
    // A change of the current department reloads the grid, except while LoadDepartments() blocks
    // the tree's signals.
    connect(QorTreeView1, &QTreeWidget::currentItemChanged, this,
            [this] { LoadEmployees(SelectedDepartment(), QorExGrid1, true); });
    connect(QorTreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QTreeWidgetItem *node = QorTreeView1->currentItem();
        // The company root has the number 0 and is no department: only adding is possible there.
        const bool dept = node && NodeSel(node) != 0;
        const bool stopped = node && node->data(0, kStoppedRole).toBool();
        QMenu m(this);
        m.addAction(QStringLiteral("新增"), this, &TZYGLForm::AddDepartment);
        m.addAction(QStringLiteral("移动"), this, &TZYGLForm::MoveDepartment)->setEnabled(dept);
        m.addAction(QStringLiteral("修改"), this, &TZYGLForm::EditDepartment)->setEnabled(dept);
        m.addSeparator();
        m.addAction(QStringLiteral("删除"), this, &TZYGLForm::DeleteDepartment)->setEnabled(dept);
        m.addAction(QStringLiteral("停用"), this, [this] { StopDepartment(true); })->setEnabled(dept && !stopped);
        m.addAction(QStringLiteral("启用"), this, [this] { StopDepartment(false); })->setEnabled(dept && stopped);
        m.exec(QorTreeView1->viewport()->mapToGlobal(p));
    });
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) { QorExGrid1SelectCell(c, r, can); };
    SetModified(false);
    RegisterRight(objectName(), windowTitle(), 4, QStringLiteral("新增,保存,删除,导出,调职"));
    CloseEditPanel();
}

// The button's caption is the only store of this state: the offer to hide means the departed are
// on show. Code that changes the caption must do so before it loads anything, and the wording has
// to match wherever it is set.
bool TZYGLForm::ShowingDeparted() const
{
    return bsSkinSpeedButton6->text() == QStringLiteral("隐藏离职员工");
}

int TZYGLForm::SelectedDepartment() const
{
    QTreeWidgetItem *n = QorTreeView1->currentItem();
    return n ? NodeSel(n) : 0;
}

void TZYGLForm::ShowStep()
{
    CanClose = false;
    // The order matters. The caption decides what LoadDepartments() queries, and the bindings must
    // be there before it, because it ends in LoadEmployees(), which looks up each account in
    // BindingMap.
    bsSkinSpeedButton6->setText(QStringLiteral("显示离职员工"));
    CloseEditPanel();
    PaperSetting = ListPaperSetting(QStringLiteral("职员管理纸张"));
    LoadBindings();
    LoadDepartments(0);
    CanClose = true;
}

// A double click that reaches the page itself refreshes tree and grid from the root. With the edit
// panel open it does nothing, which keeps the selection and the input as they are.
void TZYGLForm::mouseDoubleClickEvent(QMouseEvent *)
{
    if (!EditPanelOpen)
        LoadDepartments(0);
}

bool TZYGLForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == Label1 && Event->type() == QEvent::MouseButtonPress) {
        const auto *m = static_cast<QMouseEvent *>(Event);
        Label1MouseDown(m->buttons(), m->modifiers());
    }
    return TQORJCForm::eventFilter(Watched, Event);
}

// Lets the version number kept on the server be changed. It asks for Shift, Ctrl and Alt together
// with both mouse buttons; since the first press reports one button only, it is the press of the
// second that passes the test.
void TZYGLForm::Label1MouseDown(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers)
{
    const Qt::KeyboardModifiers keys = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    const Qt::MouseButtons both = Qt::LeftButton | Qt::RightButton;
    if ((Modifiers & keys) != keys || (Buttons & both) != both)
        return;
    TInputForm *input = SharedDialogs().InputForm;
    if (!input ||
        !input->Input(TDataForm::ExeVersionText(),
                      QStringLiteral("服务器版本为:") + ServerVersionText + QStringLiteral(",请输入新的版本号"), true))
        return;
    TCrcDec reply;
    GetSetServerVersion(ClientProductKey, input->ResultText, QStringLiteral("SET"), reply);
    if (reply.Flag == 0)
        Dialogs::messageBox(QStringLiteral("版本号设置成功!"), QStringLiteral("消息"), Dialogs::IconWarning);
}

void TZYGLForm::PrintList(bool Preview)
{
    QPushButton *button = Preview ? bsSkinSpeedButton3 : bsSkinSpeedButton2;
    if (!HasRight(this, QStringLiteral("打印")))
        return ShowControlTip(button, QStringLiteral("您未获得打印权限"), QStringLiteral("消息"));
    if (QorExGrid1->LineCount <= 0)
        return ShowControlTip(button, QStringLiteral("没有可打印的记录！"), QStringLiteral("消息"));
    // Fetched again so that the paper shows the selected department from the server; after a
    // search this replaces the hits in the grid.
    LoadEmployees(SelectedDepartment(), QorExGrid1, true);
    TQRDJCXB *r = QRDJCXB;
    TDataForm::ApplyPaperSetting(PaperSetting, r->Page);
    r->SetTitle(kTitle);
    // Columns and data are built with the same exclusion list, which keeps the two in step.
    r->BuildColumns(QorExGrid1, VisibleColWidth(QorExGrid1, kNotListed), kNotListed);
    r->QRLabelLEFT->SetCaption(QString());
    r->QRLabelCerter->SetCaption(TQRDJCXB::PrintDateCaption());
    GridToDataSet(QorExGrid1, r->Table1, kNotListed);
    r->PrepareReport();
    r->ReportTitle = kTitle;
    if (!Preview) {
        // The report object is shared, so a paper handler left from an earlier preview is removed
        // before printing.
        r->OnSetPaper = nullptr;
        return r->Print();
    }
    // The shared printer outlives a page closed in the meantime.
    r->OnSetPaper = [page = QPointer<TZYGLForm>(this)](QObject *Sender) { return page && page->ChangePaper(Sender); };
    r->Preview();
}

bool TZYGLForm::ChangePaper(QObject *)
{
    if (!ChooseListPaper(PaperSetting, QStringLiteral("职员管理纸张")))
        return false;
    // The preview closes on True; the list comes back on the new paper.
    QTimer::singleShot(0, this, [this] { PrintList(true); });
    return true;
}

void TZYGLForm::bsSkinSpeedButton5Click()
{
    if (!HasRight(this, QStringLiteral("导出")))
        return ShowControlTip(bsSkinSpeedButton5, QStringLiteral("您未获得导出权限"), QStringLiteral("消息"));
    TWaitForm *wait = SharedDialogs().WaitForm;
    if (wait)
        wait->ShowBusy();
    // The title ends with the department's name. Unlike printing, the export takes the rows the
    // grid holds now, search hits included.
    QTreeWidgetItem *node = QorTreeView1->currentItem();
    ExportGridToExcel(
        QStringLiteral("职员管理导出.xls"), kTitle + QStringLiteral(" - ") + (node ? node->text(0) : QString()),
        BuildExportColumnList(QorExGrid1, kNotListed, false), QStringLiteral("Phone"), QorExGrid1, 0, QString());
    if (wait)
        wait->close();
}

void TZYGLForm::bsSkinSpeedButton6Click()
{
    bsSkinSpeedButton6->setText(ShowingDeparted() ? QStringLiteral("显示离职员工") : QStringLiteral("隐藏离职员工"));
    LoadDepartments(SelectedDepartment());
}

void TZYGLForm::LoadBindings()
{
    const std::unique_ptr<TMyXML> doc = QueryToXml(
        QStringLiteral("SELECT BDZTAndZYID,ID FROM ZkUsers WHERE LinkQbID=%1").arg(Sql::num(CurrentShopId)), true);
    // Cleared before the error check: after a failed query no employee counts as bound, rather
    // than keeping old accounts.
    BindingMap.clear();
    if (doc->Error)
        return;
    // BDZTAndZYID holds pairs of account set and employee id, separated by commas. With
    // AccountSetNo 5, the text "3=12,5=40" on user 900 adds employee 40 with account 900 and skips
    // the first pair.
    for (int i = 0; i < doc->RecordCount(); ++i)
        for (const QString &item : doc->GetStr(i, QStringLiteral("BDZTAndZYID"), {}).split(u',', Qt::SkipEmptyParts))
            if (item.section(u'=', 0, 0).trimmed() == QString::number(AccountSetNo))
                BindingMap.insert(item.section(u'=', 1).trimmed().toInt(), doc->GetInt(i, QStringLiteral("ID"), 0));
}

// Rebuilds the tree and selects SelectId, where 0 means the company root. A failed query leaves
// the old tree standing.
void TZYGLForm::LoadDepartments(int SelectId)
{
    TMyXML doc;
    const QString sql =
        ShowingDeparted()
            ? QStringLiteral("SELECT ID,PID,XM,OUTQY FROM %1 WHERE IsMJ=0 ORDER BY JGBM").arg(kTable)
            : QStringLiteral("SELECT ID,PID,XM,OUTQY FROM %1 WHERE OUTQY=0 AND IsMJ=0 ORDER BY JGBM").arg(kTable);
    if (!QueryToDocument(doc, 1, sql, false))
        return;
    // Read before clear(), since it comes from the old tree; it is the fallback when the wanted
    // department is not in the new one.
    const int neighbour = SelectId > 0 ? NeighbourSel(QorTreeView1) : 0;
    const QSignalBlocker block(QorTreeView1);
    QorTreeView1->clear();
    auto *root = new QTreeWidgetItem(QorTreeView1, {CompanyName});
    SetNodeSel(root, 0);
    root->setData(0, kParentRole, -1);
    QMap<int, QTreeWidgetItem *> nodes{{0, root}};
    for (int i = 0; i < doc.RecordCount(); ++i) {
        QTreeWidgetItem *parent = nodes.value(doc.GetInt(i, QStringLiteral("PID"), 0));
        // Parents have to come before their children in the JGBM order. A department whose parent
        // is not in the map is left out, so hiding a stopped department hides everything below it
        // too.
        if (!parent)
            continue;
        auto *n = new QTreeWidgetItem({doc.GetStr(i, QStringLiteral("XM"), {})});
        // Inserting at the front reverses siblings: the last one in JGBM order stands on top.
        parent->insertChild(0, n);
        const int id = doc.GetInt(i, QStringLiteral("ID"), 0);
        SetNodeSel(n, id);
        n->setData(0, kParentRole, doc.GetInt(i, QStringLiteral("PID"), 0));
        n->setData(0, kStoppedRole, doc.GetInt(i, QStringLiteral("OUTQY"), 0) == 1);
        nodes.insert(id, n);
    }
    QTreeWidgetItem *sel = SelectId == 0 ? root : nodes.value(SelectId, nodes.value(neighbour, root));
    QorTreeView1->setCurrentItem(sel);
    sel->setExpanded(true);
    root->setExpanded(true);
    // The change notification is held back above, so the list follows the selection here.
    LoadEmployees(SelectedDepartment(), QorExGrid1, true);
}

// Shared by the list and the search. The search query has no DefaultCKH and the account is not
// shown for its hits, so those cells stay empty; a list row shows its level only when an account
// is bound, a search row shows it regardless.
void TZYGLForm::fillEmployees(const TMyXML &doc, bool search, TQorExGrid *grid, bool reset)
{
    const int n = doc.RecordCount();
    if (reset) {
        grid->ClearRows();
        grid->SetRowCount(std::max(50, n + 1));
    }
    for (int i = 0; i < n; ++i) {
        const int r = i + 1;
        const int id = doc.GetInt(i, QStringLiteral("ID"), 0);
        for (const char *c : {"ID", "XM", "Phone", "ZW"})
            grid->SetCell(QLatin1String(c), r, doc.GetStr(i, QLatin1String(c), {}));
        const int account = BindingMap.value(id, 0);
        const int level = doc.GetInt(i, QStringLiteral("GLJB"), 0);
        grid->SetCell(QStringLiteral("GLJB"), r, search || account ? RightsLevelName(level) : QString());
        grid->SetCell(QStringLiteral("TXID"), r, search ? QString() : QString::number(account));
        grid->SetCell(QStringLiteral("BD"), r, search ? QString() : QStringLiteral("绑定"));
        grid->SetCell(QStringLiteral("DefaultCKH"), r,
                      search ? QString() : doc.GetStr(i, QStringLiteral("DefaultCKH"), {}));
        grid->SetCell(QStringLiteral("SQ"), r, QStringLiteral("授权"));
        grid->SetCell(QStringLiteral("SC"), r, QStringLiteral("删除"));
        grid->SetCell(QStringLiteral("DZ"), r, QStringLiteral("调职"));
        grid->SetCell(QStringLiteral("GD"), r, QStringLiteral("详情"));
        const int out = doc.GetInt(i, QStringLiteral("OUTQY"), 0);
        // Any date above 0 reads 离职, also one that is still ahead.
        grid->SetCell(QStringLiteral("LZ"), r, out > 0 ? QStringLiteral("离职") : QStringLiteral("在职"));
        grid->SetCell(QStringLiteral("OUTQY"), r, QString::number(out));
    }
    grid->SetLineCount(n);
    grid->SetRow(1);
}

// For the root (0) it lists employees of the whole company. Otherwise it takes those whose JGBM
// begins with the department's own JGBM, so the staff of its sub-departments are included: a code
// of 0102, for example, also finds 010203.
void TZYGLForm::LoadEmployees(int DepartmentId, TQorExGrid *Grid, bool Reset)
{
    QString sql;
    if (DepartmentId == 0)
        sql = QStringLiteral("SELECT ID,XM,Phone,ZW,GLJB,OUTQY,DefaultCKH FROM %1 WHERE IsMJ=1 AND (OUTQY=0 OR "
                             "dbo.GET_DTTOINT8(0)<OUTQY)")
                  .arg(kTable);
    else
        sql = QStringLiteral("SELECT ID,XM,Phone,ZW,GLJB,OUTQY,DefaultCKH FROM %1 WHERE JGBM LIKE (SELECT JGBM FROM %1 "
                             "WHERE ID=%2)+'%' AND IsMJ=1 AND (OUTQY=0 OR dbo.GET_DTTOINT8(0)<OUTQY)")
                  .arg(kTable, Sql::num(DepartmentId));
    // The filter is cut out by its exact text. It has to stay identical, leading blank included,
    // in both queries above, or the departed would remain hidden without an error.
    if (ShowingDeparted())
        sql.replace(QStringLiteral(" AND (OUTQY=0 OR dbo.GET_DTTOINT8(0)<OUTQY)"), QString());
    TMyXML doc;
    if (!QueryToDocument(doc, 1, sql, false))
        return;
    // Set only after a good query, so the flag keeps describing the rows that are in the grid.
    SearchMode = false;
    fillEmployees(doc, false, Grid, Reset);
}

void TZYGLForm::ThinkEditFindEnterClick()
{
    const QString text = ThinkEditFind->text().trimmed();
    ThinkEditFind->clear();
    if (text.isEmpty())
        return LoadEmployees(SelectedDepartment(), QorExGrid1, true);
    // All values go in through one arg() call, which does not search inserted text for markers, so
    // a typed %1 stays as typed. In '%%2%' only the middle %2 is replaced: if Sql::like() leaves
    // "li" as it is, the pattern becomes '%li%'.
    const QString l = Sql::like(text);
    TMyXML doc;
    if (!QueryToDocument(
            doc, 1,
            QStringLiteral("SELECT TOP 50 ID,XM,Phone,ZW,GLJB,OUTQY FROM %1 WHERE IsMJ=1 AND (PY LIKE '%%2%' "
                           "OR XM LIKE '%%2%' OR Phone LIKE '%%2%' OR ZJPhone LIKE '%%2%') ORDER BY "
                           "DIFFERENCE('%3',PY) DESC")
                .arg(kTable, l, Sql::esc(text)),
            false))
        return;
    fillEmployees(doc, true, QorExGrid1, true);
    SearchMode = true;
}

QString TZYGLForm::fieldText(const QString &Column) const
{
    // Column must be a name from kFields; for any other name there is no widget to read.
    QWidget *w = Fields.value(Column);
    if (auto *cb = qobject_cast<QComboBox *>(w))
        return cb->currentText();
    return static_cast<QLineEdit *>(w)->text();
}

void TZYGLForm::SetFieldText(const QString &Column, const QString &Text)
{
    QWidget *w = Fields.value(Column);
    if (auto *cb = qobject_cast<QComboBox *>(w))
        cb->setCurrentIndex(cb->findText(Text));
    else if (w)
        static_cast<QLineEdit *>(w)->setText(Text);
    // Setting a value from code sends neither activated nor textEdited, so the change is marked
    // here.
    markChanged(Column);
}

void TZYGLForm::markChanged(const QString &Column)
{
    // Tag 1 marks the column for the save, which writes only marked columns.
    if (QWidget *w = Fields.value(Column))
        w->setProperty("Tag", 1);
    bsSkinSpeedButtonSave->setEnabled(true);
    SetModified(true);
}

// Opens the panel for the employee in the grid's current row, or empty for a new one when Id is 0.
// The caller must have set that row, because XM, Phone and ZW are read from it and not by Id.
void TZYGLForm::OpenEmployee(int Id)
{
    EditPanelOpen = true;
    EditPanel->show();
    EditingEmployeeId = Id;
    // Kept from the moment of opening: a new employee is saved under this department even if
    // another one is selected in the tree meanwhile.
    EditingDepartmentId = SelectedDepartment();
    bsSkinSpeedButton4->setEnabled(false);
    bsSkinSpeedButton1->setEnabled(false);
    ThinkEditFind->setEnabled(false);
    for (auto it = Fields.begin(); it != Fields.end(); ++it) {
        if (auto *cb = qobject_cast<QComboBox *>(it.value()))
            cb->setCurrentIndex(-1);
        else
            static_cast<QLineEdit *>(it.value())->clear();
    }
    QorLabeledEdit14->clear();
    if (Id) {
        const int r = QorExGrid1->Row();
        static_cast<QLineEdit *>(Fields.value(QStringLiteral("XM")))
            ->setText(QorExGrid1->GetCell(QStringLiteral("XM"), r));
        static_cast<QLineEdit *>(Fields.value(QStringLiteral("Phone")))
            ->setText(QorExGrid1->GetCell(QStringLiteral("Phone"), r));
        static_cast<QLineEdit *>(Fields.value(QStringLiteral("ZW")))
            ->setText(QorExGrid1->GetCell(QStringLiteral("ZW"), r));
        const TXmlRow row = DataForm->QueryFirstRow(
            QStringLiteral(
                "SELECT XB,CSDate,CSDateNL,ZJPhone,WHCD,ZY,SFIP,BYXX,HOME,EMAIL,QQ,INQY,OUTQY FROM %1 WHERE ID=%2")
                .arg(kTable, Sql::num(Id)));
        for (int i = 0; i < row.Names.size(); ++i) {
            const QString col = row.Names.at(i);
            // Has no widget in Fields, so it is handled before the lookup.
            if (col == QLatin1String("CSDateNL")) {
                QorLabeledEdit14->setText(row.Values.at(i));
                continue;
            }
            QWidget *w = Fields.value(col);
            if (auto *cb = qobject_cast<QComboBox *>(w))
                cb->setCurrentIndex(cb->findText(row.Values.at(i)));
            else if (w)
                static_cast<QLineEdit *>(w)->setText(isDate(col) ? dateShown(row.Values.at(i).toInt())
                                                                 : row.Values.at(i));
        }
    }
    // Comes after the filling so the panel opens with nothing marked, whatever was edited before.
    for (QWidget *w : std::as_const(Fields))
        w->setProperty("Tag", 0);
    bsSkinSpeedButtonSave->setEnabled(false);
    SetModified(false);
}

void TZYGLForm::CloseEditPanel()
{
    EditPanelOpen = false;
    EditPanel->hide();
    bsSkinSpeedButton4->setEnabled(true);
    bsSkinSpeedButton1->setEnabled(true);
    ThinkEditFind->setEnabled(true);
    SetModified(false);
}

void TZYGLForm::bsSkinSpeedButtonSaveClick()
{
    if (!HasRight(this, QStringLiteral("保存")))
        return ShowControlTip(bsSkinSpeedButtonSave, QStringLiteral("您未获得该项权限"), QStringLiteral("消息"));
    if (fieldText(QStringLiteral("XM")).trimmed().isEmpty())
        return ShowControlTip(Fields.value(QStringLiteral("XM")), QStringLiteral("请输入姓名!"),
                              QStringLiteral("消息"));
    QStringList items, cols, vals;
    for (const FieldSpec &f : kFields) {
        const QString col = QString::fromUtf8(f.column);
        if (Fields.value(col)->property("Tag").toInt() != 1)
            continue;
        // Dates go in as bare numbers, the rest as SQL text. items holds the pairs for an UPDATE,
        // cols and vals the same in step for an INSERT.
        const QString value = f.date ? Sql::num(dateValue(fieldText(col))) : Sql::str(fieldText(col));
        items << col + u'=' + value;
        cols << col;
        vals << value;
        if (col == QLatin1String("CSDate")) {
            items << QStringLiteral("CSDateNL=") + Sql::str(QorLabeledEdit14->text());
            cols << QStringLiteral("CSDateNL");
            vals << Sql::str(QorLabeledEdit14->text());
        }
    }
    QString sql;
    // Changing XM and INQY of employee 12 gives SET XM=...,INQY=20240305 WHERE ID=12; a new one
    // under department 7 gets its changed columns plus IsMJ,PID with 1,7.
    if (EditingEmployeeId) {
        if (items.isEmpty())
            return;
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE ID=%3").arg(kTable, items.join(u','), Sql::num(EditingEmployeeId));
    } else {
        cols << QStringLiteral("IsMJ") << QStringLiteral("PID");
        vals << QStringLiteral("1") << Sql::num(EditingDepartmentId);
        sql = QStringLiteral("INSERT %1(%2) VALUES(%3)").arg(kTable, cols.join(u','), vals.join(u','));
    }
    // On failure the panel stays open with the input, so the user can try again.
    if (!RunSqlNoReturn(sql))
        return;
    LoadEmployees(SelectedDepartment(), QorExGrid1, true);
    CloseEditPanel();
}

// Rows beyond LineCount are blank filler and cannot be selected. A cell in a button column is not
// selected either; entering it runs the action instead.
void TZYGLForm::QorExGrid1SelectCell(int ACol, int ARow, bool &CanSelect)
{
    if (ARow < 1 || ARow > QorExGrid1->LineCount) {
        CanSelect = false;
        return;
    }
    if (ACol < cSQ || ACol > cGD)
        return;
    CanSelect = false;
    // OpenDetailRights(), OpenBindDialog() and OpenEmployee() read the current row, so it must be
    // set before the switch.
    QorExGrid1->SetRow(ARow);
    const QString idText = QorExGrid1->GetCell(QStringLiteral("ID"), ARow);
    const int id = idText.toInt();
    const QString name = QorExGrid1->GetCell(QStringLiteral("XM"), ARow);
    switch (ACol) {
    case cSQ:
        return OpenDetailRights();
    case cBD:
        return OpenBindDialog();
    case cGD:
        return OpenEmployee(id);
    case cSC: {
        if (!HasRight(this, QStringLiteral("删除")))
            return ShowCursorTip(QStringLiteral("您未获得删除权限"), QStringLiteral("消息"));
        if (id == 1)
            return ShowCursorTip(QStringLiteral("【%1】属于系统管理员,不能删除!").arg(name), QStringLiteral("消息"));
        const QString n = Sql::num(id);
        // The query counts documents that name the employee in one of four columns and adds 1:
        // none gives "1", three give "4". Comparing with "1" also blocks the deletion when the
        // answer comes back empty.
        if (DataForm->QueryScalar(QStringLiteral("SELECT COUNT(*)+1 AS XX FROM DANJU WHERE ZDRID=%1 OR QZRID=%1 OR "
                                                 "SHRID=%1 OR RYBID=%1")
                                      .arg(n)) != QLatin1String("1"))
            return ShowCursorTip(QStringLiteral("由于该人员已有操作商品收发记录,不能删除!"), QStringLiteral("消息"));
        if (Dialogs::messageBox(QStringLiteral("确定要删除职员【%1】吗?").arg(name), QStringLiteral("消息"),
                                Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
            return;
        if (DataForm->ExecSql(QStringLiteral("DELETE %1 WHERE ID=%2").arg(kTable, n))) {
            QorExGrid1->RemoveRow(ARow);
            // LineCount is lowered with the row because the row check at the top and PrintList()
            // go by it.
            QorExGrid1->SetLineCount(QorExGrid1->LineCount - 1);
        } else {
            Dialogs::messageBox(QStringLiteral("网络故障,未能删除成功!"), QStringLiteral("错误"), Dialogs::IconError);
        }
        return;
    }
    case cDZ: {
        if (SearchMode)
            return ShowControlTip(ThinkEditFind, QStringLiteral("搜索状态下不能调职"), QStringLiteral("消息"));
        if (!HasRight(this, QStringLiteral("调职")))
            return ShowCursorTip(QStringLiteral("您未获得调职权限"), QStringLiteral("消息"));
        TSeleTreeForm *picker = SharedDialogs().SeleTreeForm;
        if (!picker)
            return;
        QTreeWidgetItem *target =
            picker->ChooseTarget(QorTreeView1, -1, 0, QStringLiteral("选择【%1】调入至").arg(name));
        if (!target)
            return;
        // Only PID is changed. The list is loaded again because the employee may no longer belong
        // to the department on show.
        if (DataForm->ExecSql(QStringLiteral("UPDATE %1 SET PID=%2 WHERE ID=%3")
                                  .arg(kTable, Sql::num(NodeSel(target)), Sql::num(id))))
            LoadEmployees(SelectedDepartment(), QorExGrid1, true);
        return;
    }
    case cLZ: {
        if (!HasRight(this, QStringLiteral("调职")))
            return ShowCursorTip(QStringLiteral("您未获得离职权限"), QStringLiteral("消息"));
        if (QorExGrid1->GetCell(QStringLiteral("OUTQY"), ARow).toInt() <= 0) {
            const int date =
                DataForm->PickDate(DateToInt(QDate::currentDate()), QStringLiteral("选择【%1】的离职时间").arg(name));
            if (date <= 0)
                return;
            // Leaving also sets GLJB to 0. Coming back, further down, resets OUTQY only, so the
            // level is not restored.
            if (!DataForm->ExecSql(QStringLiteral("UPDATE %1 SET OUTQY=%2,GLJB=0 WHERE ID=%3")
                                       .arg(kTable, Sql::num(date), Sql::num(id))))
                return;
            if (ShowingDeparted())
                return LoadEmployees(SelectedDepartment(), QorExGrid1, true);
            // The row is patched and not reloaded: with the departed hidden a reload could drop it
            // at once, and left in place it can still be clicked to undo the step.
            QorExGrid1->SetCell(QStringLiteral("OUTQY"), ARow, QString::number(date));
            QorExGrid1->SetCell(QStringLiteral("LZ"), ARow, QStringLiteral("离职"));
        } else {
            if (Dialogs::messageBox(QStringLiteral("【%1】已离职,确定要复职吗?").arg(name), QStringLiteral("消息"),
                                    Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
                return;
            if (!DataForm->ExecSql(QStringLiteral("UPDATE %1 SET OUTQY=%2 WHERE ID=%3").arg(kTable, "0", Sql::num(id))))
                return;
            QorExGrid1->SetCell(QStringLiteral("OUTQY"), ARow, QStringLiteral("0"));
            QorExGrid1->SetCell(QStringLiteral("LZ"), ARow, QStringLiteral("在职"));
        }
        return;
    }
    default:
        return;
    }
}

void TZYGLForm::OpenDetailRights()
{
    if (!HasRightByName(QStringLiteral("MainForm"), QStringLiteral("授权")))
        return ShowCursorTip(QStringLiteral("您未获得授权他人的权限"), QStringLiteral("消息"));
    const int r = QorExGrid1->Row();
    const int id = QorExGrid1->GetCell(QStringLiteral("ID"), r).toInt();
    const QString name = QorExGrid1->GetCell(QStringLiteral("XM"), r);
    const int branch = QorExGrid1->GetCell(QStringLiteral("DefaultCKH"), r).toInt();
    // The dialog object is reused for each employee, so its inputs are set before it opens.
    MXQXForm->EmployeeId = id;
    MXQXForm->EmployeeName = name;
    MXQXForm->CurrentBranch = branch;
    MXQXForm->PresetBranch(
        branch, branch ? DataForm->QueryScalar(QStringLiteral("SELECT DBO.GETDWMC(%1,'CK') MC").arg(Sql::num(branch)))
                       : QString());
    if (Dialogs::execDialog(MXQXForm) != QDialog::Accepted)
        return;
    // Written only when another branch was chosen. The permissions themselves are reported by
    // WriteOk, apart from the branch.
    if (MXQXForm->ChosenBranch != branch) {
        QorExGrid1->SetCell(QStringLiteral("DefaultCKH"), r, QString::number(MXQXForm->ChosenBranch));
        DataForm->ExecSql(QStringLiteral("UPDATE %1 SET DefaultCKH=%2 WHERE ID=%3")
                              .arg(kTable, Sql::num(MXQXForm->ChosenBranch), Sql::num(id)));
    }
    if (MXQXForm->WriteOk)
        Dialogs::messageBox(QStringLiteral("【%1】的权限设置成功,通知其重启Quelbo或刷新权限即可!").arg(name),
                            QStringLiteral("消息"), Dialogs::IconWarning);
}

void TZYGLForm::OpenBindDialog()
{
    if (!HasRightByName(QStringLiteral("MainForm"), QStringLiteral("授权")))
        return ShowCursorTip(QStringLiteral("您没有授权权限,不能进行绑定操作!"), QStringLiteral("消息"));
    const int r = QorExGrid1->Row();
    const int id = QorExGrid1->GetCell(QStringLiteral("ID"), r).toInt();
    if (id == 1)
        return ShowCursorTip(QStringLiteral("您不能进行管理员的绑定操作!"), QStringLiteral("消息"));
    const QString name = QorExGrid1->GetCell(QStringLiteral("XM"), r);
    const int current = QorExGrid1->GetCell(QStringLiteral("TXID"), r).toInt();
    BangDingForm->MasterAccount = CurrentMUID;
    BangDingForm->EmployeeId = id;
    BangDingForm->EmployeeName = name;
    BangDingForm->CurrentAccount = current;
    // Preset to the present account, so the result starts out as no change.
    BangDingForm->ResultAccount = current;
    BangDingForm->QorLabeledTXMM->clear();
    if (Dialogs::execDialog(BangDingForm) != QDialog::Accepted)
        return;
    const int account = BangDingForm->ResultAccount;
    if (account > 0) {
        // A bound employee gets at least level 1; a 管理员 is skipped so that binding does not lower
        // the level to 1.
        if (QorExGrid1->GetCell(QStringLiteral("GLJB"), r) != QStringLiteral("管理员") &&
            DataForm->ExecSql(QStringLiteral("UPDATE %1 SET GLJB=1 WHERE ID=%2").arg(kTable, Sql::num(id))))
            QorExGrid1->SetCell(QStringLiteral("GLJB"), r, QStringLiteral("操作员"));
        if (account != current) {
            // The map is kept in step with the cell, as the next LoadEmployees() takes the account
            // from the map.
            BindingMap.insert(id, account);
            QorExGrid1->SetCell(QStringLiteral("TXID"), r, QString::number(account));
        }
        Dialogs::messageBox(QStringLiteral("【%1】的绑定设置成功!").arg(name), QStringLiteral("消息"),
                            Dialogs::IconWarning);
        // Without a default branch the rights dialog follows at once, so that one can be chosen.
        if (DataForm->QueryScalar(QStringLiteral("SELECT DefaultCKH FROM %1 WHERE ID=%2").arg(kTable, Sql::num(id)))
                .toInt() == 0)
            OpenDetailRights();
    } else {
        // Accepted with no account: the binding is taken off, with level, cells and map cleared
        // together.
        DataForm->ExecSql(QStringLiteral("UPDATE %1 SET GLJB=0 WHERE ID=%2").arg(kTable, Sql::num(id)));
        QorExGrid1->SetCell(QStringLiteral("GLJB"), r, QString());
        QorExGrid1->SetCell(QStringLiteral("TXID"), r, QString());
        BindingMap.remove(id);
    }
}

void TZYGLForm::AddDepartment()
{
    QTreeWidgetItem *node = QorTreeView1->currentItem();
    if (!node)
        return ShowControlTip(QorTreeView1, QStringLiteral("请选择一个上级部门,再增加新部门"), QStringLiteral("消息"));
    TInputForm *input = SharedDialogs().InputForm;
    if (!input || !input->Input(QStringLiteral("输入新部门名称"),
                                QStringLiteral("确定要在【%1】下建立新部门吗?").arg(node->text(0)), true))
        return;
    const QString name = input->ResultText.trimmed();
    TCrcDec result;
    RunSqlReturn(
        QStringLiteral("INSERT %1(PID,XM,IsMJ) VALUES(%2,%3,0)").arg(kTable, Sql::num(NodeSel(node)), Sql::str(name)),
        result);
    // The reply carries the new department's id. An id of 0 or less counts as failure, and the
    // tree gets no node.
    const int id = QString::fromUtf8(result.Text).toInt();
    if (result.Flag != 0 || id <= 0)
        return;
    auto *n = new QTreeWidgetItem({name});
    // Goes to the front with the same item data as in LoadDepartments(), since the menu and later
    // edits read them.
    node->insertChild(0, n);
    SetNodeSel(n, id);
    n->setData(0, kParentRole, NodeSel(node));
    n->setData(0, kStoppedRole, false);
    node->setExpanded(true);
}

void TZYGLForm::EditDepartment()
{
    QTreeWidgetItem *node = QorTreeView1->currentItem();
    if (!node || NodeSel(node) == 0)
        return;
    if (!HasRight(this, QStringLiteral("保存")))
        return ShowCursorTip(QStringLiteral("您未获得修改权限"), QStringLiteral("消息"));
    TInputForm *input = SharedDialogs().InputForm;
    if (!input || !input->Input(node->text(0), QStringLiteral("输入新的部门名称"), true))
        return;
    // The markers are filled by number, not by position: %2 is the id and %3 the name, though %3
    // comes first in the text.
    if (DataForm->ExecSql(QStringLiteral("UPDATE %1 SET XM=%3 WHERE ID=%2")
                              .arg(kTable, Sql::num(NodeSel(node)), Sql::str(input->ResultText))))
        node->setText(0, input->ResultText);
}

void TZYGLForm::MoveDepartment()
{
    QTreeWidgetItem *node = QorTreeView1->currentItem();
    TSeleTreeForm *picker = SharedDialogs().SeleTreeForm;
    if (!node || NodeSel(node) == 0 || !picker)
        return;
    const int id = NodeSel(node);
    QTreeWidgetItem *target = picker->ChooseTarget(QorTreeView1, AbsoluteIndexOf(node), 1,
                                                   QStringLiteral("选择【%1】移动至").arg(node->text(0)));
    if (!target)
        return;
    if (DataForm->ExecSql(
            QStringLiteral("UPDATE %1 SET PID=%2 WHERE ID=%3").arg(kTable, Sql::num(NodeSel(target)), Sql::num(id)))) {
        // Loaded again, not shifted within the tree, so the order follows the server; the moved
        // department is selected again.
        LoadDepartments(id);
    }
}

void TZYGLForm::DeleteDepartment()
{
    QTreeWidgetItem *node = QorTreeView1->currentItem();
    if (!node || NodeSel(node) == 0)
        return;
    const int id = NodeSel(node);
    // The tree alone cannot tell: it holds no employees and, with the departed hidden, no stopped
    // departments. So DataForm is asked for the table's count too.
    if (DataForm->ChildCount(kTable, id) != 0 || node->childCount() > 0) {
        Dialogs::messageBox(QStringLiteral("部门【%1】不为空,不能删除!").arg(node->text(0)), QStringLiteral("错误"),
                            Dialogs::IconError);
        return;
    }
    if (Dialogs::messageBox(QStringLiteral("确定要删除部门【%1】吗?").arg(node->text(0)), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    if (DataForm->ExecSql(QStringLiteral("DELETE %1 WHERE ID=%2").arg(kTable, Sql::num(id)))) {
        // Deleting the item takes it out of the tree, and the selection then goes to the company
        // root.
        delete node;
        QorTreeView1->setCurrentItem(QorTreeView1->topLevelItem(0));
    } else {
        Dialogs::messageBox(QStringLiteral("网络故障,未能删除成功!"), QStringLiteral("错误"), Dialogs::IconError);
    }
}

void TZYGLForm::StopDepartment(bool Stop)
{
    QTreeWidgetItem *node = QorTreeView1->currentItem();
    if (!node || NodeSel(node) == 0)
        return;
    if (!HasRight(this, QStringLiteral("停用")))
        return ShowCursorTip(QStringLiteral("您未获得停用启用权限"), QStringLiteral("消息"));
    const QString ask = Stop ? QStringLiteral("确定要停用部门【%1】吗?").arg(node->text(0))
                             : QStringLiteral("部门【%1】已停用,确定要启用吗?").arg(node->text(0));
    if (Dialogs::messageBox(ask, QStringLiteral("消息"), Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    if (!DataForm->ExecSql(QStringLiteral("UPDATE %1 SET OUTQY=%3 WHERE ID=%2")
                               .arg(kTable, Sql::num(NodeSel(node)), Stop ? QStringLiteral("1") : QStringLiteral("0"))))
        return;
    // A department still on show keeps its node and only changes its flag. One stopped while the
    // departed are hidden has to vanish, so the tree is rebuilt with the root selected.
    if (!Stop || ShowingDeparted()) {
        node->setData(0, kStoppedRole, Stop);
        LoadEmployees(SelectedDepartment(), QorExGrid1, true);
    } else {
        LoadDepartments(0);
    }
}
