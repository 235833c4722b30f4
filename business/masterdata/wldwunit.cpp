/*
 * Shows business partners from one table in a grid beside a category tree, and lets the user
 * search, add, edit, stop, move, delete, export and print them. Selecting a category runs
 * LoadPartnerList, which queries and hands the result to fill; clicks on the grid's action cells
 * go through QorExGrid1SelectCell to the row methods or to OpenDetail. The detail panel works as a
 * session: OpenDetail fixes the record and category, SetEditText marks changed fields, SavePartner
 * writes only those, and CloseDetail ends it. The caption of the stopped-partners button and the
 * SearchShown flag decide what is listed and whether a row may be moved.
 */
#include "wldwunit.h"

#include "categorytree.h"
#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "myxml.h"
#include "printtable.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "seletreeunit.h"
#include "shareddialogs.h"
#include "sqlquote.h"
#include "waitunit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kPartnerTable = QStringLiteral("RY_GYS");
const QString kTip = QStringLiteral("消息");
// Grid positions of the action columns. They must follow the order given to SetupColumns, where
// GridCol0 is 0 and XQ is 4.
enum { pXQ = 4, pStop = 5, pZR = 6, pSC = 7 };

// The next entry names the field that gets the focus on Return. It must be a column of this same
// table, because the lookup result is used without a null check; an empty string ends the chain.
struct PartnerEdit {
    const char *column, *label, *next;
};
const PartnerEdit kPartnerEdits[] = {
    {"DWMC", "单位名称", "XM"},    {"XM", "联系人", "Phone"},      {"Phone", "手机号码", "Bank"},
    {"Bank", "银行帐号", "Email"}, {"Email", "邮  箱", "ZJPhone"}, {"ZJPhone", "座机号码", "Address"},
    {"Address", "地    址", "QQ"}, {"QQ", "即时通讯", ""},         {"LB", "类    别", ""}};
} // namespace

TWLDWForm::TWLDWForm(QWidget *parent) : TQORJCForm(parent)
{
    setObjectName(QStringLiteral("WLDWForm"));
    setWindowTitle(QStringLiteral("往来单位"));
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    ThinkEditFind = new QLineEdit(this);
    ThinkEditFind->setPlaceholderText(QStringLiteral("输入单位名称、联系人、电话号码等关键字"));
    bsSkinSpeedButton1 = new QPushButton(QStringLiteral("新增往来单位"), this);
    bsSkinSpeedButton4 = new QPushButton(QStringLiteral("新增类别"), this);
    bsSkinSpeedButton6 = new QPushButton(QStringLiteral("显示停用单位"), this);
    bsSkinSpeedButton5 = new QPushButton(QStringLiteral("导出"), this);
    bsSkinSpeedButton3 = new QPushButton(QStringLiteral("预览(&V)"), this);
    bsSkinSpeedButton2 = new QPushButton(QStringLiteral("打印(&P)"), this);
    top->addWidget(ThinkEditFind, 1);
    for (QPushButton *b : {bsSkinSpeedButton1, bsSkinSpeedButton4, bsSkinSpeedButton6, bsSkinSpeedButton5,
                           bsSkinSpeedButton3, bsSkinSpeedButton2})
        top->addWidget(b);
    lay->addLayout(top);

    DetailPanel = new QWidget(this);
    auto *form = new QFormLayout(DetailPanel);
    for (const PartnerEdit &s : kPartnerEdits) {
        const QString col = QString::fromUtf8(s.column);
        auto *e = new QLineEdit(DetailPanel);
        e->setObjectName(col);
        Edits.insert(col, e);
        form->addRow(QString::fromUtf8(s.label), e);
        // LB only displays the category name. It is disabled, gets no change tracking and is not
        // among the columns SavePartner writes.
        if (col == QLatin1String("LB")) {
            e->setEnabled(false);
            continue;
        }
        // textEdited fires for typing but not for setText, so filling the fields in OpenDetail
        // does not mark them as changed.
        connect(e, &QLineEdit::textEdited, this, [this, col] { SetEditText(col, Edits.value(col)->text()); });
        const QString next = QString::fromUtf8(s.next);
        // The target is looked up when Return is pressed, since the next field does not exist yet
        // while this one is being connected.
        if (!next.isEmpty())
            connect(e, &QLineEdit::returnPressed, this, [this, next] { Edits.value(next)->setFocus(); });
    }
    bsSkinSpeedButtonSave = new QPushButton(QStringLiteral("保存"), DetailPanel);
    bsSkinSpeedButton8 = new QPushButton(QStringLiteral("取消"), DetailPanel);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bsSkinSpeedButtonSave);
    buttons->addWidget(bsSkinSpeedButton8);
    form->addRow(buttons);
    lay->addWidget(DetailPanel);

    auto *split = new QSplitter(this);
    QorTreeView1 = new QTreeWidget(split);
    QorExGrid1 = new TQorExGrid(split);
    split->setStretchFactor(1, 1);
    lay->addWidget(split, 1);
    QorExGrid1->SetupColumns({"GridCol0", "DWMC", "XM", "Phone", "XQ", "Stop", "ZR", "SC"},
                             {"行号", "单位名称", "联系人", "手机号码", "详情", "停用", "移动", "删除"},
                             {48, 158, 126, 186, 40, 40, 40, 40}, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1});
    // The ID is requested behind the eight shown columns, so the action column positions stay
    // valid. It stays hidden, but the row methods read it to address the record.
    QorExGrid1->EnsureColumn(QStringLiteral("ID"), QorExGrid1->ColCount());
    QorExGrid1->HideColumnByName(QStringLiteral("ID"));
    Categories = new TCategoryTree(QorTreeView1, TCategoryTree::Partners, this);
    // Both callbacks are set before the first Load, which ShowStep starts.
    Categories->ShowStopped = [this] { return ShowStopped(); };
    Categories->ListSelected = [this] { LoadPartnerList(Categories->Selected()); };

    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, [this] { OpenDetail(0); });
    connect(bsSkinSpeedButton4, &QPushButton::clicked, Categories, &TCategoryTree::AddCategory);
    connect(bsSkinSpeedButton6, &QPushButton::clicked, this, [this] {
        // The caption has to change before Load, because ShowStopped reads it when the list query
        // is built.
        bsSkinSpeedButton6->setText(ShowStopped() ? QStringLiteral("显示停用单位") : QStringLiteral("隐藏停用单位"));
        Categories->Load(Categories->Selected());
    });
    connect(bsSkinSpeedButton5, &QPushButton::clicked, this, &TWLDWForm::ExportList);
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] { PrintList(true); });
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] { PrintList(false); });
    connect(bsSkinSpeedButtonSave, &QPushButton::clicked, this, [this] { SavePartner(); });
    connect(bsSkinSpeedButton8, &QPushButton::clicked, this, &TWLDWForm::CloseDetail);
    connect(ThinkEditFind, &QLineEdit::returnPressed, this, &TWLDWForm::ThinkEditFindEnterClick);
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) { QorExGrid1SelectCell(c, r, can); };
    SetModified(false);
    // These names are the ones passed to HasRight in the methods below; a renamed right has to
    // change in both places.
    RegisterRight(objectName(), windowTitle(), 5, QStringLiteral("新增,保存,删除,移动,停用,导出,打印"), 4);
    CloseDetail();
}

// The caption is the state itself. It names what the next click does, so "hide" on the button
// means stopped partners are now shown.
bool TWLDWForm::ShowStopped() const
{
    return bsSkinSpeedButton6->text() == QStringLiteral("隐藏停用单位");
}

void TWLDWForm::ShowStep()
{
    // CanClose stays false while the page is reset and loaded, and is set again as the last step.
    CanClose = false;
    // Reset before Load, so the page starts without stopped partners.
    bsSkinSpeedButton6->setText(QStringLiteral("显示停用单位"));
    CloseDetail();
    QorExGrid1->InitOptions(false);
    PaperSetting = ListPaperSetting(QStringLiteral("往来单位纸张"));
    Categories->Load(0);
    CanClose = true;
}

void TWLDWForm::mouseDoubleClickEvent(QMouseEvent *)
{
    // With the detail panel open a reload is skipped, so the tree and list are not changed under
    // an edit in progress.
    if (!DetailOpen)
        Categories->Load(0);
}

void TWLDWForm::fill(const TMyXML &doc)
{
    const int n = doc.RecordCount();
    QorExGrid1->ClearRows();
    // Row 0 is the heading, so n records need n + 1 rows, with at least 50 to fill the view: 10
    // records give 50 rows, 80 give 81.
    QorExGrid1->SetRowCount(std::max(50, n + 1));
    QorExGrid1->SetLineCount(0);
    for (int i = 0; i < n; ++i) {
        const int r = i + 1;
        for (const char *c : {"ID", "DWMC", "XM", "Phone"})
            QorExGrid1->SetCell(QLatin1String(c), r, doc.GetStr(i, QLatin1String(c), {}));
        // The cell shows the action on offer, not the state: a stopped partner (Stop is 1) reads
        // "启用". stopRow derives the state back from this caption.
        QorExGrid1->SetCell(QStringLiteral("Stop"), r,
                            doc.GetInt(i, QStringLiteral("Stop"), 0) == 1 ? QStringLiteral("启用")
                                                                          : QStringLiteral("停用"));
        QorExGrid1->SetCell(QStringLiteral("SC"), r, QStringLiteral("删除"));
        QorExGrid1->SetCell(QStringLiteral("ZR"), r, QStringLiteral("移动"));
        QorExGrid1->SetCell(QStringLiteral("XQ"), r, QStringLiteral("详情"));
    }
    QorExGrid1->SetLineCount(n);
    QorExGrid1->SetRow(1);
}

void TWLDWForm::LoadPartnerList(int CategoryId)
{
    // Category 0 lists partners of all categories. Otherwise the category's JGBM code serves as a
    // prefix, so partners of its subcategories are included: code "01" also matches "0102". IsMJ=1
    // keeps the category rows, which live in the same table, out of the list.
    QString sql = CategoryId == 0
                      ? QStringLiteral("SELECT ID,DWMC,XM,Phone,Stop FROM %1 WHERE IsMJ=1").arg(kPartnerTable)
                      : QStringLiteral("SELECT ID,DWMC,XM,Phone,Stop FROM %1 WHERE JGBM LIKE (SELECT JGBM FROM %1 "
                                       "WHERE ID=%2)+'%' AND IsMJ=1")
                            .arg(kPartnerTable, Sql::num(CategoryId));
    if (!ShowStopped())
        sql += QStringLiteral(" AND Stop=0");
    TMyXML doc;
    // On a failed query the grid and SearchShown stay as they were, so the flag keeps matching the
    // rows on screen.
    if (!QueryToDocument(doc, 1, sql, false) || doc.Error)
        return;
    SearchShown = false;
    fill(doc);
}

void TWLDWForm::ThinkEditFindEnterClick()
{
    const QString text = ThinkEditFind->text().trimmed();
    ThinkEditFind->clear();
    // Return on an empty box leaves the search and goes back to the selected category.
    if (text.isEmpty())
        return LoadPartnerList(Categories->Selected());
    const QString l = Sql::like(text);
    TMyXML doc;
    // The search covers all categories and also finds stopped partners, whatever the button says,
    // but returns at most 50 rows. In '%%2%' only the middle %2 is a placeholder, so "abc" gives
    // '%abc%'. DIFFERENCE rates how alike two texts sound from 0 to 4, hence DESC puts the closest
    // PY first. The arguments go in through one arg call, so a typed "%1" is not replaced in turn.
    if (!QueryToDocument(doc, 1,
                         QStringLiteral("SELECT TOP 50 ID,DWMC,XM,Phone,Stop FROM %1 WHERE IsMJ=1 AND (PY LIKE '%%2%' "
                                        "OR DWMC LIKE '%%2%' OR XM LIKE '%%2%' OR Phone LIKE '%%2%' OR ZJPhone LIKE "
                                        "'%%2%' OR ID LIKE '%%2%') ORDER BY DIFFERENCE('%3',PY) DESC")
                             .arg(kPartnerTable, l, Sql::esc(text)),
                         false) ||
        doc.Error)
        return;
    fill(doc);
    // Set after fill and only on success; moveRow refuses to work until LoadPartnerList clears it.
    SearchShown = true;
}

void TWLDWForm::QorExGrid1SelectCell(int ACol, int ARow, bool &CanSelect)
{
    if (!QorExGrid1->IsDataLine(ARow)) {
        CanSelect = false;
        return;
    }
    if (ACol < pXQ || ACol > pSC)
        return;
    // An action cell acts like a button, so the selection itself is refused. The row is made
    // current by hand, which OpenDetail relies on when it reads the current row's cells.
    CanSelect = false;
    QorExGrid1->SetRow(ARow);
    if (ACol == pXQ)
        OpenDetail(QorExGrid1->GetCellInt(QStringLiteral("ID"), ARow));
    else if (ACol == pStop)
        stopRow(ARow);
    else if (ACol == pZR)
        moveRow(ARow);
    else
        deleteRow(ARow);
}

void TWLDWForm::stopRow(int Row)
{
    if (!HasRight(this, QStringLiteral("停用")))
        return ShowCursorTip(QStringLiteral("您未获得停用权限"), kTip);
    const QString id = Sql::numText(QorExGrid1->GetCell(QStringLiteral("ID"), Row));
    const QString name = QorExGrid1->GetCell(QStringLiteral("DWMC"), Row);
    // "启用" as the offered action means the partner is stopped now, so the update writes Stop=0;
    // with "停用" it writes 1.
    const bool stopped = QorExGrid1->GetCell(QStringLiteral("Stop"), Row) == QStringLiteral("启用");
    const QString q = stopped ? QStringLiteral("往来单位【%1】已经停用，确定要重新启用吗?").arg(name)
                              : QStringLiteral("确定要停用往来单位【%1】吗?").arg(name);
    if (Dialogs::messageBox(q, kTip, Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    if (!DataForm->ExecSql(QStringLiteral("UPDATE %1 SET Stop=%2 WHERE ID=%3")
                               .arg(kPartnerTable, stopped ? QStringLiteral("0") : QStringLiteral("1"), id)))
        return;
    if (stopped)
        QorExGrid1->SetCell(QStringLiteral("Stop"), Row, QStringLiteral("停用"));
    else if (!ShowStopped())
        QorExGrid1->SetCell(QStringLiteral("Stop"), Row, QStringLiteral("启用"));
    else
        LoadPartnerList(Categories->Selected());
}

void TWLDWForm::moveRow(int Row)
{
    // Search hits can come from any category, while the picker starts from the tree's current
    // node, which then need not be the row's own category.
    if (SearchShown)
        return ShowControlTip(ThinkEditFind, QStringLiteral("搜索状态下不能移动"), kTip);
    if (!HasRight(this, QStringLiteral("移动")))
        return ShowCursorTip(NoRightTip(QStringLiteral("移动")), kTip);
    TSeleTreeForm *picker = SharedDialogs().SeleTreeForm;
    QTreeWidgetItem *node = QorTreeView1->currentItem();
    if (!picker || !node)
        return;
    // The move only rewrites the partner's PID to the chosen node's ID. A null target changes
    // nothing, and the list is reloaded only after the update succeeded.
    QTreeWidgetItem *target =
        picker->ChooseTarget(QorTreeView1, AbsoluteIndexOf(node), 0,
                             QStringLiteral("选择【%1】移动至").arg(QorExGrid1->GetCell(QStringLiteral("DWMC"), Row)));
    if (target && DataForm->ExecSql(QStringLiteral("UPDATE %1 SET PID=%2 WHERE ID=%3")
                                        .arg(kPartnerTable, Sql::num(NodeSel(target)),
                                             Sql::numText(QorExGrid1->GetCell(QStringLiteral("ID"), Row)))))
        LoadPartnerList(Categories->Selected());
}

void TWLDWForm::deleteRow(int Row)
{
    if (!HasRight(this, QStringLiteral("删除")))
        return ShowCursorTip(QStringLiteral("您未获得删除权限"), kTip);
    const QString id = Sql::numText(QorExGrid1->GetCell(QStringLiteral("ID"), Row));
    // The query adds 1 to the number of documents that name the partner on either side, so "1"
    // means none. An empty answer is not "1" either, so deletion is refused when no count comes
    // back.
    const QString uses =
        DataForm->QueryScalar(QStringLiteral("SELECT COUNT(*)+1 AS XX FROM DANJU WHERE RYAID=%1 OR RYBID=%1").arg(id));
    if (uses.trimmed() != QLatin1String("1"))
        return ShowCursorTip(QStringLiteral("由于该往来单位已有单据,不能删除!"), kTip);
    if (Dialogs::messageBox(
            QStringLiteral("确定要删除往来单位【%1】吗?").arg(QorExGrid1->GetCell(QStringLiteral("DWMC"), Row)), kTip,
            Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    if (!DataForm->ExecSql(QStringLiteral("DELETE %1 WHERE ID=%2").arg(kPartnerTable, id))) {
        Dialogs::messageBox(QStringLiteral("网络故障,未能删除成功!"), kTip, Dialogs::Ok | Dialogs::IconError);
        return;
    }
    // The row is taken out of the grid directly, without a new query, which leaves a search result
    // on screen intact.
    QorExGrid1->RemoveRow(Row);
    QorExGrid1->SetLineCount(QorExGrid1->LineCount - 1);
}

// A PartnerId of 0 or less starts a new partner and needs the right to add; opening an existing
// one is not checked here, only saving it is.
void TWLDWForm::OpenDetail(int PartnerId)
{
    if (PartnerId <= 0 && !HasRight(this, QStringLiteral("新增")))
        return ShowCursorTip(NoRightTip(QStringLiteral("新增")), kTip);
    DetailOpen = true;
    DetailPanel->show();
    EditId = PartnerId;
    // Remembered at opening time, so a new partner is stored under this category even if the tree
    // selection changes before saving.
    EditCategoryId = Categories->Selected();
    // Adding and searching are blocked while the panel is open; CloseDetail enables them again.
    bsSkinSpeedButton4->setEnabled(false);
    bsSkinSpeedButton1->setEnabled(false);
    ThinkEditFind->setEnabled(false);
    for (QLineEdit *e : std::as_const(Edits))
        e->clear();
    Edits.value(QStringLiteral("LB"))->setText(Categories->SelectedText());
    if (PartnerId > 0) {
        // These three come from the grid's current row, so that row must be the one holding
        // PartnerId. The list query does not fetch the other fields, hence the extra query below.
        for (const char *c : {"DWMC", "XM", "Phone"})
            Edits.value(QLatin1String(c))->setText(QorExGrid1->GetCurCell(QLatin1String(c)));
        const TXmlRow row = DataForm->QueryFirstRow(QStringLiteral("SELECT ZJPhone,Bank,Email,QQ,Address FROM %1 WHERE "
                                                                   "ID=%2")
                                                        .arg(kPartnerTable, Sql::num(PartnerId)));
        for (const char *c : {"ZJPhone", "Bank", "Email", "QQ", "Address"})
            Edits.value(QLatin1String(c))->setText(XmlNodeText(row, QLatin1String(c)));
    }
    // Clears marks left from an earlier session; without this SavePartner would write fields the
    // user has not touched this time.
    for (QLineEdit *e : std::as_const(Edits))
        e->setProperty("changed", false);
    bsSkinSpeedButtonSave->setEnabled(false);
    SetModified(false);
}

void TWLDWForm::CloseDetail()
{
    // Drops unsaved input without asking. The fields and EditId keep their old values until the
    // next OpenDetail resets them.
    DetailOpen = false;
    DetailPanel->hide();
    bsSkinSpeedButton4->setEnabled(true);
    bsSkinSpeedButton1->setEnabled(true);
    ThinkEditFind->setEnabled(true);
    SetModified(false);
}

void TWLDWForm::SetEditText(const QString &Column, const QString &Text)
{
    QLineEdit *e = Edits.value(Column);
    if (!e)
        return;
    // When called from typing the text is already equal. Setting it again would move the cursor to
    // the end, so only a differing text is written.
    if (e->text() != Text)
        e->setText(Text);
    e->setProperty("changed", true);
    bsSkinSpeedButtonSave->setEnabled(true);
    SetModified(true);
}

// Returns true only when the data is stored or nothing had to be. On a missing right, an empty
// name or a failed statement it returns false and the panel stays open with the input.
bool TWLDWForm::SavePartner()
{
    if (!HasRight(this, QStringLiteral("保存"))) {
        ShowControlTip(bsSkinSpeedButtonSave, QStringLiteral("您未获得该项权限"), kTip);
        return false;
    }
    if (Edits.value(QStringLiteral("DWMC"))->text().trimmed().isEmpty()) {
        ShowControlTip(Edits.value(QStringLiteral("DWMC")), QStringLiteral("请输入单位名称!"), kTip);
        return false;
    }
    QStringList cols, vals, sets;
    // Only marked fields enter the statement. If just QQ was edited for ID 12, the update sets QQ
    // alone and leaves the other columns as they are in the database.
    for (const char *c : {"DWMC", "XM", "Phone", "ZJPhone", "Bank", "Email", "QQ", "Address"}) {
        const QLineEdit *e = Edits.value(QLatin1String(c));
        if (!e->property("changed").toBool())
            continue;
        cols << QLatin1String(c);
        vals << Sql::str(e->text());
        sets << QLatin1String(c) + u'=' + Sql::str(e->text());
    }
    bool ok = true;
    if (EditId > 0) {
        // An existing partner without changes sends no statement and still counts as saved.
        if (!sets.isEmpty())
            ok = RunSqlNoReturn(
                QStringLiteral("UPDATE %1 SET %2 WHERE ID=%3").arg(kPartnerTable, sets.join(u','), Sql::num(EditId)));
    } else {
        // A new row needs IsMJ=1 to appear in the partner queries, and PID to belong to its
        // category. Fields left untouched are not named and get the column's default.
        cols << QStringLiteral("IsMJ") << QStringLiteral("PID");
        vals << QStringLiteral("1") << Sql::num(EditCategoryId);
        ok = RunSqlNoReturn(
            QStringLiteral("INSERT %1(%2) VALUES(%3)").arg(kPartnerTable, cols.join(u','), vals.join(u',')));
    }
    if (!ok)
        return false;
    // Loads the selected category, so after a save from a search result the hits are replaced by
    // that category's list.
    LoadPartnerList(Categories->Selected());
    CloseDetail();
    return true;
}

void TWLDWForm::ExportList()
{
    if (!HasRight(this, QStringLiteral("导出")))
        return ShowControlTip(bsSkinSpeedButton5, QStringLiteral("您未获得导出权限"), kTip);
    // Reloads first, so the export holds the selected category, matching its title, and not a
    // search result that was on screen. The action columns are left out.
    LoadPartnerList(Categories->Selected());
    TWaitForm *wait = SharedDialogs().WaitForm;
    if (wait)
        wait->ShowBusy();
    ExportGridToExcel(QStringLiteral("往来单位导出.xls"), QStringLiteral("往来单位 - ") + Categories->SelectedText(),
                      BuildExportColumnList(QorExGrid1, QStringLiteral("XQ,Stop,ZR,SC"), false),
                      QStringLiteral("Phone"), QorExGrid1, 0, QString());
    if (wait)
        wait->close();
}

void TWLDWForm::PrintList(bool Preview)
{
    QPushButton *button = Preview ? bsSkinSpeedButton3 : bsSkinSpeedButton2;
    if (!HasRight(this, QStringLiteral("打印")))
        return ShowControlTip(button, QStringLiteral("您未获得打印权限"), kTip);
    // Checked against the rows on screen, before the reload below.
    if (QorExGrid1->CountFilledRows() <= 0)
        return ShowControlTip(button, QStringLiteral("没有可打印的记录！"), kTip);
    // The same skip list goes to the width, the columns and the data set, so that all three agree
    // on which columns are printed.
    const QString skip = QStringLiteral("XG,Stop,SC,XQ,ZR");
    TQRDJCXB *r = QRDJCXB;
    TDataForm::ApplyPaperSetting(PaperSetting, r->Page);
    // As in the export, search hits give way to the selected category before the report is built.
    LoadPartnerList(Categories->Selected());
    r->SetTitle(windowTitle());
    r->BuildColumns(QorExGrid1, VisibleColWidth(QorExGrid1, skip), skip);
    r->QRLabelLEFT->SetCaption(QString());
    r->QRLabelCerter->SetCaption(TQRDJCXB::PrintDateCaption());
    GridToDataSet(QorExGrid1, r->Table1, skip);
    r->PrepareReport();
    r->ReportTitle = windowTitle();
    // The callback is stored in the report object and may outlive this page, so it holds a
    // QPointer and returns false once the page is gone or no paper was chosen.
    r->OnSetPaper = [page = QPointer<TWLDWForm>(this)](QObject *) {
        if (!page || !ChooseListPaper(page->PaperSetting, QStringLiteral("往来单位纸张")))
            return false;
        // PrintList assigns OnSetPaper anew, which would destroy this lambda while it runs. The
        // zero timer lets it return first; the report is then rebuilt with the new paper.
        QTimer::singleShot(0, page, [page] { page->PrintList(true); });
        return true;
    };
    if (Preview)
        r->Preview();
    else
        r->Print();
}
