#include "reportfit.h"

#include "qorexgrid.h"
#include "tradegrid.h"

#include <QEvent>

namespace {
class ResizeFitter : public QObject
{
public:
    ResizeFitter(TQorExGrid *Grid) : QObject(Grid), m_grid(Grid) {}
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Resize && Watched == m_grid->viewport()) {
            m_grid->FitColumns();
            // a whole barcode in the code columns, also before any row is listed
            for (const QString &code : {QStringLiteral("ZC_ID"), QStringLiteral("TM")})
                m_grid->FitColumnToSample(code, TradeGrid::FullBarcodeSample);
        }
        return false;
    }

private:
    TQorExGrid *m_grid;
};
} // namespace

namespace ReportFit {
void FitOnResize(TQorExGrid *Grid)
{
    Grid->viewport()->installEventFilter(new ResizeFitter(Grid));
}
} // namespace ReportFit
