/*
 * Enters the report forms, and the print settings form, in the page registry. Each entry joins a
 * caption and a table to a way of getting the form, given by PageRegistry::Single for its class.
 * Most entries go through addReport; those that need a step before docking or another table are
 * filled in by hand.
 */
#include "reportpages.h"

#include "cashreport.h"
#include "dbbbunit.h"
#include "djhcbbunit.h"
#include "goodsreport.h"
#include "hplsbbunit.h"
#include "jyjlrbbunit.h"
#include "kcbbunit.h"
#include "kcbjcxunit.h"
#include "pageregistry.h"
#include "phzbqbbunit.h"
#include "qcbbunit.h"
#include "qtsrbbunit.h"
#include "setprintunit.h"
#include "sybbunit.h"
#include "xjyhbbunit.h"
#include "xlhbbunit.h"
#include "xsmlbbunit.h"
#include "yjbbunit.h"
#include "ysyfbbunit.h"

namespace {
// F can't be deduced from the caption, so each call names its form class. BeforeDocking stays
// unset; a report that needs it has to be written out in full.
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
    // The hook receives a plain QWidget, so the cast finds the form's own type and a widget of
    // another type is passed over. It captures nothing and can therefore outlive this function.
    bj.BeforeDocking = [](QWidget *w) {
        if (auto *f = qobject_cast<TKCBJCXForm *>(w))
            f->ApplyPriceRights();
    };
    PageRegistry::Add(bj);
    addReport<TXJYHBBForm>(QStringLiteral("现金银行报表"));
    addReport<TJYJLRBBForm>(QStringLiteral("经营净利润报表"));
    addReport<TDJHCBBForm>(QStringLiteral("单据红冲报表"));
    addReport<TKCBBForm>(QStringLiteral("库存报表"));
    addReport<THPLSBBForm>(QStringLiteral("货品流水报表"));
    addReport<TXSMLBBForm>(QStringLiteral("销售毛利润报表"));
    addReport<TYJBBForm>(QStringLiteral("预警报表"));
    addReport<TXLHBBForm>(QStringLiteral("序列号报表"));
    addReport<TPHZBQBBForm>(QStringLiteral("批号报表"));
    addReport<TQTSRBBForm>(QStringLiteral("其它收入报表"));
    PageEntry qc;
    qc.Caption = QStringLiteral("期初报表");
    qc.Table = PageTable::Reports;
    qc.Form = PageRegistry::Single<TQCBBForm>();
    // Same pattern as for TKCBJCXForm: the goods columns are set up by the hook, not at
    // registration.
    qc.BeforeDocking = [](QWidget *w) {
        if (auto *f = qobject_cast<TQCBBForm *>(w))
            f->SetupGoodsColumns();
    };
    PageRegistry::Add(qc);
    // Written out because addReport always files under Reports, while this page belongs to the
    // System table.
    PageEntry print;
    print.Caption = QStringLiteral("打印设置");
    print.Table = PageTable::System;
    print.Form = PageRegistry::Single<TSetPrintForm>();
    PageRegistry::Add(print);
    addReport<TXSBBForm>(QStringLiteral("销售报表"));
    addReport<TJHBBForm>(QStringLiteral("进货报表"));
    addReport<TXSTHBBForm>(QStringLiteral("销售退货报表"));
    addReport<TJHTHBBForm>(QStringLiteral("进货退货报表"));
    addReport<TSKBBForm>(QStringLiteral("收款报表"));
    addReport<TFKBBForm>(QStringLiteral("付款报表"));
    addReport<TFYBBForm>(QStringLiteral("费用报表"));
    addReport<TYSYFBBForm>(QStringLiteral("应收应付报表"));
    addReport<TDBBBForm>(QStringLiteral("调拨报表"));
    addReport<TSYBBForm>(QStringLiteral("损溢报表"));
}
