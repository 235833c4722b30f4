/*
 * Checks the photo wall as plain data: rows are loaded into numbered positions, edited, and turned
 * into the text lists that a save would post. A position counts from 1, while XH is the number the
 * server last knew for a photo, and the lists are the difference between the two. The usual order
 * is LoadRows, then EditMode, then adding or deleting, and at the end MarkSaved or AdoptIfSaved,
 * which make the pending state the saved one. Layout and tiles depend on the photo count and on
 * EditMode, because editing adds one tile while the wall has room.
 */
#include "spacewall.h"
#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>

// The photo wall without a widget: layout per count, tiles of a page, add/delete, the post's lists.
class TestSpaceWall : public QObject
{
    Q_OBJECT

    static QList<TWallRow> rows(int n, qint64 firstID = 100)
    {
        QList<TWallRow> r;
        // Starts at 1 so that XH equals the position: rows(5) gives the IDs 101 to 105 with XH 1
        // to 5, a wall without pending changes.
        for (int i = 1; i <= n; ++i)
            r << TWallRow{firstID + i, i};
        return r;
    }

private slots:
    void layoutAndTiles_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("pageBar");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("addPosition"); // 0: none
        QTest::newRow("empty") << 0 << false << 0 << false << 0 << 0;
        QTest::newRow("empty editing") << 0 << true << 84 << false << 0 << 1;
        QTest::newRow("4") << 4 << false << 84 << false << 0 << 0;
        // A line holds four tiles, so the add tile after four photos opens the second line and the
        // height goes from 84 to 173.
        QTest::newRow("4 editing") << 4 << true << 173 << false << 0 << 5;
        QTest::newRow("8") << 8 << false << 173 << false << 0 << 0;
        // A page holds eight tiles. The add tile is the ninth, so the page bar appears with two
        // buttons although the photos alone would fit on one page.
        QTest::newRow("8 editing") << 8 << true << 201 << true << 2 << 9;
        QTest::newRow("20") << 20 << false << 201 << true << 3 << 0;
        QTest::newRow("20 editing") << 20 << true << 201 << true << 3 << 21;
        QTest::newRow("40") << 40 << false << 201 << true << 5 << 0;
        // The wall is full at 40: no add tile, and 40 / 8 leaves five pages as without editing.
        QTest::newRow("40 editing") << 40 << true << 201 << true << 5 << 0;
    }
    void layoutAndTiles()
    {
        QFETCH(int, count);
        QFETCH(bool, edit);
        TSpaceWall w;
        w.LoadRows(rows(count));
        // Set before SetPhotoCount, whose result already has to include the add tile.
        w.EditMode = edit;
        const TSpaceWall::TLayout l = w.SetPhotoCount(w.PhotoCount());
        QTEST(l.PanelHeight, "height");
        QTEST(l.PageBarVisible, "pageBar");
        QTEST(l.PageButtons, "buttons");
        QTEST(w.AddTilePosition(), "addPosition");
        // Over all pages: the add tile appears once, exactly at its position; marks only in edit mode.
        int addSeen = 0;
        // Goes through pages beyond the used ones as well; their positions must come back as
        // Empty, not as a second add tile.
        for (int page = 0; page < TSpaceWall::MaxPages; ++page) {
            w.CurPage = page;
            for (const TSpaceWall::TTile &t : w.PageTiles()) {
                if (t.Position <= count) {
                    QCOMPARE(t.Kind, TSpaceWall::TTileKind::Photo);
                    QCOMPARE(t.DeleteMark, edit);
                } else if (t.Kind == TSpaceWall::TTileKind::AddTile) {
                    ++addSeen;
                    QCOMPARE(t.Position, w.AddTilePosition());
                    QVERIFY(!t.DeleteMark);
                } else {
                    QCOMPARE(t.Kind, TSpaceWall::TTileKind::Empty);
                }
            }
        }
        QCOMPARE(addSeen, w.AddTilePosition() ? 1 : 0);
    }

    void eightEditingAddTileOpensPageTwo()
    {
        TSpaceWall w;
        w.LoadRows(rows(8));
        w.EditMode = true;
        w.SetPhotoCount(8);
        w.CurPage = 1;
        const auto tiles = w.PageTiles();
        QCOMPARE(tiles[0].Kind, TSpaceWall::TTileKind::AddTile);
        QCOMPARE(tiles[0].Position, 9);
        // CurPage counts from 0 and the tile from 1: 1 * 8 + 1 = 9.
        QCOMPARE(w.TilePosition(1), 9);
    }

    // Rows take positions in reply order and keep their XH; a gap heals through ReXH.
    void rowsKeepTheirXH()
    {
        TSpaceWall w;
        w.LoadRows({{11, 1}, {12, 3}, {13, 4}});
        QCOMPARE(w.PhotoCount(), 3);
        QCOMPARE(w.Slot(2).ID, 12);
        QCOMPARE(w.Slot(2).XH, 3);
        QCOMPARE(w.Slot(2).State, 1);
        // Each pair is the old XH and the new position: ID 12 goes from 3 to 2, ID 13 from 4 to 3.
        QCOMPARE(w.ReXHText(), QStringLiteral("3-2,4-3"));
        // The gap alone counts as a change, without any edit by the user.
        QVERIFY(w.HasChanges());
        // More than 40 rows: only 40 are placed.
        w.LoadRows(rows(45));
        QCOMPARE(w.PhotoCount(), 40);
        // Loading replaces the earlier wall together with its pending renumbering, and the five
        // rows left out do not count as a change.
        QVERIFY(!w.HasChanges());
    }

    void deleteThreeOfFiveAndAddCrop()
    {
        TSpaceWall w;
        w.LoadRows(rows(5));
        QVERIFY(!w.AddCropped(QStringLiteral("a"), QStringLiteral("b"))); // not editing
        w.EditMode = true;
        QVERIFY(w.DeleteAt(3));
        QCOMPARE(w.PhotoCount(), 4);
        // The later photos move up: 104 takes position 3 and 105 position 4, which leaves 5 empty
        // with State 0.
        QCOMPARE(w.Slot(3).ID, 104);
        QCOMPARE(w.Slot(5).State, 0);
        QVERIFY(w.AddCropped(QStringLiteral("/t/max"), QStringLiteral("/t/min")));
        QCOMPARE(w.PhotoCount(), 5);
        // State 2 is a photo not yet saved. It has XH 0 because the server has not numbered it.
        QCOMPARE(w.Slot(5).State, 2);
        QCOMPARE(w.Slot(5).XH, 0);
        // The deletion names the old XH, the addition the new position. Photos 1 and 2 kept their
        // places and so are missing from the renumbering.
        QCOMPARE(w.DelXHText(), QStringLiteral("3"));
        QCOMPARE(w.ReXHText(), QStringLiteral("4-3,5-4"));
        QCOMPARE(w.AddXHText(), QStringLiteral("5"));
        const auto photos = w.NewPhotos();
        QCOMPARE(photos.size(), 1);
        QCOMPARE(photos[0].Position, 5);
        QCOMPARE(photos[0].MaxFile, QStringLiteral("/t/max"));
        w.MarkSaved();
        QVERIFY(!w.HasChanges());
        QCOMPARE(w.Slot(5).State, 1);
        // Saving takes the position over as XH: photo 105 had 5 and now has 4, so the next edit
        // starts from the new numbers.
        QCOMPARE(w.Slot(4).XH, 4);
    }

    void deletingANewPhotoPostsNoDelXH()
    {
        TSpaceWall w;
        w.LoadRows(rows(2));
        w.EditMode = true;
        w.AddCropped(QStringLiteral("x"), QStringLiteral("y"));
        w.AddCropped(QStringLiteral("x2"), QStringLiteral("y2"));
        QVERIFY(w.DeleteAt(3));
        // The server never had this photo, so there is nothing to delete there. The second crop
        // moves from 4 to 3 and is posted under that number.
        QCOMPARE(w.DelXHText(), QString());
        QCOMPARE(w.AddXHText(), QStringLiteral("3"));
        QCOMPARE(w.Slot(3).MaxFile, QStringLiteral("x2"));
        QVERIFY(!w.DeleteAt(4)); // empty position
        QVERIFY(!w.DeleteAt(0));
    }

    void fullWallDropsACrop()
    {
        TSpaceWall w;
        w.LoadRows(rows(40));
        w.EditMode = true;
        QVERIFY(!w.AddCropped(QStringLiteral("a"), QStringLiteral("b")));
        QCOMPARE(w.PhotoCount(), 40);
        // A refused crop must leave no trace, or closing the wall would look like unsaved work.
        QVERIFY(!w.HasChanges());
    }

    void missingFile()
    {
        QTemporaryDir dir;
        const QString big = dir.filePath(QStringLiteral("big.jpg")), small = dir.filePath(QStringLiteral("small.jpg"));
        // Empty files are enough, since only their existence matters here.
        for (const QString &f : {big, small}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        TSpaceWall w;
        w.EditMode = true;
        w.AddCropped(big, small);
        QCOMPARE(w.MissingFile(), QString());
        QFile::remove(small);
        QCOMPARE(w.MissingFile(), small);
    }

    // A lost reply: the server already holds the pending result; a wall still as before does not match.
    void adoptIfSaved()
    {
        TSpaceWall w;
        w.LoadRows(rows(5));
        w.EditMode = true;
        w.DeleteAt(3);
        w.AddCropped(QStringLiteral("m"), QStringLiteral("n"));
        // A refusal has to keep the pending edits, because the later calls are compared with the
        // same state.
        QVERIFY(!w.AdoptIfSaved(rows(5))); // unchanged server wall: photo 103 still there
        QVERIFY(w.HasChanges());
        QVERIFY(!w.AdoptIfSaved({{101, 1}, {102, 2}, {104, 3}, {105, 4}}));           // one short
        // The count is right, but the row in the new photo's place has the ID of the deleted one,
        // so it cannot be the upload.
        QVERIFY(!w.AdoptIfSaved({{101, 1}, {102, 2}, {104, 3}, {105, 4}, {103, 5}})); // the deleted one
        // The four kept IDs stand in their new places and 200 is unknown to the wall, so it is
        // taken as the ID of the new photo.
        QVERIFY(w.AdoptIfSaved({{101, 1}, {102, 2}, {104, 3}, {105, 4}, {200, 5}}));
        QVERIFY(!w.HasChanges());
        QCOMPARE(w.Slot(5).ID, 200);
        QCOMPARE(w.Slot(5).State, 1);
        QCOMPARE(w.Slot(5).MaxFile, QStringLiteral("m")); // the local file stays in use
    }
};

QUELBO_TEST_MAIN_GUILESS(TestSpaceWall)
#include "test_spacewall.moc"
