// What a clerk does with keys and clicks against the demo shop: an order delivered with its own
// prices, a bill that survives a tab switch, a reversal through the supervisor dialog with the
// demo administrator and its line in the system log, a typed price that stays in its cell when
// another cell is clicked, the list fresh after a save, save refusals that wait to be read.
#include "../reports/reportstestutil.h"
#include "cjglysqunit.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "docviewframe.h"
#include "gridrows.h"
#include "httpcomm.h"
#include "immeedit.h"
#include "inplaceedit.h"
#include "mainunit.h"
#include "msgeditunit.h"
#include "pageregistry.h"
#include "pickers.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "qorjcunit.h"
#include "qorpagecontrol.h"
#include "rights.h"
#include "shareddialogs.h"
#include "testsupport.h"
#include "textfmt.h"
#include "tradepages.h"
#include "unreachablenotice.h"
#include "xsddunit.h"
#include "xtrzunit.h"

#include "findlistcheck.h"
#include "shopserverplace.h"
#include "paintedtext.h"
#include "testmain.h"
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

using namespace PubVar;

namespace {
// Each key to whatever has the focus at that moment (the grid hands typing to its editor), at a
// clerk's pace: keys closer than the scanner's gap would be taken for a scanned code.
void typeKeys(FakeClock &Clock, const QString &Text)
{
    for (const QChar c : Text) {
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        Clock.advance(150);
        QCoreApplication::processEvents();
    }
}

void key(Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), K, M);
}

void clickCell(TQorExGrid *G, const QString &Col, int Row)
{
    const int c = G->IndexOfColName(Col);
    QVERIFY2(c >= 0, qPrintable(Col));
    const QRect r = G->CellRect(c, Row);
    QVERIFY2(!r.isEmpty(), qPrintable(Col));
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, r.center());
}

// Enter as the platform delivers it, with its time, its release queued: a handler that waits for
// a reply dispatches the release before the press has gone on to the parents.
void platformEnter(QWidget *W)
{
    static quint64 time = 100000;
    time += 1000;
    auto *release = new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    release->setTimestamp(time + 80);
    QCoreApplication::postEvent(W, release);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    press.setTimestamp(time);
    QApplication::sendEvent(W, &press);
    QCoreApplication::processEvents();
}

// The balloon of the tip routines, when it shows.
QWidget *visibleBalloon()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("TBalloonWindow") && w->isVisible())
            return w;
    return nullptr;
}
} // namespace

// The trade pages registered for the main window, their forms gone with the object.
struct TradePages {
    TradePages()
    {
        PageRegistry::Clear();
        RegisterTradePages();
    }
    ~TradePages()
    {
        PageRegistry::DestroyForms();
        PageRegistry::Clear();
    }
};

class TestClerkFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<QWidget> owner; // of the shared dialogs
    QStringList tips;

    QString one(const QString &sql) { return s->shopRows(sql).value(0); }

    // The task queue and the grid's look-ups run on the clock seam.
    static void settle(FakeClock &clock)
    {
        for (int i = 0; i < 3; ++i) {
            clock.advance(60);
            QCoreApplication::processEvents();
        }
    }

    // A sales bill in front, active, as a clerk finds it.
    static void showBill(TDocFrameForm &F)
    {
        F.SetupLineColumns();
        F.resize(1280, 760);
        F.show();
        F.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&F));
    }

    // Customer and salesman picked from their drop-downs by pinyin, as a clerk types them.
    static void pickParties(FakeClock &clock, TQorFindEdit *Customer, TQorFindEdit *Staff)
    {
        QTest::mouseClick(Customer, Qt::LeftButton);
        typeKeys(clock, "CGCS");
        settle(clock);
        QVERIFY(Customer->Count() > 0);
        QTest::keyClick(Customer, Qt::Key_Return);
        settle(clock);
        QCOMPARE(Customer->Tag(), 10);
        QTest::mouseClick(Staff, Qt::LeftButton);
        typeKeys(clock, "LL");
        settle(clock);
        QTest::keyClick(Staff, Qt::Key_Return);
        settle(clock);
        QCOMPARE(Staff->Tag(), 4);
    }

    // One goods line by its code, then price and quantity typed; Enter ends on the next line.
    static void typeLine(FakeClock &clock, TQorExGrid *G, int Row, const QString &Code, const QString &Price,
                         const QString &Qty)
    {
        clickCell(G, "ZC_ID", Row);
        typeKeys(clock, Code);
        settle(clock);
        QVERIFY2(G->ListCount() > 0, qPrintable(Code));
        key(Qt::Key_Return);
        settle(clock);
        QCOMPARE(G->GetCell("ZC_ID", Row), Code);
        QCOMPARE(G->Col(), G->IndexOfColName("YDJ"));
        key(Qt::Key_A, Qt::ControlModifier); // the price offered gives way to the one typed
        typeKeys(clock, Price);
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(G->Col(), G->IndexOfColName("SL"));
        typeKeys(clock, Qty);
        key(Qt::Key_Return);
        settle(clock);
    }

    // A two-line sales bill typed into the form (2 x 190 earphones, 20 x 2 water), not saved.
    void typeBill(FakeClock &clock, TDocFrameForm &F)
    {
        pickParties(clock, F.QorLabeledWLDW, F.QorLabeledYWY);
        typeLine(clock, F.QorExGrid1, 1, "6901234567891", "190", "2");
        typeLine(clock, F.QorExGrid1, 2, "6903000000024", "2", "20");
        QCOMPARE(F.QorLabeledYSJE->text(), QString("420.00"));
    }

    // 销售单 docked in the main window, shown and active, with the two-line bill typed into it.
    TDocFrameForm *typeDockedBill(FakeClock &clock, TMainForm &w)
    {
        // the main window's login dialog starts without a session: take the test's again
        if (!s->loginAs(s->login().staffId, s->login().serverPassword))
            return nullptr;
        w.resize(1280, 800);
        w.show();
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w))
            return nullptr;
        auto *xs = qobject_cast<TDocFrameForm *>(w.OpenPageByCaption("销售单"));
        if (!xs)
            return nullptr;
        xs->AttrKind = 0;
        typeBill(clock, *xs);
        return xs;
    }

    // The supervisor dialog answered with keys and a click on its OK button.
    static void answerSupervisor(DialogScript &Dialogs, const QString &Account, const QString &Password)
    {
        Dialogs.expectForm("操作授权登录", [Account, Password](QDialog *d) {
            auto *f = static_cast<TCJGLYSQForm *>(d);
            f->show();
            f->activateWindow();
            f->LabeledEdit1->setFocus();
            f->LabeledEdit1->clear();
            QTest::keyClicks(f->LabeledEdit1, Account);
            QTest::keyClick(f->LabeledEdit1, Qt::Key_Return);
            QTest::keyClicks(f->LabeledEdit2, Password);
            f->setResult(QDialog::Rejected); // still open after a refusal: the clerk then cancels
            QTest::mouseClick(f->ButtonOK, Qt::LeftButton);
            const int r = f->result();
            f->hide();
            return r;
        });
    }

private slots:
    void initTestCase()
    {
        s = std::make_unique<DemoShopSession>();
        QVERIFY2(s->ok(), qPrintable(s->error()));
        DataForm->DefaultWarehouseId = 1;
        RightsKind = "2";
        AccountList() = {{"现金", 1}, {"建设银行", 2}};
        PointsRate = 1;
        Flags().SerialNumbersOn = false;
        Flags().SalesLineDiscountOn = true;
        owner = std::make_unique<QWidget>();
        CreateSharedDialogs(owner.get(), DataForm);
    }

    void cleanupTestCase()
    {
        DestroyPickers();
        SetTipObserver({});
        DataForm->SupervisorAuthorize = {};
        owner.reset();
        s.reset();
    }

    void init()
    {
        tips.clear();
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
    }

    // A delivery's bill carries each order line's price, rate and amount, and so its total,
    // with the line discount columns shown and hidden.
    void deliveryCarriesTheOrderPrices_data()
    {
        QTest::addColumn<bool>("discountOn");
        QTest::newRow("line discounts shown") << true;
        QTest::newRow("line discounts hidden") << false;
    }

    void deliveryCarriesTheOrderPrices()
    {
        QFETCH(bool, discountOn);
        Flags().SalesLineDiscountOn = discountOn;
        auto restore = qScopeGuard([] { Flags().SalesLineDiscountOn = true; });
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        FakeClock clock(Clock::now());
        TXSDDForm xd;
        xd.SetupLineColumns();
        xd.resize(1280, 760);
        xd.show();
        xd.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&xd));
        xd.AttrKind = 0;
        pickParties(clock, xd.QorLabeledWLDW, xd.QorLabeledYWY);
        typeLine(clock, xd.QorExGrid1, 1, "6901234567891", "190", "2");
        typeLine(clock, xd.QorExGrid1, 2, "6903000000024", "2", "20");
        QTest::mouseClick(xd.SpeedButtonPOST, Qt::LeftButton);
        QVERIFY2(xd.LabelDJH->text().startsWith("单据编号:XD" + today()), qPrintable(tips.join('|')));
        const QString order = xd.LabelDJH->text().mid(5);
        QCOMPARE(one("SELECT SUM(JE) FROM ZC_DH WHERE DJID='" + order + "'").toDouble(), 420.0);

        QTest::mouseClick(xd.bsSkinSpeedButtonHost, Qt::LeftButton);
        QCOMPARE(xd.RzPageControl1->currentIndex(), 1);
        const int row = listRow(xd.QorExGrid2, order);
        QVERIFY(row > 0);
        const QStringList faults = moneyFaults(*xd.QorExGrid2, {"JE", "JEF"});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        clickCell(xd.QorExGrid2, "MX", row);
        QCOMPARE(xd.RzPageControl1->currentIndex(), 2);
        QTest::mouseClick(xd.QorCheckBox1, Qt::LeftButton);
        QCOMPARE(xd.QorExGrid3->GetCell("XFSL", 2), QString("20"));
        QTest::mouseClick(xd.bsSkinSpeedButton1, Qt::LeftButton);
        QCOMPARE(xd.RzPageControl1->currentIndex(), 3);
        TQorExGrid *d = xd.QorExGrid4;
        for (const auto &[line, price, amount] : {std::tuple{1, 190.0, 380.0}, std::tuple{2, 2.0, 40.0}}) {
            QCOMPARE(d->GetCell("YDJ", line).toDouble(), price);
            QCOMPARE(d->GetCell("ZKB", line).toDouble(), 100.0);
            QCOMPARE(d->GetCell("DJ", line).toDouble(), price);
            QCOMPARE(d->GetCell("JE", line).toDouble(), amount);
        }
        QCOMPARE(xd.QorLabeledYSJEG->text().toDouble(), 420.0);
        QTest::mouseClick(xd.SpeedButtonPOSTG, Qt::LeftButton);
        QVERIFY2(xd.LabelDJHG->text().startsWith("单据编号:XS"), qPrintable(tips.join('|')));
        const QString bill = xd.LabelDJHG->text().mid(5);
        QCOMPARE(s->shopRows("SELECT SL,DJ,JE FROM ZC_SF WHERE DJID='" + bill + "' ORDER BY ID"),
                 QStringList({"2\t190\t380", "20\t2\t40"}));
        QCOMPARE(one("SELECT JE,YSYFJE FROM DANJU WHERE DJID='" + bill + "'"), QString("420\t420"));
    }

    // A bill typed on 销售单 survives a click on another tab and back; only docking by its
    // caption again starts a new one.
    void tabSwitchKeepsTheUnsavedBill()
    {
        DialogScript dialogs;
        FakeClock clock(Clock::now());
        TradePages pages;
        TMainForm w;
        TDocFrameForm *xs = typeDockedBill(clock, w);
        QVERIFY(xs);
        QVERIFY(xs->Modified);
        QVERIFY(w.OpenPageByCaption("进货单"));
        auto tab = [&w](const char *caption) {
            const int i = w.PageTopButton1->FindPage(caption);
            return i < 0 ? nullptr : w.PageTopButton1->ButtonAt(i);
        };
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(tab("进货单"), Qt::LeftButton);
            QVERIFY(!xs->isVisible());
            QTest::mouseClick(tab("销售单"), Qt::LeftButton);
            QVERIFY(xs->isVisible());
            QCOMPARE(xs->QorLabeledWLDW->text(), QString("晨光超市"));
            QCOMPARE(xs->QorLabeledYWY->text(), QString("李丽"));
            QCOMPARE(xs->QorExGrid1->GetCell("ZC_ID", 2), QString("6903000000024"));
            QCOMPARE(xs->QorLabeledYSJE->text(), QString("420.00"));
            QVERIFY(xs->Modified);
        }
        // Closing the tab asks; the caption docks the form again with a new bill.
        dialogs.expect("数据未保存,确定关闭吗?", Dialogs::IdOk);
        QVERIFY(w.PageTopButton1->ClosePage(tab("销售单")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(w.OpenPageByCaption("销售单"), xs);
        QVERIFY(xs->QorLabeledWLDW->text().isEmpty());
        QVERIFY(xs->QorExGrid1->GetCell("ZC_ID", 1).isEmpty());
        QVERIFY(dialogs.allUsed());
    }

    // While the work area is greyed (the server lost), the clerk clicks 保存 and presses its key:
    // nothing is saved then, nor once the area is back; the bill waits as typed for a real click.
    void clicksOnTheGreyedAreaAreDropped()
    {
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        FakeClock clock(Clock::now());
        TradePages pages;
        TMainForm w;
        TDocFrameForm *xs = typeDockedBill(clock, w);
        QVERIFY(xs);
        const QString stored = one("SELECT COUNT(*) FROM DANJU");
        w.SetOnline(false);
        QVERIFY(!xs->isEnabled() && !xs->SpeedButtonPOST->isEnabled());
        QTest::mouseClick(xs->SpeedButtonPOST, Qt::LeftButton);
        QTest::keyClick(xs->SpeedButtonPOST, Qt::Key_S, Qt::AltModifier);
        QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
        QTest::keyClick(xs->QorExGrid1, Qt::Key_Return);
        settle(clock);
        w.SetOnline(true);
        for (int i = 0; i < 5; ++i) {
            clock.advance(1000);
            QCoreApplication::processEvents();
        }
        QCOMPARE(one("SELECT COUNT(*) FROM DANJU"), stored);
        QVERIFY(xs->LabelDJH->text().isEmpty());
        QCOMPARE(xs->QorLabeledYSJE->text(), QString("420.00"));
        QCOMPARE(dialogs.seen(), QStringList());
        QTest::mouseClick(xs->SpeedButtonPOST, Qt::LeftButton);
        QVERIFY2(xs->LabelDJH->text().startsWith("单据编号:XS"), qPrintable(dialogs.seen().join(" / ")));
    }

    // In the main window, typed into the price cell and at once a click on the quantity cell (the
    // keys still held for the scanner test): the price is where it was typed.
    void typedPriceStaysInItsCellWhenAnotherIsClicked()
    {
        FakeClock clock(Clock::now());
        TradePages pages;
        TMainForm w;
        QVERIFY(s->loginAs(s->login().staffId, s->login().serverPassword));
        w.resize(1280, 800);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *xs = qobject_cast<TDocFrameForm *>(w.OpenPageByCaption("销售单"));
        QVERIFY(xs);
        xs->AttrKind = 0;
        TQorExGrid *g = xs->QorExGrid1;
        clickCell(g, "ZC_ID", 1);
        typeKeys(clock, "6901234567891");
        settle(clock);
        key(Qt::Key_Return);
        settle(clock);
        QCOMPARE(g->Col(), g->IndexOfColName("YDJ"));
        // quick fingers: a few keys 30 ms apart, the click right behind them
        auto quickly = [&clock](const QString &Text) {
            for (const QChar c : Text) {
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
                clock.advance(30);
            }
        };
        key(Qt::Key_A, Qt::ControlModifier);
        quickly("150");
        clickCell(g, "SL", 1);
        settle(clock);
        QCOMPARE(g->Col(), g->IndexOfColName("SL"));
        QCOMPARE(g->GetCell("YDJ", 1).toDouble(), 150.0);
        QCOMPARE(g->GetCell("SL", 1).toDouble(), 1.0);
        QCOMPARE(g->GetCell("JE", 1).toDouble(), 150.0);
        // and the other way: a quantity typed over the 1, a click on the price
        key(Qt::Key_Backspace);
        quickly("3");
        clickCell(g, "YDJ", 1);
        settle(clock);
        QCOMPARE(g->GetCell("SL", 1).toDouble(), 3.0);
        QCOMPARE(g->GetCell("YDJ", 1).toDouble(), 150.0);
        QCOMPARE(g->GetCell("JE", 1).toDouble(), 450.0);
    }

    // Saved, listed at once, reversed through the supervisor dialog by the demo administrator:
    // the bill is reversed, stock is back, the list shows it and the system log has the line.
    void savedListedAndReversedByTheAdministrator()
    {
        DialogScript dialogs;
        FakeClock clock(Clock::now());
        TXSDForm xs;
        showBill(xs);
        xs.AttrKind = 0;
        // the list seen before the save, as a clerk would have it open
        QTest::mouseClick(xs.bsSkinSpeedButtonHost, Qt::LeftButton);
        QCOMPARE(xs.RzPageControl1->currentIndex(), 1);
        const int before = xs.QorExGrid2->LineCount;
        xs.RzPageControl1->setCurrentIndex(0);

        const auto stock = [this] {
            return s->shopRows("SELECT KC FROM ML_CKKC WHERE CKID=1 AND ML_ID IN (11,15) ORDER BY ML_ID");
        };
        const QStringList stockBefore = stock();
        typeBill(clock, xs);
        QTest::mouseClick(xs.QorLabeledSSJE, Qt::LeftButton);
        typeKeys(clock, "420");
        QTest::mouseClick(xs.SpeedButtonPOST, Qt::LeftButton);
        QVERIFY2(xs.LabelDJH->text().startsWith("单据编号:XS" + today()), qPrintable(tips.join('|')));
        const QString no = xs.LabelDJH->text().mid(5);
        QVERIFY(stock() != stockBefore);

        QTest::mouseClick(xs.bsSkinSpeedButtonHost, Qt::LeftButton);
        QCOMPARE(xs.QorExGrid2->LineCount, before + 1);
        const int row = listRow(xs.QorExGrid2, no);
        QVERIFY(row > 0);
        QCOMPARE(xs.QorExGrid2->GetCell("HC", row), QString("红冲"));

        answerSupervisor(dialogs, "10001", "123456");
        dialogs.expect("确定要红冲单据吗【" + no + "】？", Dialogs::IdOk);
        dialogs.expect("单据红冲成功", Dialogs::IdOk);
        clickCell(xs.QorExGrid2, "HC", row);
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join('\n')));
        QCOMPARE(xs.QorExGrid2->GetCell("HC", row), QString("已红冲"));
        QCOMPARE(one("SELECT Enabled,HCR FROM DANJU WHERE DJID='" + no + "'"), QString("0\t系统管理员"));
        QCOMPARE(stock(), stockBefore);

        // the list read again still shows it reversed
        QTest::mouseClick(xs.bsSkinSpeedButton10, Qt::LeftButton);
        QCOMPARE(xs.QorExGrid2->GetCell("HC", listRow(xs.QorExGrid2, no)), QString("已红冲"));

        // a search asked for while the list's reply waits is answered inside that wait; the older
        // reply, back last, does not cover it
        int asked = 0;
        std::function<void()> searchWhileWaiting = [&] {
            if (HttpWaitDepth() == 0) {
                QTimer::singleShot(0, &xs, searchWhileWaiting);
                return;
            }
            if (asked++ == 0) {
                xs.ImmeEdit1->SetText(QStringLiteral("NOSUCHBILL"));
                QTest::mouseClick(xs.bsSkinSpeedButton10, Qt::LeftButton);
            }
        };
        QTimer::singleShot(0, &xs, searchWhileWaiting);
        QTest::mouseClick(xs.bsSkinSpeedButton10, Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(xs.QorExGrid2->LineCount, 0);
        xs.ImmeEdit1->SetText(QString());

        // the reversal's line in the system log, under the administrator's name
        TXTRZForm log;
        log.show();
        const QString line = QStringLiteral("由【系统管理员】红冲了单据【%1】，摘要:").arg(no);
        int found = 0;
        for (int r = 1; r <= log.QorExGrid1->LineCount; ++r)
            if (log.QorExGrid1->GetCell("TXT", r).startsWith(line))
                found = r;
        QVERIFY2(found > 0, qPrintable(line));
        QCOMPARE(log.QorExGrid1->GetCell("XM", found), QString("系统管理员"));
    }

    // A clerk without 红冲 (王小明) reverses a bill through the supervisor dialog with the demo
    // administrator's account: the client brings the central service's grant of that bill, which
    // the shop server asks of a reversal naming another than the one signed in.
    void reversedByAClerkOnTheAdministratorsGrant()
    {
        DialogScript dialogs;
        FakeClock clock(Clock::now());
        TXSDForm xs;
        showBill(xs);
        xs.AttrKind = 0;
        typeBill(clock, xs);
        QTest::mouseClick(xs.QorLabeledSSJE, Qt::LeftButton);
        typeKeys(clock, "420");
        QTest::mouseClick(xs.SpeedButtonPOST, Qt::LeftButton);
        QVERIFY2(xs.LabelDJH->text().startsWith("单据编号:XS"), qPrintable(tips.join('|')));
        const QString no = xs.LabelDJH->text().mid(5);

        QVERIFY(s->loginAs(3, s->passwordOf(3)));
        auto signBack = qScopeGuard([this] { s->loginAs(s->login().staffId, s->login().serverPassword); });
        QTest::mouseClick(xs.bsSkinSpeedButtonHost, Qt::LeftButton);
        const int row = listRow(xs.QorExGrid2, no);
        QVERIFY(row > 0);

        answerSupervisor(dialogs, "10001", "123456");
        dialogs.expect("确定要红冲单据吗【" + no + "】？", Dialogs::IdOk);
        dialogs.expect("单据红冲成功", Dialogs::IdOk);
        clickCell(xs.QorExGrid2, "HC", row);
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join('\n')));
        QCOMPARE(xs.QorExGrid2->GetCell("HC", row), QString("已红冲"));
        QCOMPARE(one("SELECT Enabled,HCR FROM DANJU WHERE DJID='" + no + "'"), QString("0\t系统管理员"));
        // the log line is the signed-in clerk's own; its text names the supervisor
        QCOMPARE(
            one("SELECT COUNT(*) FROM WorkLog WHERE UID=3 AND Txt LIKE '由【系统管理员】红冲了单据【" + no + "】%'"),
            QString("1"));
    }

    // A goods name far wider than its cell: hovering it in the bill's lines and in the saved bill's
    // view shows the whole name, wrapped to a readable width.
    void wholeNameTipInTheBillAndItsView()
    {
        DialogScript dialogs;
        FakeClock clock(Clock::now());
        const QString name = QStringLiteral("超长品名") + QString(202, QChar(0x540D));
        const QString old = one("SELECT MC FROM ML_ZCA WHERE ID=11");
        s->shopRows("UPDATE ML_ZCA SET MC='" + name + "' WHERE ID=11");
        auto restore = qScopeGuard([&] { s->shopRows("UPDATE ML_ZCA SET MC='" + old + "' WHERE ID=11"); });
        const auto hover = [](TQorExGrid *G) {
            const QString name = G->GetCell("ZC_MC", 1);
            const QRect cell = G->CellRect(G->IndexOfColName("ZC_MC"), 1);
            QVERIFY(cell.width() > 0);
            QHelpEvent help(QEvent::ToolTip, cell.center(), G->viewport()->mapToGlobal(cell.center()));
            QCoreApplication::sendEvent(G->viewport(), &help);
            const QString fault = wholeTipFault(name);
            QToolTip::hideText();
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        };
        TXSDForm xs;
        showBill(xs);
        xs.AttrKind = 0;
        typeBill(clock, xs);
        const QString kept = xs.QorExGrid1->GetCell("ZC_MC", 1);
        QCOMPARE(kept, name);
        hover(xs.QorExGrid1);
        QTest::mouseClick(xs.QorLabeledSSJE, Qt::LeftButton);
        typeKeys(clock, "420");
        QTest::mouseClick(xs.SpeedButtonPOST, Qt::LeftButton);
        QVERIFY2(xs.LabelDJH->text().startsWith("单据编号:XS"), qPrintable(tips.join('|')));
        xs.OpenView(xs.LabelDJH->text().mid(5));
        QVERIFY(xs.ViewFrame && xs.ViewFrame->isVisible());
        QCOMPARE(xs.ViewFrame->QorExGrid1->GetCell("ZC_MC", 1), kept);
        hover(xs.ViewFrame->QorExGrid1);
    }

    // A staff member without the reversal right is refused by name; the demo administrator's
    // account is bound to staff 1 and passes.
    void supervisorCheckReadsTheAccountsStaff()
    {
        QCOMPARE(s->centralRows("SELECT ID,LinkQbID,QbZYID FROM ZkUsers WHERE ID IN (10001,10002,10003) ORDER BY ID"),
                 QStringList({"10001\t1\t1", "10002\t1\t3", "10003\t1\t4"}));
        DialogScript dialogs;
        answerSupervisor(dialogs, "10003", "123456");
        dialogs.expect("由于权限不够,不能进行相应操作!", Dialogs::IdOk);
        // the refused dialog stays open; the test's answer is the cancel it would end with
        TCJGLYSQForm *f = SharedDialogs().CJGLYSQForm;
        const bool cancelled = f->Authorize(QString());
        QVERIFY2(cancelled, qPrintable(dialogs.seen().join('|') + " id " + QString::number(f->AuthorizerId)));
        QCOMPARE(f->AuthorizerId, 4);
        QVERIFY(dialogs.allUsed());
    }

    // The supervisor dialog opens centred on the window it is asked from, also after an earlier
    // showing elsewhere, and its "帐号或密码错误!" balloon points at its password field.
    void supervisorDialogCentredAndItsTipAtTheField()
    {
        SetTipObserver({});
        CreateAppToolTip(owner.get()); // as the main window makes it at start
        QWidget front;
        front.setWindowTitle("front");
        TCJGLYSQForm *f = SharedDialogs().CJGLYSQForm;
        QRect opened, field;
        QWidget *balloon = nullptr;
        bool onPassword = false;
        int triesAfterAccount = -1, tries = -1;
        for (const QRect &at : {QRect(0, 0, 400, 300), QRect(220, 160, 560, 420)}) {
            front.setGeometry(at);
            front.show();
            front.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&front));
            DialogScript dialogs;
            dialogs.expectForm("操作授权登录", [&](QDialog *d) {
                d->show();
                opened = d->frameGeometry();
                // Enter in 帐号 goes on to 密码 and tries nothing; Enter in 密码 tries once
                f->LabeledEdit1->setFocus();
                f->LabeledEdit1->clear();
                QTest::keyClicks(f->LabeledEdit1, "10001");
                QTest::keyClick(f->LabeledEdit1, Qt::Key_Return);
                onPassword = d->isVisible() && d->focusWidget() == f->LabeledEdit2;
                triesAfterAccount = f->FailCount;
                QTest::keyClicks(f->LabeledEdit2, "wrong");
                platformEnter(f->LabeledEdit2);
                tries = f->FailCount;
                field = QRect(f->LabeledEdit2->mapToGlobal(QPoint(0, 0)), f->LabeledEdit2->size());
                balloon = visibleBalloon();
                d->hide();
                return int(QDialog::Rejected);
            });
            QVERIFY(f->Authorize(QString()));
            QVERIFY(onPassword);
            QCOMPARE(triesAfterAccount, 0);
            QCOMPARE(tries, 1);
            QVERIFY2(qAbs(opened.center().x() - front.frameGeometry().center().x()) <= 2 &&
                         qAbs(opened.center().y() - front.frameGeometry().center().y()) <= 2,
                     qPrintable(QStringLiteral("dialog at %1,%2 over a window at %3,%4")
                                    .arg(opened.x())
                                    .arg(opened.y())
                                    .arg(front.x())
                                    .arg(front.y())));
            QVERIFY(balloon);
            // the balloon's point touches the field's middle
            const QRect b = balloon->frameGeometry();
            QVERIFY2(b.adjusted(-2, -2, 2, 2).contains(QPoint(field.center().x(), b.center().y())) &&
                         qAbs((b.center().y() < field.center().y() ? b.bottom() : b.top()) - field.center().y()) <= 24,
                     qPrintable(QStringLiteral("balloon %1,%2 %3x%4, field %5,%6")
                                    .arg(b.x())
                                    .arg(b.y())
                                    .arg(b.width())
                                    .arg(b.height())
                                    .arg(field.x())
                                    .arg(field.y())));
            balloon->hide();
        }
    }

    // A whole-order discount is a rate from 0 to 100, typed into the field of the bill and of the
    // order: anything else is refused with a tip there, no amount is reckoned from it, and the
    // document does not reach the server.
    void discountRateBounds_data()
    {
        QTest::addColumn<bool>("order");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<double>("receivable");
        for (const bool order : {false, true}) {
            const char *form = order ? "order " : "bill ";
            QTest::newRow(QByteArray(form).append("-10").constData()) << order << "-10" << false << 420.0;
            QTest::newRow(QByteArray(form).append("0").constData()) << order << "0" << true << 0.0;
            QTest::newRow(QByteArray(form).append("100").constData()) << order << "100" << true << 420.0;
            QTest::newRow(QByteArray(form).append("150").constData()) << order << "150" << false << 420.0;
            QTest::newRow(QByteArray(form).append("abc").constData()) << order << "abc" << false << 420.0;
        }
    }

    void discountRateBounds()
    {
        QFETCH(bool, order);
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(double, receivable);
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        FakeClock clock(Clock::now());
        TXSDForm xs;
        TXSDDForm xd;
        QWidget *form = order ? static_cast<QWidget *>(&xd) : &xs;
        if (order)
            xd.SetupLineColumns();
        else
            xs.SetupLineColumns();
        form->resize(1280, 760);
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        xs.AttrKind = xd.AttrKind = 0;
        TQorLabeledEdit *discount = order ? xd.QorLabeledZDZK : xs.QorLabeledZDZK;
        TQorLabeledEdit *due = order ? xd.QorLabeledYSJE : xs.QorLabeledYSJE;
        TQorExGrid *g = order ? xd.QorExGrid1 : xs.QorExGrid1;
        pickParties(clock, order ? xd.QorLabeledWLDW : xs.QorLabeledWLDW, order ? xd.QorLabeledYWY : xs.QorLabeledYWY);
        typeLine(clock, g, 1, "6901234567891", "190", "2");
        typeLine(clock, g, 2, "6903000000024", "2", "20");
        QCOMPARE(due->text().toDouble(), 420.0);
        const QString prefix = order ? "XD" : "XS";
        const QString stored = one("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE '" + prefix + "%'");

        const QString tip = "整单折扣须为0到100之间的数字";
        QTest::mouseClick(discount, Qt::LeftButton);
        typeKeys(clock, typed);
        QCOMPARE(tips.contains(tip), !taken);
        QCOMPARE(due->text().toDouble(), receivable);
        tips.clear();
        QTest::mouseClick(order ? xd.SpeedButtonPOST : xs.SpeedButtonPOST, Qt::LeftButton);
        QLabel *number = order ? xd.LabelDJH : xs.LabelDJH;
        if (!taken) {
            QCOMPARE(tips, QStringList{tip});
            QVERIFY(number->text().isEmpty());
            QCOMPARE(one("SELECT COUNT(*) FROM DANJU WHERE DJID LIKE '" + prefix + "%'"), stored);
            return;
        }
        QVERIFY2(number->text().startsWith("单据编号:" + prefix), qPrintable(tips.join('|')));
        const QString no = number->text().mid(5);
        const QStringList row =
            one("SELECT ZDZK," + QString(order ? "DHJE" : "YSYFJE") + " FROM DANJU WHERE DJID='" + no + "'")
                .split('\t');
        QCOMPARE(row.value(0).toDouble(), typed.toDouble());
        QCOMPARE(row.value(1).toDouble(), receivable);
    }

    // A save while the shop server refuses connections says at once that it cannot be reached: no
    // query is asked again meanwhile. The bill stays as typed and is saved once the server is back.
    void saveWithTheServerAway()
    {
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        FakeClock clock(Clock::now());
        TXSDForm xs;
        showBill(xs);
        xs.AttrKind = 0;
        typeBill(clock, xs);
        const QString stored = one("SELECT COUNT(*) FROM DANJU");
        auto away = std::make_unique<ShopServerElsewhere>(ShopServerElsewhere::Away);
        dialogs.expect("无法连接Quelbo服务器，数据未提交！", Dialogs::IdOk);
        const qint64 start = Clock::tickMs();
        QTest::mouseClick(xs.SpeedButtonPOST, Qt::LeftButton);
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(" / ")));
        QCOMPARE(Clock::tickMs() - start, qint64(0));
        QCOMPARE(one("SELECT COUNT(*) FROM DANJU"), stored);
        QVERIFY(xs.LabelDJH->text().isEmpty());
        QCOMPARE(xs.QorExGrid1->GetCell("ZC_ID", 1), QString("6901234567891"));
        QCOMPARE(xs.QorExGrid1->GetCell("ZC_ID", 2), QString("6903000000024"));
        QCOMPARE(xs.QorLabeledYSJE->text(), QString("420.00"));
        QVERIFY(xs.SpeedButtonPOST->isEnabled());
        // the save's own box is the one word: no second box comes after it
        QCoreApplication::processEvents();
        QCOMPARE(dialogs.seen().size(), 2);

        away.reset();
        QTest::mouseClick(xs.SpeedButtonPOST, Qt::LeftButton);
        QVERIFY2(xs.LabelDJH->text().startsWith("单据编号:XS"), qPrintable(dialogs.seen().join(" / ")));
    }

    // A save while the shop server takes the request and never answers: the debt question comes at
    // once, before anything is sent; after a second the wait shows (wait cursor, 保存 greyed); at the
    // time-out the clerk is told, and the bill stays as typed with 保存 back.
    void saveWithTheServerPaused()
    {
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        FakeClock clock(Clock::now());
        TXSDForm xs;
        showBill(xs);
        xs.AttrKind = 0;
        typeBill(clock, xs);
        const QString stored = one("SELECT COUNT(*) FROM DANJU");
        ShopServerElsewhere paused(ShopServerElsewhere::Paused);
        dialogs.expect("Quelbo服务器没有应答", Dialogs::IdOk);
        QStringList askedBeforeTheSend;
        bool sent = false;
        WaitSeen seen([&](qint64 Ms) { clock.advance(Ms); }, xs.SpeedButtonPOST, [&] {
            askedBeforeTheSend = dialogs.seen();
            sent = paused.Reached(5000);
        });
        QTest::mouseClick(xs.SpeedButtonPOST, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(askedBeforeTheSend.size(), 1);
        QVERIFY(askedBeforeTheSend.first().contains("本单有欠款"));
        QVERIFY(!seen.CursorAtOnce);
        QVERIFY(seen.WaitCursorAfterASecond);
        QVERIFY(seen.ButtonGreyed);
        QVERIFY(sent);
        QVERIFY2(dialogs.allUsed(), qPrintable(dialogs.seen().join(" / ")));
        QCOMPARE(dialogs.seen().size(), 2);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(xs.SpeedButtonPOST->isEnabled());
        QCOMPARE(one("SELECT COUNT(*) FROM DANJU"), stored);
        QVERIFY(xs.LabelDJH->text().isEmpty());
        QCOMPARE(xs.QorLabeledYSJE->text(), QString("420.00"));
    }

    // With the shop server gone, each thing the clerk asks for says so at once, in one word: the
    // bill list's 查询 and a second 查询 in a message, a customer picked by its pinyin at its field
    // (its list cannot load), no message. What was on the screen stays; once the server is back the
    // list reads as before and nothing is told.
    void queriesWithTheServerAway()
    {
        DialogScript dialogs;
        FakeClock clock(Clock::now());
        TXSDForm xs;
        showBill(xs);
        QTest::mouseClick(xs.bsSkinSpeedButtonHost, Qt::LeftButton);
        QCOMPARE(xs.RzPageControl1->currentIndex(), 1);
        const int listed = xs.QorExGrid2->LineCount;
        QVERIFY(listed > 0);
        auto away = std::make_unique<ShopServerElsewhere>(ShopServerElsewhere::Away);
        const QString told = "检查服务器|可能Quelbo服务器启动未完成或网络故障！请稍候再试。";
        dialogs.always("检查服务器", Dialogs::IdOk);
        const auto tells = [&](const std::function<void()> &Ask) {
            clock.advance(TUnreachableNotice::QuietMs);
            const int before = int(dialogs.seen().size());
            Ask();
            QCoreApplication::processEvents();
            QCOMPARE(dialogs.seen().mid(before), QStringList{told});
        };
        tells([&] { QTest::mouseClick(xs.bsSkinSpeedButton10, Qt::LeftButton); });
        QCOMPARE(xs.QorExGrid2->LineCount, listed);
        tells([&] { QTest::mouseClick(xs.bsSkinSpeedButton10, Qt::LeftButton); });
        xs.RzPageControl1->setCurrentIndex(0);
        clock.advance(TUnreachableNotice::QuietMs);
        const int boxes = int(dialogs.seen().size());
        tips.clear();
        QTest::mouseClick(xs.QorLabeledWLDW, Qt::LeftButton);
        typeKeys(clock, "CGCS");
        settle(clock);
        QCOMPARE(dialogs.seen().size(), boxes);
        QVERIFY(!tips.isEmpty());
        QCOMPARE(tips, QStringList(tips.size(), QStringLiteral("查询失败，请稍后再试")));
        QCOMPARE(xs.QorLabeledWLDW->Count(), 0);

        away.reset();
        QTest::mouseClick(xs.bsSkinSpeedButtonHost, Qt::LeftButton);
        QTest::mouseClick(xs.bsSkinSpeedButton10, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(xs.QorExGrid2->LineCount, listed);
        QCOMPARE(dialogs.seen().size(), 2);
    }

    // A save refusal's tip stays up until the next key or click, however long the clerk looks, and
    // takes no click itself.
    void saveRefusalTipWaitsForTheNextKeyOrClick()
    {
        SetTipObserver({});
        FakeClock clock(Clock::now());
        TXSDForm xs;
        showBill(xs);
        QVERIFY(!visibleBalloon());
        QTest::mouseClick(xs.SpeedButtonPOST, Qt::LeftButton);
        QWidget *b = visibleBalloon();
        QVERIFY(b);
        // it only points: the window system hands a click on it to what lies under it
        QVERIFY(b->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(b->windowHandle() && b->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
        clock.advance(60000);
        QCoreApplication::processEvents();
        QVERIFY(b->isVisible());
        QTest::keyClick(xs.QorLabeledWLDW, Qt::Key_Shift);
        QVERIFY(!b->isVisible());

        // by the keyboard: Space on the save button shows it, the next click takes it away
        xs.SpeedButtonPOST->setFocus();
        QTest::keyClick(xs.SpeedButtonPOST, Qt::Key_Space);
        QVERIFY(b->isVisible());
        clock.advance(60000);
        QCoreApplication::processEvents();
        QVERIFY(b->isVisible());
        QTest::mouseClick(xs.QorLabeledWLDW, Qt::LeftButton);
        QVERIFY(!b->isVisible());
    }

    // A tip goes with its reason, with no key or click: when the work area greys (as the main
    // window's does while the server is gone), when its page is hidden, when the focus leaves the
    // field it points at.
    void refusalTipGoesWithItsField()
    {
        SetTipObserver({});
        FakeClock clock(Clock::now());
        TXSDForm xs;
        showBill(xs);
        xs.QorLabeledWLDW->setFocus();
        xs.SpeedButtonPOST->click();
        QWidget *b = visibleBalloon();
        QVERIFY(b);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(xs.QorLabeledWLDW));
        xs.QorLabeledYWY->setFocus();
        QVERIFY(!b->isVisible());

        xs.SpeedButtonPOST->click();
        QVERIFY(b->isVisible());
        clock.advance(25000);
        QCoreApplication::processEvents();
        QVERIFY(b->isVisible());
        xs.setEnabled(false);
        QVERIFY(!b->isVisible());

        xs.setEnabled(true);
        xs.SpeedButtonPOST->click();
        QVERIFY(b->isVisible());
        xs.hide();
        QVERIFY(!b->isVisible());
    }

    // The keyboard moves on: Enter after the customer is taken goes to the salesman (the next
    // letters are not added to the name), Tab into the line grid opens the first cell a clerk types
    // into on the current line, alt+C starts a new bill in 客户.
    void keyboardMovesOn()
    {
        FakeClock clock(Clock::now());
        TXSDForm xs;
        showBill(xs);
        xs.AttrKind = 0;
        QTest::mouseClick(xs.QorLabeledWLDW, Qt::LeftButton);
        typeKeys(clock, "CGCS");
        settle(clock);
        QVERIFY(xs.QorLabeledWLDW->Count() > 0);
        key(Qt::Key_Return);
        settle(clock);
        QCOMPARE(xs.QorLabeledWLDW->Tag(), 10);
        key(Qt::Key_Return);
        settle(clock);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(xs.QorLabeledYWY));
        typeKeys(clock, "LL");
        settle(clock);
        key(Qt::Key_Return);
        settle(clock);
        QCOMPARE(xs.QorLabeledWLDW->text(), QString("晨光超市"));
        QCOMPARE(xs.QorLabeledYWY->Tag(), 4);

        // Tab from the field before the grid: the code cell of the current line, its editor open
        TQorExGrid *g = xs.QorExGrid1;
        g->FocusCell(g->IndexOfColName("JE"), 3);
        QWidget *before = g->previousInFocusChain();
        while (before != g && (!(before->focusPolicy() & Qt::TabFocus) || !before->isVisible() ||
                               !before->isEnabled() || g->isAncestorOf(before)))
            before = before->previousInFocusChain();
        QVERIFY(before != g);
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(g->Row(), 3);
        QCOMPARE(g->Col(), g->IndexOfColName("ZC_ID"));
        QVERIFY(g->InplaceEditor() && g->InplaceEditor()->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(g->InplaceEditor()));

        // a line, the caret in its price; alt+C clears the bill and puts the caret in 客户
        typeKeys(clock, "6901234567891");
        settle(clock);
        key(Qt::Key_Return);
        settle(clock);
        QCOMPARE(g->GetCell("ML_ID", 3), QString("11"));
        QCOMPARE(g->Col(), g->IndexOfColName("YDJ"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
        // the button's mnemonic clicks it as the button shows itself pressed
        QTRY_VERIFY(g->GetCell("ML_ID", 3).isEmpty());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(xs.QorLabeledWLDW));
        typeKeys(clock, "ZS");
        QCOMPARE(xs.QorLabeledWLDW->text(), QString("ZS"));
        QVERIFY(g->GetCell("YDJ", 1).isEmpty() && g->GetCell("YDJ", 3).isEmpty());
    }

    // A whole bill by keys: Tab walks the empty line after the last one and leaves the lines from
    // its last cell for 整单折扣 (no cycling through the grid), ctrl+Tab leaves from any cell, and
    // Tab reaches every footer field in the order it reads, each filled by keys, then 保存.
    void wholeBillByKeys()
    {
        FakeClock clock(Clock::now());
        TXSDForm xs;
        showBill(xs);
        xs.AttrKind = 0;
        typeBill(clock, xs);
        TQorExGrid *g = xs.QorExGrid1;
        QCOMPARE(g->Row(), 3);
        const auto focus = [] { return QApplication::focusWidget(); };
        int presses = 0;
        while (g->isAncestorOf(focus()) || focus() == g) {
            QVERIFY2(++presses <= g->ColCount(), "Tab stays in the lines");
            key(Qt::Key_Tab);
            settle(clock);
        }
        QCOMPARE(focus(), static_cast<QWidget *>(xs.QorLabeledZDZK));
        // back into the lines and out again from the middle of a line
        clickCell(g, "SL", 1);
        key(Qt::Key_Tab, Qt::ControlModifier);
        settle(clock);
        QCOMPARE(focus(), static_cast<QWidget *>(xs.QorLabeledZDZK));
        QCOMPARE(g->GetCell("SL", 1), QString("2"));

        typeKeys(clock, "90");
        key(Qt::Key_Tab);
        QCOMPARE(focus(), static_cast<QWidget *>(xs.LabeledZY));
        typeKeys(clock, "memo");
        key(Qt::Key_Tab);
        QCOMPARE(focus(), static_cast<QWidget *>(xs.QorLabeledLSQK));
        key(Qt::Key_Tab);
        QCOMPARE(focus(), static_cast<QWidget *>(xs.QorLabeledEditYHLT));
        typeKeys(clock, "8");
        key(Qt::Key_Tab);
        settle(clock);
        QCOMPARE(xs.QorLabeledYSJE->text(), QString("370.00"));
        QCOMPARE(focus(), static_cast<QWidget *>(xs.QorLabeledYSJE));
        key(Qt::Key_Tab);
        QCOMPARE(focus(), static_cast<QWidget *>(xs.QorLabeledSSJE));
        typeKeys(clock, "370");
        key(Qt::Key_Tab);
        settle(clock);
        QCOMPARE(focus(), static_cast<QWidget *>(xs.QorLabeledBDQK));
        key(Qt::Key_Tab);
        QCOMPARE(focus(), static_cast<QWidget *>(xs.MsgComboBox1));
        key(Qt::Key_Down);
        QCOMPARE(xs.MsgComboBox1->currentText(), QString("建设银行"));
        key(Qt::Key_Tab);
        QCOMPARE(focus(), static_cast<QWidget *>(xs.SpeedButtonPOST));
        key(Qt::Key_Space);
        settle(clock);
        QVERIFY2(xs.LabelDJH->text().startsWith("单据编号:XS"), qPrintable(xs.LabelDJH->text()));
        const QString no = xs.LabelDJH->text().mid(5);
        QCOMPARE(one("SELECT ZDZK,JEZK,YSYFJE,JEF,JSZH FROM DANJU WHERE DJID='" + no + "'"),
                 QString("90\t8\t370\t370\t2"));
    }

    // Every header find edit's drop-down closes on Esc and on a click elsewhere in the form.
    void findListsCloseOnEscAndClickOut()
    {
        FakeClock clock(Clock::now());
        TXSDForm xs;
        xs.SetupLineColumns();
        TXSDDForm xd;
        xd.SetupLineColumns();
        struct Case {
            QWidget *form;
            TQorFindEdit *edit;
            QString typed;
            QWidget *elsewhere;
        };
        const Case cases[] = {
            {&xs, xs.QorLabeledWLDW, "CGCS", xs.LabelDJH}, {&xs, xs.QorLabeledYWY, "LL", xs.LabelDJH},
            {&xs, xs.QorLabeledSHR, "WXM", xs.LabelDJH},   {&xd, xd.QorLabeledWLDW, "CGCS", xd.LabelDJH},
            {&xd, xd.QorLabeledYWY, "LL", xd.LabelDJH},    {&xd, xd.QorLabeledYWYG, "LL", xd.LabelDJHG},
            {&xd, xd.QorLabeledSHR, "WXM", xd.LabelDJHG},
        };
        for (const Case &c : cases) {
            const QByteArray what = c.form->metaObject()->className() + QByteArray(" ") + c.typed.toLatin1();
            c.form->resize(1280, 760);
            c.form->show();
            c.form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(c.form));
            if (c.edit == xd.QorLabeledYWYG || c.edit == xd.QorLabeledSHR)
                xd.RzPageControl1->setCurrentIndex(3); // the delivery page
            auto typeUntilShown = [&] {
                QTest::mouseClick(c.edit, Qt::LeftButton);
                c.edit->selectAll();
                typeKeys(clock, c.typed);
                settle(clock);
                QVERIFY2(c.edit->ListVisible(), what.constData());
            };
            CheckListCloses(c.edit, c.elsewhere, typeUntilShown, true, what.constData());
            c.form->hide();
        }
    }
};

QUELBO_TEST_MAIN(TestClerkFlow)
#include "test_clerkflow.moc"
