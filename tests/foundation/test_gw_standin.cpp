// Gateway routines against the in-process stand-in servers (demo shop, ephemeral ports).
#include "gbk.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "sqlquote.h"
#include "zknetconst.h"

#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#ifdef GW_HAVE_STANDIN
#include "cjglysqunit.h"
#include "pubfunutil.h"
#include "qorctrls.h"
#include "standin.h"
#include "testmain.h"
#include "testsupport.h"
#endif

// Every test here goes through one set of in-process servers and through globals of the gateway
// such as ShopBaseUrl, ShopAccessToken, LoginAccount and WebBase. Qt runs the slots in the order
// they are declared, and initTestCase must have stored a token before the first query. A test that
// changes one of these globals for a failure case has to put it back, or the tests after it fail
// for the wrong reason.
class TestGwStandin : public QObject
{
    Q_OBJECT
#ifdef GW_HAVE_STANDIN
    std::unique_ptr<Standin::Servers> servers;
    // Serves both logins: staffId with serverPassword for the shop server, account with password
    // for the central service.
    Standin::DemoLogin demo;

    // The shop login of the login dialog: basic authentication, token in the first field.
    QString shopLogin(const QString &password)
    {
        THttpClient c;
        c.BasicAuth = true;
        c.BasicUser = QString::number(demo.staffId);
        c.BasicPassword = password;
        const THttpResult r = c.Get(ShopBaseUrl + QStringLiteral("login?ZTH=1&RID=1"));
        // The reply is GBK text with its fields parted by character 31. Field 0 must be "1" and
        // field 1 is then the token, so "1", separator, "abc" gives "abc". A failed request or any
        // other first field gives an empty string, which is what the callers test for.
        const QStringList f = Gbk::decode(r.Body).split(QChar(31));
        return r.Ok && f.value(0) == QLatin1String("1") ? f.value(1) : QString();
    }
#endif

private slots:
    void initTestCase()
    {
#ifndef GW_HAVE_STANDIN
        // A skip in initTestCase ends the whole test class, and in such a build the test slots are
        // not compiled either.
        QSKIP("stand-in servers not in this build");
#else
        Standin::Options o;
        o.demo = true;
        servers = std::make_unique<Standin::Servers>(o);
        QString why;
        QVERIFY2(servers->start(&why), qPrintable(why));
        QVERIFY(!servers->demoLogins().isEmpty());
        demo = servers->demoLogins().first();
        // The ports are known only once start() has succeeded, so the client's globals are filled
        // from the running servers and not before.
        ShopServerIP = QStringLiteral("127.0.0.1");
        ShopServerPort = servers->shopPort();
        ShopBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(servers->shopPort());
        WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(servers->centralPort());
        SetHttpTimeoutMs(20000);
        // The wrong password goes first: a server that handed a token to anyone would otherwise
        // pass the check below.
        QVERIFY(shopLogin(QStringLiteral("wrong")).isEmpty());
        ShopAccessToken = shopLogin(demo.serverPassword);
        QVERIFY(!ShopAccessToken.isEmpty());
#endif
    }
#ifdef GW_HAVE_STANDIN
    void cleanupTestCase()
    {
        servers.reset();
    }

    void queriesIntoRecordSet()
    {
        // This result is the reference for the other query routines below. ORDER BY ID makes row 0
        // the same row in each of them.
        const auto x = QueryToXml(QStringLiteral("SELECT ID, MC FROM ML_CK WHERE Stop=0 ORDER BY ID"));
        QVERIFY(!x->Error);
        QVERIFY(x->RecordCount() >= 2);
        QVERIFY(x->GetInt(0, QStringLiteral("ID"), 0) > 0);
        QVERIFY(!x->GetStr(0, QStringLiteral("MC"), {}).isEmpty());
        const int count = x->RecordCount();

        // The value comes back as text, so the count is turned into text too. The default is an
        // empty string, which no count can equal, so a failed query cannot pass.
        QCOMPARE(QueryValueDef(QStringLiteral("SELECT COUNT(*) FROM ML_CK WHERE Stop=0"), {}), QString::number(count));
        const auto row = QueryFirstRowNode(QStringLiteral("SELECT MC FROM ML_CK WHERE Stop=0 ORDER BY ID"));
        QVERIFY(!row->Error);
        QCOMPARE(row->GetValueAt(0), x->GetStr(0, QStringLiteral("MC"), {}));

        const QStringList lines =
            RecListLines(GetRecList(QStringLiteral("SELECT ID, MC FROM ML_CK WHERE Stop=0 ORDER BY ID")));
        QCOMPARE(lines.size(), count);
        // Items of a line are numbered from 0 in the order of the SELECT list: ID is item 0 and MC
        // item 1.
        QCOMPARE(ListItem(lines.first(), 1), x->GetStr(0, QStringLiteral("MC"), {}));

        // Both answers are needed, since a routine that always said the same would pass one of
        // them.
        QVERIFY(!ColumnMissing(QStringLiteral("ML_CK"), QStringLiteral("MC")));
        QVERIFY(ColumnMissing(QStringLiteral("ML_CK"), QStringLiteral("NoSuchColumn")));
    }

    void replyLongerThanTheCapFails()
    {
        const qint64 before = HttpMaxReplyBytes();
        const QString sql = QStringLiteral("SELECT ID, MC FROM ML_CK ORDER BY ID");
        // The same query succeeds under the normal cap, so the error further down can only come
        // from the lowered one.
        QVERIFY(!QueryToXml(sql)->Error);
        SetHttpMaxReplyBytes(64);
        // The outcomes are kept in locals and checked after the cap is back. QVERIFY leaves the
        // function when it fails, and would leave the 64-byte cap in force for the tests that
        // follow.
        const bool refused = QueryToXml(sql)->Error;
        THttpClient c;
        const THttpResult r = c.Get(ShopBaseUrl + QStringLiteral("SQLForm.aspx?LX=110"));
        SetHttpMaxReplyBytes(before);
        QVERIFY(refused);
        QVERIFY(r.Ok); // a short reply still comes
        QCOMPARE(HttpMaxReplyBytes(), before);
    }

    void pagedQueryWithTotals()
    {
        const auto all = QueryToXml(QStringLiteral("SELECT ID FROM ML_CK ORDER BY ID"));
        QVERIFY(!all->Error);
        const int n = all->RecordCount();
        int sum = 0;
        for (int i = 0; i < n; ++i)
            sum += all->GetInt(i, QStringLiteral("ID"), 0);
        // The first page leads with one record of totals.
        const auto p1 = QueryPaged(QStringLiteral("SELECT ID FROM ML_CK ORDER BY ID"), QStringLiteral("ID"), 1, 1);
        QVERIFY(!p1->Error);
        // One record per page is asked for, so page 1 has two: the totals and the first row. With
        // IDs 1, 2 and 3 it holds 6 and 1, and page 2 holds just 2.
        QCOMPARE(p1->RecordCount(), 2);
        QCOMPARE(p1->GetInt(0, QStringLiteral("ID"), -1), sum);
        // The two defaults differ (-1 and -2) so that a value absent on both sides does not
        // compare as equal.
        QCOMPARE(p1->GetInt(1, QStringLiteral("ID"), -1), all->GetInt(0, QStringLiteral("ID"), -2));
        const auto p2 = QueryPaged(QStringLiteral("SELECT ID FROM ML_CK ORDER BY ID"), QStringLiteral("ID"), 2, 1);
        QVERIFY(!p2->Error);
        QCOMPARE(p2->RecordCount(), 1);
        QCOMPARE(p2->GetInt(0, QStringLiteral("ID"), -1), all->GetInt(1, QStringLiteral("ID"), -2));
    }

    void runWithReturnedIdentity()
    {
        // The apostrophe would end the SQL literal early if Sql::str did not quote it, and the
        // Chinese characters must survive the encoding in both directions.
        const QString name = QStringLiteral("网关'测试");
        TCrcDec r;
        RunSqlReturn(QStringLiteral("INSERT INTO ML_CK(MC) VALUES(%1)").arg(Sql::str(name)), r);
        QCOMPARE(int(r.Flag), 0);
        // The identity of the new row arrives as text. toInt gives 0 for anything that is not a
        // number, so the check for more than 0 also refuses an empty reply.
        const QString id = Gbk::decode(r.Text);
        QVERIFY(id.toInt() > 0);
        QCOMPARE(QueryValueDef(QStringLiteral("SELECT MC FROM ML_CK WHERE ID=%1").arg(id.toInt()), {}),
                 QStringLiteral("网关'测试"));
        // Removing the row leaves ML_CK as the other tests expect it, and the count of 0 shows
        // that the delete really ran.
        QVERIFY(RunSqlNoReturn(QStringLiteral("DELETE FROM ML_CK WHERE ID=%1").arg(id.toInt())));
        QCOMPARE(QueryValueDef(QStringLiteral("SELECT COUNT(*) FROM ML_CK WHERE ID=%1").arg(id.toInt()), {}),
                 QStringLiteral("0"));
        // SQL outside what the server runs is a failure, not an empty success.
        QVERIFY(!RunSqlNoReturn(QStringLiteral("UPDATE NoSuchTable SET A=1")));
        QVERIFY(QueryToXml(QStringLiteral("SELECT * FROM NoSuchTable"))->Error);
    }

    void blobGetAndPut()
    {
        // Nearly all bytes are zero, with marks at 0 and 200: a transfer that stopped at the first
        // zero byte or dropped the tail would show.
        TByte rights(256, '\0');
        rights[0] = '\x01';
        rights[200] = '\x7f';
        QVERIFY(PutBlob(demo.staffId, rights));
        TByte back;
        QVERIFY(GetBlob(demo.staffId, back));
        QCOMPARE(back.size(), 257); // the level byte, then the stored bytes
        QCOMPARE(back.mid(1), rights);
        // For an unknown staff number the buffer is overwritten as well: it shrinks from 257 bytes
        // to a single zero and keeps nothing of the rights read before.
        QVERIFY(!GetBlob(999999, back));
        QCOMPARE(back, TByte(1, '\0'));
    }

    void webLoginAndSession()
    {
        LoginAccount = QString::number(demo.account);
        LoginPassword = demo.password;
        // Without cookies and with the flag set, the first check has to sign in. The second one
        // finds that session still valid and only logs so.
        ClearWebCookies();
        WebNotVerified = true;
        CheckWebSession();
        QVERIFY(!WebNotVerified);
        // The log is newest first. The "expired" line stands at index 1 because the sign-in that
        // follows it has logged a line of its own, while the second check ends with its own line
        // at index 0.
        QVERIFY(GlobalLog()->Lines().value(1).endsWith(QStringLiteral("检测到:已经过期")));
        CheckWebSession();
        QVERIFY(GlobalLog()->Lines().value(0).endsWith(QStringLiteral("检测到:没有过期")));
        LoginPassword = QStringLiteral("wrong");
        QVERIFY(!WebLogin());
        LoginPassword = demo.password;
    }

    void withoutTokenNothingRuns()
    {
        const QString token = ShopAccessToken;
        ShopAccessToken = QStringLiteral("not-a-token");
        QVERIFY(QueryToXml(QStringLiteral("SELECT ID FROM ML_CK"))->Error);
        // With a valid token this query would give "1", so "d" can only be the default returned on
        // failure.
        QCOMPARE(QueryValueDef(QStringLiteral("SELECT 1"), QStringLiteral("d")), QStringLiteral("d"));
        ShopAccessToken = token;
        QVERIFY(!QueryToXml(QStringLiteral("SELECT ID FROM ML_CK"))->Error);
    }

    void serverDown()
    {
        // Listening on port 0 makes the system choose a free port. Once the probe is closed nobody
        // listens there, so connecting to it fails.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const int dead = probe.serverPort();
        probe.close();
        ShopServerPort = dead;
        ShopBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(dead);
        QVERIFY(QueryToXml(QStringLiteral("SELECT ID FROM ML_CK"))->Error);
        TByte b;
        QVERIFY(!GetBlob(demo.staffId, b));
        ShopServerPort = servers->shopPort();
        ShopBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(servers->shopPort());
    }

    // The central service restarted under a signed-in client: it no longer knows the session, so
    // the supervisor check signs in again and asks once more; a service that does not answer is
    // never taken for a wrong password.
    void supervisorCheckAfterTheServiceRestarts()
    {
        // This test restarts its servers, so it uses a set of its own and leaves the shared one
        // running. The directory is declared before the servers and so is removed after they are
        // gone.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Standin::Options o;
        o.demo = true;
        o.dbPath = dir.filePath(QStringLiteral("shop.db"));
        auto first = std::make_unique<Standin::Servers>(o);
        QString why;
        QVERIFY2(first->start(&why), qPrintable(why));
        const Standin::DemoLogin admin = first->demoLogins().first();
        // The ports chosen at the first start are fixed in the options. The second start then
        // takes the same ones, and WebBase stays right across the restart.
        o.shopPort = first->shopPort();
        o.centralPort = first->centralPort();
        o.relayPort = first->relayPort();
        o.sessionPort = first->sessionPort();
        const QString webBefore = WebBase, accountBefore = LoginAccount, passwordBefore = LoginPassword;
        const int shopBefore = CurrentShopId;
        QStringList tips;
        SetTipObserver([&tips](const QString &text, const QString &) { tips << text; });
        // The guard also runs when a failed QVERIFY leaves the function early. It removes the
        // observer before the list it writes to is destroyed, and the final WebLogin signs in to
        // the shared service again with the restored account.
        auto restore = qScopeGuard([&] {
            SetTipObserver({});
            WebBase = webBefore;
            LoginAccount = accountBefore;
            LoginPassword = passwordBefore;
            CurrentShopId = shopBefore;
            WebLogin();
        });
        WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(o.centralPort);
        LoginAccount = QString::number(admin.account);
        LoginPassword = admin.password;
        CurrentShopId = admin.shopId;
        QVERIFY(WebLogin());

        DialogScript dialogs;
        TCJGLYSQForm f;
        f.Checks = DefaultCJGLYSQChecks();
        // ShopBaseUrl still points to the shared servers, so the two questions for the shop are
        // answered here. The central query stays the real one, as that is what the restart
        // affects.
        f.Checks.HasReversalRight = [&admin](int staff) { return staff == admin.staffId; };
        f.Checks.ShopScalar = [](const QString &) { return QStringLiteral("系统管理员"); };
        f.show();
        const auto signIn = [&f](const QString &Account, const QString &Password) {
            // keyClicks adds to the text already there, so both fields are emptied before each
            // attempt.
            f.LabeledEdit1->clear();
            f.LabeledEdit2->clear();
            QTest::keyClicks(f.LabeledEdit1, Account);
            QTest::keyClicks(f.LabeledEdit2, Password);
            QTest::mouseClick(f.ButtonOK, Qt::LeftButton);
        };

        // the service gone: no password verdict, no failure counted
        first->stop();
        first.reset();
        signIn(QString::number(admin.account), admin.password);
        // The tip names a network timeout and not a wrong password. FailCount stays 0, so an
        // outage does not use up the user's attempts.
        QCOMPARE(tips, QStringList{QStringLiteral("网络超时,授权失败")});
        QCOMPARE(f.FailCount, 0);
        QCOMPARE(f.AuthorizerId, 0);

        // back on the same ports and database, without the client's session
        Standin::Servers second(o);
        QVERIFY2(second.start(&why), qPrintable(why));
        tips.clear();
        // The session is unknown now, so the client must first sign in again. Only then can the
        // answer be a true verdict on the password.
        signIn(QString::number(admin.account), QStringLiteral("wrong"));
        QCOMPARE(tips, QStringList{QStringLiteral("帐号或密码错误!")});
        signIn(QString::number(admin.account), admin.password);
        // The one tip is still that of the wrong password before, so the right one added none.
        QCOMPARE(tips.size(), 1);
        QCOMPARE(f.AuthorizerId, admin.staffId);
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QVERIFY2(dialogs.seen().isEmpty(), qPrintable(dialogs.seen().join('|')));
        // and every other central word of the run goes on in the new session
        QVERIFY(!GetRecList(QStringLiteral("SELECT LinkQbID,QbZYID FROM ZkUsers WHERE ID=%1 AND MM='%2'")
                                .arg(admin.account)
                                .arg(MD5HexAnsi(admin.password)),
                            true)
                     .isEmpty());
    }
#endif
};

QUELBO_TEST_MAIN(TestGwStandin)
#include "test_gw_standin.moc"
