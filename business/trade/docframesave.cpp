// Saving a goods bill: the checks (S-steps), the packet post and the follow-up writes (P-steps).
#include "docframe.h"

#include "banbenmanage.h"
#include "dataunit.h"
#include "dialogs.h"
#include "docpacket.h"
#include "httpcomm.h"
#include "msgeditunit.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "tradeedits.h"
#include "tradegrid.h"
#include "tradeprint.h"
#include "tradesql.h"
#include "tradesteps.h"

#include <QHash>
#include <QLabel>
#include <QPushButton>

using namespace PubVar;

// Runs a save from the right check to the stored bill: checks, memo, date, costs where the server
// reckons them, then the post. Each failing step returns at once, before anything is posted. The
// attempt object works on m_saving and is told of success only after SubmitDocument returned true.
void TDocFrameForm::SpeedButtonPOSTClick()
{
    // S1, S2
    TradeSteps::SaveAttempt attempt(SpeedButtonPOST, HasRight(this, QStringLiteral("保存")),
                                    QStringLiteral("您未获得保存权限"), m_saving);
    if (!attempt.Started())
        return;
    QString firstLine;
    if (!saveChecks(firstLine))
        return;
    // S12
    const auto fillMemo = [&] {
        // A memo typed by the clerk is kept; only a blank one is filled. Both values go into one
        // arg call, so a percent sign followed by a digit in a goods name is not taken for the
        // next placeholder.
        if (LabeledZY->text().trimmed().isEmpty())
            LabeledZY->setText(K.MemoFormat.arg(firstLine, QorLabeledWLDW->text().trimmed()));
    };
    if (!K.ServerCost)
        fillMemo();
    // S13, S14
    DocDate = TextFmt::dateToInt(QorDatePicker1->date());
    if (CheckFirstBizDate(DocDate))
        return;
    // For these bills the memo waits until the costs have been fetched. Either way it is filled
    // before SubmitDocument reads it into the header.
    if (K.ServerCost) {
        fillServerCosts(TradeGrid::EnteredRows(*QorExGrid1));
        fillMemo();
    }
    // Only a provisional number of prefix and date; SubmitDocument replaces it with the number
    // taken from the server's reply.
    DocNo = K.Prefix + QString::number(DocDate);
    // S15, S16
    if (!SubmitDocument())
        return;
    attempt.Saved();
    // Renewed only after success. A post that failed keeps its PGUID, so the next try sends the
    // same one, while the next bill gets a new one.
    PGUID = TDataForm::NewGuid();
    SetModified(false);
}

// Returns false at the first check that fails and changes nothing on the server. FirstLineText is
// set once at least one entered line is found, and the caller needs it for the memo. The order
// matters to the clerk, as it decides which message comes first.
bool TDocFrameForm::saveChecks(QString &FirstLineText)
{
    TQorExGrid *g = QorExGrid1;
    // S3, S4
    if (!TradeSteps::HeaderNamed(QorLabeledWLDW, K.PartnerTip, QorLabeledYWY))
        return false;
    if (K.Footer && !TradeSteps::DiscountAccepted(QorLabeledZDZK))
        return false;
    if (K.Footer && !(TradeSteps::FooterAmountAccepted(QorLabeledEditYHLT, QStringLiteral("优惠零头")) &&
                      TradeSteps::FooterAmountAccepted(QorLabeledSSJE, K.PaidCaption)))
        return false;
    // S5
    g->CalcLine(g->Col(), false);
    // S6
    const QList<int> rows = TradeSteps::EnteredLines(g);
    if (rows.isEmpty())
        return false;
    FirstLineText = g->CellsByIndex(g->CheckInputCol, rows.first());
    // the sales bill asks for the price first, the purchase bill checks the columns first
    const bool filled = K.PriceFirst ? TradeSteps::ZeroPriceAccepted(g, rows) && TradeSteps::RequiredFilled(g, rows)
                                     : TradeSteps::RequiredFilled(g, rows) && TradeSteps::ZeroPriceAccepted(g, rows);
    if (!filled)
        return false;
    // S9 for bills checked against their cost, which they carry
    if (K.Check == DocFrameKind::LineCheck::BelowCost && !TradeSteps::BelowCostAccepted(g, rows))
        return false;
    // S10
    if (AttrKind != 0) {
        // Only lines whose InFJ is "1" must have QT filled; spaces alone count as empty. The tip
        // points at the QT cell of the first such line.
        for (int r : rows)
            if (g->GetCell(QStringLiteral("InFJ"), r) == QLatin1String("1") &&
                g->GetCell(QStringLiteral("QT"), r).trimmed().isEmpty()) {
                const int c = g->IndexOfColName(QStringLiteral("QT"));
                ShowPointTip(g->CellCenter(c, r), QStringLiteral("请输入:") + Flags().LineAttrCaption,
                             QStringLiteral("消息"));
                return false;
            }
    }
    // S11, asked before the checks that ask the server: the clerk answers at once, not once the
    // server replied
    if (!TradeSteps::ArrearsAccepted(QorLabeledBDQK))
        return false;
    // the codes, then S9 for bills checked against the stock
    if (!TradeSteps::CodesAgree(g, rows))
        return false;
    // The stock check comes last and applies to one kind only; for the other kinds, reaching this
    // point means the bill has passed.
    return K.Check != DocFrameKind::LineCheck::Stock || stockChecks();
}

// Stock and cost of every sales line. All lines of one goods item count together, so two lines
// of 2 against a stock of 3 are short.
bool TDocFrameForm::stockChecks()
{
    TQorExGrid *g = QorExGrid1;
    const QList<int> rows = TradeGrid::EnteredRows(*g);
    QHash<int, double> wanted;
    for (int r : rows)
        wanted[g->GetCellInt(QStringLiteral("ML_ID"), r)] += TradeGrid::Num(g->GetCell(QStringLiteral("SL"), r));
    // The stock is asked once per goods id, at its first line, against the total of all its lines.
    // With lines of goods A, B and A there are two stock queries, while the cost check further
    // down looks at all three lines.
    QHash<int, bool> checked;
    const int warehouse = DataForm ? DataForm->DefaultWarehouseId : 0;
    for (int r : rows) {
        const int id = g->GetCellInt(QStringLiteral("ML_ID"), r);
        const QString name = TradeGrid::LineName(*g, r);
        if (!checked.value(id)) {
            checked[id] = true;
            const double stock =
                TradeGrid::Num(DataForm ? DataForm->QueryScalar(TradeSql::Stock(id, warehouse)) : QString());
            // no server or no answer: say so, rather than judge the stock by an answer that never came
            if (!TradeSteps::ServerAnswered())
                return false;
            // Using up the stock exactly is accepted: 4 wanted of 4 leaves 0 and passes, 4 wanted
            // of 3 leaves -1 and does not. Then the options decide: refuse outright, ask the
            // clerk, or go on without a word when negative stock is allowed and the prompt is off.
            if (stock - wanted.value(id) < 0) {
                if (!ShopOptions.GetNegativeStockAllowed()) {
                    Dialogs::messageBox(QStringLiteral("货品【%1】库存不足，单据不能保存！").arg(name),
                                        QStringLiteral("消息"), Dialogs::IconError);
                    g->FocusCell(g->Col(), r);
                    return false;
                }
                if (ShopOptions.GetNegativeStockPrompt() &&
                    !TradeEdits::AskOk(
                        QStringLiteral("货品【%1】库存不足，【确定】继续保存,【取消】返回进行修改！").arg(name))) {
                    g->FocusCell(g->Col(), r);
                    return false;
                }
            }
        }
        // Done per line, because price and quantity may differ between lines of the same goods. A
        // price equal to the cost passes; only a lower one brings up the question.
        if (ShopOptions.GetBelowCostPrompt() && DataForm) {
            QString costSql;
            // The quantity becomes part of the statement as a number. One that cannot be written
            // as such stops the save with a message and the cursor on its row, before any query is
            // sent.
            try {
                costSql = TradeSql::CostPrice(id, TextFmt::dateToInt(QorDatePicker1->date()),
                                              TradeGrid::Num(g->GetCell(QStringLiteral("SL"), r)));
            } catch (const Sql::NotANumber &) {
                Dialogs::messageBox(QStringLiteral("货品【%1】的数量不是有效数字，单据不能保存！").arg(name),
                                    QStringLiteral("消息"), Dialogs::IconError);
                g->FocusCell(g->Col(), r);
                return false;
            }
            const double cost = TradeGrid::Num(DataForm->QueryScalar(costSql));
            if (TradeGrid::Num(g->GetCell(QStringLiteral("DJ"), r)) < cost &&
                !TradeEdits::AskOk(
                    QStringLiteral("货品【%1】低于成本价，【确定】继续保存,【取消】返回进行修改！").arg(name))) {
                g->FocusCell(g->Col(), r);
                return false;
            }
        }
    }
    return true;
}

// The cost of each returned line as the server reckons it for the customer, kept in the hidden
// CKJ cell; the numbers go to the server as numbers, whatever the cells hold.
void TDocFrameForm::fillServerCosts(const QList<int> &Rows)
{
    if (!DataForm)
        return;
    TQorExGrid *g = QorExGrid1;
    // Needs DocDate already set, and asks the server once per line, since the return price of the
    // line enters the calculation.
    for (int r : Rows) {
        const QString sql =
            TradeSql::ReturnCost(g->GetCellInt(QStringLiteral("ML_ID"), r), DocDate, QorLabeledWLDW->Tag(),
                                 TradeGrid::Num(g->GetCell(QStringLiteral("DJ"), r)));
        g->SetCell(QStringLiteral("CKJ"), r, DataForm->QueryScalar(sql));
    }
}

// Posts the bill and brings the form into its saved state. False means the reply was not accepted,
// and nothing after the post has run. Once it is accepted the result is true even if a follow-up
// write fails, because the bill itself is stored.
bool TDocFrameForm::SubmitDocument()
{
    TQorExGrid *g = QorExGrid1;
    // P1, P2
    DocPacket::Header h = DocPacket::SessionHeader(DocNo, K.MC, LabeledZY->text(), DocDate);
    h.Partner = QorLabeledWLDW->text().trimmed();
    h.PartnerId = QorLabeledWLDW->Tag();
    h.Staff = QorLabeledYWY->text().trimmed();
    h.StaffId = QorLabeledYWY->Tag();
    // Not every form has this field. Without it the delivery values stay as SessionHeader left
    // them.
    if (QorLabeledSHR) {
        h.Delivery = QorLabeledSHR->text();
        h.DeliveryId = QorLabeledSHR->Tag();
    }
    h.AccountId = MsgComboBox1->currentData().toInt();
    h.LinesTotal = LinesTotal;
    h.Receivable = TradeGrid::Num(QorLabeledYSJE->text());
    // Subtracted in whole cents to keep binary fractions out of the amount: 100.10 paid less 0.20
    // change is 10010 - 20 = 9990, so 99.90.
    h.Paid = double(TextFmt::toCents(TradeGrid::Num(QorLabeledSSJE->text())) - TextFmt::toCents(ChangeAmount())) / 100;
    h.Arrears = ArrearsAmount();
    DocPacket::DiscountRate(QorLabeledZDZK->text(), h.Discount);
    h.OddAmount = DocPacket::AmountOr(QorLabeledEditYHLT->text(), 0);
    h.Sign = K.HeaderFX;
    const QString packet = DocPacket::Build(K.Delivery ? DocPacket::Layout::SalesBill : DocPacket::Layout::PurchaseBill,
                                            h, *g, QStringLiteral("CKJ,InFJ"));
    // P4, P5
    QString reply;
    PostDocument(K.UrlFX, packet, PGUID, 79, reply);
    QString number;
    if (!DocPacket::ReplyAccepted(reply, DocNo, number))
        return false;
    // P6, P7: the bill is stored; a failing follow-up is told, not hidden
    QStringList failed;
    // Must run before LoadLines refills the grid, as the InFJ marks are read from the lines as
    // entered. Each line that fails adds its own entry to the list.
    if (AttrKind != 0) {
        for (int r : TradeGrid::EnteredRows(*g))
            if (g->GetCell(QStringLiteral("InFJ"), r) == QLatin1String("2") &&
                !RunSqlNoReturn(TradeSql::MarkGoodsAttr(AttrKind, g->GetCellInt(QStringLiteral("ML_ID"), r))))
                failed << QStringLiteral("货品属性标记");
    }
    // K.PointsFX of 0 means the kind writes no points. The points use the amount that was posted
    // and the final number, not the provisional one.
    if (K.PointsFX != 0 && !TradeSteps::WriteMemberPoints(h.PartnerId, h.Receivable, number, K.PointsFX, K.PointsNote))
        failed << QStringLiteral("会员积分");
    // P8 - P11
    DocNo = number;
    LabelDJH->setText(QStringLiteral("单据编号:") + number);
    // Reads the lines back under the final number, so the grid shows them as stored;
    // K.LinesWithAttr picks the query that matches the kind.
    LoadLines(K.LinesWithAttr ? TradeSql::BillLines(K.LinesFXF, number) : TradeSql::BillLinesPlain(K.LinesFXF, number),
              g);
    if (DataForm)
        CreateTime = DataForm->ServerNow(number);
    bsSkinSpeedButtonCancel->setText(QStringLiteral("新增(&C)"));
    SetSavedState(true);
    QorLabeledWLDWTagChange(QorLabeledWLDW->Tag());
    TradeSteps::FollowUpFailed(failed);
    return true;
}

// PreparePrint has to come first, since Output works on the Printer it fills. Preview only picks
// the button for the tip and the kind of output.
void TDocFrameForm::PrintBill(bool Preview)
{
    if (!HasRight(this, QStringLiteral("打印"))) {
        ShowControlTip(Preview ? SpeedButtonPView : SpeedButtonPrint, QStringLiteral("您未获得打印权限"),
                       QStringLiteral("消息"));
        return;
    }
    PreparePrint();
    TradePrint::Output(Printer, windowTitle(), Preview);
}

// Takes the amounts and names from the form's fields and the lines from the live grid, so the
// print shows what is on the screen.
void TDocFrameForm::PreparePrint()
{
    const double receivable = TradeGrid::Num(QorLabeledYSJE->text());
    // The change is taken off the entered amount: 100 handed over with 20 back prints as 80 paid.
    const double paid = TradeGrid::Num(QorLabeledSSJE->text()) - ChangeAmount();
    TradePrint::DocPrintData d;
    d.Title = K.PrintTitle;
    d.NumberLine = QStringLiteral("单据号:") + DocNo;
    d.Date = TextFmt::dateToInt(QorDatePicker1->date());
    d.PrintTime = CreateTime;
    d.PartnerCaption = K.PartnerCaption;
    d.PartnerName = QorLabeledWLDW->text();
    d.PartnerId = QorLabeledWLDW->Tag();
    // Fills total, reduction, receivable and paid in that order. A total of 500 with 480
    // receivable gives a reduction of 20, each with two decimals.
    d.Summary = K.PrintSummary.arg(TextFmt::fixed(LinesTotal, 2), TextFmt::fixed(LinesTotal - receivable, 2),
                                   TextFmt::fixed(receivable, 2), TextFmt::fixed(paid, 2));
    d.Lines = QorExGrid1;
    d.Amount = receivable;
    d.Paid = paid;
    d.Staff = TradePrint::StaffLine(QorLabeledYWY->text(), QorLabeledSHR ? QorLabeledSHR->text() : QString());
    d.SignLabel = K.PrintSignLabel;
    d.ArrearsWhenOverpaid = K.ArrearsWhenOverpaid;
    TradePrint::FillDocPrinter(Printer, d);
}
