/*
 * Builds the tabbed member form and runs its list page. Queries go from SQL text through a TMyXML
 * document into the grid by way of fillMembers, which the category list and the keyword search
 * share. Clicks on a row start in QorExGrid1SelectCell, which reads the member's ID and name back
 * from the grid, updates the server and then corrects the cell or reloads the list. The selected
 * category and the caption of bsSkinSpeedButton6 act as the filter for each reload. Export and
 * print run their own query from exportSql and take just the column layout from the grid.
 */
#include "hyglunit.h"

#include "banbenmanage.h"
#include "categorytree.h"
#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "jhexcelunit.h"
#include "myxml.h"
#include "printtable.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qrdjcxb.h"
#include "rights.h"
#include "sqlquote.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kMembers = QStringLiteral("RY_GYS");
const QString kBox = QStringLiteral("消息");
// Column names left out of export and print. They must match the names given to SetupColumns in
// buildListPage.
const QString kNotListed = QStringLiteral("DUHN,XQ,HYStop,SC");
// Ends in FROM so that the caller appends the table name. fillMembers reads these columns by name,
// so one dropped here leaves its cells blank or at a default.
const QString kMemberCols = QStringLiteral("SELECT ID,HYKH,DWMC,XM,Phone,LJJF,HYJF,HYStop FROM ");
// Positions in the SetupColumns list of buildListPage, counted from GridCol0 as 0. They must stay
// consecutive, because QorExGrid1SelectCell tests the range from mHYJF to mSC.
enum { mHYJF = 6, mDUHN = 7, mXQ = 8, mStop = 9, mSC = 10 };

bool confirm(const QString &text)
{
    return Dialogs::messageBox(text, kBox, Dialogs::OkCancel | Dialogs::IconQuestion) == Dialogs::IdOk;
}
} // namespace

THYGLForm::THYGLForm(QWidget *parent) : TQORJCForm(parent)
{
    setObjectName(QStringLiteral("HYGLForm"));
    setWindowTitle(QStringLiteral("会员管理"));
    auto *lay = new QVBoxLayout(this);
    RzPageControl1 = new QTabWidget(this);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    // With the tab bar hidden, the user moves between pages through the buttons and cells that
    // call setCurrentIndex.
    RzPageControl1->tabBar()->hide();
    // The order of the addTab calls fixes the page numbers 0, 1 and 2 used throughout the class.
    RzPageControl1->addTab(buildListPage(), QStringLiteral("会员"));
    RzPageControl1->addTab(buildLevelPage(), QStringLiteral("会员等级"));
    RzPageControl1->addTab(buildDetailPage(), QStringLiteral("会员详情"));
    lay->addWidget(RzPageControl1);
    // Connected after the tabs are added, since the first addTab already emits currentChanged. The
    // flag is cleared before the load, so one request causes one reload.
    connect(RzPageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 0 && ReloadOnReturn) {
            ReloadOnReturn = false;
            LoadMembers(Categories->Selected());
        }
    });
    OnScanCode = [this](QObject *, const QString &code) { ScanCard(code); };
    SetModified(false);
    // HasRight is later asked for these names, so a spelling changed here must change there too.
    RegisterRight(objectName(), windowTitle(), 23, QStringLiteral("保存,导出,打印,会员等级"), 4);
}

QWidget *THYGLForm::buildListPage()
{
    auto *page = new QWidget(this);
    auto *lay = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    ThinkEditFind = new QLineEdit(page);
    ThinkEditFind->setPlaceholderText(QStringLiteral("输入会员卡号、名称、联系人、电话号码等关键字"));
    bsSkinSpeedButton1 = new QPushButton(QStringLiteral("会员等级"), page);
    bsSkinSpeedButton4 = new QPushButton(QStringLiteral("新增会员"), page);
    bsSkinSpeedButton6 = new QPushButton(QStringLiteral("显示停用"), page);
    bsSkinSpeedButton7 = new QPushButton(QStringLiteral("积分清零"), page);
    bsSkinSpeedButton5 = new QPushButton(QStringLiteral("导出"), page);
    bsSkinSpeedButton3 = new QPushButton(QStringLiteral("预览(&V)"), page);
    bsSkinSpeedButton2 = new QPushButton(QStringLiteral("打印(&P)"), page);
    top->addWidget(ThinkEditFind, 1);
    // the whole hint shows; the buttons as narrow as their captions give it the room
    ThinkEditFind->setMinimumWidth(ThinkEditFind->fontMetrics().horizontalAdvance(ThinkEditFind->placeholderText()) +
                                   16);
    for (QPushButton *b : {bsSkinSpeedButton1, bsSkinSpeedButton4, bsSkinSpeedButton6, bsSkinSpeedButton7,
                           bsSkinSpeedButton5, bsSkinSpeedButton3, bsSkinSpeedButton2})
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 16);
    for (QPushButton *b : {bsSkinSpeedButton1, bsSkinSpeedButton4, bsSkinSpeedButton6, bsSkinSpeedButton7,
                           bsSkinSpeedButton5, bsSkinSpeedButton3, bsSkinSpeedButton2})
        top->addWidget(b);
    lay->addLayout(top);
    auto *split = new QSplitter(page);
    QorTreeView1 = new QTreeWidget(split);
    QorExGrid1 = new TQorExGrid(split);
    // Extra width goes to the grid at index 1 while the tree keeps its own.
    split->setStretchFactor(1, 1);
    lay->addWidget(split, 1);
    QorExGrid1->SetupColumns(
        {"GridCol0", "HYKH", "DWMC", "XM", "Phone", "LJJF", "HYJF", "DUHN", "XQ", "HYStop", "SC"},
        {"行号", "卡号", "会员名称", "联系人", "手机号码", "累计积分", "可用积分", "兑换", "详情", "停用", "删除"},
        {48, 106, 85, 57, 108, 51, 51, 44, 44, 44, 44}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // The key column is added behind the visible ones, so the positions in the enum do not shift.
    // The row actions read the member's ID from it.
    QorExGrid1->EnsureColumn(QStringLiteral("ID"), QorExGrid1->ColCount());
    QorExGrid1->HideColumnByName(QStringLiteral("ID"));
    Categories = new TCategoryTree(QorTreeView1, TCategoryTree::Members, this);
    Categories->ListSelected = [this] { LoadMembers(Categories->Selected()); };
    PopupMenu2 = new QMenu(this);
    PopupMenu2->addAction(QStringLiteral("当前会员可用积分清零"), this, &THYGLForm::ClearPointsOne);
    PopupMenu2->addAction(QStringLiteral("全部会员可用积分清零"), this, &THYGLForm::ClearPointsAll);

    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &THYGLForm::ShowLevels);
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, [this] {
        RzPageControl1->setCurrentIndex(2);
        LoadMemberDetail(0);
    });
    connect(bsSkinSpeedButton6, &QPushButton::clicked, this, [this] {
        // The caption must flip before the load, because LoadMembers asks ShowStopped, which reads
        // it.
        bsSkinSpeedButton6->setText(ShowStopped() ? QStringLiteral("显示停用") : QStringLiteral("隐藏停用"));
        LoadMembers(Categories->Selected());
    });
    connect(bsSkinSpeedButton7, &QPushButton::clicked, this, &THYGLForm::ClearPointsAll);
    connect(bsSkinSpeedButton5, &QPushButton::clicked, this, &THYGLForm::ExportList);
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, [this] { PrintList(true); });
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, [this] { PrintList(false); });
    connect(ThinkEditFind, &QLineEdit::returnPressed, this, &THYGLForm::ThinkEditFindEnterClick);
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) { QorExGrid1SelectCell(c, r, can); };
    return page;
}

// The caption names what the next click will do, so 隐藏停用 means stopped members are being shown
// now.
bool THYGLForm::ShowStopped() const
{
    return bsSkinSpeedButton6->text() == QStringLiteral("隐藏停用");
}

// CanClose stays false while the pages load. New steps belong between the two assignments, and an
// early return would leave it false.
void THYGLForm::ShowStep()
{
    CanClose = false;
    RzPageControl1->setCurrentIndex(0);
    QorExGrid2->InitOptions(false);
    // Loaded although page 1 is hidden, because this also fills MemberLevelNames and
    // MemberLevelModes.
    LoadLevels();
    QorExGrid1->InitOptions(false);
    Categories->Load(0);
    PaperSetting = ListPaperSetting(QStringLiteral("会员管理纸张"));
    // Edits.value returns null for an unknown key, so buildDetailPage must have added CPH before
    // this runs.
    Edits.value(QStringLiteral("CPH"))->setVisible(ShopOptions.GetIndustryVariant() == 5);
    CanClose = true;
}

// Reached by double-clicks that no child widget has consumed.
void THYGLForm::mouseDoubleClickEvent(QMouseEvent *)
{
    if (RzPageControl1->currentIndex() == 0)
        Categories->Load(0);
}

// Replaces the whole list with the records of the document. Record i goes to row i + 1, below the
// headings: 120 records need 121 rows, and an empty result still leaves 50 blank rows with a
// LineCount of 0.
void THYGLForm::fillMembers(const TMyXML &doc)
{
    const int n = doc.RecordCount();
    QorExGrid1->ClearRows();
    QorExGrid1->SetRowCount(std::max(50, n + 1));
    QorExGrid1->SetLineCount(0);
    for (int i = 0; i < n; ++i) {
        const int r = i + 1;
        for (const char *c : {"ID", "HYKH", "DWMC", "XM", "Phone"})
            QorExGrid1->SetCell(QLatin1String(c), r, doc.GetStr(i, QLatin1String(c), {}));
        // Points are shown as whole numbers, so 12.5 appears as 13. Code that needs the exact
        // balance must ask the server.
        for (const char *c : {"LJJF", "HYJF"})
            QorExGrid1->SetCell(QLatin1String(c), r, QString::number(qRound64(doc.GetFloat(i, QLatin1String(c), 0))));
        QorExGrid1->SetCell(QStringLiteral("DUHN"), r, QStringLiteral("兑换"));
        QorExGrid1->SetCell(QStringLiteral("XQ"), r, QStringLiteral("详情"));
        // The cell names the action on offer, not the state: an active member shows 停用. Any value
        // other than "0", even a missing one, counts as stopped.
        QorExGrid1->SetCell(QStringLiteral("HYStop"), r,
                            doc.GetStr(i, QStringLiteral("HYStop"), {}) != QLatin1String("0") ? QStringLiteral("启用")
                                                                                              : QStringLiteral("停用"));
        QorExGrid1->SetCell(QStringLiteral("SC"), r, QStringLiteral("删除"));
    }
    QorExGrid1->SetLineCount(n);
    QorExGrid1->SetRow(1);
}

void THYGLForm::LoadMembers(int CategoryId)
{
    QString sql = kMemberCols + kMembers;
    if (CategoryId == 0)
        sql += QStringLiteral(" WHERE IsMJ=1 AND IsHY=1 AND Stop=0");
    else
        sql += QStringLiteral(" WHERE JGBM LIKE (SELECT JGBM FROM %1 WHERE ID=%2)+'%' AND IsMJ=1 AND IsHY=1 AND Stop=0")
                   .arg(kMembers, Sql::num(CategoryId));
    if (!ShowStopped())
        sql += QStringLiteral(" AND HYStop=0");
    TMyXML doc;
    // On failure the rows already shown stay in place.
    if (!QueryToDocument(doc, 1, sql, false) || doc.Error)
        return;
    fillMembers(doc);
}

void THYGLForm::ThinkEditFindEnterClick()
{
    const QString text = ThinkEditFind->text().trimmed();
    // Cleared at once so the next search starts from an empty box. Enter on an empty box goes back
    // to the list of the selected category.
    ThinkEditFind->clear();
    if (text.isEmpty())
        return LoadMembers(Categories->Selected());
    const QString l = Sql::like(text);
    TMyXML doc;
    // The search covers every category and includes stopped members whatever the toggle says. In
    // '%%2%' the first % stays literal, so "ab" becomes '%ab%'. The three values go in through one
    // arg call, so a "%1" in the typed text is not replaced in turn. DIFFERENCE rates likeness in
    // sound from 0 to 4, hence DESC for the closest first.
    if (!QueryToDocument(doc, 1,
                         kMemberCols + QStringLiteral("%1 WHERE IsMJ=1 AND IsHY=1 AND Stop=0 AND (DWMC LIKE '%%2%' OR "
                                                      "XM LIKE '%%2%' OR HYKH LIKE '%%2%' OR Phone LIKE '%%2%' OR PY "
                                                      "LIKE '%%2%') ORDER BY DIFFERENCE('%3',PY) DESC")
                                           .arg(kMembers, l, Sql::esc(text)),
                         false) ||
        doc.Error)
        return;
    fillMembers(doc);
}

// Turns clicks on the columns from HYJF to SC into actions. Other columns of a data row return
// with CanSelect untouched, and rows without data refuse the selection.
void THYGLForm::QorExGrid1SelectCell(int ACol, int ARow, bool &CanSelect)
{
    if (!QorExGrid1->IsDataLine(ARow)) {
        CanSelect = false;
        return;
    }
    if (ACol < mHYJF || ACol > mSC)
        return;
    CanSelect = false;
    // The selection is refused for action cells, so the row is set by hand. ClearPointsOne relies
    // on it when it asks the grid for the current row.
    QorExGrid1->SetRow(ARow);
    const QString id = Sql::numText(QorExGrid1->GetCell(QStringLiteral("ID"), ARow));
    const QString name = QorExGrid1->GetCell(QStringLiteral("DWMC"), ARow);
    switch (ACol) {
    case mHYJF:
        // popup returns at once; the chosen menu entry runs later, after this method has ended.
        PopupMenu2->popup(QCursor::pos());
        return;
    case mDUHN:
        return OpenExchange(ARow);
    case mXQ:
        RzPageControl1->setCurrentIndex(2);
        return LoadMemberDetail(id.toInt());
    case mStop:
        if (QorExGrid1->GetCell(QStringLiteral("HYStop"), ARow) != QStringLiteral("停用")) {
            // The order of the tests matters: the update runs only after OK, and the cell changes
            // only after the update succeeded.
            if (confirm(QStringLiteral("确定要启用会员【%1】吗?").arg(name)) &&
                RunSqlNoReturn(QStringLiteral("UPDATE %1 SET HYStop=0 WHERE ID=%2").arg(kMembers, id)))
                QorExGrid1->SetCell(QStringLiteral("HYStop"), ARow, QStringLiteral("停用"));
            return;
        }
        if (!confirm(QStringLiteral("确定要停用会员【%1】吗?").arg(name)) ||
            !RunSqlNoReturn(QStringLiteral("UPDATE %1 SET HYStop=1 WHERE ID=%2").arg(kMembers, id)))
            return;
        // With stopped members hidden the row has to leave the list, which takes a reload.
        // Otherwise a new caption is enough.
        if (!ShowStopped())
            LoadMembers(Categories->Selected());
        else
            QorExGrid1->SetCell(QStringLiteral("HYStop"), ARow, QStringLiteral("启用"));
        return;
    // Only mSC gets here, as the range test and the cases above cover the rest. The record stays
    // in the table; IsHY=0 takes it out of the list, whose queries require IsHY=1.
    default:
        if (confirm(QStringLiteral("确定要删除会员【%1】吗?").arg(name)) &&
            RunSqlNoReturn(QStringLiteral("UPDATE %1 SET IsHY=0 WHERE ID=%2").arg(kMembers, id)))
            LoadMembers(Categories->Selected());
    }
}

// Puts the clicked member into the exchange slip page. Without that page or its member box nothing
// happens.
void THYGLForm::OpenExchange(int Row)
{
    if (!OpenPageEvent)
        return;
    QWidget *form = OpenPageEvent(QStringLiteral("积分兑换单"));
    auto *member = form ? form->findChild<TQorFindEdit *>(QStringLiteral("QorLabeledWLDW")) : nullptr;
    if (!member)
        return;
    const int id = QorExGrid1->GetCellInt(QStringLiteral("ID"), Row);
    auto *post = form->findChild<QPushButton *>(QStringLiteral("SpeedButtonPOST"));
    // Asks only if the slip holds a different member and can still be posted. With Tag 12,
    // clicking member 12 again asks nothing, and neither does an empty slip with Tag 0.
    if (member->Tag() > 0 && member->Tag() != id && post && post->isEnabled() &&
        !confirm(QStringLiteral("积分兑换单正在使用,确定覆盖吗?")))
        return;
    // Raised just around setText so that the name is not handled like typed text. The tag must
    // follow, since it carries the ID that belongs to the name.
    member->SuppressChange = true;
    member->setText(QorExGrid1->GetCell(QStringLiteral("DWMC"), Row));
    member->SuppressChange = false;
    member->SetTag(id);
}

void THYGLForm::ClearPointsOne()
{
    const int row = QorExGrid1->Row();
    if (!QorExGrid1->IsDataLine(row))
        return;
    // This right is looked up under MainForm, not under this form, whose RegisterRight call does
    // not list it.
    if (!HasRightByName(QStringLiteral("MainForm"), QStringLiteral("积分清零")))
        return ShowCursorTip(NoRightTip(QStringLiteral("积分清零")), kBox);
    const QString name = QorExGrid1->GetCell(QStringLiteral("DWMC"), row);
    if (QorExGrid1->GetCellInt(QStringLiteral("HYJF"), row) == 0) {
        Dialogs::messageBox(QStringLiteral("会员【%1】可用积分已经为零,不必再清零").arg(name), kBox,
                            Dialogs::Ok | Dialogs::IconError);
        return;
    }
    if (!confirm(QStringLiteral("将会员【%1】可用积分清零,清零后将不能恢复,确定要清零吗?").arg(name)))
        return;
    const QString id = Sql::numText(QorExGrid1->GetCell(QStringLiteral("ID"), row));
    if (id == QLatin1String("0"))
        return;
    // The points cleared are the server's at this moment, not the number shown.
    if (!DataForm->ExecSql(QStringLiteral("INSERT HY_JFInfo(ID,ReJF,FX,BZ,YXLJ) SELECT ID,HYJF,-1,'积分清零',0 FROM "
                                          "RY_GYS WHERE ID=%1 AND IsHY=1 AND HYStop=0 AND HYJF<>0")
                               .arg(id)))
        return;
    // The balance is read back instead of assumed to be 0, because the insert adds no row if the
    // member has been stopped or has no points by now. If the read fails, the old number stays.
    const QString now = DataForm->QueryScalar(QStringLiteral("SELECT HYJF FROM RY_GYS WHERE ID=%1").arg(id));
    if (!DataForm->LastQueryFailed)
        QorExGrid1->SetCell(QStringLiteral("HYJF"), row, QString::number(qRound64(now.toDouble())));
}

void THYGLForm::ClearPointsAll()
{
    if (!HasRightByName(QStringLiteral("MainForm"), QStringLiteral("积分清零")))
        return ShowCursorTip(NoRightTip(QStringLiteral("积分清零")), kBox);
    if (!confirm(QStringLiteral("将所有会员可用积分清零,清零后将不能恢复,确定要清零吗")))
        return;
    // One statement writes a row for each nonzero balance: a member with 120 points gets ReJF 120
    // with FX -1.
    if (!DataForm->ExecSql(QStringLiteral(
            "INSERT HY_JFInfo(ID,ReJF,FX,BZ,YXLJ) SELECT ID,HYJF,-1,'积分清零',0 FROM RY_GYS WHERE HYJF<>0")))
        return;
    // The visible rows are set to 0 without another query. Row 0 is the heading, so the loop runs
    // from 1 up to and including LineCount.
    for (int r = 1; r <= QorExGrid1->LineCount; ++r)
        QorExGrid1->SetCell(QStringLiteral("HYJF"), r, QStringLiteral("0"));
}

// Follows the selected category but leaves stopped members out even while the list shows them, so
// the output can have fewer rows than the grid.
QString THYGLForm::exportSql() const
{
    const int c = Categories->Selected();
    if (c == 0)
        return QStringLiteral("SELECT HYKH,DWMC,XM,Phone,LJJF,HYJF FROM %1 WHERE IsMJ=1 AND IsHY=1 AND Stop=0 AND "
                              "HYStop=0 ORDER BY JGBM")
            .arg(kMembers);
    return QStringLiteral("SELECT HYKH,DWMC,XM,Phone,LJJF,HYJF FROM %1 WHERE JGBM LIKE (SELECT JGBM  FROM %1 WHERE "
                          "ID=%2)+'%' AND IsMJ=1 AND IsHY=1 AND Stop=0 AND HYStop=0 ORDER BY JGBM")
        .arg(kMembers, Sql::num(c));
}

void THYGLForm::ExportList()
{
    if (!HasRight(this, QStringLiteral("导出")))
        return ShowControlTip(bsSkinSpeedButton5, QStringLiteral("您未获得导出权限"), kBox);
    const std::unique_ptr<TMyXML> doc = QueryToXml(exportSql());
    // A failed query is reported through Error on the returned document, so it has to be tested
    // before the records are used.
    if (doc->Error)
        return;
    ExportRowsToExcel(QStringLiteral("会员管理.xls"),
                      QStringLiteral("%1 打印范围：%2").arg(windowTitle(), Categories->SelectedText()),
                      BuildExportColumnList(QorExGrid1, kNotListed, true), QStringLiteral("HYKH,Phone"), doc->Records(),
                      0);
}

void THYGLForm::PrintList(bool Preview)
{
    QPushButton *button = Preview ? bsSkinSpeedButton3 : bsSkinSpeedButton2;
    if (!HasRight(this, QStringLiteral("打印")))
        return ShowControlTip(button, QStringLiteral("您未获得打印权限"), kBox);
    const std::unique_ptr<TMyXML> doc = QueryToXml(exportSql());
    if (doc->Error)
        return;
    // The report object is not created here, so each run sets its paper, captions, columns and
    // rows again before PrepareReport.
    TQRDJCXB *r = QRDJCXB;
    TDataForm::ApplyPaperSetting(PaperSetting, r->Page);
    r->SetTitle(windowTitle());
    r->BuildColumns(QorExGrid1, VisibleColWidth(QorExGrid1, kNotListed), kNotListed);
    r->QRLabelLEFT->SetCaption(QStringLiteral("打印范围：") + Categories->SelectedText());
    r->QRLabelCerter->SetCaption(TQRDJCXB::PrintDateCaption());
    XmlToDataSet(QorExGrid1, doc->Records(), r->Table1, kNotListed);
    r->PrepareReport();
    r->ReportTitle = windowTitle();
    // The callback is kept by the report and may be called after this form is gone; the QPointer
    // is then null and the callback returns false.
    r->OnSetPaper = [page = QPointer<THYGLForm>(this)](QObject *) {
        if (!page || !ChooseListPaper(page->PaperSetting, QStringLiteral("会员管理纸张")))
            return false;
        // The new preview waits until the callback has returned, so the report is not rebuilt in
        // the middle of its own call. With page as the context, the timer is dropped if the form
        // is destroyed first.
        QTimer::singleShot(0, page, [page] { page->PrintList(true); });
        return true;
    };
    if (Preview)
        r->Preview();
    else
        r->Print();
}
