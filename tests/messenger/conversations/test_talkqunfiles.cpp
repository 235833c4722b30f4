// The group window's "文件" tab: the shared-files page loads when the tab is clicked, with
// deleting offered by the own role in the group, counts an upload at once; closing the window
// ends an upload cleanly.
#include "central/sharedfiles.h"
#include "cloudfilerow.h"
#include "qunfilespage.h"
#include "talkfixture.h"
#include "talkqununit.h"
#include "testmain.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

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

    // Three files listed in the group window's tab and one uploaded with "上传文件": the count
    // reads four without "刷新".
    void countFollowsAnUploadInTheWindow()
    {
        TalkFixture f;
        for (int i = 0; i < 3; ++i)
            f.sql(QStringLiteral("INSERT INTO MSGFile(DID,FLX,UID,MID,SHowFName,FSize,DownNum,ACap) "
                                 "VALUES(20001,'GXFILE',10001,10001,?1,10,0,'')"),
                  {QStringLiteral("f%1.txt").arg(i)});
        QVERIFY(f.login(QStringLiteral("10003")));
        TTalkQunForm *w = f.open<TTalkQunForm>(20001, QStringLiteral("演示店员群"));
        w->TopTabs[1]->click();
        QCOMPARE(w->QunFiles->LabelFNum->text(), QStringLiteral("共3个文件"));
        const QString path = f.root.path() + QStringLiteral("/新品.xls");
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(900, 'n'));
        }
        DialogScript script;
        script.expect(QStringLiteral("上传文件"), Dialogs::IdOk, path);
        QTest::mouseClick(w->QunFiles->BtnUpload, Qt::LeftButton);
        QVERIFY(script.allUsed());
        TGongXinagFrame *row = w->QunFiles->Rows().last();
        QVERIFY(TalkFixture::pump([row] { return !row->Busy(); }));
        QVERIFY(row->FileID > 0);
        QCOMPARE(w->QunFiles->Rows().size(), 4);
        QCOMPARE(w->QunFiles->LabelFNum->text(), QStringLiteral("共4个文件"));
    }
};

QUELBO_TEST_MAIN(TestTalkQunFiles)
#include "test_talkqunfiles.moc"
