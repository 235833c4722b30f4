/*
 * Checks how chat text is turned into the body that is sent and back again. Html() of TChatInput
 * feeds ChatTextEncode(), which hands local pictures to an upload function, puts the returned
 * numbers into the body and marks emoticons as "[|0N]". ChatTextDecode() turns such a body into
 * HTML with real addresses. The code under test reads globals such as FacialDir and WebBase, so
 * init() sets them before each test function. The remaining slots cover style texts and the page
 * files written below the program folder.
 */
#include "chatbody.h"
#include "chatinput.h"
#include "gbk.h"
#include "httpcomm.h"
#include "programdir.h"
#include "testmain.h"
#include "testsupport.h"
#include "zknetconst.h"

#include <QFile>
#include <QImage>

class TestChatBody : public QObject
{
    Q_OBJECT
    TempRoot m_root;
    QString m_dir;

    // Makes a real 4 x 4 picture in the program folder and returns its full path. The suffix of
    // the name decides the file format.
    QString picture(const QString &name)
    {
        const QString path = m_dir + QLatin1Char('/') + name;
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        img.save(path);
        return path;
    }

private slots:
    void init()
    {
        // The slash at the end is needed, because file names are appended directly, as in
        // FacialDir + "7.gif".
        FacialDir = ProgramDir::path(QStringLiteral("ZkFacial")) + QLatin1Char('/');
        m_dir = ProgramDir::root();
        WebBase = QStringLiteral("http://web.example/");
    }

    void encodesEmoticonsPicturesAndEscape()
    {
        const QString a = picture(QStringLiteral("a.png")), b = picture(QStringLiteral("b b.png"));
        QStringList sent;
        // Stands in for the upload: it records the paths it was given and answers with one number
        // for each, in the same order.
        auto upload = [&sent](const QStringList &paths, QStringList &numbers, QString &) {
            sent = paths;
            numbers = {QStringLiteral("501"), QStringLiteral("502")};
            return true;
        };
        // The third source has its blank written as %20. Filling in all three with one arg() call
        // keeps that %20 from being taken for a place marker.
        const QString html = QStringLiteral("<p>a|b<IMG src=\"%1\" alt=\"x\"><IMG src=\"%2\"><IMG src=\"%3\"></p>")
                                 .arg(FileUrlOf(FacialDir + QStringLiteral("7.gif")), FileUrlOf(a),
                                      QString(FileUrlOf(b)).replace(QLatin1Char(' '), QLatin1String("%20")));
        const TChatEncoded e = ChatTextEncode(html, upload);
        QVERIFY(e.Ok);
        // A typed "|" becomes "|~", so it can't be mistaken for an emoticon mark. Emoticon 7
        // becomes "[|07]", the prefix "[|0" and then the number, and loses its alt text. The
        // pictures carry their numbers behind "%0:s", the place for the web address.
        QCOMPARE(e.Body,
                 QStringLiteral("<p>a|~b<IMG src=\"[|07]\"><IMG src=\"%0:sOneGetMsgPic.aspx?LX=GetMsgPic&XH=501\">"
                                "<IMG src=\"%0:sOneGetMsgPic.aspx?LX=GetMsgPic&XH=502\"></p>"));
        // The emoticon is not uploaded, and the escaped blank has been turned back into the real
        // file name.
        QCOMPARE(sent, (QStringList{a, b}));
        const QString shown = ChatTextDecode(e.Body);
        QVERIFY(shown.contains(FileUrlOf(FacialDir + QStringLiteral("7.gif"))));
        // A decoded picture points to the web service, no longer to the sender's local file.
        QVERIFY(shown.contains(QStringLiteral("http://web.example/OneGetMsgPic.aspx?LX=GetMsgPic&XH=502")));
        QVERIFY(shown.startsWith(QStringLiteral("<p>a|b<IMG")));
    }

    // With more than ten pictures the places 1 and 10 share a first digit, so numbering by text
    // replacement could mix them up. Picture i must end up with 900 + i.
    void elevenPicturesKeepTheirOwnNumbers()
    {
        QString html;
        for (int i = 0; i < 11; ++i)
            html += QStringLiteral("<IMG src=\"%1\">").arg(FileUrlOf(picture(QStringLiteral("p%1.png").arg(i))));
        // Typed text that looks like the body's own marks. Only "[|05]" needs the "~"; the other
        // two pass through unchanged.
        html += QStringLiteral(" typed [|05] and %0:s and {{{1}}}");
        auto upload = [](const QStringList &paths, QStringList &numbers, QString &) {
            for (int i = 0; i < paths.size(); ++i)
                numbers << QString::number(900 + i);
            return true;
        };
        const TChatEncoded e = ChatTextEncode(html, upload);
        QVERIFY(e.Ok);
        for (int i = 0; i < 11; ++i)
            QVERIFY2(e.Body.contains(QStringLiteral("XH=%1\"").arg(900 + i)), qPrintable(e.Body));
        QVERIFY(e.Body.endsWith(QStringLiteral(" typed [|~05] and %0:s and {{{1}}}")));
        // What was typed shows as typed: no emoticon, no web address.
        QVERIFY(ChatTextDecode(e.Body).endsWith(QStringLiteral(" typed [|05] and %0:s and {{{1}}}")));
    }

    // Three ways to fail for two pictures: the upload says no, it succeeds with one number too
    // few, or it returns the right count with an entry that isn't a number.
    void failedUploadFailsTheSend_data()
    {
        QTest::addColumn<bool>("uploadOk");
        QTest::addColumn<QStringList>("reply");
        QTest::newRow("refused") << false << QStringList();
        QTest::newRow("short") << true << QStringList{QStringLiteral("7")};
        QTest::newRow("not numbers") << true << QStringList{QStringLiteral("错误:x"), QStringLiteral("8")};
    }
    void failedUploadFailsTheSend()
    {
        QFETCH(bool, uploadOk);
        QFETCH(QStringList, reply);
        const QString html =
            QStringLiteral("<IMG src=\"%1\"><IMG src=\"%2\">")
                .arg(FileUrlOf(picture(QStringLiteral("x.png"))), FileUrlOf(picture(QStringLiteral("y.png"))));
        auto upload = [&](const QStringList &, QStringList &numbers, QString &error) {
            numbers = reply;
            error = QStringLiteral("错误:x");
            return uploadOk;
        };
        const TChatEncoded e = ChatTextEncode(html, upload);
        QVERIFY(!e.Ok);
        QVERIFY(!e.Error.isEmpty());
        // No partly translated body may be left for a caller to send.
        QVERIFY(e.Body.isEmpty());
    }

    void uploadThroughTheGatewayReportsAMissingFile()
    {
        QStringList numbers;
        QString error;
        QVERIFY(!PostMsgPics({m_dir + QStringLiteral("/gone.png")}, numbers, error));
        QVERIFY(error.contains(QStringLiteral("gone.png")));
    }

    void servicePicturesAndOtherSources()
    {
        // This upload refuses whatever it is given, so a successful result proves that none of the
        // three sources was treated as a local picture.
        auto none = [](const QStringList &, QStringList &, QString &) { return false; };
        const TChatEncoded e = ChatTextEncode(
            QStringLiteral(
                "<img src=\"HTTP://h/x.aspx?LX=45&XH=77\"><IMG SRC=\"http://h/a.png\"><IMG src=\"http://h/?LX=45\">"),
            none);
        QVERIFY(e.Ok);
        // The first source has both LX=45 and XH, so it is rewritten to a reference to number 77,
        // without quotes. The second is a foreign address and the third has no XH, so both stay as
        // they are.
        QCOMPARE(e.Body, QStringLiteral("<img src=%0:sOneGetMsgPic.aspx?LX=GetMsgPic&XH=77><IMG SRC=\"http://h/a.png\">"
                                        "<IMG src=\"http://h/?LX=45\">"));
    }

    void decodeOnlyKnownEmoticons_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        // Built from ProgramDir and not from FacialDir, because QTest calls a _data function
        // before init() has run for its first row.
        const QString f = FileUrlOf(ProgramDir::path(QStringLiteral("ZkFacial")) + QStringLiteral("/"));
        QTest::newRow("0") << "[|00]" << f + "0.gif";
        QTest::newRow("99") << "x\"[|099]\""
                            << "x\"" + f + "99.gif\"";
        // Emoticons go from 0 to 99. The text after "[|0" reads 100 here, so the mark stays
        // visible as text.
        QTest::newRow("100 stays") << "[|0100]"
                                   << "[|0100]";
        QTest::newRow("not a number") << "[|0a]"
                                      << "[|0a]";
        // Removing the "~" yields "[|05]", which must not be decoded a second time into emoticon
        // 5.
        QTest::newRow("escaped") << "[|~05]"
                                 << "[|05]";
        // "%0:s" counts as the web address only in front of a picture reference, as in the next
        // row. Elsewhere it is ordinary text.
        QTest::newRow("typed web") << "%0:s/x"
                                   << "%0:s/x";
        QTest::newRow("picture") << "%0:sOneGetMsgPic.aspx?XH=1"
                                 << "http://web.example/OneGetMsgPic.aspx?XH=1";
    }
    void decodeOnlyKnownEmoticons()
    {
        QFETCH(QString, body);
        QFETCH(QString, shown);
        QCOMPARE(ChatTextDecode(body), shown);
    }

    void pathsAndUrls()
    {
        // The second argument is the fallback: "12.gif" gives 12, while "x.gif" and a name without
        // a dot give the fallback back.
        QCOMPARE(TrailingNumber(QStringLiteral("/a/ZkFacial/12.gif"), 1), 12);
        QCOMPARE(TrailingNumber(QStringLiteral("/a/ZkFacial/x.gif"), 1), 1);
        QCOMPARE(TrailingNumber(QStringLiteral("nodot"), 3), 3);
        // The percent sign is escaped, since it would otherwise start an escape itself, but the
        // blank is left as it is.
        QCOMPARE(FileUrlOf(QStringLiteral("/a/b 50%/c.png")), QStringLiteral("file:///a/b 50%25/c.png"));
        // Blanks and quotes around the source are cut off before the escapes are decoded; %25
        // comes back as a single "%".
        QCOMPARE(ImgSrcToPath(QStringLiteral(" \"file:///a/b%2050%25/%7Bc%7D.png\" ")),
                 QStringLiteral("/a/b 50%/{c}.png"));
        QCOMPARE(ImgSrcToPath(QString()), QString());
        QCOMPARE(
            ImgSrcToPath(FileUrlOf(QStringLiteral("/x/y&z.png")).replace(QLatin1String("&"), QLatin1String("&amp;"))),
            QStringLiteral("/x/y&z.png"));
        QVERIFY(FileUrlOf(QString()).endsWith(QLatin1Char('/')));
    }

    void stylesForViewsAndPeers()
    {
        MyStyleParts = SplitStyle(DefaultSendStyle);
        QCOMPARE(MyStyleParts.size(), 11);
        QCOMPARE(MyStyleParts.first(), QStringLiteral("font-family:'华文仿宋'"));
        const QString input = StyleCss(cvkInput);
        QVERIFY(!input.contains(QLatin1String("margin-top")));
        QVERIFY(input.contains(QLatin1String("margin-left:-2px;")));
        QVERIFY(StyleCss(cvkView).contains(QLatin1String("margin-top:-8px;")));
        // A semicolon inside quotes belongs to the value, so the text splits into two parts and
        // not three.
        QCOMPARE(SplitStyle(QStringLiteral("font-family:'a;b'; color:red")),
                 (QStringList{QStringLiteral("font-family:'a;b'"), QStringLiteral("color:red")}));
        // A peer's style ends up inside an attribute, so quotes are dropped: the text can't close
        // the attribute and add another one.
        QCOMPARE(SafePeerStyle(QStringLiteral("color:red\" x=\"")), QStringLiteral("color:red x=;"));
        // Colour and font size stay, background and position are left out, and angle brackets are
        // removed, so "<b>9px" becomes "b9px".
        QCOMPARE(SafePeerStyle(QStringLiteral("background:url(x);color:#FF0000;position:fixed;font-size:<b>9px")),
                 QStringLiteral("color:#FF0000;font-size:b9px;"));
    }

    // Types into the real input box and passes its HTML to the encoder, so the two can't drift
    // apart in the form they use.
    void inputWritesWhatTheEncoderReads()
    {
        TChatInput input;
        input.ApplyInputStyle(QStringLiteral("font-family:'Sans';font-weight:bold;color:#FF0000;font-size:18px;"));
        QVERIFY(input.font().bold());
        QCOMPARE(input.font().pixelSize(), 18);
        QCOMPARE(input.palette().color(QPalette::Text), QColor(Qt::red));
        QTest::keyClicks(&input, QStringLiteral("a|b<"));
        // Shift+Return breaks the line with <BR> inside the paragraph, while the plain Return
        // further down starts a new <p>.
        QTest::keyClick(&input, Qt::Key_Return, Qt::ShiftModifier);
        input.InsertEmoticon(12);
        // Out of the range 0 to 99, so nothing is inserted: the HTML below has just one emoticon.
        input.InsertEmoticon(100);
        // The "&" in the name is written as "&amp;" in the HTML and must reach the upload as "&"
        // again, or the file would not be found.
        const QString pic = picture(QStringLiteral("in & out.png"));
        input.InsertPicture(pic);
        QTest::keyClick(&input, Qt::Key_Return);
        QTest::keyClicks(&input, QStringLiteral("x"));
        const QString html = input.Html();
        QCOMPARE(html, QStringLiteral("<p>a|b&lt;<BR><IMG src=\"%1\"><IMG src=\"%2\"></p><p>x</p>")
                           .arg(FileUrlOf(FacialDir + QStringLiteral("12.gif")), FileUrlOf(pic).toHtmlEscaped()));
        QStringList sent;
        const TChatEncoded e = ChatTextEncode(html, [&sent](const QStringList &paths, QStringList &numbers, QString &) {
            sent = paths;
            numbers = {QStringLiteral("44")};
            return true;
        });
        QVERIFY(e.Ok);
        QCOMPARE(sent, QStringList{pic});
        QCOMPARE(e.Body, QStringLiteral(
                             "<p>a|~b&lt;<BR><IMG src=\"[|012]\"><IMG src=\"%0:sOneGetMsgPic.aspx?LX=GetMsgPic&XH=44\">"
                             "</p><p>x</p>"));
    }

    void pagesAfterLogin()
    {
        // The account number names the folder in which WriteSendStylePage() puts its page.
        LoginAccountNo = 10003;
        MyInputStyle = QStringLiteral("color:#0000FF;");
        // Called for its effect on disk: it creates the page that is read next.
        ChatPageHtml();
        QFile page(ProgramDir::path(QStringLiteral("Drv/aminling.bin")));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray bytes = page.readAll();
        page.close();
        QCOMPARE(bytes.count("\r\n"), 20);
        QVERIFY(bytes.startsWith("<head>\r\n<meta http-equiv="));
        // The page is stored in GBK, so the title is compared as encoded bytes and not as Unicode
        // text.
        QVERIFY(bytes.contains(Gbk::encode(QStringLiteral("<title>显示</title>\r\n"))));
        QVERIFY(bytes.endsWith("<BODY>\r\n</BODY>\r\n"));
        // Written only when missing.
        QVERIFY(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
        page.write("mine");
        page.close();
        ChatPageHtml();
        QVERIFY(page.open(QIODevice::ReadOnly));
        QCOMPARE(page.readAll(), QByteArray("mine"));
        // Puts MyInputStyle into the rule for .MYYS in the account's own folder.
        WriteSendStylePage();
        QFile input(ProgramDir::path(QStringLiteral("10003/bminling.bin")));
        QVERIFY(input.open(QIODevice::ReadOnly));
        QVERIFY(input.readAll().contains(".MYYS {color:#0000FF;}\r\n</style>\r\n"));
    }
};

QUELBO_TEST_MAIN(TestChatBody)
#include "test_chatbody.moc"
