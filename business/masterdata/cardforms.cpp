// The card documents' shared part: holder, remembered salesman, item cell, list, print, post.
#include "cardforms.h"

#include "banbenmanage.h"
#include "cardrules.h"
#include "clock.h"
#include "companyinfo.h"
#include "dataunit.h"
#include "dialogs.h"
#include "docpacket.h"
#include "httpcomm.h"
#include "immeedit.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pickers.h"
#include "popupplace.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "sfkfsunit.h"
#include "sockettask.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradeprint.h"
#include "tradesteps.h"
#include "xpdypub.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

using namespace PubVar;

// DelallClick stores this id and the name below together, and puts them back only while the id is
// above zero. They live outside the form, so the choice outlasts a single document.
int LastCardSalesmanId = 0;
QString LastCardSalesmanName;

namespace {
const QString kCardTip = QStringLiteral("消息");

// Read from ShopOptions at every call, because ShowStep sets the caption anew each time and a copy
// taken in the constructor would miss that.
QString keyCaption()
{
    return ShopOptions.CardKeyCaption;
}
} // namespace

TCardDocForm::TCardDocForm(const DocFrameKind &Kind, QWidget *parent) : TDocFrameForm(Kind, parent)
{
    Picker = new TSFKFSForm(this);
    OnScanCode = [this](QObject *, const QString &Code) { ScanCard(Code); };
    Tasks->OnTask = [this](QWidget *c, quint8 k, const QString &sql, const QRect &r, const QString &) {
        runCardTask(c, k, sql, r);
    };
    // Runs last, since it replaces handlers and button connections that exist by then, and its
    // lookups rely on the OnTask handler set above.
    wireCard();
}

// Names, Captions and Widths run in parallel, one entry per visible column. Names must contain MC
// and JE, whose columns are used below without a null test; KYSL and SL may be left out.
void TCardDocForm::setupCardGrid(const QStringList &Names, const QStringList &Captions, const std::vector<int> &Widths,
                                 const QStringList &ReadOnly, const QStringList &Hidden)
{
    TQorExGrid *g = QorExGrid1;
    m_readOnlyCols = ReadOnly;
    std::vector<int> readOnly;
    // Builds the flags in the order of Names: MC, DW, SL with only DW in ReadOnly gives 0, 1, 0.
    for (const QString &n : Names)
        readOnly.push_back(ReadOnly.contains(n) ? 1 : 0);
    g->SetupColumns(Names, Captions, Widths, std::vector<int>(size_t(Names.size()), 1), readOnly);
    for (const QString &n : Hidden) {
        g->EnsureColumn(n, g->ColCount());
        g->HideColumnByName(n);
    }
    g->CheckInputCol = g->ColIndexOfName(QStringLiteral("MC"));
    // the grid computes nothing between quantity and amount
    g->JSDJ_Col = g->JSSL_Col = g->JSJE_Col = g->JSYDJ_Col = g->JSZKB_Col = 0;
    for (const char *n : {"KYSL", "SL", "JE"})
        if (TGridCol *c = g->ColByName(QString::fromLatin1(n)))
            c->SetDataTypePro(dpCurrency);
    g->ColByName(QStringLiteral("JE"))->ColSumFooter = true;
    g->ColByName(QStringLiteral("MC"))->SetControlType(ctButton);
    // Only raises the row count; a grid that already has more than 50 rows keeps them.
    if (g->RowCount() < 50)
        g->SetRowCount(50);
}

// Typed text travels in a loop: TextChange queues a query in Tasks under a kind number,
// runCardTask fills the suggestion list for that kind, and SeleItemEvent takes the chosen record.
// Kind 3 is the holder box and kind 1 the item cell, so the numbers here and in runCardTask must
// agree.
void TCardDocForm::wireCard()
{
    TQorFindEdit *holder = QorLabeledWLDW;
    holder->TextChange = [this, holder](QObject *, const QString &t, qint32) {
        const QString text = t.trimmed();
        // The tag holds the id of the chosen holder and 0 means none. Typing breaks the link at
        // once, otherwise the old id would stay behind a different text.
        if (holder->Tag() != 0)
            holder->SetTag(0);
        holder->ClearItems();
        if (text.isEmpty())
            return;
        Tasks->AddTask(holder, 3, CardRules::HolderLookupSql(text), {}, text);
    };
    holder->TagChange = [](QObject *, qint32) {};
    holder->SeleItemEvent = [this, holder](QObject *, const QString &, qint32) {
        const auto *rec =
            dynamic_cast<const TCKInfoRec *>(holder->ListBox()->ItemBlock(holder->ListBox()->currentRow()));
        if (!rec)
            return;
        // A copy, because the list owns the record and ClearItems below would leave a reference
        // dangling.
        const TCKInfoRec r = *rec;
        SetHolder(r.DWMC, r.HYKH, r.ID);
        holder->setFocus();
        holder->setCursorPosition(holder->text().size());
        holder->ClearItems();
    };
    auto openPicker = [this, holder] {
        TSeleWldwForm &p = TSeleWldwForm::Instance();
        // Set again at every opening, so the shared picker instance reports to the form that
        // opened it last.
        p.SetOnSelected([this](TSeleWldwForm *, const QString &Name, int Id) { HolderPicked(Name, Id); });
        p.ShowUnder(holder);
    };
    holder->ButtonClick = [openPicker](QObject *) { openPicker(); };
    // Enter moves on to the salesman only while the list is closed. Down opens the full picker
    // only when there are no suggestions at all; with entries present the key is left alone.
    holder->OnKeyDown = [this, holder, openPicker](QObject *, int &key, Qt::KeyboardModifiers) {
        const bool open = holder->ListVisible();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !open)
            QorLabeledYWY->setFocus();
        else if (key == Qt::Key_Escape && open)
            holder->ListBox()->hide();
        else if (key == Qt::Key_Down && !open && holder->Count() == 0)
            openPicker();
    };

    TQorExGrid *g = QorExGrid1;
    g->TextChange = [this, g](QObject *, const QString &t, const QRect &r, int c, int row) {
        // Only a change in the current cell of the MC column starts a lookup; ItemPicked writing
        // DW, for example, ends here.
        if (c != g->Col() || row != g->Row() || g->Column(c) == nullptr || g->Column(c)->ColName != QLatin1String("MC"))
            return;
        // Cleared before the empty test, so a cell that has been emptied does not keep the
        // suggestions for its former text.
        g->ListClear();
        if (t.trimmed().isEmpty())
            return;
        // The cell rectangle goes with the task because runCardTask needs it to place the list box
        // when the records arrive.
        Tasks->AddTask(g, 1, CardRules::ItemLookupSql(t.trimmed(), ItemsWithPrice()), r, t);
    };
    g->SeleItemEvent = [this, g](QObject *, const QString &, qint32) {
        const auto *rec = dynamic_cast<const TUser_CZXF *>(g->ListBox()->ItemBlock(g->ListBox()->currentRow()));
        if (rec && g->Column(g->Col()) && g->Column(g->Col())->ColName == QLatin1String("MC")) {
            // Copied first: the list box owns the record, while ItemPicked writes cells and moves
            // the focus.
            const TUser_CZXF r = *rec;
            ItemPicked(g->Row(), r.ID, r.MC, r.DW, r.DJ);
        }
        g->ListClear();
        g->ListBox()->hide();
    };
    // a name typed over a picked item no longer names that item
    g->CellValueChange = [g](QObject *, int c, int row) {
        if (g->Column(c) && g->Column(c)->ColName == QLatin1String("MC"))
            g->SetCell(QStringLiteral("ML_ID"), row, QString());
    };
    g->OnButtonClick = [this, g](QWidget *) {
        if (!g->Column(g->Col()) || g->Column(g->Col())->ColName != QLatin1String("MC"))
            return;
        // The cell rectangle is relative to the viewport and has to be mapped to the screen. Its
        // bottom edge is moved down one pixel, so a cell 24 pixels high counts as 25.
        PopupPlace::placeBeside(
            Picker, PopupPlace::globalRect(g->viewport(), g->CellRect(g->Col(), g->Row()).adjusted(0, 0, 0, 1)));
        Picker->ShowPicker(
            QStringLiteral("ML_FCXM"), QStringLiteral("CK"),
            [this](qint32 id, const TCardItemRec *card, const QString &name) { SetItem(id, card, name); }, this);
    };
    g->OnJEChange = nullptr;
    g->OnSelectCell = nullptr;
    g->NewKeyDown = [this, g](QObject *, int &key, Qt::KeyboardModifiers) {
        // Up on row 1 leaves the grid for the salesman box. The key is passed by reference, and
        // zeroing it leaves the caller no key to act on.
        if (key == Qt::Key_Up && g->Row() == 1) {
            QorLabeledYWY->setFocus();
            key = 0;
        }
    };
    // Removes every receiver of the two clicked signals; one left connected would run beside
    // PrintCard on the same click.
    disconnect(SpeedButtonPrint, &QPushButton::clicked, nullptr, nullptr);
    disconnect(SpeedButtonPView, &QPushButton::clicked, nullptr, nullptr);
    connect(SpeedButtonPrint, &QPushButton::clicked, this, [this] { PrintCard(false); });
    connect(SpeedButtonPView, &QPushButton::clicked, this, [this] { PrintCard(true); });
    TabSheet2->installEventFilter(this);
}

// A double click on the list page reads the list again, for a user who may view it.
bool TCardDocForm::eventFilter(QObject *o, QEvent *e)
{
    if (o == TabSheet2 && e->type() == QEvent::MouseButtonDblClick && HasRight(this, QStringLiteral("查看")))
        QueryDocumentList();
    // The double click is not consumed: the base class still receives it and decides the result.
    return TDocFrameForm::eventFilter(o, e);
}

void TCardDocForm::ShowStep()
{
    // The trade number is clamped to 0..4 before it is used as an index, so -1 reads entry 0 and 7
    // reads entry 4; the table therefore needs five entries. This comes before FormShow so that
    // the caption is already right for whatever that call displays.
    ShopOptions.CardKeyCaption =
        QString::fromUtf8(CardKeyCaptions[size_t(qBound(0, ShopOptions.GetServiceTrade(), 4))]);
    FormShow();
}

// Runs the queued query and fills the list that belongs to its kind. A query that fails returns
// before any list is touched, so the form stays as it was.
void TCardDocForm::runCardTask(QWidget *Control, quint8 Kind, const QString &SQL, const QRect &Rect)
{
    auto doc = QueryToXml(SQL);
    if (!doc || doc->Error)
        return;
    const int n = doc->RecordCount();
    if (Kind == 1) {
        TQorExGrid *g = QorExGrid1;
        g->ListClear();
        for (int i = 0; i < n; ++i) {
            auto r = std::make_unique<TUser_CZXF>();
            r->ID = doc->GetInt(i, QStringLiteral("ID"), 0);
            // The record has two members that differ only in case; both get the same value, so
            // code reading either one finds the id.
            r->Id = r->ID;
            r->MC = LeftText(doc->GetStr(i, QStringLiteral("MC"), QString()), 50);
            r->DW = LeftText(doc->GetStr(i, QStringLiteral("DW"), QString()), 20);
            r->DJ = doc->GetFloat(i, QStringLiteral("DJ"), 0);
            // Taken out before the call, because the order in which arguments are initialised is
            // not fixed and r may already be empty when r->MC is read.
            const QString text = r->MC;
            g->ListBox()->AddOwnedItem(text, std::move(r));
        }
        // With no match the list stays cleared and no empty box is opened over the grid.
        if (g->ListCount() > 0) {
            g->PlaceListBox(Rect);
            g->ShowListBox();
        }
    } else if (Kind == 3) {
        TQorFindEdit *holder = QorLabeledWLDW;
        holder->ClearItems();
        for (int i = 0; i < n; ++i) {
            auto r = std::make_unique<TCKInfoRec>();
            r->ID = doc->GetInt(i, QStringLiteral("ID"), 0);
            r->Id = r->ID;
            r->DWMC = doc->GetStr(i, QStringLiteral("DWMC"), QString());
            r->HYKH = doc->GetStr(i, QStringLiteral("HYKH"), QString());
            const QString text = CardHolderText(*r, keyCaption());
            holder->AddOwnedItem(text, std::move(r));
        }
        holder->ShowList(false);
        // A new list means nobody has been chosen yet; the id is set only when SeleItemEvent
        // reaches SetHolder.
        holder->SetTag(0);
    } else {
        TradeSteps::FillFindEdit(Kind, Control, *doc, QorLabeledWLDW);
    }
}

// A pick from the list, a pick from the picker and a scan with a single match all end here. The
// text is set with SuppressChange on, so that TextChange neither resets the tag nor starts a
// lookup. HolderChanged comes last and finds name, text and id already in place.
void TCardDocForm::SetHolder(const QString &Name, const QString &Card, int Id)
{
    HolderName = Name;
    TQorFindEdit *holder = QorLabeledWLDW;
    holder->SuppressChange = true;
    holder->setText(CardRules::HolderText(Name, Card, keyCaption()));
    holder->SuppressChange = false;
    holder->SetTag(Id);
    HolderChanged();
}

void TCardDocForm::HolderPicked(const QString &Name, int Id)
{
    // The picker hands over only name and id, so the card number is read here. ISNULL falls back
    // to CPH only when HYKH is NULL; an empty HYKH stays empty. Without a DataForm the card is
    // left empty.
    const QString card =
        DataForm ? DataForm->QueryScalar(QStringLiteral("SELECT HYKH=ISNULL(HYKH,CPH) FROM RY_GYS WHERE ID=%1").arg(Id))
                 : QString();
    SetHolder(Name, card, Id);
}

void TCardDocForm::ScanCard(const QString &Code)
{
    // Scans count only while the first page is in front.
    if (RzPageControl1->currentIndex() != 0)
        return;
    auto doc = QueryToXml(CardRules::ScanCardSql(Code));
    if (!doc || doc->Error)
        return;
    const int n = doc->RecordCount();
    if (n == 0) {
        Dialogs::messageBox(QStringLiteral("扫描的卡号不存在"), QStringLiteral("错误"), Dialogs::IconError);
        return;
    }
    if (n == 1) {
        SetHolder(doc->GetStr(0, QStringLiteral("DWMC"), QString()), doc->GetStr(0, QStringLiteral("HYKH"), QString()),
                  doc->GetInt(0, QStringLiteral("ID"), 0));
        return;
    }
    // one card shared by several holders: the user chooses, the first one is not assumed
    TQorFindEdit *holder = QorLabeledWLDW;
    holder->ClearItems();
    for (int i = 0; i < n; ++i) {
        auto r = std::make_unique<TCKInfoRec>();
        r->ID = doc->GetInt(i, QStringLiteral("ID"), 0);
        r->Id = r->ID;
        r->DWMC = doc->GetStr(i, QStringLiteral("DWMC"), QString());
        r->HYKH = doc->GetStr(i, QStringLiteral("HYKH"), QString());
        const QString text = CardHolderText(*r, keyCaption());
        holder->AddOwnedItem(text, std::move(r));
    }
    // Drops the id of any earlier holder, so none is in force until the user picks a row and
    // SeleItemEvent calls SetHolder.
    holder->SetTag(0);
    holder->setFocus();
    holder->ShowList(false);
}

void TCardDocForm::ItemPicked(int Row, int Id, const QString &Name, const QString &Unit, double)
{
    TQorExGrid *g = QorExGrid1;
    // The name goes in before the id: CellValueChange empties ML_ID when MC changes, so the
    // reverse order could wipe the id just written.
    g->SetCell(QStringLiteral("MC"), Row, Name);
    g->SetCell(QStringLiteral("ML_ID"), Row, QString::number(Id));
    g->SetCell(QStringLiteral("DW"), Row, Unit);
    // FocusCell is given a display position, not a column index, hence the conversion. The cursor
    // lands on the quantity, the next thing to type.
    g->FocusCell(g->PositionOfColIndex(g->ColIndexOfName(QStringLiteral("SL"))), Row);
}

void TCardDocForm::SetItem(qint32 Id, const TCardItemRec *Card, const QString &Name)
{
    // Card may be null; the unit is then empty and the price 0. The item goes into the row that is
    // current when the picker answers.
    ItemPicked(QorExGrid1->Row(), Id, Name, Card ? Card->DW : QString(), Card ? Card->DJ : 0);
}

void TCardDocForm::DelallClick()
{
    // Must run before the boxes are cleared. An empty salesman box does not overwrite the memory:
    // after salesman 12 was stored, clearing with tag 0 brings 12 back.
    if (QorLabeledYWY->Tag() > 0) {
        LastCardSalesmanId = QorLabeledYWY->Tag();
        LastCardSalesmanName = QorLabeledYWY->text();
    }
    TradeEdits::ClearEdit(QorLabeledWLDW);
    HolderName.clear();
    TradeEdits::ClearEdit(QorLabeledYWY);
    if (LastCardSalesmanId > 0) {
        // The text is set without raising a change, and the tag follows it, so the restored name
        // keeps its id.
        QorLabeledYWY->SuppressChange = true;
        QorLabeledYWY->setText(LastCardSalesmanName);
        QorLabeledYWY->SuppressChange = false;
        QorLabeledYWY->SetTag(LastCardSalesmanId);
    }
    QorDatePicker1->setDate(Clock::now().date());
    QorExGrid1->ClearRows();
    QorExGrid1->SetLineCount(0);
    QorLabeledSSJE->clear();
    LabelDJH->clear();
    LabeledZY->clear();
    SpeedButtonPOST->setEnabled(true);
    bsSkinSpeedButtonCancel->setText(QStringLiteral("清空(&C)"));
    SetSavedState(false);
    // Comes last, because the writes above may themselves mark the form as modified.
    SetModified(false);
}

// Switches the form between entry and a posted document: a saved one is locked and can be printed,
// an unsaved one can be edited but not printed or previewed.
void TCardDocForm::SetSavedState(bool Saved)
{
    QorLabeledWLDW->setReadOnly(Saved);
    QorLabeledYWY->setReadOnly(Saved);
    QorLabeledSSJE->setReadOnly(Saved);
    QorDatePicker1->setEnabled(!Saved);
    QorExGrid1->SetGridReadOnly(Saved);
    // The grid-wide switch says nothing about single columns, so the fixed ones are locked again
    // in both states; otherwise unlocking the grid could open them for typing.
    for (const QString &c : std::as_const(m_readOnlyCols))
        QorExGrid1->SetColEditReadOnly(c, true);
    SpeedButtonPView->setEnabled(Saved);
    SpeedButtonPrint->setEnabled(Saved);
}

void TCardDocForm::QueryDocumentList()
{
    const int from = TextFmt::dateToInt(QorDatePicker2->date()), to = TextFmt::dateToInt(QorDatePicker3->date());
    TradeSteps::FillList(QorExGrid2, CardRules::DocumentListSql(K.Prefix, from, to, ImmeEdit1->Text().trimmed()),
                         K.ListSums, [this](int r) { TradeSteps::DecorateRow(QorExGrid2, r); });
}

double TCardDocForm::Total() const
{
    // Reads the footer sum, which exists because setupCardGrid turns on ColSumFooter for JE.
    return TradeGrid::Num(QorExGrid1->GetSumText(QStringLiteral("JE")));
}

bool TCardDocForm::PostCard(const QString &Packet)
{
    QString reply;
    PostCardDocument(K.UrlFX, Packet, PGUID, reply);
    QString number;
    // A refused reply returns before anything on the form changes, so the entry stays editable and
    // can be posted again.
    if (!DocPacket::ReplyAccepted(reply, DocNo, number))
        return false;
    DocNo = number;
    LabelDJH->setText(QStringLiteral("单据编号:") + number);
    // A negative UrlFX, such as -1, gives WHERE FXF=-1 AND DJID='...'; zero or above gives only
    // WHERE DJID='...'. Both values go through one arg call, so a percent sign in the number is
    // not taken for a placeholder.
    const QString use = K.UrlFX < 0 ? QStringLiteral("FXF=-1 AND ") : QString();
    LoadLines(QStringLiteral("SELECT MC,DW,SL,JE FROM FCXM_SF WHERE %1DJID='%2'").arg(use, Sql::esc(number)),
              QorExGrid1);
    if (DataForm)
        CreateTime = DataForm->ServerNow(number);
    bsSkinSpeedButtonCancel->setText(QStringLiteral("新增(&C)"));
    SetSavedState(true);
    return true;
}

// Fills the printer from what the form holds now. DocNo and CreateTime are set by PostCard, which
// is why SetSavedState enables the print buttons only for a saved document.
void TCardDocForm::PreparePrint()
{
    const double total = Total();
    const QString t = TextFmt::fixed(total, 2);
    DocSetTitle(Printer, K.PrintTitle);
    DocSetNumber(Printer, QStringLiteral("单据号:") + DocNo);
    DocSetDate(Printer, TradePrint::PrintDate(DocDate));
    DocSetCopiesNote(Printer, ReceiptCopiesText);
    DocSetPrintTime(Printer, CreateTime);
    DocSetPartner(Printer, QStringLiteral("持卡人:") + HolderName);
    // PrintSummary needs a %1 placeholder, which takes the total as text with two decimals; the
    // words and figures below get the number itself.
    DocSetSummary(Printer, K.PrintSummary.arg(t));
    DocLoadGrid(Printer, QorExGrid1);
    DocSetAmountInWords(Printer, total);
    DocSetAmountFigures(Printer, total);
    DocSetCompany(Printer, CompanyShortName);
    DocSetHotline(Printer, QStringLiteral("电话:") + CompanyPhone);
    DocSetSalesman(Printer, TradePrint::StaffLine(QorLabeledYWY->text()));
    DocSetSignature(Printer, QString());
}

// The preview shows the document once; the print button gives two copies.
void TCardDocForm::PrintCard(bool Preview)
{
    if (!HasRight(this, QStringLiteral("打印"))) {
        ShowControlTip(Preview ? SpeedButtonPView : SpeedButtonPrint, QStringLiteral("您未获得打印权限"), kCardTip);
        return;
    }
    // Prepared once, after the rights check; both printed copies use the same content.
    PreparePrint();
    TradePrint::Output(Printer, windowTitle(), Preview);
    if (!Preview)
        TradePrint::Output(Printer, windowTitle(), false);
}
