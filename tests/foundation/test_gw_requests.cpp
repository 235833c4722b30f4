// Gateway routines end to end against a small HTTP server on a loopback port.
#include "test_gw_fakeserver.h"

#include "gbk.h"
#include "httpcomm.h"
#include "zknetconst.h"

#include "testmain.h"
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <atomic>

namespace {

// Runs the client routines against an in-process HTTP server whose handler, gateway, plays the
// service and picks its answer by page and LX value. Most bodies are GBK text behind a checksum
// prefix, called the seal here; blobs travel raw and some replies are UTF-8. The tests steer the
// client through globals such as ShopServerIP and ShopServerPort, and init points these back at
// the server before each test. GatewayState carries blobs, the broken-seal switch and two
// semaphores between requests. Slots run in the order they are declared, and the one that quits
// the application has to stay last.
QString unsealGbk(const QByteArray &body, bool *ok)
{
    TCrcDec d;
    CheckCrcPrefix(body, d);
    *ok = d.Flag == 0;
    return Gbk::decode(d.Text);
}

// Encodes before adding the prefix, so the checksum covers the GBK bytes that travel and not the
// Unicode text.
QByteArray sealGbk(const QString &text)
{
    return AddCrcPrefix(Gbk::encode(text));
}

// Values go in as they stand, so the caller must escape markup first. The extra text lands after
// the last record but inside the root, where the reader counts it as one more record.
QString recXml(const QList<QList<QPair<QString, QString>>> &rows, const QString &extra = {})
{
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root>");
    for (const auto &row : rows) {
        s += QStringLiteral("<REC>");
        for (const auto &f : row)
            s += QStringLiteral("<%1>%2</%1>").arg(f.first, f.second);
        s += QStringLiteral("</REC>");
    }
    return s + extra + QStringLiteral("</root>");
}

// What the fake gateway remembers between requests.
struct GatewayState {
    // Guards blobs and brokenSeal. The semaphores need no lock, and waiting on them while holding
    // it would block the other requests.
    QMutex lock;
    QMap<int, QByteArray> blobs;
    // While set, sealed and checksummed replies go out with a wrong first digit; raw replies such
    // as blobs and the session check are unaffected.
    bool brokenSeal = false;
    // Released when the NESTED statement arrives and awaited by HOLD, so the outer request stays
    // open until the inner one is under way.
    QSemaphore nestedArrived;
    QSemaphore outerSent;
};

FakeResponse ok(const QByteArray &body)
{
    FakeResponse r;
    r.body = body;
    return r;
}

FakeResponse bad(int status, const QByteArray &body = "bad request")
{
    FakeResponse r;
    r.status = status;
    r.body = body;
    return r;
}

// Branches whose body is raw or absent come first; everything below the common unsealing step
// needs a valid seal. A page or code no branch knows ends in 404 or 400.
FakeResponse gateway(GatewayState &st, const FakeRequest &rq)
{
    const QString lx = rq.query.queryItemValue(QStringLiteral("LX"));
    bool sealOk = false;
    // Takes st.lock itself, so a branch must not hold it when calling this; the mutex is not
    // recursive.
    auto reply = [&](const QString &text) {
        QByteArray b = sealGbk(text);
        QMutexLocker l(&st.lock);
        // A 0 becomes 1 and anything else becomes 0, so the digit changes in each case and the
        // length stays the same.
        if (st.brokenSeal)
            b[0] = b[0] == '0' ? '1' : '0';
        return ok(b);
    };
    if (rq.page == "clentform.aspx") {
        if (lx == QLatin1String("UserCheck")) {
            TMyXML x;
            const QString text = unsealGbk(rq.body, &sealOk);
            // The password holds Chinese text and a quote, so a match also proves that the
            // client's XML escaping and GBK encoding are right. A mismatch is an ordinary reply
            // with the text wrong, not an HTTP error.
            if (!sealOk || !x.LoadXml(text) || x.GetStr(0, QStringLiteral("UserName"), {}) != QLatin1String("8001") ||
                x.GetStr(0, QStringLiteral("Password"), {}) != QStringLiteral("口令'1"))
                return ok("wrong");
            FakeResponse r = reply(QStringLiteral("OK"));
            r.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("SID=s3cr3t; Path=/"));
            return r;
        }
        if (lx == QLatin1String("Authenticated")) {
            // The session counts as live only if the cookie handed out by UserCheck comes back.
            // The answer is plain UTF-8 without a seal.
            const bool live = rq.headers.value("cookie").contains("SID=s3cr3t");
            return ok((live ? QStringLiteral("没有过期") : QStringLiteral("已经过期")).toUtf8());
        }
        return bad(404);
    }
    if (rq.page != "sqlform.aspx")
        return bad(404);

    if (lx == QLatin1String("4")) {
        QMutexLocker l(&st.lock);
        const int id = rq.query.queryItemValue(QStringLiteral("ID")).toInt();
        // Blobs are sent back exactly as code 6 stored them, and an unknown ID is a server error
        // rather than an empty body.
        return st.blobs.contains(id) ? ok(st.blobs.value(id)) : bad(500, "no blob");
    }
    if (lx == QLatin1String("6")) {
        QMutexLocker l(&st.lock);
        st.blobs.insert(rq.query.queryItemValue(QStringLiteral("ID")).toInt(), rq.body);
        return ok("1");
    }
    if (lx == QLatin1String("GetSetCPBSVer")) {
        // Plus signs must turn into spaces before percent-decoding. In the other order %2B would
        // first become a plus and then a space, and the name 客户端+1 would lose its plus.
        const QString pub = QUrl::fromPercentEncoding(
            rq.query.queryItemValue(QStringLiteral("PubCPBS"), QUrl::FullyEncoded).replace('+', ' ').toLatin1());
        const QString ver = rq.query.queryItemValue(QStringLiteral("MyVer"));
        // The digest covers name, salt and version in that order, so a name decoded wrongly here
        // also ends in refused.
        if (rq.query.queryItemValue(QStringLiteral("JMMM")) != MD5HexUtf8(pub + VersionSaltText() + ver))
            return ok("refused");
        const QString text = QStringLiteral("版本:") + pub + QLatin1Char('/') + ver;
        return ok((WebCrcHexUtf8(text) + text).toUtf8());
    }

    // From here on the body must be sealed GBK text. The branches above returned earlier because
    // theirs is raw or unused.
    const QString body = unsealGbk(rq.body, &sealOk);
    if (!sealOk)
        return bad(400, "seal");
    if (lx == QLatin1String("GetQbMsg")) {
        TMyXML in;
        if (!in.LoadXml(body))
            return bad(400, "xml");
        QList<QPair<QString, QString>> echo;
        // GetFieldName gives an empty string past the last field, which ends the loop. Values are
        // escaped again because recXml inserts them unchanged.
        for (int i = 0; !in.GetFieldName(0, i).isEmpty(); ++i)
            echo << qMakePair(in.GetFieldName(0, i), in.GetByIndex(0, i, {}).toHtmlEscaped());
        return reply(recXml({echo}));
    }
    TQORNode node;
    node.SetText(body);
    // List and document requests send plain text instead of a node; their branches below do not
    // look at sql.
    const QString sql = node.GetValue(QStringLiteral("SQL"));

    if (lx == QLatin1String("1")) {
        if (sql == QLatin1String("HOLD")) {
            // Answer only after the nested request has reached us.
            if (!st.nestedArrived.tryAcquire(1, 5000))
                return bad(500, "no nested request");
            FakeResponse r = reply(recXml({{{QStringLiteral("V"), QStringLiteral("outer")}}}));
            st.outerSent.release();
            return r;
        }
        // Correctly sealed and well-formed, but without an XML declaration, so only the document
        // loader can refuse it.
        if (sql == QLatin1String("NOTXML"))
            return reply(QStringLiteral("<root><REC/></root>"));
        // The second record echoes the statement in MC, which lets a test compare what arrived
        // with what it sent. Its JE is not a number, to bring out the default.
        return reply(recXml({{{QStringLiteral("ID"), QStringLiteral("1")},
                              {QStringLiteral("MC"), QStringLiteral("总店")},
                              {QStringLiteral("JE"), QStringLiteral("12.5")}},
                             {{QStringLiteral("ID"), QStringLiteral("2")},
                              {QStringLiteral("MC"), sql.toHtmlEscaped()},
                              {QStringLiteral("JE"), QStringLiteral("abc")}}}));
    }
    if (lx == QLatin1String("71")) {
        const int page = node.GetValue(QStringLiteral("PageHM")).toInt();
        const int len = node.GetValue(QStringLiteral("PageLen")).toInt();
        QList<QList<QPair<QString, QString>>> rows;
        // Seven rows exist in all. Page 2 of length 3 runs i from 3 to 5 and gives IDs 4 to 6;
        // page 3 is cut by the limit and gives only ID 7.
        for (int i = (page - 1) * len; i < qMin(page * len, 7); ++i)
            rows << QList<QPair<QString, QString>>{{QStringLiteral("ID"), QString::number(i + 1)}};
        return reply(recXml(rows, QStringLiteral("<SUM><JE>99.5</JE><RecCount>7</RecCount><SumFDS>%1</SumFDS></SUM>")
                                      .arg(node.GetValue(QStringLiteral("SumFDS")))));
    }
    if (lx == QLatin1String("8") || lx == QLatin1String("73")) {
        TQORNode out;
        if (sql.startsWith(QLatin1String("SELECT A=SRXLH&"))) {
            // The prefix is 15 characters long, so the number is what stands between position 15
            // and the next space.
            const int bit = sql.mid(15, sql.indexOf(' ', 15) - 15).toInt();
            // Mask 5 has bits 1 and 4 set: asking for 1 or 4 gives a nonzero value, asking for 2
            // gives 0.
            out.AddInt(QStringLiteral("A"), bit & 5);
        } else if (sql.contains(QLatin1String("syscolumns"))) {
            // The reply reads as a count: 0 means there is no such column, which ColumnMissing
            // reports as true.
            out.AddValue(QStringLiteral("X"),
                         sql.contains(QLatin1String("name='MISSING'")) ? QStringLiteral("0") : QStringLiteral("1"));
        } else if (sql == QLatin1String("NESTED")) {
            st.nestedArrived.release();
            // Answered only after the outer reply has gone out, so the outer loop ends first.
            st.outerSent.tryAcquire(1, 5000);
            out.AddValue(QStringLiteral("V"), QStringLiteral("inner"));
        } else {
            out.AddValue(QStringLiteral("MC"), QStringLiteral("名称{x}"));
            out.AddInt(QStringLiteral("N"), 42);
        }
        return reply(out.Text);
    }
    if (lx == QLatin1String("3")) {
        // Without IsReturn the reply is a seal over empty text, so the client has to judge success
        // by the seal and not by the content.
        const bool ret = node.GetValue(QStringLiteral("IsReturn")) == QLatin1String("YES");
        return reply(ret ? QStringLiteral("1234") : QString());
    }
    if (lx == QLatin1String("77") || lx == QLatin1String("GetAnyRecList"))
        return reply(QStringLiteral("1,总店,a^`b\r\n2,\"分 店\",c^^d\r\n"));
    if (lx == QLatin1String("79") || lx == QLatin1String("74")) {
        // Code 74 sends its query values back joined by bars, so the test sees whether special
        // characters survived the URL. Code 79 gives a fixed document number.
        const QString echo = lx == QLatin1String("74")
                                 ? rq.query.queryItemValue(QStringLiteral("FX"), QUrl::FullyDecoded) +
                                       QLatin1Char('|') + rq.query.queryItemValue(QStringLiteral("PGUID")) +
                                       QLatin1Char('|') + rq.query.queryItemValue(QStringLiteral("KEY"))
                                 : QStringLiteral("XS202401010001");
        // The checksum is taken by the web helper and the reply goes out as UTF-8, unlike the
        // sealed GBK replies built by reply.
        QString text = WebCrcHexUtf8(echo) + echo;
        QMutexLocker l(&st.lock);
        if (st.brokenSeal)
            text[0] = text[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        return ok(text.toUtf8());
    }
    if (lx == QLatin1String("105") || lx == QLatin1String("72"))
        return reply(QStringLiteral("成功"));
    if (lx == QLatin1String("SendSMS")) {
        // The digest is rebuilt from fields of the same node, so any field damaged on the way ends
        // in 验证失败.
        const bool good =
            node.GetValue(QStringLiteral("MM")) == MD5HexUtf8(node.GetValue(QStringLiteral("LogUserMM")) +
                                                              SmsSaltText() + node.GetValue(QStringLiteral("UserID")));
        return reply(good ? QStringLiteral("已发送") : QStringLiteral("验证失败"));
    }
    return bad(400, "unknown code");
}

// The system picks the port, and the listener closes when the function returns. A connection made
// soon after is then refused at once instead of waiting for a timeout.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

// Qt Test calls initTestCase once, then init before each slot. Login data and the timeout are set
// only once, so a test that changes them must put them back.
class TestGwRequests : public QObject
{
    Q_OBJECT
    GatewayState st;
    // Declared after st and so destroyed before it, since the handler uses st through the captured
    // this.
    std::unique_ptr<FakeHttpServer> server;

    // Sets the shop and the central address together. The numeric address makes shop requests go
    // through the proxy with the token, while central ones go direct.
    void pointAt(int port)
    {
        ShopServerIP = QStringLiteral("127.0.0.1");
        ShopServerPort = port;
        ShopBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    }

private slots:
    void initTestCase()
    {
        server = std::make_unique<FakeHttpServer>([this](const FakeRequest &r) { return gateway(st, r); });
        QVERIFY(server->port() > 0);
        ShopAccessToken = QStringLiteral("tok-123");
        LoginAccount = QStringLiteral("8001");
        LoginPassword = QStringLiteral("口令'1");
        SetHttpTimeoutMs(5000);
    }
    // Undoes what an earlier test left behind. The request list is emptied too, so
    // requests().value(0) is the first request of the running test.
    void init()
    {
        pointAt(server->port());
        server->clear();
        QMutexLocker l(&st.lock);
        st.brokenSeal = false;
    }
    void cleanupTestCase() { server.reset(); }

    void queryToXmlUsesProxyFormAndToken()
    {
        // Doubled quotes, Chinese text and braces must pass through the node format unchanged; the
        // echo in the second record and the recorded body both check this.
        const QString sql = QStringLiteral("SELECT * FROM ML_CK WHERE MC='张''三' {x}");
        const auto x = QueryToXml(sql);
        QVERIFY(!x->Error);
        QCOMPARE(x->RecordCount(), 2);
        QCOMPARE(x->GetStr(0, QStringLiteral("MC"), {}), QStringLiteral("总店"));
        QCOMPARE(x->GetStr(1, QStringLiteral("MC"), {}), sql);
        QCOMPARE(x->GetInt(1, QStringLiteral("ID"), 0), 2);
        QCOMPARE(x->GetFloat(0, QStringLiteral("JE"), 0), 12.5);
        QCOMPARE(x->GetFloat(1, QStringLiteral("JE"), -1), -1.0);

        const FakeRequest rq = server->requests().value(0);
        QCOMPARE(rq.method, QByteArray("POST"));
        // A full URL in the request line is how HTTP addresses a proxy; a direct request carries
        // only the path.
        QCOMPARE(rq.target, QStringLiteral("http://127.0.0.1:%1/SQLForm.aspx?LX=1").arg(server->port()).toLatin1());
        QCOMPARE(rq.headers.value("accept"), QByteArray("tok-123"));
        bool sealOk = false;
        TQORNode n;
        n.SetText(unsealGbk(rq.body, &sealOk));
        QVERIFY(sealOk);
        QCOMPARE(n.GetValue(QStringLiteral("SQL")), sql);
    }

    void hostNameGoesDirectWithoutToken()
    {
        // Only the host differs from the test before: a name instead of a dotted address turns off
        // both the proxy and the token.
        ShopServerIP = QStringLiteral("localhost");
        ShopBaseUrl = QStringLiteral("http://localhost:%1/").arg(server->port());
        const auto x = QueryToXml(QStringLiteral("SELECT 1"));
        QVERIFY(!x->Error);
        const FakeRequest rq = server->requests().value(0);
        QCOMPARE(rq.target, QByteArray("/SQLForm.aspx?LX=1"));
        // An accept header of some other kind may be present; only the token must not leak into
        // it.
        QVERIFY(!rq.headers.contains("accept") || rq.headers.value("accept") != "tok-123");
    }

    void centralQueryIsDirect()
    {
        TMyXML doc;
        // The last argument asks for the central service. The shop address is still numeric here,
        // so the path-only target shows that this flag overrides the proxy rule.
        QVERIFY(QueryToDocument(doc, 1, QStringLiteral("SELECT 1"), true));
        QCOMPARE(doc.RecordCount(), 2);
        QCOMPARE(server->requests().value(0).target, QByteArray("/SQLForm.aspx?LX=1"));
    }

    void nameValuesPost()
    {
        TMyXML doc;
        doc.AddRecord();
        doc.SetField(QStringLiteral("OLD"), 1);
        // Pairs end with character 7 and are split at the first equals sign, so MC=a=中 gives the
        // value a=中. The statement becomes the leading field SQL, and the reply replaces what doc
        // held before.
        QVERIFY(PostNameValues(doc, QStringLiteral("SELECT 1"),
                               QStringLiteral("QbID=5") + QChar(7) + QStringLiteral("MC=a=中") + QChar(7),
                               QStringLiteral("GetQbMsg")));
        QCOMPARE(doc.RecordCount(), 1);
        QCOMPARE(doc.GetFieldName(0, 0), QStringLiteral("SQL"));
        QCOMPARE(doc.GetStr(0, QStringLiteral("QbID"), {}), QStringLiteral("5"));
        QCOMPARE(doc.GetStr(0, QStringLiteral("MC"), {}), QStringLiteral("a=中"));
        QCOMPARE(doc.GetStr(0, QStringLiteral("OLD"), QStringLiteral("gone")), QStringLiteral("gone"));
        QCOMPARE(server->requests().value(0).target, QByteArray("/SQLForm.aspx?LX=GetQbMsg"));
    }

    void pagedQueryWithTotals()
    {
        const auto x = QueryPaged(QStringLiteral("SELECT ID FROM T"), QStringLiteral("JE,SL"), 2, 3);
        QVERIFY(!x->Error);
        // Records are the children of the root: three rows of page 2 and the totals element.
        QCOMPARE(x->RecordCount(), 4);
        QCOMPARE(x->GetInt(0, QStringLiteral("ID"), 0), 4);
        QCOMPARE(x->GetInt(2, QStringLiteral("ID"), 0), 6);
        QCOMPARE(x->GetFieldName(3, 0), QStringLiteral("JE"));
        QCOMPARE(x->GetFloat(3, QStringLiteral("JE"), 0), 99.5);
        QCOMPARE(x->GetStr(3, QStringLiteral("SumFDS"), {}), QStringLiteral("JE,SL"));
        QCOMPARE(server->requests().value(0).query.queryItemValue(QStringLiteral("LX")), QStringLiteral("71"));
    }

    void scalarsAndNodes()
    {
        QCOMPARE(QueryValueDef(QStringLiteral("SELECT MC FROM T"), QStringLiteral("d")), QStringLiteral("名称{x}"));
        // The scalar and the node query get the same sample node from the server; they are told
        // apart by their code, checked as 73 for the second request.
        const auto n = QueryToNode(QStringLiteral("SELECT MC, N FROM T"));
        QVERIFY(!n->Error);
        QCOMPARE(n->GetValue(QStringLiteral("N")), QStringLiteral("42"));
        QCOMPARE(server->requests().value(1).query.queryItemValue(QStringLiteral("LX")), QStringLiteral("73"));
        const auto f = QueryFirstRowNode(QStringLiteral("SELECT MC FROM T"));
        QVERIFY(!f->Error);
        QCOMPARE(f->GetValueAt(0), QStringLiteral("名称{x}"));

        QVERIFY(GoodsHasAttr(7, 1));
        QVERIFY(!GoodsHasAttr(7, 2));
        QVERIFY(GoodsHasAttr(7, 4));
        // The count is taken before the call so that an answer given without any request can be
        // told from one the server gave.
        const int before = server->count();
        QVERIFY(!GoodsHasAttr(7, 0));
        QCOMPARE(server->count(), before); // bit 0 asks nothing
        QVERIFY(ColumnMissing(QStringLiteral("ML_ZCA"), QStringLiteral("MISSING")));
        QVERIFY(!ColumnMissing(QStringLiteral("ML_ZCA"), QStringLiteral("ID")));
    }

    void runWithReturnedIdentity()
    {
        TCrcDec r;
        RunSqlReturn(QStringLiteral("INSERT ML_CK(MC) VALUES('x')"), r);
        QCOMPARE(int(r.Flag), 0);
        QCOMPARE(r.Text, QByteArray("1234"));
        QVERIFY(RunSqlNoReturn(QStringLiteral("UPDATE T SET A=1")));

        // The refusal must come before anything is sent, otherwise the INSERT might already have
        // run; the unchanged request count shows this.
        const int before = server->count();
        bool threw = false;
        try {
            RunSqlReturn(QStringLiteral("INSERT T VALUES(1);SELECT @@identity"), r);
        } catch (const GatewayError &e) {
            threw = true;
            QCOMPARE(e.message, QStringLiteral("SQL 中不要包含 SELECT @@identity"));
        }
        QVERIFY(threw);
        QCOMPARE(server->count(), before);

        ExecDdl(QStringLiteral("ALTER TABLE T ADD X int"), r);
        QCOMPARE(int(r.Flag), 0);
        QCOMPARE(Gbk::decode(r.Text), QStringLiteral("成功"));
        QVERIFY(PostStockRows(QStringLiteral("<root/>")));
    }

    void blobGetAndPut()
    {
        TByte bytes;
        // With the leading byte this makes 257 bytes holding each byte value, zero and line breaks
        // included, so any text conversion on the way would show.
        bytes.append('\x03');
        for (int i = 0; i < 256; ++i)
            bytes.append(char(i));
        QVERIFY(PutBlob(17, bytes));
        TByte back;
        QVERIFY(GetBlob(17, back));
        QCOMPARE(back, bytes);
        QVERIFY(!GetBlob(18, back)); // server error
        // A failed read overwrites the buffer with a single zero byte, so the blob fetched before
        // is not left in it.
        QCOMPARE(back, TByte(1, '\0'));
    }

    void recListText()
    {
        const QString text = GetRecList(QStringLiteral("SELECT ID,MC FROM ML_CK"));
        const QStringList lines = RecListLines(text);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(ListItem(lines[0], 1), QStringLiteral("总店"));
        // GetRecList hands over the escaped text; ListItem undoes the escapes only after
        // splitting, so the comma within the item does not divide it.
        QCOMPARE(ListItem(lines[0], 2), QStringLiteral("a,b"));
        QCOMPARE(ListItem(lines[1], 1), QStringLiteral("分 店"));
        QCOMPARE(ListItem(lines[1], 2), QStringLiteral("c^d"));
        QCOMPARE(ListItem(lines[1], 3), QString());
        bool ok = false;
        QCOMPARE(unsealGbk(server->requests().value(0).body, &ok), QStringLiteral("SELECT ID,MC FROM ML_CK"));
        QVERIFY(ok);
        QVERIFY(!GetRecList(QStringLiteral("SELECT 1"), true).isEmpty());
        QCOMPARE(server->requests().value(1).query.queryItemValue(QStringLiteral("LX")),
                 QStringLiteral("GetAnyRecList"));
    }

    void documentPosts()
    {
        QString reply;
        // The reply keeps its checksum prefix. The caller encodes it to GBK and runs
        // CheckCrcPrefix before using the text, as done here.
        PostDocument(-1, QStringLiteral("<root><REC><MC>单</MC></REC></root>"), QStringLiteral("G-1"), 79, reply);
        TCrcDec d;
        CheckCrcPrefix(Gbk::encode(reply), d);
        QCOMPARE(int(d.Flag), 0);
        QCOMPARE(Gbk::decode(d.Text), QStringLiteral("XS202401010001"));
        const FakeRequest rq = server->requests().value(0);
        QCOMPARE(rq.query.queryItemValue(QStringLiteral("FX")), QStringLiteral("-1"));
        QCOMPARE(rq.query.queryItemValue(QStringLiteral("PGUID")), QStringLiteral("G-1"));

        // Texts that would split the query arrive whole.
        SaveTableRows(QStringLiteral("ID>5&X=1#"), QStringLiteral("<root/>"), QStringLiteral("ML_HYDJ"),
                      QStringLiteral("XMMC,LX"), reply);
        CheckCrcPrefix(Gbk::encode(reply), d);
        QCOMPARE(Gbk::decode(d.Text), QStringLiteral("ID>5&X=1#|ML_HYDJ|XMMC,LX"));

        // A wrong seal still hands the raw text to the caller, who checks it.
        {
            // The inner block frees the lock before the request goes out; the handler takes the
            // same lock and would otherwise stall until the client gave up.
            QMutexLocker l(&st.lock);
            st.brokenSeal = true;
        }
        PostDocument(1, QStringLiteral("<root/>"), QStringLiteral("G-2"), 79, reply);
        QVERIFY(reply.endsWith(QLatin1String("XS202401010001")));
        CheckCrcPrefix(Gbk::encode(reply), d);
        QCOMPARE(int(d.Flag), 1);
    }

    // A text GBK cannot hold would be kept by the server as "?" (in a node it travels escaped, but
    // lands in a GBK column all the same): the request stays here, the observer hears the
    // characters, and the next request goes as ever.
    void unheldTextNotSent_data()
    {
        QTest::addColumn<int>("routine");
        QTest::newRow("statement in a node") << 0;
        QTest::newRow("plain statement") << 1;
        QTest::newRow("document packet") << 2;
        QTest::newRow("central name-values") << 3;
    }
    void unheldTextNotSent()
    {
        QFETCH(int, routine);
        const QString emoji = QStringLiteral("\U0001F600");
        QStringList told;
        // The observer refers to a local list, so it has to be removed before this function
        // returns.
        SetUnheldTextObserver([&told](const QString &Unheld) { told << Unheld; });
        // Starts as true so that each routine must itself report the failure, each in its own way:
        // a false result, a nonzero Flag or an empty reply.
        bool sent = true;
        switch (routine) {
        case 0:
            sent = RunSqlNoReturn(QStringLiteral("UPDATE T SET MC='杯%1' WHERE ID=1").arg(emoji));
            break;
        case 1: {
            TCrcDec r;
            ExecDdl(QStringLiteral("ALTER TABLE T ADD BZ%1 INT").arg(emoji), r);
            sent = r.Flag == 0;
            break;
        }
        case 2: {
            QString reply;
            PostDocument(-1, QStringLiteral("<root><REC><ZY>到货%1</ZY></REC></root>").arg(emoji),
                         QStringLiteral("G-9"), 79, reply);
            sent = !reply.isEmpty();
            break;
        }
        default: {
            TMyXML doc;
            sent = PostNameValues(doc, {}, QStringLiteral("MC=店%1").arg(emoji), QStringLiteral("SaveShop"));
            break;
        }
        }
        SetUnheldTextObserver({});
        QVERIFY(!sent);
        QCOMPARE(server->count(), 0);
        // One report with the emoji alone; the Chinese characters around it fit into GBK and are
        // not listed.
        QCOMPARE(told, QStringList{emoji});
        QCOMPARE(QueryValueDef(QStringLiteral("SELECT MC FROM T"), QStringLiteral("d")), QStringLiteral("名称{x}"));
        QCOMPARE(server->count(), 1);
    }

    void brokenSealIsFailure()
    {
        {
            QMutexLocker l(&st.lock);
            st.brokenSeal = true;
        }
        const auto x = QueryToXml(QStringLiteral("SELECT 1"));
        // The returned object exists even on failure. Callers look at Error, and those who don't
        // get zero records and their own defaults.
        QVERIFY(x->Error);
        QCOMPARE(x->RecordCount(), 0);
        QCOMPARE(x->GetInt(0, QStringLiteral("ID"), -5), -5);
        TMyXML doc;
        QVERIFY(!QueryToDocument(doc, 1, QStringLiteral("SELECT 1"), false));
        QVERIFY(QueryPaged(QStringLiteral("SELECT 1"), {}, 1, 10)->Error);
        QVERIFY(QueryToNode(QStringLiteral("SELECT 1"))->Error);
        QCOMPARE(QueryValueDef(QStringLiteral("SELECT 1"), QStringLiteral("def")), QStringLiteral("def"));
        QVERIFY(!RunSqlNoReturn(QStringLiteral("UPDATE T SET A=1")));
        // The server did answer that the column is absent, but with a bad seal the answer doesn't
        // count. Unknown is reported as not missing, so no caller adds a column on a failed query.
        QVERIFY(!ColumnMissing(QStringLiteral("T"), QStringLiteral("MISSING")));
        TCrcDec r;
        RunSqlReturn(QStringLiteral("INSERT T VALUES(1)"), r);
        QCOMPARE(int(r.Flag), 1);

        // A bad seal on a shop list re-checks the web session.
        server->clear();
        QCOMPARE(GetRecList(QStringLiteral("SELECT 1")), QString());
        // The list was cleared just before, so an Authenticated request found here can only come
        // from the failed GetRecList.
        bool checked = false;
        for (const FakeRequest &rq : server->requests())
            checked = checked || rq.query.queryItemValue(QStringLiteral("LX")) == QLatin1String("Authenticated");
        QVERIFY(checked);
    }

    void wellFormedWithoutDeclarationIsRefused()
    {
        // The seal on this reply is right, so the error comes from the missing XML declaration
        // alone.
        const auto x = QueryToXml(QStringLiteral("NOTXML"));
        QVERIFY(x->Error);
        QCOMPARE(x->RecordCount(), 0);
    }

    void webLoginAndSessionCookie()
    {
        ClearWebCookies();
        WebNotVerified = true;
        CheckWebSession(); // no cookie yet: expired, logs in
        QVERIFY(!WebNotVerified);
        const QStringList log = GlobalLog()->Lines();
        // The log puts the newest line first, so the login success stands above the expiry that
        // caused it.
        QVERIFY(log.value(0).endsWith(QStringLiteral(" WEB验证成功")));
        QVERIFY(log.value(1).endsWith(QStringLiteral(" 检测到:已经过期")));
        CheckWebSession();
        QVERIFY(GlobalLog()->Lines().value(0).endsWith(QStringLiteral(" 检测到:没有过期")));
        const QList<FakeRequest> rqs = server->requests();
        // The three are the first check, the login it triggers and the second check. The last one
        // finds a live session and logs in no further.
        QCOMPARE(rqs.size(), 3);
        QCOMPARE(rqs[1].query.queryItemValue(QStringLiteral("LX")), QStringLiteral("UserCheck"));
        QVERIFY(rqs[2].headers.value("cookie").contains("SID=s3cr3t"));
        // Statements carry it too: the service runs them only within a session.
        QueryToXml(QStringLiteral("SELECT 1"), true);
        QVERIFY(server->requests().last().headers.value("cookie").contains("SID=s3cr3t"));

        LoginPassword = QStringLiteral("wrong");
        QVERIFY(!WebLogin());
        QVERIFY(WebNotVerified);
        QVERIFY(GlobalLog()->Lines().value(0).endsWith(QStringLiteral(" WEB验证失败")));
        // init does not restore the password, and later tests need a login that works.
        LoginPassword = QStringLiteral("口令'1");
    }

    void centralSmsAndVersion()
    {
        TCrcDec r;
        // The success text comes back only if the digest matches the one the server builds from
        // the node, so this also checks how the client signs the message.
        SendSms(5, 77, 2, QStringLiteral("13800000000,13900000000"), QStringLiteral("您好{1}"),
                QStringLiteral("【店】"), 20240101, r);
        QCOMPARE(int(r.Flag), 0);
        QCOMPARE(Gbk::decode(r.Text), QStringLiteral("已发送"));

        GetSetServerVersion(QStringLiteral("Quelbo 客户端+1"), QStringLiteral("1.234"), QStringLiteral("1"), r);
        QCOMPARE(int(r.Flag), 0);
        QCOMPARE(Gbk::decode(r.Text), QStringLiteral("版本:Quelbo 客户端+1/1.234"));
        // A space travels as a plus and a real plus as %2B, which is the form the server side
        // undoes in two steps.
        QVERIFY(server->requests().last().target.contains("PubCPBS=Quelbo+%E5%AE%A2%E6%88%B7%E7%AB%AF%2B1&"));
    }

    void nestedRequestsUnwind()
    {
        // The outer request is answered only once the nested one has arrived, and its reply comes
        // back while the nested one still waits: both must return their own data.
        QString inner;
        int depthInside = -1;
        // The zero timer fires inside the event loop that QueryToXml runs while waiting, so the
        // second request starts from within the first. The depth is read before that request is
        // sent and is therefore 1.
        QTimer::singleShot(0, this, [&] {
            depthInside = HttpWaitDepth();
            inner = QueryValueDef(QStringLiteral("NESTED"), QStringLiteral("fail"));
        });
        const auto outer = QueryToXml(QStringLiteral("HOLD"));
        QCOMPARE(depthInside, 1);
        QCOMPARE(inner, QStringLiteral("inner"));
        QVERIFY(!outer->Error);
        QCOMPARE(outer->GetStr(0, QStringLiteral("V"), {}), QStringLiteral("outer"));
        // Back at 0, which shows that both waits were unwound even though the outer reply was
        // released before the inner one.
        QCOMPARE(HttpWaitDepth(), 0);
    }

    void serverDownFailsFast()
    {
        pointAt(freePort());
        QElapsedTimer t;
        t.start();
        QVERIFY(QueryToXml(QStringLiteral("SELECT 1"))->Error);
        QCOMPARE(QueryValueDef(QStringLiteral("SELECT 1"), QStringLiteral("d")), QStringLiteral("d"));
        QVERIFY(!ColumnMissing(QStringLiteral("T"), QStringLiteral("C")));
        QVERIFY(!RunSqlNoReturn(QStringLiteral("UPDATE T SET A=1")));
        TByte b;
        QVERIFY(!GetBlob(1, b));
        QCOMPARE(b, TByte(1, '\0'));
        QVERIFY(!PutBlob(1, "x"));
        // Starts with old text, because a failed post must empty the reply rather than leave an
        // earlier one standing.
        QString reply = QStringLiteral("old");
        PostDocument(1, QStringLiteral("<root/>"), QStringLiteral("G"), 79, reply);
        QVERIFY(reply.isEmpty());
        QCOMPARE(GetRecList(QStringLiteral("SELECT 1")), QString());
        QVERIFY(!WebLogin());
        TCrcDec r;
        GetSetServerVersion(QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("1"), r);
        QCOMPARE(int(r.Flag), 1);
        QVERIFY(r.Text.isEmpty());
        // One request may wait five seconds, so finishing all of them in under four proves that
        // none ran into the timeout.
        QVERIFY(t.elapsed() < 4000);
    }

    // A post that found no server is told apart from one the server answered badly: the save then
    // says the server cannot be reached.
    void unreachableServerIsToldApart()
    {
        {
            QMutexLocker l(&st.lock);
            st.brokenSeal = true;
        }
        QString reply;
        PostDocument(1, QStringLiteral("<root/>"), QStringLiteral("G-3"), 79, reply);
        // The server was reached and its badly sealed text handed over, so this is a failed
        // submission and not a lost connection.
        QVERIFY(!reply.isEmpty());
        QVERIFY(!LastRequestUnreachable());
        QCOMPARE(SubmitErrorText(), QStringLiteral("数据提交错误！"));

        pointAt(freePort());
        PostDocument(1, QStringLiteral("<root/>"), QStringLiteral("G-3"), 79, reply);
        QVERIFY(reply.isEmpty());
        QVERIFY(LastRequestUnreachable());
        QCOMPARE(SubmitErrorText(), QStringLiteral("无法连接Quelbo服务器，数据未提交！请稍候再试。"));
        // the next request that reaches a server clears it
        pointAt(server->port());
        {
            QMutexLocker l(&st.lock);
            st.brokenSeal = false;
        }
        QVERIFY(!QueryToXml(QStringLiteral("SELECT 1"))->Error);
        QVERIFY(!LastRequestUnreachable());
    }

    // A busy answer (503) that says when to come back is asked again, twice at most; one without
    // the hint, or busy throughout, is a failure and never data.
    void busyServerIsAskedAgain_data()
    {
        QTest::addColumn<QByteArray>("hint");
        QTest::addColumn<int>("busyTimes");
        QTest::addColumn<bool>("served");
        QTest::addColumn<int>("requests");
        // A hint of 0 means no wait between tries, which keeps the test quick.
        QTest::newRow("busy once, with a hint") << QByteArray("0") << 1 << true << 2;
        QTest::newRow("busy twice, with a hint") << QByteArray("0") << 2 << true << 3;
        // One request and two repeats make three, however long the server stays busy.
        QTest::newRow("busy throughout") << QByteArray("0") << 99 << false << 3;
        QTest::newRow("busy without a hint") << QByteArray() << 1 << false << 1;
    }
    void busyServerIsAskedAgain()
    {
        QFETCH(QByteArray, hint);
        QFETCH(int, busyTimes);
        QFETCH(bool, served);
        QFETCH(int, requests);
        // Atomic because the handler may run on another thread than the test that reads the count.
        std::atomic<int> seen{0};
        FakeHttpServer busy([&](const FakeRequest &) {
            FakeResponse r;
            // With busyTimes 2 the first two requests get 503 and the third is served.
            if (++seen > busyTimes) {
                r.body = "done";
                return r;
            }
            r.status = 503;
            r.body = "busy";
            if (!hint.isEmpty())
                r.headers << qMakePair(QByteArray("Retry-After"), hint);
            return r;
        });
        THttpClient c;
        const THttpResult r = c.Post(QStringLiteral("http://127.0.0.1:%1/SQLForm.aspx?LX=79").arg(busy.port()), "bill");
        QCOMPARE(r.Ok, served);
        // The busy text is still found in Body after a failure, so callers have to look at Ok
        // before taking it as data.
        QCOMPARE(r.Body, served ? QByteArray("done") : QByteArray("busy"));
        QCOMPARE(r.Status, served ? 200 : 503);
        QCOMPARE(seen.load(), requests);
        // The last request must carry the same body as the first; a repeat without it would submit
        // an empty document.
        QCOMPARE(busy.requests().value(requests - 1).body, QByteArray("bill"));
    }

    void silentServerTimesOut()
    {
        // It listens, so the connection succeeds, but no reply follows; only the timeout can end
        // the wait.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        pointAt(silent.serverPort());
        SetHttpTimeoutMs(300);
        QElapsedTimer t;
        t.start();
        QVERIFY(QueryToXml(QStringLiteral("SELECT 1"))->Error);
        QVERIFY(t.elapsed() < 3000);
        QCOMPARE(HttpWaitDepth(), 0);
        // init leaves the timeout alone, so the 300 ms must be undone here for the tests that
        // follow.
        SetHttpTimeoutMs(5000);
    }

    void shopProxyRule()
    {
        THttpClient c;
        ShopServerIP = QStringLiteral("10.1.2.3");
        // Port 0 stands for not set: SetShopProxy uses 80 and also writes it back to the global,
        // as the checks below show.
        ShopServerPort = 0;
        SetShopProxy(c, false);
        QCOMPARE(c.ProxyServer, QStringLiteral("10.1.2.3"));
        QCOMPARE(c.ProxyPort, 80);
        QCOMPARE(ShopServerPort, 80);
        QCOMPARE(c.Accept, QByteArray("tok-123"));
        // The same client is used again, so the direct setting has to clear the proxy left by the
        // call before.
        SetShopProxy(c, true);
        QVERIFY(c.ProxyServer.isEmpty());
        QCOMPARE(c.ProxyPort, 0);

        THttpClient d;
        // A name, too few parts, a part above 255 and a trailing space: none is an exact dotted
        // address, so neither proxy nor token is set.
        for (const char *host : {"shop.example.com", "10.1.2", "10.1.2.300", "1.2.3.4 "}) {
            ShopServerIP = QString::fromLatin1(host);
            SetShopProxy(d, false);
            QVERIFY2(d.ProxyServer.isEmpty(), host);
            QVERIFY(d.Accept.isEmpty());
        }
    }

    void smallHelpers()
    {
        QStringList l{QStringLiteral("a")};
        // Pieces are added behind what the list already holds and empty ones are skipped. A
        // separator may be longer than one character, as in the next call.
        SplitAppend(l, QStringLiteral("||b||c|"), QStringLiteral("|"));
        QCOMPARE(l, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        SplitAppend(l, QStringLiteral("x--y"), QStringLiteral("--"));
        QCOMPARE(l.size(), 5);
        QCOMPARE(HttpFormEncode(QStringLiteral("a b+c/中*@._-")), QStringLiteral("a+b%2Bc%2F%E4%B8%AD*@._-"));
        // Escapes are read from left to right: ^^ becomes a caret and the backquote after it stays
        // as it is, so no comma results.
        QCOMPARE(UnescapeListItem(QStringLiteral("^^`")), QStringLiteral("^`"));
        QCOMPARE(ListItem(QStringLiteral("1,a^`b,c"), 1), QStringLiteral("a,b"));
        // An empty item keeps its place, so b is still item 2.
        QCOMPARE(ListItem(QStringLiteral("a,,b"), 1), QString());
        QCOMPARE(ListItem(QStringLiteral("a,,b"), 2), QStringLiteral("b"));
        // Outer blanks go, quotes protect the comma, a doubled quote gives one quote, and the
        // trailing comma yields a last empty item.
        QCOMPARE(ListItems(QStringLiteral(" a b , \"c,\"\"d\" ,")),
                 QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c,\"d"), QString()}));
        QCOMPARE(ListItem(QString(), 0), QString());

        TCrcDec r;
        // Preset to success so that the 1 checked below must come from the call itself.
        r.Flag = 0;
        UploadSqlScript(QStringLiteral("T1"), QStringLiteral("NoSuchScript"), QStringLiteral("SQL"), r);
        QCOMPARE(int(r.Flag), 1);
        QCOMPARE(server->count(), 0); // a missing resource sends nothing
    }

    // Last: an application quit marks this thread's event loops as quitting for good.
    void appQuitEndsWaitWithFailure()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        pointAt(silent.serverPort());
        // Fires while QueryToXml waits in its event loop. The server stays silent and the timeout
        // is five seconds, so an end within three shows that the quit broke the wait.
        QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
        QElapsedTimer t;
        t.start();
        const auto x = QueryToXml(QStringLiteral("SELECT 1"));
        QVERIFY(x->Error);
        QVERIFY(t.elapsed() < 3000);
        QCOMPARE(HttpWaitDepth(), 0);
    }
};

QUELBO_TEST_MAIN(TestGwRequests)
#include "test_gw_requests.moc"
