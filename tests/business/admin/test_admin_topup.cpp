// The SMS top-up page against the central stand-in: an order, the stand-in payment page and the
// paid check that raises the balance.
#include "adminfixture.h"
#include "adminutil.h"
#include "central/centraladmin.h"
#include "centralserver.h"
#include "qorexgrid.h"
#include "smstopupunit.h"

#include "testmain.h"
#include <QCheckBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

// Both page tests drive the page by setting its check boxes and calling its handlers directly.
// Because of that SumTopUp has to be called by hand after a choice changes, before the pay
// button's handler is run.
class TestAdminTopUp : public QObject
{
    Q_OBJECT
private slots:
    // Covers the two half-made choices: an amount without the top-up item, and the item without an
    // amount. Each has its own tip.
    void choiceTips()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        TSmsTopUpPage page;
        page.QorCheckBoxDX1_8[1]->setChecked(true);
        page.SumTopUp();
        // The amount label follows the ticked amount, but the total counts it only when the item
        // itself is ticked: 30.00 against 0.00.
        QCOMPARE(page.LabelDXJE->text(), QStringLiteral("30.00元"));
        QCOMPARE(page.LabelHJJE->text(), QStringLiteral("总额：0.00元"));
        page.bsSkinXFormButtonFKClick();
        QCOMPARE(fx.tips.value(0), QStringLiteral("没有选择充值付费项目,不能付款"));
        page.ClearTopUpChoices();
        page.QorCheckBoxDX->setChecked(true);
        page.SumTopUp();
        page.bsSkinXFormButtonFKClick();
        // The tips accumulate in the fixture, so the second refusal is at index 1. value() yields
        // an empty string when the tip is absent, which gives a readable mismatch instead of an
        // out-of-range access.
        QCOMPARE(fx.tips.value(1), QStringLiteral("你选择了短信充值,但没有选择充值金额!"));
    }

    // Follows one order of 30 yuan from a balance of 50 to 80, asking for the payment state three
    // times: before the visit, after an unsigned visit and after a signed one.
    void topUpThroughPaymentPage()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        // Points the payment link at the central server's port on the local machine, so the visit
        // below reaches the same server that holds the order.
        DataForm->IniFile->WriteString(QStringLiteral("Setup"), QStringLiteral("PaySite"),
                                       QStringLiteral("http://127.0.0.1:%1/").arg(fx.shop.servers().centralPort()));
        FakeClock clock;
        TSmsTopUpPage page;
        page.show();
        clock.advance(10);
        QCOMPARE(page.Label30->text(), QStringLiteral("50.00元"));

        page.QorCheckBoxDX->setChecked(true);
        page.QorCheckBoxDX1_8[1]->setChecked(true);
        page.SumTopUp();
        page.bsSkinXFormButtonFKClick();
        // The page control shows how far the order has come: 2 with the order placed, 3 once the
        // payment link has been opened, and 0 again after success.
        QCOMPARE(page.RzPageControl2->currentIndex(), 2);
        QVERIFY(page.OrderNo.startsWith(QStringLiteral("QB")));
        QCOMPARE(page.PayTotal, 30.0);
        QCOMPARE(page.LabelZXZFJE->text(), QStringLiteral("在线支付：人民币 30.00 元"));

        // Not paid yet.
        DialogScript d;
        d.expect(QStringLiteral("支付未成功!"), Dialogs::IdOk);
        page.bsSkinXFormButton14Click();
        QVERIFY(d.allUsed());

        // The front-consume page gets the amount in fen; visiting it pays the order.
        QString url;
        // Catches the link instead of opening it. The opener captures a local string by reference
        // and is therefore removed straight after the click.
        AdminUtil::SetWebLinkOpener([&](const QString &u) { url = u; });
        page.QorDHButton37Click();
        AdminUtil::SetWebLinkOpener({});
        QCOMPARE(page.RzPageControl2->currentIndex(), 3);
        // The amount is passed as a whole number of fen: 30.00 yuan times 100 is 3000.
        QVERIFY2(url.endsWith(QStringLiteral("&JE=3000")), qPrintable(url));
        THttpClient browser;
        // Without the provider's signature the visit pays nothing.
        QVERIFY(browser.Get(url).Ok);
        // The visit itself went through, yet the order must still count as unpaid, so the same
        // message is expected again.
        d.expect(QStringLiteral("支付未成功!"), Dialogs::IdOk);
        page.bsSkinXFormButton14Click();
        QVERIFY(d.allUsed());
        // The signature is computed from the order number and the amount, and the amount must be
        // the same string that the link carries, 3000.
        url += QStringLiteral("&Sign=") +
               CentralAdmin::paymentSignature(fx.shop.servers().central().options().paymentSecret, page.OrderNo,
                                              QStringLiteral("3000"));
        QVERIFY(browser.Get(url).Ok);

        d.expect(QStringLiteral("支付成功!"), Dialogs::IdOk);
        page.bsSkinXFormButton14Click();
        QVERIFY(d.allUsed());
        // 50.00 plus the paid 30.00. The label and the global balance are checked separately
        // because both have to move.
        QCOMPARE(page.Label30->text(), QStringLiteral("80.00元"));
        QCOMPARE(SmsBalance, 80.0);
        QCOMPARE(page.RzPageControl2->currentIndex(), 0);
        QVERIFY(!page.QorCheckBoxDX->isChecked());

        // A second visit pays nothing more; the history lists both movements.
        QVERIFY(browser.Get(url).Ok);
        // Fetches the balance again before comparing; a second credit of 30 would show up here as
        // 110.
        page.RefreshSmsBalance();
        QCOMPARE(SmsBalance, 80.0);
        page.TabSheet2Show();
        QCOMPARE(page.QorExGrid1->LineCount, 2);
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("BZ"), 1), QStringLiteral("短信充值"));
    }

    // Sends the order request directly, without the page. When the check value does not fit the
    // order, CentralGet returns false and the server's reason ends up in text.
    void forgedOrderRefused()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        QString text;
        QVERIFY(!DataForm->CentralGet(
            QStringLiteral(
                "LX=QbXiaoFei&QbID=1&UID=10001&XFUS=0&XFYS=0&DXJE=30&CrCMA=00000000000000000000000000000000"),
            text));
        QCOMPARE(text, QStringLiteral("订单校验错误"));
    }
};

QUELBO_TEST_MAIN(TestAdminTopUp)
#include "test_admin_topup.moc"
