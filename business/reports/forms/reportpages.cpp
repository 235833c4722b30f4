#include "reportpages.h"

#include "djhcbbunit.h"
#include "pageregistry.h"

namespace {
template <class F> void addReport(const QString &Caption)
{
    PageEntry e;
    e.Caption = Caption;
    e.Table = PageTable::Reports;
    e.Form = PageRegistry::Single<F>();
    PageRegistry::Add(e);
}
} // namespace

void RegisterReportPages()
{
    addReport<TDJHCBBForm>(QStringLiteral("单据红冲报表"));
}
