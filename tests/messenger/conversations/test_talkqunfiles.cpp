// The group window's "文件" tab: the shared-files page loads when the tab is clicked, with
// deleting offered by the own role in the group; closing the window ends an upload cleanly.
#include "central/sharedfiles.h"
#include "cloudfilerow.h"
#include "qunfilespage.h"
#include "talkfixture.h"
#include "talkqununit.h"
#include "testmain.h"

#include <QLabel>
#include <QPointer>

class TestTalkQunFiles : public QObject
{
    Q_OBJECT

    static int deletable(TTalkQunForm *w)
    {
        int n = 0;
        for (TGongXinagFrame *r : w->QunFiles->Rows())
            n += r->BtnThird->isEnabled() ? 1 : 0;
        return n;
    }

private slots:
    void filesTabByRole()
    {
        TalkFixture f;
        for (int i = 0; i < 3; ++i)
            f.sql(QStringLiteral("INSERT INTO MSGFile(DID,FLX,UID,MID,SHowFName,FSize,DownNum,ACap) "
                                 "VALUES(20001,'GXFILE',?1,?1,?2,10,0,'')"),
                  {i == 2 ? 10003 : 10001, QStringLiteral("f%1.txt").arg(i)});
        QVERIFY(f.login(QStringLiteral("10003")));
        QVERIFY(f.login(QStringLiteral("10002")));
        f.as(QStringLiteral("10003"));
        TTalkQunForm *member = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        QVERIFY(member->QunFiles->LabelFNum->text().isEmpty()); // nothing loaded before the tab
        member->TopTabs[1]->click();
        QCOMPARE(member->QunFiles->LabelFNum->text(), QStringLiteral("共3个文件"));
        QCOMPARE(deletable(member), 1);
        member->close();

        f.as(QStringLiteral("10002"));
        TTalkQunForm *admin = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        admin->TopTabs[1]->click();
        QCOMPARE(deletable(admin), 3);

        // An upload running when the window goes: cancelled, nothing kept.
        const QString big = f.root.path() + QStringLiteral("/big.bin");
        {
            QFile out(big);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(3 * 2097152, 'z'));
        }
        admin->QunFiles->UploadFiles({big});
        QPointer<TTalkQunForm> gone(admin);
        delete admin;
        QVERIFY(!gone);
        QVERIFY(TalkFixture::pump([&f] {
            return SharedFiles::storedFiles(f.servers->central()).filter(QStringLiteral("chain-")).isEmpty();
        }));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM MSGFile")).toInt(), 3);
    }
};

QUELBO_TEST_MAIN(TestTalkQunFiles)
#include "test_talkqunfiles.moc"
