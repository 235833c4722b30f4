// The page navigator: its arithmetic as a table, the widget's buttons and loads (a new count
// loads page 0 once), the tile rows, and the upload's picture sizes.
#include "albumlogic.h"
#include "anypageframe.h"
#include "testmain.h"

#include <QTest>
#include <QToolButton>

using Album::TPagerView;

// Checks the album's paging and layout rules first as plain functions, then through a live
// navigator frame. The table tests feed item counts, block numbers and box widths to the Album
// functions and compare whole results, with no widget involved. The widget test is one long
// sequence on a single frame: each step starts from the block and page the step before left, so
// its order matters. Its load handler only records page numbers, which makes both the page asked
// for and the number of loads checkable.
class TestAlbumPager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before pagerArithmetic, pairing them by the _data suffix; each column's
    // name and type must match a QFETCH there. Blocks and pages count from 0, so block 1 starts at
    // page 10 and its first button reads 11.
    void pagerArithmetic_data()
    {
        QTest::addColumn<qint64>("count"); // items
        QTest::addColumn<qint64>("block"); // -1: the first block after a new count
        QTest::addColumn<int>("buttons");
        QTest::addColumn<qint64>("firstPage");
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("prior");
        QTest::newRow("no photos") << qint64(0) << qint64(-1) << 0 << qint64(0) << false << false;
        QTest::newRow("9 photos: one page, no buttons") << qint64(9) << qint64(-1) << 0 << qint64(0) << false << false;
        QTest::newRow("10 photos: 2 buttons") << qint64(10) << qint64(-1) << 2 << qint64(0) << false << false;
        QTest::newRow("90 photos: 10 buttons") << qint64(90) << qint64(-1) << 10 << qint64(0) << false << false;
        QTest::newRow("101 photos: 1-10 and next") << qint64(101) << qint64(-1) << 10 << qint64(0) << true << false;
        QTest::newRow("101 photos, block 2: 11, 12") << qint64(101) << qint64(1) << 2 << qint64(10) << false << true;
        QTest::newRow("180 photos, block 2: full") << qint64(180) << qint64(1) << 10 << qint64(10) << false << true;
        QTest::newRow("181 photos, block 2: next") << qint64(181) << qint64(1) << 10 << qint64(10) << true << true;
        // 700000 items make 77778 pages, so the page count passes 16 bits too, not just the item
        // count.
        QTest::newRow("over 16 bits") << qint64(700000) << qint64(-1) << 10 << qint64(0) << true << false;
    }
    void pagerArithmetic()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, block);
        QFETCH(int, buttons);
        QFETCH(qint64, firstPage);
        QFETCH(bool, next);
        QFETCH(bool, prior);
        const qint64 pages = Album::PageCountOf(count);
        // Rounds up to nines: 101 items give 109 / 9 = 12 pages, hence two buttons in block 1.
        QCOMPARE(pages, (count + 8) / 9);
        const TPagerView v = block < 0 ? Album::FirstBlock(pages, 10) : Album::BlockView(block, pages, 10);
        QCOMPARE(v, (TPagerView{buttons, firstPage, next, prior}));
    }

    void tileRows_data()
    {
        QTest::addColumn<int>("boxWidth");
        QTest::addColumn<QList<int>>("rows"); // the row of tiles 1..9
        // Tiles 188 wide; 18 kept for the scroll bar.
        QTest::newRow("four a row") << 18 + 4 * 188 << QList<int>{1, 1, 1, 1, 2, 2, 2, 2, 3};
        QTest::newRow("five a row") << 18 + 5 * 188 << QList<int>{1, 1, 1, 1, 1, 2, 2, 2, 2};
        // No whole tile fits into 100, yet each row still takes one, so tile n lands in row n.
        QTest::newRow("narrower than a tile") << 100 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9};
    }
    void tileRows()
    {
        QFETCH(int, boxWidth);
        QFETCH(QList<int>, rows);
        const int per = Album::TilesPerRow(boxWidth, 188);
        for (int n = 1; n <= 9; ++n)
            QCOMPARE(Album::RowOfTile(n, per), rows[n - 1]);
    }

    void uploadSizes()
    {
        QCOMPARE(Album::LargeSize(QSize(1800, 1200)), QSize(900, 600));
        // Both sides shrink by one factor: the height sets it here, 1800 to 600, where 1800 x 1200
        // was halved.
        QCOMPARE(Album::LargeSize(QSize(1800, 1800)), QSize(600, 600));
        QCOMPARE(Album::LargeSize(QSize(640, 480)), QSize(640, 480)); // never made larger
        QCOMPARE(Album::ThumbRegion(QSize(1800, 1200)), QRect(0, 0, 1800, 1200));
        // A square keeps its full width and loses height to reach 3:2; the cut starts at row 169,
        // above the centred 300.
        QCOMPARE(Album::ThumbRegion(QSize(1800, 1800)), QRect(0, 169, 1800, 1200));
    }

    void navigatorWidget()
    {
        TAnyPageFrame f;
        QList<qint64> loads;
        f.SpeedPhotoEvent = [&loads](qint64 Page) { loads << Page; };
        // As a refresh sets it: count, then allowed, then page 0.
        f.SetPageCount(Album::PageCountOf(101));
        QVERIFY(loads.isEmpty());
        // Until this is set the count alone loads nothing, as the empty list above shows.
        f.CanRunReadEvent = true;
        f.SetNowPage(0);
        QCOMPARE(loads, QList<qint64>{0});
        QCOMPARE(f.Captions(), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
        // The frame is never shown, so isVisible would be false for both buttons; isHidden tells
        // them apart.
        QVERIFY(!f.SpeedPhotoNext->isHidden());
        QVERIFY(f.SpeedPhotoLast->isHidden());
        QVERIFY(f.SpeedPhoto[0]->font().bold());

        f.SpeedPhoto[3]->click();
        QCOMPARE(loads.last(), qint64(3));
        QVERIFY(f.SpeedPhoto[3]->font().bold() && !f.SpeedPhoto[0]->font().bold());

        // The next block: 11 and 12, its first page loads.
        f.SpeedPhotoNext->click();
        QCOMPARE(f.Captions(), (QStringList{"11", "12"}));
        QCOMPARE(loads.last(), qint64(10));
        QVERIFY(f.SpeedPhotoNext->isHidden());
        QVERIFY(!f.SpeedPhotoLast->isHidden());
        // Buttons are reused between blocks: index 1 now means page 10 + 1 = 11.
        f.SpeedPhoto[1]->click();
        QCOMPARE(loads.last(), qint64(11));
        QCOMPARE(f.NowPage(), qint64(11));
        f.SpeedPhotoLast->click();
        QCOMPARE(f.Captions().first(), QStringLiteral("1"));
        QCOMPARE(loads.last(), qint64(0));

        // Block 2 again, then a refresh: 1..10 and page 0, loaded once.
        f.SpeedPhotoNext->click();
        // Forgets the load of page 10 that the click just caused, so only the refresh is counted.
        loads.clear();
        f.SetPageCount(Album::PageCountOf(101));
        f.CanRunReadEvent = true;
        f.SetNowPage(0);
        QCOMPARE(loads, QList<qint64>{0});
        QCOMPARE(f.Captions().size(), 10);
        QCOMPARE(f.Block, qint64(0));

        // One page: no buttons, the page still loads.
        loads.clear();
        f.SetPageCount(1);
        f.SetNowPage(0);
        QCOMPARE(f.Captions(), QStringList());
        QVERIFY(f.SpeedPhotoNext->isHidden());
        QCOMPARE(loads, QList<qint64>{0});

        // Fewer pages a block.
        f.SetPageLen(3);
        f.SetPageCount(5);
        QCOMPARE(f.Captions(), (QStringList{"1", "2", "3"}));
        // The next button closes up behind the third button instead of staying where ten would
        // end.
        QCOMPARE(f.SpeedPhotoNext->x(), f.SpeedPhoto[2]->x() + 23);
        f.SpeedPhotoNext->click();
        QCOMPARE(f.Captions(), (QStringList{"4", "5"}));
    }
};

QUELBO_TEST_MAIN(TestAlbumPager)
#include "test_albumpager.moc"
