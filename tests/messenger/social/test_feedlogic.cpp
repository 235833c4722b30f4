/*
 * Checks the feed's rules as plain functions, with no window and no server: SQL texts are compared
 * word for word, geometry and text rules with worked numbers, and the crop and upload functions
 * with real files in a temporary folder. Rules with many cases use a table: the slot ending in
 * _data fills it, and Qt Test runs the slot of the same name once for each row. The numbers follow
 * one chain, from cutting a picture to filling slots and building the upload body, and a change to
 * one rule usually shows in the later tests as well.
 */
#include "feedlogic.h"
#include "photoroutines.h"
#include "testmain.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Feed;

// The feed's widget-free rules: SQL texts, rows, crop geometry, slots, reply places, collapsing.
class TestFeedLogic : public QObject
{
    Q_OBJECT

    static QString jpeg(const QTemporaryDir &dir, const QString &name, int w, int h)
    {
        // Writes a colour gradient of the wanted size as a JPEG and returns its path. max(1, w -
        // 1) avoids a division by zero for a picture one pixel wide; with w = 4 the red values are
        // 0, 85, 170 and 255.
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 90));
        const QString path = dir.filePath(name);
        img.save(path, "JPG");
        return path;
    }

private slots:
    // The texts are compared whole because the column order and the short names MKRQ, A, B and C
    // are part of what the reader of the rows relies on.
    void sqlTexts()
    {
        QCOMPARE(PageSql(true, QString(), 0),
                 QStringLiteral("SELECT TOP 8 ID,PID,UID,UMC,PLText,DATEDIFF(minute,MKRQ,GETDATE()) MKRQ,PicNum FROM "
                                "MSGDongTai ORDER BY ID DESC"));
        // The first page takes 8 posts and ignores the last ID: the 99 does not appear in the
        // text.
        QCOMPARE(PageSql(true, QStringLiteral("UID=5"), 99),
                 QStringLiteral("SELECT TOP 8 ID,PID,UID,UMC,PLText,DATEDIFF(minute,MKRQ,GETDATE()) MKRQ,PicNum FROM "
                                "MSGDongTai WHERE UID=5 ORDER BY ID DESC"));
        // Later pages take 2 posts below the last ID shown. Since they go by ID and not by
        // position, posts added in the meantime neither repeat nor skip a row.
        QCOMPARE(PageSql(false, QString(), 12),
                 QStringLiteral("SELECT TOP 2 ID,PID,UID,UMC,PLText,DATEDIFF(minute,MKRQ,GETDATE()) MKRQ,PicNum FROM "
                                "MSGDongTai WHERE ID<12 ORDER BY ID DESC"));
        // The brackets keep the caller's condition together, so a filter containing OR cannot get
        // round the ID limit.
        QCOMPARE(PageSql(false, QStringLiteral("UID=5"), 12),
                 QStringLiteral("SELECT TOP 2 ID,PID,UID,UMC,PLText,DATEDIFF(minute,MKRQ,GETDATE()) MKRQ,PicNum FROM "
                                "MSGDongTai WHERE (UID=5) AND (ID<12) ORDER BY ID DESC"));
        // One row answers all three counts: A likes, B comments and C reposts, the last found by
        // their PID.
        QCOMPARE(CountsSql(7),
                 QStringLiteral("SELECT (SELECT COUNT(*) FROM MsgDTPL WHERE PID=7 AND LX='赞') A, (SELECT "
                                "COUNT(*) FROM MsgDTPL WHERE PID=7 AND LX='评') B,(SELECT COUNT(*) FROM "
                                "MSGDongTai WHERE PID=7) C"));
        // The rows come by time alone. Placing a reply under the comment it answers is a separate
        // step, see replyPlaces.
        QCOMPARE(
            CommentsSql(7),
            QStringLiteral("SELECT ID,UID,HFID,UMC,HFMC,LX,PLTxt FROM MsgDTPL WHERE PID=7 AND LX='评' ORDER BY DT"));
        // Likes and comments go with the post. Reposts are not touched, so their PID may point to
        // a post that no longer exists.
        QCOMPARE(DeletePostSql(7), QStringLiteral("DELETE MSGDongTai WHERE ID=7;DELETE MsgDTPL WHERE PID=7"));
        QCOMPARE(PhotoIdsSql(7), QStringLiteral("SELECT ID FROM MSGDTPhotos WHERE DTID=7 ORDER BY ID"));
        QCOMPARE(RepostSourceSql(7), QStringLiteral("SELECT PLText,PicNum FROM MSGDongTai WHERE ID=7"));
        QCOMPARE(AuthorSql(20001), QStringLiteral("SELECT CSDate,XB,Seng,Shi FROM ZkUsers WHERE ID=20001"));
        // The second argument is the PID: 0 means the post counts for itself, otherwise the
        // original's ID is used.
        QCOMPARE(CountedPost(5, 0), qint64(5));
        QCOMPARE(CountedPost(5, 3), qint64(3));
    }

    void rowsAndCaptions()
    {
        // Three pictures to a row. The first row takes 88 and each further one 86: 88, 174, 260.
        // No pictures take no height at all.
        const QList<QPair<int, int>> rows = {{0, 0}, {1, 88}, {3, 88}, {4, 174}, {6, 174}, {7, 260}, {9, 260}};
        for (const auto &r : rows)
            QCOMPARE(PictureRowsHeight(r.first), r.second);
        // The composer also needs room for the next empty slot, so three pictures already open a
        // second row: 106 + 86 = 192. At nine there is no empty slot left, and the height stays at
        // 278.
        const QList<QPair<int, int>> panel = {{0, 106}, {2, 106}, {3, 192}, {5, 192}, {6, 278}, {9, 278}};
        for (const auto &r : panel)
            QCOMPARE(ComposerPanelHeight(r.first), r.second);
        // A count of zero is left out altogether instead of being shown as (0).
        QCOMPARE(CountCaption(QStringLiteral("赞"), 0), QStringLiteral("赞"));
        QCOMPARE(CountCaption(QStringLiteral("评论"), 2), QStringLiteral("评论(2)"));
    }

    void repostWordsAreEscaped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("words");
        // With nothing typed, the colon and the line break are left out too.
        QTest::newRow("empty") << QString() << QStringLiteral("转载一个链接");
        // "|13|10" is the line break put before the typed words; the typed bar becomes "|~" so
        // that it is not read as the start of such a code.
        QTest::newRow("bar") << QStringLiteral("推荐|x") << QStringLiteral("转载一个链接:|13|10推荐|~x");
        // The escape character becomes "|27", and a lone \n is written as the full pair "|13|10".
        QTest::newRow("escape and break")
            << QStringLiteral("a\x1b\nb") << QStringLiteral("转载一个链接:|13|10a|27|13|10b");
        QTest::newRow("markup stays text")
            << QStringLiteral("<b>x</b>") << QStringLiteral("转载一个链接:|13|10<b>x</b>");
    }
    void repostWordsAreEscaped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, words);
        QCOMPARE(RepostWords(typed), words);
    }

    void badge_data()
    {
        QTest::addColumn<qint64>("csdate");
        QTest::addColumn<QString>("sex");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("male");
        // The date is a number in the form yyyymmdd. Only the year is used: 2026 - 1990 = 36,
        // whatever the month.
        QTest::newRow("36") << qint64(19900501) << QStringLiteral("男") << QStringLiteral("男 36") << true;
        // A date of 0 gives no age, and the badge is the sex alone, with no trailing space.
        QTest::newRow("no date") << qint64(0) << QStringLiteral("女") << QStringLiteral("女") << false;
        // A year before 1900 is treated like a missing date; otherwise this row would show 127.
        QTest::newRow("before 1900") << qint64(18991231) << QStringLiteral("男") << QStringLiteral("男") << true;
        // Only the first character of the sex text gets into the badge, and it still counts as
        // male. The age is 2026 - 2000 = 26.
        QTest::newRow("long sex text") << qint64(20000101) << QStringLiteral("男性人") << QStringLiteral("男 26")
                                       << true;
    }
    void badge()
    {
        QFETCH(qint64, csdate);
        QFETCH(QString, sex);
        QFETCH(QString, badge);
        QFETCH(bool, male);
        // The current year is passed in, so the expected ages do not change with the clock.
        const TFeedUserInfo info = MakeUserInfo(csdate, sex, QStringLiteral("广东"), QStringLiteral("深圳"), 2026);
        QCOMPARE(BadgeText(info), badge);
        QCOMPARE(info.Male, male);
        QCOMPARE(info.Place, QStringLiteral("广东 深圳"));
        // Without a province the town stands alone, with no space before it.
        QCOMPARE(MakeUserInfo(0, sex, QString(), QStringLiteral("深圳"), 2026).Place, QStringLiteral("深圳"));
    }

    void replyPlaces()
    {
        // (comment id, answered id) in line order.
        const QList<QPair<qint64, qint64>> lines = {{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 4}};
        // The result is an index to insert at. Comment 1 is at index 0 and its replies at 1 and 2,
        // so the next one goes to 3.
        QCOMPARE(ReplyInsertIndex(lines, 1), 3); // after the last reply to 1
        // Comment 4 is at index 3 and its reply at 4. The result, 5, equals the length of the
        // list, which means adding at the end.
        QCOMPARE(ReplyInsertIndex(lines, 4), 5);
        QCOMPARE(ReplyInsertIndex(lines, 2), 2); // no reply yet: right after 2
        // An unknown comment gives -1, also for an empty list, so a caller has to check the result
        // before inserting.
        QCOMPARE(ReplyInsertIndex(lines, 9), -1);
        QCOMPARE(ReplyInsertIndex({}, 1), -1);
    }

    void collapsing_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QStringList>("kept");
        const QStringList five = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                  QStringLiteral("5")};
        // Exactly five lines are within the limit: nothing is cut and the list stays as it is.
        QTest::newRow("five lines") << five << false << five;
        QTest::newRow("six lines") << (five + QStringList{QStringLiteral("6")}) << true << five;
        // Empty lines are removed and do not count. Of these eight entries six have text, so the
        // first five of those stay and the sixth is cut.
        QTest::newRow("empty lines dropped")
            << QStringList{QStringLiteral("1"), QString(),           QStringLiteral("2"), QString(),
                           QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")}
            << true << five;
        // The result is true here even though only empty lines were cut off.
        QTest::newRow("empty lines after the fifth cut away")
            << (five + QStringList{QString(), QString()}) << true << five;
    }
    void collapsing()
    {
        // QFETCH makes a local copy of the table's value. TruncateLines changes that copy in
        // place, and it is then compared with kept.
        QFETCH(QStringList, lines);
        QFETCH(bool, cut);
        QFETCH(QStringList, kept);
        QCOMPARE(TruncateLines(lines, 5), cut);
        QCOMPARE(lines, kept);
    }

    // The result is the part of the picture that gets used, in picture pixels: the largest piece
    // with the proportions of the box, or less when the picture is smaller than the box.
    void fitPictureRect_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QRect>("region");
        // The square side is the height, 1200, and the surplus width is split evenly: (1800 -
        // 1200) / 2 = 300.
        QTest::newRow("landscape square") << QSize(1800, 1200) << QSize(80, 80) << QRect(300, 0, 1200, 1200);
        QTest::newRow("600x300 cut") << QSize(600, 300) << QSize(80, 80) << QRect(150, 0, 300, 300);
        // Smaller than the box both ways: the whole picture is used and nothing is enlarged.
        QTest::newRow("small") << QSize(50, 50) << QSize(80, 80) << QRect(0, 0, 50, 50);
        // The box is 3:2, so 1800 wide gives 1200 high. Surplus height is not halved: 0.282 of it
        // is cut above, 600 x 0.282 = 169.2, which becomes 169. The piece therefore sits above the
        // middle.
        QTest::newRow("portrait 0.282") << QSize(1800, 1800) << QSize(180, 120) << QRect(0, 169, 1800, 1200);
        // Only the width exceeds the box, so it is cut to 80 at natural size, starting at (200 -
        // 80) / 2 = 60. The height of 50 stays.
        QTest::newRow("only wider") << QSize(200, 50) << QSize(80, 80) << QRect(60, 0, 80, 50);
        // The height is cut to 80 by the 0.282 rule: 120 x 0.282 = 33.84, and the fraction is
        // dropped.
        QTest::newRow("only higher") << QSize(60, 200) << QSize(80, 80) << QRect(0, 33, 60, 80);
    }
    void fitPictureRect()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, box);
        QFETCH(QRect, region);
        QCOMPARE(FitPictureRect(picture.width(), picture.height(), box.width(), box.height()), region);
    }

    // Converts the frame on the screen into picture pixels. The border is one pixel on each side
    // and does not belong to the cut: in the row "scaled" the inside starts at 101, 51 and
    // measures 200x100, and at 600 shown for 1800 real pixels all four numbers are multiplied by
    // 3.
    void cropSource_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("shown");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("source");
        QTest::newRow("no frame: whole") << QRect() << QRect(0, 0, 600, 400) << QSize(1800, 1200)
                                         << QRect(0, 0, 1800, 1200);
        // Inside without the border, times 3.
        QTest::newRow("scaled") << QRect(100, 50, 202, 102) << QRect(0, 0, 600, 400) << QSize(1800, 1200)
                                << QRect(303, 153, 600, 300);
        // The place of the picture in the window is taken off first: 110 - 10 = 100, then one
        // pixel of border gives 101. The 12 pixels of the frame leave 10 inside.
        QTest::newRow("offset picture") << QRect(110, 60, 12, 12) << QRect(10, 10, 600, 400) << QSize(600, 400)
                                        << QRect(101, 51, 10, 10);
        // The inside would run from 551 to 651, but the picture ends at 600, which leaves 49
        // columns. The height of 100 is not affected.
        QTest::newRow("past the right edge clipped")
            << QRect(550, 0, 102, 102) << QRect(0, 0, 600, 400) << QSize(600, 400) << QRect(551, 1, 49, 100);
        QTest::newRow("wholly outside: empty")
            << QRect(700, 500, 20, 20) << QRect(0, 0, 600, 400) << QSize(600, 400) << QRect();
    }
    void cropSource()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, shown);
        QFETCH(QSize, picture);
        QFETCH(QRect, source);
        const QRect r = CropSource(frame, shown, picture);
        // Rectangles without area can still differ in position, so an empty result is tested as
        // empty and not compared for equality.
        if (source.isEmpty())
            QVERIFY(r.isEmpty());
        else
            QCOMPARE(r, source);
    }

    void rotation()
    {
        // The sides differ and one corner is red, so a turn in the wrong direction or a missing
        // change of size cannot pass unnoticed.
        QImage img(3, 2, QImage::Format_RGB32);
        img.fill(Qt::white);
        img.setPixel(0, 0, qRgb(255, 0, 0));
        QCOMPARE(RotateBitmap(img, 0), img);
        const QImage one = RotateBitmap(img, 1);
        QCOMPARE(one.size(), QSize(2, 3));
        QCOMPARE(one.pixel(1, 0), qRgb(255, 0, 0)); // top-left ends at the top right
        // Turns are counted in quarters, and four of them are the same as none.
        QCOMPARE(RotateBitmap(img, 4), img);
        QCOMPARE(RotateBitmap(RotateBitmap(img, 3), 1), img);
        // Half a turn moves the corner at 0, 0 to the opposite one, 2, 1, and keeps the size.
        QCOMPARE(RotateBitmap(img, 2).pixel(2, 1), qRgb(255, 0, 0));
        // A rectangle of the turned picture maps back onto the same pixels.
        for (int t = 0; t < 4; ++t) {
            const QImage turned = RotateBitmap(img, t);
            // UnturnRect gets the size before the turn. The top-left pixel of the turned picture,
            // mapped back, must have the same colour as in the unturned one for each of the four
            // positions.
            const QRect r = UnturnRect(QRect(0, 0, 1, 1), t, img.size());
            QCOMPARE(img.copy(r).pixel(0, 0), turned.pixel(0, 0));
        }
    }

    // The underscore is needed because slots itself is a macro in Qt.
    void slots_()
    {
        // The arguments are the slot clicked, counted from 1, and the number of slots already
        // filled.
        QCOMPARE(TargetSlot(1, 0), 1);
        // With two filled, a click on slot 5 goes to slot 3, so the pictures stay without gaps.
        QCOMPARE(TargetSlot(5, 2), 3); // never beyond the first free slot
        QCOMPARE(TargetSlot(2, 4), 2);
        // 0 can stand for full because slots are counted from 1.
        QCOMPARE(TargetSlot(9, 9), 0); // full
        QList<TSlotFiles> s = {{QStringLiteral("L1"), QStringLiteral("S1")},
                               {QStringLiteral("L2"), QStringLiteral("S2")},
                               {QStringLiteral("L3"), QStringLiteral("S3")}};
        // The number counts from 1, and both files of a slot move together: S2 is now first and L3
        // second.
        RemoveSlot(s, 1);
        QCOMPARE(s.size(), 2);
        QCOMPARE(s[0].Small, QStringLiteral("S2"));
        QCOMPARE(s[1].Large, QStringLiteral("L3"));
        // A number beyond the list changes nothing.
        RemoveSlot(s, 5);
        QCOMPARE(s.size(), 2);
        // The parts are numbered anew from 1 by position, so L2 goes out as maxFile1, and
        // ImageCount is the present length of the list. The file parts hold paths here;
        // BuildMultipart reads the files.
        const QList<TUploadPart> parts = SendDTPhotosParts(QStringLiteral("20001"), 42, s);
        QStringList names;
        for (const TUploadPart &p : parts)
            names << p.Name + u'=' + p.Value;
        QCOMPARE(names,
                 (QStringList{QStringLiteral("UID=20001"), QStringLiteral("DTID=42"), QStringLiteral("ImageCount=2"),
                              QStringLiteral("maxFile1=L2"), QStringLiteral("minFile1=S2"),
                              QStringLiteral("maxFile2=L3"), QStringLiteral("minFile2=S3")}));
    }

    // The order in the body can be seen only here, since a server that keeps its parts sorted by
    // name no longer shows it.
    void multipartBodyInPartOrder()
    {
        QTemporaryDir dir;
        const QString big = jpeg(dir, QStringLiteral("b.jpg"), 4, 4);
        const QString small = jpeg(dir, QStringLiteral("s.jpg"), 2, 2);
        QByteArray body;
        QVERIFY(
            BuildMultipart(SendDTPhotosParts(QStringLiteral("20001"), 7, {{big, small}, {big, small}}), "XYZ", body));
        QStringList names;
        // \w+ takes no dot, so filename="b.jpg" is not counted as a part name. Reading the body as
        // Latin-1 turns each byte into one character, so the JPEG bytes in between do not disturb
        // the search.
        static const QRegularExpression nameRe(QStringLiteral("name=\"(\\w+)\""));
        for (auto it = nameRe.globalMatch(QString::fromLatin1(body)); it.hasNext();)
            names << it.next().captured(1);
        QCOMPARE(names, (QStringList{QStringLiteral("UID"), QStringLiteral("DTID"), QStringLiteral("ImageCount"),
                                     QStringLiteral("maxFile1"), QStringLiteral("minFile1"), QStringLiteral("maxFile2"),
                                     QStringLiteral("minFile2")}));
        // A value follows its header after one blank line and ends with a line break; a missing
        // blank line would make the value part of the header.
        QVERIFY(body.contains("name=\"ImageCount\"\r\n\r\n2\r\n"));
        // The two dashes after the boundary mark the end of the whole body; without them a
        // receiver would wait for a further part.
        QVERIFY(body.endsWith("--XYZ--\r\n"));
        // A part whose file is gone: no body.
        QVERIFY(!BuildMultipart(
            SendDTPhotosParts(QStringLiteral("1"), 7, {{dir.filePath(QStringLiteral("no.jpg")), small}}), "XYZ", body));
    }

    void cropFiles_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("source");
        QTest::addColumn<QSize>("big");
        QTest::addColumn<QSize>("small");
        // An empty source means the whole picture. It is halved to fit 900x600, and the small one
        // comes from the centred 1200 square.
        QTest::newRow("1800x1200 whole") << QSize(1800, 1200) << QRect() << QSize(900, 600) << QSize(80, 80);
        QTest::newRow("50x50 not enlarged") << QSize(50, 50) << QRect() << QSize(50, 50) << QSize(50, 50);
        // The cut is below 900x600 already and keeps its size. The small one uses the middle
        // 300x300 of it, scaled down to 80x80.
        QTest::newRow("600x300 cut") << QSize(1000, 800) << QRect(100, 100, 600, 300) << QSize(600, 300)
                                     << QSize(80, 80);
        // The small picture is only cut, not scaled: the width of 60 is under 80 and stays, and
        // the height is reduced to 80.
        QTest::newRow("60x200") << QSize(60, 200) << QRect() << QSize(60, 200) << QSize(60, 80);
    }
    void cropFiles()
    {
        QFETCH(QSize, picture);
        QFETCH(QRect, source);
        QFETCH(QSize, big);
        QFETCH(QSize, small);
        QTemporaryDir dir;
        const QString file = jpeg(dir, QStringLiteral("p.jpg"), picture.width(), picture.height());
        // The 0 is the number of quarter turns; the two sizes are the upper limits for the large
        // and the small picture.
        const TCropOutput out = MakeCropFiles(file, source, 0, QSize(900, 600), QSize(80, 80));
        QVERIFY2(out.Error.isEmpty(), qPrintable(out.Error));
        // QImageReader takes the size from the file itself, so this checks what was really written
        // and not a size held in memory.
        QCOMPARE(QImageReader(out.BigFile).size(), big);
        QCOMPARE(QImageReader(out.SmallFile).size(), small);
        // Private: only the owner reads them.
        QCOMPARE(QFileInfo(out.BigFile).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // The folder is closed to others as well: they can neither list it nor enter it.
        QCOMPARE(QFileInfo(QFileInfo(out.BigFile).path()).permissions() & (QFile::ExeOther | QFile::ReadOther),
                 QFile::Permissions());
        QVERIFY(QFileInfo(out.BigFile).fileName() != QFileInfo(out.SmallFile).fileName());
        // The two files belong to whoever asked for them, so the test has to delete them.
        QFile::remove(out.BigFile);
        QFile::remove(out.SmallFile);
    }

    void smallIsCutFromTheCentredSquare()
    {
        // Left third red, middle green, right third blue: the square of a 600x300 cut is the green middle.
        QTemporaryDir dir;
        QImage img(600, 300, QImage::Format_RGB32);
        img.fill(Qt::green);
        // 150 columns on each side are coloured, leaving green from 150 to 449: exactly the
        // centred 300x300 square. A cut that is off centre would bring red or blue into the small
        // picture.
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 150; ++x) {
                img.setPixel(x, y, qRgb(255, 0, 0));
                img.setPixel(599 - x, y, qRgb(0, 0, 255));
            }
        const QString path = dir.filePath(QStringLiteral("c.jpg"));
        // The high quality keeps the colours at the two borders from running far into the green.
        img.save(path, "JPG", 95);
        const TCropOutput out = MakeCropFiles(path, QRect(), 0, QSize(900, 600), QSize(80, 80));
        QVERIFY(out.Error.isEmpty());
        const QImage small(out.SmallFile);
        // Columns 2 and 77 lie close to the left and right edges of the 80, where a shifted cut
        // would show first. The limits of 200 and 60 leave room for JPEG loss and scaling.
        QVERIFY(qGreen(small.pixel(2, 40)) > 200 && qRed(small.pixel(2, 40)) < 60);
        QVERIFY(qGreen(small.pixel(77, 40)) > 200 && qBlue(small.pixel(77, 40)) < 60);
        // Turned once: the cut comes from the turned picture.
        const TCropOutput turned = MakeCropFiles(path, QRect(), 1, QSize(900, 600), QSize(80, 80));
        // After a quarter turn the picture is 300x600. That just fits the 600 of height allowed,
        // so it is not made smaller.
        QCOMPARE(QImageReader(turned.BigFile).size(), QSize(300, 600));
        for (const QString &f : {out.BigFile, out.SmallFile, turned.BigFile, turned.SmallFile})
            QFile::remove(f);
    }

    void notAPicture()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.jpg"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("just some text");
        f.close();
        // A failure shows in Error, and both paths stay empty, so a caller that tests Error has
        // nothing to delete.
        const TCropOutput out = MakeCropFiles(path, QRect(), 0, QSize(900, 600), QSize(80, 80));
        QVERIFY(!out.Error.isEmpty());
        QVERIFY(out.BigFile.isEmpty() && out.SmallFile.isEmpty());
        QSize original;
        // The decoder reports a file it cannot read with a null image, which callers have to test
        // before using it.
        QVERIFY(DecodeFitted(path, QSize(777, 514), &original).isNull());
    }
};

QUELBO_TEST_MAIN(TestFeedLogic)
#include "test_feedlogic.moc"
