/*
 * Fills the one shared list printer from a grid, then prints at once or opens a preview whose
 * paper button leads back into PrintGrid with the same arguments.
 */
#include "listprint.h"

#include "dataunit.h"
#include "printtable.h"
#include "qorexgrid.h"
#include "qrdjcxb.h"

#include <QTimer>

namespace ListPrint {

void PrintGrid(TQorExGrid *Grid, const QString &Title, QString &Paper, const QString &PaperKey, const QString &Period,
               const QString &Skip, bool Preview, const QString &RangePrefix, const QString &RangeLabel,
               const QString &JobTitle)
{
    TQRDJCXB *r = QRDJCXB;
    TDataForm::ApplyPaperSetting(Paper, r->Page);
    r->SetTitle(Title);
    r->BuildColumns(Grid, VisibleColWidth(Grid, Skip), Skip);
    r->QRLabelLEFT->SetCaption(RangeLabel.isEmpty() ? RangePrefix + QStringLiteral("查询期间：") + Period : RangeLabel);
    r->QRLabelCerter->SetCaption(TQRDJCXB::PrintDateCaption());
    GridToDataSet(Grid, r->Table1, Skip);
    r->PrepareReport();
    r->ReportTitle = JobTitle.isEmpty() ? Title : JobTitle;
    if (!Preview) {
        // The printer object is shared, so the handler of an earlier preview is cleared here.
        r->OnSetPaper = nullptr;
        r->Print();
        return;
    }
    // Paper stays a reference so the rerun reads the text as it then stands; the other arguments
    // are copied, since their references may be dead when the button is pressed.
    r->OnSetPaper = [=, &Paper](QObject *) {
        if (!ChooseListPaper(Paper, PaperKey))
            return false;
        // the preview closes on True; the list comes back on the new paper
        QTimer::singleShot(0, Grid, [=, &Paper] {
            PrintGrid(Grid, Title, Paper, PaperKey, Period, Skip, true, RangePrefix, RangeLabel, JobTitle);
        });
        return true;
    };
    r->Preview();
}

} // namespace ListPrint
