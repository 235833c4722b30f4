// The web layer against the central stand-in: parameters, the words the main window loads with,
// the worker thread, and a service that was restarted and forgot the web session.
#include "messengerfixture.h"
#include "tsqlengine.h"
#include "zkweb.h"
#include "zkwebhelpers.h"

#include "testmain.h"
#include <QSignalSpy>

// The first three tests call plain helpers without any service. The other three start a
// MessengerFixture of their own, choose account 10002 with useAccount and only then call WebLogin,
// since the login is meant for the chosen account.
class TestZkWeb : public QObject
{
    Q_OBJECT

private slots:
    void parameterLines()
    {
        // Pieces are separated by the bell character. The empty piece between two separators is
        // dropped, the first equals sign alone splits name from value, so B keeps "x=y", and C
        // without one gets an empty value.
        const auto p = ZkWeb::SplitParams(QStringLiteral("A=1\a\aB=x=y\aC"));
        QCOMPARE(p.size(), 3);
        QCOMPARE(p[0], qMakePair(QStringLiteral("A"), QStringLiteral("1")));
        QCOMPARE(p[1], qMakePair(QStringLiteral("B"), QStringLiteral("x=y")));
        QCOMPARE(p[2], qMakePair(QStringLiteral("C"), QString()));
        QString many;
        // Two hundred pairs, P0=0 to P199=199, go in and 127 come out: the excess is dropped
        // without an error.
        for (int i = 0; i < 200; ++i)
            many += QStringLiteral("P%1=%1\a").arg(i);
        QCOMPARE(ZkWeb::SplitParams(many).size(), 127);
    }

    void fitCenterRect_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QRect>("fitted");
        // The smaller ratio decides: 400/800 gives 0.5, so the picture becomes 400x300, and the
        // spare height of 100 is split into 50 above and 50 below.
        QTest::newRow("800x600 in 400x400") << QSize(800, 600) << QSize(400, 400) << QRect(0, 50, 400, 300);
        // The scale stops at 1, so the picture keeps its size and is centred: (400-100)/2 = 150
        // and (400-50)/2 = 175.
        QTest::newRow("100x50 is not enlarged") << QSize(100, 50) << QSize(400, 400) << QRect(150, 175, 100, 50);
        QTest::newRow("tall picture") << QSize(100, 400) << QSize(200, 200) << QRect(75, 0, 50, 200);
        QTest::newRow("empty picture") << QSize(0, 10) << QSize(200, 200) << QRect();
    }
    void fitCenterRect()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, box);
        QFETCH(QRect, fitted);
        QCOMPARE(FitCenterRect(picture.width(), picture.height(), box.width(), box.height()), fitted);
    }

    void keyValueStore()
    {
        TTowStrings t;
        QCOMPARE(t.Add(QStringLiteral("7"), QStringLiteral("a")), 0);
        t.Add(QStringLiteral("Key"), QStringLiteral("b"));
        QCOMPARE(t.GetValue(QStringLiteral("KEY")), QStringLiteral("b"));
        QCOMPARE(t.ValueAt(-1), QString());
        QCOMPARE(t.ValueAt(2), QString());
        // Setting an unknown key adds nothing, which the unchanged count of 2 shows; the integer
        // form below reaches the key "7" by its text.
        t.SetValue(QStringLiteral("missing"), QStringLiteral("x"));
        QCOMPARE(t.Keys.size(), 2);
        t.SetValueInt(7, QStringLiteral("c"));
        QCOMPARE(t.GetValue(QStringLiteral("7")), QStringLiteral("c"));
        QVERIFY(t.HasKey(QStringLiteral("key")));
        TPageDownState p;
        p.NoMore = true;
        p.LastID = 5;
        p.Reset();
        QVERIFY(!p.NoMore && p.LastID == 0 && p.LastXH == 0);
        QCOMPARE(NewGuidText().size(), 32);
    }

    void centralRestartLogsInAgainOnce()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        MessengerFixture::useAccount(QStringLiteral("10002"));
        QVERIFY(WebLogin());
        TMyXML doc;
        QVERIFY(WebCallToDoc(doc, {}, QStringLiteral("UID=10002"), QStringLiteral("MyFrend")));
        f.servers->central().stop();
        QString error;
        QVERIFY2(f.servers->central().start(&error), qPrintable(error));
        // The restarted service has to be pointed at again before the next call. The client still
        // acts on its old session, which the new service does not know.
        f.pointAtServers();
        const QString marker = MessengerFixture::mark();
        // The call that meets the lost session fails even though it logs in again on the way: the
        // caller has to repeat it, as done below. Counting from the marker leaves out the first
        // login and proves that there was exactly one new one.
        QVERIFY(!WebCallToDoc(doc, {}, QStringLiteral("UID=10002"), QStringLiteral("MyFrend")));
        const QStringList lines = MessengerFixture::linesSince(marker);
        QCOMPARE(lines.count(QStringLiteral("检测到:已经过期")), 1);
        QCOMPARE(lines.count(QStringLiteral("WEB验证成功")), 1);
        QVERIFY(WebCallToDoc(doc, {}, QStringLiteral("UID=10002"), QStringLiteral("MyFrend")));
        // The demo's friends of 10002: the others, not the user.
        QCOMPARE(doc.RecordCount(), 2);
        QCOMPARE(doc.GetInt(0, QStringLiteral("FrdID"), 0), 10001);
        QCOMPARE(doc.GetInt(1, QStringLiteral("FrdID"), 0), 10003);
    }

    void wordsOfTheMainWindow()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        MessengerFixture::useAccount(QStringLiteral("10002"));
        QVERIFY(WebLogin());
        // The first argument picks where to look: 0 finds the NC of a user, 1 the CName of a
        // group. An ID that is not found gives an empty text.
        QCOMPARE(GetFieldOf(0, QStringLiteral("NC"), 10004), QStringLiteral("张伟"));
        QCOMPARE(GetFieldOf(1, QStringLiteral("CName"), 20001), QStringLiteral("演示店员群"));
        QCOMPARE(GetFieldOf(2, QStringLiteral("NC"), 1), QString());
        QCOMPARE(GetOnLineStates(10002, 0), QStringLiteral("10001=0,10003=0"));
        // Starting at -1 makes sure that the 1 was written by the call.
        qint64 changed = -1;
        QVERIFY(RunSqlInt(QStringLiteral("UPDATE ZkUsers SET BZ='签名' WHERE ID=10002"), changed));
        QCOMPARE(changed, 1);
        TCrcDec dec;
        WebRunSqlReturn(QStringLiteral("SELECT A=dbo.GETDATETOSECOND(GETDATE())"), dec);
        QCOMPARE(int(dec.Flag), 0);
        QVERIFY(dec.Text.toLongLong() > 0);
        QCOMPARE(WebGetFieldList(QStringLiteral("SELECT GName FROM ZkGroup WHERE UID=10002")),
                 QStringLiteral("我的好友"));
        const auto node = WebGetRecToNode(QStringLiteral("SELECT NC FROM ZkUsers WHERE ID=10003"));
        QVERIFY(!node->Error);
        QCOMPARE(node->GetValue(QStringLiteral("NC")), QStringLiteral("李丽"));
        TMyXML found;
        QVERIFY(FastFindToDoc(found, QStringLiteral("ZkUsers"), QStringLiteral("ID,NC"),
                              QStringLiteral("ID LIKE '%张%' OR NC LIKE '%张%'"), QString()));
        QCOMPARE(found.RecordCount(), 1);
        QCOMPARE(found.GetInt(0, QStringLiteral("ID"), 0), 10004);
        // The table name carries a second statement and must be refused. The count is then read
        // inside the engine, past the web layer, where 5 shows that no user was deleted; a failed
        // query would leave 0 and fail the test too.
        QVERIFY(!FastFindToDoc(found, QStringLiteral("ZkUsers;DELETE ZkUsers"), QStringLiteral("ID"), {}, {}));
        qint64 users = 0;
        f.servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(QStringLiteral("SELECT COUNT(*) FROM ZkUsers"));
            users = r.ok && !r.sets.isEmpty() ? r.sets.first().rows.value(0).value(0).toLongLong() : 0;
        });
        QCOMPARE(users, 5);
        WebGetText(QStringLiteral("GetMyPubIP"), dec);
        QCOMPARE(dec.Text, QByteArray("127.0.0.1"));
        // A word the service does not know: its failure value, and the session stays.
        WebCallParams(QStringLiteral("UID=1"), QStringLiteral("NoSuchWord"), dec);
        QCOMPARE(int(dec.Flag), 1);
        QVERIFY(!WebNotVerified);
        // Without the cookie the service runs only the statements sent that way (the region picker's).
        QVERIFY(WebQueryToXml(QStringLiteral("SELECT ID FROM ZkUsers WHERE ID=10001"), false)->Error);
        const auto viaSqlForm =
            WebQueryToXml(QStringLiteral("SELECT ID,NameJC FROM XZQuYu WHERE PID=0 ORDER BY Sort"), false);
        QVERIFY(!viaSqlForm->Error);
    }

    void workerThreadAnswersOnTheUserInterfaceThread()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        MessengerFixture::useAccount(QStringLiteral("10002"));
        QVERIFY(WebLogin());
        TMyXMLThred worker;
        QSignalSpy docs(&worker, &TMyXMLThred::DocDone);
        QSignalSpy pics(&worker, &TMyXMLThred::PicDone);
        Qt::HANDLE where = nullptr;
        // With this as context the slot is queued to the test's thread, so docs.wait can return
        // before the slot has run. Until then the variable is still null, which is why it is
        // compared with a retry.
        connect(&worker, &TMyXMLThred::DocDone, this, [&where] { where = QThread::currentThreadId(); });
        worker.Start(0, 1, {}, QStringLiteral("UID=10002"), QStringLiteral("MyGroup"));
        QVERIFY(docs.wait(5000));
        QTRY_COMPARE(where, QThread::currentThreadId()); // the spy hears the signal on the worker first
        QVERIFY(docs.first().at(3).toBool());
        QVERIFY(docs.first().at(0).toString().contains(QStringLiteral("我的好友")));
        QCOMPARE(docs.first().at(1).toInt(), 1);
        worker.Start(0, 3, {}, QStringLiteral("UID=10001\aATime=0"), QStringLiteral("GetHeadPic"));
        // With 3 as second argument the answer comes through PicDone. The spy keeps its entries,
        // so the next request waits for a size of 2 and reads the last one.
        QTRY_COMPARE_WITH_TIMEOUT(pics.size(), 1, 5000);
        QVERIFY(pics.first().at(1).toBool());
        QVERIFY(pics.first().at(0).toByteArray().startsWith("\x89PNG"));
        worker.Start(1, 3, {}, QStringLiteral("UID=10001\aATime=0"), QStringLiteral("GetHeadPic"));
        QTRY_COMPARE_WITH_TIMEOUT(pics.size(), 2, 5000);
        QVERIFY(pics.last().at(0).toByteArray().isEmpty()); // no group head stored
    }
};

QUELBO_TEST_MAIN(TestZkWeb)
#include "test_zkweb.moc"
