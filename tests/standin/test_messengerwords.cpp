// The messenger's words of ClentForm.aspx on the central stand-in: the cookie they need, the
// rows they give, what they store, and the requests they refuse.
#include "central/messengerwords.h"
#include "centralserver.h"
#include "idhashcrc.h"
#include "standin.h"
#include "standintestutil.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QTest>

using namespace StandinTest;

// Starts a demo set of servers, logs in as account 10002 and drives the messenger's web words over
// real HTTP, then compares each reply with what the central database holds. Requests go through
// word(), which carries the session cookie, while scalar() reaches the SQL engine directly, to
// prepare data or check it without passing the web layer. Qt Test runs init() and cleanup() around
// each test function and each data row, so changes made by one case don't reach the next. Within
// init() the port has to be known before the login, since the cookie comes from the server at that
// port.
class TestMessengerWords : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    // Read again after a restart, because the server may then listen on another port.
    int m_port = 0;
    std::string m_cookie;

    std::string login(const QString &account) { return messengerLogin(m_port, account); }
    // The word travels in the query string as LX and its parameters in the body. Each call opens
    // its own client, so nothing but the given cookie ties two requests together.
    Reply word(const QString &lx, const QByteArray &body, const std::string &cookie)
    {
        httplib::Client cli("127.0.0.1", m_port);
        cli.set_read_timeout(10, 0);
        httplib::Headers h;
        // An empty string sends no Cookie header at all, which is how the tests ask without a
        // session.
        if (!cookie.empty())
            h.emplace("Cookie", cookie);
        return toReply(cli.Post(("/ClentForm.aspx?LX=" + lx).toUtf8().constData(), h, bytes(body), "text/plain"));
    }
    // The usual form, asking with the session of 10002 that init() opened.
    Reply word(const QString &lx, const QByteArray &body) { return word(lx, body, m_cookie); }
    // Gives the first column of the first row of the first result set. A failed statement or an
    // empty result leaves an invalid QVariant, which reads as 0 through toInt() and as an empty
    // text through toString(). It also serves for statements run only for their effect, whose
    // failure isn't reported here.
    QVariant scalar(const QString &sql)
    {
        QVariant v;
        // The lambda fills v by reference and v is returned right after, so this relies on
        // withEngine running the lambda before it returns.
        m_servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(sql);
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                v = r.sets.first().rows.first().value(0);
        });
        return v;
    }

private slots:
    void init()
    {
        QString error;
        m_servers = demoServers(&error);
        // The error text is printed on failure, as no test can run without the servers.
        QVERIFY2(m_servers, qPrintable(error));
        m_port = m_servers->centralPort();
        m_cookie = login(QStringLiteral("10002"));
        QVERIFY(!m_cookie.empty());
    }
    // Destroying the servers here lets the next init() begin with newly made ones.
    void cleanup() { m_servers.reset(); }

    // One row per word, with the word serving as both row name and value, so a failure names the
    // word that answered without a session.
    void everyWordNeedsTheCookie_data()
    {
        QTest::addColumn<QString>("lx");
        for (const char *w : {"SeleSQL", "RunSql", "GetQQMsg", "MyFrend", "FastFindFrend", "InsertOneRec", "GetPhoto"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void everyWordNeedsTheCookie()
    {
        QFETCH(QString, lx);
        // The same sealed body goes to each word, whatever form that word normally takes, because
        // the answer expected here depends on the cookie alone.
        const Reply r = word(lx, sealedNode({{"SQL", QStringLiteral("SELECT 1")}}), "");
        QVERIFY(!r.sealOk);
        // The refusal is compared through raw because it comes as plain UTF-8 text without a seal.
        QCOMPARE(QString::fromUtf8(r.raw), QStringLiteral("已经过期"));
        // A cookie of the right shape that no login handed out must fare no better than none.
        const Reply forged = word(lx, sealedNode({{"SQL", QStringLiteral("SELECT 1")}}), "ASP.NET_SessionId=forged");
        QCOMPARE(QString::fromUtf8(forged.raw), QStringLiteral("已经过期"));
    }

    // Goes through the words that carry SQL and the different bodies they take: a sealed node, a
    // record XML, or bare text with a CRC prefix.
    void sqlWords()
    {
        const Reply rows = word(QStringLiteral("SeleSQL"),
                                sealedNode({{"SQL", QStringLiteral("SELECT NC,BZ FROM ZkUsers WHERE ID=10002")}}));
        QVERIFY(rows.sealOk);
        QVERIFY(rows.text.contains(QStringLiteral("<NC>王小明</NC>")));
        // With IsReturn=NO the answer is the number of rows changed. The condition names one ID,
        // so the text is exactly "1".
        const Reply changed =
            word(QStringLiteral("RunSql"),
                 recXml({{QStringLiteral("SQL"), QStringLiteral("UPDATE ZkUsers SET BZ='x' WHERE ID=10002")},
                         {QStringLiteral("IsReturn"), QStringLiteral("NO")}}));
        QVERIFY(changed.sealOk);
        QCOMPARE(changed.text, QStringLiteral("1"));
        // With IsReturn=YES the answer is the selected value itself.
        const Reply value =
            word(QStringLiteral("RunSql"),
                 recXml({{QStringLiteral("SQL"), QStringLiteral("SELECT A=dbo.GETDATETOSECOND(GETDATE())")},
                         {QStringLiteral("IsReturn"), QStringLiteral("YES")}}));
        QVERIFY(value.sealOk);
        // toLongLong() gives 0 for text that isn't a number, so this also fails if a message came
        // back in place of the seconds.
        QVERIFY(value.text.toLongLong() > 0);
        // Two columns are selected but only the first, NC, is answered.
        const Reply one =
            word(QStringLiteral("GetOneFieldValue"),
                 recXml({{QStringLiteral("SQL"), QStringLiteral("SELECT NC,BZ FROM ZkUsers WHERE ID=10004")}}));
        QCOMPARE(one.text, QStringLiteral("张伟"));
        // SQLForm.aspx answers the same word, only within a session but for the region list, which
        // the pickers ask before a login.
        const Reply plain = post(m_port, QStringLiteral("SQLForm.aspx?LX=GetOneFieldValue"),
                                 recXml({{QStringLiteral("SQL"),
                                          QStringLiteral("SELECT ID,NameJC FROM XZQuYu WHERE PID=0 ORDER BY Sort")}}));
        QCOMPARE(plain.status, 200);
        // Sent without a cookie, like the region list above, but with a query on users. The word
        // is the same, so the query text decides between an answer and the expiry message.
        const Reply other =
            post(m_port, QStringLiteral("SQLForm.aspx?LX=GetOneFieldValue"),
                 recXml({{QStringLiteral("SQL"), QStringLiteral("SELECT NC,BZ FROM ZkUsers WHERE ID=10001")}}));
        QCOMPARE(QString::fromUtf8(other.raw), QStringLiteral("已经过期"));
        QVERIFY(!other.sealOk);
        // This word takes the bare statement, encoded as GBK and prefixed with its CRC, instead of
        // a record.
        const Reply list = word(QStringLiteral("GetFieldList"),
                                AddCrcPrefix(Gbk::encode(QStringLiteral("SELECT MSG FROM MSGTable WHERE ID=1"))));
        // The expected text is read from the engine, so the test doesn't depend on the wording of
        // the demo message.
        const QString first = scalar(QStringLiteral("SELECT MSG FROM MSGTable WHERE ID=1")).toString();
        // Without this check, two empty texts would compare equal and prove nothing.
        QVERIFY(!first.isEmpty());
        QCOMPARE(list.text, first);
        const Reply node = word(QStringLiteral("GetOneRecToNode"),
                                sealedNode({{"SQL", QStringLiteral("SELECT NC,BZ FROM ZkUsers WHERE ID=10003")}}));
        QVERIFY(node.sealOk);
        // Parsing the reply and reading NC by name shows that the text is a usable node, beyond
        // merely containing the name.
        TQORNode rec;
        rec.SetText(node.text);
        QCOMPARE(rec.GetValue(QStringLiteral("NC")), QStringLiteral("李丽"));
        // A call by name in place of a SELECT must be let through by SeleSQL as well. Only the
        // seal is checked, not the rows.
        const Reply online =
            word(QStringLiteral("SeleSQL"), sealedNode({{"SQL", QStringLiteral("dbo.GETLineZT 10002")}}));
        QVERIFY(online.sealOk);
    }

    // The answer of RunSql without a return value: rows changed, -1 when nothing ran. Statements as
    // the clients send them (caller 10002); %MM% stands for the caller's password digest.
    void runSqlAnswersWhatRan_data()
    {
        QTest::addColumn<QString>("prepare"); // run by the service itself first
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("answer");
        // Shared by two rows below: without the folder the insert runs and the answer is 1, and
        // with the folder prepared beforehand the insert is skipped and the answer is -1.
        const QString folder =
            QStringLiteral("IF NOT EXISTS(SELECT * FROM ZkGroup WHERE UseID=10002 AND GName='新分组') "
                           "INSERT ZkGroup(UseID,GName) VALUES(10002,'新分组')");
        QTest::newRow("update of one row")
            << QString() << QStringLiteral("UPDATE ZkUsers SET BZ='y' WHERE ID=10002") << QStringLiteral("1");
        // An update that ran but matched nothing answers 0, which callers can tell from the -1 of
        // a statement that never ran.
        QTest::newRow("update of no row")
            << QString() << QStringLiteral("UPDATE ZkGroup SET GName='y' WHERE ID=999999") << QStringLiteral("0");
        QTest::newRow("IF that ran its insert") << QString() << folder << QStringLiteral("1");
        // The prepared insert makes the EXISTS true, so NOT EXISTS fails and no data statement
        // runs.
        QTest::newRow("IF that skipped its insert")
            << QStringLiteral("INSERT INTO ZkGroup(UseID,GName) VALUES(10002,'新分组')") << folder
            << QStringLiteral("-1");
        // The version setting's proof is the administrator's (account 10000), here with 10002's password.
        QTest::newRow("IF that ran an update of no row")
            << QStringLiteral("INSERT INTO ZkUsers(ID,MM,NC) SELECT 10000,MM,'管理员' FROM ZkUsers WHERE ID=10002")
            << QStringLiteral(
                   "IF EXISTS(SELECT * FROM ZkUsers WHERE ID=10000 AND MM='%MM%') UPDATE SoftVer SET Ver='9' WHERE "
                   "QbBS='none'")
            << QStringLiteral("0");
        // A SELECT changes no rows, so with IsReturn=NO it counts as nothing having run.
        QTest::newRow("no data statement")
            << QString() << QStringLiteral("SELECT A=dbo.GETDATETOSECOND(GETDATE())") << QStringLiteral("-1");
        // The blanks in front must not keep the UPDATE from being recognized and counted.
        QTest::newRow("update after a leading blank")
            << QString() << QStringLiteral("  UPDATE ZkUsers SET BZ='y' WHERE ID=10002") << QStringLiteral("1");
    }
    void runSqlAnswersWhatRan()
    {
        QFETCH(QString, prepare);
        QFETCH(QString, sql);
        QFETCH(QString, answer);
        // Runs straight in the engine, before the request, so the preparation isn't subject to the
        // checks of the web word.
        if (!prepare.isEmpty())
            scalar(prepare);
        // The digest has to equal the MM that the prepare step copied from 10002 to 10000. If it
        // differed, the IF would be false and the answer -1 instead of 0. Rows without the
        // placeholder pass through unchanged.
        sql.replace(QStringLiteral("%MM%"), MD5Hex(QByteArray("123456")));
        const Reply r =
            word(QStringLiteral("RunSql"),
                 recXml({{QStringLiteral("SQL"), sql}, {QStringLiteral("IsReturn"), QStringLiteral("NO")}}));
        QVERIFY2(r.sealOk, qPrintable(r.text));
        QCOMPARE(r.text, answer);
    }

    // Each row gives a list word and the fragments its reply must contain. Other rows and fields
    // may be there too, so added demo data needn't break the test.
    void listWords_data()
    {
        QTest::addColumn<QString>("lx");
        QTest::addColumn<QStringList>("contains");
        QTest::newRow("MyGroup") << "MyGroup"
                                 << QStringList{QStringLiteral("<GName>我的好友</GName>"),
                                                QStringLiteral("<LB>1</LB>")};
        QTest::newRow("MyQunGrp") << "MyQunGrp" << QStringList{QStringLiteral("<GName>我的群</GName>")};
        QTest::newRow("MyFrend") << "MyFrend"
                                 << QStringList{QStringLiteral("<FrdID>10001</FrdID>"),
                                                QStringLiteral("<FrdID>10003</FrdID>"),
                                                // Birth dates as the client reads them.
                                                QStringLiteral("<CSDate>19800101</CSDate>")};
        QTest::newRow("MyQuing") << "MyQuing" << QStringList{QStringLiteral("<CName>演示店员群</CName>")};
        QTest::newRow("FindRecently") << "FindRecently" << QStringList{QStringLiteral("<FYID>10001</FYID>")};
    }
    // All words get the same record with the caller's own UID.
    void listWords()
    {
        QFETCH(QString, lx);
        QFETCH(QStringList, contains);
        const Reply r = word(lx, recXml({{QStringLiteral("UID"), QStringLiteral("10002")}}));
        QVERIFY2(r.sealOk, qPrintable(r.text));
        for (const QString &c : contains)
            QVERIFY2(r.text.contains(c), qPrintable(r.text));
        // 10004 is a demo user but not a friend of 10002, so it would only show up if the list
        // weren't limited to the caller's friends.
        QVERIFY(!r.text.contains(QStringLiteral("<FrdID>10004</FrdID>")));
        // Nobody is among the own friends.
        if (lx == QLatin1String("MyFrend"))
            QVERIFY(!r.text.contains(QStringLiteral("<FrdID>10002</FrdID>")));
    }

    // Follows one message from storing to fetching: who it is said to be from, who may read it,
    // and that a second fetch no longer has it. The order of the fetches matters, since a
    // successful fetch uses the rows up.
    void messagesAreOwnAndHandedOutOnce()
    {
        // The record tries three things at once: a sender name that isn't the caller's, a date
        // given as $GETDATE() to be evaluated, and a text whose quote and DELETE would end the
        // statement if it were pasted into SQL.
        const Reply id =
            word(QStringLiteral("InsertOneRec"),
                 recXml({{QStringLiteral("TN"), QStringLiteral("MSGTable")},
                         {QStringLiteral("XXLB"), QStringLiteral("0")},
                         {QStringLiteral("FYID"), QStringLiteral("10002")},
                         {QStringLiteral("FYXM"), QStringLiteral("O'Neil")},
                         {QStringLiteral("CKID"), QStringLiteral("10002")},
                         {QStringLiteral("FYDT"), QStringLiteral("$GETDATE()")},
                         {QStringLiteral("MSG"), QStringLiteral("it's here'); DELETE FROM MSGTable; --")}}));
        QVERIFY2(id.sealOk, qPrintable(id.text));
        // The answer is the ID of the new row, and the queries below use it to find the row again.
        QVERIFY(id.text.toLongLong() > 0);
        // The sender's name is the caller's own; the text is kept as it was sent.
        QCOMPARE(scalar(QStringLiteral("SELECT FYXM FROM MSGTable WHERE ID=%1").arg(id.text)).toString(),
                 QStringLiteral("王小明"));
        QCOMPARE(scalar(QStringLiteral("SELECT MSG FROM MSGTable WHERE ID=%1").arg(id.text)).toString(),
                 QStringLiteral("it's here'); DELETE FROM MSGTable; --"));
        // A dollar sign left in the column would mean the expression was stored as text instead of
        // being evaluated.
        QVERIFY(
            !scalar(QStringLiteral("SELECT FYDT FROM MSGTable WHERE ID=%1").arg(id.text)).toString().contains(u'$'));
        // 10003 does not get 10002's messages, even when asking for them.
        const std::string other = login(QStringLiteral("10003"));
        // This has to come before 10002's own fetch. Afterwards the message would be gone from the
        // queue, and its absence here would say nothing about ownership.
        const Reply foreign =
            word(QStringLiteral("GetQQMsg"), recXml({{QStringLiteral("CKID"), QStringLiteral("10002")}}), other);
        // The request is answered normally, just without the other account's message, rather than
        // being refused.
        QVERIFY(foreign.sealOk);
        QVERIFY(!foreign.text.contains(QStringLiteral("it's here")));
        const Reply first =
            word(QStringLiteral("GetQQMsg"), recXml({{QStringLiteral("CKID"), QStringLiteral("10002")},
                                                     {QStringLiteral("IsFirst"), QStringLiteral("1")}}));
        QVERIFY(first.sealOk);
        QCOMPARE(first.text.count(QStringLiteral("<REC>")), 2); // the demo message and the new one
        QVERIFY(first.text.contains(QStringLiteral("it's here")));
        // The same receiver asks again and gets a sealed reply with no rows.
        const Reply second =
            word(QStringLiteral("GetQQMsg"), recXml({{QStringLiteral("CKID"), QStringLiteral("10002")}}));
        QVERIFY(second.sealOk);
        QCOMPARE(second.text.count(QStringLiteral("<REC>")), 0);
    }

    // A fetch whose reply never reaches the receiver (it went away after asking) leaves the rows
    // for the next fetch; a reply taken whole hands them out once.
    void fetchedMessagesKeptUntilReceived()
    {
        const QByteArray fetch = recXml({{QStringLiteral("CKID"), QStringLiteral("10002")}});
        // Counting is itself a complete fetch, so each call also uses up the rows it counts.
        const auto fetchRows = [&] {
            return word(QStringLiteral("GetQQMsg"), fetch).text.count(QStringLiteral("<REC>"));
        };
        // Besides checking that something waits, this empties the queue, so the rounds below meet
        // only the rows they insert.
        QVERIFY(fetchRows() > 0); // the demo's waiting messages
        // Repeated because the moment at which the server notices the closed connection can
        // differ. Each round has its own text, so a row left from an earlier round can't pass for
        // the current one.
        for (int round = 0; round < 5; ++round) {
            m_servers->central().withEngine([&](tsql::Engine &e) {
                // Inserted directly in the engine as an unread message from 10001 to 10002, with
                // the text bound as parameter ?1.
                QVERIFY(e.execNative(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,CKID,FYDT,MSG,IsRead) "
                                                    "VALUES(0,0,10001,'a',10002,'2026-01-01 10:00:00',?1,0)"),
                                     {QStringLiteral("round %1").arg(round)})
                            .ok);
            });
            // Written by hand because the HTTP client would wait for the reply, and this test has
            // to leave before reading it. Content-Length must match the body, or the server would
            // not see a complete request.
            const QByteArray request =
                "POST /ClentForm.aspx?LX=GetQQMsg HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " +
                QByteArray::fromStdString(m_cookie) +
                "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(fetch.size()) + "\r\n\r\n" +
                fetch;
            const int fd = rawConnect(m_port);
            QVERIFY(fd >= 0);
            QVERIFY(sendAll(fd, request));
            ::close(fd); // gone before the reply
            // The row comes with a later fetch (at once, or once the lost reply has given it up).
            bool got = false;
            // Up to 50 tries with 100 ms between them, so about five seconds of waiting plus the
            // time of the requests.
            for (int tries = 0; !got && tries < 50; ++tries) {
                got = word(QStringLiteral("GetQQMsg"), fetch).text.contains(QStringLiteral("round %1").arg(round));
                if (!got)
                    QTest::qWait(100);
            }
            QVERIFY(got);
            // The fetch that found the row was read whole, so nothing may be left. This also gives
            // the next round an empty queue.
            QCOMPARE(fetchRows(), 0);
        }
    }

    // Sends the same record twice. KeySum is 2 and two fields follow, MsgID 77 and UseID 10002, so
    // the second request has to find the first one's row and the count stays 1 instead of becoming
    // 2. The count covers the whole table, so it relies on the demo data having no rows there.
    void upsertUpdatesByItsKeys()
    {
        const QList<std::pair<QString, QString>> rec = {{QStringLiteral("TN"), QStringLiteral("ZkDelMsg")},
                                                        {QStringLiteral("KeySum"), QStringLiteral("2")},
                                                        {QStringLiteral("MsgID"), QStringLiteral("77")},
                                                        {QStringLiteral("UseID"), QStringLiteral("10002")}};
        QVERIFY(word(QStringLiteral("UPOrInsertOneRec"), recXml(rec)).sealOk);
        QVERIFY(word(QStringLiteral("UPOrInsertOneRec"), recXml(rec)).sealOk);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ZkDelMsg")).toInt(), 1);
    }

    // Table and field names can't be bound as values, so these rows check that names are refused
    // when unknown, when they carry SQL, or when they name a protected column.
    void refusedRecords_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::newRow("table with a second statement") << "ZkUsers;DELETE ZkUsers"
                                                       << "NC";
        QTest::newRow("unknown table") << "SysObjects"
                                       << "NC";
        QTest::newRow("unknown column") << "ZkUsers"
                                        << "NC) VALUES('x');DELETE FROM ZkUsers;--";
        // MM is a real column of ZkUsers, so an existing name alone isn't enough to be accepted.
        QTest::newRow("password digest") << "ZkUsers"
                                         << "MM";
    }
    void refusedRecords()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        // Counted before the request, so that both an inserted row and a DELETE that got through
        // would show as a difference.
        const int before = scalar(QStringLiteral("SELECT COUNT(*) FROM ZkUsers")).toInt();
        const Reply r =
            word(QStringLiteral("InsertOneRec"), recXml({{QStringLiteral("TN"), table}, {field, QStringLiteral("x")}}));
        QVERIFY(!r.sealOk);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ZkUsers")).toInt(), before);
    }

    // Each row fills the four form fields of the search. The expected text doubles as the verdict:
    // empty means refused, anything else must appear in a sealed reply.
    void fastFind_data()
    {
        QTest::addColumn<QString>("tn");
        QTest::addColumn<QString>("fds");
        QTest::addColumn<QString>("wheres");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("people by name") << "ZkUsers"
                                        << "ID,NC" << QStringLiteral("ID LIKE '%王%' OR NC LIKE '%王%'") << ""
                                        << "王小明";
        // A condition no picker sends.
        QTest::newRow("by id, ordered") << "ZkUsers"
                                        << "ID,NC"
                                        << "ID=10004 OR ID=10003"
                                        << "ID DESC"
                                        << "";
        // Keywords and a semicolon inside quotes are data, so the search must be accepted. Only
        // the root element is expected, since the case is about acceptance and not about finding
        // somebody.
        QTest::newRow("literal with keywords is a value")
            << "ZkUsers"
            << "ID,NC" << QStringLiteral("ID LIKE '%DELETE;%' OR NC LIKE '%DELETE;%'") << ""
            << "<root";
        QTest::newRow("TN with a statement") << "ZkUsers;DELETE ZkUsers"
                                             << "ID"
                                             << ""
                                             << ""
                                             << "";
        // ID alone would be accepted, but one field that isn't allowed refuses the whole request.
        QTest::newRow("unknown field") << "ZkUsers"
                                       << "ID,MM"
                                       << ""
                                       << ""
                                       << "";
        QTest::newRow("second statement in the condition") << "ZkUsers"
                                                           << "ID"
                                                           << "1=1;DELETE FROM ZkUsers"
                                                           << ""
                                                           << "";
        QTest::newRow("sub-query") << "ZkUsers"
                                   << "ID"
                                   << "ID IN (SELECT UseID FROM ZkFrnds)"
                                   << ""
                                   << "";
        // The one sub-query accepted here. Group 20001 has the members 10001, 10002 and 10003, and
        // the pattern %1000% matches 10004 as well, so 10004 is left as somebody to invite.
        QTest::newRow("the invitation picker's not-yet-members")
            << "ZkUsers"
            << "ID,NC"
            << QStringLiteral(
                   "(ID LIKE '%1000%' OR NC LIKE '%1000%') AND ID NOT IN (SELECT UseID FROM ZkCrods WHERE CrdID=20001)")
            << ""
            << "10004";
        // The accepted sub-query must not open the way for a second one in the same condition.
        QTest::newRow("another sub-query beside it") << "ZkUsers"
                                                     << "ID"
                                                     << "ID NOT IN (SELECT UseID FROM ZkCrods WHERE CrdID=20001) AND "
                                                        "ID IN (SELECT UseID FROM ZkFrnds)"
                                                     << ""
                                                     << "";
        // A comment mark could cut off whatever is appended after the condition, such as the ORDER
        // BY.
        QTest::newRow("comment") << "ZkUsers"
                                 << "ID"
                                 << "1=1 --"
                                 << ""
                                 << "";
        // Sorting takes column names only, so even a harmless expression is refused.
        QTest::newRow("order by an expression") << "ZkUsers"
                                                << "ID"
                                                << ""
                                                << "(SELECT 1)"
                                                << "";
    }
    // Sends a multipart form instead of a sealed body, which is why it builds its own client and
    // passes the cookie itself.
    void fastFind()
    {
        QFETCH(QString, tn);
        QFETCH(QString, fds);
        QFETCH(QString, wheres);
        QFETCH(QString, orderBy);
        QFETCH(QString, expected);
        httplib::Client cli("127.0.0.1", m_port);
        // The two empty strings of each item are its file name and content type, which makes it an
        // ordinary form field.
        httplib::MultipartFormDataItems items = {{"TN", tn.toStdString(), "", ""},
                                                 {"FDS", fds.toStdString(), "", ""},
                                                 {"Wheres", wheres.toStdString(), "", ""},
                                                 {"OrderBy", orderBy.toStdString(), "", ""}};
        const int before = scalar(QStringLiteral("SELECT COUNT(*) FROM ZkUsers")).toInt();
        const Reply r = toReply(cli.Post("/ClentForm.aspx?LX=FastFindFrend", {{"Cookie", m_cookie}}, items));
        // One comparison covers both directions: a refused row must not be sealed, and an accepted
        // one must be.
        QCOMPARE(r.sealOk, !expected.isEmpty());
        if (!expected.isEmpty())
            QVERIFY2(r.text.contains(expected), qPrintable(r.text));
        // Holds for accepted searches too, as a search may never change the users.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ZkUsers")).toInt(), before);
    }

    // Calls the composer directly to see the exact statement, which the HTTP tests can only judge
    // by its rows. The composer adds the limit TOP 100 by itself.
    void composedFindIsOneSelect()
    {
        QString why;
        QCOMPARE(MessengerWords::composeFastFind(
                     {QStringLiteral("ID"), QStringLiteral("NC")}, QStringLiteral("ZkUsers"), QStringLiteral("ID,NC"),
                     QStringLiteral("ID=10002 OR NC LIKE '%王%'"), QStringLiteral("ID"), &why),
                 QStringLiteral("SELECT TOP 100 ID,NC FROM ZkUsers WHERE ID=10002 OR NC LIKE '%王%' ORDER BY ID"));
        // With no known fields nothing can be composed. The result is then empty and the reason is
        // left in why.
        QVERIFY(MessengerWords::composeFastFind({}, QStringLiteral("X"), QStringLiteral("ID"), {}, {}, &why).isEmpty());
        QVERIFY(!why.isEmpty());
    }

    // Covers the words whose answers aren't record lists: state pairs, picture bytes and a bare
    // address.
    void onlineStatesAndHeads()
    {
        const Reply states =
            word(QStringLiteral("GetOnLines"), recXml({{QStringLiteral("ID"), QStringLiteral("10002")},
                                                       {QStringLiteral("HYORQUN"), QStringLiteral("0")}}));
        QVERIFY(states.sealOk);
        // The demo's friends: the others, never the user.
        QCOMPARE(states.text, QStringLiteral("10001=0,10003=0"));
        // With HYORQUN=1 the ID is a group instead of a user, and here the caller 10002 is listed
        // among the members. The comparison is exact, so the order of the IDs matters too.
        const Reply members =
            word(QStringLiteral("GetOnLines"), recXml({{QStringLiteral("ID"), QStringLiteral("20001")},
                                                       {QStringLiteral("HYORQUN"), QStringLiteral("1")}}));
        QCOMPARE(members.text, QStringLiteral("10001=0,10002=0,10003=0"));
        const Reply head = word(QStringLiteral("GetHeadPic"), recXml({{QStringLiteral("UID"), QStringLiteral("10001")},
                                                                      {QStringLiteral("ATime"), QStringLiteral("0")},
                                                                      {QStringLiteral("GG"), QStringLiteral("60")},
                                                                      {QStringLiteral("GR"), QStringLiteral("G")}}));
        // The picture comes as bare bytes without a seal, so the PNG signature is looked for in
        // raw.
        QVERIFY(head.raw.startsWith("\x89PNG"));
        // ATime says how recent the caller's copy is. A time 1000 seconds ahead is newer than any
        // stored picture, so the reply has no body.
        const Reply unchanged =
            word(QStringLiteral("GetHeadPic"),
                 recXml({{QStringLiteral("UID"), QStringLiteral("10001")},
                         {QStringLiteral("ATime"), QString::number(QDateTime::currentSecsSinceEpoch() + 1000)}}));
        QVERIFY(unchanged.raw.isEmpty());
        // word() can only post, and this word is asked with GET.
        httplib::Client cli("127.0.0.1", m_port);
        const Reply ip = toReply(cli.Get("/ClentForm.aspx?LX=GetMyPubIP", {{"Cookie", m_cookie}}));
        // The test connects over loopback, so that is the address the server sees.
        QCOMPARE(ip.text, QStringLiteral("127.0.0.1"));
    }

    // The session is valid here, so the answer must be the "not supported" text and not the expiry
    // message that the same word gives without a cookie.
    void laterWordsAreNotSupportedYet()
    {
        const Reply r = word(QStringLiteral("GetPhoto"), recXml({{QStringLiteral("UID"), QStringLiteral("10002")}}));
        QVERIFY(!r.sealOk);
        QCOMPARE(r.text, QStringLiteral("暂不支持"));
    }

    // Stops and starts the same central server while keeping the old cookie, which must then be
    // answered like an expired one.
    void restartForgetsWebSessions()
    {
        m_servers->central().stop();
        QString error;
        QVERIFY2(m_servers->central().start(&error), qPrintable(error));
        // Without reading the port again, the request could go to a port nobody listens on.
        m_port = m_servers->centralPort();
        const Reply r = word(QStringLiteral("MyFrend"), recXml({{QStringLiteral("UID"), QStringLiteral("10002")}}));
        QCOMPARE(QString::fromUtf8(r.raw), QStringLiteral("已经过期"));
    }
};

// The moc file included after this is needed because the Q_OBJECT class is declared in a source
// file and not in a header.
QUELBO_TEST_MAIN(TestMessengerWords)
#include "test_messengerwords.moc"
