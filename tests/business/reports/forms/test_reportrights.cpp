// Every report of these pages registered under its caption and table, and each refusing to open
// for a user without its view right: the message, no query, the page closed.
#include "demoshopsession.h"
#include "hplsbbunit.h"
#include "pageregistry.h"
#include "phzbqbbunit.h"
#include "qcbbunit.h"
#include "qorexgrid.h"
#include "qtsrbbunit.h"
#include "reportpages.h"
#include "rights.h"
#include "testsupport.h"
#include "xlhbbunit.h"
#include "xsmlbbunit.h"
#include "yjbbunit.h"

#include "testmain.h"
#include <QScopeGuard>
#include <QtTest>

class TestReportRights : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;

    template <class F> void refused(TQorExGrid *F::*Grid)
    {
        DialogScript dialogs;
        dialogs.expect(QStringLiteral("您未获得查看权限!"), Dialogs::IdOk);
        F f;
        f.show();
        QCOMPARE(dialogs.seen().size(), 1);
        QVERIFY(dialogs.seen().first().startsWith(QStringLiteral("系统错误|")));
        QCOMPARE((f.*Grid)->LineCount, 0);
        QTRY_VERIFY(!f.isVisible());
    }

private slots:
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
    }
    void cleanupTestCase()
    {
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
        s.reset();
    }

    void registered()
    {
        RegisterReportPages();
        for (const char *c :
             {"销售毛利润报表", "货品流水报表", "预警报表", "序列号报表", "批号报表", "其它收入报表", "期初报表"})
            QVERIFY2(PageRegistry::Find(PageTable::Reports, QString::fromUtf8(c)), c);
        QVERIFY(PageRegistry::Find(PageTable::Reports, QStringLiteral("期初报表"))->BeforeDocking);
        QVERIFY(PageRegistry::Find(PageTable::System, QStringLiteral("打印设置")));
    }

    void refusedWithoutViewRight()
    {
        RightsKind = "1";
        auto restore = qScopeGuard([] { RightsKind = "2"; });
        refused(&TXSMLBBForm::QorExGrid1);
        refused(&THPLSBBForm::QorExGrid1);
        refused(&TYJBBForm::QorExGrid1);
        refused(&TXLHBBForm::QorExGrid1);
        refused(&TPHZBQBBForm::QorExGrid1);
        refused(&TQTSRBBForm::QorExGrid1);
        refused(&TQCBBForm::QorExGrid1);
    }
};

QUELBO_TEST_MAIN(TestReportRights)
#include "test_reportrights.moc"
