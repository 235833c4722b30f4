// The message centre with the main window against the stand-ins: a friend request answered and
// refused, group invitations kept once, cancelled file offers, and the question box.
#include "mainfixture.h"
#include "qornode.h"
#include "testmain.h"
#include "zkqqgroup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Brings messages to the message centre, opens them by double click and checks the waiting count,
// the dialogs and the stored rows. Friend requests go through f.post, f.announce and a pumped
// event loop, while invitations and file offers are handed straight to AddMessage. An expected
// message box must be scripted before the click that raises it; allUsed then proves it appeared.
// The request body built here carries YZtext, which the answer dialog shows, and BZName, which
// becomes the name the requester's own friend row gives the account.
QString requestText()
{
    TQORNode n;
    n.AddValue(QStringLiteral("YZtext"), QStringLiteral("我是小张,加个好友"));
    n.AddValue(QStringLiteral("BZName"), QStringLiteral("王哥"));
    return n.Text;
}
} // namespace

class TestMsgsBox : public QObject
{
    Q_OBJECT

private slots:
    void friendRequestAccepted()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        // The closing 504 is the friend group the requester picked on their side; it comes back as
        // the GrpID of the row for UseID 20003.
        f.post(0, 4, 20003, QStringLiteral("小张"), 20001, requestText(), 0, {}, QStringLiteral("504"));
        f.announce();
        TMsgsBoxForm *box = f.main->MsgsBox;
        // The announcement arrives through the event loop, so the row must not be touched before
        // the count has risen.
        QVERIFY(MainFixture::pump([box] { return box->WaitingCount() == 1; }));
        QCOMPARE(box->RowOf(20003, 0)->ANC(), QStringLiteral("添加好友消息"));
        box->RowOf(20003, 0)->DoDBClick();
        // The double click returns with the dialog still open, so it is found among the windows
        // and driven from here.
        QList<TSetAddFrendForm *> dialogs = MainFixture::windows<TSetAddFrendForm>();
        QCOMPARE(dialogs.size(), 1);
        TSetAddFrendForm *d = dialogs.first();
        QCOMPARE(d->LabelXB->text(), QStringLiteral("性别:男 年龄:36岁"));
        QCOMPARE(d->LabelNC->text(), QStringLiteral("小张"));
        QCOMPARE(d->LabelDZ->text(), QStringLiteral("中国 广东 深圳 南山"));
        QCOMPARE(d->LabeledEdit1->text(), QStringLiteral("我是小张,加个好友"));
        QVERIFY(!d->LabeledEdit1->isEnabled());
        QCOMPARE(d->ComboBox1->count(), 2);
        // Opening the request already takes it off the count, before any answer is given.
        QCOMPARE(box->WaitingCount(), 0);
        // The blanks around the name are there to be trimmed: the stored row reads 502/张哥.
        d->LabeledEdit2->setText(QStringLiteral("  张哥 "));
        d->ComboBox1->setCurrentText(QStringLiteral("同事"));
        f.script.expect(QStringLiteral("已成功添加入好友"), Dialogs::IdOk);
        d->ButtonOK->click();
        QVERIFY(f.script.allUsed());
        // Accepting writes one row per direction. This one has the group and name chosen in the
        // dialog, the next one those carried by the request, 504 and 王哥.
        QCOMPARE(f.value(QStringLiteral("SELECT GrpID||'/'||BZName FROM ZkFrnds WHERE UseID=20001 AND FrdID=20003"))
                     .toString(),
                 QStringLiteral("502/张哥"));
        QCOMPARE(f.value(QStringLiteral("SELECT GrpID||'/'||BZName FROM ZkFrnds WHERE UseID=20003 AND FrdID=20001"))
                     .toString(),
                 QStringLiteral("504/王哥"));
        TZkQQUser *c = FindUserRow(20003, 0);
        QVERIFY(c);
        QCOMPARE(c->Group(), FindFriendGroupByID(false, 502));
    }

    void friendRequestRefusedKeepsWaiting()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        f.post(0, 4, 20003, QStringLiteral("小张"), 20001, requestText(), 0, {}, QStringLiteral("504"));
        f.announce();
        TMsgsBoxForm *box = f.main->MsgsBox;
        QVERIFY(MainFixture::pump([box] { return box->WaitingCount() == 1; }));
        f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx != QLatin1String("AgreeFriend"))
                return false;
            StandinHttp::sendText(res, 200, QStringLiteral("错误:对方已不在线"));
            return true;
        });
        box->RowOf(20003, 0)->DoDBClick();
        TSetAddFrendForm *d = MainFixture::windows<TSetAddFrendForm>().first();
        f.script.expect(QStringLiteral("错误:对方已不在线"), Dialogs::IdOk);
        d->ButtonOK->click();
        QVERIFY(f.script.allUsed());
        // A failed answer leaves the request waiting, so it can be opened again below; no friend
        // row was stored or shown.
        QCOMPARE(box->WaitingCount(), 1);
        QVERIFY(!f.value(QStringLiteral("SELECT 1 FROM ZkFrnds WHERE UseID=20001 AND FrdID=20003")).isValid());
        QVERIFY(!FindUserRow(20003, 0));

        // Without the group list the request is not opened and keeps waiting too.
        f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            if (lx != QLatin1String("GetGrGroup"))
                return false;
            StandinHttp::sendText(res, 200, QStringLiteral("错误:忙"));
            return true;
        });
        f.script.expect(QStringLiteral("获取分组信息失败:错误:忙"), Dialogs::IdOk);
        // The next line dereferences the row, so it has to be in the list first.
        MainFixture::pump([box] { return box->RowOf(20003, 0) != nullptr; });
        box->RowOf(20003, 0)->DoDBClick();
        QVERIFY(f.script.allUsed());
        QCOMPARE(box->WaitingCount(), 1);
    }

    void invitationsAndCancelledOffers()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        TMsgsBoxForm *box = f.main->MsgsBox;
        TMsgRecno inv;
        inv.FYID = 20002;
        inv.FYXM = QStringLiteral("小李");
        inv.CKID = 20001;
        inv.ZQID = 30001;
        inv.CKLB = 2;
        box->AddMessage(inv);
        // The same invitation again raises AddNum on the existing row to 2, while the waiting
        // count stays at 1.
        box->AddMessage(inv);
        QCOMPARE(box->RowOf(20002, 0)->AddNum(), 2);
        QCOMPARE(box->WaitingCount(), 1);
        // Opening shows the answer dialog of the invitation, once.
        box->RowOf(20002, 0)->DoDBClick();
        QCOMPARE(box->WaitingCount(), 0);
        TMyForm *answer = FindFormOf(QStringLiteral("TAgreeForm"), 20002, 0);
        QVERIFY(answer);
        QCOMPARE(answer->Caption(), QStringLiteral("群邀请消息"));
        answer->close();

        TMsgRecno offer;
        offer.FYID = 30001;
        offer.FYXM = QStringLiteral("门店用户");
        offer.CKLB = 8;
        TQORNode n;
        n.AddValue(QStringLiteral("FN"), QStringLiteral("价目表.xls"));
        // FNHM is the key of the offer: the cancel message below carries the bare 77 as its text
        // and must match it.
        n.AddValue(QStringLiteral("FNHM"), QStringLiteral("77"));
        offer.MSG = n.Text;
        box->AddMessage(offer);
        QCOMPARE(box->RowOf(30001, 0)->BZName(), QStringLiteral("文件接收:价目表.xls"));
        // Copied from the offer so that the sender stays the same; only the kind, 9 instead of 8,
        // and the text differ.
        TMsgRecno cancel = offer;
        cancel.CKLB = 9;
        cancel.MSG = QStringLiteral("77");
        box->AddMessage(cancel);
        QCOMPARE(box->WaitingCount(), 0);
        // After the purge neither the opened invitation nor the cancelled offer has a row left.
        box->Purge();
        QVERIFY(!box->RowOf(30001, 0));
        QVERIFY(!box->RowOf(20002, 0));
    }

    void subGroupRowsNameTheirMaker()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        // Gives 20002 a name inside the group, which the row of sub-group 40001 must show as its
        // maker's name instead of 小李.
        f.sql(QStringLiteral("UPDATE ZkCrods SET BZQun='李经理' WHERE CrdID=30001 AND UseID=20002"));
        f.sql(QStringLiteral("INSERT INTO ZkChildMain(ID,QID,MC,CID,UID) VALUES(40001,30001,'小分队',30001,20002),"
                             "(40002,30001,'夜班',30001,20001)"));
        f.post(2, 6, 20002, QStringLiteral("小李"), 40001, QStringLiteral("分队消息"), 20001, {}, {}, 30001);
        f.post(2, 6, 20002, QStringLiteral("小李"), 40002, QStringLiteral("夜班消息"), 20001, {}, {}, 30001);
        // A sub-group of a group not in the lists is not shown.
        f.post(2, 6, 20002, QStringLiteral("小李"), 40003, QStringLiteral("别处"), 20001, {}, {}, 39999);
        // Called directly instead of announcing, so the rows can be checked at once without
        // pumping.
        f.main->OnHaveMsg(0, 1);
        TMsgsBoxForm *box = f.main->MsgsBox;
        // Three messages were posted, but the one for group 39999 adds nothing to the count.
        QCOMPARE(box->WaitingCount(), 2);
        QCOMPARE(box->RowOf(40001, 2)->BZName(), QStringLiteral("小分队(李经理)"));
        QCOMPARE(box->RowOf(40002, 2)->BZName(), QStringLiteral("夜班(小王)"));
        box->RowOf(40001, 2)->DoDBClick();
        QList<TTalkZiQunForm *> subs = MainFixture::windows<TTalkZiQunForm>();
        QCOMPARE(subs.size(), 1);
        QCOMPARE(subs.first()->LabelName->text(), QStringLiteral("小分队(李经理)"));
        // GroupID holds the parent group, not the sub-group's own 40001.
        QCOMPARE(subs.first()->GroupID, qint64(30001));
        // The text that was waiting is moved into the window that the double click opened.
        QVERIFY(subs.first()->MessageView->toPlainText().contains(QStringLiteral("分队消息")));
    }

    void questionBoxAnswers()
    {
        qint64 got = 0;
        TMessageBoxForm *box = ShowMessageBox(42, QStringLiteral("消息"), QStringLiteral("<b>好友【小张】</b>"),
                                              [&got](qint64 id, int) { got = id; });
        // The text may hold names chosen by others, so tags such as <b> are shown as typed and not
        // rendered.
        QCOMPARE(box->MsgTxt->textFormat(), Qt::PlainText);
        // The cast is unchecked: AlphaPanel1 must really be a QPushButton for click to be valid.
        static_cast<QPushButton *>(box->AlphaPanel1)->click();
        // The callback hands back the id given to ShowMessageBox, which tells the caller which
        // question was answered.
        QCOMPARE(got, qint64(42));
        QCOMPARE(HtmlInnerText(QStringLiteral("<p>你好</p>")), QStringLiteral("你好"));
        // Text without markup comes back unchanged.
        QCOMPARE(HtmlInnerText(QStringLiteral("纯文本")), QStringLiteral("纯文本"));
    }
};

QUELBO_TEST_MAIN(TestMsgsBox)
#include "test_msgsbox.moc"
