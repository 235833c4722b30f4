// Cell storage, row insertion and removal, column arrangement and row moves.
#include "stringexgrid.h"

#include <QTest>
#include "testmain.h"

namespace {
// Fills column 1 with "r<row>" and gives each row an object of its own.
void fillRows(TStringExGrid &g, std::vector<std::unique_ptr<QObject>> &objs)
{
    // Starts at 1 because row 0 is the header, where writing would set captions. Text goes into
    // column 1 and the object into column 2, so the grid needs at least three columns and its
    // final row count before this is called.
    for (int r = 1; r < g.RowCount(); ++r) {
        g.SetCells(1, r, QStringLiteral("r%1").arg(r));
        objs.push_back(std::make_unique<QObject>());
        objs.back()->setObjectName(QStringLiteral("o%1").arg(r));
        // The vector owns the object and the grid gets a plain pointer to it, so objs has to live
        // as long as the test reads objects through the grid.
        g.SetObjects(2, r, objs.back().get());
    }
}
// A cell without an object gives an empty name, so a row that lost its object shows up as a failed
// comparison and not as a null access.
QString objName(TStringExGrid &g, int c, int r)
{
    QObject *o = g.Objects(c, r);
    return o ? o->objectName() : QString();
}
} // namespace

// Every slot builds its own grid and never shows it, so the tests share no state and can run
// singly or in any order.
class TestStringExGrid : public QObject
{
    Q_OBJECT
private slots:
    void sparseCells()
    {
        TStringExGrid g;
        g.SetColCount(5);
        g.SetRowCount(6);
        // A cell never written reads as an empty string.
        QCOMPARE(g.Cells(3, 4), QString());
        g.SetCells(3, 4, QStringLiteral("x"));
        // Column 1 is written after column 3 of the same row, and later its five letters shrink to
        // two. The neighbour's "x" has to survive both changes.
        g.SetCells(1, 4, QStringLiteral("héllo"));
        QCOMPARE(g.Cells(3, 4), QStringLiteral("x"));
        QCOMPARE(g.Cells(1, 4), QStringLiteral("héllo"));
        g.SetCells(1, 4, QStringLiteral("hi"));
        QCOMPARE(g.Cells(3, 4), QStringLiteral("x"));
        g.SetCells(3, 4, QString());
        g.SetCells(1, 4, QString());
        QVERIFY(!g.Store().rowExists(4)); // an emptied row takes no storage
        // Row 0 is the header: the lower caption, and writing sets the caption.
        g.SetCells(2, 0, QStringLiteral("数量|本次发货"));
        QCOMPARE(g.Column(2)->Caption1(), QStringLiteral("数量"));
        QCOMPARE(g.Cells(2, 0), QStringLiteral("本次发货"));
        // A negative column must throw; it is neither ignored nor stored.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, g.SetCells(-1, 2, QStringLiteral("a")));
    }

    void byNameAndIndex()
    {
        TStringExGrid g;
        g.SetColCount(4);
        g.Column(2)->ColName = QStringLiteral("SL");
        // The column is named "SL" and addressed as "sl": lookup by name ignores case.
        g.SetCellsByName(QStringLiteral("sl"), 1, QStringLiteral("5"));
        QCOMPARE(g.CellsByIndex(2, 1), QStringLiteral("5"));
        // The column now stands at position 1, yet CellsByIndex still finds it under 2. That index
        // belongs to the column and stays the same when it moves, while IndexOfColName gives the
        // present position.
        g.MoveColumn(2, 1);
        QCOMPARE(g.CellsByIndex(2, 1), QStringLiteral("5"));
        QCOMPARE(g.CellsByName(QStringLiteral("SL"), 1), QStringLiteral("5"));
        QCOMPARE(g.IndexOfColName(QStringLiteral("SL")), 1);
    }

    void insertRowKeepsObjects()
    {
        TStringExGrid g;
        g.SetColCount(3);
        g.SetRowCount(5);
        std::vector<std::unique_ptr<QObject>> objs;
        fillRows(g, objs);
        // The new blank row takes place 2 and becomes the current one. Old rows 2 to 4 move down
        // by one with their objects, so o4 ends in row 5.
        QVERIFY(g.InsertRow(2));
        QCOMPARE(g.RowCount(), 6);
        QCOMPARE(g.Row(), 2);
        QCOMPARE(g.Cells(1, 2), QString());
        QCOMPARE(g.Objects(2, 2), nullptr);
        QCOMPARE(g.Cells(1, 3), QStringLiteral("r2"));
        QCOMPARE(objName(g, 2, 3), QStringLiteral("o2"));
        QCOMPARE(objName(g, 2, 5), QStringLiteral("o4"));
        QVERIFY(g.InsertRow(0)); // appends
        QCOMPARE(g.RowCount(), 7);
        QCOMPARE(g.Row(), 6);
        // The handler can veto through its reference argument; InsertRow then returns false and
        // the count stays at 7.
        g.OnRowAdding = [](int, bool &can) { can = false; };
        QVERIFY(!g.InsertRow(1));
        QCOMPARE(g.RowCount(), 7);
    }

    void removeRowKeepsObjectsAndColours()
    {
        TStringExGrid g;
        g.SetColCount(3);
        g.SetRowCount(5);
        std::vector<std::unique_ptr<QObject>> objs;
        fillRows(g, objs);
        g.SetRowColor(3, Qt::yellow);
        // The result is the number of rows taken out. Old row 3 moves up to 2 with its text,
        // object and yellow colour, and row 3 must then show the grid's own colour, with no yellow
        // left behind.
        QCOMPARE(g.RemoveRow(2), 1);
        QCOMPARE(g.RowCount(), 4);
        QCOMPARE(g.Cells(1, 2), QStringLiteral("r3"));
        QCOMPARE(objName(g, 2, 2), QStringLiteral("o3"));
        QCOMPARE(objName(g, 2, 3), QStringLiteral("o4"));
        QCOMPARE(g.RowColor(2), QColor(Qt::yellow));
        QCOMPARE(g.RowColor(3), g.Color);
        // Row 9 lies beyond the four rows left, so nothing is removed and the result is 0.
        QCOMPARE(g.RemoveRow(9), 0);
        // A grid of two rows only clears.
        TStringExGrid s;
        s.SetRowCount(2);
        s.SetCells(1, 1, QStringLiteral("x"));
        // The result is 0 because the row itself stays; just its contents go.
        QCOMPARE(s.RemoveRow(1), 0);
        QCOMPARE(s.RowCount(), 2);
        QVERIFY(s.IsRowEmpty(1));
    }

    void linkedGridFollowsRows()
    {
        TStringExGrid g;
        g.SetColCount(3);
        g.SetRowCount(4);
        g.SetCreateLinkGrid(true);
        QCOMPARE(g.LinkGrid()->ColCount(), 10);
        // The linked grid's rows are marked by their number, so the label L1 shows where its first
        // row went: down to 2 after the insertion, and back to 1 after the removal.
        for (int r = 1; r < 4; ++r)
            g.LinkGrid()->SetCells(0, r, QStringLiteral("L%1").arg(r));
        g.InsertRow(1);
        QCOMPARE(g.LinkGrid()->RowCount(), 5);
        QCOMPARE(g.LinkGrid()->Cells(0, 2), QStringLiteral("L1"));
        g.RemoveRow(1);
        QCOMPARE(g.LinkGrid()->Cells(0, 1), QStringLiteral("L1"));
    }

    void rowMove()
    {
        TStringExGrid g;
        g.SetColCount(3);
        g.SetRowCount(6);
        std::vector<std::unique_ptr<QObject>> objs;
        fillRows(g, objs);
        // Both start at -1, which is no row, so the checks below can pass only if the handler was
        // called.
        int from = -1, to = -1;
        g.OnRowMoved = [&](TCustomExGrid *, int f, int t) {
            from = f;
            to = t;
        };
        g.FocusCell(1, 1);
        // Row 1 goes to place 4 and the rows between close up, so r2 becomes the first data row.
        // The object in column 2 travels with the text.
        g.MoveRow(1, 4);
        QCOMPARE(from, 1);
        QCOMPARE(to, 4);
        QCOMPARE(g.Cells(1, 4), QStringLiteral("r1"));
        QCOMPARE(objName(g, 2, 4), QStringLiteral("o1"));
        QCOMPARE(g.Cells(1, 1), QStringLiteral("r2"));
        QCOMPARE(g.Row(), 4); // the current cell follows its row
    }

    void hiddenColumnComesBack()
    {
        TStringExGrid g;
        g.SetColCount(6);
        for (int c = 0; c < 6; ++c) {
            g.Column(c)->ColName = QStringLiteral("C%1").arg(c);
            g.SetCells(c, 1, QStringLiteral("v%1").arg(c));
        }
        // Hiding moves C2 to the last position with width -1, and the columns after it slide left:
        // position 2 now shows C3's "v3".
        g.HideColumnByName(QStringLiteral("C2"));
        QCOMPARE(g.IndexOfColName(QStringLiteral("C2")), 5);
        QCOMPARE(g.ColWidths(5), -1);
        QCOMPARE(g.Column(5)->Width, -1);
        QCOMPARE(g.Cells(2, 1), QStringLiteral("v3"));
        g.HideColumnByName(QStringLiteral("C4"));
        // C2 returns to position 2, where it stood before, although C4 was hidden in between.
        g.ShowColumnByName(QStringLiteral("C2"));
        QCOMPARE(g.IndexOfColName(QStringLiteral("C2")), 2);
        QVERIFY(g.ColWidths(2) > 0);
        QCOMPARE(g.CellsByName(QStringLiteral("C2"), 1), QStringLiteral("v2"));
        QCOMPARE(g.IndexOfColName(QStringLiteral("C4")), 5); // still hidden at the end
        // A fixed column or an already hidden one is left alone.
        g.HideColumn(0);
        // The fixed column keeps its width of 64, so the call had no effect.
        QCOMPARE(g.ColWidths(0), 64);
        g.HideColumn(5);
        QCOMPARE(g.IndexOfColName(QStringLiteral("C4")), 5);
    }

    void twoLevelRegroup()
    {
        TStringExGrid g;
        g.SetColCount(6);
        const QStringList caps = {"", "名称", "数量|已发货", "数量|未发货", "数量|本次发货", "备注"};
        for (int c = 0; c < 6; ++c)
            g.Column(c)->SetCaption(caps[c]);
        // Dragging the middle one two places left brings its siblings along.
        g.MoveColumn(3, 1);
        // The dragged column leads its group at the target position 1, the siblings follow in
        // their former order, and the single column that stood there is pushed behind the group to
        // 4.
        QStringList order;
        for (int c = 0; c < 6; ++c)
            order << g.Column(c)->Caption();
        QCOMPARE(order, QStringList({"", "数量|未发货", "数量|已发货", "数量|本次发货", "名称", "备注"}));
        // A visible column dragged past the visible ones stops before the hidden ones.
        g.HideColumn(5);
        // Position 5 holds the hidden column, so 4 is already the last visible place and the
        // column stays there.
        g.MoveColumn(4, 5);
        QCOMPARE(g.Column(4)->Caption(), QStringLiteral("名称"));
    }

    void addColumnAndLockedBlock()
    {
        TStringExGrid g;
        g.SetColCount(6);
        g.AddColumn(QStringLiteral("NEW"), 1);
        QCOMPARE(g.ColCount(), 7);
        QCOMPARE(g.IndexOfColName(QStringLiteral("NEW")), 1);
        // The new column stands at position 1 but gets index 6, the column count before the call,
        // so it does not take over the index of an existing column.
        QCOMPARE(g.Column(1)->ColIndex, 6);
        g.SetLockedColumns(2);
        QCOMPARE(g.LockedColumns(), 2);
        // The names are read before scrolling, because scrolling a grid with a locked block
        // rearranges the columns themselves.
        const QString a = g.Column(1)->ColName, b = g.Column(2)->ColName, next = g.Column(3)->ColName;
        // With columns a and b locked, scrolling by one puts the column after the block in front
        // of it: a, b, next becomes next, a, b. Scrolling back restores the order.
        g.SetLeftCol(2);
        QCOMPARE(g.Column(2)->ColName, a); // the locked block moved along with the first column
        QCOMPARE(g.Column(3)->ColName, b);
        QCOMPARE(g.Column(1)->ColName, next);
        g.SetLeftCol(1);
        QCOMPARE(g.Column(1)->ColName, a);
        QCOMPARE(g.Column(3)->ColName, next);
        g.HideColumn(1); // inside the block: refused
        QVERIFY(g.ColWidths(1) > 0);
        // The first locked column becomes a fixed one, so the fixed count rises from 1 to 2 and
        // the locked count falls from 2 to 1.
        g.FixColumn(1);
        QCOMPARE(g.FixedCols(), 2);
        QCOMPARE(g.LockedColumns(), 1);
    }

    void cellNumberAndFind()
    {
        TStringExGrid g;
        g.SetColCount(3);
        g.Column(1)->ColName = QStringLiteral("SL");
        g.Column(1)->SetDataTypePro(dpQuantity);
        g.SetCells(1, 2, QStringLiteral("1 234.5"));
        double v = -1;
        // The space inside "1 234.5" is skipped when the text is read as a number.
        QVERIFY(g.GetCellNumber(2, QStringLiteral("SL"), v));
        QCOMPARE(v, 1234.5);
        QVERIFY(!g.GetCellNumber(2, QStringLiteral("NONE"), v));
        // An unknown column name returns false and also sets the output to 0, so the earlier
        // 1234.5 does not linger.
        QCOMPARE(v, 0.0);
        // RowCount() is one past the last row, the first row number that must be refused.
        QVERIFY(!g.GetCellNumber(g.RowCount(), QStringLiteral("SL"), v));
        // The search compares the text as stored, space included, and gives -1 when no row
        // matches.
        QCOMPARE(g.FindRowByText(1, QStringLiteral("1 234.5")), 2);
        QCOMPARE(g.FindRowByText(1, QStringLiteral("x")), -1);
    }

    void initColumns()
    {
        TStringExGrid g;
        // The lists may be shorter than the column count: three captions and two widths serve four
        // columns here. The 0 in the fourth list hides B, and the 1 in the sixth makes C
        // read-only.
        g.InitColumns(4, {"", "A", "B", "C"}, {"", "甲", "乙|丙"}, {0, 80}, {1, 1, 0, 1}, {}, {0, 0, 0, 1}, {});
        QCOMPARE(g.ColCount(), 4);
        QCOMPARE(g.Column(1)->Caption(), QStringLiteral("甲"));
        QCOMPARE(g.ColWidths(1), 80);
        QCOMPARE(g.IndexOfColName(QStringLiteral("B")), 3); // hidden, moved to the end
        QVERIFY(g.ColumnByName(QStringLiteral("C"))->ReadOnly());
    }
};

// The test class is declared in this source file, so the moc output has to be included below for
// its meta-object to be built.
QUELBO_TEST_MAIN(TestStringExGrid)
#include "test_stringexgrid.moc"
