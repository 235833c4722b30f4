// Money in cents as a clerk keys a sale: the amount due of a discounted bill, the change or the
// arrears, what the server stores for the bill and for the drawer; typed footer amounts and cash
// lines bounded as the bill's total is.
#include "cashdocform.h"
#include "clock.h"
#include "dataunit.h"
#include "demoshopsession.h"
#include "docframe.h"
#include "pickers.h"
#include "pubvarunit.h"
#include "qorexgrid.h"
#include "qorfindedit.h"
#include "rights.h"
#include "shareddialogs.h"
#include "testsupport.h"

#include "testmain.h"
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace PubVar;

namespace {
// Keys to whatever has the focus, at a clerk's pace (faster keys count as a scanner).
void centsTypeKeys(FakeClock &Clock, const QString &Text)
{
    for (const QChar c : Text) {
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        Clock.advance(150);
        QCoreApplication::processEvents();
    }
}

void centsSettle(FakeClock &Clock)
{
    for (int i = 0; i < 3; ++i) {
        Clock.advance(60);
        QCoreApplication::processEvents();
    }
}

void centsClickCell(TQorExGrid *G, const QString &Col, int Row)
{
    const int c = G->IndexOfColName(Col);
    QVERIFY2(c >= 0, qPrintable(Col));
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, G->CellRect(c, Row).center());
}

// A click into a footer edit, its text selected and typed over.
void centsTypeInto(FakeClock &Clock, QLineEdit *Edit, const QString &Text)
{
    QTest::mouseClick(Edit, Qt::LeftButton);
    QVERIFY(Edit->hasFocus());
    Edit->selectAll();
    centsTypeKeys(Clock, Text);
}
} // namespace

class TestMoneyCents : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoShopSession> s;
    std::unique_ptr<QWidget> owner;
    QStringList tips;

    QString one(const QString &sql) { return s->shopRows(sql).value(0); }

    // Customer 晨光超市 and salesman 李丽, picked by their pinyin as a clerk types them.
    template <typename Form> void keyParties(FakeClock &Clock, Form &F)
    {
        QTest::mouseClick(F.QorLabeledWLDW, Qt::LeftButton);
        centsTypeKeys(Clock, "CGCS");
        centsSettle(Clock);
        QTest::keyClick(F.QorLabeledWLDW, Qt::Key_Return);
        centsSettle(Clock);
        QCOMPARE(F.QorLabeledWLDW->Tag(), 10);
        QTest::mouseClick(F.QorLabeledYWY, Qt::LeftButton);
        centsTypeKeys(Clock, "LL");
        centsSettle(Clock);
        QTest::keyClick(F.QorLabeledYWY, Qt::Key_Return);
        centsSettle(Clock);
        QCOMPARE(F.QorLabeledYWY->Tag(), 4);
    }

    // A sales form in front, its lines without attributes.
    static bool shownForSale(TXSDForm &F)
    {
        F.resize(1280, 760);
        F.show();
        F.activateWindow();
        F.AttrKind = 0;
        return QTest::qWaitForWindowActive(&F);
    }

    // The parties, then one line of 运动鞋 at Price typed over the offered one.
    void keySale(FakeClock &Clock, TDocFrameForm &F, const QString &Price)
    {
        keyParties(Clock, F);
        if (QTest::currentTestFailed())
            return;
        TQorExGrid *g = F.QorExGrid1;
        centsClickCell(g, "ZC_ID", 1);
        centsTypeKeys(Clock, "6902000000028");
        centsSettle(Clock);
        QVERIFY(g->ListCount() > 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        centsSettle(Clock);
        QCOMPARE(g->GetCell("ZC_MC", 1), QString("运动鞋"));
        QCOMPARE(g->Col(), g->IndexOfColName("YDJ"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        centsTypeKeys(Clock, Price);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        centsSettle(Clock);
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
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
    }

    void cleanupTestCase()
    {
        DestroyPickers();
        SetTipObserver({});
        owner.reset();
        s.reset();
    }

    void init() { tips.clear(); }

    // 运动鞋 at 399 or 597 with 整单折扣 85.5: the amount due, the change or arrears, and the
    // stored bill and cash line all in cents, rounded half up from the exact value.
    void saleKeyedInCents_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("balanceLabel");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("stored");
        QTest::newRow("paid exactly") << "399" << "341.15" << "341.15" << "找回金额" << "0.00"
                                      << "399\t341.15\t341.15\t0.0\t341.15";
        QTest::newRow("change") << "597" << "520" << "510.44" << "找回金额" << "9.56"
                                << "597\t510.44\t510.44\t0.0\t510.44";
        QTest::newRow("arrears") << "399" << "300" << "341.15" << "本单欠款" << "41.15"
                                 << "399\t341.15\t300\t41.15\t300";
    }
    void saleKeyedInCents()
    {
        QFETCH(QString, price);
        QFETCH(QString, paid);
        QFETCH(QString, due);
        QFETCH(QString, balanceLabel);
        QFETCH(QString, balance);
        QFETCH(QString, stored);
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        FakeClock clock(Clock::now());
        TXSDForm xs;
        QVERIFY(shownForSale(xs));
        keySale(clock, xs, price);
        centsTypeInto(clock, xs.QorLabeledZDZK, "85.5");
        QCOMPARE(xs.QorLabeledYSJE->text(), due);
        centsTypeInto(clock, xs.QorLabeledSSJE, paid);
        QCOMPARE(xs.QorLabeledBDQK->EditLabel()->text(), balanceLabel);
        QCOMPARE(xs.QorLabeledBDQK->text(), balance);
        QTest::mouseClick(xs.SpeedButtonPOST, Qt::LeftButton);
        QVERIFY2(xs.LabelDJH->text().startsWith("单据编号:XS"), qPrintable(tips.join('|')));
        const QString bill = xs.LabelDJH->text().mid(5);
        QCOMPARE(one("SELECT D.JE,D.YSYFJE,D.JEF,D.BDQK,X.JE FROM DANJU D INNER JOIN XJYHMX X ON X.DJID=D.DJID "
                     "WHERE D.DJID='" +
                     bill + "'"),
                 stored);
        QCOMPARE(one("SELECT JE FROM ZC_SF WHERE DJID='" + bill + "'"), price);
    }

    // 实收 and 优惠零头 take what a bill can hold: past it, or not a number, a tip names the field
    // and nothing is saved.
    void footerAmountsBounded_data()
    {
        QTest::addColumn<bool>("odd");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("tip");
        QTest::newRow("paid too large") << false << "100000000" << "【实收金额】不能超过99999999.99";
        QTest::newRow("paid not a number") << false << "12a" << "请在【实收金额】输入正确的数字";
        QTest::newRow("odd amount too large") << true << "123456789" << "【优惠零头】不能超过99999999.99";
    }
    void footerAmountsBounded()
    {
        QFETCH(bool, odd);
        QFETCH(QString, typed);
        QFETCH(QString, tip);
        DialogScript dialogs;
        dialogs.always("本单有欠款", Dialogs::IdOk);
        FakeClock clock(Clock::now());
        TXSDForm xs;
        QVERIFY(shownForSale(xs));
        keySale(clock, xs, "399");
        const QString before = one("SELECT COUNT(*) FROM DANJU");
        centsTypeInto(clock, odd ? xs.QorLabeledEditYHLT : xs.QorLabeledSSJE, typed);
        QVERIFY2(tips.contains(tip), qPrintable(tips.join('|')));
        tips.clear();
        QTest::mouseClick(xs.SpeedButtonPOST, Qt::LeftButton);
        QCOMPARE(tips, QStringList{tip});
        QVERIFY(xs.LabelDJH->text().isEmpty());
        QVERIFY(xs.SpeedButtonPOST->isEnabled());
        QCOMPARE(one("SELECT COUNT(*) FROM DANJU"), before);
    }

    // The lines of a 收款单 total no more than a bill: an amount typed past it is refused at
    // the cell, the line keeps its last amount and the save stores that.
    void cashLinesTotalBounded()
    {
        DialogScript dialogs;
        FakeClock clock(Clock::now());
        TSKDForm f;
        f.resize(1280, 760);
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        const QString lb = one("SELECT ID FROM ML_XJYHLB WHERE MC='销售收款' AND LX='SK'");
        QVERIFY(!lb.isEmpty());
        keyParties(clock, f);
        if (QTest::currentTestFailed())
            return;
        TQorExGrid *g = f.QorExGrid1;
        for (int row : {1, 2}) {
            g->FocusCell(1, row);
            f.PickCategory(lb.toInt(), QStringLiteral("销售收款"));
            f.PickAccount(QStringLiteral("RZMC"), QStringLiteral("RZFS"), 1, QStringLiteral("现金"));
        }
        centsClickCell(g, "JE", 1);
        centsTypeKeys(clock, "60000000");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        centsClickCell(g, "JE", 2);
        centsTypeKeys(clock, "50000000");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(g->LastTip, QString("【金额】合计不能超过99999999.99"));
        QVERIFY(g->GetCell("JE", 2).isEmpty());
        centsClickCell(g, "JE", 2);
        centsTypeKeys(clock, "39999999.99");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(g->GetSumText("JE"), QString("99999999.99"));
        QTest::mouseClick(f.SpeedButtonPOST, Qt::LeftButton);
        QVERIFY2(f.LabelDJH->text().startsWith("单据编号:SK"), qPrintable(tips.join('|') + dialogs.seen().join('|')));
        QCOMPARE(one("SELECT SUM(JE) FROM XJYHMX WHERE DJID='" + f.LabelDJH->text().mid(5) + "'").toDouble(),
                 99999999.99);
    }
};

QUELBO_TEST_MAIN(TestMoneyCents)
#include "test_moneycents.moc"
