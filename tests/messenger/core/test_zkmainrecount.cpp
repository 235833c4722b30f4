// A messenger that took rows up to a number the central server never reached (the server's
// database was restored or replaced meanwhile) is shown every unread row once and counts anew.
#include "mainfixture.h"
#include "testmain.h"

class TestZkMainRecount : public QObject
{
    Q_OBJECT

    static int unreadFor(MainFixture &f, int account)
    {
        return f
            .value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE COALESCE(ToID,CKID)=?1 AND IsRead=0"), {account})
            .toInt();
    }

private slots:
    void rowsOfAReplacedServerShownOnce()
    {
        MainFixture f;
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        // taken on the database before: far above anything this one holds
        const qint64 before = f.value(QStringLiteral("SELECT MAX(ID) FROM MSGTable")).toLongLong() + 1475;
        QVERIFY(f.login->Db.SetLastTakenMsg(20001, before));
        f.main.reset();
        f.login.reset();
        const QStringList texts = {QStringLiteral("恢复后第1条"), QStringLiteral("恢复后第2条"),
                                   QStringLiteral("恢复后第3条")};
        for (const QString &t : texts)
            f.post(0, 0, 20002, QStringLiteral("小李"), 20001, t);
        f.servers->central().clearClentTrace();

        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        QVERIFY(
            f.trace(QStringLiteral("GetQQMsg")).first().contains(QStringLiteral("<LastID>%1</LastID>").arg(before)));
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 3);
        QStringList shown;
        for (const auto &w : f.main->MsgsBox->WaitingOf(20002, 0))
            shown << w.Msg;
        QCOMPARE(shown, texts);
        // nothing was marked that had not gone out; the count starts from these rows
        QCOMPARE(unreadFor(f, 20001), 3);
        const qint64 last = f.value(QStringLiteral("SELECT MAX(ID) FROM MSGTable WHERE CKID=20001")).toLongLong();
        QCOMPARE(f.login->Db.LastTakenMsg(20001), last);

        // the next fetch confirms them, shows none twice, and a new row comes as usual
        f.main->OnHaveMsg(0, 1);
        QCOMPARE(unreadFor(f, 20001), 0);
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 3);
        f.post(0, 0, 20002, QStringLiteral("小李"), 20001, QStringLiteral("恢复后第4条"));
        f.main->OnHaveMsg(0, 1);
        QCOMPARE(f.main->MsgsBox->WaitingCount(), 4);
        QCOMPARE(f.main->MsgsBox->WaitingOf(20002, 0).last().Msg, QStringLiteral("恢复后第4条"));
    }
};

QUELBO_TEST_MAIN(TestZkMainRecount)
#include "test_zkmainrecount.moc"
