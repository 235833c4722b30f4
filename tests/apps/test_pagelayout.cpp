// Every registered page docked into the main window at its default size, each of its own pages
// in turn: no text wider than the control that shows it, no two controls on top of each other.
#include "adminpages.h"
#include "demoshopsession.h"
#include "layoutcheck.h"
#include "mainunit.h"
#include "masterdatapages.h"
#include "pageregistry.h"
#include "qorexgrid.h"
#include "rights.h"
#include "shellpages.h"
#include "stockcashpages.h"
#include "testsupport.h"
#include "tradepages.h"
#include "uilocale.h"

#include "testmain.h"
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {
void checkGrids(const QWidget *w, QStringList &faults)
{
    if (auto *g = qobject_cast<const TQorExGrid *>(w))
        CheckGridTexts(g, faults);
}
} // namespace

class TestPageLayout : public QObject
{
    Q_OBJECT
private slots:
    void everyPageFitsItsDefaultSize();
};

void TestPageLayout::everyPageFitsItsDefaultSize()
{
    InstallChineseUi(); // as the program runs
    TempRoot root;
    DemoShopSession s;
    QVERIFY2(s.ok(), qPrintable(s.error()));
    // the owner's rights: pages that ask for a view right open as they do for the owner
    RightsKind = QStringLiteral("2");
    PageRegistry::Clear();
    RegisterShellPages();
    RegisterAdminPages();
    RegisterStockCashPages();
    RegisterTradePages();
    RegisterMasterDataPages();
    QStringList faults;
    {
        TMainForm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const PageEntry *e : PageRegistry::All()) {
            QWidget *form = w.OpenPage(e->Table, e->Caption);
            QVERIFY2(form, qPrintable(e->Caption));
            QCoreApplication::processEvents();
            // a page refused at its opening (no view right) has closed itself: nothing to lay out
            if (!form->isVisible())
                continue;
            auto *pages = form->findChild<QTabWidget *>(QStringLiteral("RzPageControl1"));
            const int count = pages ? pages->count() : 1;
            for (int p = 0; p < count; ++p) {
                if (pages)
                    pages->setCurrentIndex(p);
                QCoreApplication::processEvents();
                QWidget *shown = pages ? pages->currentWidget() : form;
                if (w.size() != QSize(890, 610))
                    faults << QStringLiteral("%1 page %2: the window grew to %3x%4 (minimum %5x%6)")
                                  .arg(e->Caption)
                                  .arg(p)
                                  .arg(w.width())
                                  .arg(w.height())
                                  .arg(form->minimumSizeHint().width())
                                  .arg(form->minimumSizeHint().height());
                QStringList here;
                CheckLayout(form, shown, here, checkGrids);
                const QString name = QStringLiteral("layout_%1_%2").arg(e->Caption).arg(p);
                grabNotBlank(w.RzPageControl1, name);
                for (const QString &f : std::as_const(here))
                    faults << QStringLiteral("%1 page %2: %3").arg(e->Caption).arg(p).arg(f);
            }
        }
        // The main window's own pages (navigation tiles, top-up, applications).
        for (auto it = w.FixedPages.cbegin(); it != w.FixedPages.cend(); ++it) {
            w.RzPageControl1->setCurrentWidget(it.value());
            QCoreApplication::processEvents();
            QStringList here;
            CheckLayout(it.value(), it.value(), here, checkGrids);
            grabNotBlank(w.RzPageControl1, QStringLiteral("layout_fixed_%1").arg(it.key()));
            for (const QString &f : std::as_const(here))
                faults << QStringLiteral("fixed page %1: %2").arg(it.key()).arg(f);
        }
    }
    PageRegistry::DestroyForms();
    PageRegistry::Clear();
    for (const QString &f : std::as_const(faults))
        qInfo().noquote() << f;
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 layout faults").arg(faults.size())));
}

QUELBO_TEST_MAIN(TestPageLayout)
#include "test_pagelayout.moc"
