// Answers to group invitations and join requests against the stand-in: what reaches the group,
// what the user is told, and that the window stays when the answer did not arrive.
#include "../core/messengerfixture.h"
#include "agreeform.h"
#include "gbk.h"
#include "msgsboxunit.h"
#include "socialforms.h"
#include "talkwindow.h"
#include "testmain.h"
#include "tsqlengine.h"
#include "zkqqgroup.h"
#include "zkweb.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <httplib.h>

// Each test logs in as the one who answers and presses a button of TAgreeForm. Kind 2 is an
// invitation answered by the invited user, kind 3 a join request answered by a manager. The window
// goes away by itself once the answer has landed, so the tests hold it in a QPointer and wait for
// that to turn null.
class TestAgreeForm : public QObject
{
    Q_OBJECT

    static QVariant value(MessengerFixture &f, const QString &sql, const QVariantList &args = {})
    {
        QVariant v;
        f.servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(sql, args);
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                v = r.sets.first().rows.first().value(0);
        });
        return v;
    }
    static void exec(MessengerFixture &f, const QString &sql)
    {
        // QVERIFY returns from the lambda only: a failing statement marks the test as failed while
        // the caller runs on.
        f.servers->central().withEngine([&](tsql::Engine &e) { QVERIFY(e.execNative(sql).ok); });
    }
    // Group 30001 of 10001 (owner) with member 10002; 10003 is outside.
    static void seedGroup(MessengerFixture &f)
    {
        exec(f, QStringLiteral("INSERT INTO ZkCrowd(ID,CName,QunGM,CJID) VALUES(30001,'小店群',500,10001)"));
        exec(f, QStringLiteral("INSERT INTO ZkCrods(CrdID,UseID,IsMange,RQ) VALUES(30001,10001,2,'2026-01-01'),"
                               "(30001,10002,0,'2026-02-01')"));
    }
    static void logInAs(const QString &account)
    {
        // The cookies of the previous account are dropped before the new login, because a test may
        // switch users halfway.
        ClearWebCookies();
        MessengerFixture::useAccount(account);
        QVERIFY(WebLogin());
    }
    static TAgreeForm *form(int kind, qint64 use, qint64 group, qint64 sender)
    {
        // The numbers are set before the window is shown. The caller does not own it: it goes when
        // it is answered or closed.
        auto *a = new TAgreeForm;
        a->AnswerKind = kind;
        a->UseID = use;
        a->CrdID = group;
        a->AID = sender;
        a->show();
        return a;
    }

private slots:
    void managerAgreesToAJoinRequest();
    void refusingAnInvitationNeedsAReason();
    void failedAnswerKeepsTheWindow();
    void messageCentreOpensTheDialog();
    void closedWhileWaiting();
};

void TestAgreeForm::managerAgreesToAJoinRequest()
{
    MessengerFixture f;
    QVERIFY(f.started);
    seedGroup(f);
    logInAs(QStringLiteral("10003"));
    TCrcDec dec;
    // 10003 first asks to join in its own session; the owner's answer comes later in another one.
    WebCallText(QString(), QStringLiteral("QunID=30001\aMyNC=李丽\aQunMC=小店群"), QStringLiteral("ReqAddOneQun"), dec);
    QCOMPARE(dec.Flag, 0);
    // Nobody but a manager answers: the requester itself is refused, nothing written.
    TMyXML doc;
    doc.AddRecord(QStringLiteral("REC"));
    doc.SetField(QStringLiteral("CrdID"), 30001);
    doc.SetField(QStringLiteral("UseID"), 10003);
    PostMyXml(doc, QStringLiteral("AgreeGroup"), dec);
    QVERIFY(dec.Flag != 0);
    QVERIFY(value(f, QStringLiteral("SELECT 1 FROM ZkCrods WHERE CrdID=30001 AND UseID=10003")).isNull());

    logInAs(QStringLiteral("10001"));
    QList<qint32> notices;
    // SendMsgNoticeProc outlives the test and the lambda refers to a local list, so it is reset to
    // null at the end.
    SendMsgNoticeProc = [&notices](qint32 id, TXXLB) { notices << id; };
    QList<qint64> joined;
    QPointer<TAgreeForm> a = form(3, 10003, 30001, 10003);
    a->OnJoined = [&joined](qint64 id, bool) { joined << id; };
    DialogScript script;
    a->AgreeClick();
    QVERIFY(a.isNull() || !a->isVisible());
    // The object may outlive AgreeClick for a moment; QTRY_VERIFY runs the event loop until it is
    // gone.
    QTRY_VERIFY(a.isNull());
    QVERIFY(script.seen().isEmpty()); // a join request agreed shows no message
    // IsMange 0 is a plain member; 2 marks the owner, as in seedGroup.
    QCOMPARE(value(f, QStringLiteral("SELECT IsMange FROM ZkCrods WHERE CrdID=30001 AND UseID=10003")).toInt(), 0);
    // OnJoined reports the group's ID once, and the notice carries the group's ID too, not the
    // requester's.
    QCOMPARE(joined, QList<qint64>{30001});
    QCOMPARE(notices, QList<qint32>{30001});
    // Closing marked the requester's messages seen.
    QCOMPARE(value(f, QStringLiteral("SELECT COUNT(*) FROM ZkLookRQ WHERE UseID=10001 AND FrdID=10003")).toInt(), 1);
    // A repeated answer is good and adds no second membership.
    QPointer<TAgreeForm> again = form(3, 10003, 30001, 10003);
    again->AgreeClick();
    QTRY_VERIFY(again.isNull());
    QCOMPARE(value(f, QStringLiteral("SELECT COUNT(*) FROM ZkCrods WHERE CrdID=30001 AND UseID=10003")).toInt(), 1);
    SendMsgNoticeProc = nullptr;
}

void TestAgreeForm::refusingAnInvitationNeedsAReason()
{
    MessengerFixture f;
    QVERIFY(f.started);
    seedGroup(f);
    exec(f, QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,CKID,MSG,ZQID) "
                           "VALUES(0,2,10001,'店主',10003,'小店群',30001)"));
    logInAs(QStringLiteral("10003"));
    QPointer<TAgreeForm> a = form(2, 10003, 30001, 10001);
    // Cleared after login and opening, so that an empty trace proves that refusing without a
    // reason sent nothing.
    f.servers->central().clearClentTrace();
    DialogScript script;
    script.expect(QStringLiteral("请输入拒绝理由。"), Dialogs::IdOk);
    a->RefuseClick();
    QVERIFY(!a.isNull() && a->isVisible());
    QVERIFY(f.servers->central().clentTrace().isEmpty());
    a->EditReason->setText(QStringLiteral("没空"));
    script.expect(QStringLiteral("已成功拒绝了群"), Dialogs::IdOk);
    a->RefuseClick();
    QTRY_VERIFY(a.isNull());
    QVERIFY(script.allUsed());
    // The refusal removes the invitation, CKLB 2, and leaves a message of CKLB 7 going back from
    // 10003 to 10001.
    QVERIFY(value(f, QStringLiteral("SELECT ID FROM MSGTable WHERE CKLB=2 AND CKID=10003")).isNull());
    // The inviter is told the reason; nobody joined.
    QCOMPARE(value(f, QStringLiteral("SELECT MSG FROM MSGTable WHERE CKLB=7 AND CKID=10001 AND FYID=10003")).toString(),
             QStringLiteral("没空"));
    QVERIFY(value(f, QStringLiteral("SELECT 1 FROM ZkCrods WHERE CrdID=30001 AND UseID=10003")).isNull());
}

void TestAgreeForm::failedAnswerKeepsTheWindow()
{
    MessengerFixture f;
    QVERIFY(f.started);
    seedGroup(f);
    exec(f, QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,CKID,MSG,ZQID) "
                           "VALUES(0,2,10001,'店主',10003,'小店群',30001)"));
    logInAs(QStringLiteral("10003"));
    f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
        if (lx != QLatin1String("AgreeGroup") && lx != QLatin1String("DonAddGroup"))
            return false;
        // The failure is in the text, not in the status, which stays 200. The user is shown what
        // follows the prefix, as the expected box tells.
        const QByteArray text = Gbk::encode(QStringLiteral("错误:服务暂停"));
        res.status = 200;
        res.set_content(std::string(text.constData(), size_t(text.size())), "text/plain");
        return true;
    });
    QPointer<TAgreeForm> a = form(2, 10003, 30001, 10001);
    DialogScript script;
    script.expect(QStringLiteral("服务暂停"), Dialogs::IdOk);
    a->AgreeClick();
    QVERIFY(!a.isNull() && a->isVisible());
    // A reason is filled in so that the refusal gets past the check for an empty one and reaches
    // the service.
    a->EditReason->setText(QStringLiteral("没空"));
    script.expect(QStringLiteral("服务暂停"), Dialogs::IdOk);
    a->RefuseClick();
    QVERIFY(!a.isNull() && a->isVisible());
    QVERIFY(script.allUsed());
    // The invitation is still there to answer once the service is back.
    f.servers->central().setClentOverride(nullptr);
    script.expect(QStringLiteral("已成功加入了群"), Dialogs::IdOk);
    // The same window answers again; a failed attempt must leave it usable.
    a->AgreeClick();
    QTRY_VERIFY(a.isNull());
    QCOMPARE(value(f, QStringLiteral("SELECT IsMange FROM ZkCrods WHERE CrdID=30001 AND UseID=10003")).toInt(), 0);
}

void TestAgreeForm::messageCentreOpensTheDialog()
{
    MessengerFixture f;
    QVERIFY(f.started);
    RegisterSocialForms();
    logInAs(QStringLiteral("10003"));
    TMsgsBoxForm box;
    box.OwnUID = 10003;
    TMsgRecno m;
    m.ID = 9;
    m.FYID = 10001;
    m.FYXM = QStringLiteral("店主");
    m.CKID = 10003;
    m.ZQID = 30001;
    m.MSG = QStringLiteral("邀请您加入小店群");
    m.XXLB = 0;
    m.CKLB = 2;
    m.FYDT = Clock::now();
    box.AddMessage(m);
    box.AddMessage(m); // the same invitation once
    QCOMPARE(box.WaitingCount(), 1);
    TZkQQUser *row = box.RowOf(10001, 0);
    QVERIFY(row);
    box.OpenRow(row);
    TAgreeForm *a = nullptr;
    // OpenRow is not asked for the dialog it opens, so the test looks it up among the top-level
    // windows.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<TAgreeForm *>(w))
            a = t;
    QVERIFY(a);
    QCOMPARE(a->Caption(), QStringLiteral("群邀请消息"));
    QCOMPARE(a->LabelMsg->text(), QStringLiteral("邀请您加入小店群"));
    // The message's fields carry over to the dialog: CKLB 2 arrives as AnswerKind, ZQID 30001 as
    // CrdID and FYID 10001 as AID. Opening the row also brings the waiting count down to 0.
    QCOMPARE(a->AnswerKind, 2);
    QCOMPARE(a->UseID, qint64(10003));
    QCOMPARE(a->CrdID, qint64(30001));
    QCOMPARE(a->AID, qint64(10001));
    QCOMPARE(box.WaitingCount(), 0);
    QPointer<TAgreeForm> p = a;
    a->ButtonIgnore->click();
    QTRY_VERIFY(p.isNull());
    // Ignoring still marks the sender's messages seen.
    QCOMPARE(value(f, QStringLiteral("SELECT COUNT(*) FROM ZkLookRQ WHERE UseID=10003 AND FrdID=10001")).toInt(), 1);
}

void TestAgreeForm::closedWhileWaiting()
{
    MessengerFixture f;
    QVERIFY(f.started);
    seedGroup(f);
    exec(f, QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,CKID,MSG,ZQID) "
                           "VALUES(0,2,10001,'店主',10003,'小店群',30001)"));
    logInAs(QStringLiteral("10003"));
    QPointer<TAgreeForm> a = form(2, 10003, 30001, 10001);
    // Closed by the user while "同意" waits: the answer still lands, then the window goes.
    QTimer::singleShot(0, a.data(), [a] { a->close(); });
    DialogScript script;
    // Announced with always, not expect, since the test does not depend on whether the box still
    // appears after the window was closed.
    script.always(QStringLiteral("已成功加入了群"), Dialogs::IdOk);
    // The zero timer fires only when an event loop runs, which first happens inside this call
    // while it waits, so the close falls into that wait.
    a->AgreeClick();
    QTRY_VERIFY(a.isNull());
    QCOMPARE(value(f, QStringLiteral("SELECT COUNT(*) FROM ZkCrods WHERE CrdID=30001 AND UseID=10003")).toInt(), 1);
    QCOMPARE(value(f, QStringLiteral("SELECT COUNT(*) FROM ZkLookRQ WHERE UseID=10003 AND FrdID=10001")).toInt(), 1);
}

QUELBO_TEST_MAIN(TestAgreeForm)
#include "test_agreeform.moc"
