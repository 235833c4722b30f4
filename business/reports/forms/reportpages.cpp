#include "reportpages.h"

#include "djhcbbunit.h"
#include "jyjlrbbunit.h"
#include "pageregistry.h"
#include "xjyhbbunit.h"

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
    addReport<TXJYHBBForm>(QStringLiteral("现金银行报表"));
    addReport<TJYJLRBBForm>(QStringLiteral("经营净利润报表"));
    addReport<TDJHCBBForm>(QStringLiteral("单据红冲报表"));
}
