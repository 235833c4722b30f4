#include "listprint.h"

#include "dataunit.h"
#include "printtable.h"
#include "qorexgrid.h"
#include "qrdjcxb.h"

#include <QTimer>

namespace ListPrint {

void PrintGrid(TQorExGrid *Grid, const QString &Title, QString &Paper, const QString &PaperKey, const QString &Period,
               const QString &Skip, bool Preview)
{
    PrintGridLabeled(Grid, Title, Paper, PaperKey, QStringLiteral("查询期间：") + Period, Skip, Preview);
}

void PrintGridLabeled(TQorExGrid *Grid, const QString &Title, QString &Paper, const QString &PaperKey,
                      const QString &RangeLabel, const QString &Skip, bool Preview)
{
    TQRDJCXB *r = QRDJCXB;
    TDataForm::ApplyPaperSetting(Paper, r->Page);
    r->SetTitle(Title);
    r->BuildColumns(Grid, VisibleColWidth(Grid, Skip), Skip);
    r->QRLabelLEFT->SetCaption(RangeLabel);
    r->QRLabelCerter->SetCaption(TQRDJCXB::PrintDateCaption());
    GridToDataSet(Grid, r->Table1, Skip);
    r->PrepareReport();
    r->ReportTitle = Title;
    if (!Preview) {
        r->OnSetPaper = nullptr;
        r->Print();
        return;
    }
    r->OnSetPaper = [Grid, Title, &Paper, PaperKey, RangeLabel, Skip](QObject *) {
        if (!ChooseListPaper(Paper, PaperKey))
            return false;
        // the preview closes on True; the list comes back on the new paper
        QTimer::singleShot(0, Grid, [Grid, Title, &Paper, PaperKey, RangeLabel, Skip] {
            PrintGridLabeled(Grid, Title, Paper, PaperKey, RangeLabel, Skip, true);
        });
        return true;
    };
    r->Preview();
}

} // namespace ListPrint
