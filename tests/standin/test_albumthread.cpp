// The album photo comment threads on the central stand-in: rows number themselves into threads
// whatever path wrote them, the viewer's thread queries page by (PID, XH), and a client delete
// takes a thread only with its first line and only the caller's own lines (refused: an error reply).
#include "centralserver.h"
#include "gbk.h"
#include "standin.h"
#include "standintestutil.h"
#include "testmain.h"
#include "tsqlengine.h"

#include <QTest>

using namespace StandinTest;

class TestAlbumThread : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    int m_port = 0;

    std::string login(const QString &account) { return messengerLogin(m_port, account); }
    int runSql(const std::string &cookie, const QString &sql)
    {
        httplib::Client cli("127.0.0.1", m_port);
        auto r =
            cli.Post("/ClentForm.aspx?LX=RunSql", httplib::Headers{{"Cookie", cookie}},
                     bytes(recXml({{QStringLiteral("SQL"), sql}, {QStringLiteral("IsReturn"), QStringLiteral("NO")}})),
                     "text/plain");
        return r ? r->status : -1;
    }
    int seleSql(const std::string &cookie, const QString &sql)
    {
        httplib::Client cli("127.0.0.1", m_port);
        auto r = cli.Post("/ClentForm.aspx?LX=SeleSQL", httplib::Headers{{"Cookie", cookie}},
                          bytes(sealedNode({{"SQL", sql}})), "text/plain");
        return r ? r->status : -1;
    }
    // InsertOneRec as the client's AddAlbumComment sends it (PID empty: none sent).
    qint64 comment(const std::string &cookie, qint64 photo, const QString &text, const QString &pid)
    {
        QList<std::pair<QString, QString>> f = {{QStringLiteral("TN"), QStringLiteral("MSGXCPL")},
                                                {QStringLiteral("XCID"), QString::number(photo)},
                                                {QStringLiteral("UID"), QString()},
                                                {QStringLiteral("UMC"), QStringLiteral("x")},
                                                {QStringLiteral("PLText"), text}};
        if (!pid.isEmpty())
            f.append({QStringLiteral("PID"), pid});
        httplib::Client cli("127.0.0.1", m_port);
        auto r = cli.Post("/ClentForm.aspx?LX=InsertOneRec", httplib::Headers{{"Cookie", cookie}}, bytes(recXml(f)),
                          "text/plain");
        if (!r || r->status != 200)
            return -1;
        TCrcDec dec;
        CheckCrcPrefix(qbytes(r->body), dec);
        return Gbk::decode(dec.Text).toLongLong();
    }
    QVariant scalar(const QString &sql)
    {
        QVariant v;
        m_servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(sql);
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                v = r.sets.first().rows.first().value(0);
        });
        return v;
    }
    // "ID:PID:XH" of the rows of a client query, in order.
    QStringList rows(const QString &sql)
    {
        const tsql::ExecResult r = m_servers->central().runClientSql(sql);
        QStringList out;
        if (r.ok && !r.sets.isEmpty())
            for (const QVariantList &row : r.sets.first().rows)
                out << QStringLiteral("%1:%2:%3")
                           .arg(row.value(0).toLongLong())
                           .arg(row.value(1).toLongLong())
                           .arg(row.value(2).toLongLong());
        return out;
    }

private slots:
    void init()
    {
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        m_port = m_servers->centralPort();
        // The photos the comments go with: shown to everybody.
        m_servers->central().withEngine([](tsql::Engine &e) {
            QVERIFY(
                e.execNative(QStringLiteral("INSERT INTO MSGPhotos(ID,DID,UID,FLX,ACap,IsHide) "
                                            "VALUES(7,10001,10001,'GRPhoto','a',0),(8,10001,10001,'GRPhoto','b',0)"))
                    .ok);
        });
    }
    void cleanup() { m_servers.reset(); }

    void threadsNumberThemselves()
    {
        const std::string a = login(QStringLiteral("10001")), b = login(QStringLiteral("10002"));
        QVERIFY(!a.empty() && !b.empty());
        // PID 0 and no PID open threads.
        const qint64 t1 = comment(a, 7, QStringLiteral("小王 :[|2776]"), QStringLiteral("0"));
        const qint64 t2 = comment(b, 7, QStringLiteral("第二"), QString());
        QVERIFY(t1 > 0 && t2 > t1);
        QCOMPARE(scalar(QStringLiteral("SELECT PID||'/'||XH||'/'||UID FROM MSGXCPL WHERE ID=%1").arg(t1)).toString(),
                 QStringLiteral("%1/1/10001").arg(t1));
        QCOMPARE(scalar(QStringLiteral("SELECT PID||'/'||XH||'/'||UID FROM MSGXCPL WHERE ID=%1").arg(t2)).toString(),
                 QStringLiteral("%1/1/10002").arg(t2));
        // Replies: the next XH of their thread; a reply named by a reply line joins the same thread.
        const qint64 r1 = comment(b, 7, QStringLiteral("回1"), QString::number(t1));
        const qint64 r2 = comment(a, 7, QStringLiteral("回2"), QString::number(t1));
        const qint64 r3 = comment(b, 7, QStringLiteral("回3"), QString::number(r1));
        for (const auto &[id, xh] : {std::pair{r1, 2}, std::pair{r2, 3}, std::pair{r3, 4}})
            QCOMPARE(scalar(QStringLiteral("SELECT PID||'/'||XH FROM MSGXCPL WHERE ID=%1").arg(id)).toString(),
                     QStringLiteral("%1/%2").arg(t1).arg(xh));
        // A row written by plain SQL numbers itself too.
        m_servers->central().withEngine([](tsql::Engine &e) {
            e.execNative(QStringLiteral("INSERT INTO MSGXCPL(XCID,UID,UMC,PLText) VALUES(8,10003,'c','z')"));
        });
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGXCPL WHERE XCID=8 AND PID=ID AND XH=1")).toInt(), 1);

        // The viewer's pages: newest thread first, lines by XH; the next page goes on after (PID, XH).
        const QStringList first = rows(QStringLiteral(
            "SELECT TOP 28 ID,PID,XH,UID,XCID,UMC,PLText FROM MSGXCPL WHERE XCID=7 ORDER BY PID DESC,XH"));
        QCOMPARE(first,
                 (QStringList{QStringLiteral("%1:%1:1").arg(t2), QStringLiteral("%1:%1:1").arg(t1),
                              QStringLiteral("%1:%2:2").arg(r1).arg(t1), QStringLiteral("%1:%2:3").arg(r2).arg(t1),
                              QStringLiteral("%1:%2:4").arg(r3).arg(t1)}));
        const QStringList next = rows(QStringLiteral("SELECT TOP 7 ID,PID,XH,UID,XCID,UMC,PLText FROM MSGXCPL WHERE "
                                                     "XCID=7 AND ((PID=%1 AND XH>%2) OR (PID<%1)) ORDER BY PID DESC,XH")
                                          .arg(t1)
                                          .arg(2));
        QCOMPARE(next,
                 (QStringList{QStringLiteral("%1:%2:3").arg(r2).arg(t1), QStringLiteral("%1:%2:4").arg(r3).arg(t1)}));
    }

    void deletesTakeOwnLinesOnly()
    {
        const std::string a = login(QStringLiteral("10001")), b = login(QStringLiteral("10002"));
        const qint64 t = comment(a, 7, QStringLiteral("T"), QStringLiteral("0"));
        const qint64 rb = comment(b, 7, QStringLiteral("B"), QString::number(t));
        const qint64 ra = comment(a, 7, QStringLiteral("A"), QString::number(t));
        const qint64 other = comment(b, 7, QStringLiteral("B's thread"), QStringLiteral("0"));
        auto count = [this] { return scalar(QStringLiteral("SELECT COUNT(*) FROM MSGXCPL WHERE XCID=7")).toInt(); };
        QCOMPARE(count(), 4);

        // Refused: another's thread, another's reply, another's name, other shapes.
        QCOMPARE(runSql(b, QStringLiteral("DELETE MSGXCPL WHERE ID=%1 OR PID=%1").arg(t)), 403);
        QCOMPARE(runSql(b, QStringLiteral("DELETE MSGXCPL WHERE ID=%1 OR PID=%1").arg(ra)), 403);
        QCOMPARE(runSql(b, QStringLiteral("DELETE MSGXCPL WHERE ID=%1 AND UID=10001").arg(ra)), 403);
        QCOMPARE(runSql(b, QStringLiteral("DELETE MSGXCPL WHERE XCID=7")), 403);
        QCOMPARE(runSql(b, QStringLiteral("DELETE FROM MSGXCPL WHERE ID=%1 OR PID=%2").arg(rb).arg(t)), 403);
        QCOMPARE(runSql(b, QStringLiteral("UPDATE MSGXCPL SET PLText='x' WHERE ID=%1").arg(t)), 403);
        QCOMPARE(runSql(b, QStringLiteral("SELECT 1; DELETE MSGXCPL WHERE ID=%1 OR PID=%1").arg(t)), 403);
        // Any word that runs a client statement is held to the same rule.
        QCOMPARE(seleSql(b, QStringLiteral("DELETE MSGXCPL WHERE ID=%1 OR PID=%1").arg(t)), 403);
        QCOMPARE(count(), 4);
        // The viewer's own read runs.
        QCOMPARE(seleSql(b, QStringLiteral("SELECT TOP 7 ID,PID,XH,UID,XCID,UMC,PLText FROM MSGXCPL WHERE XCID=7 ORDER "
                                           "BY PID DESC,XH")),
                 200);

        // B's reply goes alone; the next reply still follows on in T.
        QCOMPARE(runSql(b, QStringLiteral("DELETE MSGXCPL WHERE ID=%1 AND UID=10002").arg(rb)), 200);
        QCOMPARE(count(), 3);
        const qint64 again = comment(b, 7, QStringLiteral("B2"), QString::number(t));
        QCOMPARE(scalar(QStringLiteral("SELECT XH FROM MSGXCPL WHERE ID=%1").arg(again)).toInt(), 4);
        // A's thread goes whole with its first line, others' replies too; B's thread stays.
        QCOMPARE(runSql(a, QStringLiteral("DELETE MSGXCPL WHERE ID=%1 OR PID=%1").arg(t)), 200);
        QCOMPARE(count(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT ID FROM MSGXCPL WHERE XCID=7")).toLongLong(), other);
    }
};

QUELBO_TEST_MAIN(TestAlbumThread)
#include "test_albumthread.moc"
