// Every report of these pages registered under its caption and table, and each refusing to open
// for a user without its view right: the message, no query, the page closed.
#include "demoshopsession.h"
#include "hplsbbunit.h"
#include "mainunit.h"
#include "pageregistry.h"
#include "phzbqbbunit.h"
#include "qcbbunit.h"
#include "qorexgrid.h"
#include "qorpagecontrol.h"
#include "qtsrbbunit.h"
#include "reportpages.h"
#include "rights.h"
#include "testsupport.h"
#include "xlhbbunit.h"
#include "xsmlbbunit.h"
#include "yjbbunit.h"

#include "testmain.h"
#include <QScopeGuard>
#include <QTest>

// Opens reports without the view right, first as bare forms and then by clicks in the main window,
// and checks that a refusal leaves no rows, no visible page and no tab. It also checks that
// RegisterReportPages fills the page registry. RightsKind and the registry are global, so the
// tests that change the right put it back through a scope guard.
class TestReportRights : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;

    // F is deduced from the member pointer, so a caller names only the grid. The grid must be
    // declared in the form class itself, as an inherited one would deduce the base class.
    template <class F> void refused(TQorExGrid *F::*Grid)
    {
        DialogScript dialogs;
        // Scripted before show(), because the message comes up while the form is being shown.
        dialogs.expect(QStringLiteral("您未获得查看权限!"), Dialogs::IdOk);
        F f;
        f.show();
        QCOMPARE(dialogs.seen().size(), 1);
        QVERIFY(dialogs.seen().first().startsWith(QStringLiteral("系统错误|")));
        QCOMPARE((f.*Grid)->LineCount, 0);
        // Waits, as the page may close only once events are handled.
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
        // Forms go first, while the registry and the session still exist.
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
        // The loop above has already shown that this caption is found, so the result can be
        // dereferenced.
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

    // Through the main window as the clerk meets it: a report refused at its opening takes its tab
    // along, the second click is refused the same way, and the page of report buttons shows again.
    void refusedReportClosesItsTab()
    {
        // registered() has filled the registry before this test in a full run, so it starts again
        // from empty.
        PageRegistry::Clear();
        RegisterReportPages();
        RightsKind = "1";
        // Runs on an early return from a failed check too. The window is declared after this guard
        // and so is destroyed before DestroyForms is called.
        auto restore = qScopeGuard([] {
            RightsKind = "2";
            PageRegistry::DestroyForms();
        });
        TMainForm w;
        w.resize(890, 610);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TNavButton *reports = w.TopButtons.at(1);
        // Pins the button order: index 1 has to be the reports group, whose page is
        // FixedPages.value(1) below.
        QCOMPARE(reports->Caption(), QStringLiteral("统计报表"));
        QTest::mouseClick(reports, Qt::LeftButton, {}, reports->rect().center());
        for (const char *c : {"销售报表", "单据红冲报表", "现金银行报表", "库存报表", "期初报表"}) {
            const QString caption = QString::fromUtf8(c);
            TNavButton *b = w.PageButtons.value(caption);
            QVERIFY2(b && b->isVisible(), c);
            for (int click = 0; click < 2; ++click) {
                // A new script for each click, so allUsed() proves that this very click brought up
                // the message.
                DialogScript dialogs;
                dialogs.expect(QStringLiteral("您未获得查看权限!"), Dialogs::IdOk);
                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                QVERIFY2(dialogs.allUsed(), c);
                // The two comparisons after this one do not wait, so they rely on the tab being
                // gone by now.
                QTRY_COMPARE(w.PageTopButton1->FindPage(caption), -1);
                QCOMPARE(w.PageTopButton1->Buttons.size(), 0);
                QCOMPARE(w.RzPageControl1->currentWidget(), w.FixedPages.value(1));
            }
        }
        // With the right the tab stays.
        RightsKind = "2";
        DialogScript none;
        // This report was refused twice in the loop above, so its opening now shows that a refusal
        // does not stick.
        TNavButton *b = w.PageButtons.value(QStringLiteral("单据红冲报表"));
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        // Gives a tab that was going to close the chance to do so before it is looked for.
        QCoreApplication::processEvents();
        QVERIFY(w.PageTopButton1->FindPage(QStringLiteral("单据红冲报表")) >= 0);
        QVERIFY(w.DockedForm(QStringLiteral("单据红冲报表"))->isVisible());
    }
};

QUELBO_TEST_MAIN(TestReportRights)
#include "test_reportrights.moc"
