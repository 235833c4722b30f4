/*
 * Gives derived tests a running shop and central service, a clerk's session on both, and ways to
 * send requests and read the outcome. startShop comes first, since the senders need its port and
 * session token and the readers need its servers. Requests go through the shop's web page as the
 * clerk's would, while rows, one and state read the database directly on the server's engine and
 * so see what a reply does not tell. A rule's test takes state(), sends a request, and hands the
 * reply and the earlier text to refused.
 */
#pragma once
// A demo shop served on loopback with a clerk's login (staff 3, level 1) that sends statements of
// his own, and what the tests of the server's rules share: posting the client's packets, the
// client's reversal, and everything a misuse could have changed.
#include "dataunit.h"
#include "httpcomm.h"
#include "idhashcrc.h"
#include "pubvarunit.h"
#include "shopserver.h"
#include "standin.h"
#include "staffrights.h"
#include "standintestutil.h"
#include "testsupport.h"
#include "tsqlengine.h"
#include "zknetconst.h"

#include <QObject>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <utility>

// the tests' own header: the helpers read as in the tests themselves
using namespace StandinTest;
using PubVar::XmlField;
using PubVar::XmlFieldFloat;
using PubVar::XmlFieldInt;

// Has no Q_OBJECT and no slots of its own, so QTest runs none of these methods as tests; a derived
// class calls them from its slots.
class ClerkShopTest : public QObject
{
protected:
    // Declared first so that it is destroyed last: members go in reverse order, the client's
    // module, then the servers, then the folder they were started on.
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<Standin::Servers> m_servers;
    std::unique_ptr<TDataForm> m_data;
    int m_port = 0;
    // The session token of the shop login, sent with the posts to the shop and also given to the
    // client's own code as ShopAccessToken.
    QString m_clerk;
    // Row ids of the two members and the two card items; 0 until startShop has inserted them.
    qint64 m_member = 0, m_other = 0, m_wash = 0, m_soap = 0;

    // The demo shop, the clerk's login, the client's data module on it, two members and two card
    // items; false with the failure reported.
    bool startShop()
    {
        // The new folder replaces the old one here, so stopShop must have ended earlier servers
        // before a second start.
        m_root = std::make_unique<TempRoot>();
        QString error;
        m_servers = demoServers(&error);
        if (!m_servers) {
            QTest::qFail(qPrintable(error), __FILE__, __LINE__);
            return false;
        }
        m_port = m_servers->shopPort();
        for (const Standin::DemoLogin &l : m_servers->demoLogins())
            if (l.staffId == 3)
                m_clerk = shopLogin(m_port, l.staffId, l.serverPassword).value(1);
        // Also checks the premise of the tests: staff 3 must really stand at level 1, or a refusal
        // would say nothing about that level.
        if (m_clerk.isEmpty() || one(QStringLiteral("SELECT GLJB FROM RY_ZiYuan WHERE ID=3")) != QLatin1String("1")) {
            QTest::qFail("no clerk's login", __FILE__, __LINE__);
            return false;
        }
        // besides his own, the rights of the forms whose rows the rules' tests send as him: 保存 of
        // transfers, receipts, stock-takes, exchanges, card top-ups and uses; 新增 and 保存 of partners
        bool granted = false;
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            // Each pair is a form's number and a mask of rights: 0x80 is 保存, and form 5 has 0xC0,
            // which is 0x80 with 0x40 for 新增.
            granted = StaffRights::grant(
                e, 3, {{11, 0x80}, {16, 0x80}, {21, 0x80}, {24, 0x80}, {51, 0x80}, {54, 0x80}, {5, 0xC0}});
        });
        if (!granted) {
            QTest::qFail("the clerk's rights not granted", __FILE__, __LINE__);
            return false;
        }
        // These are globals of the client's code, set before the login and the data module below
        // so that both work against this shop. stopShop leaves them as they are, so they go on
        // naming the last shop started.
        ShopAccessToken = m_clerk;
        ShopServerIP = QStringLiteral("127.0.0.1");
        ShopServerPort = m_port;
        ShopBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
        // the clerk's own account (10002) in the central service's session, as after his login
        WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(m_servers->centralPort());
        LoginAccount = QStringLiteral("10002");
        LoginAccountNo = 10002;
        LoginPassword = QStringLiteral("123456");
        CurrentShopId = 1;
        // Drops cookies of an earlier test's servers, so that the session used is the one WebLogin
        // opens now.
        ClearWebCookies();
        if (!WebLogin()) {
            QTest::qFail("no central session", __FILE__, __LINE__);
            return false;
        }
        m_data = std::make_unique<TDataForm>();
        m_data->UserIdText = QStringLiteral("3");
        // The insert and the SELECT run as one batch, whose first row read back is the new id. The
        // name fills both XM and DWMC. A failed insert leaves no number to read and gives 0.
        const auto member = [&](const QString &name) {
            return rows(QStringLiteral("INSERT RY_GYS(PID,XM,DWMC,IsMJ,IsHY,HYStop) VALUES(0,'%1','%1',1,1,0);"
                                       "SELECT @@IDENTITY")
                            .arg(name))
                .value(0)
                .toLongLong();
        };
        m_member = member(QStringLiteral("会员甲"));
        m_other = member(QStringLiteral("会员乙"));
        const auto item = [&](const QString &name) {
            return rows(QStringLiteral("INSERT ML_FCXM(MC,DW,DJ) VALUES('%1','次',10);SELECT @@IDENTITY").arg(name))
                .value(0)
                .toLongLong();
        };
        m_wash = item(QStringLiteral("洗车"));
        m_soap = item(QStringLiteral("打蜡"));
        // An id of 0 means that its insert failed, so a test never starts with a member or an item
        // missing.
        return m_member > 0 && m_other > 0 && m_wash > 0 && m_soap > 0;
    }
    void stopShop()
    {
        // The client's module goes before the servers it talks to. Afterwards m_servers is null,
        // so nothing that reads the database may be called until startShop has run again.
        m_data.reset();
        m_servers.reset();
    }

    QStringList rows(const QString &sql)
    {
        QStringList out;
        // Runs inside the server on its own engine, past the web page and its checks of rights, so
        // a test can prepare or read rows the clerk may not touch. A row becomes one string, its
        // columns parted by a bar.
        m_servers->shop().withEngine([&](tsql::Engine &e) { out = resultRows(e.exec(sql), u'|'); });
        return out;
    }
    // Gives the first row with its columns still joined, so it suits queries of one column; no row
    // gives an empty string.
    QString one(const QString &sql) { return rows(sql).value(0); }

    // Everything a misuse could have changed.
    QString state()
    {
        QString out;
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            // One line of text per query. In SQLite a NULL joined by || makes the whole row's text
            // NULL, and group_concat skips it, so columns that may be NULL go through COALESCE:
            // without it a document with no HCR would drop out of the comparison. The sorted
            // subqueries keep the order steady between two calls. The last two queries list the
            // schema's names, so a table created or dropped shows as well.
            for (
                const char *sql :
                {"SELECT "
                 "group_concat(DJID||':'||RYAID||':'||Enabled||':'||FX||':'||YSYFJE||':'||JEF||':'||JEZK||':'||RQA||"
                 "':'||CKA||':'||COALESCE(HCR,'')||':'||COALESCE(DDBH,'')||':'||COALESCE(IsOver,''),',') FROM (SELECT "
                 "* "
                 "FROM DANJU ORDER BY DJID)",
                 "SELECT group_concat(DJID||':'||SL||':'||FX||':'||Enabled||':'||CKID||':'||RQ||':'||ML_ID||':'||"
                 "COALESCE(IDF,'')||':'||DJ||':'||JE||':'||CKJ,',') FROM (SELECT * FROM ZC_SF ORDER BY ID)",
                 "SELECT group_concat(DJID||':'||YFSL,',') FROM (SELECT * FROM ZC_DH ORDER BY ID)",
                 "SELECT group_concat(ML_ID||':'||CKID||':'||KC||':'||JE,',') FROM (SELECT * FROM ML_CKKC ORDER BY "
                 "ML_ID,CKID)",
                 "SELECT group_concat(DJID||':'||JE||':'||Enabled,',') FROM (SELECT * FROM XJYHMX ORDER BY ID)",
                 "SELECT group_concat(DJID||':'||ML_ID||':'||SL||':'||FX||':'||Enabled,',') FROM (SELECT * FROM "
                 "FCXM_SF ORDER BY ID)",
                 "SELECT group_concat(ID||':'||ReJF||':'||FX||':'||COALESCE(YXKY,'')||':'||COALESCE(YXLJ,''),',') FROM "
                 "(SELECT * FROM HY_JFInfo ORDER BY XH)",
                 "SELECT group_concat(ID||':'||HYJF||':'||LJJF||':'||COALESCE(HYDJ,''),',') FROM (SELECT * FROM RY_GYS "
                 "ORDER BY ID)",
                 "SELECT group_concat(Stem||':'||Last,',') FROM Standin_Numbers",
                 "SELECT group_concat(MC||':'||COALESCE(QZ,''),',') FROM (SELECT * FROM SysIni ORDER BY MC)",
                 "SELECT group_concat(ID||':'||QX,',') FROM Standin_Rights",
                 "SELECT group_concat(name,',') FROM (SELECT name FROM sqlite_master ORDER BY name)",
                 "SELECT group_concat(name,',') FROM (SELECT name FROM sqlite_temp_master ORDER BY name)"}) {
                // Run natively because group_concat and sqlite_master belong to SQLite and not to
                // the shop's own dialect.
                const tsql::ExecResult r = e.execNative(QString::fromLatin1(sql));
                // A query that fails reads as a question mark, while an empty table reads as an
                // empty line, so the two are told apart.
                out += (r.ok && !r.sets.isEmpty() ? r.sets.first().rows.value(0).value(0).toString()
                                                  : QStringLiteral("?")) +
                       u'\n';
            }
        });
        return out;
    }

    Reply sql(const QString &lx, const QString &text)
    {
        // a batch and the schema upgrade carry their text bare
        if (lx == QLatin1String("30") || lx == QLatin1String("105"))
            return post(m_port, QStringLiteral("SQLForm.aspx?LX=") + lx, AddCrcPrefix(Gbk::encode(text)), m_clerk);
        // This request asks for a page of the result, so page 1 of 50 rows travels beside the
        // statement.
        if (lx == QLatin1String("71"))
            return post(m_port, QStringLiteral("SQLForm.aspx?LX=71"),
                        sealedNode({{"SQL", text}, {"PageHM", "1"}, {"PageLen", "50"}}), m_clerk);
        return post(m_port, QStringLiteral("SQLForm.aspx?LX=") + lx, sealedNode({{"SQL", text}}), m_clerk);
    }
    Reply saveRows(const QString &table, const QString &rows, const QString &key, const QString &condition)
    {
        // The three values go into one arg call because an encoded condition holds percent signs:
        // ID=5 becomes ID%3D5, and with chained calls its %3 would be taken for the place of the
        // key.
        return post(m_port,
                    QStringLiteral("SQLForm.aspx?LX=74&FX=%1&PGUID=%2&KEY=%3")
                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(condition)), table, key),
                    AddCrcPrefix(Gbk::encode(rows)), m_clerk, true);
    }

    Reply postDoc(int lx, int fx, const QString &packet)
    {
        // Each call makes a new PGUID, so the same packet posted twice goes out as two separate
        // requests.
        return post(m_port, QStringLiteral("SQLForm.aspx?LX=%1&FX=%2&PGUID=%3").arg(lx).arg(fx).arg(newGuid()),
                    AddCrcPrefix(Gbk::encode(packet)), m_clerk, true);
    }
    // Builds the document's own record and leaves root open: the caller appends its line and the
    // closing tag. The text in more is inserted as it stands, so it must already be marked up.
    static QString head(const QString &prefix, const QString &kind, qint64 partner, double je, double receivable,
                        double paid, const QString &jezk, int fx, const QString &more = QString())
    {
        // DJID is just the prefix and today's date, so two documents of one kind on the same day
        // are sent with the same value. The declared gb2312 agrees with the GBK encoding in
        // postDoc.
        return QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC>") +
               XmlField(QStringLiteral("EDITFS"), QStringLiteral("E")) +
               XmlField(QStringLiteral("DJID"), prefix + today()) + XmlField(QStringLiteral("MC"), kind) +
               XmlFieldInt(QStringLiteral("RQA"), today().toLongLong()) + XmlFieldInt(QStringLiteral("CKA"), 1) +
               XmlFieldInt(QStringLiteral("CKB"), 1) + XmlField(QStringLiteral("ZDR"), QStringLiteral("店员")) +
               XmlFieldInt(QStringLiteral("ZDRID"), 3) + XmlField(QStringLiteral("RYA"), QStringLiteral("会员")) +
               XmlFieldInt(QStringLiteral("RYAID"), partner) + XmlFieldInt(QStringLiteral("JSZH"), 1) +
               XmlFieldFloat(QStringLiteral("JE"), je) + XmlFieldFloat(QStringLiteral("YSYFJE"), receivable) +
               XmlFieldFloat(QStringLiteral("JEF"), paid) + XmlFieldFloat(QStringLiteral("ZDZK"), 100) +
               XmlField(QStringLiteral("JEZK"), jezk) + more + XmlFieldInt(QStringLiteral("FX"), fx) +
               QStringLiteral("</REC>");
    }
    // A goods document of one line of goods 15.
    Reply goods(const QString &prefix, const QString &kind, int urlFx, qint64 partner, double amount, double paid,
                const QString &jezk = QStringLiteral("0.00"), const QString &more = QString())
    {
        // The discount comes as text so that a test can send it exactly as written. An amount of
        // 100 with 5.00 off leaves 95 receivable; text that is no number counts as 0 here but
        // still travels unchanged in JEZK.
        const double receivable = amount - jezk.toDouble();
        // The quantity is 1, so price and line total both equal amount. FX in the record is fixed
        // at 1 while urlFx goes into the address, so the two can differ. A JF element in more is
        // copied into the line too; without one nothing is added.
        QString packet = head(prefix, kind, partner, amount, receivable, paid, jezk, 1, more) +
                         QStringLiteral("<REC><EDITFS>E</EDITFS><ZC_ID>TM15</ZC_ID><ZC_MC>货品</ZC_MC><SL>1</SL>"
                                        "<YDJ>%1</YDJ><ZKB>100</ZKB><DJ>%1</DJ><JE>%1</JE><ML_ID>15</ML_ID><PID>1"
                                        "</PID>%2</REC></root>")
                             .arg(amount)
                             .arg(QRegularExpression(QStringLiteral("<JF>[^<]*</JF>")).match(more).captured(0));
        // an order's total travels as its order amount; an exchange's points are its line's
        if (prefix == QLatin1String("XD") || prefix == QLatin1String("DH"))
            packet.replace(QStringLiteral("YSYFJE>"), QStringLiteral("DHJE>"));
        // The replacement above searches for the name with its closing bracket, which matches the
        // opening and the closing tag alike and so keeps the element well formed.
        return postDoc(79, urlFx, packet);
    }
    Reply receipt(qint64 partner, double paid, const QString &jezk)
    {
        // The head has no amount and nothing receivable, just the payment and the discount, and
        // the line repeats the payment with two decimals, so 30 is sent as 30.00.
        return postDoc(78, 1,
                       head(QStringLiteral("SK"), QStringLiteral("收款单"), partner, 0, 0, paid, jezk, 1) +
                           QStringLiteral("<REC><EDITFS>E</EDITFS><LBMC>收款单</LBMC><JE>%1</JE><LBID>1</LBID><RZFS>1"
                                          "</RZFS></REC></root>")
                               .arg(paid, 0, 'f', 2));
    }
    Reply card(const QString &prefix, qint64 holder, qint64 item, double sl, double czsl)
    {
        const bool use = prefix == QLatin1String("KX");
        // A use (KX) differs from a top-up by the -1 in the address and by its kind; FX in the
        // head stays 1 for both.
        return postDoc(85, use ? -1 : 1,
                       head(prefix, use ? QStringLiteral("持卡消费单") : QStringLiteral("持卡充值单"), holder, 0, 0, 0,
                            QStringLiteral("0.00"), 1) +
                           QStringLiteral("<REC><EDITFS>E</EDITFS><MC>项目</MC><DW>次</DW><SL>%1</SL><JE>0</JE>"
                                          "<ML_ID>%2</ML_ID><CZSL>%3</CZSL></REC></root>")
                               .arg(sl)
                               .arg(item)
                               .arg(czsl));
    }
    double points(qint64 member)
    {
        // A member that does not exist gives an empty string and so reads as 0 points.
        return one(QStringLiteral("SELECT HYJF FROM RY_GYS WHERE ID=%1").arg(member)).toDouble();
    }
    double balance(qint64 holder, qint64 item)
    {
        // FX gives the direction and Enabled drops rows out of force: with enabled rows of 10 at
        // FX 1 and 3 at FX -1 the balance is 7, and a row with Enabled 0 adds nothing. Without any
        // rows COALESCE makes it 0. The subquery keeps to documents of this holder.
        return one(QStringLiteral("SELECT COALESCE(SUM(FX*SL*Enabled),0) FROM FCXM_SF WHERE ML_ID=%1 AND DJID IN "
                                  "(SELECT DJID FROM DANJU WHERE RYAID=%2)")
                       .arg(item)
                       .arg(holder))
            .toDouble();
    }
    // The client's own reversal of a document, as its form runs it, authorized by the demo
    // administrator (account 10001) in the supervisor dialog; what it showed in *shown.
    bool reverse(const QString &number, QStringList *shown = nullptr)
    {
        // Confirmations and error messages are both answered with OK, so a refused reversal runs
        // to its end and its message can be read from what was seen.
        DialogScript script;
        script.always(QStringLiteral("确定要红冲单据吗"), Dialogs::IdOk);
        script.always(QStringLiteral("错误:"), Dialogs::IdOk);
        bool authorized = false;
        // Stands in for the dialog, giving the password as its MD5. It stays set on m_data after
        // the call, so later reversals by the same module are answered alike.
        m_data->SupervisorAuthorize = [](const QString &) {
            return TSupervisorAnswer{true, 1, QStringLiteral("系统管理员"), 10001,
                                     MD5HexAnsi(QStringLiteral("123456"))};
        };
        const bool done = m_data->ReverseDocument(number, QStringLiteral("测试"), authorized);
        if (shown)
            *shown = script.seen();
        return done;
    }
    // The central service's answer to the grant of a reversal of number by the supervisor of
    // account (password 123456 unless given), asked within the clerk's session.
    Reply askGrant(qint64 account, const QString &number, const QString &password = QStringLiteral("123456"),
                   int shop = 1)
    {
        httplib::Client cli("127.0.0.1", m_servers->centralPort());
        cli.set_read_timeout(10, 0);
        // Opens a session of its own for the clerk at each call, apart from the cookies the
        // client's code keeps. The cookie says who asks; the body below names the supervisor who
        // vouches.
        const std::string cookie = messengerLogin(m_servers->centralPort(), QStringLiteral("10002"));
        const QByteArray body = sealedNode({{"ID", QString::number(account)},
                                            {"MM", MD5HexAnsi(password)},
                                            {"QbID", QString::number(shop)},
                                            {"DJID", number}});
        return toReply(cli.Post("/SQLForm.aspx?LX=HCSQ", {{"Cookie", cookie}}, bytes(body), "text/plain"));
    }
    QString grantOf(qint64 account, const QString &number)
    {
        const Reply r = askGrant(account, number);
        // Anything but a 200 reply with a sound seal gives an empty string, which reversal() takes
        // as no grant at all. A test that needs a grant must therefore check that it got one.
        return r.status == 200 && r.sealOk ? r.text : QString();
    }
    // The client's reversal batch of number naming reverser, with a grant beside it when given.
    Reply reversal(const QString &number, const QString &reverser, const QString &grant = QString())
    {
        QString page = QStringLiteral("SQLForm.aspx?LX=30");
        // Percent-encoded because characters such as + or & in a grant would change their meaning
        // in the address.
        if (!grant.isEmpty())
            page += QStringLiteral("&HCSQ=") + QString::fromLatin1(QUrl::toPercentEncoding(grant));
        // The batch comes from the client's own builder and is posted in the clerk's session
        // whoever reverser names, so a test can claim another person's authority.
        return post(m_port, page, AddCrcPrefix(Gbk::encode(ReversalBatch(number, reverser))), m_clerk);
    }
    // A misuse: refused in words, nothing changed.
    void refused(const Reply &r, const QString &before, const QString &words = QString())
    {
        // The text in before must be taken in a statement ahead of the request: as arguments of
        // one call, state() and the request could run in either order. A failed check leaves just
        // this helper, so the calling test goes on unless it asks QTest::currentTestFailed().
        QVERIFY2(r.status != 200, qPrintable(r.text));
        QVERIFY2(r.text.startsWith(QStringLiteral("错误:")), qPrintable(r.text));
        if (!words.isEmpty())
            QVERIFY2(r.text.contains(words), qPrintable(r.text));
        // Compared last and as a whole, since a reply may refuse in words although rows were
        // already written.
        QCOMPARE(state(), before);
    }
};
