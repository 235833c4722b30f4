// The central service's words as an ordinary account would attack them (10004, member of
// nothing): every word that names an account takes it from the session, answers only what the
// database says the caller may have, keeps files inside its store; the web login locks after wrong
// passwords and its sessions end; the payment page credits only the payment stand-in's signature.
#include "central/centraladmin.h"
#include "central/centralauthwords.h"
#include "central/msgpics.h"
#include "centralserver.h"
#include "clock.h"
#include "idhashcrc.h"
#include "msgpicid.h"
#include "relay/loginrules.h"
#include "sharedsecrets.h"
#include "standin.h"
#include "standintestutil.h"
#include "statementbudget.h"
#include "testsupport.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

using namespace StandinTest;
using WordFields = QList<std::pair<QString, QString>>;

// Qt Test builds a new pair of servers before each slot and data row, so no slot relies on rows
// left by another. Most tests log in with messengerLogin, send a word or open a page with that
// cookie, and read the Reply. They then look into the database through exec, scalar or
// fingerprint, which bypass the words and so show what was really stored. The two budget tests at
// the end use an engine of their own instead.
class TestWordAuth : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    // Set by init from the central server's port. The request helpers open their clients on it, so
    // it has no use before init has run.
    int m_port = 0;

    // Dereferences m_servers, so it may be called only between a successful init and cleanup.
    CentralServer &central() { return m_servers->central(); }
    // Posts one word with the given cookie. Each call opens its own client, so the cookie alone
    // carries the session from one call to the next, and an empty cookie sends no Cookie header at
    // all. lx goes into the query string without percent-encoding, so it must hold plain
    // characters.
    Reply word(const QString &lx, const QByteArray &body, const std::string &cookie)
    {
        httplib::Client cli("127.0.0.1", m_port);
        // Ten seconds without data ends the wait, so a server that hangs makes the test fail
        // rather than block the whole run.
        cli.set_read_timeout(10, 0);
        httplib::Headers h;
        if (!cookie.empty())
            h.emplace("Cookie", cookie);
        // The QByteArray made by toUtf8 lives until the end of the full expression, so the pointer
        // from constData stays valid for the whole of Post.
        return toReply(cli.Post(("/ClentForm.aspx?LX=" + lx).toUtf8().constData(), h, bytes(body), "text/plain"));
    }
    // The query is the page name with its parameters and no leading slash, which is added here. It
    // is not percent-encoded either, so callers pass text that is fit for a URL.
    Reply getPage(const QString &query, const std::string &cookie)
    {
        httplib::Client cli("127.0.0.1", m_port);
        cli.set_read_timeout(10, 0);
        httplib::Headers h;
        if (!cookie.empty())
            h.emplace("Cookie", cookie);
        return toReply(cli.Get(("/" + query).toUtf8().constData(), h));
    }
    // Unlike word, this takes the whole query beginning with LX=, because the file words carry
    // further parameters there while the body holds the parts.
    Reply multipart(const QString &query, const httplib::MultipartFormDataItems &items, const std::string &cookie)
    {
        httplib::Client cli("127.0.0.1", m_port);
        cli.set_read_timeout(10, 0);
        httplib::Headers h;
        if (!cookie.empty())
            h.emplace("Cookie", cookie);
        return toReply(cli.Post(("/ClentForm.aspx?" + query).toUtf8().constData(), h, items));
    }
    // Runs SQL straight on the central engine, past every rule of the words, to set up rows or to
    // put the database into a state a client could not reach by them. A failed statement marks the
    // test as failed, but the return inside QVERIFY2 leaves only the lambda, so the calling test
    // goes on to its next line.
    void exec(const QString &sql, const QVariantList &args = {})
    {
        central().withEngine([&](tsql::Engine &e) { QVERIFY2(e.execNative(sql, args).ok, qPrintable(sql)); });
    }
    // Gives the first column of the first row. A failed statement, no result set or no row leaves
    // the QVariant invalid, which the callers' toInt and toString turn into 0 and an empty string.
    QVariant scalar(const QString &sql, const QVariantList &args = {})
    {
        QVariant v;
        central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(sql, args);
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                v = r.sets.first().rows.first().value(0);
        });
        return v;
    }
    // Every row of the tables a word could write, as one digest.
    QByteArray fingerprint()
    {
        // Two digests are equal when the listed tables hold the same values in the same order, so
        // a test can take one before a word and one after it. Tables outside the list, such as
        // MsgExpose or ZkDelZJLXR, do not show here and need a check of their own.
        QCryptographicHash h(QCryptographicHash::Sha256);
        central().withEngine([&](tsql::Engine &e) {
            for (const char *t : {"ZkUsers", "ZkFrnds", "ZkGroup", "ZkCroGp", "ZkCrowd", "ZkCrods", "MSGTable",
                                  "MSGDongTai", "MsgDTPL", "MSGXCPL", "ZkDelMsg", "ZkFangKe", "MSGFile"}) {
                // The order is fixed by rowid because SQL promises none without ORDER BY, and the
                // same rows in another order would give another digest.
                const tsql::ExecResult r =
                    e.execNative(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(t)));
                // The 0x1f byte after each value keeps neighbours apart: without it "ab","c" and
                // "a","bc" would hash alike. NULL and an empty string add the same bytes, and a
                // table that cannot be read adds nothing.
                if (r.ok && !r.sets.isEmpty())
                    for (const QVariantList &row : r.sets.first().rows)
                        for (const QVariant &v : row)
                            h.addData(v.toString().toUtf8() + '\x1f');
            }
        });
        return h.result();
    }
    // A whole file sent in one part; the reply text (the offer's message id or the new file id).
    Reply sendFile(const QString &lx, const std::string &cookie, const QString &extra, const std::string &content)
    {
        // IsEnd=YES with a single FD1 item makes the first part the last one as well. The
        // three-argument form of arg fills all places in one pass, so a percent sign inside an
        // inserted value is not taken for another place. extra is joined after an ampersand and
        // must not begin with one.
        httplib::MultipartFormDataItems items = {{"FD1", content, "a.txt", "application/octet-stream"}};
        return multipart(QStringLiteral("LX=%1&MainID=%2&GUID=NO&IsEnd=YES&FNHM=1&%3").arg(lx, FileReqMainID(), extra),
                         items, cookie);
    }

private slots:
    // Runs before each test function and each data row; if it fails, Qt skips that test. The
    // numbers stored here (post 900, group 30001, photos 901 to 903) are used by name throughout
    // the tests, so a change here must be followed there.
    void init()
    {
        QString error;
        m_servers = demoServers(&error);
        QVERIFY2(m_servers, qPrintable(error));
        m_port = m_servers->centralPort();
        // A post of 10002, a group 30001 owned by 10001 with ordinary member 10003.
        exec(QStringLiteral("INSERT INTO MSGDongTai(ID,UID,UMC,PLText,PicNum) VALUES(900,10002,'王小明','原文',0)"));
        exec(QStringLiteral("INSERT INTO ZkCrowd(ID,CName,QunGM,CJID) VALUES(30001,'小店群',500,10001)"));
        // IsMange 2 marks the group's owner and 0 the ordinary member. Account 10004 is left out
        // on purpose of the tests: its refusals rest on having no row for 30001 here.
        exec(QStringLiteral("INSERT INTO ZkCrods(CrdID,UseID,IsMange) VALUES(30001,10001,2),(30001,10003,0)"));
        // A group photo carries the group's number in DID, while the personal ones below carry the
        // account's. The rule for commenting on 901 therefore depends on membership of 30001, not
        // on a tie to 10001.
        exec(QStringLiteral(
            "INSERT INTO MSGPhotos(ID,DID,UID,FLX,ACap,IsHide) VALUES(901,30001,10001,'GXPhoto','a',0)"));
        // 10001's hidden photo and one everybody sees.
        exec(QStringLiteral("INSERT INTO MSGPhotos(ID,DID,UID,FLX,ACap,IsHide) VALUES(902,10001,10001,'GRPhoto','b',1),"
                            "(903,10001,10001,'GRPhoto','c',0)"));
    }
    // Runs after a failed test too, so the port and the database are released before the next init
    // starts its own servers.
    void cleanup() { m_servers.reset(); }

    // Each row is one request sent in the session of 10004 that must be refused without storing
    // anything. The near twins that must succeed are in ownValuesStillServe,
    // recordsUnderTheOwnerRules and profileAndPresenceForTheirOwn; when a rule changes, both sides
    // have to be looked at.
    void wordAttacksRefused_data()
    {
        QTest::addColumn<QString>("lx");
        QTest::addColumn<WordFields>("fields");
        using F = WordFields;
        // The six list words below are asked for 10002 while the session is 10004's. The row
        // demands an error, so quietly answering with the caller's own list would fail as well.
        const F other = {{QStringLiteral("UID"), QStringLiteral("10002")}};
        for (const char *w : {"MyFrend", "MyGroup", "MyQunGrp", "MyQuing", "FindRecently", "GetGrGroup"})
            QTest::newRow(w) << QString::fromLatin1(w) << other;
        QTest::newRow("insert as another")
            << "InsertOneRec"
            << F{{"TN", "MSGDongTai"}, {"UID", "10002"}, {"UMC", "王小明"}, {"PLText", "冒名"}, {"PicNum", "0"}};
        QTest::newRow("comment as another")
            << "InsertOneRec" << F{{"TN", "MsgDTPL"}, {"PID", "900"}, {"UID", "10002"}, {"PLTxt", "x"}};
        // With KeySum 1 the first field after it is the key, here ID=900. That post belongs to
        // 10002, so an update by key alone would change another account's text although no owner
        // is named in the request.
        QTest::newRow("upsert another's row by id")
            << "UPOrInsertOneRec" << F{{"TN", "MSGDongTai"}, {"KeySum", "1"}, {"ID", "900"}, {"PLText", "改写"}};
        // The owner is sent as a value but is not part of the key, so MsgID=1 could match a row of
        // somebody else. Naming oneself in UseID is not enough; the key itself must be tied to the
        // caller.
        QTest::newRow("upsert keyed without owner")
            << "UPOrInsertOneRec" << F{{"TN", "ZkDelMsg"}, {"KeySum", "1"}, {"MsgID", "1"}, {"UseID", "10004"}};
        QTest::newRow("users table") << "InsertOneRec" << F{{"TN", "ZkUsers"}, {"ID", "10010"}, {"NC", "x"}};
        // The fields name 10004 as the one asked, which is right for this session, but 10002 has
        // sent no request. ownValuesStillServe sends the same pair after an AddFrend and is
        // served.
        QTest::newRow("friend without request")
            << "AgreeFriend" << F{{"UseID", "10002"}, {"FrdID", "10004"}, {"BGrName", "我的好友"}};
        // The caller is neither the one who asks nor the one who is asked, so the agreement would
        // join two other accounts.
        QTest::newRow("friend for another") << "AgreeFriend" << F{{"UseID", "10002"}, {"FrdID", "10001"}};
        QTest::newRow("group as another")
            << "MakeQun" << F{{"UID", "10002"}, {"QunMC", "x"}, {"QunGM", "500"}, {"QunCY", ""}};
        QTest::newRow("message as another")
            << "PostQQMsg" << F{{"FYID", "10002"}, {"XXLB", "0"}, {"CKLB", "0"}, {"CKID", "10001"}, {"MSG", "x"}};
        // No FYID is sent, so nothing here claims to be another account. A member's message of the
        // same shape, with the same FYXM, is accepted in recordsUnderTheOwnerRules, which leaves
        // membership of 30001 as the reason for the refusal.
        QTest::newRow("message into a stranger's group")
            << "InsertOneRec" << F{{"TN", "MSGTable"}, {"XXLB", "1"},          {"CKLB", "1"},
                                   {"CKID", "30001"},  {"FYXM", "系统管理员"}, {"MSG", "x"}};
        QTest::newRow("message as another by record")
            << "InsertOneRec"
            << F{{"TN", "MSGTable"}, {"FYID", "10002"}, {"XXLB", "0"}, {"CKID", "10001"}, {"MSG", "x"}};
        // The key names the caller as the sender, so the owner rule alone would let it pass. It is
        // refused all the same, because messages may be added as records but not updated.
        QTest::newRow("a message rewritten by record")
            << "UPOrInsertOneRec"
            << F{{"TN", "MSGTable"}, {"KeySum", "1"}, {"FYID", "10004"}, {"CKID", "30001"}, {"XXLB", "1"}};
        QTest::newRow("comment on a group's photo by a stranger")
            << "InsertOneRec" << F{{"TN", "MSGXCPL"}, {"XCID", "901"}, {"UMC", "x"}, {"PLText", "路过"}};
        // A photo that does not exist has no owner to check, and the missing row must count as a
        // refusal, not as a photo without limits.
        QTest::newRow("comment on a photo that is not there")
            << "InsertOneRec" << F{{"TN", "MSGXCPL"}, {"XCID", "99999"}, {"UMC", "x"}, {"PLText", "x"}};
        QTest::newRow("a million visits")
            << "InsertOneRec" << F{{"TN", "ZkFangKe"}, {"UseID", "10001"}, {"FWCS", "1000000"}};
        // Both key fields are right for the caller, so only FWCS is at issue. The count is the
        // server's to raise, as recordsUnderTheOwnerRules shows with the same key and no FWCS.
        QTest::newRow("visits set by upsert")
            << "UPOrInsertOneRec"
            << F{{"TN", "ZkFangKe"}, {"KeySum", "2"}, {"UseID", "10001"}, {"FKID", "10004"}, {"FWCS", "1000000"}};
        QTest::newRow("invitation of a plain member") << "AgreeGroup" << F{{"CrdID", "30001"}, {"UseID", "10004"}};
        // NC may be read by anybody, but the other two columns may not. One forbidden column
        // refuses the whole request instead of being dropped from the answer.
        QTest::newRow("another's mobile and mail") << "GetOneUser" << F{{"ID", "10002"}, {"Fields", "NC,SJHM,YZYX"}};
        QTest::newRow("another's bindings")
            << "GetOneUser" << F{{"ID", "10001"}, {"Fields", "BindEmail,LinkQbID,QbZYID,BDZTAndZYID"}};
        // HYORQUN says what the ID stands for: 1 a group, 2 a sub-group and 0 an account whose
        // friends are meant. The three rows cover one value each, and
        // profileAndPresenceForTheirOwn asks the same questions as someone entitled to the answer.
        QTest::newRow("who is online in a stranger's group") << "GetOnLines" << F{{"ID", "30001"}, {"HYORQUN", "1"}};
        QTest::newRow("who is online in a stranger's sub-group")
            << "GetOnLines" << F{{"ID", "29001"}, {"HYORQUN", "2"}};
        QTest::newRow("which of another's friends are online") << "GetOnLines" << F{{"ID", "10002"}, {"HYORQUN", "0"}};
    }
    void wordAttacksRefused()
    {
        QFETCH(QString, lx);
        QFETCH(WordFields, fields);
        // The plain member's invitation is there for the last case.
        exec(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,CKID,MSG,ZQID) "
                            "VALUES(0,2,10003,'李丽',10004,'小店群',30001)"));
        const std::string cookie = messengerLogin(m_port, QStringLiteral("10004"));
        QVERIFY(!cookie.empty());
        // Taken after the setup insert and the login, so whatever those two store is not counted
        // as a change made by the word.
        const QByteArray before = fingerprint();
        const Reply r = word(lx, recXml(fields), cookie);
        // A refusal shows in two ways: the seal check fails and the text begins with the error
        // prefix. Checking both keeps an empty or broken reply from passing as a refusal.
        QVERIFY2(!r.sealOk, qPrintable(r.text));
        QVERIFY2(r.text.startsWith(QStringLiteral("错误:")), qPrintable(r.text));
        // An error text alone would not do: a word that wrote first and reported the error
        // afterwards would fail here.
        QCOMPARE(fingerprint(), before);
    }

    // The counterpart of wordAttacksRefused: the same session and nearly the same fields, changed
    // just enough to be allowed. It keeps the rules from being tightened until ordinary use stops
    // working.
    void ownValuesStillServe()
    {
        const std::string cookie = messengerLogin(m_port, QStringLiteral("10004"));
        // The owner column may be left out or be the caller; the author's name is the caller's.
        const Reply post =
            word(QStringLiteral("InsertOneRec"),
                 recXml({{"TN", "MSGDongTai"}, {"UID", "10004"}, {"UMC", "王小明"}, {"PLText", "我的"}}), cookie);
        // On success the text of an insert is the new row's ID, which the next check uses to find
        // the post.
        QVERIFY2(post.sealOk, qPrintable(post.text));
        // UMC was sent with the name of 10002, yet the stored row must carry the name of 10004.
        // The wrong name is replaced, not refused, unlike a wrong UID.
        QCOMPARE(scalar(QStringLiteral("SELECT UMC FROM MSGDongTai WHERE ID=?1"), {post.text.toLongLong()}).toString(),
                 QStringLiteral("张伟"));
        const Reply list = word(QStringLiteral("MyGroup"), recXml({}), cookie);
        QVERIFY(list.sealOk);
        // A follow request of 10002 to 10004 is answered, and only that one.
        const std::string asker = messengerLogin(m_port, QStringLiteral("10002"));
        // The request has to come first and from the asker's own session; without the row it
        // leaves behind, the AgreeFriend below would be refused like the data row "friend without
        // request".
        const Reply follow =
            word(QStringLiteral("AddFrend"),
                 recXml({{"UseID", "10002"}, {"FrdID", "10004"}, {"GrpMC", "我的好友"}, {"MyNC", "王小明"}}), asker);
        QVERIFY2(follow.sealOk, qPrintable(follow.text));
        const Reply agreed =
            word(QStringLiteral("AgreeFriend"),
                 recXml({{"UseID", "10002"}, {"FrdID", "10004"}, {"BGrName", "我的好友"}, {"AUGrpID", "0"}}), cookie);
        QVERIFY2(agreed.sealOk, qPrintable(agreed.text));
        // The fields keep the asker in UseID, but the row looked for here is the caller's own
        // side, 10004 with 10002 as the friend.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ZkFrnds WHERE UseID=10004 AND FrdID=10002")).toInt(), 1);
        // An invitation the owner wrote lets the caller in.
        exec(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,CKID,MSG,ZQID) "
                            "VALUES(0,2,10001,'店主',10004,'小店群',30001)"));
        // The invitation differs from the one in wordAttacksRefused only in its sender: 10001 owns
        // the group, while 10003 is a plain member. The sender's standing therefore decides, not
        // the mere presence of an invitation.
        const Reply joined =
            word(QStringLiteral("AgreeGroup"), recXml({{"CrdID", "30001"}, {"UseID", "10004"}}), cookie);
        QVERIFY2(joined.sealOk, qPrintable(joined.text));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ZkCrods WHERE CrdID=30001 AND UseID=10004")).toInt(), 1);
    }

    // Messages, photo comments and visits stored the way the client sends them: a member's group
    // message under the member's own name, a member's comment on the group's photo, and each visit
    // one more visit of the caller's.
    void recordsUnderTheOwnerRules()
    {
        const std::string member = messengerLogin(m_port, QStringLiteral("10003"));
        // No FYID is sent and FYXM holds a made-up name. Both must come from the session, which
        // the joined value "name/number" checks in a single comparison.
        const Reply msg = word(QStringLiteral("InsertOneRec"),
                               recXml({{"TN", "MSGTable"},
                                       {"XXLB", "1"},
                                       {"CKLB", "1"},
                                       {"CKID", "30001"},
                                       {"FYXM", "系统管理员"},
                                       {"MSG", "大家好"}}),
                               member);
        QVERIFY2(msg.sealOk, qPrintable(msg.text));
        QCOMPARE(scalar(QStringLiteral("SELECT FYXM||'/'||FYID FROM MSGTable WHERE ID=?1"), {msg.text.toLongLong()})
                     .toString(),
                 QStringLiteral("李丽/10003"));
        // handed to the other member as PostQQMsg hands it
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE MSG='大家好' AND ToID=10001")).toInt(), 1);
        // The direct word follows the same name rule as the record word, so a sender cannot pick a
        // display name by changing from one to the other.
        const Reply named = word(QStringLiteral("PostQQMsg"),
                                 recXml({{"FYID", "10003"},
                                         {"FYXM", "系统管理员"},
                                         {"XXLB", "0"},
                                         {"CKLB", "0"},
                                         {"CKID", "10001"},
                                         {"MSG", "你好"}}),
                                 member);
        QVERIFY2(named.sealOk, qPrintable(named.text));
        QCOMPARE(scalar(QStringLiteral("SELECT FYXM FROM MSGTable WHERE ID=?1"), {named.text.toLongLong()}).toString(),
                 QStringLiteral("李丽"));
        // Photo 901 belongs to group 30001, and 10003 is a member. The data row for a stranger
        // sends nearly the same comment as 10004 and is refused.
        const Reply comment = word(
            QStringLiteral("InsertOneRec"),
            recXml({{"TN", "MSGXCPL"}, {"XCID", "901"}, {"UID", "10003"}, {"UMC", "x"}, {"PLText", "好"}}), member);
        QVERIFY2(comment.sealOk, qPrintable(comment.text));
        // The same request three times: the first must add the row, and the next two must raise
        // its count.
        for (int i = 0; i < 3; ++i) {
            const Reply visit = word(QStringLiteral("UPOrInsertOneRec"),
                                     recXml({{"TN", "ZkFangKe"},
                                             {"KeySum", "2"},
                                             {"UseID", "10001"},
                                             {"FKID", "10003"},
                                             {"FWDT", "$GETDATE()"}}),
                                     member);
            QVERIFY2(visit.sealOk, qPrintable(visit.text));
        }
        // "1/3" means one row with FWCS 3. One row per visit would give "3/3" if each counted one,
        // and an update that set the count instead of raising it would give "1/1".
        QCOMPARE(
            scalar(QStringLiteral("SELECT COUNT(*)||'/'||SUM(FWCS) FROM ZkFangKe WHERE UseID=10001 AND FKID=10003"))
                .toString(),
            QStringLiteral("1/3"));
    }

    // The record words take no identity from the caller, and no field twice: the rule would read one
    // value and the table keep the other (a comment moved onto a hidden photo).
    void recordsWithoutIdentityOrRepeats()
    {
        using F = WordFields;
        // This is 2^63-1, the largest rowid SQLite can hold. In a table with AUTOINCREMENT, a row
        // stored under it makes later inserts without an ID fail, because there is no higher
        // number left.
        const QString top = QStringLiteral("9223372036854775807");
        // The repeated fields are picked so that one value would be allowed and the other not:
        // photo 903 is open to all and 902 is hidden. "UID" with "uid" is in the list because SQL
        // column names ignore case, so the search for repeats has to ignore it as well.
        const QList<std::tuple<const char *, QString, F>> cases = {
            {"an explicit ID into MsgDTPL", "InsertOneRec",
             F{{"TN", "MsgDTPL"}, {"ID", top}, {"PID", "900"}, {"PLTxt", "x"}}},
            {"an explicit ID into MSGXCPL", "InsertOneRec",
             F{{"TN", "MSGXCPL"}, {"ID", top}, {"XCID", "903"}, {"PLText", "x"}}},
            {"an explicit ID into MSGDongTai", "InsertOneRec", F{{"TN", "MSGDongTai"}, {"ID", top}, {"PLText", "x"}}},
            {"an explicit ID into MsgExpose", "InsertOneRec",
             F{{"TN", "MsgExpose"}, {"ID", top}, {"LX", "x"}, {"Txt", "x"}}},
            {"an ID set by upsert", "UPOrInsertOneRec",
             F{{"TN", "ZkDelZJLXR"}, {"KeySum", "1"}, {"UseID", "10004"}, {"ID", top}}},
            {"a comment with its photo twice", "UPOrInsertOneRec",
             F{{"TN", "MSGXCPL"}, {"KeySum", "1"}, {"UID", "10004"}, {"XCID", "903"}, {"XCID", "902"}}},
            {"an owner twice", "InsertOneRec",
             F{{"TN", "MSGDongTai"}, {"UID", "10004"}, {"uid", "10002"}, {"PLText", "冒名"}}},
            {"a receiver twice", "PostQQMsg",
             F{{"FYID", "10004"}, {"XXLB", "0"}, {"CKLB", "0"}, {"CKID", "10001"}, {"CKID", "10002"}, {"MSG", "x"}}},
        };
        // the caller's comment on the photo everybody sees
        exec(QStringLiteral("INSERT INTO MSGXCPL(XCID,UID,PLText) VALUES(903,10004,'好')"));
        const std::string cookie = messengerLogin(m_port, QStringLiteral("10004"));
        QVERIFY(!cookie.empty());
        // Counts MsgExpose and ZkDelZJLXR, two tables used by the cases above that fingerprint
        // does not read. The two counts are joined as text so that one comparison covers both.
        auto others = [this] {
            return scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM MsgExpose)||'/'||(SELECT COUNT(*) FROM "
                                         "ZkDelZJLXR)"))
                .toString();
        };
        const QByteArray before = fingerprint();
        const QString counted = others();
        // One baseline serves the whole loop, since a case that passes has left the tables as they
        // were. The case name is the failure message, because the loop does not show otherwise
        // which one failed.
        for (const auto &[name, lx, fields] : cases) {
            const Reply r = word(lx, recXml(fields), cookie);
            QVERIFY2(!r.sealOk && r.text.startsWith(QStringLiteral("错误:")), name);
            QVERIFY2(fingerprint() == before && others() == counted, name);
        }
    }

    // No caller's value ends a table: after an explicit ID at the ceiling every later comment, like
    // and post still goes in, and an update still finds its row by ID.
    void identityStaysTheServers()
    {
        const std::string cookie = messengerLogin(m_port, QStringLiteral("10004"));
        const QString top = QStringLiteral("9223372036854775807");
        // The replies are not looked at: that such requests are refused is tested in
        // recordsWithoutIdentityOrRepeats. What counts here is the state they leave behind,
        // whatever the answer was.
        for (const auto &[lx, fields] : QList<std::pair<QString, WordFields>>{
                 {"InsertOneRec", {{"TN", "MsgDTPL"}, {"ID", top}, {"PID", "900"}, {"PLTxt", "顶"}}},
                 {"InsertOneRec", {{"TN", "MSGXCPL"}, {"ID", top}, {"XCID", "903"}, {"PLText", "顶"}}},
                 {"InsertOneRec", {{"TN", "MSGDongTai"}, {"ID", top}, {"PLText", "顶"}}},
                 {"UPOrInsertOneRec", {{"TN", "MSGDongTai"}, {"KeySum", "1"}, {"UID", "10004"}, {"ID", top}}}})
            word(lx, recXml(fields), cookie);
        // An upsert keyed by an ID that is not there adds a row under the server's own ID.
        const Reply added = word(
            QStringLiteral("UPOrInsertOneRec"),
            recXml({{"TN", "ZkDelMsg"}, {"KeySum", "2"}, {"ID", top}, {"UseID", "10004"}, {"MsgID", "77"}}), cookie);
        QVERIFY2(added.sealOk, qPrintable(added.text));
        // The key asked for 9223372036854775807, but the answer must be a small number, so the row
        // got an ID of the server's making. An ID is accepted as part of the key, to look a row
        // up; as a value to store it is refused.
        QVERIFY(added.text.toLongLong() > 0 && added.text.toLongLong() < 1000000);
        // ... and one keyed by its real ID updates it.
        const Reply updated =
            word(QStringLiteral("UPOrInsertOneRec"),
                 recXml({{"TN", "ZkDelMsg"}, {"KeySum", "2"}, {"ID", added.text}, {"UseID", "10004"}, {"MsgID", "78"}}),
                 cookie);
        QVERIFY2(updated.sealOk, qPrintable(updated.text));
        // MsgID goes from 77 to 78 in the row under the returned ID, so the second upsert found
        // the first one's row and did not add another.
        QCOMPARE(scalar(QStringLiteral("SELECT MsgID FROM ZkDelMsg WHERE ID=?1"), {added.text.toLongLong()}).toInt(),
                 78);
        // Numbers given by the server stay far below a million in this small database, so a higher
        // one could only have come from a request.
        for (const char *t : {"MsgDTPL", "MSGXCPL", "MSGDongTai"})
            QVERIFY2(scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID>1000000").arg(QLatin1String(t))).toInt() ==
                         0,
                     t);
        // Another account now adds one row to each of the three tables, without an ID. If a
        // request above had used up a table's numbers, the insert into that table would fail here.
        const std::string other = messengerLogin(m_port, QStringLiteral("10002"));
        const Reply comment =
            word(QStringLiteral("InsertOneRec"),
                 recXml({{"TN", "MsgDTPL"}, {"PID", "900"}, {"UID", "10002"}, {"PLTxt", "好"}}), other);
        QVERIFY2(comment.sealOk, qPrintable(comment.text));
        const Reply photo =
            word(QStringLiteral("InsertOneRec"),
                 recXml({{"TN", "MSGXCPL"}, {"XCID", "903"}, {"UID", "10002"}, {"PLText", "好"}}), other);
        QVERIFY2(photo.sealOk, qPrintable(photo.text));
        const Reply post = word(QStringLiteral("InsertOneRec"),
                                recXml({{"TN", "MSGDongTai"}, {"UID", "10002"}, {"PLText", "新的"}}), other);
        QVERIFY2(post.sealOk, qPrintable(post.text));
    }

    // 10001 has blocked 10004: nothing of 10004's reaches 10001, by any word; others still do, and a
    // black list that cannot be read refuses too.
    void blockedSenderReachesNobody()
    {
        // UseID is the account that blocks and FrdID the one that is blocked. The direction
        // matters, for the block must not work the other way round.
        exec(QStringLiteral("INSERT INTO ZkBlack(UseID,FrdID) VALUES(10001,10004)"));
        const std::string blocked = messengerLogin(m_port, QStringLiteral("10004"));
        // One baseline for all five tries below, each by another route to the same receiver; the
        // digest is compared once after the last.
        const QByteArray before = fingerprint();
        const WordFields message = {
            {"FYID", "10004"}, {"XXLB", "0"}, {"CKLB", "0"}, {"CKID", "10001"}, {"MSG", "在吗"}};
        Reply r = word(QStringLiteral("PostQQMsg"), recXml(message), blocked);
        QVERIFY2(!r.sealOk && r.text.contains(QStringLiteral("对方拒绝接收您的消息")), qPrintable(r.text));
        // The same message goes through the record word with only TN put in front. The block has
        // to hold there too, or a client could get round PostQQMsg by storing the row itself.
        r = word(QStringLiteral("InsertOneRec"), recXml(WordFields{{"TN", "MSGTable"}} + message), blocked);
        QVERIFY2(!r.sealOk && r.text.startsWith(QStringLiteral("错误:")), qPrintable(r.text));
        // a file notice is a message too
        r = word(QStringLiteral("PostQQMsg"),
                 recXml({{"FYID", "10004"}, {"XXLB", "0"}, {"CKLB", "8"}, {"CKID", "10001"}, {"MSG", "<FN>a</FN>"}}),
                 blocked);
        QVERIFY2(!r.sealOk && r.text.contains(QStringLiteral("对方拒绝接收您的文件")), qPrintable(r.text));
        r = sendFile(QStringLiteral("FKSendFile"), blocked, QStringLiteral("FYID=10004&CKID=10001&XXLB=0&ZQID=0"),
                     "offline");
        // For an upload the HTTP status must differ from 200 as well, so a sender that looks only
        // at the status does not take the file for delivered.
        QVERIFY2(!r.sealOk && r.text.contains(QStringLiteral("对方拒绝接收您的文件")) && r.status != 200,
                 qPrintable(r.text));
        // Only the text is checked, as this word may tell the caller about the block in its own
        // way. The digest below proves that no request was stored.
        r = word(QStringLiteral("AddFrend"),
                 recXml({{"UseID", "10004"}, {"FrdID", "10001"}, {"GrpMC", "我的好友"}, {"MyNC", "张伟"}}), blocked);
        QVERIFY2(r.text.contains(QStringLiteral("拉黑")), qPrintable(r.text));
        QCOMPARE(fingerprint(), before);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE FYID=10004")).toInt(), 0);
        // The block is 10001's: 10004 still writes to 10002.
        r = word(QStringLiteral("PostQQMsg"),
                 recXml({{"FYID", "10004"}, {"XXLB", "0"}, {"CKLB", "0"}, {"CKID", "10002"}, {"MSG", "在吗"}}),
                 blocked);
        QVERIFY2(r.sealOk, qPrintable(r.text));
        // A check that fails refuses.
        exec(QStringLiteral("ALTER TABLE ZkBlack RENAME TO ZkBlackGone"));
        // With the table renamed, the look-up itself fails. 10003 has blocked nobody, so this
        // message would normally go through; it is refused because an error is not taken for "not
        // blocked".
        r = word(QStringLiteral("PostQQMsg"),
                 recXml({{"FYID", "10004"}, {"XXLB", "0"}, {"CKLB", "0"}, {"CKID", "10003"}, {"MSG", "在吗"}}),
                 blocked);
        QVERIFY2(!r.sealOk, qPrintable(r.text));
        r = word(QStringLiteral("AddFrend"),
                 recXml({{"UseID", "10004"}, {"FrdID", "10003"}, {"GrpMC", "我的好友"}, {"MyNC", "张伟"}}), blocked);
        QVERIFY2(!r.sealOk, qPrintable(r.text));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MSGTable WHERE CKID=10003")).toInt(), 0);
        exec(QStringLiteral("ALTER TABLE ZkBlackGone RENAME TO ZkBlack"));
    }

    // Nor does a comment, an answer, a like or a visit of 10004's reach 10001: each is refused in
    // its own words and stored nowhere, while 10002 gets through by the same words.
    void blockedSocialWordsReachNobody()
    {
        exec(QStringLiteral("INSERT INTO ZkBlack(UseID,FrdID) VALUES(10001,10004)"));
        // Post 900 belongs to 10002, so a post owned by the blocking account is needed to test
        // comments and likes on it.
        exec(QStringLiteral("INSERT INTO MSGDongTai(ID,UID,UMC,PLText,PicNum) VALUES(910,10001,'店主','店主的',0)"));
        const std::string blocked = messengerLogin(m_port, QStringLiteral("10004"));
        const std::string other = messengerLogin(m_port, QStringLiteral("10002"));
        const QString comment = QStringLiteral("错误:对方拒绝接收您的评论");
        // None of the records names its author, so the same fields serve for both sessions and the
        // server fills in the caller. In the second one the post belongs to 10002, but HFID
        // answers 10001: the block covers the person answered as well as the owner of the post.
        const QList<std::pair<WordFields, QString>> records = {
            {{{"TN", "MsgDTPL"}, {"PID", "910"}, {"LX", "评"}, {"PLTxt", "差评"}}, comment},
            {{{"TN", "MsgDTPL"}, {"PID", "900"}, {"HFID", "10001"}, {"LX", "评"}, {"PLTxt", "回复"}}, comment},
            {{{"TN", "MsgDTPL"}, {"PID", "910"}, {"LX", "赞"}}, QStringLiteral("错误:对方拒绝接收您的赞")},
            {{{"TN", "MSGXCPL"}, {"XCID", "903"}, {"PLText", "差评"}}, comment},
            {{{"TN", "ZkFangKe"}, {"UseID", "10001"}}, QStringLiteral("错误:对方拒绝您的访问")},
        };
        // Sends a like as an SQL statement through RunSql instead of as a record. The number me
        // goes into both the NOT EXISTS test and the VALUES, so a second like by the same account
        // adds no row.
        const auto like = [this](const std::string &cookie, qint64 me) {
            return word(
                QStringLiteral("RunSql"),
                recXml({{"SQL", QStringLiteral("IF NOT EXISTS(SELECT * FROM MsgDTPL WHERE PID=910 AND UID=%1 AND "
                                               "LX='赞') INSERT MsgDTPL(PID,UID,LX) VALUES(910,%1,'赞')")
                                    .arg(me)},
                        {"IsReturn", "NO"}}),
                cookie);
        };
        const QByteArray before = fingerprint();
        // Each refusal must match its text exactly, so a comment refused with the words meant for
        // a like or a visit would fail too.
        for (const auto &[fields, refusal] : records) {
            const Reply r = word(QStringLiteral("InsertOneRec"), recXml(fields), blocked);
            QVERIFY2(!r.sealOk && r.text == refusal, qPrintable(fields.first().second + u' ' + r.text));
        }
        const Reply liked = like(blocked, 10004);
        QVERIFY2(!liked.sealOk && liked.text.contains(QStringLiteral("对方拒绝接收您的赞")), qPrintable(liked.text));
        // Compared after the RunSql like, so it covers all six tries of the blocked account.
        QCOMPARE(fingerprint(), before);
        for (const auto &[fields, refusal] : records) {
            const Reply r = word(QStringLiteral("InsertOneRec"), recXml(fields), other);
            QVERIFY2(r.sealOk, qPrintable(fields.first().second + u' ' + r.text));
        }
        QVERIFY2(like(other, 10002).sealOk, "like");
        // The records store two comments and one like in MsgDTPL, which makes 3; the photo comment
        // and the visit go into other tables. The RunSql like is served but finds the like already
        // there, so the count stays 3 and not 4.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MsgDTPL WHERE UID=10002")).toInt(), 3);
    }

    // Strangers see the public profile; the account itself, and members, the rest.
    void profileAndPresenceForTheirOwn()
    {
        const std::string stranger = messengerLogin(m_port, QStringLiteral("10004"));
        const std::string member = messengerLogin(m_port, QStringLiteral("10003"));
        // The columns asked for here belong to the public profile. The data rows of
        // wordAttacksRefused ask for private ones of the same account and are refused, so the line
        // runs between columns, not accounts.
        const Reply profile = word(QStringLiteral("GetOneUser"),
                                   recXml({{"ID", "10002"}, {"Fields", "NC,XB,Guo,Seng,Shi,QuXan,CSDate"}}), stranger);
        QVERIFY2(profile.sealOk, qPrintable(profile.text));
        QVERIFY(profile.text.contains(QStringLiteral("王小明")));
        QVERIFY2(word(QStringLiteral("GetOneUser"), recXml({{"ID", "10004"}, {"Fields", "SJHM,BindEmail"}}), stranger)
                     .sealOk,
                 "own private columns");
        QVERIFY(word(QStringLiteral("GetOnLines"), recXml({{"ID", "30001"}, {"HYORQUN", "1"}}), member).sealOk);
        // 10004 is refused the same sub-group in wordAttacksRefused, so the answer depends on who
        // asks and not on the number 29001.
        QVERIFY(word(QStringLiteral("GetOnLines"), recXml({{"ID", "29001"}, {"HYORQUN", "2"}}),
                     messengerLogin(m_port, QStringLiteral("10002")))
                    .sealOk);
        QVERIFY(word(QStringLiteral("GetOnLines"), recXml({{"ID", "10004"}, {"HYORQUN", "0"}}), stranger).sealOk);
    }

    void fastFindOnlyWhereFriendsAreFound_data()
    {
        QTest::addColumn<QString>("tn");
        QTest::addColumn<QString>("fds");
        QTest::addColumn<QString>("wheres");
        QTest::addColumn<bool>("served");
        QTest::newRow("messages") << "MSGTable"
                                  << "MSG"
                                  << "1=1" << false;
        QTest::newRow("password column") << "ZkUsers"
                                         << "ID,MM"
                                         << "" << false;
        // The password column is not in the field list, but a condition on it would tell by the
        // rows returned how the stored value begins. The condition therefore has to be checked as
        // well as the list.
        QTest::newRow("password in the condition") << "ZkUsers"
                                                   << "ID"
                                                   << "MM LIKE 'e%'" << false;
        // The one row that must be served, so a rule that refused every search could not pass the
        // test.
        QTest::newRow("users") << "ZkUsers"
                               << "ID,NC"
                               << "ID LIKE '%王%' OR NC LIKE '%王%'" << true;
    }
    void fastFindOnlyWhereFriendsAreFound()
    {
        QFETCH(QString, tn);
        QFETCH(QString, fds);
        QFETCH(QString, wheres);
        QFETCH(bool, served);
        const std::string cookie = messengerLogin(m_port, QStringLiteral("10004"));
        // Items without a file name and content type travel as ordinary form fields, which is how
        // this word gets its parameters.
        httplib::MultipartFormDataItems items = {{"TN", tn.toStdString(), "", ""},
                                                 {"FDS", fds.toStdString(), "", ""},
                                                 {"Wheres", wheres.toUtf8().toStdString(), "", ""},
                                                 {"OrderBy", "", "", ""}};
        const Reply r = multipart(QStringLiteral("LX=FastFindFrend"), items, cookie);
        QCOMPARE(r.sealOk, served);
        // Holds for both outcomes: a refusal must not carry the password tag any more than a
        // served answer.
        QVERIFY(!r.text.contains(QStringLiteral("<MM>")));
    }

    void fastFindSeesOnlyTheCallersFiles()
    {
        exec(
            QStringLiteral("INSERT INTO MSGFile(DID,FLX,UID,SHowFName,FSize) VALUES(10002,'YUNCUN',10002,'秘密.txt',1),"
                           "(10004,'YUNCUN',10004,'我的.txt',1)"));
        const std::string cookie = messengerLogin(m_port, QStringLiteral("10004"));
        // disk is the account whose files are searched, written into DID. The LIKE patterns come
        // through arg unharmed, because a percent sign followed by a dot is not a place marker;
        // only %1 is filled.
        auto find = [&](const char *disk) {
            const std::string where =
                QStringLiteral("DID=%1 AND FLX='YUNCUN' AND (SHowFName LIKE '%.txt%' OR ACap LIKE '%.txt%')")
                    .arg(QLatin1String(disk))
                    .toUtf8()
                    .toStdString();
            httplib::MultipartFormDataItems items = {{"TN", "MSGFile", "", ""},
                                                     {"FDS", "SHowFName", "", ""},
                                                     {"Wheres", where, "", ""},
                                                     {"OrderBy", "MKRQ DESC", "", ""}};
            return multipart(QStringLiteral("LX=FastFindFrend"), items, cookie);
        };
        const Reply own = find("10004");
        QVERIFY2(own.sealOk, qPrintable(own.text));
        QVERIFY(own.text.contains(QStringLiteral("我的.txt")));
        QVERIFY(!own.text.contains(QStringLiteral("秘密.txt")));
        // The file of 10002 exists and would match, so the refusal rests on DID naming another
        // account. The own search above proves that a condition of this form is otherwise served.
        const Reply other = find("10002");
        QVERIFY(!other.sealOk);
        QVERIFY(!other.text.contains(QStringLiteral("秘密.txt")));
    }

    void chatPicturesOnlyForTheirReaders()
    {
        const std::string sender = messengerLogin(m_port, QStringLiteral("10002"));
        const std::string receiver = messengerLogin(m_port, QStringLiteral("10001"));
        const std::string stranger = messengerLogin(m_port, QStringLiteral("10004"));
        const std::string third = messengerLogin(m_port, QStringLiteral("10003"));
        httplib::MultipartFormDataItems items = {{"file1", "PICTURE", "a.jpg", "image/jpeg"}};
        // On success the text of the reply is the number of the stored picture, which the page
        // address and the message body below are built from.
        const Reply up = multipart(QStringLiteral("LX=PostMsgPic&MainID=") + MsgPicMainID(), items, sender);
        QCOMPARE(up.status, 200);
        const QString xh = up.text;
        const QString page = QStringLiteral("OneGetMsgPic.aspx?LX=GetMsgPic&XH=") + xh;
        QCOMPARE(getPage(page, sender).raw, QByteArray("PICTURE"));
        // Being the later receiver gives no right in advance: the picture opens to 10001 only once
        // a message to that account names it.
        QCOMPARE(getPage(page, receiver).status, 404); // not sent yet
        // The body is joined with + and not with arg, so the %0:s in it goes out as it stands. The
        // closing quote ends the picture number, which marks it off from longer numbers that start
        // the same.
        const QString body = QStringLiteral("<IMG SRC=\"%0:sOneGetMsgPic.aspx?LX=GetMsgPic&XH=") + xh + u'"' + u'>';
        QVERIFY(word(QStringLiteral("PostQQMsg"),
                     recXml({{"FYID", "10002"}, {"XXLB", "0"}, {"CKLB", "0"}, {"CKID", "10001"}, {"MSG", body}}),
                     sender)
                    .sealOk);
        QCOMPARE(getPage(page, receiver).raw, QByteArray("PICTURE"));
        // A number that only starts the same, and the stranger's own message naming it, give nothing.
        QVERIFY(word(QStringLiteral("PostQQMsg"),
                     recXml({{"FYID", "10004"}, {"XXLB", "0"}, {"CKLB", "0"}, {"CKID", "10004"}, {"MSG", body}}),
                     stranger)
                    .status != 0);
        // The stranger's message to himself names the picture, and its status check asks only that
        // the server answered. The right to see a picture passes on from someone who has it, so
        // naming a number one may have guessed opens nothing.
        QCOMPARE(getPage(page, stranger).status, 404);
        QCOMPARE(getPage(page, third).status, 404);
        // Forwarded by its receiver, it reaches the next one.
        QVERIFY(word(QStringLiteral("PostQQMsg"),
                     recXml({{"FYID", "10001"}, {"XXLB", "0"}, {"CKLB", "0"}, {"CKID", "10003"}, {"MSG", body}}),
                     receiver)
                    .sealOk);
        // 10003 got 404 a moment ago and is served now, so the right went from 10002 to 10001 and
        // on to 10003. The stranger, who was in none of these messages, still gets 404.
        QCOMPARE(getPage(page, third).raw, QByteArray("PICTURE"));
        QCOMPARE(getPage(page, stranger).status, 404);
    }

    void chatPicturesCappedPerAccount()
    {
        const std::string cookie = messengerLogin(m_port, QStringLiteral("10003"));
        // The account may keep pictures already, so the sums below start from this number and not
        // from zero.
        const qint64 before = MsgPics::keptBy(central(), 10003);
        // One request over the account's count is refused whole, with a clear text.
        httplib::MultipartFormDataItems many;
        // Makes exactly one picture more than there is room for. With nothing kept that is
        // PicturesPerAccount + 1, which is the closest case on the wrong side of the limit.
        for (qint64 i = 0; i < CentralAuthWords::PicturesPerAccount - before + 1; ++i)
            many.push_back({"file1", "p", "a.jpg", "image/jpeg"});
        const Reply over = multipart(QStringLiteral("LX=PostMsgPic&MainID=") + MsgPicMainID(), many, cookie);
        QCOMPARE(over.status, 413);
        QCOMPARE(over.text, QStringLiteral("错误:您保存在服务器上的聊天图片已达上限"));
        // No part of the refused request may stay behind, not even the pictures that would still
        // have fitted.
        QCOMPARE(MsgPics::keptBy(central(), 10003), before);
        // One item fewer fills the account exactly to the limit, which must be accepted. The
        // single picture sent after that is again one too many.
        many.pop_back();
        QCOMPARE(multipart(QStringLiteral("LX=PostMsgPic&MainID=") + MsgPicMainID(), many, cookie).status, 200);
        QCOMPARE(MsgPics::keptBy(central(), 10003), CentralAuthWords::PicturesPerAccount);
        httplib::MultipartFormDataItems one = {{"file1", "p", "a.jpg", "image/jpeg"}};
        QCOMPARE(multipart(QStringLiteral("LX=PostMsgPic&MainID=") + MsgPicMainID(), one, cookie).status, 413);
    }

    void offlineFileServedFromTheStoreOnly()
    {
        QTemporaryDir outside;
        const QString victim = outside.filePath(QStringLiteral("victim.txt"));
        {
            // The inner block closes the file, so its content is on disk before the server gets a
            // chance to touch it.
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }
        const std::string sender = messengerLogin(m_port, QStringLiteral("10002"));
        const std::string receiver = messengerLogin(m_port, QStringLiteral("10001"));
        const Reply sent = sendFile(QStringLiteral("FKSendFile"), sender, QStringLiteral("CKID=10001&XXLB=0"), "offer");
        QCOMPARE(sent.status, 200);
        const QString mid = QString::fromUtf8(sent.raw);
        // A client that rewrote the stored path gets the offer's own bytes, and deletes nothing outside.
        exec(QStringLiteral("UPDATE ZkOfflineFile SET Path='/etc/passwd', Size=5"));
        // The stored path now names a system file, and Size=5 matches the five letters of "offer",
        // so a wrong size cannot be what gives the change away. The server has to find the content
        // without relying on the Path column.
        const Reply down = getPage(
            QStringLiteral("ClentForm.aspx?LX=DownOfflineFile&MID=%1&MainID=%2").arg(mid, FileReqMainID()), receiver);
        QVERIFY(!down.raw.contains("root:"));
        // Only the end of the body is compared, so anything the reply puts in front of the content
        // does not matter here.
        QVERIFY2(down.raw.endsWith("offer"), down.raw.constData());
        exec(QStringLiteral("UPDATE ZkOfflineFile SET Path=?1"), {victim});
        // The reply is not looked at. Whether the word reports success or an error, the file the
        // row points to must still exist afterwards.
        getPage(QStringLiteral("ClentForm.aspx?LX=DelOfflineFile&MID=%1&MainID=%2").arg(mid, FileReqMainID()),
                receiver);
        QVERIFY(QFile::exists(victim));
    }

    void diskFileStaysWithItsOwner()
    {
        const std::string owner = messengerLogin(m_port, QStringLiteral("10002"));
        const std::string stranger = messengerLogin(m_port, QStringLiteral("10004"));
        const Reply kept =
            sendFile(QStringLiteral("GXFKSendFile"), owner, QStringLiteral("CKID=10002&FLX=YUNCUN"), "secret");
        QCOMPARE(kept.status, 200);
        const QString id = QString::fromUtf8(kept.raw);
        const QString down =
            QStringLiteral("ClentForm.aspx?LX=DownShareFile&MID=%1&MainID=%2").arg(id, FileReqMainID());
        // Shows that the address works for the owner, so the 404 for the stranger below cannot
        // come from a wrong link or a failed upload.
        QVERIFY(getPage(down, owner).raw.endsWith("secret"));
        // The row moved to the stranger's disk by SQL does not carry the content with it.
        exec(QStringLiteral("UPDATE MSGFile SET DID=10004 WHERE ID=?1"), {id.toLongLong()});
        // DID now says 10004, yet the word answers 404. The row's DID alone does not decide who
        // gets the content, so rewriting it gains nothing.
        const Reply taken = getPage(down, stranger);
        QCOMPARE(taken.status, 404);
        QVERIFY(!taken.raw.contains("secret"));
    }

    // Five wrong passwords make their address wait, even with the right one, a little while at
    // first; the same account from another address, and other accounts, are let in at once.
    void userCheckWaitsAtTheFailingAddress()
    {
        // Moves the time the login rules read, so the waits below pass without the test really
        // waiting.
        FakeClock clock;
        // source picks the address the request comes from, which lets one test play several
        // machines.
        auto check = [this](int source, const QString &password) {
            return postFrom(source, m_port, QStringLiteral("ClentForm.aspx?LX=UserCheck"),
                            recXml({{"UserName", "10002"}, {"Password", password}}));
        };
        // The first four wrong tries get the plain error text, and the fifth is the one that
        // announces the lock. A count that was off by one would show in one of the two checks.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(check(1, QStringLiteral("wrong")).text, QStringLiteral("错误:帐号或密码错误"));
        QVERIFY(check(1, QStringLiteral("wrong")).text.contains(QStringLiteral("锁定")));
        QVERIFY(!check(1, QStringLiteral("123456")).sealOk);
        QVERIFY(check(2, QStringLiteral("123456")).sealOk);
        QVERIFY(!messengerLogin(m_port, QStringLiteral("10003")).empty());
        // One second before the wait ends the right password is still refused, and after the next
        // second it is let in. The tries made during the wait did not lengthen it, otherwise the
        // last check would fail.
        clock.advance(LoginRules::FirstWaitMs - 1000);
        QVERIFY(!check(1, QStringLiteral("123456")).sealOk);
        clock.advance(1000);
        QVERIFY(check(1, QStringLiteral("123456")).sealOk);
    }

    // Wrong passwords for 10003 from forty addresses, with more than ten thousand unknown numbers
    // between them, and again every half minute: the real user's right password from his own
    // address is let in at every turn (old: five wrong ones from anywhere locked the account, and
    // five more every five minutes kept it locked). The addresses that guessed still wait, and no
    // more than a few of their guesses a minute are checked.
    void userCheckFloodFromManyAddressesKeepsNoOneOut()
    {
        FakeClock clock;
        auto check = [this](int source, qint64 account, const char *password) {
            return postFrom(source, m_port, QStringLiteral("ClentForm.aspx?LX=UserCheck"),
                            recXml({{QStringLiteral("UserName"), QString::number(account)},
                                    {QStringLiteral("Password"), QString::fromLatin1(password)}}));
        };
        // The guessing addresses are numbered 10 to 49, so source 1 stays free for the real user.
        constexpr int addresses = 40;
        for (int round = 0; round < 4; ++round) {
            int checked = 0;
            for (int a = 0; a < addresses; ++a) {
                const auto cli = clientFrom(m_port, 10 + a);
                // One connection is kept for all requests of an address, as the first round alone
                // sends 262 from each.
                cli->set_keep_alive(true);
                auto guess = [&cli](qint64 account) {
                    return toReply(cli->Post("/ClentForm.aspx?LX=UserCheck",
                                             bytes(recXml({{QStringLiteral("UserName"), QString::number(account)},
                                                           {QStringLiteral("Password"), QStringLiteral("wrong")}})),
                                             "text/plain"));
                };
                // Runs in the first round only. The numbers start at 900000 and rise by 256 for
                // each address, so 40 addresses give 10240 different accounts without a repeat.
                for (int i = 0; round == 0 && i < 256; ++i)
                    QVERIFY(!guess(900000 + a * 256 + i).sealOk);
                for (int i = 0; i < 6; ++i) {
                    const Reply r = guess(10003);
                    QVERIFY(!r.sealOk);
                    // This text comes back when a password was really compared; a guess that was
                    // made to wait gets another one. The sum is therefore the number of guesses
                    // that were checked.
                    checked += r.text == QStringLiteral("错误:帐号或密码错误") ? 1 : 0;
                }
            }
            // Applies to the first round alone: of its 240 guesses at 10003, at most five may have
            // been checked.
            QVERIFY2(round > 0 || checked <= 5, qPrintable(QString::number(checked)));
            // Both halves are needed: the right password works from the user's own address, and
            // the same password from address 10 is still held back.
            QVERIFY(check(1, 10003, "123456").sealOk);
            QVERIFY(!check(10, 10003, "123456").sealOk);
            clock.advance(30 * 1000);
        }
    }

    void sessionsExpireAndEndWithThePassword()
    {
        FakeClock clock;
        // Asks the server itself whether a session still lives, and counts as a use of it. The
        // tests below rely on that: each call that finds the session alive starts its idle time
        // again.
        auto alive = [this](const std::string &cookie) {
            return QString::fromUtf8(word(QStringLiteral("Authenticated"), {}, cookie).raw) ==
                   QStringLiteral("没有过期");
        };
        const std::string used = messengerLogin(m_port, QStringLiteral("10002"));
        for (int i = 0; i < 20; ++i)
            QVERIFY(!messengerLogin(m_port, QStringLiteral("10003")).empty());
        // One session for 10002 and twenty for 10003: a new login does not replace an earlier one
        // of the same account.
        QCOMPARE(central().webSessionCount(), size_t(21));
        // Use keeps a session; twelve idle hours end it, and the sweep drops the idle ones.
        clock.advance(11 * 3600 * 1000);
        QVERIFY(alive(used));
        clock.advance(11 * 3600 * 1000);
        QVERIFY(alive(used));
        // At this point 22 hours have passed. The twenty other sessions were idle all that time
        // and are gone, while this one was used after 11 hours and has been idle for no more than
        // 11.
        QCOMPARE(central().webSessionCount(), size_t(1));
        // Exactly twelve hours without use already end the session, so the limit itself is counted
        // as too long.
        clock.advance(12 * 3600 * 1000);
        QVERIFY(!alive(used));
        QCOMPARE(central().webSessionCount(), size_t(0));
        // A changed password ends the sessions opened with the old one.
        const std::string again = messengerLogin(m_port, QStringLiteral("10002"));
        QVERIFY(alive(again));
        // Changes the stored password straight in the table, without any word or logout. The
        // session has to notice this by itself, so it must be tied to the stored value.
        exec(QStringLiteral("UPDATE ZkUsers SET MM='00000000000000000000000000000000' WHERE ID=10002"));
        QVERIFY(!alive(again));
    }

    // The payment secret comes from the secret made at random on first start and kept beside the
    // database, for the owner only; a given one still wins.
    void paymentSecretKeptBesideTheDatabase()
    {
        QTemporaryDir dir;
        Standin::Options o;
        o.demo = true;
        o.dbPath = dir.filePath(QStringLiteral("shop.db"));
        QString secret;
        // Two starts on the same database path. The servers of the first round are destroyed at
        // the end of the loop body, so the second start can learn the secret only from what was
        // kept on disk.
        for (int start = 0; start < 2; ++start) {
            Standin::Servers servers(o);
            QString error;
            QVERIFY2(servers.start(&error), qPrintable(error));
            const QString now = servers.central().options().paymentSecret;
            QVERIFY(now.size() >= 32);
            QVERIFY(now != QStringLiteral("standin-payment-secret"));
            if (start == 1)
                QCOMPARE(now, secret);
            secret = now;
        }
        QFile kept(o.dbPath + QStringLiteral("-central-secret"));
        // Qt reports the owner's rights a second time as those of the current user, so the User
        // bits are masked out first. What is left must be exactly read and write for the owner,
        // with nothing for the group or others.
        QCOMPARE(kept.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromLatin1(kept.readAll()).trimmed().size() >= 32);
        o.paymentSecret = QStringLiteral("given");
        // Uses the same database path, where a kept secret already lies, so this shows that the
        // given one goes before the kept one and not only before a newly made one.
        Standin::Servers given(o);
        QVERIFY(given.start());
        QCOMPARE(given.central().options().paymentSecret, QStringLiteral("given"));
    }

    void paymentCreditsOnlyTheProvidersSignatureOnce()
    {
        // Orders a top-up of 5000 for shop 1 through the shop's page. The check value is the MD5
        // of the shop number followed by the salt text, and the order number is the part of the
        // reply before the first comma.
        const QString order = [&] {
            const Reply r = get(m_port,
                                QStringLiteral("SQLForm.aspx?LX=QbXiaoFei&QbID=1&UID=10004&XFUS=0&XFYS=0&DXJE="
                                               "5000&CrCMA=%1")
                                    .arg(MD5HexUtf8(QStringLiteral("1") + TopUpSaltText())),
                                {}, true);
            return r.text.section(u',', 0, 0);
        }();
        QVERIFY2(order.startsWith(QStringLiteral("QB")), qPrintable(order));
        auto balance = [this] { return scalar(QStringLiteral("SELECT SUM(JE) FROM Qb_CZXF WHERE QbID=1")).toDouble(); };
        const double before = balance();
        const QString page = QStringLiteral("alipaysendrecv.aspx?DDHM=%1&JE=5000.00").arg(order);
        // The signature covers the order number and the amount as text, so "5000.00" must be
        // written here just as in the address; "5000" would give another signature.
        const QString sign =
            CentralAdmin::paymentSignature(central().options().paymentSecret, order, QStringLiteral("5000.00"));
        // The page answers 200 with or without a valid signature, so the status says nothing about
        // payment. The balance and FKOK checked below decide.
        QCOMPARE(getPage(page, {}).status, 200);
        QCOMPARE(getPage(page + QStringLiteral("&Sign=") + QString(64, u'0'), {}).status, 200);
        QCOMPARE(getPage(page + QStringLiteral("&Sign=") +
                             CentralAdmin::paymentSignature(QStringLiteral("guess"), order, QStringLiteral("5000.00")),
                         {})
                     .status,
                 200);
        // Nor with the constant the stand-in once had for its secret.
        QCOMPARE(getPage(page + QStringLiteral("&Sign=") +
                             CentralAdmin::paymentSignature(QStringLiteral("standin-payment-secret"), order,
                                                            QStringLiteral("5000.00")),
                         {})
                     .status,
                 200);
        QCOMPARE(balance(), before);
        QCOMPARE(scalar(QStringLiteral("SELECT FKOK FROM ZkOrder WHERE OrderID=?1"), {order}).toInt(), 0);
        // The same signed address is opened twice. The first call pays, and the second only
        // reports that the order is paid already.
        QVERIFY(getPage(page + QStringLiteral("&Sign=") + sign, {}).raw.contains("支付成功"));
        QVERIFY(getPage(page + QStringLiteral("&Sign=") + sign, {}).raw.contains("订单已支付"));
        // Up by 5000 and not by 10000, so the repeated call credited nothing.
        QCOMPARE(balance(), before + 5000);
    }

    void shopPasswordOnlyForAGenuineBinding()
    {
        // Two demo accounts whose bindings hold, checked first so that the refusals below cannot
        // come from a check that says no to everything.
        QVERIFY(central().genuinelyBound(*central().account(10001)));
        QVERIFY(central().genuinelyBound(*central().account(10002)));
        // Bound by SQL as the owner's staff: the staff id is held by another account.
        exec(QStringLiteral("UPDATE ZkUsers SET LinkQbID=1,QbZYID=1,BDZTAndZYID='1=1' WHERE ID=10004"));
        // All three binding columns are filled in and would look complete by themselves. The check
        // must also look at other accounts, because staff 1 of shop 1 already belongs to one of
        // them.
        QVERIFY(!central().genuinelyBound(*central().account(10004)));
        // Half a binding: the shop without the staff pair.
        exec(QStringLiteral("UPDATE ZkUsers SET LinkQbID=1,QbZYID=0,BDZTAndZYID='' WHERE ID=10009"));
        QVERIFY(!central().genuinelyBound(*central().account(10009)));
    }

    void budgetStoppedBatchLeavesTheCatalogWhole()
    {
        // The engine reads its catalog again after a failed batch, while the spent budget still
        // stops every statement: the next batch on the connection must still know the tables.
        tsql::Engine e;
        // Forty tables make the reading of the catalog long enough to be cut off part way; the
        // last one created, T39, is used at the end to see whether it is still known.
        for (int i = 0; i < 40; ++i)
            QVERIFY(e.exec(QStringLiteral("CREATE TABLE T%1(A INT,B VARCHAR(10),C INT,D INT,E INT,F INT)").arg(i)).ok);
        for (int i = 0; i < 10; ++i)
            QVERIFY(e.exec(QStringLiteral("INSERT INTO T0(A) VALUES(%1)").arg(i)).ok);
        {
            // The inner block matters: the budget ends with it, so the batch that follows runs
            // without a limit and tests only the catalog.
            StatementBudget budget(e.handle(), 200);
            // Ten tables of ten rows joined without a condition give 10^10 combinations, far more
            // than the budget allows, so the batch is sure to be stopped.
            tsql::ExecResult r =
                e.exec(QStringLiteral("SELECT COUNT(*) FROM T0 a,T0 b,T0 c,T0 d,T0 e,T0 f,T0 g,T0 h,T0 i,T0 j"));
            // Turns the error of a stopped batch into the time-out text, so it has to run before
            // r.error is compared and while the budget still exists.
            budget.explain(r);
            QCOMPARE(r.error, StatementBudget::timeoutText());
        }
        // An empty table is updated, so no row changes; the statement only has to find T39. It
        // yields no result set, which makes the first set the one of the COUNT.
        const tsql::ExecResult r = e.exec(QStringLiteral("UPDATE T39 SET A=1;SELECT COUNT(*) FROM T0"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.sets.first().rows.first().value(0).toInt(), 10);
    }

    void valueGrowthCappedAndLoopsStopInTime()
    {
        tsql::Engine e;
        {
            StatementBudget budget(e.handle(), 10000);
            // LEN in T-SQL leaves out trailing blanks, so the 'x' at the end is what makes the
            // spaces count. SPACE is capped at MaxCharLength and the 'x' adds one, while REPLICATE
            // would give 200 million characters and is cut to MaxCharLength.
            tsql::ExecResult r = e.exec(QStringLiteral("SELECT LEN(SPACE(400000000)+'x') A, "
                                                       "LEN(REPLICATE('ab', 100000000)) B"));
            budget.explain(r);
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.sets.first().rows.first().value(0).toInt(), tsql::MaxCharLength + 1);
            QCOMPARE(r.sets.first().rows.first().value(1).toInt(), tsql::MaxCharLength);
        }
        {
            // A sized variable keeps its size; a (max) one stops growing at the budget's value limit.
            StatementBudget budget(e.handle(), 10000);
            // 500 characters go into a VARCHAR(100), and 100 must be left: T-SQL cuts a value to
            // the declared size when it is set to a variable.
            tsql::ExecResult r = e.exec(QStringLiteral("DECLARE @s VARCHAR(100) SET @s=REPLICATE('x',500) "
                                                       "SELECT LEN(@s)"));
            budget.explain(r);
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.sets.first().rows.first().value(0).toInt(), 100);
            // The value doubles on each pass, from 8000 to 16000 to 32000, and the condition is
            // never false. The batch can end only by an error, so any such end passes this check.
            r = e.exec(QStringLiteral("DECLARE @m VARCHAR(MAX) SET @m=REPLICATE('x',8000) "
                                      "WHILE 1=1 SET @m=@m+@m"));
            QVERIFY(!r.ok);
        }
        {
            // A loop of single steps, which SQLite's own check never sees, stops at the budget.
            StatementBudget budget(e.handle(), 200);
            // Each pass is a short statement that ends at once, so the limit has to be checked
            // between the passes and not only inside one statement.
            tsql::ExecResult r = e.exec(QStringLiteral("DECLARE @i INT SET @i=0 WHILE @i<100000000 SET @i=@i+1"));
            budget.explain(r);
            QVERIFY(!r.ok);
            QCOMPARE(r.error, StatementBudget::timeoutText());
        }
    }
};

// Q_OBJECT is used in a .cpp file here, so moc's output has to be included below, after the class
// it describes; without it the class's meta-object code would be missing at link time.
QUELBO_TEST_MAIN(TestWordAuth)
#include "test_wordauth.moc"
