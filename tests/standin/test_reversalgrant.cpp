// A reversal names its supervisor, and the shop server takes that name only from the one signed
// in holding 红冲 himself, or with the supervisor's grant of that very document: the central
// service gives it when his account and password pass, for a short time, and the shop server
// takes it once. A clerk without the right who names the administrator, or replays a grant, moves
// nothing: no document, line or cash row.
#include "clerkshoptest.h"
#include "clock.h"
#include "reversalgrant.h"
#include "testmain.h"

#include <QScopeGuard>

namespace {
const QString kNoRight = QStringLiteral("错误:您未获得红冲权限");
const QString kAdministrator = QStringLiteral("系统管理员");
constexpr qint64 kAdministratorAccount = 10001;
constexpr qint64 kLiliAccount = 10003; // staff 4, without 红冲
} // namespace

class TestReversalGrant : public ClerkShopTest
{
    Q_OBJECT

    // A cash sale by the clerk of one item of goods 15, paid in full: a document, its line and
    // its cash row, standing.
    QString cashSale(double amount)
    {
        const Reply r = goods(QStringLiteral("XS"), QStringLiteral("货品销售单"), -1, m_other, amount, amount);
        [&] { QVERIFY2(r.text.startsWith(QStringLiteral("XS")), qPrintable(r.text)); }();
        return r.text;
    }
    QString enabled(const QString &number)
    {
        return one(QStringLiteral("SELECT Enabled FROM DANJU WHERE DJID='%1'").arg(number));
    }
    // The cash book: what the cash rows of every standing document add up to.
    double cashBook()
    {
        bool ok = false;
        const double sum = one(QStringLiteral("SELECT ISNULL(SUM(JE),0) FROM XJYHMX WHERE Enabled=1")).toDouble(&ok);
        [&] { QVERIFY(ok); }();
        return sum;
    }
    // The clerk holds 红冲 himself until the guard returned ends.
    auto clerkHoldsReversal()
    {
        const QString rights = one(QStringLiteral("SELECT QX FROM Standin_Rights WHERE ID=3"));
        m_servers->shop().withEngine([](tsql::Engine &e) { QVERIFY(StaffRights::grant(e, 3, {{1, 0x80}})); });
        return qScopeGuard([this, rights] {
            m_servers->shop().withEngine([&](tsql::Engine &e) {
                QVERIFY(e.execNative(QStringLiteral("UPDATE Standin_Rights SET QX=?1 WHERE ID=3"), {rights}).ok);
            });
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startShop());
        // the clerk holds 保存 of sales, not 红冲
        QVERIFY(!m_servers->shop().staffHasRight(3, 1, 0x80));
        QVERIFY(!m_servers->shop().staffHasRight(4, 1, 0x80));
        QVERIFY(m_servers->shop().staffHasRight(1, 1, 0x80));
    }

    // Each way a clerk without 红冲 might name the administrator: refused in the server's words,
    // and nothing moved.
    void misusesRefused_data()
    {
        QTest::addColumn<QString>("misuse");
        QTest::newRow("the administrator named, no grant") << "forged";
        QTest::newRow("the grant of another document") << "other document";
        QTest::newRow("a grant shown before") << "replayed";
        QTest::newRow("a grant shown before, its numbers spelled anew") << "respelled";
        QTest::newRow("a grant past its time") << "late";
        QTest::newRow("a grant's end moved on") << "end moved";
        QTest::newRow("a grant's supervisor changed") << "staff changed";
        QTest::newRow("a grant naming another reverser") << "other reverser";
        QTest::newRow("the grant of a supervisor without 红冲") << "no right";
    }
    void misusesRefused()
    {
        QFETCH(QString, misuse);
        FakeClock clock(Clock::now());
        const QString sale = cashSale(3000), other = cashSale(500);
        QString name = kAdministrator;
        QString grant;
        if (misuse == QLatin1String("other document")) {
            grant = grantOf(kAdministratorAccount, other);
        } else if (misuse == QLatin1String("replayed") || misuse == QLatin1String("respelled")) {
            grant = grantOf(kAdministratorAccount, sale);
            // shown once, beside the work-log line the client writes after a reversal
            QString page = QStringLiteral("SQLForm.aspx?LX=30&HCSQ=") + grant;
            QCOMPARE(post(m_port, page,
                          AddCrcPrefix(Gbk::encode(QStringLiteral(
                              "INSERT WorkLog(ID,UID,DT,Txt,LogType) VALUES((SELECT ISNULL(MAX(ID),0)+1 FROM WorkLog "
                              "WHERE UID=3),3,CONVERT(float,GETDATE())+2,'查看','系统日志')"))),
                          m_clerk)
                         .status,
                     200);
            if (misuse == QLatin1String("respelled")) {
                // the same staff id and end with a leading zero: the digest is the same, the text not
                QStringList parts = grant.split(u'.');
                parts[0] = u'0' + parts.at(0);
                parts[1] = u'0' + parts.at(1);
                grant = parts.join(u'.');
            }
        } else if (misuse == QLatin1String("late")) {
            grant = grantOf(kAdministratorAccount, sale);
            clock.advance((ReversalGrant::kLifetimeSecs + 1) * 1000);
        } else if (misuse == QLatin1String("end moved")) {
            grant = grantOf(kAdministratorAccount, sale);
            QStringList parts = grant.split(u'.');
            QCOMPARE(parts.size(), 4);
            parts[1] = QString::number(parts.at(1).toLongLong() + 60);
            grant = parts.join(u'.');
            clock.advance((ReversalGrant::kLifetimeSecs + 1) * 1000);
        } else if (misuse == QLatin1String("staff changed")) {
            // the administrator's grant handed to 李丽's name
            grant = grantOf(kAdministratorAccount, sale);
            grant.replace(0, 1, QStringLiteral("4"));
            name = QStringLiteral("李丽");
        } else if (misuse == QLatin1String("other reverser")) {
            grant = grantOf(kAdministratorAccount, sale);
            name = QStringLiteral("李丽");
        } else if (misuse == QLatin1String("no right")) {
            grant = grantOf(kLiliAccount, sale);
            name = QStringLiteral("李丽");
        }
        if (misuse != QLatin1String("forged") && misuse != QLatin1String("respelled"))
            QVERIFY2(ReversalGrant::parse(grant), qPrintable(grant));
        const QString before = state();
        const double cash = cashBook();
        refused(reversal(sale, name, grant), before, kNoRight);
        QCOMPARE(enabled(sale), QStringLiteral("1"));
        QCOMPARE(cashBook(), cash);
    }

    // The administrator's grant of the sale reverses it for the clerk, once, and the record names
    // the administrator; with the clerk holding 红冲 himself, his own name needs none.
    void grantedAndOwnReversalsPass()
    {
        FakeClock clock(Clock::now());
        const QString sale = cashSale(3000), next = cashSale(500);
        const double cash = cashBook();
        const QString grant = grantOf(kAdministratorAccount, sale);
        QVERIFY(!grant.isEmpty());
        clock.advance((ReversalGrant::kLifetimeSecs - 1) * 1000);
        const Reply done = reversal(sale, kAdministrator, grant);
        QVERIFY2(done.status == 200, qPrintable(done.text));
        QCOMPARE(one(QStringLiteral("SELECT Enabled,FX,HCR FROM DANJU WHERE DJID='%1'").arg(sale)),
                 QStringLiteral("0|0|系统管理员"));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE DJID='%1' AND Enabled=1").arg(sale)),
                 QStringLiteral("0"));
        QCOMPARE(cashBook(), cash - 3000);

        // his own name while he does not hold 红冲: refused; once he holds it, passes without a grant
        const QString before = state();
        refused(reversal(next, QStringLiteral("王小明")), before, kNoRight);
        Reply own;
        {
            const auto holds = clerkHoldsReversal();
            own = reversal(next, QStringLiteral("王小明"));
        }
        QVERIFY2(own.status == 200, qPrintable(own.text));
        QCOMPARE(one(QStringLiteral("SELECT Enabled,HCR FROM DANJU WHERE DJID='%1'").arg(next)),
                 QStringLiteral("0|王小明"));
        QCOMPARE(cashBook(), cash - 3500);
    }

    // The central service grants only for the supervisor's right password, bound to the shop
    // asked for, within a session.
    void grantsOnlyForTheSupervisorsPassword()
    {
        const QString sale = cashSale(100);
        QCOMPARE(askGrant(kAdministratorAccount, sale).status, 200);
        const Reply wrong = askGrant(kAdministratorAccount, sale, QStringLiteral("654321"));
        QCOMPARE(wrong.status, 403);
        QCOMPARE(wrong.text, QStringLiteral("错误:帐号或密码错误!"));
        const Reply elsewhere = askGrant(kAdministratorAccount, sale, QStringLiteral("123456"), 2);
        QCOMPARE(elsewhere.status, 403);
        QVERIFY2(!elsewhere.sealOk, qPrintable(elsewhere.text));
        const Reply noSession = post(m_servers->centralPort(), QStringLiteral("SQLForm.aspx?LX=HCSQ"),
                                     sealedNode({{"ID", QStringLiteral("10001")},
                                                 {"MM", MD5HexAnsi(QStringLiteral("123456"))},
                                                 {"QbID", QStringLiteral("1")},
                                                 {"DJID", sale}}),
                                     {}, true);
        QVERIFY(!noSession.sealOk);
        QCOMPARE(noSession.text, QStringLiteral("已经过期"));
    }

    // The client's own reversal, authorized in its dialog by the administrator's account: the
    // data module asks for the grant and the sale is reversed; the log line names him.
    void clientsReversalCarriesItsGrant()
    {
        const QString sale = cashSale(800);
        QStringList shown;
        QVERIFY2(reverse(sale, &shown), qPrintable(shown.join(u'\n')));
        QCOMPARE(one(QStringLiteral("SELECT Enabled,HCR FROM DANJU WHERE DJID='%1'").arg(sale)),
                 QStringLiteral("0|系统管理员"));
        // a dialog that answered with no account (nothing proven) gets no grant: refused and told
        const QString next = cashSale(800);
        DialogScript script;
        script.always(QStringLiteral("确定要红冲单据吗"), Dialogs::IdOk);
        script.always(QStringLiteral("错误:"), Dialogs::IdOk);
        m_data->SupervisorAuthorize = [](const QString &) { return TSupervisorAnswer{true, 1, kAdministrator}; };
        bool authorized = false;
        const QString before = state();
        QVERIFY(!m_data->ReverseDocument(next, QStringLiteral("测试"), authorized));
        QVERIFY2(script.seen().join(u'\n').contains(kNoRight), qPrintable(script.seen().join(u'\n')));
        QCOMPARE(state(), before);
    }

    void cleanupTestCase() { stopShop(); }
};

QUELBO_TEST_MAIN(TestReversalGrant)
#include "test_reversalgrant.moc"
