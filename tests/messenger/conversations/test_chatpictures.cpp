#include "../core/messengerfixture.h"
#include "chatbody.h"
#include "chatpageview.h"
#include "programdir.h"
#include "testmain.h"
#include "tsqlengine.h"
#include "zkweb.h"

#include <QFile>
#include <QImage>
#include <QUrl>

// Pictures of a chat message travel through the web stand-in: uploaded by the sender, shown by
// the receiver.
class TestChatPictures : public QObject
{
    Q_OBJECT
    TempRoot m_root;

    // Encodes in memory, so the same bytes can be written to a file for the upload and later
    // compared with what the server returns.
    static QByteArray png(const QColor &c)
    {
        QImage img(6, 5, QImage::Format_RGB32);
        img.fill(c);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return bytes;
    }

private slots:
    void uploadedPicturesReachThePeer()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        FacialDir = ProgramDir::path(QStringLiteral("ZkFacial")) + QLatin1Char('/');
        MessengerFixture::useAccount(QStringLiteral("10002"));
        QVERIFY(WebLogin());
        const QByteArray red = png(Qt::red), blue = png(Qt::blue);
        const QString a = ProgramDir::path(QStringLiteral("a.png")), b = ProgramDir::path(QStringLiteral("b.png"));
        // Each file is closed at the end of its pass, so its content is complete on disk before
        // the upload reads it.
        for (const auto &[path, bytes] : {std::pair{a, red}, std::pair{b, blue}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        // With no upload function given, the encoder uses its own, which sends the files to the
        // web service.
        const TChatEncoded e =
            ChatTextEncode(QStringLiteral("<p>a|b<IMG src=\"%1\"><IMG src=\"%2\"><IMG src=\"%3\"></p>")
                               .arg(FileUrlOf(FacialDir + QStringLiteral("7.gif")), FileUrlOf(a), FileUrlOf(b)));
        QVERIFY2(e.Ok, qPrintable(e.Error));
        // The numbers are assigned by the server and can't be known beforehand, so the pattern
        // fixes the rest of the body and captures the two of them.
        static const QRegularExpression shape(QStringLiteral(
            "^<p>a\\|~b<IMG src=\"\\[\\|07\\]\"><IMG src=\"%0:sOneGetMsgPic\\.aspx\\?LX=GetMsgPic&XH=(\\d+)\">"
            "<IMG src=\"%0:sOneGetMsgPic\\.aspx\\?LX=GetMsgPic&XH=(\\d+)\"></p>$"));
        const auto m = shape.match(e.Body);
        QVERIFY2(m.hasMatch(), qPrintable(e.Body));
        // Two pictures under one number would show the receiver the same picture twice.
        QVERIFY(m.captured(1) != m.captured(2));

        // The message reaches 10003 (as the session server stores it); then the receiver, logged in on
        // the web, gets the same bytes.
        f.servers->central().withEngine([&](tsql::Engine &en) {
            // The body is passed as a bound value, so its quotes and percent signs need no
            // escaping in the SQL text.
            QVERIFY(en.execNative(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG,ZQID) "
                                                 "VALUES(0,0,10002,'',datetime('now'),10003,datetime('now'),?1,0)"),
                                  {e.Body})
                        .ok);
        });
        // Drops the login of 10002 first; otherwise the requests below could still be answered for
        // the sender.
        ClearWebCookies();
        MessengerFixture::useAccount(QStringLiteral("10003"));
        QVERIFY(WebLogin());
        const QString shown = ChatTextDecode(e.Body);
        // Pairs each number with the bytes uploaded under it, so pictures swapped on the way are
        // noticed.
        for (const auto &[n, bytes] : {std::pair{m.captured(1), red}, std::pair{m.captured(2), blue}}) {
            const QString url = WebBase + QStringLiteral("OneGetMsgPic.aspx?LX=GetMsgPic&XH=") + n;
            QVERIFY(shown.contains(url));
            THttpClient http;
            http.UseCookies = true;
            const THttpResult r = http.Get(url);
            QVERIFY(r.Ok);
            QCOMPARE(r.Body, bytes);
            ChatPageView view;
            // The view has to fetch the picture itself, through its own check of the address. One
            // pixel of the plain-coloured picture is enough to tell red from blue.
            QCOMPARE(view.LoadImage(QUrl(url)).value<QImage>().pixelColor(1, 1),
                     QImage::fromData(bytes).pixelColor(1, 1));
        }
        // Without the web cookie nothing is given out.
        ClearWebCookies();
        THttpClient http;
        http.UseCookies = true;
        QVERIFY(http.Get(WebBase + QStringLiteral("OneGetMsgPic.aspx?LX=GetMsgPic&XH=") + m.captured(1)).Body != red);
    }

    void sendStylesAreReadCachedAndStored()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        MessengerFixture::useAccount(QStringLiteral("10002"));
        QVERIFY(WebLogin());
        // The cache lives as long as the process, so it is emptied to make the next call ask the
        // server.
        SendStyleCache = TTowStrings();
        // 10003 has stored no style yet and so gets the default.
        QCOMPARE(GetSendStyle(QStringLiteral("10003")), DefaultSendStyle);
        MySendStyle = QStringLiteral("font-family:'O''Neil';color:#FF0000;");
        QVERIFY(SaveMySendStyle());
        // The first answer stays for the run.
        QCOMPARE(GetSendStyleOf(10002), MySendStyle);
        MySendStyle = QStringLiteral("color:#00FF00;");
        QVERIFY(SaveMySendStyle());
        // The server already holds the green style, but the cached red one is still given out.
        QCOMPARE(GetSendStyleOf(10002), QStringLiteral("font-family:'O''Neil';color:#FF0000;"));
        // With the cache empty, the load below gets the green style and also copies it into
        // MyInputStyle.
        SendStyleCache = TTowStrings();
        LoadMySendStyle();
        QCOMPARE(MySendStyle, QStringLiteral("color:#00FF00;"));
        QCOMPARE(MyInputStyle, QStringLiteral("color:#00FF00;"));
    }

    void refusedUploadsFailTheSend()
    {
        MessengerFixture f;
        QVERIFY(f.started);
        const QString a = ProgramDir::path(QStringLiteral("c.png"));
        // What the picture shows doesn't matter. The file only has to exist, so that the refusal
        // comes from the service and not from a missing file.
        QImage(3, 3, QImage::Format_RGB32).save(a);
        QStringList numbers;
        QString error;
        // No web login: the service answers "已经过期", which is no number list.
        QVERIFY(!PostMsgPics({a}, numbers, error));
        QCOMPARE(error, QStringLiteral("已经过期"));
        MessengerFixture::useAccount(QStringLiteral("10002"));
        QVERIFY(WebLogin());
        // The same file goes through once the account is logged in, so the missing login was the
        // cause of the refusal.
        QVERIFY(PostMsgPics({a}, numbers, error));
        QCOMPARE(numbers.size(), 1);
    }
};

QUELBO_TEST_MAIN(TestChatPictures)
#include "test_chatpictures.moc"
