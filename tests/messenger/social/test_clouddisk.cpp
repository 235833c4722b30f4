// The cloud disk's arithmetic and texts: page buttons by block, filters built through the quoting
// helper, the request queries, names proposed for saving and files that may not be run.
#include "clouddisk.h"
#include "msgpicid.h"

#include "testmain.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace CloudDisk;

// Checks the CloudDisk functions one by one, without a window or a service. Most tests compare a
// returned text or number with the exact value expected, so a changed space or column order in a
// statement shows up here. Paging, filters, saved names and capacity are driven by data tables,
// where each row is one case. The tests share no state; the one that needs files on disk makes
// them in a temporary folder of its own.
class TestCloudDisk : public QObject
{
    Q_OBJECT
private slots:
    void pageBlocks_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("block");
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("prior");
        QTest::addColumn<bool>("single");
        // With no files there are 0 pages, and the block runs from 1 to 0. A loop from First to
        // Last then shows no button.
        QTest::newRow("none") << qint64(0) << qint64(1) << qint64(0) << qint64(1) << qint64(0) << false << false
                              << false;
        // Eight files fill exactly one page. Single is set here but not for zero files.
        QTest::newRow("one page") << qint64(8) << qint64(1) << qint64(1) << qint64(1) << qint64(1) << false << false
                                  << true;
        // 17 files are 8 + 8 + 1, so the started third page counts as a page.
        QTest::newRow("17 files") << qint64(17) << qint64(1) << qint64(3) << qint64(1) << qint64(3) << false << false
                                  << false;
        // 95 / 8 is 11.875, rounded up to 12 pages. A block holds ten page buttons, so block 1
        // ends at 10 and has a next block.
        QTest::newRow("95 files block 1")
            << qint64(95) << qint64(1) << qint64(12) << qint64(1) << qint64(10) << true << false << false;
        // Block 2 starts at (2 - 1) x 10 + 1 = 11 and is cut at the last page, 12, instead of
        // running to 20.
        QTest::newRow("95 files block 2")
            << qint64(95) << qint64(2) << qint64(12) << qint64(11) << qint64(12) << false << true << false;
        // Counts are not cut to 16 bits.
        QTest::newRow("600000 files") << qint64(600000) << qint64(7500) << qint64(75000) << qint64(74991)
                                      << qint64(75000) << false << true << false;
    }
    void pageBlocks()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, block);
        QFETCH(qint64, pages);
        // The page count is checked first, because the same number is then the input for the
        // block.
        QCOMPARE(PageCount(count), pages);
        const TPageBlock b = PageBlock(block, pages);
        QTEST(b.First, "first");
        QTEST(b.Last, "last");
        QTEST(b.Next, "next");
        QTEST(b.Prior, "prior");
        QTEST(b.Single, "single");
    }

    void filtersQuoteTheKey_data()
    {
        QTest::addColumn<QString>("key");
        // The kind is held as an int in the table and turned back into TKindFilter in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("filter");
        QTest::newRow("none") << QString() << int(kfAll) << QString();
        // A file on a disk is a received one when its uploader, UID, is not the disk's owner, DID,
        // and a sent one when both are the same.
        QTest::newRow("received") << QString() << int(kfReceived) << QStringLiteral(" AND UID<>DID");
        QTest::newRow("sent") << QString() << int(kfSent) << QStringLiteral(" AND UID=DID");
        // Each quote in the key is doubled, so the whole key stays inside the LIKE text and the
        // kind's condition still follows it.
        QTest::newRow("injection") << QStringLiteral("x' OR '1'='1") << int(kfSent)
                                   << QStringLiteral(" AND SHowFName LIKE '%x'' OR ''1''=''1%' AND UID=DID");
        // In a LIKE pattern % and _ match other characters. In brackets they stand for themselves,
        // so 50%_a finds just names that contain those five characters.
        QTest::newRow("wildcards literal")
            << QStringLiteral("50%_a") << int(kfAll) << QStringLiteral(" AND SHowFName LIKE '%50[%][_]a%'");
        // The key is cut, never the filter built from it.
        QTest::newRow("long key") << QString(300, u'a') << int(kfReceived)
                                  << QStringLiteral(" AND SHowFName LIKE '%") + QString(255, u'a') +
                                         QStringLiteral("%' AND UID<>DID");
    }
    void filtersQuoteTheKey()
    {
        QFETCH(QString, key);
        QFETCH(int, kind);
        QTEST(FilterText(key, TKindFilter(kind)), "filter");
    }

    void sqlTexts()
    {
        // The filter is added straight after the fixed conditions, which is why a filter has to
        // begin with " AND" or be empty.
        QCOMPARE(DiskCountSql(20001, QStringLiteral(" AND UID=DID")),
                 QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE FLX='YUNCUN' AND DID=20001 AND UID=DID"));
        // Disk pages count from 1. Page 3 takes the newest 3 x 8 = 24 rows and keeps those
        // numbered above 2 x 8 = 16, which are rows 17 to 24.
        QCOMPARE(DiskPageSql(20001, 3, QString()),
                 QStringLiteral("SELECT TOP 8 * FROM (SELECT TOP 24 ROW_NUMBER() OVER (ORDER BY MKRQ DESC) AS "
                                "MMTMP_ID,ID,UID,DBO.GetNCFromMID(MID,UID) NC,SHowFName,CONVERT(varchar,MKRQ,120) "
                                "MKRQ,FSize,DownNum,ACap FROM MSGFile WHERE FLX='YUNCUN' AND DID=20001) X WHERE "
                                "MMTMP_ID>16"));
        QCOMPARE(DiskSuggestWhere(20001, QStringLiteral("O'Neil")),
                 QStringLiteral("DID=20001 AND FLX='YUNCUN' AND (SHowFName LIKE '%O''Neil%' OR ACap LIKE "
                                "'%O''Neil%')"));
        // The id is larger than 32 bits can hold and must reach the statement uncut.
        QCOMPARE(CountDownloadSql(5000000000LL),
                 QStringLiteral("UPDATE MSGFile SET DownNum=DownNum+1 WHERE ID=5000000000"));
        QCOMPARE(UserSearchWhere(QStringLiteral("小'")), QStringLiteral("ID LIKE '%小''%' OR NC LIKE '%小''%'"));
    }

    void groupFileTexts()
    {
        // An empty key adds no LIKE at all, so files are counted whatever their name.
        QCOMPARE(GroupFileCountSql(30001, {}),
                 QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE FLX='GXFILE' AND DID=30001"));
        QCOMPARE(GroupFileCountSql(30001, QStringLiteral("O'Neil")),
                 QStringLiteral("SELECT COUNT(*) FROM MSGFile WHERE FLX='GXFILE' AND DID=30001 AND SHowFName LIKE "
                                "'%O''Neil%'"));
        // Group pages count from 0 and hold 10 rows, unlike the disk's. Page 2 takes (2 + 1) x 10
        // = 30 rows and keeps those above 20.
        QCOMPARE(GroupFilePageSql(30001, 2, {}),
                 QStringLiteral("SELECT TOP 10 * FROM (SELECT TOP 30 ROW_NUMBER() OVER (ORDER BY MKRQ DESC) AS "
                                "MMTMP_ID,A.ID,UID,B.NC,SHowFName,CONVERT(varchar,MKRQ,120) MKRQ,FSize,DownNum FROM "
                                "MSGFile A INNER JOIN ZkUsers B ON A.UID=B.ID WHERE FLX='GXFILE' AND DID=30001) X "
                                "WHERE MMTMP_ID>20"));
        // Page 0 is the first page and leaves out no row, hence the bound of 0.
        QVERIFY(GroupFilePageSql(30001, 0, QStringLiteral("a'b"))
                    .endsWith(QStringLiteral("DID=30001 AND SHowFName LIKE '%a''b%') X WHERE MMTMP_ID>0")));
        QCOMPARE(GroupFileSuggestWhere(30001, QStringLiteral("x")),
                 QStringLiteral("DID=30001 AND FLX='GXFILE' AND (SHowFName LIKE '%x%' OR ACap LIKE '%x%')"));
        // A first number of 1 or 2 allows the delete although the two ids differ. With 0 the ids
        // must be equal.
        QVERIFY(MayDeleteGroupFile(1, 20001, 20003));
        QVERIFY(MayDeleteGroupFile(2, 20002, 20001));
        QVERIFY(MayDeleteGroupFile(0, 20002, 20002));
        QVERIFY(!MayDeleteGroupFile(0, 20001, 20002));
        // With 10 files to a page, 61 files need a seventh page for the last one.
        QCOMPARE(PageCount(61, GroupFilesPerPage), 7);
    }

    void queries()
    {
        // FileReqMainID() is called for the expected text too, so the test does not depend on its
        // value.
        QCOMPARE(UploadPartQuery(30001, QStringLiteral("NO")), QStringLiteral("LX=GXFKSendFile&CKID=30001&MainID=") +
                                                                   FileReqMainID() +
                                                                   QStringLiteral("&GUID=NO&IsEnd=NO"));
        QCOMPARE(UploadLastQuery(20001, 30001, 0, QStringLiteral("abc")),
                 QStringLiteral("LX=GXFKSendFile&FYID=20001&CKID=30001&FNHM=0&MainID=") + FileReqMainID() +
                     QStringLiteral("&QX=0&FLX=GXFILE&GUID=abc&IsEnd=YES&ZQID=0"));
        // With the same id in both places the file is for the user's own disk and goes as YUNCUN.
        // Two different ids, as above, give GXFILE.
        QVERIFY(UploadLastQuery(20001, 20001, 2, QStringLiteral("NO")).contains(QStringLiteral("&FLX=YUNCUN&")));
        // The remark is sent as UTF-8 bytes in lower-case hex, three for each Chinese character,
        // and its space becomes a plus sign.
        QCOMPARE(CopyToUserQuery(7, QStringLiteral("20002"), QStringLiteral("月报 v2")),
                 QStringLiteral("LX=CopySharFile&MID=7&UID=20002&FLX=YUNCUN&ACap=%e6%9c%88%e6%8a%a5+v2"));
        // An id from a picker that is no number goes as 0, never as text.
        QCOMPARE(CopyToGroupQuery(7, QStringLiteral("1&LX=DelGXFile")),
                 QStringLiteral("LX=CopySharFile&MID=7&UID=0&FLX=GXFILE"));
        QCOMPARE(CopyToOwnDiskQuery(7, 20002), QStringLiteral("LX=CopySharFile&MID=7&UID=20002&FLX=YUNCUN"));
        // A reply counts as success when it starts with 11, with or without more text. A single 1,
        // an empty reply and an error text are failures.
        QVERIFY(CopyReplyOk("11"));
        QVERIFY(CopyReplyOk("11 ok"));
        QVERIFY(!CopyReplyOk("1"));
        QVERIFY(!CopyReplyOk(""));
        QVERIFY(!CopyReplyOk("错误"));
    }

    void saveNames_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("报表.xlsx") << QStringLiteral("报表.xlsx");
        // Backslashes part folders here as slashes do, although Linux allows them in a file name.
        // What follows the last one is kept.
        QTest::newRow("windows path") << QStringLiteral("..\\..\\x.sh") << QStringLiteral("x.sh");
        QTest::newRow("unix path") << QStringLiteral("/etc/passwd") << QStringLiteral("passwd");
        // The last part is "..", which names a folder, so the fallback name is used as it is for
        // an empty text.
        QTest::newRow("dots") << QStringLiteral("a/..") << QStringLiteral("file");
        QTest::newRow("empty") << QString() << QStringLiteral("file");
        // Control characters are dropped and nothing is put in their place.
        QTest::newRow("control") << QStringLiteral("a\nb\tc.txt") << QStringLiteral("abc.txt");
    }
    void saveNames()
    {
        QFETCH(QString, stored);
        QTEST(SaveNameOf(stored), "name");
    }

    void freeNamesAndPrograms()
    {
        TempRoot root;
        const QString p = root.path() + QStringLiteral("/报表.xlsx");
        // The name is free as long as no such file exists, and comes back unchanged.
        QCOMPARE(FreeFileName(p), p);
        // The temporary QFile closes at the end of the statement and leaves an empty file, which
        // is enough to make the name taken.
        QFile(p).open(QIODevice::WriteOnly);
        // The number goes before the extension, so the file keeps its type. With (1) taken as
        // well, the next call below goes on to (2).
        QCOMPARE(FreeFileName(p), root.path() + QStringLiteral("/报表(1).xlsx"));
        QFile(root.path() + QStringLiteral("/报表(1).xlsx")).open(QIODevice::WriteOnly);
        QCOMPARE(FreeFileName(p), root.path() + QStringLiteral("/报表(2).xlsx"));
        QCOMPARE(FreeFileName(root.path() + QStringLiteral("/x")), root.path() + QStringLiteral("/x"));

        QVERIFY(!MayRunAsProgram(p));
        // Neither this file nor a.desktop exists, so the answer comes from the name alone.
        QVERIFY(MayRunAsProgram(root.path() + QStringLiteral("/x.sh")));
        QVERIFY(MayRunAsProgram(root.path() + QStringLiteral("/a.desktop")));
        // A harmless extension does not settle the matter: the text starts with #!, so the file
        // counts as a program.
        const QString script = root.path() + QStringLiteral("/notes.txt");
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nrm -rf ~\n");
        // Closing writes the buffered text out, so the check below can read it from the disk.
        f.close();
        QVERIFY(MayRunAsProgram(script));
    }

    void capacity_data()
    {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("permille");
        QTest::newRow("empty") << qint64(0) << "0.0K/2GB" << 0;
        // The smallest use already shows as 1 in 1000 of the bar, although the text still reads
        // 0.0K.
        QTest::newRow("one byte") << qint64(1) << "0.0K/2GB" << 1;
        // 10590617 bytes are 10.0999994 MB, shown rounded as 10.1. Of 2 GB they are 4.93 in 1000,
        // which gives 5.
        QTest::newRow("10.1M") << qint64(10590617) << "10.1M/2GB" << 5;
        QTest::newRow("1 GiB") << qint64(1) * 1024 * 1024 * 1024 << "1.0G/2GB" << 500;
        // Five GB are more than the disk holds. The text tells the real size, while the bar stops
        // at 1000.
        QTest::newRow("over 4 GiB, not cut") << qint64(5) * 1024 * 1024 * 1024 << "5.0G/2GB" << 1000;
    }

    void capacity()
    {
        QFETCH(qint64, used);
        QTEST(CapacityText(used), "text");
        QTEST(CapacityPermille(used), "permille");
        QCOMPARE(DiskUsedSql(20001), QStringLiteral("SELECT SUM(FSize) FROM MSGFile WHERE FLX='YUNCUN' AND DID=20001"));
    }

    void pickerItems()
    {
        QCOMPARE(IdOfItem(QStringLiteral("小李(20002)")), QStringLiteral("20002"));
        // The id is taken from the last pair of brackets, since a nickname may contain brackets
        // itself.
        QCOMPARE(IdOfItem(QStringLiteral("a(b)(20003)")), QStringLiteral("20003"));
        QCOMPARE(IdOfItem(QStringLiteral("无号")), QString());
        // A remark of 30 characters is shortened to 25 for display.
        QCOMPARE(ShownRemark(QString(30, u'x')).size(), 25);
    }
};

QUELBO_TEST_MAIN(TestCloudDisk)
#include "test_clouddisk.moc"
