// Price protection: the entry line, the match against earlier purchases, the JB post.
#include "jgbhdunit.h"

#include "dataunit.h"
#include "dialogs.h"
#include "docpacket.h"
#include "httpcomm.h"
#include "immeedit.h"
#include "msgeditunit.h"
#include "myxml.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradeprint.h"
#include "tradesql.h"
#include "tradesteps.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace PubVar;

namespace {
QString num(double V)
{
    return TextFmt::floatToStr(V);
}
} // namespace

// Turns the shared document frame into a two-grid form, with the entry grid on top and QorExGrid3
// below it. The TagChange and OnColumnJJS hooks are set last, when both grids have their columns,
// because each hook leads to MatchProtectedLines, which reads the entry row and rewrites
// QorExGrid3 by column name.
TJGBHDForm::TJGBHDForm(QWidget *parent) : TDocFrameForm(DocFrameKindOf(QStringLiteral("JB")), parent)
{
    SetupLineColumns();
    auto *v = static_cast<QVBoxLayout *>(TabSheet1->layout());
    // Positions count from the place QorExGrid1 holds before the first insert. The first label
    // takes that place and pushes the grid to at + 1, so the second label goes to at + 2 and the
    // new grid to at + 3.
    const int at = v->indexOf(QorExGrid1);
    v->insertWidget(at, new QLabel(QStringLiteral("输入价保货品"), TabSheet1));
    // Stretch 0 and a fixed height of four text lines plus 8 pixels keep the entry grid small;
    // QorExGrid3 is added with stretch 1 and takes the spare height.
    v->setStretchFactor(QorExGrid1, 0);
    QorExGrid1->setFixedHeight(QorExGrid1->fontMetrics().height() * 4 + 8);
    v->insertWidget(at + 2, new QLabel(QStringLiteral("价保货品明细"), TabSheet1));
    QorExGrid3 = new TQorExGrid(TabSheet1);
    QorExGrid3->setObjectName(QStringLiteral("QorExGrid3"));
    v->insertWidget(at + 3, QorExGrid3, 1);
    QorExGrid3->SetupColumns({"GridCol0", "DJID", "ZC_ID", "ZC_MC", "GG", "DW", "YDSL", "SL", "YDDJ", "DJ", "CE"},
                             {QStringLiteral("行号"), QStringLiteral("原单据编号"), QStringLiteral("代码"),
                              QStringLiteral("品名"), QStringLiteral("规格型号"), QStringLiteral("单位"),
                              QStringLiteral("原单据数量"), QStringLiteral("价保数量"), QStringLiteral("原成本单价"),
                              QStringLiteral("价保单价"), QStringLiteral("价保差额")},
                             {48, 107, 106, 85, 164, 37, 67, 58, 66, 59, 52}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {});
    // The hidden columns go in at the end, so the indexes of the visible ones do not move.
    // CheckInputCol 4 below is GG, counted with GridCol0 as 0.
    for (const char *n : {"ML_ID", "IDF", "RQF"}) {
        QorExGrid3->EnsureColumn(QString::fromLatin1(n), QorExGrid3->ColCount());
        QorExGrid3->HideColumnByName(QString::fromLatin1(n));
    }
    QorExGrid3->CheckInputCol = 4;
    for (const char *n : {"YDSL", "SL", "CE"})
        QorExGrid3->ColByName(QString::fromLatin1(n))->SetDataTypePro(dpCurrency);
    for (const char *n : {"YDDJ", "DJ"})
        QorExGrid3->ColByName(QString::fromLatin1(n))->SetDataTypePro(dpPrice);
    TradeGrid::ShowMoneyFixed(*QorExGrid3, QStringLiteral("CE"));
    QorExGrid3->SetRowCount(50);
    QorExGrid3->SetGridReadOnly(true);

    // a picked supplier and a recalculated quantity or price rebuild the protected lines
    QorLabeledWLDW->TagChange = [this](QObject *, qint32) { MatchProtectedLines(false); };
    // Columns 5 and 6 are SL and DJ in the order given in SetupLineColumns, so a column inserted
    // before them there changes these numbers. The match runs without tips here, as the entry line
    // may still be half filled.
    QorExGrid1->OnColumnJJS = [this](QObject *, int Col, int) {
        if (Col == 5 || Col == 6)
            MatchProtectedLines(false);
    };
}

void TJGBHDForm::SetupLineColumns()
{
    TQorExGrid *g = QorExGrid1;
    g->SetupColumns({"GridCol0", "ZC_ID", "ZC_MC", "GG", "DW", "SL", "DJ"},
                    {QStringLiteral("行号"), QStringLiteral("代码"), QStringLiteral("品名"), QStringLiteral("规格型号"),
                     QStringLiteral("单位"), QStringLiteral("价保数量"), QStringLiteral("价保后单价")},
                    {48, 98, 120, 160, 50, 80, 80}, {1, 1, 1, 1, 1, 1, 1}, {});
    // Both ids are written by fillLineFromGoods. MatchProtectedLines takes ML_ID 0 to mean that no
    // existing goods were picked, whatever text stands in the visible cells.
    for (const char *n : {"ML_ID", "PID"}) {
        g->EnsureColumn(QString::fromLatin1(n), g->ColCount());
        g->HideColumnByName(QString::fromLatin1(n));
    }
    g->FitColumnToSample(QStringLiteral("ZC_ID"), TradeGrid::FullBarcodeSample);
    g->CheckInputCol = 3;
    g->JSSL_Col = g->JSYDJ_Col = g->JSZKB_Col = g->JSJE_Col = 0;
    g->JSDJ_Col = 0; // no line arithmetic: a recalculation only rematches
    g->ColByName(QStringLiteral("SL"))->SetDataTypePro(dpCurrency);
    g->ColByName(QStringLiteral("DJ"))->SetDataTypePro(dpPrice);
    g->ColByName(QStringLiteral("SL"))->InputTip = QStringLiteral("未输入正确价保数量");
    g->ColByName(QStringLiteral("DJ"))->InputTip = QStringLiteral("未输入正确价保单价");
    if (TGridCol *dw = g->ColByName(QStringLiteral("DW"))) {
        dw->SetControlType(ctCombo);
        dw->SetComboItems(UnitNames());
    }
    for (const char *n : {"ZC_MC", "GG"})
        g->ColByName(QString::fromLatin1(n))->SetControlType(ctButton);
    // Row 0 is the heading and row 1 the single entry line; the other methods address row 1
    // directly.
    g->SetRowCount(2);
}

// The row argument is ignored because the form has one entry line. The ids shift by one name: the
// goods' ML_ID goes to PID and its ID goes to ML_ID, the column that the match reads as the goods
// id.
void TJGBHDForm::fillLineFromGoods(int, const TGoods &G, bool Scanned)
{
    TQorExGrid *g = QorExGrid1;
    g->SetCell(QStringLiteral("PID"), 1, QString::number(G.ML_ID));
    g->SetCell(QStringLiteral("ML_ID"), 1, QString::number(G.ID));
    g->SetCell(QStringLiteral("ZC_ID"), 1, G.TM);
    g->SetCell(QStringLiteral("ZC_MC"), 1, G.MC);
    g->SetCell(QStringLiteral("GG"), 1, G.GG);
    g->SetCell(QStringLiteral("DW"), 1, G.DW);
    g->SetCell(QStringLiteral("SL"), 1, QStringLiteral("1"));
    if (!Scanned)
        g->ListClear();
    SetModified(true);
    // This match stays silent: with no supplier or price yet it just returns false, and the
    // TagChange and OnColumnJJS hooks run it again once they are entered.
    MatchProtectedLines(false);
    if (g->Row() != 1)
        g->FocusCell(g->Col(), 1);
    // the clerk fills the quantity next, then the new price
    ClickGridCell(g, QStringLiteral("SL"), false);
}

// Checks goods, supplier, quantity and price in that order and stops at the first failure, so the
// clerk sees one tip at a time. Each check sits before the query, so an incomplete entry line
// costs no server call and leaves QorExGrid3 as it was.
bool TJGBHDForm::MatchProtectedLines(bool ShowMessages)
{
    TQorExGrid *g = QorExGrid1;
    const auto fail = [&](const QString &Tip, QWidget *At) {
        if (ShowMessages)
            ShowControlTip(At, Tip, QStringLiteral("消息"));
        return false;
    };
    const auto failAt = [&](const QString &Tip, const char *Col) {
        if (ShowMessages) {
            const int c = g->IndexOfColName(QString::fromLatin1(Col));
            ShowPointTip(g->CellCenter(c, 1), Tip, QStringLiteral("消息"));
        }
        return false;
    };
    if (g->GetCellInt(QStringLiteral("ML_ID"), 1) == 0)
        return fail(QStringLiteral("请输入一个已存在的价保货品!"), g);
    if (QorLabeledWLDW->Tag() == 0)
        return fail(QStringLiteral("请输入一个已存在的供应商"), QorLabeledWLDW);
    // Written as !(x > 0) so that zero, negative numbers and NaN are all refused.
    if (!(TradeGrid::Num(g->GetCell(QStringLiteral("SL"), 1)) > 0))
        return failAt(QStringLiteral("未输入正确价保数量"), "SL");
    if (!(TradeGrid::Num(g->GetCell(QStringLiteral("DJ"), 1)) > 0))
        return failAt(QStringLiteral("未输入正确价保单价"), "DJ");
    TGoods goods;
    goods.ID = g->GetCellInt(QStringLiteral("ML_ID"), 1);
    // The texts are cut to 30, 80 and 20 characters here, and FillProtectedLines copies the cut
    // values into the protected lines, which are what gets posted.
    goods.TM = g->GetCell(QStringLiteral("ZC_ID"), 1).left(30);
    goods.MC = g->GetCell(QStringLiteral("ZC_MC"), 1);
    goods.GG = g->GetCell(QStringLiteral("GG"), 1).left(80);
    goods.DW = g->GetCell(QStringLiteral("DW"), 1).left(20);
    goods.DJ = TradeGrid::Num(g->GetCell(QStringLiteral("DJ"), 1));
    goods.SL = TradeGrid::Num(g->GetCell(QStringLiteral("SL"), 1));
    QueryProtectedLines(QorLabeledWLDW->Tag(), goods);
    return true;
}

void TJGBHDForm::QueryProtectedLines(int SupplierId, const TGoods &Goods)
{
    FillProtectedLines(TradeSql::ProtectableLines(Goods.ID, SupplierId, Goods.SL), QorExGrid3, Goods);
}

// Spreads the entered quantity over the returned purchases from the top row down, so the row order
// of the query decides which purchases are protected first. When the query fails, the grid has not
// been touched yet and keeps both its rows and its read-only state.
bool TJGBHDForm::FillProtectedLines(const QString &SQL, TQorExGrid *Grid, const TGoods &Goods)
{
    TMyXML doc;
    if (!QueryToDocument(doc, 1, SQL, false))
        return false;
    Grid->SetGridReadOnly(false);
    TradeGrid::FillRows(*Grid, doc);
    double remaining = Goods.SL;
    for (int r = 1; r <= Grid->LineCount; ++r) {
        // A line takes no more than its own purchased quantity. For an entry of 10 against
        // purchases of 6 and 8, the first line gets 6 and the second min(4, 8) = 4, which leaves
        // 0.
        const double sl = std::min(remaining, TradeGrid::Num(Grid->GetCell(QStringLiteral("YDSL"), r)));
        Grid->SetCell(QStringLiteral("SL"), r, num(sl));
        Grid->SetCell(QStringLiteral("DJ"), r, num(Goods.DJ));
        Grid->SetCell(QStringLiteral("ZC_ID"), r, Goods.TM);
        Grid->SetCell(QStringLiteral("ZC_MC"), r, Goods.MC);
        Grid->SetCell(QStringLiteral("GG"), r, Goods.GG);
        Grid->SetCell(QStringLiteral("DW"), r, Goods.DW);
        remaining -= sl;
        // New price minus old price, so a fall is negative: 8 against 10 on a quantity of 6 gives
        // -12. SubmitDocument relies on this sign.
        Grid->SetCell(
            QStringLiteral("CE"), r,
            num(TextFmt::roundCents((Goods.DJ - TradeGrid::Num(Grid->GetCell(QStringLiteral("YDDJ"), r))) * sl)));
    }
    Grid->SetGridReadOnly(true);
    Grid->update();
    return true;
}

// Shows lines that are already saved: quantity and new price come from the query, and only CE is
// worked out again, with the same formula as in FillProtectedLines. The read-only flag is restored
// outside the if, so a failed load does not leave the grid editable.
void TJGBHDForm::LoadProtectedLines(const QString &SQL, TQorExGrid *Grid)
{
    Grid->SetGridReadOnly(false);
    if (TradeGrid::LoadRows(*Grid, SQL))
        for (int r = 1; r <= Grid->LineCount; ++r)
            Grid->SetCell(QStringLiteral("CE"), r,
                          num(TextFmt::roundCents((TradeGrid::Num(Grid->GetCell(QStringLiteral("DJ"), r)) -
                                                   TradeGrid::Num(Grid->GetCell(QStringLiteral("YDDJ"), r))) *
                                                  TradeGrid::Num(Grid->GetCell(QStringLiteral("SL"), r)))));
    Grid->SetGridReadOnly(true);
}

// Adds the CE values as they stand in the cells, already rounded to cents, so the total agrees
// with the lines the clerk sees.
double TJGBHDForm::DifferenceTotal() const
{
    double t = 0;
    for (int r : TradeGrid::EnteredRows(*QorExGrid3))
        t += TradeGrid::Num(QorExGrid3->GetCell(QStringLiteral("CE"), r));
    return t;
}

// The match comes first because the checks after it look at its result, above all whether
// QorExGrid3 has lines. Each early return leaves the form unsaved, with PGUID unchanged.
void TJGBHDForm::SpeedButtonPOSTClick()
{
    TradeSteps::SaveAttempt attempt(SpeedButtonPOST, HasRight(this, QStringLiteral("保存")),
                                    QStringLiteral("您未获得保存权限"), m_saving);
    if (!attempt.Started())
        return;
    // the lines are matched again from the server at save time
    if (!MatchProtectedLines(true))
        return;
    if (QorLabeledYWY->text().trimmed().isEmpty()) {
        ShowControlTip(QorLabeledYWY, QStringLiteral("请输入业务员"), QStringLiteral("消息"));
        return;
    }
    if (TradeGrid::EnteredRows(*QorExGrid3).isEmpty()) {
        ShowControlTip(QorExGrid3, QStringLiteral("价保货品明细为空,不能保存!"), QStringLiteral("消息"));
        return;
    }
    // A memo typed by the clerk is kept; only an empty one is built from the goods and the
    // supplier. Both texts go into one arg() call, so a percent sign with a digit inside the goods
    // name is not taken for a placeholder.
    if (LabeledZY->text().trimmed().isEmpty())
        LabeledZY->setText(K.MemoFormat.arg(QorExGrid1->GetCell(QStringLiteral("ZC_MC"), 1) + QLatin1Char(' ') +
                                                QorExGrid1->GetCell(QStringLiteral("GG"), 1),
                                            QorLabeledWLDW->text().trimmed()));
    DocDate = TextFmt::dateToInt(QorDatePicker1->date());
    if (CheckFirstBizDate(DocDate))
        return;
    // A provisional number made of prefix and date; SubmitDocument replaces it with the number
    // from the reply.
    DocNo = K.Prefix + QString::number(DocDate);
    if (!SubmitDocument())
        return;
    attempt.Saved();
    // Renewed only after an accepted save, so a retry after a failure posts the same id and the
    // next document gets its own.
    PGUID = TDataForm::NewGuid();
    SetModified(false);
}

bool TJGBHDForm::SubmitDocument()
{
    TQorExGrid *g = QorExGrid3;
    DocPacket::Header h = DocPacket::SessionHeader(DocNo, K.MC, LabeledZY->text(), DocDate);
    h.Partner = QorLabeledWLDW->text().trimmed();
    h.PartnerId = QorLabeledWLDW->Tag();
    h.Staff = QorLabeledYWY->text().trimmed();
    h.StaffId = QorLabeledYWY->Tag();
    // a fall in price is owed by the supplier: FX 1 and the amount positive
    const double t = -DifferenceTotal();
    double qty = 0;
    for (int r : TradeGrid::EnteredRows(*g))
        qty += TradeGrid::Num(g->GetCell(QStringLiteral("SL"), r));
    // The header carries amount and direction apart. With an old price of 10, a new price of 8 and
    // a quantity of 5, the total is -10 and t is 10: Receivable 10, Sign 1. A price rise gives the
    // same kind of positive amount with Sign -1. OrderAmount holds the summed quantity.
    h.Receivable = std::abs(t);
    h.OrderAmount = qty;
    h.Paid = 0;
    h.Sign = t >= 0 ? 1 : -1;
    const QString packet = DocPacket::Build(DocPacket::Layout::Protection, h, *g, QStringLiteral("DJID,YDSL,CE"));
    QString reply;
    PostDocument(K.UrlFX, packet, PGUID, 70, reply);
    QString number;
    // The reply text alone decides success. On refusal the method leaves before the form's number,
    // grid or saved state change.
    if (!DocPacket::ReplyAccepted(reply, DocNo, number))
        return false;
    DocNo = number;
    LabelDJH->setText(QStringLiteral("单据编号:") + number);
    // Replaces the matched lines with those stored under the new number, so the screen and a later
    // print show what was saved.
    LoadProtectedLines(TradeSql::ProtectedLines(number), g);
    if (DataForm)
        CreateTime = DataForm->ServerNow(number);
    bsSkinSpeedButtonCancel->setText(QStringLiteral("新增(&C)"));
    SetSavedState(true);
    return true;
}

// Prints from the form's current fields and QorExGrid3. CreateTime is the server time that
// SubmitDocument fetched, and the amount keeps the sign of CE, negative for a price fall.
void TJGBHDForm::PreparePrint()
{
    const double ce = DifferenceTotal();
    TradePrint::DocPrintData d;
    d.Title = K.PrintTitle;
    d.NumberLine = QStringLiteral("单据号:") + DocNo;
    d.Date = TextFmt::dateToInt(QorDatePicker1->date());
    d.PrintTime = CreateTime;
    d.PartnerCaption = K.PartnerCaption;
    d.PartnerName = QorLabeledWLDW->text();
    d.PartnerId = QorLabeledWLDW->Tag();
    d.Summary = K.PrintSummary.arg(TextFmt::fixed(ce, 2), TextFmt::fixed(ce, 2), TextFmt::fixed(0, 2));
    d.Lines = QorExGrid3;
    d.Amount = ce;
    d.Paid = ce; // no arrears signature
    d.Staff = TradePrint::StaffLine(QorLabeledYWY->text());
    TradePrint::FillDocPrinter(Printer, d);
}

// Lists the documents between the two date pickers, narrowed by the search text; the callback
// decorates the list row by row.
void TJGBHDForm::QueryDocumentList()
{
    TradeSteps::FillList(QorExGrid2,
                         TradeSql::ProtectionList(TextFmt::dateToInt(QorDatePicker2->date()),
                                                  TextFmt::dateToInt(QorDatePicker3->date()),
                                                  ImmeEdit1->Text().trimmed()),
                         K.ListSums, [this](int r) { TradeSteps::DecorateRow(QorExGrid2, r); });
}

void TJGBHDForm::DelallClick()
{
    TDocFrameForm::DelallClick();
    // QorExGrid3 is null until the constructor creates it, hence the test. The base class knows
    // nothing of this grid, so its rows and line count are reset here, with the read-only flag
    // lifted meanwhile.
    if (QorExGrid3) {
        QorExGrid3->SetGridReadOnly(false);
        QorExGrid3->ClearRows();
        QorExGrid3->SetLineCount(0);
        QorExGrid3->SetGridReadOnly(true);
    }
}

void TJGBHDForm::SetSavedState(bool Saved)
{
    TDocFrameForm::SetSavedState(Saved);
}
