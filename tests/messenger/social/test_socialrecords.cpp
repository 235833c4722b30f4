#include "../core/messengerfixture.h"
#include "gbk.h"
#include "socialrecords.h"
#include "testmain.h"
#include "tsqlengine.h"

#include <httplib.h>

// The record requests against the stand-in: fields in order, the own account from the cookie.
class TestSocialRecords : public QObject
{
    Q_OBJECT

    static QVariant value(MessengerFixture &f, const QString &sql, const QVariantList &args = {})
    {
        // Stays invalid when the query fails or finds no row, which the callers' toInt() and
        // toString() turn into 0 and an empty string.
        QVariant v;
        // The result leaves the callback through the captured reference, so withEngine must have
        // run it before v is returned.
        f.servers->central().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(sql, args);
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                v = r.sets.first().rows.first().value(0);
        });
        return v;
    }

private slots:
    void recordsAreWrittenInTheOwnName()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        MessengerFixture::useAccount(QStringLiteral("10002"));
        QVERIFY(WebLogin());
        // A like twice: one row; the service answers 1, then -1.
        QCOMPARE(int(AddFeedLike(10002, 77)), 1);
        QCOMPARE(int(AddFeedLike(10002, 77)), -1);
        QCOMPARE(value(f, QStringLiteral("SELECT COUNT(*) FROM MsgDTPL WHERE PID=77 AND LX='赞'")).toInt(), 1);
        // Empty texts send nothing.
        f.servers->central().clearClentTrace();
        QCOMPARE(AddFeedPost(QString(), 10002, QStringLiteral("店员"), 0, 0), qint64(-1));
        QCOMPARE(AddFeedComment(QString(), 10002, QStringLiteral("店员"), 1, 0, QString()), qint64(-1));
        QVERIFY(!AddAlbumComment(QString(), 10002, QStringLiteral("店员"), 0, 1));
        QVERIFY(f.servers->central().clentTrace().isEmpty());
        // A record in another account's name is refused and leaves nothing; the own one is written with its id.
        QVERIFY(AddFeedPost(QStringLiteral("冒名"), 10003, QStringLiteral("店员"), 0, 0) <= 0);
        QCOMPARE(value(f, QStringLiteral("SELECT COUNT(*) FROM MSGDongTai WHERE PLText='冒名'")).toInt(), 0);
        const qint64 post = AddFeedPost(QStringLiteral("今天上新|~"), 10002, QStringLiteral("店员"), 2, 0);
        QVERIFY(post > 0);
        // The client sends the name 店员, but the row holds 王小明: the server puts in the account's
        // own name. The text itself contains "|~", which must survive unchanged between the
        // separators of this query.
        QCOMPARE(value(f, QStringLiteral("SELECT UID||'|'||UMC||'|'||PLText||'|'||PicNum FROM MSGDongTai WHERE ID=?1"),
                       {post})
                     .toString(),
                 QStringLiteral("10002|王小明|今天上新|~|2"));
        // Taken before the next request, because last() must still be the post. The long literal
        // fixes the order of the fields as well as their values.
        const QStringList trace = f.servers->central().clentTrace();
        QVERIFY(
            trace.last().contains(QStringLiteral("<REC><TN>MSGDongTai</TN><UID>10002</UID><UMC>店员</UMC><PID>0</PID>"
                                                 "<PLText><![CDATA[今天上新|~]]></PLText><PicNum>2</PicNum></REC>")));
        const qint64 comment = AddFeedComment(QStringLiteral("好"), 10002, QStringLiteral("店员"), post, 0, QString());
        QVERIFY(comment > 0);
        // a comment goes with a photo the writer may see
        QVERIFY(!AddAlbumComment(QStringLiteral("漂亮"), 10002, QStringLiteral("店员"), 0, 5));
        // Photo 5 did not exist for the refused call above; with this row the same call succeeds.
        // A failing QVERIFY in here leaves only the lambda, not the test.
        f.servers->central().withEngine([](tsql::Engine &e) {
            QVERIFY(e.execNative(QStringLiteral("INSERT INTO MSGPhotos(ID,DID,UID,FLX,IsHide) "
                                                "VALUES(5,10001,10001,'GRPhoto',0)"))
                        .ok);
        });
        QVERIFY(AddAlbumComment(QStringLiteral("漂亮"), 10002, QStringLiteral("店员"), 0, 5));
        QVERIFY(AddExposeReport(10002, QStringLiteral("动态"), QStringLiteral("色情"), post));
        // The three columns are joined without a separator, so a post with id 12 would read
        // 动态色情12.
        QCOMPARE(value(f, QStringLiteral("SELECT LX||Txt||RID FROM MsgExpose")).toString(),
                 QStringLiteral("动态色情%1").arg(post));
        // Hiding a contact twice keeps one row; a message mark; a visit.
        QVERIFY(MarkContactDeleted(10001, 0));
        QVERIFY(MarkContactDeleted(10001, 0));
        QCOMPARE(value(f, QStringLiteral("SELECT COUNT(*) FROM ZkDelZJLXR WHERE FYID=10001 AND UseID=10002")).toInt(),
                 1);
        QVERIFY(!value(f, QStringLiteral("SELECT RQ FROM ZkDelZJLXR")).toString().contains(u'$'));
        QVERIFY(MarkMsgDeleted(5));
        RecordVisit(10001);
        // UseID is the visited account here and FKID the visitor, whereas in ZkDelZJLXR above
        // UseID is the account that hides the contact.
        QCOMPARE(value(f, QStringLiteral("SELECT FKID FROM ZkFangKe WHERE UseID=10001")).toInt(), 10002);
    }

    void failuresReachTheCaller()
    {
        MessengerFixture f;
        MessengerFixture::useAccount(QStringLiteral("10002"));
        QVERIFY(WebLogin());
        f.servers->central().setClentOverride([](const QString &lx, const httplib::Request &, httplib::Response &res) {
            // Returning false leaves other requests to the normal handling; only those with OneRec
            // in their name get the error.
            if (!lx.contains(QLatin1String("OneRec")))
                return false;
            const QByteArray text = Gbk::encode(QStringLiteral("错误:写入失败"));
            // The failure travels in the body under status 200, so the client has to read the text
            // to notice it.
            res.status = 200;
            res.set_content(std::string(text.constData(), size_t(text.size())), "text/plain");
            return true;
        });
        // Stays false when nothing is thrown or the text differs, so a silent success fails the
        // test too.
        bool thrown = false;
        try {
            MarkMsgDeleted(5);
        } catch (const TRecordError &e) {
            thrown = e.Text == QStringLiteral("错误:写入失败");
        }
        QVERIFY(thrown);
        QVERIFY_THROWS_EXCEPTION(TRecordError, RecordVisit(10001));
        // These two report the failure through their return value and must not let an exception
        // out, unlike the two calls above.
        QVERIFY(!MarkContactDeleted(10001, 0));
        QCOMPARE(AddFeedPost(QStringLiteral("x"), 10002, QStringLiteral("店员"), 0, 0), qint64(-1));
    }
};

QUELBO_TEST_MAIN(TestSocialRecords)
#include "test_socialrecords.moc"
