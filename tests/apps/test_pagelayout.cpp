// Every registered page docked into the main window at its default size, each of its own pages
// in turn: no text wider than the control that shows it, no two controls on top of each other.
#include "../business/reports/reportstestutil.h"
#include "alphapanel.h"
#include "appstestutil.h"
#include "demoshopsession.h"
#include "layoutcheck.h"
#include "mainunit.h"
#include "masterdatapages.h"
#include "pageregistry.h"
#include "qorexgrid.h"
#include "reportframe.h"
#include "reportpages.h"
#include "reportseed.h"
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
#include <algorithm>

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
    // the reports' period (本月) holds the seeded month's documents
    FakeClock clock;
    DemoShopSession s;
    QVERIFY2(s.ok(), qPrintable(s.error()));
    const ReportSeed::Month month = ReportSeed::seedMonth(s);
    for (const QString &no : {month.XS, month.TH, month.SK, month.FY})
        QVERIFY2(no.size() == 15, qPrintable(no));
    // a dialog nobody expected (a query refused, say) fails the run instead of waiting for a click
    DialogScript dialogs;
    registerPages(true);
    QStringList faults;
    // Money a listing shows, totals and prints reads with its two cent places. What is money is read
    // off the column's caption, as the clerk reads it; the batch report's 结存 columns are quantities.
    const auto checkMoney = [](const QWidget *Form, const QWidget *Shown, QStringList &Faults) {
        static const QStringList words = {QStringLiteral("金额"),    QStringLiteral("余额"), QStringLiteral("毛利润"),
                                          QStringLiteral("入帐"),    QStringLiteral("出帐"), QStringLiteral("应收"),
                                          QStringLiteral("应付"),    QStringLiteral("实收"), QStringLiteral("实付"),
                                          QStringLiteral("欠款"),    QStringLiteral("结存"), QStringLiteral("收付差额"),
                                          QStringLiteral("价保差额")};
        const bool batches = Form->objectName() == QLatin1String("PHZBQBBForm");
        for (TQorExGrid *g : Shown->findChildren<TQorExGrid *>()) {
            if (!g->isVisibleTo(Shown) || !g->IsReadOnly())
                continue;
            QStringList money;
            for (int c = 1; c < g->ColCount(); ++c) {
                const TGridCol *col = g->Column(c);
                if (!col || g->ColWidths(c) <= 0)
                    continue;
                const QString caption = col->Caption();
                const bool amount =
                    std::any_of(words.cbegin(), words.cend(), [&](const QString &w) { return caption.contains(w); });
                if (amount && !caption.contains(QStringLiteral("数量")) && !caption.contains(QStringLiteral("率")) &&
                    !(batches && caption.contains(QStringLiteral("结存"))))
                    money << col->ColName;
            }
            for (const QString &f : moneyFaults(*g, money))
                Faults << QStringLiteral("grid %1: %2").arg(WidgetPlace(g), f);
        }
    };
    {
        TMainForm w;
        // the main window's login dialog starts without a session: take the test's again
        QVERIFY(s.loginAs(s.login().staffId, s.login().serverPassword));
        // what the client reads after its login (the product caption among it)
        w.LoadSessionSettings();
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
            auto *report = qobject_cast<ReportFormBase *>(form);
            // tiles above the pages choose the page, as the clerk does (a page loads on its first showing)
            QList<TAlphaPanel *> pageTiles;
            if (report)
                for (TAlphaPanel *t : std::as_const(report->Tiles))
                    if (!pages->isAncestorOf(t) && t->isVisibleTo(form))
                        pageTiles << t;
            for (int p = 0; p < count; ++p) {
                if (pageTiles.size() == count)
                    QTest::mouseClick(pageTiles[p], Qt::LeftButton);
                else if (pages)
                    pages->setCurrentIndex(p);
                QCoreApplication::processEvents();
                QWidget *shown = pages ? pages->currentWidget() : form;
                // the page's query run once, as a clerk clicks it: the grids checked with rows in them
                for (QPushButton *b : shown->findChildren<QPushButton *>())
                    if (b->text() == QLatin1String("查询(&F)") && b->isVisibleTo(shown) && b->isEnabled()) {
                        QTest::mouseClick(b, Qt::LeftButton);
                        QCoreApplication::processEvents();
                        break;
                    }
                // a report's group-by tiles, each clicked in turn: every grid they bring up is checked
                QList<TAlphaPanel *> tiles;
                if (report)
                    for (TAlphaPanel *t : std::as_const(report->Tiles))
                        if (shown->isAncestorOf(t) && t->isVisibleTo(shown))
                            tiles << t;
                for (int v = 0; v < qMax(1, int(tiles.size())); ++v) {
                    QString view = QString::number(p);
                    if (!tiles.isEmpty()) {
                        QTest::mouseClick(tiles[v], Qt::LeftButton);
                        QCoreApplication::processEvents();
                        if (v > 0)
                            view += QStringLiteral("_%1").arg(v);
                    }
                    if (w.size() != QSize(890, 610))
                        faults << QStringLiteral("%1 page %2: the window grew to %3x%4 (minimum %5x%6)")
                                      .arg(e->Caption, view)
                                      .arg(w.width())
                                      .arg(w.height())
                                      .arg(form->minimumSizeHint().width())
                                      .arg(form->minimumSizeHint().height());
                    QStringList here;
                    CheckLayout(form, shown, here, checkGrids);
                    checkMoney(form, shown, here);
                    grabNotBlank(w.RzPageControl1, QStringLiteral("layout_%1_%2").arg(e->Caption, view));
                    for (const QString &f : std::as_const(here))
                        faults << QStringLiteral("%1 page %2: %3").arg(e->Caption, view, f);
                }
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
