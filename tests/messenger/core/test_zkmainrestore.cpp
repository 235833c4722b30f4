// The central database restored from an older copy or made anew, while the messenger is closed or
// while it fetches: every message is shown once, groups and offline files too, and a mark an older
// build kept still counts.
#include "localdb.h"
#include "mainfixture.h"
#include "programdir.h"
#include "testmain.h"

#include <QTemporaryDir>

class TestZkMainRestore : public QObject
{
    Q_OBJECT

    static int unreadFor(MainFixture &f, int account)
    {
        return f
            .value(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE COALESCE(ToID,CKID)=?1 AND IsRead=0"), {account})
            .toInt();
    }
    // From B to A, or to C when toOthers.
    static void chat(MainFixture &f, const QString &text, bool toOthers = false)
    {
        f.post(0, 0, 20002, QStringLiteral("小李"), toOthers ? 20003 : 20001, text);
    }

private slots:
    // A took rows up to 17 of a database that is then restored from a copy holding rows up to 12
    // (11 and 12 still unread in it), or replaced by one made anew; while A is closed, the others
    // write past A's mark: chats to A and to C, a group chat and an offline file for A. A's next
    // start shows the rows left waiting once, then each of its new rows once.
    void restoredWhileClosed_data()
    {
        QTest::addColumn<bool>("anew");
        QTest::newRow("an older copy, six rows written after") << false;
        QTest::newRow("a database made anew, written past the mark") << true;
    }
    void restoredWhileClosed()
    {
        QFETCH(bool, anew);
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("central-copy.db"));
        MainFixture f;
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        for (int i = 1; i <= 10; ++i)
            chat(f, QStringLiteral("恢复前%1").arg(i), i % 3 == 0);
        f.main->OnHaveMsg(0, 1);
        chat(f, QStringLiteral("副本里未读1"));
        chat(f, QStringLiteral("副本里未读2"));
        QVERIFY(f.saveCentral(copy));
        for (int i = 1; i <= 5; ++i)
            chat(f, QStringLiteral("副本之后%1").arg(i));
        f.main->OnHaveMsg(0, 1);
        const QStringList before = textsOf(f.main->MsgsBox->WaitingOf(20002, 0));
        QCOMPARE(before.size(), 14);
        const qint64 mark = f.value(QStringLiteral("SELECT MAX(ID) FROM MSGTable")).toLongLong();
        QCOMPARE(f.login->Db.LastTakenMsg(20001).ID, mark);
        f.main.reset();
        f.login.reset();

        if (anew)
            f.sql(QStringLiteral("DELETE FROM MSGTable; UPDATE sqlite_sequence SET seq=0 WHERE name='MSGTable'"));
        else
            QVERIFY(f.restoreCentral(copy));
        QStringList person, group;
        const qint64 sentAfter = anew ? mark + 6 : 6;
        for (int i = 1; i <= sentAfter; ++i) {
            const QString text = QStringLiteral("恢复后%1").arg(i);
            switch (i % 4) {
            case 0:
                chat(f, text, true);
                break;
            case 1:
                chat(f, text);
                person << text;
                break;
            case 2:
                f.post(1, 1, 20002, QStringLiteral("小李"), 30001, text, 20001);
                group << text;
                break;
            default:
                f.post(0, 11, 20002, QStringLiteral("小李"), 20001, text);
                person << text;
            }
        }
        // written past the row A named last
        QVERIFY(f.value(QStringLiteral("SELECT MAX(ID) FROM MSGTable")).toLongLong() > mark);
        f.servers->central().clearClentTrace();

        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        QVERIFY(f.trace(QStringLiteral("GetQQMsg")).first().contains(QStringLiteral("<LastID>%1</LastID>").arg(mark)));
        // The rows still waiting unopened when A closed come back first, none of them twice.
        QCOMPARE(textsOf(f.main->MsgsBox->WaitingOf(20002, 0)), before + person);
        QCOMPARE(textsOf(f.main->MsgsBox->WaitingOf(30001, 1)), group);
        QCOMPARE(f.main->MsgsBox->WaitingCount(), before.size() + person.size() + group.size());
        // The next fetch names the last of them: nothing is left, and a new row comes as usual.
        f.main->OnHaveMsg(0, 1);
        QCOMPARE(unreadFor(f, 20001), 0);
        chat(f, QStringLiteral("又一条"));
        f.main->OnHaveMsg(0, 1);
        QCOMPARE(textsOf(f.main->MsgsBox->WaitingOf(20002, 0)),
                 before + person + QStringList{QStringLiteral("又一条")});
    }

    // An older copy put back five times while A fetches with B's window open; the others write
    // between the fetches, now fewer rows than A took since the copy, now more.
    void restoredWhileFetching()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("central-copy.db"));
        MainFixture f;
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        f.main->OpenChatById(20002, 0, QStringLiteral("小李"));
        const QList<TTalkForm *> talks = MainFixture::windows<TTalkForm>();
        QCOMPARE(talks.size(), 1);
        QStringList texts;
        int restores = 0;
        for (int round = 0; round < 10; ++round) {
            for (int i = 0; i < (round % 2 ? 2 : 5); ++i) {
                texts << QStringLiteral("第%1轮第%2条").arg(round).arg(i);
                chat(f, texts.last());
            }
            if (round == 0)
                QVERIFY(f.saveCentral(copy)); // A's rows of this round unread in it
            f.main->OnHaveMsg(0, 1);
            if (round % 2) {
                QVERIFY(f.restoreCentral(copy));
                ++restores;
            }
        }
        QCOMPARE(restores, 5);
        texts << QStringLiteral("最后一条");
        chat(f, texts.last());
        f.main->OnHaveMsg(0, 1);
        f.main->OnHaveMsg(0, 1);
        const Shown shown = shownIn(talks.first()->MessageView->toPlainText(), texts);
        QCOMPARE(shown.counts, QList<int>(texts.size(), 1));
        QVERIFY(shown.inOrder);
        QCOMPARE(unreadFor(f, 20001), 0);
    }

    // A mark an older build kept names a row by its ID alone; the server's database was replaced
    // meanwhile and holds no row as high: every unread row is shown once, and from then on the
    // rows are named by their tokens.
    void markKeptByAnOlderBuild()
    {
        MainFixture f;
        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        const qint64 before = f.value(QStringLiteral("SELECT COALESCE(MAX(ID),0) FROM MSGTable")).toLongLong() + 1475;
        f.main.reset();
        f.login.reset();
        {
            TLocalDb db;
            QCOMPARE(db.Open(ProgramDir::path(QStringLiteral("Dat/UserInfo.mdb"))), TLocalDb::Opened);
            QVERIFY(db.SaveTakenMsgs(20001, {before, QString()}, {}));
        }
        const QStringList texts = {QStringLiteral("恢复后第1条"), QStringLiteral("恢复后第2条"),
                                   QStringLiteral("恢复后第3条")};
        for (const QString &t : texts)
            chat(f, t);
        f.servers->central().clearClentTrace();

        QVERIFY(f.startA());
        QVERIFY(MainFixture::pump([&f] { return f.polls() == 1; }));
        const QString fetch = f.trace(QStringLiteral("GetQQMsg")).first();
        QVERIFY2(fetch.contains(QStringLiteral("<LastID>%1</LastID>").arg(before)) &&
                     !fetch.contains(QLatin1String("<LastToken>")),
                 qPrintable(fetch));
        QCOMPARE(textsOf(f.main->MsgsBox->WaitingOf(20002, 0)), texts);
        QCOMPARE(unreadFor(f, 20001), 3);
        const TTakenMsg last = f.login->Db.LastTakenMsg(20001);
        QCOMPARE(last.ID, f.value(QStringLiteral("SELECT MAX(ID) FROM MSGTable WHERE CKID=20001")).toLongLong());
        QCOMPARE(last.Token, f.value(QStringLiteral("SELECT Token FROM MSGTable WHERE ID=?1"), {last.ID}).toString());

        f.main->OnHaveMsg(0, 1);
        QCOMPARE(unreadFor(f, 20001), 0);
        chat(f, QStringLiteral("恢复后第4条"));
        f.main->OnHaveMsg(0, 1);
        QCOMPARE(textsOf(f.main->MsgsBox->WaitingOf(20002, 0)), texts + QStringList{QStringLiteral("恢复后第4条")});
    }
};

QUELBO_TEST_MAIN(TestZkMainRestore)
#include "test_zkmainrestore.moc"
