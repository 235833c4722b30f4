// The page dispatch of the main window: a caption opens its form once, the second choice brings
// the same tab forward; closing the tab keeps the form; offline refusals.
#include "shelltestutil.h"

#include "banbenmanage.h"
#include "pageregistry.h"
#include "pubvarunit.h"
#include "qorjcunit.h"
#include "qorpagecontrol.h"

#include "testmain.h"
#include <QScopeGuard>
#include <QTabWidget>

namespace {
int g_beforeDocking = 0;
int g_showSteps = 0;

class TTestDocForm : public TQORJCForm
{
public:
    TTestDocForm()
    {
        auto *pc = new QTabWidget(this);
        pc->setObjectName(QStringLiteral("RzPageControl1"));
        pc->addTab(new QWidget, QStringLiteral("录入"));
        pc->addTab(new QWidget, QStringLiteral("列表"));
        pc->setCurrentIndex(1);
    }

protected:
    void ShowStep() override { ++g_showSteps; }
};
} // namespace

class TestShellDispatch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void captionOpensOnceAndComesForward();
    void closedTabKeepsTheFormAndDocksItAgain();
    void offlineRefusals();
    void showStepOnlyWhenDockedByCaption();
    void lineDiscountSwitchSetsUpTheOpenDocuments();

private:
    QStringList m_tips;
};

void TestShellDispatch::init()
{
    ClearRightRegistry();
    PageRegistry::Clear();
    g_beforeDocking = 0;
    g_showSteps = 0;
    PageEntry e;
    e.Caption = QStringLiteral("销售单");
    e.Table = PageTable::Business;
    e.Form = PageRegistry::Single<TTestDocForm>();
    e.BeforeDocking = [](QWidget *) { ++g_beforeDocking; };
    e.FirstPage = true;
    PageRegistry::Add(e);
    m_tips.clear();
    SetTipObserver([this](const QString &text, const QString &) { m_tips << text; });
}

void TestShellDispatch::cleanup()
{
    SetTipObserver(nullptr);
    PageRegistry::DestroyForms();
    PageRegistry::Clear();
}

void TestShellDispatch::captionOpensOnceAndComesForward()
{
    TMainForm w;
    const int pages = w.RzPageControl1->count();
    QWidget *form = w.OpenPageByCaption(QStringLiteral("销售单"));
    QVERIFY(form);
    QCOMPARE(w.RzPageControl1->count(), pages + 1);
    QCOMPARE(g_beforeDocking, 1);
    QCOMPARE(form->findChild<QTabWidget *>(QStringLiteral("RzPageControl1"))->currentIndex(), 0);
    QCOMPARE(w.RzPageControl1->currentWidget(), form->parentWidget());

    w.TopButtonClick(1, nullptr); // another fixed page in front
    QCOMPARE(w.RzPageControl1->currentWidget(), w.FixedPages.value(1));
    QCOMPARE(w.OpenPageByCaption(QStringLiteral("销售单")), form);
    QCOMPARE(w.RzPageControl1->count(), pages + 1);
    QCOMPARE(g_beforeDocking, 1);
    QCOMPARE(w.RzPageControl1->currentWidget(), form->parentWidget());

    // A caption without a form opens an empty tab; the bar code page is one.
    QCOMPARE(w.OpenPage(PageTable::System, QStringLiteral("条码管理")), nullptr);
    QCOMPARE(w.RzPageControl1->count(), pages + 2);
}

void TestShellDispatch::closedTabKeepsTheFormAndDocksItAgain()
{
    TMainForm w;
    QPointer<QWidget> form = w.OpenPageByCaption(QStringLiteral("销售单"));
    QVERIFY(form);
    const int i = w.PageTopButton1->FindPage(QStringLiteral("销售单"));
    QVERIFY(i >= 0);
    QVERIFY(w.PageTopButton1->ClosePage(w.PageTopButton1->ButtonAt(i)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form);
    QCOMPARE(w.PageTopButton1->FindPage(QStringLiteral("销售单")), -1);
    QCOMPARE(w.OpenPageByCaption(QStringLiteral("销售单")), form.data());
    QCOMPARE(g_beforeDocking, 2);
}

void TestShellDispatch::offlineRefusals()
{
    TMainForm w;
    w.SetOnline(false);
    QVERIFY(!w.Panel3->isEnabled());
    const int pages = w.RzPageControl1->count();
    QCOMPARE(w.OpenPage(PageTable::System, QStringLiteral("短信群发")), nullptr);
    QCOMPARE(w.RzPageControl1->count(), pages);
    QCOMPARE(m_tips, QStringList{QStringLiteral("网络掉线,不能操作")});
    w.TopButtonClick(3, nullptr);
    QCOMPARE(m_tips.size(), 2);
    QVERIFY(w.RzPageControl1->currentWidget() != w.FixedPages.value(3));
    // Other pages still open offline.
    w.TopButtonClick(1, nullptr);
    QCOMPARE(w.RzPageControl1->currentWidget(), w.FixedPages.value(1));
    w.OpenPage(PageTable::System, QStringLiteral("数据管理"));
    QCOMPARE(w.RzPageControl1->count(), pages + 1);
}

// The form's show step (a new document) runs when its caption docks it, not when its tab is
// clicked again after another page was in front.
void TestShellDispatch::showStepOnlyWhenDockedByCaption()
{
    TMainForm w;
    w.resize(1000, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *form = w.OpenPageByCaption(QStringLiteral("销售单"));
    QVERIFY(form && form->isVisible());
    QCOMPARE(g_showSteps, 1);
    TSYXFPanel *tab = w.PageTopButton1->ButtonAt(w.PageTopButton1->FindPage(QStringLiteral("销售单")));
    for (int i = 0; i < 3; ++i) {
        w.TopButtonClick(1, nullptr);
        QVERIFY(!form->isVisible());
        QTest::mouseClick(tab, Qt::LeftButton);
        QVERIFY(form->isVisible());
    }
    QCOMPARE(g_showSteps, 1);
    QCOMPARE(w.OpenPageByCaption(QStringLiteral("销售单")), form); // brought forward, not docked
    QCOMPARE(g_showSteps, 1);
    QVERIFY(w.PageTopButton1->ClosePage(tab));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w.OpenPageByCaption(QStringLiteral("销售单")), form);
    QCOMPARE(g_showSteps, 2);
}

// Saving the line discount switch sets up the columns of the documents already open at once (the
// options page calls the shell's hook after its save); saving without a change does not.
void TestShellDispatch::lineDiscountSwitchSetsUpTheOpenDocuments()
{
    const TBanBenManage saved = ShopOptions;
    auto restore = qScopeGuard([saved] {
        ShopOptions = saved;
        ApplyOptionFlags(ShopOptions);
    });
    TMainForm w;
    QVERIFY(ShellHooks::ApplyShopOptions);
    ShopOptions.SetSalesLineDiscount(true);
    ShellHooks::ApplyShopOptions();
    QVERIFY(w.OpenPageByCaption(QStringLiteral("销售单")));
    QCOMPARE(g_beforeDocking, 1);
    ShopOptions.SetSalesLineDiscount(false);
    ShellHooks::ApplyShopOptions();
    QVERIFY(!PubVar::Flags().SalesLineDiscountOn);
    QCOMPARE(g_beforeDocking, 2);
    ShellHooks::ApplyShopOptions();
    QCOMPARE(g_beforeDocking, 2);
    ShopOptions.SetSalesLineDiscount(true);
    ShellHooks::ApplyShopOptions();
    QCOMPARE(g_beforeDocking, 3);
}

QUELBO_TEST_MAIN(TestShellDispatch)
#include "test_shelldispatch.moc"
