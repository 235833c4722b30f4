/*
 * Shows the ML_JSZH rows in an editable grid and writes changes back with SQL built here.
 * LoadAccounts fills the grid and the shared AccountList together through loadOnce. A cell edit
 * marks its row in the hidden IsChange column and enables Save; saveRows then writes the marked
 * rows, and a full success loads everything again. The account with ID 1 is treated as cash: it
 * sorts first, its row is read-only and both ways of deleting refuse it.
 */
#include "jszhunit.h"

#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "myxml.h"
#include "pagewidgets.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "rights.h"
#include "sqlquote.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
const char kTable[] = "ML_JSZH";
// Zero-based index of SC in the SetupColumns list (HH is 0, SC is 5). It must move with SC if the
// columns are reordered, or clicks in another column would start a delete.
constexpr int kDeleteCol = 5;
// Cash has to stay first: inserted first into a table whose identity starts at 1, it gets ID 1,
// the value that the delete checks protect.
const char *const kSeedNames[] = {"现金", "建设银行", "工商银行", "农业银行"};

QString table()
{
    return QLatin1String(kTable);
}
} // namespace

TJSZHForm::TJSZHForm(QWidget *owner) : TQORJCForm(owner)
{
    setObjectName(QStringLiteral("JSZHForm"));
    auto *main = new QVBoxLayout(this);
    Label1 = MakePageTitle(this, "结算帐户");
    main->addWidget(Label1);

    QorExGrid1 = new TQorExGrid(this);
    QorExGrid1->setObjectName(QStringLiteral("QorExGrid1"));
    QorExGrid1->SetupColumns({QStringLiteral("HH"), QStringLiteral("MC"), QStringLiteral("YXZH"), QStringLiteral("XM"),
                              QStringLiteral("KHH"), QStringLiteral("SC")},
                             {QStringLiteral("行号"), QStringLiteral("帐户名称"), QStringLiteral("帐号"),
                              QStringLiteral("户名"), QStringLiteral("开户行"), QStringLiteral("删除")},
                             {40, 160, 200, 100, 200, 50}, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 1});
    QorExGrid1->CheckInputCol = 1;
    QorExGrid1->SetRowCount(50);
    main->addWidget(QorExGrid1, 1);

    auto *footer = new QHBoxLayout;
    bsSkinSpeedButtonSave = MakePageButton(this, "bsSkinSpeedButtonSave", "保存");
    // Print and preview have no action.
    bsSkinSpeedButtonPrint = MakePageButton(this, "bsSkinSpeedButtonPrint", "打印");
    bsSkinSpeedButtonPreview = MakePageButton(this, "bsSkinSpeedButtonPreview", "预览");
    footer->addStretch();
    footer->addWidget(bsSkinSpeedButtonSave);
    footer->addWidget(bsSkinSpeedButtonPrint);
    footer->addWidget(bsSkinSpeedButtonPreview);
    main->addLayout(footer);

    PopupMenu1 = new QMenu(this);
    DelRow = PopupMenu1->addAction(QStringLiteral("删除"));
    DelRow->setObjectName(QStringLiteral("DelRow"));
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    connect(DelRow, &QAction::triggered, this, [this] { DelRowClick(); });

    // FormCreate
    SetModified(false);
    // The ratios are taken while the grid has just its six visible columns; ID and IsChange are
    // appended afterwards so they have no part in them.
    QorExGrid1->SaveColumnRatios();
    QorExGrid1->EnsureColumn(QStringLiteral("ID"), QorExGrid1->ColCount());
    QorExGrid1->HideColumnByName(QStringLiteral("ID"));
    QorExGrid1->EnsureColumn(QStringLiteral("IsChange"), QorExGrid1->ColCount());
    QorExGrid1->HideColumnByName(QStringLiteral("IsChange"));

    QorExGrid1->CellValueChange = [this](QObject *, int ACol, int ARow) { QorExGrid1CellValueChange(ACol, ARow); };
    QorExGrid1->OnSelectCell = [this](TCustomExGrid *, int ACol, int ARow, bool &CanSelect) {
        QorExGrid1SelectCell(ACol, ARow, CanSelect);
    };
    connect(bsSkinSpeedButtonSave, &QPushButton::clicked, this, [this] { bsSkinSpeedButtonSaveClick(); });
    QorExGrid1->viewport()->installEventFilter(this);
}

// The columns follow the width of the grid's cell area: the form's resize comes before its
// layout has sized the grid, and a fit to that width would leave every column a pixel wide.
bool TJSZHForm::eventFilter(QObject *o, QEvent *e)
{
    if (o == QorExGrid1->viewport() && e->type() == QEvent::Resize)
        FormResize();
    return TQORJCForm::eventFilter(o, e);
}

void TJSZHForm::contextMenuEvent(QContextMenuEvent *e)
{
    PopupMenu1->popup(e->globalPos());
}

// Returns false when the query fails and true when it worked, with Empty telling a table without
// rows apart. In both the failed and the empty case the grid and AccountList keep their former
// contents, because clearing starts after these checks.
bool TJSZHForm::loadOnce(bool &Empty)
{
    Empty = false;
    const std::unique_ptr<TMyXML> doc = QueryToXml(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(table()));
    if (!doc || doc->Error)
        return false;
    if (doc->RecordCount() == 0) {
        Empty = true;
        return true;
    }
    QorExGrid1->ClearRows();
    // Row 0 is not used for data, so the count is one above the records: 60 records give 61, while
    // 10 records still give 50 and leave blank rows for new accounts.
    QorExGrid1->SetRowCount(qMax(50, doc->RecordCount() + 1));
    QorExGrid1->LineCount = 0;
    // A reference to the shared list, so it is refilled in place, in the same ID order as the
    // grid.
    PubVar::IdList &accounts = PubVar::AccountList();
    accounts.clear();
    for (int i = 0; i < doc->RecordCount(); ++i) {
        const int row = ++QorExGrid1->LineCount;
        for (const char *f : {"ID", "MC", "YXZH", "XM", "KHH"})
            QorExGrid1->SetCell(QLatin1String(f), row, doc->GetStr(i, QLatin1String(f), QString()));
        QorExGrid1->SetCell(QStringLiteral("SC"), row, QStringLiteral("删除"));
        // A null or absent name gets a placeholder in the list, while the grid cell above falls
        // back to an empty text.
        accounts.append({doc->GetStr(i, QStringLiteral("MC"), QStringLiteral("未命名银行")),
                         doc->GetInt(i, QStringLiteral("ID"), 0)});
    }
    return true;
}

void TJSZHForm::LoadAccounts()
{
    bool empty = false;
    if (!loadOnce(empty))
        return;
    // Seeding needs a query that succeeded and found nothing. A failed read has already returned,
    // so a network error cannot add a second set of default accounts.
    if (empty && DataForm) {
        for (const char *name : kSeedNames)
            DataForm->ExecSql(QStringLiteral("INSERT %1(MC) VALUES('%2')").arg(table(), QString::fromUtf8(name)));
        // Read once more; a table still empty (the inserts failed) is left for the next load.
        loadOnce(empty);
    }
    SetModified(false);
}

void TJSZHForm::FormShow()
{
    QorExGrid1->InitOptions(false);
    bsSkinSpeedButtonSave->setEnabled(false);
    // Column 2 is YXZH, the account number.
    QorExGrid1->SetCol(2);
}

void TJSZHForm::FormResize()
{
    QorExGrid1->FitColumns();
}

// Marks the row for saveRows, which skips rows without the "1".
void TJSZHForm::QorExGrid1CellValueChange(int, int ARow)
{
    QorExGrid1->SetCell(QStringLiteral("IsChange"), ARow, QStringLiteral("1"));
    bsSkinSpeedButtonSave->setEnabled(true);
}

// Read-only applies to the whole grid, so it is set again at each selection. Testing row 1 works
// because the load orders by ID, which puts the cash account on top.
void TJSZHForm::QorExGrid1SelectCell(int ACol, int ARow, bool &CanSelect)
{
    // The cash account (row 1) cannot be edited.
    QorExGrid1->SetGridReadOnly(ARow == 1);
    if (ACol != kDeleteCol)
        return;
    // The SC column acts as a button and is never selected. As the selection is refused, the row
    // is moved by hand, since DelRowClick works on the current row.
    CanSelect = false;
    QorExGrid1->SetRow(ARow);
    // Keyboard movement into the column stops here; a delete starts from the mouse alone.
    if (!QorExGrid1->MouseSelecting)
        return;
    if (QorExGrid1->GetCellInt(QStringLiteral("ID"), ARow) == 1)
        return ShowCursorTip(QStringLiteral("【现金】帐户不能删除"), QStringLiteral("消息"));
    DelRowClick();
}

void TJSZHForm::PopupMenu1Popup()
{
    DelRow->setEnabled(QorExGrid1->GetCurInt(QStringLiteral("ID")) != 1);
}

void TJSZHForm::DelRowClick()
{
    // No right of its own: only a user granted everything passes.
    if (!HasRight(this, QStringLiteral("删除")))
        return ShowCursorTip(NoRightTip(QStringLiteral("删除")), QStringLiteral("消息"));
    const int row = QorExGrid1->Row();
    const int id = QorExGrid1->GetCellInt(QStringLiteral("ID"), row);
    // An id of 0 means the row was never stored, so it just leaves the grid without a question or
    // a query. ID 1 is left alone without a message; the click path has already shown one.
    if (id < 2) {
        if (id != 1)
            QorExGrid1->RemoveRow(row);
        return;
    }
    // The count below is compared as text: an account with no documents gives "1" and passes, one
    // with three gives "4" and is refused.
    const QString name = QorExGrid1->GetCell(QStringLiteral("MC"), row);
    // COUNT(*)+1: a failed count reads as empty and refuses.
    if (!DataForm ||
        DataForm->QueryScalar(QStringLiteral("SELECT COUNT(*)+1 FROM DANJU WHERE JSZH=%1").arg(Sql::num(id))) !=
            QLatin1String("1"))
        return ShowCursorTip(QStringLiteral("由于结算帐户【%1】已有单据使用,不能删除!").arg(name),
                             QStringLiteral("消息"));
    if (Dialogs::messageBox(QStringLiteral("确定要删除结算帐户【%1】吗?").arg(name), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    // The grid row goes after the server has confirmed the delete, so a failure leaves the account
    // visible.
    if (DataForm->ExecSql(QStringLiteral("DELETE %1 WHERE ID=%2").arg(table(), Sql::num(id))))
        QorExGrid1->RemoveRow(row);
    else
        Dialogs::messageBox(QStringLiteral("网络故障,未能删除成功!"), QStringLiteral("消息"), Dialogs::IconError, this);
}

// Writes row by row with no transaction around the loop. When a row is refused, the rows above it
// are already stored and keep their IsChange mark, so the next save sends them again as updates.
bool TJSZHForm::saveRows()
{
    const QString mc = QStringLiteral("MC");
    for (int r = 1; r < QorExGrid1->RowCount(); ++r) {
        if (QorExGrid1->GetCell(QStringLiteral("IsChange"), r) != QLatin1String("1"))
            continue;
        const int id = QorExGrid1->GetCellInt(QStringLiteral("ID"), r);
        const QString name = QorExGrid1->GetCell(mc, r).trimmed();
        // A stored account may not lose its name, so this stops the save. A new row without a name
        // is skipped, even if its other cells are filled.
        if (name.isEmpty()) {
            if (id > 0) {
                ShowControlTip(QorExGrid1, QStringLiteral("帐户名称不能为空!"), QStringLiteral("消息"));
                return false;
            }
            continue;
        }
        if (QorExGrid1->FindRow(mc, name, r) > 0) {
            ShowControlTip(QorExGrid1, QStringLiteral("帐户名称不能重复,建议在帐户名称后加一数字以示区别!"),
                           QStringLiteral("消息"));
            return false;
        }
        const QString yxzh = Sql::esc(QorExGrid1->GetCell(QStringLiteral("YXZH"), r));
        const QString xm = Sql::esc(QorExGrid1->GetCell(QStringLiteral("XM"), r));
        const QString khh = Sql::esc(QorExGrid1->GetCell(QStringLiteral("KHH"), r));
        if (id <= 0) {
            // The new identity goes into the row, so a save repeated after a refusal updates it
            // instead of inserting it a second time.
            TCrcDec result;
            RunSqlReturn(QStringLiteral("INSERT %1(MC,YXZH,XM,KHH) VALUES('%2','%3','%4','%5') ")
                             .arg(table(), Sql::esc(name), yxzh, xm, khh),
                         result);
            // The reply counts as an identity if Flag is 0 and the text is a positive number;
            // otherwise the ID cell stays as it was.
            if (result.Flag == 0 && result.Text.trimmed().toInt() > 0)
                QorExGrid1->SetCell(QStringLiteral("ID"), r, QString::fromLatin1(result.Text.trimmed()));
        } else if (DataForm) {
            DataForm->ExecSql(QStringLiteral("UPDATE %1 SET MC='%2',YXZH='%3',XM='%4',KHH='%5' WHERE ID=%6")
                                  .arg(table(), Sql::esc(name), yxzh, xm, khh, Sql::num(id)));
        }
    }
    return true;
}

void TJSZHForm::bsSkinSpeedButtonSaveClick()
{
    // Disabled before the work so that a second click cannot start another save. A refusal or an
    // exception enables it again, and the edits stay in the grid.
    bsSkinSpeedButtonSave->setEnabled(false);
    bool done = false;
    try {
        done = saveRows();
    } catch (...) {
        done = false;
    }
    if (!done) {
        bsSkinSpeedButtonSave->setEnabled(true);
        return;
    }
    // Reloading brings the AccountList in line with the stored names and ids.
    LoadAccounts();
}
