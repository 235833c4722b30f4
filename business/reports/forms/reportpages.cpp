#include "reportpages.h"

#include "djhcbbunit.h"
#include "jyjlrbbunit.h"
#include "kcbbunit.h"
#include "kcbjcxunit.h"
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
    PageEntry bj;
    bj.Caption = QStringLiteral("库存报价查询");
    bj.Table = PageTable::Reports;
    bj.Form = PageRegistry::Single<TKCBJCXForm>();
    bj.BeforeDocking = [](QWidget *w) {
        if (auto *f = qobject_cast<TKCBJCXForm *>(w))
            f->ApplyPriceRights();
    };
    PageRegistry::Add(bj);
    addReport<TXJYHBBForm>(QStringLiteral("现金银行报表"));
    addReport<TJYJLRBBForm>(QStringLiteral("经营净利润报表"));
    addReport<TDJHCBBForm>(QStringLiteral("单据红冲报表"));
    addReport<TKCBBForm>(QStringLiteral("库存报表"));
}
