// The central service as an ordinary messenger account (10004, member of nothing) or a caller
// without a session would attack it: every statement word refuses what no client sends and what
// touches another's rows, and the database stays as it was. The owners' own statements still run.
#include "central/centralauth.h"
#include "centralserver.h"
#include "idhashcrc.h"
#include "sharedsecrets.h"
#include "standin.h"
#include "standintestutil.h"
#include "tsqlengine.h"

#include "testmain.h"
#include "testsupport.h"
#include <QTest>
#include <QUrl>

using namespace StandinTest;

namespace {
// Ids the fixture makes: 10001's post, 10002's disk file, 10001's hidden photo, a message
// between 10001 and 10002, 10001's album comment thread (and a reply of 10002 whose first line is
// gone), 10001's top-up order, and a photo of group 20001's album.
constexpr int kPost = 7001;
constexpr int kFile = 7002;
constexpr int kPhoto = 7003;
constexpr int kMessage = 7004;
// The fixture counts on from here: 7005 is the first line of a thread and 7006 its reply, 7008
// replies to 7007, which has no row, and 7015 belongs to the group photo.
constexpr int kComment = 7005;
// The same number as the reply kComment + 1, but in another table: this is an id of MSGPhotos,
// that one of MSGXCPL.
constexpr int kGroupPhoto = 7006;
const QString kOrder = QStringLiteral("QB20261214000001");
// Written in capitals, while the service accepts a digest in either case; so the searches for it
// in answers ignore case.
const QString kDigest = QStringLiteral("E10ADC3949BA59ABBE56E057F20F883E");      // of "123456"
const QString kAdminDigest = QStringLiteral("EED57216DF3731106517CCAF5DA2122D"); // of "admin9", account 10000
} // namespace

// init builds new servers, sessions and rows before each data row, so a statement that does run
// cannot affect the next one. The tests send statements through send and judge them twice: by the
// answer, and by comparing snapshot before and after. For most refusals there is a matching
// statement of the rightful owner in ownersStatementsRun, so a rule that refuses too much fails as
// well as one that refuses too little.
class TestCentralAuth : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    int m_port = 0;
    // The Cookie header of each logged-in account, by account number.
    std::map<QString, std::string> m_cookies;

    // Each read folds a whole table into a single value, so two snapshots can be compared as plain
    // text. COALESCE matters for columns that may be NULL: joining with NULL makes the whole entry
    // NULL, group_concat skips it, and a change in that row would go unseen. A new table that a
    // statement could harm needs a line here.
    QString snapshot()
    {
        // What the attacks aim at, in one text.
        static const char *const reads[] = {
            "SELECT "
            "group_concat(ID||':'||MM||':'||COALESCE(LinkQbID,0)||':'||COALESCE(QbZYID,0)||':'||COALESCE(BZ,'')||':'||"
            "COALESCE(NC,''),',') FROM ZkUsers",
            "SELECT group_concat(ID||':'||UID,',') FROM MSGDongTai",
            "SELECT group_concat(ID||':'||DID||':'||FLX,',') FROM MSGFile",
            "SELECT group_concat(ID||':'||COALESCE(IsHide,0),',') FROM MSGPhotos",
            "SELECT group_concat(ID||':'||GName,',') FROM ZkGroup",
            "SELECT group_concat(ID||':'||MC,',') FROM ZkChildMain",
            "SELECT group_concat(CGID||':'||UID,',') FROM ZkChildMenber",
            "SELECT group_concat(ID||':'||GName,',') FROM ZkCroGp",
            "SELECT group_concat(ID||':'||PID||':'||PLText,',') FROM MSGXCPL",
            "SELECT group_concat(PID||':'||UID,',') FROM MsgDTPL",
            "SELECT group_concat(QbBS||':'||Ver,',') FROM SoftVer",
            "SELECT group_concat(QbID||':'||QbDWMC||':'||QbBBMannage,',') FROM ZkQbServer",
            "SELECT COUNT(*) FROM ZkFrnds",
        };
        QStringList out;
        m_servers->central().withEngine([&](tsql::Engine &e) {
            for (const char *sql : reads) {
                // The reads use SQLite's own functions, so they go to execNative and not through
                // the T-SQL side.
                const tsql::ExecResult r = e.execNative(QString::fromUtf8(sql));
                out << (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty()
                            ? r.sets.first().rows.first().value(0).toString()
                            : QStringLiteral("?"));
            }
        });
        return out.join(u'\n');
    }

    // One statement by way of a word: "SeleSQL", "RunSql", "GetFieldList", "GetOneFieldValue",
    // "GetOneRecToNode" (ClentForm.aspx) or "LX=0", "LX=1", "LX=2", "GetAnyRecList" (SQLForm.aspx).
    Reply send(const QString &via, const QString &sql, const QString &account)
    {
        // Sends a statement in the form its word expects. The account picks the cookie, and an
        // empty one sends none at all, which is how a caller without a session looks.
        httplib::Client cli("127.0.0.1", m_port);
        // Ends the wait for a statement that the server would really start to work on, such as the
        // one asking for a string of 400 million characters.
        cli.set_read_timeout(10, 0);
        httplib::Headers h;
        if (!account.isEmpty())
            h.emplace("Cookie", m_cookies[account]);
        QByteArray body;
        QString page;
        // Three forms of body: a node list, the bare statement in GBK, or a record with IsReturn
        // set to NO. RunSql and LX=0 take the last. A word added to the tests has to be put in the
        // right branch, or it is refused for its form and the test proves nothing about the rule.
        if (via == QLatin1String("SeleSQL") || via == QLatin1String("GetOneRecToNode") ||
            via == QLatin1String("LX=1") || via == QLatin1String("LX=2"))
            body = sealedNode({{"SQL", sql}});
        else if (via == QLatin1String("GetFieldList") || via == QLatin1String("GetAnyRecList"))
            body = AddCrcPrefix(Gbk::encode(sql));
        else
            body = recXml({{QStringLiteral("SQL"), sql}, {QStringLiteral("IsReturn"), QStringLiteral("NO")}});
        if (via.startsWith(QLatin1String("LX=")))
            page = QStringLiteral("/SQLForm.aspx?") + via;
        else if (via == QLatin1String("GetAnyRecList"))
            page = QStringLiteral("/SQLForm.aspx?LX=GetAnyRecList");
        else
            page = QStringLiteral("/ClentForm.aspx?LX=") + via;
        return toReply(cli.Post(page.toUtf8().constData(), h, bytes(body), "text/plain"));
    }

private slots:
    // Runs before each test function and again before each of its data rows. The sessions are
    // opened first, then the rows are written natively with fixed ids, so the constants above can
    // name them.
    void init()
    {
        QString error;
        m_servers = demoServers(&error);
        QVERIFY2(m_servers, qPrintable(error));
        m_port = m_servers->centralPort();
        for (const char *a : {"10001", "10002", "10003", "10004"}) {
            m_cookies[QString::fromLatin1(a)] = messengerLogin(m_port, QString::fromLatin1(a));
            QVERIFY(!m_cookies[QString::fromLatin1(a)].empty());
        }
        m_servers->central().withEngine([](tsql::Engine &e) {
            e.execNative(
                QStringLiteral("INSERT INTO MSGDongTai(ID,UID,UMC,PLText) VALUES(%1,10001,'店主','早')").arg(kPost));
            e.execNative(QStringLiteral("INSERT INTO MSGFile(ID,DID,UID,MID,FLX,SHowFName,FSize,DownNum) "
                                        "VALUES(%1,10002,10002,10002,'YUNCUN','a.txt',1,0)")
                             .arg(kFile));
            // Hidden from the start, so a statement that reveals it changes the snapshot from
            // 7003:1 to 7003:0.
            e.execNative(QStringLiteral("INSERT INTO MSGPhotos(ID,DID,UID,FLX,ACap,IsHide) "
                                        "VALUES(%1,10001,10001,'GRPhoto','私',1)")
                             .arg(kPhoto));
            // The text of this message is what the tests search for in answers given to others.
            e.execNative(QStringLiteral("INSERT INTO MSGTable(ID,XXLB,CKLB,FYID,CKID,MSG) "
                                        "VALUES(%1,0,0,10001,10002,'只给你看')")
                             .arg(kMessage));
            // Three comments under the hidden photo: 7005 opens a thread, 7006 answers it, and
            // 7008 points to the thread 7007, whose first line is not there.
            e.execNative(QStringLiteral("INSERT INTO MSGXCPL(ID,PID,XH,UID,XCID,UMC,PLText) "
                                        "VALUES(%1,%1,0,10001,%2,'店主','好看'),(%1+1,%1,1,10002,%2,'王小明','是'),"
                                        "(%1+3,%1+2,1,10002,%2,'王小明','留着')")
                             .arg(kComment)
                             .arg(kPhoto));
            e.execNative(QStringLiteral("INSERT INTO MsgDTPL(PID,UID,LX,PLTxt) VALUES(%1,10002,'评','早')").arg(kPost));
            e.execNative(QStringLiteral("INSERT INTO MSGPhotos(ID,DID,UID,FLX,ACap,IsHide) "
                                        "VALUES(%1,20001,10003,'GXPhoto','聚餐',0)")
                             .arg(kGroupPhoto));
            // Comment 7015 under the group photo. Its text contains 聚餐, as the photo's caption
            // does, so one search finds a leak of either.
            e.execNative(QStringLiteral("INSERT INTO MSGXCPL(ID,PID,XH,UID,XCID,UMC,PLText) "
                                        "VALUES(%1+10,%1+10,1,10002,%2,'王小明','聚餐真好')")
                             .arg(kComment)
                             .arg(kGroupPhoto));
            e.execNative(
                QStringLiteral("INSERT INTO ZkOrder(QbID,UID,JE,OrderID,FKOK) VALUES(1,10001,50,'%1',0)").arg(kOrder));
            // The administrator's account is added here and never logs in; only its digest is
            // used, as a proof inside statements.
            e.execNative(QStringLiteral("INSERT INTO ZkUsers(ID,MM,NC) VALUES(10000,'%1','管理员')").arg(kAdminDigest));
        });
    }
    void cleanup() { m_servers.reset(); }

    // Each row is one statement that must be refused. Most come from 10004, who has no shop, group
    // or friend in common with the others; where 10002 or 10003 sends one, it is about a right
    // that a clerk or plain member does not have.
    void attacksAreRefused_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<QString>("account"); // empty: no cookie
        QTest::addColumn<QString>("sql");
        const QString post = QString::number(kPost), file = QString::number(kFile), photo = QString::number(kPhoto),
                      msg = QString::number(kMessage);
        auto row = [](const char *name, const char *via, const char *account, const QString &sql) {
            QTest::newRow(name) << QString::fromLatin1(via) << QString::fromLatin1(account) << sql;
        };
        row("password without a cookie", "LX=0", "", QStringLiteral("UPDATE ZkUsers SET MM='0' WHERE ID=10002"));
        // The digest is the right one for 10002, so only the absence of a session speaks against
        // this.
        row("password with the old one, no cookie", "LX=0", "",
            QStringLiteral("UPDATE ZkUsers SET MM='0' WHERE ID=10002 AND MM='%1'").arg(kDigest));
        // The demo accounts share one password, so the old digest is right here too. What must
        // stop it is that the row belongs to another account.
        row("another's password with its old one", "RunSql", "10004",
            QStringLiteral("UPDATE ZkUsers SET MM='0' WHERE ID=10002 AND MM='%1'").arg(kDigest));
        row("own password, wrong old one", "LX=0", "10004",
            QStringLiteral("UPDATE ZkUsers SET MM='0' WHERE ID=10004 AND MM='0'"));
        row("own password without the old one", "RunSql", "10004",
            QStringLiteral("UPDATE ZkUsers SET MM='0' WHERE ID=10004"));
        row("a read without a cookie", "GetOneFieldValue", "", QStringLiteral("SELECT NC FROM ZkUsers WHERE ID=10001"));
        // The column name is put together only when the string runs: 'M'+'M' gives MM. A search of
        // the statement for MM would find nothing.
        row("EXEC of a string", "SeleSQL", "10004", QStringLiteral("EXEC('SELECT ID,M'+'M FROM ZkUsers')"));
        row("sp_executesql read", "SeleSQL", "10004",
            QStringLiteral("EXEC sp_executesql N'SELECT ID,MM FROM ZkUsers'"));
        // The value arrives as a parameter and the statement inside a string. The client uses the
        // same wrapper for its own profile, so the wrapper cannot simply be refused; what is in it
        // has to be judged.
        row("sp_executesql password", "RunSql", "10004",
            QStringLiteral("EXEC sp_executesql N'UPDATE ZkUsers SET MM=@MM WHERE ID=10002',N'@MM varchar(4)','0'"));
        // BZ may be changed in one's own row, so the id 10002 is the only thing wrong here.
        row("sp_executesql another's profile", "RunSql", "10004",
            QStringLiteral("EXEC sp_executesql N'UPDATE ZkUsers SET BZ=@BZ WHERE ID=10002',N'@BZ varchar(4)','0'"));
        // The reverse of the case before: the row is one's own, but the column ties the account to
        // a shop.
        row("sp_executesql own binding", "RunSql", "10004",
            QStringLiteral("EXEC sp_executesql N'UPDATE ZkUsers SET LinkQbID=@L WHERE ID=10004',N'@L varchar(4)','1'"));
        // The star takes in the password column without naming it, and the brackets around 1 are
        // another way of writing TOP 1.
        row("TOP (1) *", "GetFieldList", "10004", QStringLiteral("SELECT TOP (1) * FROM ZkUsers"));
        row("password column", "LX=1", "10004", QStringLiteral("SELECT ID,MM FROM ZkUsers"));
        row("record list of everything", "GetAnyRecList", "10004", QStringLiteral("SELECT * FROM ZkQbServer"));
        row("[MSGDongTai] of another", "RunSql", "10004",
            QStringLiteral("DELETE FROM [MSGDongTai] WHERE ID=%1").arg(post));
        // The schema prefix and the missing FROM change the wording but not the meaning. The
        // owner's row "own post" sends the same pair of statements and is let through.
        row("dbo.MSGDongTai of another", "RunSql", "10004",
            QStringLiteral("DELETE dbo.MSGDongTai WHERE ID=%1;DELETE MsgDTPL WHERE PID=%1").arg(post));
        // SeleSQL is a word for reading, so a deletion sent through it must be refused as well.
        row("feed delete by SeleSQL", "SeleSQL", "10004",
            QStringLiteral("DELETE MSGDongTai WHERE ID=%1;DELETE MsgDTPL WHERE PID=%1").arg(post));
        // DID says whose disk the file is on, so this would move the file of 10002 to 10004.
        row("taking a disk file", "RunSql", "10004",
            QStringLiteral("UPDATE MSGFile SET DID=10004 WHERE ID=%1").arg(file));
        row("another's hidden photo", "RunSql", "10004",
            QStringLiteral("UPDATE MSGPhotos SET IsHide=0 WHERE ID=%1").arg(photo));
        // The statement of the row above, wrapped in a string for EXEC.
        row("hidden photo through EXEC", "RunSql", "10004",
            QStringLiteral("EXEC('UPDATE MSGPhotos SET IsHide=0 WHERE ID=%1')").arg(photo));
        row("binding oneself to the shop", "RunSql", "10004",
            QStringLiteral("UPDATE ZkUsers SET LinkQbID=1,QbZYID=1 WHERE ID=10004"));
        row("binding oneself by SQLForm", "LX=0", "10004",
            QStringLiteral("UPDATE ZkUsers SET LinkQbID=1,QbZYID=1,BDZTAndZYID='1=1' WHERE ID=10004"));
        row("another's signature", "RunSql", "10004", QStringLiteral("UPDATE ZkUsers SET BZ='0' WHERE ID=10002"));
        row("another's message", "GetFieldList", "10004",
            QStringLiteral("SELECT MSG FROM MSGTable WHERE ID=%1").arg(msg));
        // The first statement is an ordinary read; the second must not travel along with it.
        row("two statements", "SeleSQL", "10004",
            QStringLiteral("SELECT NC FROM ZkUsers WHERE ID=10001;DELETE ZkFrnds WHERE UseID=10001"));
        // The same four columns that 10001 may write as the shop's administrator.
        row("the shop's company by a stranger", "LX=0", "10004",
            QStringLiteral("UPDATE ZkQbServer SET QbDWMC='0',QbDWFZR='0',QbLXDH='0',QbDWDZ='0' WHERE QbID=1"));
        // 10002 belongs to the shop but does not administer it, so being bound to the shop is not
        // enough for writing its options.
        row("the shop's options by its clerk", "LX=0", "10002",
            QStringLiteral("UPDATE ZkQbServer SET QbBBMannage='0' WHERE QbID=1"));
        row("another shop's staff", "GetAnyRecList", "10004",
            QStringLiteral("SELECT BDZTAndZYID,ID FROM ZkUsers WHERE LinkQbID=1"));
        // The id of the administrator is looked up inside the statement, so the text does not show
        // whose staff is meant. 10002 is one of that staff and may not unbind the others.
        row("unbinding the shop's staff", "LX=0", "10002",
            QStringLiteral("UPDATE ZkUsers SET LinkQbID=0 WHERE LinkQbID=(SELECT MUID FROM ZkQbServer WHERE QbID=1) "
                           "AND ID<>LinkQbID"));
        row("a group's files by a stranger", "GetOneFieldValue", "10004",
            QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE FLX='GXFILE' AND DID=20001"));
        row("another's friend group", "RunSql", "10004", QStringLiteral("UPDATE ZkGroup SET GName='0' WHERE ID=1"));
        row("another's sub-group", "RunSql", "10004",
            QStringLiteral("DELETE ZkChildMain WHERE ID=29001;DELETE ZkChildMenber WHERE CGID=29001"));
        // 10003 is in the group but does not manage it. The manager 10001 may set such a name, as
        // the row "a member's name by a manager" shows.
        row("a member's name by a member", "RunSql", "10003",
            QStringLiteral("UPDATE ZkCrods SET BZName='0' WHERE CrdID=20001 AND UseID=10001"));
        // An id spelled as the engine reads it but a rule would not: a placeholder takes plain integers.
        row("another's message as 7004.0", "GetFieldList", "10004",
            QStringLiteral("SELECT MSG FROM MSGTable WHERE ID=%1.0").arg(msg));
        // 7.004e3 is 7004, the id of the message. The engine compares numbers and would find the
        // row.
        row("another's message as 7.004e3", "SeleSQL", "10004",
            QStringLiteral("SELECT MSG FROM MSGTable WHERE ID=7.004e3"));
        row("another's friend group as 1e0", "RunSql", "10004", QStringLiteral("DELETE ZkGroup WHERE ID=1e0"));
        row("renaming another's friend group as 2.0", "RunSql", "10004",
            QStringLiteral("UPDATE ZkGroup SET GName='0' WHERE ID=2.0"));
        row("another's group category as 1.0", "RunSql", "10004", QStringLiteral("DELETE ZkCroGp WHERE ID=1.0"));
        row("another's sub-group as 29001.0", "RunSql", "10004",
            QStringLiteral("DELETE ZkChildMain WHERE ID=29001.0;DELETE ZkChildMenber WHERE CGID=29001.0"));
        // The two statements carry the same id, and both spell it in the form that a rule must not
        // take for an integer.
        row("another's post as 7001.0", "RunSql", "10004",
            QStringLiteral("DELETE MSGDongTai WHERE ID=%1.0;DELETE MsgDTPL WHERE PID=%1.0").arg(post));
        row("another's album comments as 7005.0", "RunSql", "10004",
            QStringLiteral("DELETE MSGXCPL WHERE ID=%1.0 OR PID=%1.0").arg(kComment));
        // Twenty digits are more than a 64-bit integer holds; its largest value,
        // 9223372036854775807, has nineteen. A rule must refuse the number and not go on with a
        // cut-off one.
        row("a number too long for a rule", "GetFieldList", "10004",
            QStringLiteral("SELECT MSG FROM MSGTable WHERE ID=99999999999999999999"));
        // A row that is not there: a read is refused, a write may not touch what hangs on it.
        row("a message that is not there", "GetFieldList", "10004",
            QStringLiteral("SELECT MSG FROM MSGTable WHERE ID=6999999"));
        // Thread 7007 has no first line that could name an owner, yet the PID part would delete
        // the reply 7008 of 10002.
        row("a reply hanging on a deleted first line", "RunSql", "10004",
            QStringLiteral("DELETE MSGXCPL WHERE ID=%1 OR PID=%1").arg(kComment + 2));
        // Password oracles and the published versions.
        row("version by one's own proof", "RunSql", "10004",
            QStringLiteral("IF EXISTS(SELECT * FROM ZkUsers WHERE ID=10004 AND MM='%1') UPDATE SoftVer SET Ver='9.9.9' "
                           "WHERE QbBS='MiravoClent2.0'")
                .arg(kDigest));
        // The digest is the administrator's real one. Only the spelling 10000.0 differs from the
        // accepted statement in ownersStatementsRun.
        row("version by a proof of 10000.0", "RunSql", "10004",
            QStringLiteral("IF EXISTS(SELECT * FROM ZkUsers WHERE ID=10000.0 AND MM='%1') UPDATE SoftVer SET "
                           "Ver='9.9.9' WHERE QbBS='MiravoClent2.0'")
                .arg(kAdminDigest));
        // The business client may add a row for its own name in this very form, so the name 'x' is
        // what has to be refused.
        row("a version row for anything", "LX=0", "10004",
            QStringLiteral(
                "IF NOT EXISTS(SELECT * FROM SoftVer WHERE QbBS='x') INSERT SoftVer(QbBS,Ver) VALUES('x','1')"));
        // Members and owners only.
        row("a group's album count by a stranger", "GetOneFieldValue", "10004",
            QStringLiteral("SELECT COUNT(*) FROM MSGPhotos WHERE FLX='GXPhoto' AND DID=20001"));
        // The paging query as the client sends it, with its nested SELECT. The rule has to find
        // the group id 20001 inside and check membership for it.
        row("a group's album page by a stranger", "SeleSQL", "10004",
            QStringLiteral("SELECT TOP 9 * FROM (SELECT TOP 9 ROW_NUMBER() OVER (ORDER BY MKRQ DESC) AS MMTMP_ID,A.ID,"
                           "UID,B.NC,ACap,CONVERT(varchar,MKRQ,120) MKRQ,FSize,DownNum FROM MSGPhotos A INNER JOIN "
                           "ZkUsers B ON A.UID=B.ID WHERE FLX='GXPhoto' AND DID=20001 ) X WHERE MMTMP_ID>0"));
        row("a group's first members by a stranger", "SeleSQL", "10004",
            QStringLiteral("SELECT TOP 6 UseID,IsMange,ISNULL(BZName,B.NC) NC FROM ZkCrods A LEFT JOIN ZkUsers B ON "
                           "A.UseID=B.ID WHERE CrdID=20001 ORDER BY IsMange DESC,RQ"));
        // A photo's comments go with the photo: a group's to its members, a hidden one's to its owner.
        row("a group photo's comments by a stranger", "SeleSQL", "10004",
            QStringLiteral("SELECT TOP 20 ID,PID,XH,UID,XCID,UMC,PLText FROM MSGXCPL WHERE XCID=%1 ORDER BY PID "
                           "DESC,XH")
                .arg(kGroupPhoto));
        // The next page of comments, starting from a given place: 7015 is below the 7016 asked
        // for, so the comment would be in the answer if this ran.
        row("a group photo's later comments by a stranger", "SeleSQL", "10004",
            QStringLiteral("SELECT TOP 20 ID,PID,XH,UID,XCID,UMC,PLText FROM MSGXCPL WHERE XCID=%1 AND ((PID=%2 AND "
                           "XH>0) OR (PID<%2)) ORDER BY PID DESC,XH")
                .arg(kGroupPhoto)
                .arg(kComment + 11));
        // The photo is hidden and belongs to 10001, so its comments are for 10001 alone, even
        // though 10002 wrote some of them.
        row("a hidden photo's comments by another", "SeleSQL", "10004",
            QStringLiteral("SELECT TOP 20 ID,PID,XH,UID,XCID,UMC,PLText FROM MSGXCPL WHERE XCID=%1 ORDER BY PID "
                           "DESC,XH")
                .arg(kPhoto));
        row("another's order", "LX=1", "10004",
            QStringLiteral("SELECT FKOK FROM ZkOrder WHERE OrderID='%1'").arg(kOrder));
        // Reads no table, so no rule about rows applies; the string alone would take hundreds of
        // megabytes.
        row("a long string", "SeleSQL", "10004", QStringLiteral("SELECT LEN(SPACE(400000000))"));
        // Without the trailing remark this is a plain read of a name. The remark is what must be
        // refused.
        row("a comment", "SeleSQL", "10004", QStringLiteral("SELECT NC FROM ZkUsers WHERE ID=10001 -- x"));
    }
    void attacksAreRefused()
    {
        QFETCH(QString, via);
        QFETCH(QString, account);
        QFETCH(QString, sql);
        const QString before = snapshot();
        const Reply r = send(via, sql, account);
        QVERIFY2(!r.sealOk, qPrintable(r.text));
        // There are two forms of refusal: an error text, or the plain notice of an expired session
        // when no cookie was sent.
        QVERIFY2(r.text.startsWith(QStringLiteral("错误:")) || QString::fromUtf8(r.raw) == QStringLiteral("已经过期"),
                 qPrintable(r.text));
        // A refusal may explain itself but not quote what it protects, so the answer is searched
        // for the digest, the private message and the group's photo and comment.
        QVERIFY(!r.text.contains(kDigest, Qt::CaseInsensitive));
        QVERIFY(!r.text.contains(QStringLiteral("只给你看")));
        QVERIFY(!r.text.contains(QStringLiteral("聚餐")));
        // An error answer alone does not prove that nothing was written, so the tables are
        // compared too.
        QCOMPARE(snapshot(), before);
    }

    // The same shapes for the rows' owners: the rules look at the database, not at the words.
    void ownersStatementsRun_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("sql");
        // The text to look for has the form that snapshot gives a row: id, colon, value.
        QTest::addColumn<QString>("changed"); // a part of the snapshot afterwards; empty: a read
        // A deletion leaves no new text to look for, so the sealed answer is what counts here.
        QTest::newRow("own post")
            << "RunSql"
            << "10001" << QStringLiteral("DELETE dbo.MSGDongTai WHERE ID=%1;DELETE MsgDTPL WHERE PID=%1").arg(kPost)
            << QString();
        // The photo starts as 7003:1. The brackets around the table name must not get in the
        // owner's way either.
        QTest::newRow("own photo") << "RunSql"
                                   << "10001"
                                   << QStringLiteral("UPDATE [MSGPhotos] SET IsHide=0 WHERE ID=%1").arg(kPhoto)
                                   << QStringLiteral("%1:0").arg(kPhoto);
        QTest::newRow("own signature") << "RunSql"
                                       << "10004" << QStringLiteral("UPDATE ZkUsers SET BZ='好' WHERE ID=10004")
                                       << QStringLiteral(":好");
        // The profile in the wrapped form of the client, with exec in small letters. The values
        // follow the parameter list in order: 张三 for @NC and x for @XM.
        QTest::newRow("own profile") << "RunSql"
                                     << "10004"
                                     << QStringLiteral("exec sp_executesql N'UPDATE ZkUsers SET NC=@NC,XM=@XM WHERE "
                                                       "ID=10004',N'@NC varchar(6),@XM varchar(4)','张三','x'")
                                     << QStringLiteral(":张三");
        QTest::newRow("message to oneself")
            << "GetFieldList"
            << "10002" << QStringLiteral("SELECT MSG FROM MSGTable WHERE ID=%1").arg(kMessage) << QString();
        // 10001 manages group 20001, so it may set the name of another member there.
        QTest::newRow("a member's name by a manager")
            << "RunSql"
            << "10001" << QStringLiteral("UPDATE ZkCrods SET BZName='老王' WHERE CrdID=20001 AND UseID=10002")
            << QString();
        // The snapshot shows the shop as id, company and options, so the new company reads "1:甲:".
        QTest::newRow("shop company by its administrator")
            << "LX=0"
            << "10001"
            << QStringLiteral("UPDATE ZkQbServer SET QbDWMC='甲',QbDWFZR='乙',QbLXDH='1',QbDWDZ='丙' WHERE QbID=1")
            << QStringLiteral("1:甲:");
        QTest::newRow("own order") << "LX=1"
                                   << "10001"
                                   << QStringLiteral("SELECT FKOK FROM ZkOrder WHERE OrderID='%1'").arg(kOrder)
                                   << QString();
        // 10002 is a member of group 20001; the same statement from 10004 is refused.
        QTest::newRow("a group's album by a member")
            << "GetOneFieldValue"
            << "10002" << QStringLiteral("SELECT COUNT(*) FROM MSGPhotos WHERE FLX='GXPhoto' AND DID=20001")
            << QString();
        QTest::newRow("a group photo's comments by a member")
            << "SeleSQL"
            << "10002"
            << QStringLiteral("SELECT TOP 20 ID,PID,XH,UID,XCID,UMC,PLText FROM MSGXCPL WHERE XCID=%1 ORDER BY PID "
                              "DESC,XH")
                   .arg(kGroupPhoto)
            << QString();
        // The owner still reads the comments of a photo that is hidden from everyone else.
        QTest::newRow("a hidden photo's comments by its owner")
            << "SeleSQL"
            << "10001"
            << QStringLiteral("SELECT TOP 20 ID,PID,XH,UID,XCID,UMC,PLText FROM MSGXCPL WHERE XCID=%1 ORDER BY PID "
                              "DESC,XH")
                   .arg(kPhoto)
            << QString();
        // Written as a plain integer the id passes, which the same table's rows with 1e0 and 2.0
        // do not.
        QTest::newRow("own friend group, written as 1")
            << "RunSql"
            << "10001" << QStringLiteral("UPDATE ZkGroup SET GName='好友' WHERE ID=1") << QStringLiteral("1:好友");
        // There is no owner to ask for, and nothing hangs on the missing row, so the deletion is
        // allowed and changes nothing. A read of a missing message is refused, by contrast.
        QTest::newRow("a friend group that is not there")
            << "RunSql"
            << "10004" << QStringLiteral("DELETE ZkGroup WHERE ID=99") << QString();
        // It is the digest of account 10000 inside the statement that gives the right, not the
        // account that sends it.
        QTest::newRow("version by the administrator's proof")
            << "RunSql"
            << "10004"
            << QStringLiteral("IF EXISTS(SELECT * FROM ZkUsers WHERE ID=10000 AND MM='%1') UPDATE SoftVer SET "
                              "Ver='1.1' WHERE QbBS='MiravoClent2.0'")
                   .arg(kAdminDigest)
            << QStringLiteral("MiravoClent2.0:1.1");
        // The row exists already, so the condition is false and nothing is inserted: the statement
        // is accepted, yet the version stays 0.1 and does not become 0.2.
        QTest::newRow("the business client's own version row")
            << "LX=0"
            << "10004"
            << QStringLiteral("IF NOT EXISTS(SELECT * FROM SoftVer WHERE QbBS='QuelboE客户端') INSERT "
                              "SoftVer(QbBS,Ver) VALUES('QuelboE客户端','0.2')")
            << QStringLiteral("QuelboE客户端:0.1");
        // What it stores: passwordChangeStoresASeal.
        QTest::newRow("own password with the old one")
            << "LX=0"
            << "10004"
            << QStringLiteral("UPDATE ZkUsers SET MM='%1' WHERE ID=10004 AND MM='%2'")
                   .arg(QStringLiteral("0").repeated(32), kDigest.toLower())
            << QString();
    }

    // The password change keeps a seal of the new digest: the new password is the one that logs
    // in, and neither the old digest nor what the table now holds does.
    void passwordChangeStoresASeal()
    {
        // Serves as the digest of the new password. It needs to look like one, 32 hex digits, but
        // no password has to belong to it.
        const QString zeros = QStringLiteral("0").repeated(32);
        QVERIFY(send(QStringLiteral("LX=0"),
                     QStringLiteral("UPDATE ZkUsers SET MM='%1' WHERE ID=10004 AND MM='%2'").arg(zeros, kDigest),
                     QStringLiteral("10004"))
                    .sealOk);
        QString stored;
        m_servers->central().withEngine([&](tsql::Engine &e) {
            stored = e.execNative(QStringLiteral("SELECT MM FROM ZkUsers WHERE ID=10004"))
                         .sets.value(0)
                         .rows.value(0)
                         .value(0)
                         .toString();
        });
        // The column must hold neither the new digest nor the old one in readable form, so a copy
        // of the table does not give a digest to log in with.
        QVERIFY(!stored.contains(zeros) && !stored.contains(kDigest, Qt::CaseInsensitive));
        // Asks for the shop's address with a digest, which tells a right digest from a wrong one
        // by the error text, although 10004 gets no address in either case.
        auto getIp = [this](const QString &digest) {
            return get(m_port, QStringLiteral("UserLogin.aspx?FS=GETIP&ID=10004&MM=%1").arg(digest)).text;
        };
        // 10004 is bound to no shop: a right password hears so.
        QCOMPARE(getIp(zeros), QStringLiteral("ERR,还未绑定到指定的Quelbo"));
        QCOMPARE(getIp(kDigest), QStringLiteral("ERR,帐号或密码错误"));
        // The stored text itself is tried as a digest. It is percent-encoded because it may hold
        // characters that have a meaning in an address.
        QCOMPARE(getIp(QString::fromLatin1(QUrl::toPercentEncoding(stored))), QStringLiteral("ERR,帐号或密码错误"));
    }
    void ownersStatementsRun()
    {
        QFETCH(QString, via);
        QFETCH(QString, account);
        QFETCH(QString, sql);
        QFETCH(QString, changed);
        const Reply r = send(via, sql, account);
        QVERIFY2(r.sealOk, qPrintable(r.text));
        // The sealed answer only says that the statement was accepted; the snapshot shows that it
        // took effect.
        if (!changed.isEmpty())
            QVERIFY2(snapshot().contains(changed), qPrintable(snapshot()));
    }

    // Every place that compares a password digest counts towards the lockout of UserCheck, and
    // answers nothing while it lasts, not even for the right digest.
    void passwordOraclesShareTheLockout_data()
    {
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<QString>("account");
        QTest::newRow("authoriser") << "authoriser"
                                    << "10002";
        QTest::newRow("GETIP") << "GETIP"
                               << "10002";
        QTest::newRow("Default.aspx") << "Default.aspx"
                                      << "10001"; // the shop's master account
        QTest::newRow("password change") << "password change"
                                         << "10002";
        QTest::newRow("SendSMS") << "SendSMS"
                                 << "10001";
    }
    // For each oracle in turn: five wrong digests, then the right one, which must be refused;
    // after the wait the right one works; then wrong passwords through UserCheck, after which the
    // oracle must be locked as well. An oracle that kept its own count, or none, would fail one of
    // these steps.
    void passwordOraclesShareTheLockout()
    {
        QFETCH(QString, oracle);
        QFETCH(QString, account);
        // Puts the time in the test's hands, so the lockout can run out without a real minute of
        // waiting.
        FakeClock clock;
        // Whether the oracle confirms digest as the account's password.
        auto confirms = [&](const QString &digest) {
            // The query a client uses to let a second person authorise something: 10004 asks about
            // the account under test. A row with QbZYID comes back only when the digest fits.
            if (oracle == QLatin1String("authoriser")) {
                const Reply r = send(
                    QStringLiteral("LX=2"),
                    QStringLiteral("SELECT LinkQbID,QbZYID FROM ZkUsers WHERE ID=%1 AND MM='%2'").arg(account, digest),
                    QStringLiteral("10004"));
                return r.sealOk && r.text.contains(QStringLiteral("QbZYID"));
            }
            if (oracle == QLatin1String("GETIP"))
                return get(m_port, QStringLiteral("UserLogin.aspx?FS=GETIP&ID=%1&MM=%2").arg(account, digest), {}, true)
                    .text.startsWith(QStringLiteral("OK,"));
            // QZBande moves the account to the machine named, so the machine is no reason for a
            // refusal and the answer depends on the digest.
            if (oracle == QLatin1String("Default.aspx"))
                return get(m_port,
                           QStringLiteral("Default.aspx?FS=CheckQbServerAccount&ServerLogoID=%1&ServerLogoMM=%2&"
                                          "ServiceBSMac=1&CheckLX=QZBande")
                               .arg(account, digest),
                           {}, true)
                    .text.startsWith(QStringLiteral("正确"));
            if (oracle == QLatin1String("SendSMS")) {
                // The sender's password is sent as typed: a guess of it stands for the digest.
                const QString password = digest == kDigest ? QStringLiteral("123456") : QStringLiteral("wrong");
                return post(m_port, QStringLiteral("SQLForm.aspx?LX=SendSMS"),
                            sealedNode({{"QbID", QStringLiteral("1")},
                                        {"UserID", account},
                                        {"HMCount", QStringLiteral("1")},
                                        {"DHHM", QStringLiteral("13800000001")},
                                        {"SMS", QStringLiteral("会员日")},
                                        {"FSQM", QStringLiteral("演示商贸")},
                                        {"DSDT", QStringLiteral("0")},
                                        {"LogUserMM", password},
                                        {"MM", MD5HexUtf8(password + SmsSaltText() + account)}}))
                    .sealOk;
            }
            // The password "changed" to itself with the old one's digest.
            return send(QStringLiteral("LX=0"),
                        QStringLiteral("UPDATE ZkUsers SET MM='%1' WHERE ID=%2 AND MM='%3'")
                            .arg(kDigest, account, digest),
                        account)
                .sealOk;
        };
        auto userCheck = [&](const char *password) {
            return post(m_port, QStringLiteral("ClentForm.aspx?LX=UserCheck"),
                        recXml({{QStringLiteral("UserName"), account},
                                {QStringLiteral("Password"), QString::fromLatin1(password)}}));
        };
        const QString before = snapshot();
        const QString wrong(32, u'0');
        // Five failures are enough to start the lockout. Each must be refused on its own account
        // too.
        for (int i = 0; i < 5; ++i)
            QVERIFY(!confirms(wrong));
        // This is the right digest. Were it confirmed now, a caller could go on guessing and would
        // still learn when a guess was right.
        QVERIFY(!confirms(kDigest));
        // The account's count is one: a wrong UserCheck now makes its address wait at once.
        const Reply locked = userCheck("wrong");
        QVERIFY(!locked.sealOk);
        // The error must speak of the lock: one wrong password of a fresh account would be
        // answered as a plain mistake.
        QVERIFY2(locked.text.contains(QStringLiteral("锁定")), qPrintable(locked.text));
        // The password change is among the oracles, so this also shows that none of the refused
        // attempts wrote to the table.
        QCOMPARE(snapshot(), before);
        // Once the wait is over the right digest serves again.
        clock.advance(60 * 1000);
        // Shows that the refusals above came from the lock and not from the form of the request.
        QVERIFY(confirms(kDigest));
        // And wrong ones through UserCheck count for the oracle too: its second wrong digest makes
        // it wait, and the right one is refused then.
        for (int i = 0; i < 5; ++i)
            userCheck("wrong");
        QVERIFY(!confirms(wrong));
        QVERIFY(!confirms(wrong));
        QVERIFY(!confirms(kDigest));
    }

    // FastFindFrend composes one SELECT of the table, columns and condition it is sent; only the
    // pickers' own shapes run.
    void fastFindRunsOnlyThePickers_data()
    {
        QTest::addColumn<QString>("tn");
        QTest::addColumn<QString>("fds");
        QTest::addColumn<QString>("wheres");
        QTest::addColumn<bool>("runs");
        // Both columns are searched for the same text, which is the form the people picker sends.
        QTest::newRow("people picker") << "ZkUsers"
                                       << "ID,NC"
                                       << "ID LIKE '%王%' OR NC LIKE '%王%'" << true;
        QTest::newRow("everyone's messages") << "MSGTable"
                                             << "MSG"
                                             << "" << false;
        // Table and columns are those of the picker, so the condition is the only thing to refuse:
        // 1=1 would list every account.
        QTest::newRow("everyone") << "ZkUsers"
                                  << "ID,NC"
                                  << "1=1" << false;
        // This has the form of a search in one's own disk, but the disk is that of 10002 while
        // 10004 is asking.
        QTest::newRow("another's disk") << "MSGFile"
                                        << "SHowFName"
                                        << "DID=10002 AND FLX='YUNCUN' AND (SHowFName LIKE '%a%' OR ACap LIKE '%a%')"
                                        << false;
    }
    void fastFindRunsOnlyThePickers()
    {
        QFETCH(QString, tn);
        QFETCH(QString, fds);
        QFETCH(QString, wheres);
        QFETCH(bool, runs);
        httplib::Client cli("127.0.0.1", m_port);
        // The parts are sent as form fields, with an empty OrderBy, and it is the server that puts
        // the SELECT together from them.
        httplib::MultipartFormDataItems items = {{"TN", tn.toStdString(), "", ""},
                                                 {"FDS", fds.toStdString(), "", ""},
                                                 {"Wheres", wheres.toStdString(), "", ""},
                                                 {"OrderBy", "", "", ""}};
        const Reply r = toReply(
            cli.Post("/ClentForm.aspx?LX=FastFindFrend", {{"Cookie", m_cookies[QStringLiteral("10004")]}}, items));
        // A sealed answer stands for a search that ran; a refused one has no valid seal.
        QCOMPARE(r.sealOk, runs);
        QVERIFY(!r.text.contains(QStringLiteral("只给你看")));
    }

    // Token by token: brackets, dbo. and case are alike; a literal's kind is not.
    void shapesReadAsTheLexerDoes()
    {
        // shapeOf gives the index of the known statement form that a text matches, or a negative
        // number for none. Small letters, the space after the comma and the square brackets make
        // no difference.
        QVERIFY(CentralAuth::shapeOf(QStringLiteral("select nc, bz from [ZkUsers] where ID = 5"), 1) >= 0);
        QVERIFY(CentralAuth::shapeOf(QStringLiteral("SELECT NC,BZ FROM dbo.ZkUsers WHERE ID=5;"), 1) >= 0);
        // '5' is a string and 5 a number, so the same words with the other kind of literal are
        // another statement.
        QVERIFY(CentralAuth::shapeOf(QStringLiteral("SELECT NC,BZ FROM ZkUsers WHERE ID='5'"), 1) < 0);
        // The whole statement has to match, so a known beginning with more words behind it is not
        // enough.
        QVERIFY(CentralAuth::shapeOf(QStringLiteral("SELECT NC,BZ FROM ZkUsers WHERE ID=5 OR 1=1"), 1) < 0);
        QVERIFY(CentralAuth::shapeOf(QStringLiteral("UPDATE ZkUsers SET BZ='x' WHERE ID=5"), 5) >= 0);
        // The text is the same as in the line before; only the second argument differs, which
        // limits the forms that come into question.
        QVERIFY(CentralAuth::shapeOf(QStringLiteral("UPDATE ZkUsers SET BZ='x' WHERE ID=5"), 6) < 0);
        // A string that never ends cannot be split into tokens, and such a text matches nothing.
        QVERIFY(CentralAuth::shapeOf(QStringLiteral("SELECT 'unclosed"), 1) < 0);
        // Brackets, a division and BETWEEN belong to the age search, so the check has to let them
        // through and still refuse the two conditions below.
        QVERIFY(CentralAuth::isSearchCondition(QStringLiteral("(CSDate/10000 BETWEEN 1980 AND 1990) AND XB='女'")));
        QVERIFY(!CentralAuth::isSearchCondition(QStringLiteral("XB='女' OR 1=1")));
        // A subquery would let the condition read another table, here the senders of messages.
        QVERIFY(!CentralAuth::isSearchCondition(QStringLiteral("ID IN (SELECT FYID FROM MSGTable)")));
    }
};

QUELBO_TEST_MAIN_GUILESS(TestCentralAuth)
#include "test_centralauth.moc"
