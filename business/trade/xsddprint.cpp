// Sales order: printing of the order, of a viewed order and of a delivery, and the list's print and
// export.
#include "xsddunit.h"

#include "dataunit.h"
#include "msgeditunit.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "textfmt.h"
#include "tradegrid.h"
#include "tradeprint.h"

#include <QLabel>
#include <QPushButton>

namespace {
QString money(double v)
{
    return TextFmt::fixed(v, 2);
}
} // namespace

// Source picks the buttons as well as the data: 1 is the order entry page, 3 the order viewed from
// the list, and other values take the delivery's buttons. The button found here serves only as the
// place where a refusal is shown.
void TXSDDForm::PrintDocument(int Source, bool Preview)
{
    QPushButton *b = Source == 1   ? (Preview ? SpeedButtonPView : SpeedButtonPrint)
                     : Source == 3 ? (Preview ? bsSkinSpeedButton12 : bsSkinSpeedButton11)
                                   : (Preview ? SpeedButtonPViewG : SpeedButtonPrintG);
    // a delivery is a sales bill: it prints under the sales bill's right
    if (Source == 4 ? !HasRightByName(K.BillFormName, QStringLiteral("打印"))
                    : !HasRight(this, QStringLiteral("打印"))) {
        ShowControlTip(b, Source == 4 ? K.BillPrintTip : QStringLiteral("您未获得打印权限"), QStringLiteral("消息"));
        return;
    }
    // The document has to be filled in first, because Output is handed just the printer object,
    // the window title and the preview flag.
    PreparePrint(Source);
    TradePrint::Output(Printer, windowTitle(), Preview);
}

// Gathers one document's texts, amounts and line grid into a DocPrintData and hands it to
// FillDocPrinter. The delivery branch returns early; both kinds of order share the code after it.
void TXSDDForm::PreparePrint(int Source)
{
    using TradeGrid::Num;
    TradePrint::DocPrintData d;
    d.PartnerCaption = K.PartnerCaption;
    d.SignLabel = K.SignLabel;
    // a purchase is signed for as arrears only when more went out than the goods are worth
    d.ArrearsWhenOverpaid = !K.Sales;
    if (Source == 4) {
        const double receivable = Num(QorLabeledYSJEG->text()), received = Num(QorLabeledSSJEG->text());
        d.Title = K.BillPrintTitle;
        d.NumberLine = LabelDJHG->text();
        d.Date = TextFmt::dateToInt(QorLabeledDJRQG->date());
        d.PrintTime = DataForm ? DataForm->ServerNow() : QString();
        d.PartnerName = QorLabeledWLDWG->text();
        d.PartnerId = WLDWGTag;
        // The discount is derived, not stored: with lines worth 1000 and 950 receivable, 50.00 is
        // printed as 优惠.
        d.Summary = K.BillSummary.arg(money(DeliveryTotal), money(DeliveryTotal - receivable), money(received));
        d.Lines = QorExGrid4;
        d.Amount = receivable;
        // The summary above shows the money received as entered, but the paid figure is net of
        // change: 500 received with 20 given back counts as 480.
        d.Paid = received - DeliveryChange();
        d.Staff = TradePrint::StaffLine(QorLabeledYWYG->text());
        TradePrint::FillDocPrinter(Printer, d);
        return;
    }
    // the order being entered (1) or the order shown from the list (3)
    const bool viewed = Source == 3;
    const double total = viewed ? ViewedTotal : OrderTotal;
    d.Title = K.OrderPrintTitle;
    d.Amount = Num((viewed ? QorLabeledYSYFF : QorLabeledYSJE)->text());
    d.Paid = Num((viewed ? QorLabeledSSJEF : QorLabeledSSJE)->text());
    // The same derivation as for a delivery: a total of 200 against an amount of 180 prints a
    // discount of 20.00. Amount and Paid must be set before this line reads them.
    d.Summary =
        QStringLiteral("本单合计:%1元 优惠:%2元 订金:%3元").arg(money(total), money(total - d.Amount), money(d.Paid));
    d.Lines = viewed ? QorExGrid3 : QorExGrid1;
    if (viewed) {
        d.NumberLine = LabelDJID->text();
        d.Date = TradePrint::ShownDate(QorLabeledDJRQF->text());
        d.PrintTime = DataForm ? DataForm->ServerNow() : QString();
        d.PartnerName = QorLabeledWLDWF->text();
        d.PartnerId = WLDWFTag;
        d.Staff = TradePrint::StaffLine(QorLabeledYWYF->text(), QorLabeledSHR->text());
    } else {
        d.NumberLine = QStringLiteral("单据号:") + OrderNo;
        d.Date = TextFmt::dateToInt(QorDatePicker1->date());
        // CreateTime was fetched when the order was saved, so printing the entry page again
        // repeats that time, whereas a viewed order or a delivery takes the server's time at
        // printing.
        d.PrintTime = CreateTime;
        d.PartnerName = QorLabeledWLDW->text();
        d.PartnerId = QorLabeledWLDW->Tag();
        d.Staff = TradePrint::StaffLine(QorLabeledYWY->text());
    }
    TradePrint::FillDocPrinter(Printer, d);
}

// The order list prints without the print right; only an empty list stops it.
void TXSDDForm::PrintDocumentList(bool Preview)
{
    if (QorExGrid2->LineCount < 1) {
        ShowControlTip(Preview ? bsSkinSpeedButton7 : bsSkinSpeedButton6, QStringLiteral("没有可打印的记录！"),
                       QStringLiteral("消息"));
        return;
    }
    TradePrint::PrintList(QorExGrid2, K.ListTitle, ListPaper, K.PaperKey, QorDatePicker2->date(),
                          QorDatePicker3->date(), Preview);
}

void TXSDDForm::ExportList()
{
    // Unlike printing the list, exporting it needs its own right.
    if (!HasRight(this, QStringLiteral("导出"))) {
        ShowControlTip(bsSkinSpeedButton5, QStringLiteral("您未获得导出权限"), QStringLiteral("消息"));
        return;
    }
    TradePrint::ExportList(QorExGrid2, K.ListTitle, QorDatePicker2->date(), QorDatePicker3->date(),
                           QStringLiteral("MX,HC,ZY,ZDZK,JEZK,JSZH,Enabled"));
}
