// The main window's open bill tabs after the administrator's carry-forward on 数据管理: each starts
// anew when it is shown again, with none of the removed bills on the screen or in its list.
#include "../reports/forms/reportseed.h"
#include "adminpages.h"
#include "cashdocform.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "inputmmunit.h"
#include "mainunit.h"
#include "pageregistry.h"
#include "qorexgrid.h"
#include "qorpagecontrol.h"
#include "rights.h"
#include "shareddialogs.h"
#include "sjglunit.h"
#include "stockcashpages.h"
#include "testsupport.h"
#include "tradepages.h"

#include "testmain.h"
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>

namespace {
// Reads the DJID column from row 1 through LineCount inclusive, because the grid's data rows count
// from 1. A grid with no lines gives an empty list.
QStringList listedBills(TDocFrameForm *F)
{
    QStringList out;
    for (int r = 1; r <= F->QorExGrid2->LineCount; ++r)
        out << F->QorExGrid2->GetCell(QStringLiteral("DJID"), r);
    return out;
}
} // namespace

class TestDocumentsRemoved : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<QWidget> owner;

private slots:
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        DataForm->DefaultWarehouseId = 1;
        RightsKind = QStringLiteral("2");
        owner = std::make_unique<QWidget>();
        CreateSharedDialogs(owner.get(), DataForm);
    }

    void cleanupTestCase()
    {
        // The widget handed to CreateSharedDialogs goes first, while the session it was set up
        // under still exists.
        owner.reset();
        s.reset();
    }

    // Leaves two bill tabs on their list pages, runs the carry-forward through scripted dialogs,
    // checks in the database that both bills are gone, then returns to each tab by a click on its
    // button, as a user would.
    void openBillTabsStartAnewAfterCarryForward()
    {
        FakeClock clock;
        const ReportSeed::Month month = ReportSeed::seedMonth(*s);
        PageRegistry::Clear();
        RegisterTradePages();
        RegisterStockCashPages();
        RegisterAdminPages();
        // Declared before the main window, so it runs after the window is destroyed, and also when
        // a failed check returns early.
        auto cleanup = qScopeGuard([] {
            PageRegistry::DestroyForms();
            PageRegistry::Clear();
        });
        TMainForm w;
        QVERIFY(s->loginAs(s->login().staffId, s->login().serverPassword));
        DataForm->UserPassword = s->login().serverPassword;
        w.resize(1280, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Looks the button up by caption at each call; a caption without a tab gives a null
        // pointer.
        auto tab = [&w](const QString &Caption) {
            const int i = w.PageTopButton1->FindPage(Caption);
            return i < 0 ? nullptr : w.PageTopButton1->ButtonAt(i);
        };

        // each bill's list open on its tab, as a clerk left it
        const QList<std::pair<QString, QString>> bills{{QStringLiteral("销售单"), month.XS},
                                                       {QStringLiteral("收款单"), month.SK}};
        // Filled in the order of bills, so forms[i] belongs to bills[i] in the last loop.
        QList<TDocFrameForm *> forms;
        for (const auto &[caption, no] : bills) {
            auto *f = qobject_cast<TDocFrameForm *>(w.OpenPageByCaption(caption));
            QVERIFY2(f, qPrintable(caption));
            QTest::mouseClick(f->bsSkinSpeedButtonHost, Qt::LeftButton);
            QCOMPARE(f->RzPageControl1->currentIndex(), 1);
            // The seeded bill must be listed now, or its absence after the carry-forward would
            // prove nothing.
            QVERIFY2(listedBills(f).contains(no), qPrintable(listedBills(f).join(u',')));
            forms << f;
        }

        auto *page = qobject_cast<TSJGLForm *>(w.OpenPage(PageTable::System, QStringLiteral("数据管理")));
        QVERIFY(page);
        // The answers are set before the button is pressed, since the dialogs come up while its
        // handler runs; allUsed then fails if one of them never appeared.
        DialogScript d;
        d.expectForm(QStringLiteral("输入密码"), [this](QDialog *dlg) {
            auto *f = static_cast<TInputMMForm *>(dlg);
            f->LabeledEdit2->setText(s->login().serverPassword);
            f->SpeedButton1Click();
            // Hands back the result the form's own button handler left, so the script does not
            // force an acceptance.
            return f->result();
        });
        d.expect(QStringLiteral("数据结转将会删除各种单据,仅保留余额部份"), Dialogs::IdOk);
        d.expect(QStringLiteral("数据结转成功"), Dialogs::IdOk);
        page->bsSkinSpeedButton5Click();
        QVERIFY2(d.allUsed(), qPrintable(d.seen().join(u'\n')));
        // Counts both numbers in one query: a single bill left behind would give 1 instead of 0.
        QCOMPARE(
            s->shopRows(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE DJID IN ('%1','%2')").arg(month.XS, month.SK)),
            QStringList{QStringLiteral("0")});

        // back on each tab: a new bill on the entry page; its list holds none of the removed bills
        for (int i = 0; i < forms.size(); ++i) {
            // The same form object as before the carry-forward, so the page has to be reset in
            // place, not replaced.
            TDocFrameForm *f = forms[i];
            QTest::mouseClick(tab(bills[i].first), Qt::LeftButton);
            QVERIFY(f->isVisible());
            // The tab was left on page 1, the list, so index 0 shows that it was reset.
            QCOMPARE(f->RzPageControl1->currentIndex(), 0);
            QVERIFY(f->QorLabeledWLDW->text().isEmpty());
            QTest::mouseClick(f->bsSkinSpeedButtonHost, Qt::LeftButton);
            QVERIFY2(!listedBills(f).contains(bills[i].second), qPrintable(listedBills(f).join(u',')));
        }
        // the data page itself stays as it is
        QTest::mouseClick(tab(QStringLiteral("数据管理")), Qt::LeftButton);
        QVERIFY(page->isVisible());
    }
};

QUELBO_TEST_MAIN(TestDocumentsRemoved)
#include "test_documentsremoved.moc"
