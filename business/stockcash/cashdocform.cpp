// The cash members of the document frame. The frame keeps its pages, list, reversal, view
// hosting and reply checks; the kind's row gives the line grid and the texts, and the hooks here
// give the look-ups, checks, account find-or-create and packet of the cash lines.
#include "cashdocform.h"

#include "cashsql.h"
#include "cashsteps.h"
#include "companyinfo.h"
#include "dataunit.h"
#include "dialogs.h"
#include "docpacket.h"
#include "httpcomm.h"
#include "immeedit.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pageregistry.h"
#include "popupplace.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "seletreedwunit.h"
#include "sfkfsunit.h"
#include "sockettask.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradeprint.h"
#include "tradesql.h"
#include "tradesteps.h"
#include "xpdypub.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

using namespace PubVar;

namespace {
const QString kTitle = QStringLiteral("消息");

// The caption is a widget of its own and has to be hidden along with its field.
void showEdit(TQorLabeledEdit *e, bool On)
{
    e->setVisible(On);
    e->EditLabel()->setVisible(On);
}

// Runs a look-up at once and fills Edit's drop-down (the forms without a look-up task).
void lookupNow(TQorFindEdit *Edit, const QString &SQL, const QString &Field)
{
    auto doc = QueryToXml(SQL);
    if (!doc || doc->Error)
        return;
    TradeEdits::FillEditList(Edit, *doc, Field);
    // The tag holds the id of the picked record and is what SubmitDocument sends. Filling the list
    // is not yet a pick, so it goes back to 0.
    Edit->SetTag(0);
}
} // namespace

// The frame's constructor has to create the grids and edits first; the kind then shapes them, and
// wireCash comes last to put the cash handlers in place of those the frame set.
TCashDocForm::TCashDocForm(const CashKind &Kind, QWidget *parent) : TDocFrameForm(Kind.Frame, parent), C(Kind)
{
    CashSteps::SetupLineGrid(C, *QorExGrid1);
    showEdit(QorLabeledLSQK, C.Balance);
    showEdit(QorLabeledEditYHLT, C.Discount);
    Picker = new TSFKFSForm(this);
    // a scanned code is a member card for the partner edit (receipt, other income)
    if (C.Queued)
        OnScanCode = [this](QObject *, const QString &Code) {
            QorLabeledWLDW->setFocus();
            // The card query goes through the task queue, which is why only queued kinds accept a
            // scan; for the others the handler is cleared.
            Tasks->AddTask(QorLabeledWLDW, 5, TradeSql::MemberCard(Code), {}, Code);
        };
    else
        OnScanCode = nullptr;
    wireCash();
}

// Gives the edits and grids the behaviour of this kind. Queued kinds hand look-ups to Tasks, the
// others query at once through lookupNow. In a transfer the partner edit holds a department, so
// its look-up, button and Down key all lead to departments.
void TCashDocForm::wireCash()
{
    const bool transfer = C.Layout == CashKind::Lines::Transfer;
    TQorFindEdit *partner = QorLabeledWLDW, *staff = QorLabeledYWY;
    partner->TextChange = [this, partner, transfer](QObject *, const QString &t, qint32) {
        const QString text = t.trimmed();
        if (C.Queued) {
            TradeEdits::QueueLookup(partner, Tasks, true, true, text);
            return;
        }
        // Typing unties the edit from an earlier pick, so a changed name is not posted with the
        // old id.
        if (partner->Tag() != 0)
            partner->SetTag(0);
        partner->ClearItems();
        if (text.isEmpty())
            return;
        if (transfer)
            lookupNow(partner, CashSql::DepartmentLookup(text), QStringLiteral("XM"));
        else
            lookupNow(partner, TradeSql::PartnerLookup(text, false), QStringLiteral("DWMC"));
    };
    if (transfer) {
        // The tag is a department id here, so nothing that treats it as a partner may run when it
        // changes.
        partner->TagChange = [](QObject *, qint32) {};
        partner->ButtonClick = [this](QObject *) { OpenDepartmentPicker(QorLabeledWLDW); };
        // The earlier key handler is kept and still gets every key but this one. Down opens the
        // picker only while the drop-down is closed; with an open list it must stay free for
        // moving through the entries.
        auto keys = partner->OnKeyDown;
        partner->OnKeyDown = [partner, keys](QObject *s, int &key, Qt::KeyboardModifiers m) {
            if (key == Qt::Key_Down && !partner->ListVisible()) {
                OpenDepartmentPicker(partner);
                return;
            }
            if (keys)
                keys(s, key, m);
        };
    }
    staff->TextChange = [this, staff](QObject *, const QString &t, qint32) {
        const QString text = t.trimmed();
        if (C.Queued) {
            TradeEdits::QueueLookup(staff, Tasks, false, false, text);
            return;
        }
        staff->SetTag(0);
        staff->ClearItems();
        if (!text.isEmpty())
            lookupNow(staff, TradeSql::StaffLookup(text), QStringLiteral("XM"));
    };

    TQorExGrid *g = QorExGrid1;
    g->TextChange = [this](QObject *, const QString &t, const QRect &r, int c, int row) {
        cellTextChange(t, r, c, row);
    };
    // The column decides which pair of cells the picked entry fills. After a pick the focus moves
    // one column to the right; in a column without a look-up nothing is written and the focus
    // stays.
    g->SeleItemEvent = [this, g, transfer](QObject *, const QString &item, qint32 id) {
        const QString col = g->Column(g->Col()) ? g->Column(g->Col())->ColName : QString();
        const int row = g->Row();
        g->ListClear();
        g->ListBox()->hide();
        if (col == QLatin1String("LBMC"))
            PickCategory(id, item);
        else if (transfer && col == QLatin1String("CZMC"))
            PickAccount(QStringLiteral("CZMC"), QStringLiteral("CZFS"), id, item);
        else if (col == C.AccountName)
            PickAccount(C.AccountName, C.AccountId, id, item);
        else
            return;
        g->FocusCell(g->Col() + 1, row);
    };
    // Typing over a picked name unties it from the pick: a line posts the account its name shows.
    g->CellValueChange = [this, g](QObject *, int col, int row) {
        const QString name = g->Column(col) ? g->Column(col)->ColName : QString();
        if (name == QLatin1String("LBMC"))
            g->SetCell(QStringLiteral("LBID"), row, QStringLiteral("0"));
        else if (name == QLatin1String("CZMC") && C.Layout == CashKind::Lines::Transfer)
            g->SetCell(QStringLiteral("CZFS"), row, QStringLiteral("0"));
        else if (name == C.AccountName)
            g->SetCell(C.AccountId, row, QStringLiteral("0"));
        else if (name == QLatin1String("JE") && C.Layout == CashKind::Lines::DueAndPaid)
            PendingCopyRow = row;
        SetModified(true);
    };
    // The due amount is filled in when the clerk leaves the paid cell, for another cell or out of
    // the grid, and not while digits are still being typed.
    g->OnSelectCell = [this](TCustomExGrid *, int, int, bool &) { CopyPaidToDue(); };
    g->OnExit = [this](TCustomExGrid *) { CopyPaidToDue(); };
    g->OnJEChange = nullptr;
    g->OnButtonClick = [this](QWidget *) { openCellPicker(); };
    g->NewKeyDown = [this, g](QObject *, int &key, Qt::KeyboardModifiers) {
        // Enter in column 6 goes on to column 1 of the next row, unless this is the last row.
        // Setting key to 0 marks it as used up, so the grid does not move a second time.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && g->Col() == 6 && g->Row() + 1 < g->RowCount()) {
            g->FocusCell(1, g->Row() + 1);
            key = 0;
        } else if (key == Qt::Key_Up && g->Row() == 1) {
            QorLabeledYWY->setFocus();
            key = 0;
        }
    };

    // the list: the kind's reversal note, export and print rules
    QorExGrid2->OnSelectCell = [this](TCustomExGrid *, int c, int r, bool &can) {
        const TGridCol *col = QorExGrid2->Column(c);
        if (!col || (col->ColName != QLatin1String("HC") && col->ColName != QLatin1String("MX")))
            return;
        // The HC and MX cells work as buttons: a click reverses or opens the document, and the
        // cell itself is not selected.
        can = false;
        if (!QorExGrid2->IsDataLine(r))
            return;
        // Because the selection was refused, the row has to be set by hand for the action to match
        // the highlighted line.
        QorExGrid2->SetRow(r);
        if (col->ColName == QLatin1String("HC"))
            ReverseListRow(r);
        else
            OpenView(QorExGrid2->GetCell(QStringLiteral("DJID"), r));
    };
    // The frame has already connected these buttons. Without the disconnect, one click would run
    // both its action and the one connected below.
    disconnect(bsSkinSpeedButton5, &QPushButton::clicked, nullptr, nullptr);
    disconnect(bsSkinSpeedButton6, &QPushButton::clicked, nullptr, nullptr);
    disconnect(bsSkinSpeedButton7, &QPushButton::clicked, nullptr, nullptr);
    connect(bsSkinSpeedButton5, &QPushButton::clicked, this, &TCashDocForm::ExportCashList);
    connect(bsSkinSpeedButton6, &QPushButton::clicked, this, [this] { PrintCashList(false); });
    connect(bsSkinSpeedButton7, &QPushButton::clicked, this, [this] { PrintCashList(true); });
}

void TCashDocForm::ShowStep()
{
    FormShow();
    // A row noted before the form was shown again must not trigger a copy into the current lines.
    PendingCopyRow = 0;
    if (DataForm && !C.CategoryKind.isEmpty())
        DataForm->ExecSql(CashSql::SeedCategories(C));
}

// Offers matching names below the cell being typed in. Changes to any cell other than the current
// one are ignored, so values written by code elsewhere in the grid open no list. Each entry
// carries its id, which SeleItemEvent gets back on a pick.
void TCashDocForm::cellTextChange(const QString &Text, const QRect &Rect, int ACol, int ARow)
{
    TQorExGrid *g = QorExGrid1;
    g->ListClear();
    if (Text.isEmpty() || ACol != g->Col() || ARow != g->Row())
        return;
    const QString col = g->Column(ACol) ? g->Column(ACol)->ColName : QString();
    QString sql;
    if (col == QLatin1String("LBMC"))
        sql = CashSql::CategoryLookup(Text, C.CategoryKind);
    else if (col == C.AccountName || (col == QLatin1String("CZMC") && C.Layout == CashKind::Lines::Transfer))
        sql = CashSql::AccountLookup(Text);
    if (sql.isEmpty())
        return;
    auto doc = QueryToXml(sql);
    if (!doc || doc->Error)
        return;
    for (int i = 0; i < doc->RecordCount(); ++i)
        g->ListAddObject(doc->GetStr(i, QStringLiteral("MC"), QString()), doc->GetInt(i, QStringLiteral("ID"), 0));
    if (g->ListCount() > 0) {
        g->PlaceListBox(Rect);
        g->ShowListBox();
    }
}

void TCashDocForm::PickCategory(qint32 Id, const QString &Name)
{
    const int r = QorExGrid1->Row();
    // The name goes in before the id. CellValueChange sets LBID to 0 for a changed name, so in the
    // reverse order the picked id could be lost.
    QorExGrid1->SetCell(QStringLiteral("LBMC"), r, Name);
    QorExGrid1->SetCell(QStringLiteral("LBID"), r, QString::number(Id));
}

void TCashDocForm::PickAccount(const QString &NameCol, const QString &IdCol, qint32 Id, const QString &Name)
{
    const int r = QorExGrid1->Row();
    // Same order as in PickCategory: the id is written last so that a reset caused by the name
    // cannot wipe it.
    QorExGrid1->SetCell(NameCol, r, Name);
    QorExGrid1->SetCell(IdCol, r, QString::number(Id));
}

// Uses one shared picker for two kinds of data: categories of this kind in LBMC, settlement
// accounts in the account columns. In any other column it is placed but not shown.
void TCashDocForm::openCellPicker()
{
    TQorExGrid *g = QorExGrid1;
    const QString col = g->Column(g->Col()) ? g->Column(g->Col())->ColName : QString();
    const QRect cell = g->CellRect(g->Col(), g->Row());
    PopupPlace::placeBeside(Picker, PopupPlace::globalRect(g->viewport(), cell.adjusted(0, 0, 0, 1)));
    if (col == QLatin1String("LBMC")) {
        Picker->ShowPicker(
            QString(), C.CategoryKind,
            [this](qint32 id, const TCardItemRec *, const QString &name) { PickCategory(id, name); }, this);
        return;
    }
    QString idCol;
    if (col == C.AccountName)
        idCol = C.AccountId;
    else if (col == QLatin1String("CZMC") && C.Layout == CashKind::Lines::Transfer)
        idCol = QStringLiteral("CZFS");
    if (idCol.isEmpty())
        return;
    // The callback remembers the column but not the row; PickAccount writes to whichever row is
    // current when the pick is made.
    Picker->ShowPicker(
        QStringLiteral("ML_JSZH"), QString(),
        [this, col, idCol](qint32 id, const TCardItemRec *, const QString &name) { PickAccount(col, idCol, id, name); },
        this);
}

// Takes the paid amount over as the amount due, but only into an empty cell: 200 typed in JE fills
// an empty YSYF with 200, while a YSYF of 500 stays. Only layouts with both amounts ever note a
// row, so for the others this does nothing.
void TCashDocForm::CopyPaidToDue()
{
    if (PendingCopyRow > 0 && PendingCopyRow < QorExGrid1->RowCount() &&
        QorExGrid1->GetCell(QStringLiteral("YSYF"), PendingCopyRow).trimmed().isEmpty())
        QorExGrid1->SetCell(QStringLiteral("YSYF"), PendingCopyRow,
                            QorExGrid1->GetCell(QStringLiteral("JE"), PendingCopyRow));
    // Cleared whether or not anything was copied, so a due amount the clerk empties later is not
    // filled in again until JE changes.
    PendingCopyRow = 0;
}

void TCashDocForm::DelallClick()
{
    TDocFrameForm::DelallClick();
    // The noted row belonged to the lines just removed and would otherwise point at a new one.
    PendingCopyRow = 0;
}

// Runs from the cheap checks to the lasting effects: right, entries, categories, date, accounts,
// then the posting. Each refusal returns at once and leaves the document open for correction.
void TCashDocForm::SpeedButtonPOSTClick()
{
    TradeSteps::SaveAttempt attempt(SpeedButtonPOST, HasRight(this, QStringLiteral("保存")),
                                    QStringLiteral("您未获得保存权限"), m_saving);
    if (!attempt.Started())
        return;
    // Saving may start while the paid cell is still being edited, so the pending copy is made
    // before the lines are read and checked.
    CopyPaidToDue();
    const QList<CashSteps::Line> lines = CashSteps::FilledLines(C, *QorExGrid1);
    const CashSteps::Refusal refusal = CashSteps::CheckEntry(C, QorLabeledWLDW->text(), QorLabeledYWY->text(), lines);
    if (refusal) {
        QWidget *at = refusal.At == CashSteps::Target::Partner ? static_cast<QWidget *>(QorLabeledWLDW)
                      : refusal.At == CashSteps::Target::Staff ? static_cast<QWidget *>(QorLabeledYWY)
                                                               : static_cast<QWidget *>(QorExGrid1);
        ShowControlTip(at, refusal.Tip, kTitle);
        return;
    }
    // a category typed rather than picked is the one of that name; a name none has is refused
    int badRow = 0;
    if (!CashSteps::ResolveCategories(
            C, *QorExGrid1,
            [this](const QString &name) {
                return DataForm ? DataForm->QueryScalar(CashSql::CategoryId(name, C.CategoryKind)) : QString();
            },
            badRow)) {
        // Tells a failed query from an unknown name. Only when the query worked is the category
        // really missing, and only then is the clerk sent to the cell.
        if (DataForm && DataForm->LastQueryFailed) {
            // Skips the message if the user has already been told of the refusal.
            if (!LastRefusalTold())
                Dialogs::messageBox(SubmitErrorText(), kTitle, Dialogs::IconError);
            return;
        }
        TQorExGrid *g = QorExGrid1;
        const int col = g->IndexOfColName(QStringLiteral("LBMC"));
        // the clerk types the correction straight away
        g->setFocus();
        g->FocusCell(col, badRow);
        ShowPointTip(g->CellCenter(col, badRow),
                     QStringLiteral("没有名为【%1】的%2,请从列表中选取")
                         .arg(g->GetCell(QStringLiteral("LBMC"), badRow).trimmed(), C.LineCaptions.value(1)),
                     kTitle);
        return;
    }
    // A memo the clerk wrote is kept; only an empty one gets the default. lines.first() needs at
    // least one line, so CheckEntry must let no empty list through.
    if (LabeledZY->text().isEmpty())
        LabeledZY->setText(CashSteps::DefaultMemo(C, QorLabeledWLDW->text(), lines.first().Category));
    DocDate = TextFmt::dateToInt(QorDatePicker1->date());
    if (CheckFirstBizDate(DocDate))
        return;
    // Accounts are created only once every check passed: a refused save leaves none behind.
    QString failed;
    bool created = false;
    const bool resolved = CashSteps::ResolveAccounts(
        C, *QorExGrid1,
        [](const QString &name) {
            return DataForm ? DataForm->QueryScalar(CashSql::FindOrCreateAccount(name)) : QString();
        },
        failed, created);
    // Runs before the result is tested: even if a later name failed, the accounts created so far
    // exist and the loaded list has to include them.
    if (created && ShellHooks::LoadAccounts)
        ShellHooks::LoadAccounts();
    if (!resolved) {
        if (!LastRefusalTold())
            Dialogs::messageBox(LastRequestUnreachable() ? SubmitErrorText()
                                                         : QStringLiteral("结算帐户【%1】查找失败,单据未保存!").arg(failed),
                                kTitle, Dialogs::IconError);
        return;
    }
    // This is only the stem of the number. SubmitDocument replaces it with the full number from
    // the reply.
    DocNo = C.Frame.Prefix + QString::number(DocDate);
    if (!SubmitDocument())
        return;
    attempt.Saved();
    // A fresh id is made only after an accepted save. A retry after a refusal posts the same id as
    // the first attempt.
    PGUID = TDataForm::NewGuid();
    SetModified(false);
}

// Posts the document and, once it is accepted, turns the form into the view of a saved one. On a
// refused reply it returns false before touching the grid or the saved state, so the entries stay
// as typed.
bool TCashDocForm::SubmitDocument()
{
    CashSteps::Header h = CashSteps::HeaderFromGrid(C, *QorExGrid1);
    h.Stem = DocNo;
    h.Date = DocDate;
    h.Memo = LabeledZY->text();
    h.Partner = QorLabeledWLDW->text();
    // Stays 0 for a name that was typed and not picked; the text is sent beside it.
    h.PartnerId = QorLabeledWLDW->Tag();
    h.Staff = QorLabeledYWY->text();
    h.StaffId = QorLabeledYWY->Tag();
    h.Discount = DocPacket::AmountOr(QorLabeledEditYHLT->text(), 0);
    QString reply;
    PostCashDocument(C.Frame.UrlFX, CashSteps::Packet(C, h, *QorExGrid1), PGUID, reply);
    QString number;
    if (!DocPacket::ReplyAccepted(reply, DocNo, number))
        return false;
    DocNo = number;
    LabelDJH->setText(QStringLiteral("单据编号:") + number);
    // Replaces the typed lines with the stored ones, read by the new number. The account names are
    // filled in afterwards, since loading overwrites the cells.
    if (TradeGrid::LoadRows(*QorExGrid1, CashSql::Lines(C, number)))
        CashSteps::NameAccounts(C, *QorExGrid1);
    if (DataForm)
        CreateTime = DataForm->ServerNow(number);
    bsSkinSpeedButtonCancel->setText(QStringLiteral("新增(&C)"));
    SetSavedState(true);
    // The posting may have changed what the partner owes, so the tag handler is run again with the
    // same id to refresh the balance.
    if (C.Balance)
        QorLabeledWLDWTagChange(QorLabeledWLDW->Tag());
    return true;
}

void TCashDocForm::QueryDocumentList()
{
    const int from = TextFmt::dateToInt(QorDatePicker2->date()), to = TextFmt::dateToInt(QorDatePicker3->date());
    TradeSteps::FillList(QorExGrid2, CashSql::List(C, from, to, ImmeEdit1->Text().trimmed()), C.ListAmount,
                         [this](int r) { TradeSteps::DecorateRow(QorExGrid2, r); });
}

void TCashDocForm::ReverseListRow(int Row)
{
    // The reversal note is built from the kind's pattern and the memo of the row being reversed.
    TradeSteps::ReverseRow(QorExGrid2, Row, C.ReversalNote.arg(QorExGrid2->GetCell(QStringLiteral("ZY"), Row)),
                           C.ListAmount);
}

void TCashDocForm::ExportCashList()
{
    if (!HasRight(this, QStringLiteral("导出"))) {
        ShowControlTip(bsSkinSpeedButton5, QStringLiteral("您未获得导出权限"), kTitle);
        return;
    }
    // Whether an empty list may be exported depends on the kind; without this flag the export goes
    // ahead with no rows.
    if (C.EmptyExportRefused && QorExGrid2->CountFilledRows() == 0) {
        ShowControlTip(bsSkinSpeedButton5, QStringLiteral("没有可导出的记录！"), kTitle);
        return;
    }
    TradePrint::ExportList(QorExGrid2, C.Frame.ListTitle, QorDatePicker2->date(), QorDatePicker3->date(),
                           C.Frame.ExportExcluded);
}

// Print and preview share the same checks and the same right, so a user without "打印" cannot
// preview either. Here the empty list is tested before the right, the other way round than in
// ExportCashList. The hint appears at the button that was pressed.
void TCashDocForm::PrintCashList(bool Preview)
{
    QPushButton *b = Preview ? bsSkinSpeedButton7 : bsSkinSpeedButton6;
    if (QorExGrid2->CountFilledRows() == 0) {
        ShowControlTip(b, Preview ? C.EmptyPreviewTip : QStringLiteral("没有可打印的记录！"), kTitle);
        return;
    }
    if (!HasRight(this, QStringLiteral("打印"))) {
        ShowControlTip(b, QStringLiteral("您未获得打印权限"), kTitle);
        return;
    }
    TradePrint::PrintList(QorExGrid2, C.Frame.ListTitle, ListPaper, C.Frame.PaperKey, QorDatePicker2->date(),
                          QorDatePicker3->date(), Preview);
}

void TCashDocForm::PreparePrint()
{
    // Words and figures below are both taken from this one value, the grid's sum for the kind's
    // amount column, so they cannot disagree. A sum text that is empty counts as 0.
    const double amount = DocPacket::AmountOr(QorExGrid1->GetSumText(C.AmountColumn), 0);
    DocSetTitle(Printer, C.Frame.PrintTitle);
    DocSetNumber(Printer, QStringLiteral("单据号:") + DocNo);
    DocSetDate(Printer, TradePrint::PrintDate(DocDate));
    DocSetCopiesNote(Printer, C.CopiesNote.isEmpty() ? ReceiptCopiesText : C.CopiesNote);
    // Comes from the server clock, read in SubmitDocument after the save, not from the local
    // machine.
    DocSetPrintTime(Printer, CreateTime);
    DocSetPartner(Printer, C.PartnerLine.arg(QorLabeledWLDW->text()));
    DocSetSummary(Printer, QString());
    DocLoadGrid(Printer, QorExGrid1);
    DocSetAmountInWords(Printer, amount);
    DocSetAmountFigures(Printer, amount);
    DocSetCompany(Printer, CompanyShortName);
    DocSetHotline(Printer, QStringLiteral("电话:") + CompanyPhone);
    DocSetSalesman(Printer, TradePrint::StaffLine(QorLabeledYWY->text()));
    DocSetSignature(Printer, QStringLiteral("签名:"));
}

// These constructors differ only in the code that selects the row of the kind table; layout, texts
// and rules all follow from that row.
TSKDForm::TSKDForm(QWidget *parent) : TCashDocForm(CashKindOf(QStringLiteral("SK")), parent)
{
}
TFKDForm::TFKDForm(QWidget *parent) : TCashDocForm(CashKindOf(QStringLiteral("FK")), parent)
{
}
TFYDForm::TFYDForm(QWidget *parent) : TCashDocForm(CashKindOf(QStringLiteral("FY")), parent)
{
}
TQTSRDForm::TQTSRDForm(QWidget *parent) : TCashDocForm(CashKindOf(QStringLiteral("SR")), parent)
{
}
TXJYHForm::TXJYHForm(QWidget *parent) : TCashDocForm(CashKindOf(QStringLiteral("YH")), parent)
{
}
