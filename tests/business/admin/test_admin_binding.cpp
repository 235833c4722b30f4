// Binding an employee to a messenger account through the relay (command 41), from the staff page.
#include "adminfixture.h"
#include "bangdingunit.h"
#include "centralserver.h"
#include "gbk.h"
#include "idhashcrc.h"
#include "nodelist.h"
#include "qorexgrid.h"
#include "tsqlengine.h"
#include "zyglunit.h"

#include <QLineEdit>
#include <QTcpSocket>
#include <QTest>
#include "testmain.h"

namespace {
// The login socket as the login dialog keeps it: logged in as the shop's master account.
struct RelayLink {
    QTcpSocket socket;
    // TCP keeps no message borders, so one read may bring part of a message or several; the reader
    // turns the bytes into whole messages for the loop below.
    TNetReader reader;
    bool loggedIn = false;

    // Connects, sends the login as command 1 and waits for command 4. False means there was no
    // connection or no login answer, each given five seconds.
    bool open(int port, qint64 account, const QString &password)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            for (const TNetMessage &m : reader.feed(socket.readAll())) {
                if (m.Head.Cmd == 4)
                    loggedIn = true;
                // Passes the relay's answer on to the binding dialog waiting in its save or unbind
                // step. Without it the dialog would end with its timeout text.
                if (m.Head.Cmd == 41)
                    StoreBindReply(m.Head, m.Body);
            }
        });
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        if (!socket.waitForConnected(5000))
            return false;
        TNodeList body;
        body.Add(QStringLiteral("UseName"), QString::number(account));
        // The password travels as the MD5 of its Latin-1 bytes, so a test password has to stay
        // within Latin-1.
        body.Add(QStringLiteral("PassWord"), MD5Hex(password.toLatin1()));
        body.Add(QStringLiteral("SFYZ"), QStringLiteral("7"));
        TNetHead h;
        h.Cmd = 1;
        socket.write(BuildNetMessage(h, Gbk::encode(body.GetText())));
        // The wait keeps the event loop running, which lets the readyRead handler above set the
        // flag.
        return QTest::qWaitFor([this] { return loggedIn; }, 5000);
    }
};

// Reads the binding stored centrally for an account, such as "1=4" for account set 1 and staff row
// 4. A missing row and an empty column both give an empty string.
QString pairsOf(DemoShopSession &shop, qint64 account)
{
    QString out;
    shop.servers().central().withEngine([&](tsql::Engine &e) {
        out = e.execNative(QStringLiteral("SELECT BDZTAndZYID FROM ZkUsers WHERE ID=?1"), {account})
                  .sets.value(0)
                  .rows.value(0)
                  .value(0)
                  .toString();
    });
    return out;
}

// Grid rows count from 1 up to and including LineCount. The first row with the name wins, and -1
// means nobody has it.
int rowOf(TQorExGrid *g, const QString &name)
{
    for (int r = 1; r <= g->LineCount; ++r)
        if (g->GetCell(QStringLiteral("XM"), r) == name)
            return r;
    return -1;
}
} // namespace

class TestAdminBinding : public QObject
{
    Q_OBJECT
private slots:
    // Moves one employee from account 10003 to 10009 and then unbinds her, checking the grid, the
    // central server and the shop's own table.
    void bindAndUnbindFromStaffPage()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        RelayLink relay;
        QVERIFY(relay.open(fx.shop.servers().relayPort(), 10001, fx.shop.login().password));
        int sent = 0;
        SendHeadEvent = [&](const TNetHead &h) {
            ++sent;
            // Header only, as the login dialog sends it: the check word recomputed, the rest as built.
            TNetHead head = h;
            head.Check = CalcHeadCheck(head);
            // A short write counts as a failed send.
            return relay.socket.write(head.toBytes()) == TNetHead::Size;
        };
        // Has to be the account the relay link logged in with.
        CurrentMUID = 10001;
        AccountSetNo = 1;

        TZYGLForm page;
        page.show();
        const int row = rowOf(page.QorExGrid1, QStringLiteral("李丽"));
        // The old binding is checked first, so that finding 10003 empty later proves the move
        // released it.
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("TXID"), row), QStringLiteral("10003"));

        // 李丽 moves to the unbound account 10009; the wrong password first is refused by the relay.
        DialogScript d;
        d.expectForm(QStringLiteral("绑定Miravo号"), [&](QDialog *dlg) {
            auto *f = static_cast<TBangDingForm *>(dlg);
            f->QorLabeledTXID->setText(QStringLiteral("10009"));
            f->QorLabeledTXMM->setText(QStringLiteral("wrong"));
            f->bsSkinSpeedButtonSaveClick();
            // Were the wrong password accepted, the script would stop here and the count of two
            // requests below would fail.
            if (f->result() == QDialog::Accepted)
                return int(QDialog::Accepted);
            f->QorLabeledTXMM->setText(fx.shop.login().password);
            f->bsSkinSpeedButtonSaveClick();
            return f->result();
        });
        d.expect(QStringLiteral("Miravo帐号或密码错误"), Dialogs::IdOk);
        d.expect(QStringLiteral("【李丽】的绑定设置成功!"), Dialogs::IdOk);
        bool can = true;
        // Selecting a cell in column 7 opens the binding dialog and returns after it closes, so
        // its answers must be queued beforehand.
        page.QorExGrid1SelectCell(7, row, can);
        QVERIFY2(d.allUsed(), qPrintable(d.seen().join(u'\n')));
        QCOMPARE(sent, 2);
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("TXID"), row), QStringLiteral("10009"));
        QCOMPARE(pairsOf(fx.shop, 10009), QStringLiteral("1=4"));
        QCOMPARE(pairsOf(fx.shop, 10003), QString());

        // Unbinding empties the cells and the binding.
        d.expectForm(QStringLiteral("绑定Miravo号"), [](QDialog *dlg) {
            auto *f = static_cast<TBangDingForm *>(dlg);
            f->SendUnbind();
            return f->result();
        });
        d.expect(QStringLiteral("解除绑定成功"), Dialogs::IdOk);
        page.QorExGrid1SelectCell(7, row, can);
        QVERIFY(d.allUsed());
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("TXID"), row), QString());
        // The cell goes blank while the shop's table stores 0 for the same field, as checked
        // below.
        QCOMPARE(page.QorExGrid1->GetCell(QStringLiteral("GLJB"), row), QString());
        QCOMPARE(pairsOf(fx.shop, 10009), QString());
        QCOMPARE(fx.shop.shopRows(QStringLiteral("SELECT GLJB FROM RY_ZiYuan WHERE ID=4")), QStringList{"0"});
        // The handler refers to locals of this test, so it is taken out before they go.
        SendHeadEvent = {};
    }

    // Covers the master's own account, which is refused with a tip, the account already bound,
    // which is accepted without a request, and a request that gets no answer.
    void refusedBeforeAnyRequest()
    {
        AdminFixture fx;
        QVERIFY2(fx.shop.ok(), qPrintable(fx.shop.error()));
        int sent = 0;
        // Reports each send as successful but delivers nothing, so a dialog that does send is left
        // waiting for a reply.
        SendHeadEvent = [&](const TNetHead &) { return ++sent > 0; };
        TBangDingForm f;
        f.MasterAccount = 10001;
        f.CurrentAccount = 10002;
        f.EmployeeId = 3;
        f.show();
        f.QorLabeledTXID->setText(QStringLiteral("10001"));
        f.bsSkinSpeedButtonSaveClick();
        QCOMPARE(fx.tips.value(0), QStringLiteral("管理员的Miravo号不能重复绑定"));
        f.QorLabeledTXID->setText(QStringLiteral("10002"));
        f.bsSkinSpeedButtonSaveClick();
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QCOMPARE(sent, 0);
        // No answer within the wait: the preset text is shown.
        FakeClock clock;
        // A second form is needed because the first already holds an accepted result.
        TBangDingForm g;
        g.EmployeeId = 3;
        g.CurrentAccount = 10002;
        g.show();
        g.QorLabeledTXID->setText(QStringLiteral("10009"));
        DialogScript d;
        d.expect(QStringLiteral("网络超时,授权失败"), Dialogs::IdOk);
        g.bsSkinSpeedButtonSaveClick();
        QVERIFY(d.allUsed());
        // The counter is shared with the first form, so 1 also confirms that form sent nothing.
        QCOMPARE(sent, 1);
        SendHeadEvent = {};
    }
};

QUELBO_TEST_MAIN(TestAdminBinding)
#include "test_admin_binding.moc"
