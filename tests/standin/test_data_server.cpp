// The data module against the stand-in shop server: query retries on a fake clock, the rights
// blob stored with LX=6 and read back with LX=4, SysIni values with quotes, and document reversal
// as one all-or-nothing batch.
#include "cjglysqunit.h"
#include "clock.h"
#include "dataunit.h"
#include "httpcomm.h"
#include "qorctrls.h"
#include "rights.h"
#include "shopserver.h"
#include "testsupport.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// Sits between the client and the shop server: the first `failures` requests are answered
// "503" at once, every later one is passed on unchanged.
class FlakyRelay : public QObject
{
public:
    // Both ports matter here: upstreamPort is where good requests go, while the relay's own port
    // comes from the system, because listening on port 0 picks a free one. port() reports it
    // afterwards.
    FlakyRelay(int upstreamPort, int failures) : m_upstream(upstreamPort), m_failures(failures)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting clients, so the queue is
            // drained.
            while (QTcpSocket *s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
        });
    }
    int port() const { return m_server.serverPort(); }
    // Counts whole requests, those answered 503 and those passed on alike, so it equals the number
    // of tries the client made.
    int requests = 0;

private:
    // Length of one whole HTTP message at the start of buf, 0 while incomplete.
    static qsizetype messageLength(const QByteArray &buf)
    {
        const qsizetype head = buf.indexOf("\r\n\r\n");
        if (head < 0)
            return 0;
        // Stays 0 for a message without Content-Length, which then ends at its blank line.
        qsizetype body = 0;
        // Splitting at the line feed leaves a carriage return on each line; trimmed() takes it off
        // before the number is read.
        for (const QByteArray &line : buf.left(head).split('\n'))
            if (line.trimmed().toLower().startsWith("content-length:"))
                body = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        // The 4 is the blank line's own length. With the headers ending at offset 30 and
        // Content-Length 10 the message is whole at 44 bytes; at 43 the result is still 0.
        return buf.size() >= head + 4 + body ? head + 4 + body : 0;
    }

    // A read may bring part of a request or more than one, so bytes gather per socket and the loop
    // takes whole requests off the front. An unfinished rest stays in the buffer for the next
    // readyRead.
    void onData(QTcpSocket *s)
    {
        QByteArray &buf = m_buffers[s];
        buf += s->readAll();
        while (const qsizetype n = messageLength(buf)) {
            const QByteArray request = buf.left(n);
            buf.remove(0, n);
            ++requests;
            // The countdown belongs to the relay, not to a connection, so it goes on when the
            // client reconnects for its next try.
            if (m_failures > 0) {
                --m_failures;
                s->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                // This ends the life of the entry buf refers to, so the function must return
                // without touching buf again.
                m_buffers.remove(s);
                // Closes only after the pending 503 has been written out.
                s->disconnectFromHost();
                return;
            }
            s->write(forward(request));
        }
    }

    // Opens a fresh connection for each request and blocks until messageLength finds a whole
    // reply. The waits do not run this thread's event loop, so onData is not entered again
    // meanwhile. If the connection fails the result is empty; if a wait fails, it is whatever had
    // arrived.
    QByteArray forward(const QByteArray &request)
    {
        QTcpSocket up;
        up.connectToHost(QHostAddress::LocalHost, quint16(m_upstream));
        if (!up.waitForConnected(5000))
            return {};
        up.write(request);
        QByteArray reply;
        while (!messageLength(reply) && up.waitForReadyRead(5000))
            reply += up.readAll();
        return reply;
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_upstream;
    int m_failures;
};

// Asks the shop's engine directly, past the HTTP path under test. A failing statement or one
// without a result set gives -1, which cannot be mistaken for a count of zero.
int countWhere(ShopServer &shop, const QString &sqliteSql)
{
    int n = -1;
    shop.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r = e.execNative(sqliteSql);
        n = r.ok && !r.sets.isEmpty() ? r.sets.first().rows.value(0).value(0).toInt() : -1;
    });
    return n;
}

void execNative(ShopServer &shop, const QString &sql)
{
    shop.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r = e.execNative(sql);
        // QVERIFY2 returns from the lambda only: a failing statement marks the test as failed, but
        // the calling test function runs on.
        QVERIFY2(r.ok, qPrintable(r.error));
    });
}

// Tables a reversal touches, each with the rows of one document (BSBYCE is a view of ZC_SF).
const char *const kReversedTables[] = {"DANJU",     "XJYHMX",     "ZC_SF",       "HY_JFInfo",
                                       "ZC_SF_XLH", "ZC_SF_YSCM", "ZC_SF_PHZBQ", "FCXM_SF"};

// Puts one live row into each of the eight tables. lineId becomes ZC_SF.ID, and the three SFID
// tables refer to it, so each document needs its own lineId or their rows would be counted for
// both.
void seedDocument(ShopServer &shop, const QString &docNo, int lineId)
{
    // Doubles quotes for the SQL literal: XS'2024001 becomes XS''2024001.
    const QString no = QString(docNo).replace("'", "''");
    const QString id = QString::number(lineId);
    execNative(shop, QString("INSERT INTO DANJU(DJID,FX,Enabled) VALUES('%1',1,1)").arg(no));
    execNative(shop, QString("INSERT INTO XJYHMX(DJID,FX,Enabled) VALUES('%1',1,1)").arg(no));
    execNative(shop, QString("INSERT INTO ZC_SF(ID,DJID,FX,Enabled) VALUES(%2,'%1',1,1)").arg(no, id));
    execNative(shop, QString("INSERT INTO HY_JFInfo(ID,DJID,FX) VALUES(1,'%1',1)").arg(no));
    execNative(shop, QString("INSERT INTO ZC_SF_XLH(SFID,Enabled) VALUES(%1,1)").arg(id));
    execNative(shop, QString("INSERT INTO ZC_SF_YSCM(SFID,Enabled) VALUES(%1,1)").arg(id));
    execNative(shop, QString("INSERT INTO ZC_SF_PHZBQ(SFID,Enabled) VALUES(%1,1)").arg(id));
    execNative(shop, QString("INSERT INTO FCXM_SF(DJID,FX,Enabled) VALUES('%1',1,1)").arg(no));
}

// Rows of the document that still count (FX and Enabled untouched).
int liveRows(ShopServer &shop, const QString &docNo, int lineId)
{
    const QString no = QString(docNo).replace("'", "''");
    const QString id = QString::number(lineId);
    int live = 0;
    for (const char *t : kReversedTables) {
        const QString table = QString::fromLatin1(t);
        QString where;
        // The trailing underscore keeps ZC_SF itself out of this branch; it has a DJID and falls
        // to the last one.
        if (table.startsWith("ZC_SF_"))
            where = "SFID=" + id + " AND Enabled=1";
        else if (table == "HY_JFInfo")
            where = "DJID='" + no + "' AND FX=1";
        else if (table == "FCXM_SF")
            where = "DJID='" + no + "' AND Enabled=1";
        else
            where = "DJID='" + no + "' AND FX=1 AND Enabled=1";
        // A freshly seeded document adds up to 8 and a fully reversed one to 0. A failing count
        // adds -1, so it spoils either sum instead of passing unnoticed.
        live += countWhere(shop, "SELECT COUNT(*) FROM " + table + " WHERE " + where);
    }
    return live;
}

} // namespace

// Qt Test runs the slots in the order declared, and they share one shop, one client form and the
// global access token. Order matters: the authorization dialog test needs the 红冲 right that
// rightsBlobWrittenThenReadWithLevel stored for staff 8. Each reversal test seeds document numbers
// and line ids of its own, so that their rows do not mix.
class TestDataServer : public QObject
{
    Q_OBJECT
    std::unique_ptr<ShopServer> m_shop;
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<TDataForm> m_data;

    // Signs the supervisor (staff 8) in until the guard returned ends: he reverses on his own 红冲,
    // with no grant to ask for.
    auto signedInAsSupervisor()
    {
        ShopAccessToken = m_shop->login(8, ShopServer::staffPassword("pw", 8));
        // The guard must be kept in a named variable; as a discarded temporary it would sign staff
        // 7 in again before the next statement. It logs in anew rather than putting a saved token
        // back.
        return qScopeGuard([this] { ShopAccessToken = m_shop->login(7, ShopServer::staffPassword("pw", 7)); });
    }

    void pointAt(int port)
    {
        ShopServerIP = "127.0.0.1";
        ShopServerPort = port;
        // The base address keeps the shop's own port even when port names a relay, so only what
        // goes through ShopServerPort is diverted.
        ShopBaseUrl = QString("http://127.0.0.1:%1/").arg(m_shop->port());
    }

private slots:
    void initTestCase()
    {
        m_root = std::make_unique<TempRoot>();
        ShopServer::Options o;
        o.serverPassword = "pw";
        m_shop = std::make_unique<ShopServer>(o);
        QString error;
        QVERIFY2(m_shop->open(&error) && m_shop->start(&error), qPrintable(error));
        // the logged-in staff member administers: he writes others' rights
        execNative(*m_shop, "INSERT INTO RY_ZiYuan(ID,IsMJ,XM,GLJB) VALUES(7,1,'王''五',2)");
        execNative(*m_shop, "INSERT INTO RY_ZiYuan(ID,IsMJ,XM,GLJB) VALUES(8,1,'赵六',1)");
        ShopAccessToken = m_shop->login(7, ShopServer::staffPassword("pw", 7));
        QVERIFY(!ShopAccessToken.isEmpty());
        pointAt(m_shop->port());
        m_data = std::make_unique<TDataForm>();
        ClearRightRegistry();
        // Registered in the order of StandardRights onto an emptied registry; the rights test
        // looks them up by form name.
        for (int i = 0; i < StandardRightCount; ++i)
            RegisterStandardRight(StandardRights[i].FormName);
    }

    // Qt Test calls this after each test function and each data row, so a test may leave the
    // client pointed at a relay that is gone by then.
    void cleanup() { pointAt(m_shop->port()); }

    // Each wait between tries is 1000 ms and there are at most five tries. Two failures cost 2 x
    // 1000 ms and three requests. Four and five failures both cost 4000 ms, as nothing is waited
    // for after the last try.
    void queryRetries_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("waitedMs");
        QTest::addColumn<int>("requests");
        QTest::newRow("first try") << 0 << "王'五" << 0 << 1;
        QTest::newRow("two failures") << 2 << "王'五" << 2000 << 3;
        QTest::newRow("fifth try answers") << 4 << "王'五" << 4000 << 5;
        QTest::newRow("all five fail") << 5 << "" << 4000 << 5;
    }
    void queryRetries()
    {
        QFETCH(int, failures);
        QFETCH(QString, value);
        QFETCH(int, waitedMs);
        QFETCH(int, requests);
        DialogScript noDialogs; // gives up silently
        FakeClock clock;
        FlakyRelay relay(m_shop->port(), failures);
        pointAt(relay.port());
        // On the fake clock only the waits the client asks for should count, so the elapsed time
        // can be compared exactly.
        const qint64 start = Clock::tickMs();
        QCOMPARE(m_data->QueryScalar("SELECT XM FROM RY_ZiYuan WHERE ID=7"), value);
        QCOMPARE(Clock::tickMs() - start, qint64(waitedMs));
        QCOMPARE(relay.requests, requests);
        // Only the row where all tries fail expects an empty value, so emptiness doubles as the
        // expected failure flag.
        QCOMPARE(m_data->LastQueryFailed, value.isEmpty());
    }

    // A server that refuses the connection is not asked again: the query gives up at once.
    void refusedConnectionIsNotRetried()
    {
        DialogScript noDialogs;
        FakeClock clock;
        int closed = 0;
        {
            // Listening and closing again yields a port number that nobody serves any more, so
            // connecting to it is refused.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            closed = probe.serverPort();
        }
        pointAt(closed);
        const qint64 start = Clock::tickMs();
        QCOMPARE(m_data->QueryScalar("SELECT XM FROM RY_ZiYuan WHERE ID=7"), QString());
        // No time passed on the fake clock means no wait, and so no second try.
        QCOMPARE(Clock::tickMs() - start, qint64(0));
        QVERIFY(m_data->LastQueryFailed);
        QVERIFY(LastRequestUnreachable());
    }

    void rowAndListQueries()
    {
        const TXmlRow row = m_data->QueryFirstRow("SELECT ID,XM FROM RY_ZiYuan WHERE ID=8");
        QCOMPARE(XmlNodeInt(row, "ID"), 8);
        QCOMPARE(XmlNodeText(row, "XM"), QString("赵六"));
        QVERIFY(m_data->QueryFirstRow("SELECT ID FROM RY_ZiYuan WHERE ID=99").IsNil());
        // The old entry shows that a successful query replaces the list instead of adding to it.
        QStringList list{"old"};
        m_data->QueryColumnList("SELECT XM FROM RY_ZiYuan ORDER BY ID", list);
        QCOMPARE(list, QStringList({"王'五", "赵六"}));

        // A failing list query leaves the list as it was.
        FakeClock clock;
        FlakyRelay relay(m_shop->port(), 5);
        pointAt(relay.port());
        m_data->QueryColumnList("SELECT XM FROM RY_ZiYuan ORDER BY ID", list);
        QCOMPARE(list, QStringList({"王'五", "赵六"}));
        // The first relay has spent its five failures and would now pass requests on, so a new one
        // is needed.
        FlakyRelay again(m_shop->port(), 5);
        pointAt(again.port());
        // Staff 8 exists, so the nil row comes from the failed query and not from an empty result;
        // the five requests confirm it.
        QVERIFY(m_data->QueryFirstRow("SELECT ID FROM RY_ZiYuan WHERE ID=8").IsNil());
        QCOMPARE(again.requests, 5);
    }

    void sysIniValuesAreQuoted()
    {
        QVERIFY(m_data->WriteSysIni("小票联数说明", "(白'存根|红收款)"));
        // The second write must replace the first: the count further down expects a single row for
        // this name.
        QVERIFY(m_data->WriteSysIni("小票联数说明", "(白'存根|红收款|黄客户)"));
        QCOMPARE(m_data->ReadSysIni("小票联数说明", "d"), QString("(白'存根|红收款|黄客户)"));
        // Put into the SQL unescaped, this name would match any row and return a stored value;
        // quoted, it matches none and the default comes back.
        QCOMPARE(m_data->ReadSysIni("x' OR '1'='1", "d"), QString("d"));
        QCOMPARE(countWhere(*m_shop, "SELECT COUNT(*) FROM SysIni WHERE MC='小票联数说明'"), 1);
        QVERIFY(m_data->ServerNow().contains(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$")));
        QCOMPARE(m_data->ChildCount("RY_ZiYuan", 0), 2);
    }

    void rightsBlobWrittenThenReadWithLevel()
    {
        // The editor writes 256 bytes, byte n-1 for right n; the read puts the level byte first.
        TByte written(256, '\0');
        // Right 2 sits at index 1 here and at index 2 in what GetBlob returns, because of the
        // level byte in front. 0xA0 sets two bits, and the checks below expect just two of the
        // four rights asked about on XSDForm.
        written[2 - 1] = char(0xA0);                             // 销售单: 保存, 查看
        written[1 - 1] = char(SubRightMask("MainForm", "红冲")); // 高级权限: 红冲
        QVERIFY(PutBlob(8, written));
        QVERIFY(!PutBlob(8, TByte(10, '\1'))); // refused: not 256 bytes

        TByte read;
        QVERIFY(GetBlob(8, read));
        QCOMPARE(read.size(), 257);
        // The level byte equals the GLJB of 1 that staff 8 was inserted with.
        QCOMPARE(int(read.at(0)), 1);
        // Also shows that the refused 10-byte write left the stored blob alone.
        QCOMPARE(read.mid(1), written);

        // HasRightByName takes no staff number and judges by these two globals, so they are loaded
        // with what was read for staff 8. UserHasRightByName below is given the staff number
        // instead.
        RightsKind = QString::number(int(read.at(0)));
        UserRights = read;
        QVERIFY(HasRightByName("XSDForm", "保存"));
        QVERIFY(HasRightByName("XSDForm", "查看"));
        QVERIFY(!HasRightByName("XSDForm", "打印"));
        QVERIFY(!HasRightByName("XSDForm", "导出"));
        QVERIFY(!HasRightByName("JHDForm", "保存"));

        QCOMPARE(UserHasRightByName("MainForm", "红冲", 8), 1);
        QCOMPARE(UserHasRightByName("MainForm", "授权", 8), 0);
        QCOMPARE(UserHasRightByName("MainForm", "红冲", 99), 0); // no such staff: the read fails
    }

    void reversalChangesEveryTableOnce()
    {
        const QString doc = "XS'2024001";
        seedDocument(*m_shop, doc, 101);
        seedDocument(*m_shop, "XS2024002", 102);
        // The starting count gives the later 0 its meaning: rows that were there have been
        // changed, not missed by the seeding.
        QCOMPARE(liveRows(*m_shop, doc, 101), 8);
        // the supervisor the reversal names holds 红冲 (staff 8), a quote in his name
        execNative(*m_shop, "UPDATE RY_ZiYuan SET XM='赵''六' WHERE ID=8");
        const auto signedIn = signedInAsSupervisor();

        int asked = 0;
        m_data->SupervisorAuthorize = [&](const QString &title) {
            ++asked;
            // QCOMPARE leaves by a bare return, which a lambda returning an answer cannot have, so
            // it is wrapped in one that returns nothing.
            [&] { QCOMPARE(title, QString("红冲单据需要验证")); }();
            return TSupervisorAnswer{true, 8, "赵'六"};
        };
        DialogScript script;
        script.always("确定要红冲单据吗", Dialogs::IdOk);
        // Passed by reference: false makes the reversal ask the supervisor, and his consent turns
        // it true, which the second reversal below relies on.
        bool authorized = false;
        QVERIFY(m_data->ReverseDocument(doc, "退货", authorized));
        QVERIFY(authorized);
        QCOMPARE(liveRows(*m_shop, doc, 101), 0);
        QCOMPARE(liveRows(*m_shop, "XS2024002", 102), 8); // the other document is untouched
        QCOMPARE(countWhere(*m_shop, "SELECT COUNT(*) FROM DANJU WHERE DJID='XS''2024001' AND HCR='赵''六'"), 1);
        // the log line is the session's own (the supervisor signed in, staff 8)
        QCOMPARE(countWhere(*m_shop, "SELECT COUNT(*) FROM WorkLog WHERE UID=8 AND ID=1 AND LogType='系统日志' AND "
                                     "Txt='由【赵''六】红冲了单据【XS''2024001】，退货'"),
                 1);

        // Already authorized: no second question, the earlier supervisor is recorded.
        seedDocument(*m_shop, "XS2024003", 103);
        QVERIFY(m_data->ReverseDocument("XS2024003", "", authorized));
        QCOMPARE(asked, 1);
        QCOMPARE(countWhere(*m_shop, "SELECT COUNT(*) FROM WorkLog WHERE UID=8 AND ID=2 AND Txt LIKE '由【赵''六】%'"),
                 1);
        // The next test expects the plain name again.
        execNative(*m_shop, "UPDATE RY_ZiYuan SET XM='赵六' WHERE ID=8");
    }

    void reversalAskedThroughTheAuthorizationDialog()
    {
        seedDocument(*m_shop, "XS2024006", 106);
        const auto signedIn = signedInAsSupervisor();
        // The authorization dialog in the data module's slot; its right check reads the
        // supervisor's blob from the stand-in, the name comes by QueryScalar.
        TCJGLYSQForm form;
        TCJGLYSQForm *f = &form;
        f->Checks.CentralFirstRow = [](const QString &) { return QStringList{"1", "8"}; };
        f->Checks.ShopId = [] { return 1; };
        // Holds only because the rights test stored 红冲 for staff 8 earlier in the run.
        f->Checks.HasReversalRight = [](int staff) { return UserHasRightByName("MainForm", "红冲", staff) == 1; };
        f->Checks.ShopScalar = [this](const QString &sql) { return m_data->QueryScalar(sql); };
        m_data->SupervisorAuthorize = [f](const QString &title) {
            TSupervisorAnswer a;
            // Authorize returns false when consent was given, hence the negation.
            a.Authorized = !f->Authorize(title);
            a.AuthorizerId = f->AuthorizerId;
            a.AuthorizerName = f->AuthorizerName;
            return a;
        };
        DialogScript script;
        // The script plays the supervisor: it fills in the form, presses OK and hands back the
        // form's result.
        script.expectForm("操作授权登录", [&](QDialog *d) {
            auto *form = static_cast<TCJGLYSQForm *>(d);
            form->LabeledEdit1->setText("30000001");
            form->LabeledEdit2->setText("pw");
            form->OkClick();
            return form->result();
        });
        script.expect("确定要红冲单据吗【XS2024006】？", Dialogs::IdOk);
        bool authorized = false;
        QVERIFY(m_data->ReverseDocument("XS2024006", "", authorized));
        // Proves that both the authorization form and the confirming question were really shown.
        QVERIFY(script.allUsed());
        QCOMPARE(m_data->ReversalAuthorizerName, QString("赵六"));
        QCOMPARE(liveRows(*m_shop, "XS2024006", 106), 0);
        // The slot holds a pointer to the local form, so it is emptied before the form goes out of
        // scope.
        m_data->SupervisorAuthorize = nullptr;
    }

    void reversalRefusedOrCancelledChangesNothing()
    {
        seedDocument(*m_shop, "XS2024004", 104);
        // A default answer stands for a supervisor who did not consent.
        m_data->SupervisorAuthorize = [](const QString &) { return TSupervisorAnswer{}; };
        bool authorized = false;
        QVERIFY(!m_data->ReverseDocument("XS2024004", "", authorized));
        QVERIFY(!authorized);

        DialogScript script;
        script.expect("确定要红冲单据吗【XS2024004】？", Dialogs::IdCancel);
        // Skips the supervisor, whose slot still refuses, so that this call gets as far as the
        // confirming question and is cancelled there.
        authorized = true;
        QVERIFY(!m_data->ReverseDocument("XS2024004", "", authorized));
        QCOMPARE(liveRows(*m_shop, "XS2024004", 104), 8);
    }

    void failingStatementRollsBackTheWholeReversal()
    {
        seedDocument(*m_shop, "XS2024005", 105);
        const int logs = countWhere(*m_shop, "SELECT COUNT(*) FROM WorkLog");
        // The batch's last statement cannot run: the eight before it must not stay either.
        execNative(*m_shop, "DROP TRIGGER BSBYCE_Update");
        DialogScript script;
        script.always("确定要红冲单据吗", Dialogs::IdOk);
        // the clerk is told the server refused, in the server's words
        script.expect("错误:", Dialogs::IdOk);
        // Set beforehand so that no supervisor is asked and the batch itself is reached.
        bool authorized = true;
        QVERIFY(!m_data->ReverseDocument("XS2024005", "", authorized));
        QVERIFY2(script.allUsed(), qPrintable(script.seen().join(u'\n')));
        // Makes the view updatable again, with a body that changes no rows.
        execNative(*m_shop, "CREATE TRIGGER BSBYCE_Update INSTEAD OF UPDATE ON BSBYCE BEGIN SELECT 1; END");
        QCOMPARE(liveRows(*m_shop, "XS2024005", 105), 8);
        // The log line belongs to the same batch, so it must be rolled back as well.
        QCOMPARE(countWhere(*m_shop, "SELECT COUNT(*) FROM WorkLog"), logs);
    }

    void cleanupTestCase()
    {
        // The client form goes first, while the server is still running.
        m_data.reset();
        m_shop->stop();
    }
};

// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file.
QUELBO_TEST_MAIN(TestDataServer)
#include "test_data_server.moc"
