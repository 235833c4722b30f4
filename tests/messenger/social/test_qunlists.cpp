// The member list of a group and the group list of a user against the stand-in: order by role
// and joining date, role texts, names without a remark, and the space each double click opens.
#include "../core/messengerfixture.h"
#include "quncyform.h"
#include "qunlistform.h"
#include "talkwindow.h"
#include "testmain.h"
#include "tsqlengine.h"
#include "zkqqgroup.h"
#include "zkweb.h"

#include <QPointer>

class TestQunLists : public QObject
{
    Q_OBJECT

    static void exec(MessengerFixture &f, const QString &sql)
    {
        // QVERIFY2 leaves only the lambda when a statement fails; the failure text is the
        // statement itself, and the test goes on.
        f.servers->central().withEngine([&](tsql::Engine &e) { QVERIFY2(e.execNative(sql).ok, qPrintable(sql)); });
    }
    // In 30001 the owner 10001 joins last, on 01-09, and the rows are inserted in the reverse of
    // the expected order, so neither date alone nor insertion order gives the right list.
    static void seed(MessengerFixture &f)
    {
        exec(f, QStringLiteral("UPDATE ZkUsers SET BZ='签名' || ID WHERE ID IN (10001,10002,10003)"));
        exec(f, QStringLiteral("INSERT INTO ZkCrowd(ID,CName,BZ,QunGM,CJID) VALUES(30001,'小店群','进货',500,10001),"
                               "(30002,'老乡群','聊天',100,10003)"));
        // 10002 has a remark name in 30001; the others are listed by nickname.
        exec(f, QStringLiteral("INSERT INTO ZkCrods(CrdID,UseID,IsMange,RQ,BZName) VALUES"
                               "(30001,10003,0,'2026-01-05',NULL),(30001,10002,0,'2026-01-03','小王'),"
                               "(30001,10001,2,'2026-01-09',NULL),(30002,10003,2,'2026-01-01',NULL),"
                               "(30002,10001,1,'2026-03-01',NULL)"));
    }

private slots:
    // 10001 leads through role 2 despite the latest date; the two plain members follow by date,
    // 10002 of 01-03 before 10003 of 01-05.
    void membersByRoleThenJoining()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        seed(f);
        MessengerFixture::useAccount(QStringLiteral("10001"));
        QVERIFY(WebLogin());
        QList<qint64> opened;
        OpenPersonalSpaceProc() = [&opened](qint64 uid, const QString &, const QString &) { opened << uid; };
        QPointer<TQunCYForm> w = new TQunCYForm;
        w->AID = 30001;
        w->SetAMC(QStringLiteral("小店群"));
        w->show();
        QCOMPARE(w->Caption(), QStringLiteral("小店群的群成员"));
        QCOMPARE(w->Rows->Count(), 3);
        QStringList rows;
        for (int i = 0; i < w->Rows->Count(); ++i)
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(w->Rows->Row(i)->UID())
                        .arg(w->Rows->Row(i)->ANC(), w->Rows->Row(i)->NCHint(), w->Rows->Row(i)->Mood());
        // Each row reads id, name, role text and signature. 10002 appears as 小王, the BZName of
        // this group, while the others fall back to their nicknames.
        QCOMPARE(rows,
                 (QStringList{QStringLiteral("10001 店主 群主 签名10001"), QStringLiteral("10002 小王 成员 签名10002"),
                              QStringLiteral("10003 李丽 成员 签名10003")}));
        // Calls the list's open handler directly with the third row, so no mouse event is needed.
        w->Rows->UserOpenTalk(w->Rows->Row(2));
        QCOMPARE(opened, QList<qint64>{10003});
        // The list loads once.
        w->hide();
        w->show();
        QCOMPARE(w->Rows->Count(), 3);
        // The hook is global and its lambda refers to the local list opened, so it must not
        // outlive this test.
        OpenPersonalSpaceProc() = nullptr;
        w->close();
    }

    void groupsOfAUser()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        seed(f);
        MessengerFixture::useAccount(QStringLiteral("10001"));
        QVERIFY(WebLogin());
        QStringList opened;
        OpenGroupSpaceProc() = [&opened](qint64 id, const QString &name, const QString &sign, const QString &role) {
            opened << QStringLiteral("%1 %2 %3 %4").arg(id).arg(name, sign, role);
        };
        QPointer<TQunListForm> w = new TQunListForm;
        w->AID = 10001;
        w->SetAMC(QStringLiteral("店主"));
        w->show();
        QCOMPARE(w->Caption(), QStringLiteral("店主的群"));
        // The demo's own group comes besides; the managed groups before the one only joined.
        TZkQQUser *own = w->Rows->FindAnyUser(30001);
        TZkQQUser *managed = w->Rows->FindAnyUser(30002);
        QVERIFY(own && managed);
        QCOMPARE(own->NCHint(), QStringLiteral("群主"));
        QCOMPARE(managed->NCHint(), QStringLiteral("管理"));
        // Comparing with Count() - 1 keeps the check free of how many groups the list holds;
        // 30002, where 10001 has role 1, comes last.
        QCOMPARE(w->Rows->IndexOf(managed), w->Rows->Count() - 1);
        w->Rows->UserOpenTalk(managed);
        // The hook receives the group's BZ as its sign and the row's role text as the last
        // argument.
        QCOMPARE(opened, QStringList{QStringLiteral("30002 老乡群 聊天 管理")});
        // The row's role decides the owner's look of the space.
        w->Rows->UserOpenTalk(own);
        QCOMPARE(opened.last(), QStringLiteral("30001 小店群 进货 群主"));
        OpenGroupSpaceProc() = nullptr;
        w->close();
    }

    void failedQueryLeavesTheListEmpty()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        MessengerFixture::useAccount(QStringLiteral("10001"));
        QVERIFY(WebLogin());
        // Stopped only after the login, which needs the servers; from here on the query made by
        // show() has nobody to answer it.
        f.servers->stop();
        QPointer<TQunCYForm> w = new TQunCYForm;
        w->AID = 30001;
        w->show();
        QCOMPARE(w->Rows->Count(), 0);
        w->close();
    }
};

QUELBO_TEST_MAIN(TestQunLists)
#include "test_qunlists.moc"
