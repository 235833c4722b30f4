// The central web service: web login with its cookie session, central SQL codes, the shop
// server address and the shop server account check.
#include "centralserver.h"
#include "idhashcrc.h"
#include "standin.h"
#include "standintestutil.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QTest>

using namespace StandinTest;

// Talks to the central service over HTTP, with and without a session cookie, and goes to its
// engine directly only in keptConnectionsStartAfresh. The tests share one set of servers, so
// changes made by one stay for the next.
class TestCentral : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    int m_port = 0;

    // Writes the fields as one record. The values are escaped, so a statement containing < or &
    // stays readable XML, and name and value are filled in by a single arg call, so a "%1" inside
    // a value is not replaced again. The seal is computed last, over the GBK bytes that are sent.
    static QByteArray recXml(const QList<std::pair<const char *, QString>> &fields)
    {
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?><root><REC>");
        for (const auto &[name, value] : fields)
            xml += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), value.toHtmlEscaped());
        return AddCrcPrefix(Gbk::encode(xml + QStringLiteral("</REC></root>")));
    }

private slots:
    void initTestCase()
    {
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        m_port = m_servers->centralPort();
    }
    void cleanupTestCase() { m_servers.reset(); }

    void webLoginKeepsCookieSession()
    {
        httplib::Client cli("127.0.0.1", m_port);
        auto bad = cli.Post("/ClentForm.aspx?LX=UserCheck",
                            bytes(recXml({{"UserName", QStringLiteral("10001")}, {"Password", QStringLiteral("x")}})),
                            "text/plain");
        // The result is tested before it is used, since it is empty when the request itself
        // failed.
        QVERIFY(bad && !toReply(bad).sealOk);
        QVERIFY(!bad->has_header("Set-Cookie"));
        auto ok =
            cli.Post("/ClentForm.aspx?LX=UserCheck",
                     bytes(recXml({{"UserName", QStringLiteral("10001")}, {"Password", QStringLiteral("123456")}})),
                     "text/plain");
        QVERIFY(ok && toReply(ok).sealOk);
        const std::string cookie = ok->get_header_value("Set-Cookie");
        QVERIFY(cookie.find("ASP.NET_SessionId=") == 0);
        // Only the name and value go back to the server: "ASP.NET_SessionId=abc; path=/" is cut at
        // the semicolon to "ASP.NET_SessionId=abc".
        const std::string pair = cookie.substr(0, cookie.find(';'));
        auto alive = cli.Get("/ClentForm.aspx?LX=Authenticated", {{"Cookie", pair}});
        QCOMPARE(QString::fromUtf8(alive->body), QStringLiteral("没有过期"));
        // An id the server never gave out must be answered like an expired session.
        auto gone = cli.Get("/ClentForm.aspx?LX=Authenticated", {{"Cookie", "ASP.NET_SessionId=forged"}});
        QCOMPARE(QString::fromUtf8(gone->body), QStringLiteral("已经过期"));
    }

    void centralSql()
    {
        // Statements run only within a web session (the shop's administrator's here).
        const QByteArray update =
            recXml({{"SQL", QStringLiteral("UPDATE ZkQbServer SET QbBBMannage='1,0,1' WHERE QbID=1")}});
        // The same statement that runs further down with the cookie is refused here without one.
        QCOMPARE(QString::fromUtf8(post(m_port, QStringLiteral("SQLForm.aspx?LX=0"), update).raw),
                 QStringLiteral("已经过期"));
        httplib::Client cli("127.0.0.1", m_port);
        auto login =
            cli.Post("/ClentForm.aspx?LX=UserCheck",
                     bytes(recXml({{"UserName", QStringLiteral("10001")}, {"Password", QStringLiteral("123456")}})),
                     "text/plain");
        QVERIFY(login);
        const std::string cookie = login->get_header_value("Set-Cookie");
        const httplib::Headers session = {{"Cookie", cookie.substr(0, cookie.find(';'))}};
        // LX=0: execute from a record text; LX=2: scalar as a record text; LX=1 rows.
        Reply r = toReply(cli.Post("/SQLForm.aspx?LX=0", session, bytes(update), "text/plain"));
        QVERIFY(r.sealOk);
        // Reads the column back, which shows that the update sent through LX=0 was stored.
        r = toReply(
            cli.Post("/SQLForm.aspx?LX=2", session,
                     bytes(sealedNode({{"SQL", QStringLiteral("SELECT QbBBMannage FROM ZkQbServer WHERE QbID=1")}})),
                     "text/plain"));
        QVERIFY(r.sealOk);
        QVERIFY2(r.text.endsWith(QStringLiteral("<root><REC><QbBBMannage>1,0,1</QbBBMannage></REC></root>")),
                 qPrintable(r.text));
        // This word takes the bare statement, sealed, and not a node list or record as the other
        // two do.
        r = toReply(cli.Post(
            "/SQLForm.aspx?LX=GetAnyRecList", session,
            bytes(AddCrcPrefix(Gbk::encode(QStringLiteral("SELECT BDZTAndZYID,ID FROM ZkUsers WHERE LinkQbID=1")))),
            "text/plain"));
        QVERIFY(r.sealOk);
        // A row comes back as its columns joined by commas: the binding "1=3" and then the id
        // 10002.
        QVERIFY2(r.text.contains(QStringLiteral("1=3,10002")), qPrintable(r.text));
        // The message poll posts a record text with CKID.
        r = post(m_port, QStringLiteral("SQLForm.aspx?LX=GetQbMsg"), recXml({{"CKID", QStringLiteral("10001")}}));
        QVERIFY(r.sealOk);
        QVERIFY(r.text.contains(QStringLiteral("<LX>短文</LX>")));
        // File digests stay inside the download folder.
        r = post(m_port, QStringLiteral("SQLFOrm.aspx?LX=7"), sealedNode({{"FN", QStringLiteral("../../etc/passwd")}}));
        QVERIFY(r.sealOk);
        // A path that leads out of the folder gets a normal sealed answer with 32 zeros in place
        // of a digest, so the caller learns nothing about the file.
        QCOMPARE(r.text, QString(32, u'0'));
    }

    // A kept connection starts each client statement afresh: no @@IDENTITY of the statement
    // before, and tables another connection made since are known with their identity column.
    void keptConnectionsStartAfresh()
    {
        CentralServer &central = m_servers->central();
        // The first value of a result, or the text "none" when the statement failed or returned no
        // row. That text is not null, so such a failure cannot pass the isNull check below.
        auto first = [](const tsql::ExecResult &r) {
            return r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty() ? r.sets.first().rows.first().value(0)
                                                                               : QVariant(QStringLiteral("none"));
        };
        QVERIFY(central.runClientSql(QStringLiteral("INSERT INTO MSGTable(MSG) VALUES('a')")).ok);
        // Sent as a statement of its own. The insert before it did create an identity, which must
        // no longer be visible here.
        const QVariant identity = first(central.runClientSql(QStringLiteral("SELECT @@IDENTITY AS I")));
        QVERIFY2(identity.isNull(), qPrintable(identity.toString()));
        // Made through the engine behind the back of the client connections, which have not seen
        // this table yet.
        central.withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("CREATE TABLE KeptProbe (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                                        "\"T\" TEXT COLLATE TSQL)"));
        });
        const tsql::ExecResult r =
            central.runClientSql(QStringLiteral("INSERT INTO KeptProbe(T) VALUES('x') SELECT @@IDENTITY AS I"));
        QVERIFY2(r.ok, qPrintable(r.error));
        // Insert and query are one client statement this time, so the identity is visible. The
        // table is new, so its first id is 1.
        QCOMPARE(first(r).toLongLong(), 1);
        central.withEngine([](tsql::Engine &e) { e.execNative(QStringLiteral("DROP TABLE KeptProbe")); });
        const tsql::ExecResult gone = central.runClientSql(QStringLiteral("SELECT T FROM KeptProbe"));
        // After the drop the kept connection must not go on using what it knew of the table.
        QVERIFY(!gone.ok);
        QVERIFY2(gone.error.contains(QStringLiteral("Invalid object name")), qPrintable(gone.error));
    }

    void shopAddressAndServerAccount()
    {
        const QString mm = MD5Hex("123456");
        Reply r = get(m_port, QStringLiteral("UserLogin.aspx?FS=GETIP&ID=10002&MM=%1").arg(mm));
        QCOMPARE(QString::fromLatin1(r.raw), QStringLiteral("OK,127.0.0.1"));
        r = get(m_port, QStringLiteral("UserLogin.aspx?FS=GETIP&ID=10002&MM=00"));
        QVERIFY(!r.raw.startsWith("OK,"));

        // Asks whether an account may run the shop server on a given machine. The calls below
        // depend on their order, because the service remembers the machine.
        auto check = [&](const char *account, const QString &md5, const char *machine, const char *mode) {
            return get(m_port,
                       QStringLiteral("Default.aspx?FS=CheckQbServerAccount&ServerLogoID=%1&ServerLogoMM=%2"
                                      "&ServiceBSMac=%3&CheckLX=%4")
                           .arg(QLatin1String(account), md5, QLatin1String(machine), QLatin1String(mode)),
                       {}, true)
                .text;
        };
        const QString utf8md5 = MD5HexUtf8(QStringLiteral("123456"));
        QCOMPARE(check("10001", utf8md5, "111", "Check"), QStringLiteral("正确,1"));
        QCOMPARE(check("10001", utf8md5, "111", "Check"), QStringLiteral("正确,1"));
        // The password is right, but the account is held by machine 111, so 222 gets -1. QZBande
        // in the next call moves it to 222.
        QCOMPARE(check("10001", utf8md5, "222", "Check"), QStringLiteral("-1"));
        QCOMPARE(check("10001", utf8md5, "222", "QZBande"), QStringLiteral("正确,1"));
        // Machine 222 holds the account by now, so the 0 comes from the wrong password and not
        // from the machine.
        QCOMPARE(check("10001", MD5HexUtf8(QStringLiteral("no")), "222", "Check"), QStringLiteral("0"));
        QCOMPARE(check("10002", utf8md5, "222", "Check"), QStringLiteral("0")); // not a shop's master
    }
};

QUELBO_TEST_MAIN_GUILESS(TestCentral)
#include "test_central.moc"
