// The report forms' find edits against the demo shop: each drop-down, once typing has shown it,
// closes on Esc and on a click elsewhere in the form.
#include "alphapanel.h"
#include "cashreport.h"
#include "clock.h"
#include "dataunit.h"
#include "dbbbunit.h"
#include "demoshopsession.h"
#include "goodsreport.h"
#include "hplsbbunit.h"
#include "kcbbunit.h"
#include "phzbqbbunit.h"
#include "pubvarunit.h"
#include "qcbbunit.h"
#include "qorfindedit.h"
#include "qtsrbbunit.h"
#include "rights.h"
#include "sybbunit.h"
#include "testsupport.h"
#include "xlhbbunit.h"
#include "xsmlbbunit.h"
#include "yjbbunit.h"
#include "ysyfbbunit.h"

#include "findlistcheck.h"
#include "testmain.h"
#include <QLabel>
#include <QTest>
#include <functional>

// Runs one table of report forms and their find edits through the same steps: build the form,
// press a tile if the row names one, type a keyword until the drop-down shows, then have
// CheckListCloses try the ways of closing it. All rows run inside a single test function, so the
// row's name is what tells failures apart. The look-ups behind the drop-down wait on a fake clock,
// which the test has to advance itself. The demo shop session and that clock are shared by all
// rows, while each row gets a form of its own.
class TestReportFindLists : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    // Members are destroyed in reverse order, which would take the clock before the session;
    // cleanupTestCase therefore resets both by hand, session first.
    std::unique_ptr<FakeClock> clock;

private slots:
    void initTestCase()
    {
        // Made before the session, so that the session lives wholly within the clock's lifetime.
        clock = std::make_unique<FakeClock>();
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        // With "2" the reports open; TestReportRights uses "1" to have them refused.
        RightsKind = "2";
        DataForm->DefaultWarehouseId = 1;
        DataForm->DefaultWarehouseName = QStringLiteral("总店");
        // This observer discards what it is told, as no check here depends on a tip;
        // cleanupTestCase replaces it with an empty one.
        SetTipObserver([](const QString &, const QString &) {});
    }

    void cleanupTestCase()
    {
        SetTipObserver({});
        s.reset();
        clock.reset();
    }

    // Each find edit of the report forms, typed into until its drop-down shows (after the tile
    // that enables it, where one is needed): Esc closes the drop-down, and so does a click on the
    // form's title.
    void findListsCloseOnEscAndClickOut()
    {
        DialogScript dialogs;
        struct Case {
            const char *name;
            // Returns a bare pointer that the loop below takes over. Rows naming the same form
            // still get separate instances, so text typed for one edit can't affect the next row.
            std::function<ReportFormBase *()> make;
            // The casts in the table are unchecked: each row's edit must name the very class that
            // its make creates.
            std::function<TQorFindEdit *(ReportFormBase *)> edit;
            // An index into the form's Tiles.
            int tile; // pressed first, -1 for none
            // Must be Latin-1 text that matches something in the demo shop, because without a
            // match there is no list to close.
            const char *typed;
        };
        const Case cases[] = {
            {"收款报表 partner", [] { return new TSKBBForm; },
             [](ReportFormBase *F) { return static_cast<TSKBBForm *>(F)->QorLabeledWLDW; }, 2, "CGCS"},
            {"调拨报表 goods", [] { return new TDBBBForm; },
             [](ReportFormBase *F) { return static_cast<TDBBBForm *>(F)->QorLabeledWLDW; }, -1, "HWSJ"},
            {"销售报表 goods", [] { return new TXSBBForm; },
             [](ReportFormBase *F) { return static_cast<TXSBBForm *>(F)->QorLabeledWLDW; }, -1, "HWSJ"},
            {"货品流水 goods", [] { return new THPLSBBForm; },
             [](ReportFormBase *F) { return static_cast<THPLSBBForm *>(F)->QorLabeledWLDW; }, -1, "HWSJ"},
            {"货品流水 branch", [] { return new THPLSBBForm; },
             [](ReportFormBase *F) { return static_cast<THPLSBBForm *>(F)->QorFindEditCK; }, -1, "XCFD"},
            {"库存报表 goods", [] { return new TKCBBForm; },
             [](ReportFormBase *F) { return static_cast<TKCBBForm *>(F)->QorLabeledWLDW; }, -1, "HWSJ"},
            {"库存报表 branch", [] { return new TKCBBForm; },
             [](ReportFormBase *F) { return static_cast<TKCBBForm *>(F)->QorFindEditCK; }, -1, "XCFD"},
            {"批号报表 branch", [] { return new TPHZBQBBForm; },
             [](ReportFormBase *F) { return static_cast<TPHZBQBBForm *>(F)->QorFindEditFD; }, -1, "XCFD"},
            {"期初报表 branch", [] { return new TQCBBForm; },
             [](ReportFormBase *F) { return static_cast<TQCBBForm *>(F)->QorFindEditCK; }, -1, "XCFD"},
            {"期初报表 goods", [] { return new TQCBBForm; },
             [](ReportFormBase *F) { return static_cast<TQCBBForm *>(F)->ThinkEditFind; }, -1, "HWSJ"},
            {"其它收入 partner", [] { return new TQTSRBBForm; },
             [](ReportFormBase *F) { return static_cast<TQTSRBBForm *>(F)->QorLabeledWLDW; }, 2, "CGCS"},
            {"损溢报表 goods", [] { return new TSYBBForm; },
             [](ReportFormBase *F) { return static_cast<TSYBBForm *>(F)->QorLabeledWLDW; }, -1, "HWSJ"},
            {"损溢报表 branch", [] { return new TSYBBForm; },
             [](ReportFormBase *F) { return static_cast<TSYBBForm *>(F)->QorFindEditCK; }, -1, "XCFD"},
            {"序列号报表 serial", [] { return new TXLHBBForm; },
             [](ReportFormBase *F) { return static_cast<TXLHBBForm *>(F)->QorFindEditHP; }, -1, "P60"},
            {"毛利报表 goods", [] { return new TXSMLBBForm; },
             [](ReportFormBase *F) { return static_cast<TXSMLBBForm *>(F)->QorLabeledWLDW; }, -1, "HWSJ"},
            {"预警报表 branch", [] { return new TYJBBForm; },
             [](ReportFormBase *F) { return static_cast<TYJBBForm *>(F)->QorFindEditFD; }, -1, "XCFD"},
            {"应收应付 partner", [] { return new TYSYFBBForm; },
             [](ReportFormBase *F) { return static_cast<TYSYFBBForm *>(F)->QorLabeledWLDW; }, -1, "CGCS"},
        };
        for (const Case &c : cases) {
            // Owns the form for one pass, so it is gone before the next row builds its own.
            std::unique_ptr<ReportFormBase> f(c.make());
            f->resize(1280, 760);
            f->show();
            QVERIFY(QTest::qWaitForWindowExposed(f.get()));
            if (c.tile >= 0)
                QTest::mouseClick(f->Tiles.at(c.tile), Qt::LeftButton, {}, f->Tiles.at(c.tile)->rect().center());
            TQorFindEdit *e = c.edit(f.get());
            // Handed to CheckListCloses instead of being called here, so that the list can be
            // opened afresh whenever that check needs it. It captures by reference and must not
            // outlive this pass of the loop.
            auto typeUntilShown = [&] {
                QTest::mouseClick(e, Qt::LeftButton);
                // Typing then replaces what an earlier call left; otherwise a second run would
                // search for HWSJHWSJ instead of HWSJ.
                e->selectAll();
                QTest::keyClicks(e, QString::fromLatin1(c.typed));
                // the queued look-ups run on the clock
                for (int i = 0; i < 3; ++i) {
                    // Three rounds move the clock by 600 in all. Events are handled after each
                    // step, so work queued by one round can be picked up in the next.
                    clock->advance(200);
                    QCoreApplication::processEvents();
                }
                // A failure here returns from the lambda only: it is recorded, but the caller
                // carries on.
                QVERIFY2(e->ListVisible(), c.name);
            };
            CheckListCloses(e, f->TitleLabel, typeUntilShown, true, c.name);
        }
    }
};

QUELBO_TEST_MAIN(TestReportFindLists)
#include "test_reportfindlists.moc"
