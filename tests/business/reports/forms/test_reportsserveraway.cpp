// Every report with the shop server gone: whatever the clerk changed first (the period by its
// combo, a group-by tile, the empty-rows switch, a branch or goods picked and Enter), each request
// that change sent and the 查询 after it are told by the report's own tip, never by a box; with
// the server back the next 查询 runs at once and a drill-down opens.
#include "alphapanel.h"
#include "cashreport.h"
#include "dbbbunit.h"
#include "demoshopsession.h"
#include "djhcbbunit.h"
#include "goodsreport.h"
#include "hplsbbunit.h"
#include "httpcomm.h"
#include "jyjlrbbunit.h"
#include "kcbbunit.h"
#include "msgeditunit.h"
#include "phzbqbbunit.h"
#include "pickers.h"
#include "pubfunutil.h"
#include "qcbbunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qtsrbbunit.h"
#include "reportseed.h"
#include "reportshop.h"
#include "rights.h"
#include "shopserverplace.h"
#include "sybbunit.h"
#include "testsupport.h"
#include "unreachablenotice.h"
#include "xjyhbbunit.h"
#include "xlhbbunit.h"
#include "xsmlbbunit.h"
#include "yjbbunit.h"
#include "ysyfbbunit.h"

#include "testmain.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>

using Factory = std::function<std::unique_ptr<ReportFormBase>()>;
Q_DECLARE_METATYPE(Factory)

namespace {
template <class F> Factory make()
{
    return [] { return std::unique_ptr<ReportFormBase>(new F); };
}

// The controls of the page that shows, as the clerk finds them.
template <class W> QList<W *> shown(QWidget *Page)
{
    QList<W *> out;
    for (W *w : Page->findChildren<W *>())
        if (w->isVisible() && w->isEnabled())
            out << w;
    return out;
}

// The report the factory makes, shown at a clerk's size; none where it never shows.
std::unique_ptr<ReportFormBase> shownReport(const Factory &Make)
{
    std::unique_ptr<ReportFormBase> f = Make();
    f->resize(1000, 640);
    f->show();
    return QTest::qWaitForWindowExposed(f.get()) ? std::move(f) : nullptr;
}

QPushButton *queryButton(QWidget *Page)
{
    for (QPushButton *b : shown<QPushButton>(Page))
        if (b->text().startsWith(QStringLiteral("查询")))
            return b;
    return nullptr;
}

// Picks item Index of a combo through its list, by mouse.
void pickByMouse(QComboBox *Combo, int Index)
{
    QTest::mouseClick(Combo, Qt::LeftButton);
    QAbstractItemView *v = Combo->view();
    if (!v->isVisible())
        Combo->showPopup();
    const QRect r = v->visualRect(v->model()->index(Index, 0));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
    if (v->isVisible())
        Combo->hidePopup();
}
} // namespace

class TestReportsServerAway : public QObject
{
    Q_OBJECT
    std::unique_ptr<ReportShop> shop;

private slots:
    void initTestCase()
    {
        shop = std::make_unique<ReportShop>();
        QVERIFY2(shop->Session.ok(), qPrintable(shop->Session.error()));
        ReportSeed::seedMonth(shop->Session);
    }

    void cleanupTestCase() { shop.reset(); }

    void everyChangeThenQuery_data()
    {
        QTest::addColumn<Factory>("form");
        QTest::newRow("销售报表") << make<TXSBBForm>();
        QTest::newRow("进货报表") << make<TJHBBForm>();
        QTest::newRow("销售退货报表") << make<TXSTHBBForm>();
        QTest::newRow("进货退货报表") << make<TJHTHBBForm>();
        QTest::newRow("收款报表") << make<TSKBBForm>();
        QTest::newRow("付款报表") << make<TFKBBForm>();
        QTest::newRow("费用报表") << make<TFYBBForm>();
        QTest::newRow("应收应付报表") << make<TYSYFBBForm>();
        QTest::newRow("调拨报表") << make<TDBBBForm>();
        QTest::newRow("损溢报表") << make<TSYBBForm>();
        QTest::newRow("现金银行报表") << make<TXJYHBBForm>();
        QTest::newRow("经营净利润报表") << make<TJYJLRBBForm>();
        QTest::newRow("单据红冲报表") << make<TDJHCBBForm>();
        QTest::newRow("库存报表") << make<TKCBBForm>();
        QTest::newRow("货品流水报表") << make<THPLSBBForm>();
        QTest::newRow("销售毛利润报表") << make<TXSMLBBForm>();
        QTest::newRow("预警报表") << make<TYJBBForm>();
        QTest::newRow("序列号报表") << make<TXLHBBForm>();
        QTest::newRow("批号报表") << make<TPHZBQBBForm>();
        QTest::newRow("其它收入报表") << make<TQTSRBBForm>();
        QTest::newRow("期初报表") << make<TQCBBForm>();
    }

    void everyChangeThenQuery()
    {
        QFETCH(Factory, form);
        DialogScript dialogs;
        dialogs.always(TUnreachableNotice::Caption, Dialogs::IdOk);
        TUnreachableNotice notice(nullptr);
        const std::unique_ptr<ReportFormBase> f = shownReport(form);
        QVERIFY(f);
        QWidget *page = f->RzPageControl1->currentWidget();
        QPushButton *query = queryButton(page);

        // What the clerk can change on the first page, each followed by 查询 while the server is gone.
        struct Change {
            QString name;
            std::function<void()> apply;
        };
        QList<Change> changes;
        for (TMsgComboBox *c : shown<TMsgComboBox>(page)) {
            for (int i = 0; i < c->count(); ++i)
                changes << Change{c->objectName() + QLatin1Char(':') + c->itemText(i), [c, i] { pickByMouse(c, i); }};
            // by keys, in its open list and on it closed: the arrow takes the next period, and the
            // next key comes before the report's word has been judged
            changes << Change{c->objectName() + QStringLiteral(" list: Down, Return"), [c] {
                                  c->setCurrentIndex(0);
                                  QTest::mouseClick(c, Qt::LeftButton);
                                  if (!c->view()->isVisible())
                                      c->showPopup();
                                  QTest::keyClick(c->view(), Qt::Key_Down);
                                  QTest::keyClick(c->view(), Qt::Key_Return);
                              }};
            changes << Change{c->objectName() + QStringLiteral(": Down, Tab"), [c] {
                                  c->setFocus();
                                  QTest::keyClick(c, Qt::Key_Down);
                                  QTest::keyClick(c, Qt::Key_Tab);
                              }};
        }
        for (TAlphaPanel *t : shown<TAlphaPanel>(page))
            changes << Change{t->Caption(), [t] { QTest::mouseClick(t, Qt::LeftButton); }};
        for (QPushButton *b : shown<QPushButton>(page))
            if (b->text() == QStringLiteral("显示空行") || b->text() == QStringLiteral("隐藏空行"))
                changes << Change{b->text(), [b] { QTest::mouseClick(b, Qt::LeftButton); }};
        // a keyword typed into a filter: each key looks it up
        for (TQorFindEdit *e : shown<TQorFindEdit>(page))
            changes << Change{e->objectName() + QStringLiteral(" typed"), [e] {
                                  QTest::mouseClick(e, Qt::LeftButton);
                                  QTest::keyClicks(e, QStringLiteral("ab"));
                              }};

        QStringList faults;
        {
            ShopServerElsewhere away(ShopServerElsewhere::Away);
            for (const Change &c : changes) {
                // the changes come at a clerk's pace, each apart from the words of the one before
                shop->Clock.advance(TUnreachableNotice::QuietMs + 1);
                const qsizetype boxes = dialogs.seen().size();
                // a step that sent a request is told of its failure by a tip (UnreachableUntold
                // says a request found no server since the mark)
                auto step = [&](const QString &Name, const std::function<void()> &Do) {
                    MarkUnreachableTold();
                    const qsizetype told = shop->Tips.size();
                    Do();
                    const bool failed = UnreachableUntold();
                    QCoreApplication::processEvents();
                    if (failed && shop->Tips.size() == told)
                        faults << Name + QStringLiteral(": no tip");
                };
                step(c.name, c.apply);
                QWidget *now = f->RzPageControl1->currentWidget();
                // a change that opened another page is 查询'd there, when it has one
                if (QPushButton *q = queryButton(now)) {
                    shop->Clock.advance(TUnreachableNotice::QuietMs + 1);
                    step(c.name + QStringLiteral(", 查询"), [q] { QTest::mouseClick(q, Qt::LeftButton); });
                }
                if (dialogs.seen().size() != boxes)
                    faults << c.name + QStringLiteral(": ") + dialogs.seen().mid(boxes).join(QStringLiteral(" / "));
                if (now != page)
                    f->RzPageControl1->setCurrentWidget(page);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // with the server back, 查询 answers without a word
        if (query) {
            MarkUnreachableTold();
            QTest::mouseClick(query, Qt::LeftButton);
            QVERIFY(!UnreachableUntold());
            QCoreApplication::processEvents();
        }
        QCOMPARE(dialogs.seen(), QStringList());
    }

    // A filter's right button opens its picker. With the server gone the picker cannot have its
    // list: it stays shut, and the filter says so as the report does, never by a box.
    void pickerWithTheServerGone_data() { everyChangeThenQuery_data(); }
    void pickerWithTheServerGone()
    {
        QFETCH(Factory, form);
        DialogScript dialogs;
        dialogs.always(TUnreachableNotice::Caption, Dialogs::IdOk);
        TUnreachableNotice notice(nullptr);
        const std::unique_ptr<ReportFormBase> f = shownReport(form);
        QVERIFY(f);
        QStringList faults;
        {
            ShopServerElsewhere away(ShopServerElsewhere::Away);
            for (TQorFindEdit *e : shown<TQorFindEdit>(f->RzPageControl1->currentWidget())) {
                if (!e->ButtonClick)
                    continue;
                shop->Clock.advance(TUnreachableNotice::QuietMs + 1);
                e->SuppressChange = true;
                e->clear();
                e->SuppressChange = false;
                QTest::mouseClick(e, Qt::LeftButton);
                const qsizetype told = shop->Tips.size();
                MarkUnreachableTold();
                if (e->RightButton() && e->RightButton()->isVisible())
                    QTest::mouseClick(e->RightButton(), Qt::LeftButton);
                else
                    e->ButtonClick(e);
                const bool failed = UnreachableUntold();
                QCoreApplication::processEvents();
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *p = qobject_cast<TPickerForm *>(w); p && p->isVisible()) {
                        faults << e->objectName() + QStringLiteral(": an empty \"") + p->windowTitle() + u'"';
                        p->close();
                    }
                // a list held from before (the branches) needs no server and says nothing
                if (failed && !shop->Tips.mid(told).contains(QStringLiteral("查询失败，请稍后再试")))
                    faults << e->objectName() + QStringLiteral(": no tip");
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QCOMPARE(dialogs.seen(), QStringList());
    }

    // Enter in a filter with its list closed does one thing: the report runs on what the filter
    // holds (nothing, or a keyword that lists nothing), and nothing opens over the rows it shows.
    void enterInAFilterOpensNothing_data() { everyChangeThenQuery_data(); }
    void enterInAFilterOpensNothing()
    {
        QFETCH(Factory, form);
        DialogScript dialogs;
        const std::unique_ptr<ReportFormBase> f = shownReport(form);
        QVERIFY(f);
        const auto opened = [](TQorFindEdit *E) {
            QStringList out;
            if (E->ListVisible())
                out << QStringLiteral("its list");
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<TPickerForm *>(w); p && p->isVisible()) {
                    out << u'"' + p->windowTitle() + u'"';
                    p->close();
                }
            return out;
        };
        QStringList faults;
        for (TQorFindEdit *e : shown<TQorFindEdit>(f->RzPageControl1->currentWidget())) {
            // these run nothing on Enter: it is their button, which opens their list or picker
            const auto *xl = dynamic_cast<TXLHBBForm *>(f.get());
            const auto *ph = dynamic_cast<TPHZBQBBForm *>(f.get());
            const auto *qc = dynamic_cast<TQCBBForm *>(f.get());
            if ((xl && e == xl->QorFindEditHP) || (ph && e == ph->QorFindEditPHHP) || (qc && e == qc->QorFindEditCK))
                continue;
            for (const QString &typed : {QString(), QStringLiteral("QQZZ")}) {
                e->SuppressChange = true;
                e->clear();
                e->SuppressChange = false;
                QTest::mouseClick(e, Qt::LeftButton);
                QTest::keyClicks(e, typed);
                if (!opened(e).isEmpty())
                    faults << e->objectName() + QStringLiteral(" lists \"") + typed + u'"';
                QTest::keyClick(e, Qt::Key_Return);
                QCoreApplication::processEvents();
                if (const QStringList o = opened(e); !o.isEmpty())
                    faults << e->objectName() + QStringLiteral(" \"") + typed + QStringLiteral("\", Enter: ") +
                                  o.join(QStringLiteral(", "));
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QCOMPARE(dialogs.seen(), QStringList());
    }

    // 库存报表's goods filter: Enter shows the rows of the keyword, and only them.
    void stockFilterEnterShowsItsRows()
    {
        DialogScript dialogs;
        TKCBBForm f;
        f.resize(1000, 640);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QTest::mouseClick(f.QorLabeledWLDW, Qt::LeftButton);
        QTest::keyClicks(f.QorLabeledWLDW, QStringLiteral("KQS"));
        QVERIFY(f.QorLabeledWLDW->ListVisible());
        QTest::keyClick(f.QorLabeledWLDW, Qt::Key_Escape);
        QVERIFY(!f.QorLabeledWLDW->ListVisible());
        QTest::keyClick(f.QorLabeledWLDW, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(f.QorExGrid1->LineCount, 1);
        QCOMPARE(f.QorExGrid1->GetCell("MC", 1), QStringLiteral("矿泉水"));
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<TPickerForm *>(w) || !w->isVisible(), qPrintable(w->windowTitle()));
        QCOMPARE(dialogs.seen(), QStringList());
    }
};

QUELBO_TEST_MAIN(TestReportsServerAway)
#include "test_reportsserveraway.moc"
