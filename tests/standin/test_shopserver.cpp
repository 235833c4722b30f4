// The shop data server end to end on an ephemeral port: login and token, the request codes,
// and the replies' seals and record texts.
#include "shopserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QTest>
#include <future>
#include <thread>
#include <tuple>

using namespace StandinTest;

// Sends HTTP requests to a running shop server and checks status, seal and decoded text of what
// comes back. initTestCase starts the demo servers once and keeps the port and the administrator's
// token; the slots after it run in declaration order against that one server and database, so rows
// a test writes stay visible to later ones. Request texts go out GBK encoded behind a checksum
// prefix, and the helpers return both the raw bytes and the decoded text. The last test builds a
// second server of its own, because it has to block that server's connection.
class TestShopServer : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    int m_port = 0;
    QString m_token;

private slots:
    // A failed check here makes Qt Test skip the tests, so none of them runs with a zero port or
    // an empty token.
    void initTestCase()
    {
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        m_port = m_servers->shopPort();
        QVERIFY(m_port > 0);
        const Standin::DemoLogin admin = m_servers->demoLogins().first();
        // The login reply splits into fields: 0 is the success flag, 1 the token, 2 the staff name
        // and 3 the level. value() yields an empty string for a missing field, so a short reply
        // fails a comparison instead of reading out of range.
        const QStringList fields = shopLogin(m_port, admin.staffId, admin.serverPassword);
        QCOMPARE(fields.value(0), QStringLiteral("1"));
        QCOMPARE(fields.value(2), QStringLiteral("系统管理员"));
        QCOMPARE(fields.value(3), QStringLiteral("2"));
        m_token = fields.value(1);
        QVERIFY(!m_token.isEmpty());
    }

    void loginRefusals()
    {
        // The password is derived from the server password and the staff number together, so pw(3)
        // opens staff 3 and is wrong for staff 1. Staff 5 and 2 are tried with their own derived
        // passwords, which shows that the refusal comes from the staff record and not from a
        // mistyped password.
        auto pw = [this](int staff) { return ShopServer::staffPassword(m_servers->shop().serverPassword(), staff); };
        // Wrong password, another staff member's password, unknown staff, departed staff, a
        // department: "0", then the reason.
        for (const auto &[staff, password, why] :
             {std::tuple{1, QStringLiteral("1"), QStringLiteral("用户名或密码错误")},
              std::tuple{1, pw(3), QStringLiteral("用户名或密码错误")},
              std::tuple{999, pw(999), QStringLiteral("用户名或密码错误")},
              std::tuple{5, pw(5), QStringLiteral("该职员已离职,不能登录")},
              std::tuple{2, pw(2), QStringLiteral("用户名或密码错误")}}) {
            // No token is expected on refusal: field 1 then carries the reason instead.
            const QStringList f = shopLogin(m_port, staff, password);
            QCOMPARE(f.value(0), QStringLiteral("0"));
            QCOMPARE(f.value(1), why);
        }
        // each demo login's password opens its own staff member's login
        for (const Standin::DemoLogin &l : m_servers->demoLogins())
            QCOMPARE(shopLogin(m_port, l.staffId, l.serverPassword).value(0), QStringLiteral("1"));
        httplib::Client cli("127.0.0.1", m_port);
        const auto r = cli.Get("/login?ZTH=1&RID=1"); // no basic authentication
        // rfind with position 0 is a prefix test: the body must begin with "0" and the byte 0x1F.
        // r is tested first because a failed connection leaves no response to read.
        QVERIFY(r && r->body.rfind("0\x1f", 0) == 0);
    }

    void liveProbeNeedsNoToken()
    {
        // The raw bytes are compared because the whole body is this bare word, with no seal in
        // front.
        const Reply r = get(m_port, QStringLiteral("SQLForm.aspx?LX=110"));
        QCOMPARE(r.status, 200);
        QCOMPARE(QString::fromLatin1(r.raw), QStringLiteral("LinkIsOK"));
    }

    void tokenRequired()
    {
        // One body serves all three posts, so only the token differs: absent, unknown, then the
        // one from login.
        const QByteArray body = sealedNode({{"SQL", QStringLiteral("SELECT ID FROM ML_CK")}});
        QCOMPARE(post(m_port, QStringLiteral("SQLForm.aspx?LX=1"), body).status, 401);
        QCOMPARE(post(m_port, QStringLiteral("SQLForm.aspx?LX=1"), body, QStringLiteral("nope")).status, 401);
        QCOMPARE(post(m_port, QStringLiteral("SQLForm.aspx?LX=1"), body, m_token).status, 200);
    }

    void warehousesAsRecordText()
    {
        const QByteArray body = sealedNode({{"SQL", QStringLiteral("SELECT ID,MC FROM ML_CK ORDER BY ID")}});
        const Reply r = post(m_port, QStringLiteral("SQLForm.aspx?LX=1"), body, m_token);
        QCOMPARE(r.status, 200);
        // sealOk covers the prefix, and the comparison of raw.mid(8) below skips those eight bytes
        // to reach the text itself.
        QVERIFY(r.sealOk);
        QCOMPARE(r.text, QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?><root>"
                                        "<REC><ID>1</ID><MC>总店</MC></REC>"
                                        "<REC><ID>2</ID><MC>西城分店</MC></REC></root>"));
        // The seal runs over the GBK bytes on the wire.
        QCOMPARE(r.raw.mid(8), Gbk::encode(r.text));
    }

    void pageNamesIgnoreCase()
    {
        const QByteArray body = sealedNode({{"SQL", QStringLiteral("SELECT COUNT(*) N FROM ML_CK")}});
        for (const char *page : {"sqlform.aspx", "SQLFOrm.aspx", "SQLFORM.ASPX"}) {
            // LX=8 answers a row as {column}value{/column}, so the count of the two demo
            // warehouses arrives as {N}2{/N}.
            const Reply r = post(m_port, QString::fromLatin1(page) + QStringLiteral("?LX=8"), body, m_token);
            QVERIFY2(r.sealOk, page);
            QCOMPARE(r.text, QStringLiteral("{N}2{/N}"));
        }
    }

    void absoluteFormRequestLine()
    {
        // A request sent through a proxy setting names the whole URL in its request line.
        httplib::Client cli("127.0.0.1", m_port);
        const QByteArray body = sealedNode({{"SQL", QStringLiteral("SELECT MC FROM ML_CK WHERE ID=2")}});
        const std::string url = "http://127.0.0.1:" + std::to_string(m_port) + "/SQLForm.aspx?LX=8";
        // httplib puts the given string into the request line as it stands, so the server receives
        // the full URL where a plain path is usual. The token travels in the Accept header.
        const auto r = cli.Post(url.c_str(), {{"Accept", m_token.toStdString()}}, bytes(body), "text/plain");
        const Reply rep = toReply(r);
        QVERIFY(rep.sealOk);
        TQORNode node;
        node.SetText(rep.text);
        QCOMPARE(node.GetValue(QStringLiteral("MC")), QStringLiteral("西城分店"));
    }

    // Covers three reply shapes: LX=73 gives the first row as a node, LX=2 the first row as a
    // record document, and LX=77 the rows as comma-separated lines.
    void firstRowScalarAndList()
    {
        const QByteArray one = sealedNode({{"SQL", QStringLiteral("SELECT MC,GG FROM ML_ZCA WHERE ID=12")}});
        Reply r = post(m_port, QStringLiteral("SQLForm.aspx?LX=73"), one, m_token);
        QVERIFY(r.sealOk);
        TQORNode node;
        node.SetText(r.text);
        QCOMPARE(node.GetValue(QStringLiteral("MC")), QStringLiteral("纯棉T恤"));
        // GetValueAt counts from 0, so index 1 is GG, the second column selected.
        QCOMPARE(node.GetValueAt(1), QStringLiteral("夏款"));

        // The statement selects both warehouses, yet the reply must hold only the first record, ID
        // 1.
        r = post(m_port, QStringLiteral("SQLForm.aspx?LX=2"),
                 sealedNode({{"SQL", QStringLiteral("SELECT ID FROM ML_CK ORDER BY ID")}}), m_token);
        QCOMPARE(r.text,
                 QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?><root><REC><ID>1</ID></REC></root>"));

        // Comma list text: commas and carets escaped, a value with a blank quoted.
        r = post(m_port, QStringLiteral("SQLForm.aspx?LX=77"),
                 AddCrcPrefix(Gbk::encode(QStringLiteral("SELECT 1, 'a,b^c', 'x y' UNION ALL SELECT 2, NULL, 'z'"))),
                 m_token);
        QVERIFY(r.sealOk);
        // Traced by value: 'a,b^c' becomes a^`b^^c, since a comma turns into ^` and a caret into
        // ^^. NULL leaves nothing between its commas, and rows are parted by CR LF with none after
        // the last.
        QCOMPARE(r.text, QStringLiteral("1,a^`b^^c,\"x y\"\r\n2,,z"));
    }

    // Inserts a row, changes it by the returned ID and deletes it again, so the shared table ends
    // without it.
    void runWithReturnedIdentity()
    {
        Reply r = post(m_port, QStringLiteral("SQLForm.aspx?LX=3"),
                       sealedNode({{"SQL", QStringLiteral("INSERT INTO ML_KM(MC) VALUES('房租')")},
                                   {"IsReturn", QStringLiteral("YES")}}),
                       m_token);
        QVERIFY(r.sealOk);
        // toInt gives 0 for text that is no number, so an error text in place of the ID fails the
        // check below.
        const int id = r.text.toInt();
        QVERIFY(id > 0);
        r = post(m_port, QStringLiteral("SQLForm.aspx?LX=3"),
                 sealedNode({{"SQL", QStringLiteral("UPDATE ML_KM SET PY='FZ' WHERE ID=%1").arg(id)},
                             {"IsReturn", QStringLiteral("NO")}}),
                 m_token);
        QVERIFY(r.sealOk);
        QCOMPARE(r.text, QString());
        // LX=30 takes the sealed statement text directly, where LX=3 takes a node with SQL and
        // IsReturn.
        r = post(m_port, QStringLiteral("SQLForm.aspx?LX=30"),
                 AddCrcPrefix(Gbk::encode(QStringLiteral("DELETE FROM ML_KM WHERE PY='FZ'"))), m_token);
        QVERIFY(r.sealOk);
    }

    void pagedQueryWithTotals()
    {
        // Warehouse 1 has six stock rows and the page length is 4, so page 1 holds four rows and
        // page 2 the other two. Only the page number and the totals list vary between calls.
        auto page = [&](int no, const QString &sums) {
            return post(m_port, QStringLiteral("SQLForm.aspx?LX=71"),
                        sealedNode({{"SQL", QStringLiteral("SELECT ML_ID,KC FROM ML_CKKC WHERE CKID=1 ORDER BY ML_ID")},
                                    {"PageHM", QString::number(no)},
                                    {"PageLen", QStringLiteral("4")},
                                    {"SumFDS", sums}}),
                        m_token);
        };
        // The totals cover the whole query and not the page: N is 6 although four rows follow.
        // With the totals record that makes 1 + 4 = 5 records.
        Reply r = page(1, QStringLiteral("SUM(KC) KC,COUNT(*) N"));
        QVERIFY(r.sealOk);
        // First record: the totals; then at most one page of rows.
        QVERIFY2(r.text.contains(QStringLiteral("<root><REC><KC>326</KC><N>6</N></REC><REC><ML_ID>10</ML_ID>")),
                 qPrintable(r.text));
        QCOMPARE(r.text.count(QStringLiteral("<REC>")), 5);
        // Two records means rows five and six alone, with no totals record before them; a totals
        // record would make it three.
        r = page(2, QStringLiteral("KC"));
        QCOMPARE(r.text.count(QStringLiteral("<REC>")), 2);
        QVERIFY(r.text.contains(QStringLiteral("<ML_ID>14</ML_ID>")));
        r = page(-1, QString()); // page 1 and every page after it
        QCOMPARE(r.text.count(QStringLiteral("<REC>")), 6);
    }

    // A read returns 257 bytes, one level byte and then 256 bytes of rights. A write sends the 256
    // rights bytes alone, which is why the read back is compared from offset 1.
    void rightsBlob()
    {
        Reply r = get(m_port, QStringLiteral("SQLForm.aspx?LX=4&ID=3"), m_token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.raw.size(), 257);
        QCOMPARE(int(quint8(r.raw.at(0))), 1); // level of an operator
        // Index 2 is the second rights byte. The cast to quint8 matters where char is signed: 0xF0
        // would otherwise compare as -16.
        QCOMPARE(int(quint8(r.raw.at(2))), 0xF0);
        QByteArray bits(256, '\0');
        // Setting the first and the last byte makes a shifted or shortened copy show up in the
        // read back.
        bits[0] = char(0x80);
        bits[255] = char(0x01);
        r = post(m_port, QStringLiteral("SQLForm.aspx?LX=6&ID=3"), bits, m_token);
        QCOMPARE(QString::fromLatin1(r.raw), QStringLiteral("1"));
        r = get(m_port, QStringLiteral("SQLForm.aspx?LX=4&ID=3"), m_token);
        QCOMPARE(r.raw.mid(1), bits);
        QCOMPARE(get(m_port, QStringLiteral("SQLForm.aspx?LX=4&ID=999"), m_token).status, 404);
        // Ten bytes are not a full set of rights, so the reply must be something other than the
        // "1" that confirms a save.
        QVERIFY(post(m_port, QStringLiteral("SQLForm.aspx?LX=6&ID=3"), QByteArray(10, 'x'), m_token).raw != "1");
    }

    void scriptsAndSchemaStatements()
    {
        Reply r = post(m_port, QStringLiteral("SQLForm.aspx?LX=106&SJBT=SJHPLS6"),
                       AddCrcPrefix(Gbk::encode(QStringLiteral("CREATE PROCEDURE X AS SELECT 1"))), m_token);
        QVERIFY(r.sealOk);
        r = post(m_port, QStringLiteral("SQLForm.aspx?LX=105"),
                 AddCrcPrefix(Gbk::encode(QStringLiteral("CREATE TABLE Tmp_Test(ID int)"))), m_token);
        QVERIFY(r.sealOk);
        // The reply is read as a plain number; an error text would convert to 0 and fail.
        QVERIFY(get(m_port, QStringLiteral("SQLForm.aspx?LX=47&ID=1"), m_token).raw.toInt() > 20240000);
    }

    void saveTableRows()
    {
        const QString rows = QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?><root>"
                                            "<REC><ID>1</ID><DWMC>顺丰速运</DWMC><Phone>95338</Phone></REC>"
                                            "<REC><ID>2</ID><DWMC>O'Brien快递</DWMC><Phone>1</Phone></REC></root>");
        // Target table and key column are named in the address, while the rows travel as a sealed
        // record document. The apostrophe in the second name must survive being stored.
        Reply r = post(m_port, QStringLiteral("SQLForm.aspx?LX=74&FX=ID>2&PGUID=ML_HYGS&KEY=ID"),
                       AddCrcPrefix(Gbk::encode(rows)), m_token, true);
        QVERIFY2(r.sealOk, qPrintable(r.text));
        r = post(m_port, QStringLiteral("SQLForm.aspx?LX=8"),
                 sealedNode({{"SQL", QStringLiteral("SELECT COUNT(*) N, MAX(DWMC) M FROM ML_HYGS")}}), m_token);
        TQORNode node;
        node.SetText(r.text);
        // Exactly the two rows sent may be in the table afterwards. MAX picks the name beginning
        // with a Chinese character, as it sorts after the one beginning with O.
        QCOMPARE(node.GetValue(QStringLiteral("N")), QStringLiteral("2"));
        QCOMPARE(node.GetValue(QStringLiteral("M")), QStringLiteral("顺丰速运"));
    }

    void logoutEndsToken()
    {
        // Uses the second demo login, because ending the administrator's token would break the
        // tests that share m_token.
        const Standin::DemoLogin l = m_servers->demoLogins().at(1);
        const QString token = shopLogin(m_port, l.staffId, l.serverPassword).value(1);
        QCOMPARE(get(m_port, QStringLiteral("SQLForm.aspx?LX=47&ID=3"), token).status, 200);
        QCOMPARE(get(m_port, QStringLiteral("SQLForm.aspx?LX=7"), token).status, 200);
        QCOMPARE(get(m_port, QStringLiteral("SQLForm.aspx?LX=47&ID=3"), token).status, 401);
    }

    // A login reads the staff beside the server's connection: a post holding it keeps no clerk
    // from logging in.
    void loginWhileAPostHoldsTheServer()
    {
        // A separate server is needed since its connection is held on purpose. The server password
        // is set here so that the staff password can be derived from it below.
        ShopServer::Options o;
        o.statementMs = 300;
        o.serverPassword = QStringLiteral("731946");
        ShopServer shop(o);
        QString error;
        QVERIFY2(shop.start(&error), qPrintable(error));
        // QVERIFY inside the lambda returns from the lambda only. The inserted name and GLJB value
        // are what login fields 2 and 3 must show.
        shop.withEngine([](tsql::Engine &e) {
            QVERIFY(
                e.execNative(QStringLiteral("INSERT INTO RY_ZiYuan(ID,IsMJ,XM,GLJB,OUTQY) VALUES(7,1,'店员',1,0)")).ok);
        });
        // held tells the test that the thread is inside withEngine, and release lets it leave. The
        // login has to fall between the two, or it would prove nothing about a held connection.
        std::promise<void> held, release;
        std::thread post([&] {
            shop.withEngine([&](tsql::Engine &) {
                held.set_value();
                release.get_future().wait();
            });
        });
        held.get_future().wait();
        const QStringList fields = shopLogin(shop.port(), 7, ShopServer::staffPassword(o.serverPassword, 7));
        // The thread is released and joined before any comparison: a failing QCOMPARE returns at
        // once, and destroying a thread that is still joinable ends the program.
        release.set_value();
        post.join();
        QCOMPARE(fields.value(0), QStringLiteral("1"));
        QCOMPARE(fields.value(2), QStringLiteral("店员"));
        QCOMPARE(fields.value(3), QStringLiteral("1"));
    }

    // Also runs when initTestCase has failed; resetting an empty pointer does nothing.
    void cleanupTestCase() { m_servers.reset(); }
};

QUELBO_TEST_MAIN_GUILESS(TestShopServer)
#include "test_shopserver.moc"
