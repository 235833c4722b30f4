// Business grid: line pricing, sums, rows and the line records written from the grid.
#include "inplaceedit.h"
#include "pubvarunit.h"
#include "qorexgrid.h"

#include "testmain.h"
#include <QTest>

namespace {
// These are ColIndex values and must follow the order of the names in setupDoc. They start at 1
// because 0 is the row number column HH.
enum { cID = 1, cSL, cYDJ, cZKB, cDJ, cJE, cMemo };

// A document line grid: HH, ZC_ID, SL, YDJ, ZKB, DJ, JE, SMEMO with the line calculation wired.
void setupDoc(TQorExGrid &g, bool discount)
{
    g.SetupColumns({"HH", "ZC_ID", "SL", "YDJ", "ZKB", "DJ", "JE", "SMEMO"},
                   {"行号", "代码", "数量", "单价", "折扣率(%)", "折后单价", "金额", "备注"},
                   {48, 98, 70, 69, 69, 67, 79, 50}, {1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0});
    g.SetRowCount(5);
    // A line counts as entered once this column has text. With it empty, CalcLine does not price
    // the row, as the "line not entered" case shows.
    g.CheckInputCol = cID;
    g.JSSL_Col = cSL;
    g.JSDJ_Col = cDJ;
    g.JSJE_Col = cJE;
    // Without a discount only SL, DJ and JE take part, and the YDJ and ZKB cells are left as they
    // are. With one, DJ follows from YDJ and ZKB before the amount is worked out.
    if (discount) {
        g.JSYDJ_Col = cYDJ;
        g.JSZKB_Col = cZKB;
    }
    // The types are set on the column records by name, after SetupColumns has created them.
    g.ColByName("SL")->SetDataTypePro(dpQuantity);
    g.ColByName("YDJ")->SetDataTypePro(dpPrice);
    g.ColByName("ZKB")->SetDataTypePro(dpDiscount);
    g.ColByName("DJ")->SetDataTypePro(dpPrice);
    g.ColByName("JE")->SetDataTypePro(dpCurrency);
}
} // namespace

// Most tests start from setupDoc on a fresh grid and talk to it directly. Those about drawing or
// clicking also give it a size, and show it where window behaviour matters.
class TestBgridQorExGrid : public QObject
{
    Q_OBJECT
private slots:
    void pricing_data()
    {
        // A row gives the five cells before, the column just typed into, and the five cells
        // expected after. The typed column matters because it decides which value is worked out
        // from the others.
        QTest::addColumn<bool>("discount");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("sl");
        QTest::addColumn<QString>("ydj");
        QTest::addColumn<QString>("zkb");
        QTest::addColumn<QString>("dj");
        QTest::addColumn<QString>("je");
        QTest::addColumn<int>("typed");
        // expected cells after the calculation
        QTest::addColumn<QString>("xSL");
        QTest::addColumn<QString>("xYDJ");
        QTest::addColumn<QString>("xZKB");
        QTest::addColumn<QString>("xDJ");
        QTest::addColumn<QString>("xJE");
        QTest::addColumn<bool>("refused");

        // 3 x 2.5 = 7.5; with the quantity typed, the amount is the result.
        QTest::newRow("simple qty x price") << false << "A"
                                            << "3"
                                            << ""
                                            << ""
                                            << "2.5"
                                            << "" << int(cSL) << "3"
                                            << ""
                                            << ""
                                            << "2.5"
                                            << "7.5" << false;
        // A typed amount is kept and the price follows from it: 10 / 4 = 2.5.
        QTest::newRow("simple amount gives price") << false << "A"
                                                   << "4"
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << "10" << int(cJE) << "4"
                                                   << ""
                                                   << ""
                                                   << "2.5"
                                                   << "10" << false;
        // The quantity is empty but the price is known, so the division goes the other way: 10 / 4
        // = 2.5 is the quantity.
        QTest::newRow("simple amount gives qty") << false << "A"
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << "4"
                                                 << "10" << int(cJE) << "2.5"
                                                 << ""
                                                 << ""
                                                 << "4"
                                                 << "10" << false;
        // Nothing to divide by, so the amount stands alone and neither quantity nor price is made
        // up.
        QTest::newRow("simple amount, both empty") << false << "A"
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << "10" << int(cJE) << ""
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << "10" << false;
        // 10 x 80 / 100 = 8 is the reduced price, then 2 x 8 = 16.
        QTest::newRow("rate 80 on 10") << true << "A"
                                       << "2"
                                       << "10"
                                       << "80"
                                       << ""
                                       << "" << int(cZKB) << "2"
                                       << "10"
                                       << "80"
                                       << "8"
                                       << "16" << false;
        QTest::newRow("base price typed") << true << "A"
                                          << "3"
                                          << "10"
                                          << "80"
                                          << ""
                                          << "" << int(cYDJ) << "3"
                                          << "10"
                                          << "80"
                                          << "8"
                                          << "24" << false;
        // Typing the reduced price works backwards to the base: 9 x 100 / 80 = 11.25. The rate
        // stays at 80.
        QTest::newRow("price typed gives base") << true << "A"
                                                << "1"
                                                << ""
                                                << "80"
                                                << "9"
                                                << "" << int(cDJ) << "1"
                                                << "11.25"
                                                << "80"
                                                << "9"
                                                << "9" << false;
        // An empty rate is filled in as 100, so the reduced price equals the base price: 10, and 2
        // x 10 = 20.
        QTest::newRow("blank rate is full price") << true << "A"
                                                  << "2"
                                                  << "10"
                                                  << ""
                                                  << ""
                                                  << "" << int(cSL) << "2"
                                                  << "10"
                                                  << "100"
                                                  << "10"
                                                  << "20" << false;
        // The rate cell is emptied because no earlier value was remembered for it. Price 7 and
        // amount 14 stay as they were, although they do not follow from the other cells, which
        // shows that the calculation stopped.
        QTest::newRow("rate 150 refused") << true << "A"
                                          << "2"
                                          << "10"
                                          << "150"
                                          << "7"
                                          << "14" << int(cZKB) << "2"
                                          << "10"
                                          << ""
                                          << "7"
                                          << "14" << true;
        // Here the quantity was typed, not the rate. The rate in the row is checked all the same,
        // since the price would be built on it.
        QTest::newRow("rate 0 refused") << true << "A"
                                        << "2"
                                        << "10"
                                        << "0"
                                        << "7"
                                        << "14" << int(cSL) << "2"
                                        << "10"
                                        << ""
                                        << "7"
                                        << "14" << true;
        QTest::newRow("rate 8.5 refused") << true << "A"
                                          << "2"
                                          << "10"
                                          << "8.5"
                                          << "7"
                                          << "14" << int(cYDJ) << "2"
                                          << "10"
                                          << ""
                                          << "7"
                                          << "14" << true;
        // A quantity of 0 is treated like an empty one: 20 / 5 = 4. YDJ and ZKB are not touched; 6
        // x 80 / 100 would be 4.8, not the 5 in DJ.
        QTest::newRow("amount, qty 0") << true << "A"
                                       << "0"
                                       << "6"
                                       << "80"
                                       << "5"
                                       << "20" << int(cJE) << "4"
                                       << "6"
                                       << "80"
                                       << "5"
                                       << "20" << false;
        // With no code in the row the typed price 9 is taken out again and no amount appears,
        // while the quantity stays.
        QTest::newRow("line not entered") << false << ""
                                          << "2"
                                          << ""
                                          << ""
                                          << "9"
                                          << "" << int(cDJ) << "2"
                                          << ""
                                          << ""
                                          << ""
                                          << "" << false;
    }
    void pricing()
    {
        QFETCH(bool, discount);
        TQorExGrid g;
        setupDoc(g, discount);
        // Not the first line, so a calculation that ignored CalcRow would leave this row as it was
        // filled.
        const int r = 2;
        QFETCH(QString, id);
        QFETCH(QString, sl);
        QFETCH(QString, ydj);
        QFETCH(QString, zkb);
        QFETCH(QString, dj);
        QFETCH(QString, je);
        QFETCH(int, typed);
        g.SetCellByIndex(cID, r, id);
        g.SetCellByIndex(cSL, r, sl);
        g.SetCellByIndex(cYDJ, r, ydj);
        g.SetCellByIndex(cZKB, r, zkb);
        g.SetCellByIndex(cDJ, r, dj);
        g.SetCellByIndex(cJE, r, je);
        // The handlers are attached after the cells are filled, so they count only what CalcLine
        // reports.
        int jeFired = 0, refusedCount = 0;
        g.OnJEChange = [&](QObject *) { ++jeFired; };
        g.OnRateRefused = [&](int, const QString &) { ++refusedCount; };
        // CalcLine works on the row in CalcRow, so it has to be set first.
        g.CalcRow = r;
        g.CalcLine(typed, true);
        QTEST(g.GetCell("SL", r), "xSL");
        QTEST(g.GetCell("YDJ", r), "xYDJ");
        QTEST(g.GetCell("ZKB", r), "xZKB");
        QTEST(g.GetCell("DJ", r), "xDJ");
        QTEST(g.GetCell("JE", r), "xJE");
        QFETCH(bool, refused);
        // The handler and LastTip must agree: both speak up on a refusal, and neither does
        // otherwise.
        QCOMPARE(refusedCount > 0, refused);
        QCOMPARE(g.LastTip.isEmpty(), !refused);
        // A refused rate has changed no amount, so the form must not be told to add up its totals
        // again.
        if (refused)
            QCOMPARE(jeFired, 0);
    }

    void refusedRateGetsOldValueBack()
    {
        TQorExGrid g;
        setupDoc(g, true);
        g.SetCellByIndex(cID, 1, "A");
        g.SetCellByIndex(cSL, 1, "1");
        g.SetCellByIndex(cYDJ, 1, "10");
        g.SetCellByIndex(cZKB, 1, "90");
        // the user watched the rate cell (90) and typed 101
        g.CalcColIndex = cZKB;
        g.CalcRow = 1;
        // CalcText holds what the cell contained before typing, and belongs to the column and row
        // set just above. The grid puts this text back when the new rate is refused.
        g.CalcText = "90";
        g.SetCellByIndex(cZKB, 1, "101");
        g.CalcLine(cZKB, true);
        QCOMPARE(g.GetCell("ZKB", 1), QString("90"));
        // Still empty: restoring 90 does not go on to compute 10 x 90 / 100 = 9.
        QCOMPARE(g.GetCell("DJ", 1), QString());
    }

    void noCalcWithoutRowOrColumn()
    {
        TQorExGrid g;
        setupDoc(g, false);
        int jjs = 0;
        g.OnColumnJJS = [&](QObject *, int, int) { ++jjs; };
        // Row 0 holds the captions and column 0 the row numbers, so either one means there is no
        // line to calculate. The callback must stay silent in both cases.
        g.CalcRow = 0;
        g.CalcLine(cSL, true);
        g.CalcRow = 1;
        g.CalcLine(0, true);
        QCOMPARE(jjs, 0);
    }

    void cellsByNameAndRows()
    {
        TQorExGrid g;
        setupDoc(g, false);
        g.SetCellFloat("SL", 1, 2.5);
        g.SetCellInt("JE", 1, 7);
        // Column names are matched without regard to case, and the number is stored as text
        // without padding zeros.
        QCOMPARE(g.GetCell("sl", 1), QString("2.5"));
        QCOMPARE(g.GetCellInt("JE", 1), 7);
        // An unknown column reads as 0 instead of failing, in the same way that the write below
        // does nothing.
        QCOMPARE(g.GetCellFloat("NOPE", 1), 0.0);
        g.SetCell("NOPE", 1, "x"); // no column: nothing happens
        g.SetCell("ZC_ID", 3, "B");
        g.SetCell("ZC_ID", 4, "b");
        // Cell texts, unlike column names, are compared with case, so the B in row 3 is passed
        // over.
        QCOMPARE(g.FindRow("ZC_ID", "b", 0), 4);
        // The last argument is the row after which the search begins. Starting from 3 leaves out
        // row 3 itself, the only one with B.
        QCOMPARE(g.FindRow("ZC_ID", "B", 3), -1);
        // Text in the row number column does not make row 2 count as filled. Rows 1, 3 and 4 do,
        // row 1 even without a code.
        g.SetCells(0, 2, "row number only");
        QCOMPARE(g.CountFilledRows(), 3);
        // 2.5 x 7 = 17.5, returned as text and not written to a cell.
        QCOMPARE(g.CellProduct("SL", "JE", 1), QString("17.5"));
    }

    // Set up again with several columns hidden (a form docked again after the shop options
    // changed): every name keeps its own index, so values go to the columns they name.
    void setupAgainKeepsNamesOnTheirIndexes()
    {
        // One grid is set up again and again on purpose: what an earlier layout left behind must
        // not shift the next one.
        TQorExGrid g;
        const QStringList names = {"HH", "ZC_ID", "SL", "YDJ", "ZKB", "DJ", "JE", "SMEMO"};
        const QStringList caps = {"行号", "代码", "数量", "单价", "折扣率(%)", "折后单价", "金额", "备注"};
        const std::vector<int> widths = {48, 98, 70, 69, 69, 67, 79, 50};
        // The first layout comes twice, to catch a change made by merely repeating the set-up.
        // Then other columns are hidden, and last all are shown.
        for (const std::vector<int> &visible :
             {std::vector<int>{1, 1, 1, 1, 0, 0, 1, 1}, std::vector<int>{1, 1, 1, 1, 0, 0, 1, 1},
              std::vector<int>{1, 0, 1, 1, 1, 0, 0, 1}, std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1}}) {
            g.SetupColumns(names, caps, widths, visible, {});
            // The index must be the place in the names list, hidden columns included, since
            // callers use fixed numbers such as cZKB.
            for (int i = 1; i < names.size(); ++i)
                QCOMPARE(g.ColIndexOfName(names[i]), i);
            g.SetRowCount(3);
            // ZKB and DJ are hidden in some of these layouts and must still take and return their
            // own values. If hidden columns moved the indexes, 190 would turn up under another
            // name.
            g.SetCellsByIndex(cZKB, 1, "100");
            g.SetCellsByIndex(cDJ, 1, "190");
            QCOMPARE(g.GetCell("ZKB", 1), QString("100"));
            QCOMPARE(g.GetCell("DJ", 1), QString("190"));
        }
    }

    void sums()
    {
        TQorExGrid g;
        setupDoc(g, false);
        g.SetCell("SL", 1, "2");
        g.SetCell("DJ", 1, "1.5");
        g.SetCell("SL", 2, "3");
        g.SetCell("DJ", 2, "4");
        // The first column receives the sum of the products over the rows: 2 x 1.5 + 3 x 4 = 15.
        // The second is only read.
        g.SetProductSums("DJ", "SL");
        QCOMPARE(g.ColByName("DJ")->ColSumValue, QString("15"));
        // The flag marks a footer value set by the program, as opposed to one added up from the
        // column.
        QVERIFY(g.ColByName("DJ")->FixColSumValue);
        g.SetFixedSum("JE", "99.5");
        QCOMPARE(g.ColByName("JE")->ColSumValue, QString("99.5"));
        // Setting a sum as text must not change the column's data type, on which its number checks
        // and format depend.
        QCOMPARE(g.ColByName("JE")->DataTypePro(), dpCurrency);
        g.ClearFixedSum("JE");
        QVERIFY(!g.ColByName("JE")->FixColSumValue);
        // With no quantity left in either row the footer is empty, not 0, even though DJ still
        // holds prices.
        g.SetCell("SL", 1, "");
        g.SetCell("SL", 2, "");
        g.SetProductSums("DJ", "SL");
        QCOMPARE(g.ColByName("DJ")->ColSumValue, QString());
    }

    void recXmlFromRows()
    {
        TQorExGrid g;
        setupDoc(g, true);
        g.SetCell("ZC_ID", 1, "A01");
        // Base price and rate are given, but DJ is left empty. Writing cells does not start the
        // calculation, so the record below shows 0 for DJ and not 8.
        g.SetCell("YDJ", 1, "10");
        g.SetCell("ZKB", 1, "80");
        g.SetCell("SMEMO", 1, "a<b & c");
        g.SetCell("SL", 2, "5"); // not entered: left out
        g.SetCell("ZC_ID", 3, "B02");
        g.SetCell("SL", 3, "2");
        g.SetCell("DJ", 3, "3");
        // An empty price or rate is written as 0, while an empty quantity or memo gives an empty
        // element. The memo holds a <, so it goes into a CDATA section with its & unchanged.
        const QString expected =
            "<REC><EDITFS>E</EDITFS><ZC_ID>A01</ZC_ID><SL></SL><YDJ>10</YDJ><ZKB>80</ZKB><DJ>0</DJ>"
            "<SMEMO><![CDATA[a<b & c]]></SMEMO></REC>"
            "<REC><EDITFS>E</EDITFS><ZC_ID>B02</ZC_ID><SL>2</SL><YDJ>0</YDJ><ZKB>0</ZKB><DJ>3</DJ>"
            "<SMEMO></SMEMO></REC>";
        // The list names the columns to leave out, in any case: je matches JE. True puts the
        // EDITFS element at the front of each record.
        QCOMPARE(GridRowsToRecXml(g, "je,HH", true), expected);
        // Nothing is left out by name now, yet HH does not come first, and without the flag there
        // is no EDITFS.
        QVERIFY(GridRowsToRecXml(g, "", false).startsWith("<REC><ZC_ID>A01</ZC_ID>"));
    }

    void pickListAndPaging()
    {
        TQorExGrid g;
        setupDoc(g, false);
        QString chosen;
        qint32 val = -1;
        g.SeleItemEvent = [&](QObject *, const QString &s, qint32 v) {
            chosen = s;
            val = v;
        };
        // An item may carry a number, which is handed to SeleItemEvent together with its text.
        g.ListAddObject("苹果", 7);
        g.ListAdd("梨");
        QCOMPARE(g.ListCount(), 2);
        g.ShowListBox();
        // Return picks the first item, as no arrow key was sent. The true result tells that the
        // grid has used the key itself.
        QVERIFY(g.KeyDown(Qt::Key_Return, Qt::NoModifier));
        QCOMPARE(chosen, QString("苹果"));
        QCOMPARE(val, 7);
        // Replaces the two items added before instead of joining them.
        g.SetListBoxItems("a,b,c");
        QCOMPARE(g.ListBoxItems(), QString("a,b,c"));
        g.ListClear();
        QCOMPARE(g.ListCount(), 0);

        int pages = 0;
        g.SetRow(1);
        // Paging hangs on the release of the key, not on the press. The event lives on the stack
        // and can be sent twice, because sendEvent does not take ownership.
        QKeyEvent down(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(&g, &down); // no callback yet: nothing
        g.ScrollToBottom = [&](QObject *) { ++pages; };
        g.resize(400, 600);
        // ScrollToBottom is called when Down is released on the last row, the point where a form
        // can load more.
        g.SetRow(g.RowCount() - 1);
        QApplication::sendEvent(&g, &down);
        QCOMPARE(pages, 1);
    }

    // What the business grid draws itself: reversed lines in red, "0" hidden, "√" for a checked
    // cell, and its one-pixel frame.
    void cellDrawing()
    {
        TQorExGrid g;
        setupDoc(g, false);
        g.resize(640, 160);
        g.HongChongFiledName = "SMEMO";
        // The same column marks reversed lines and draws checks, so a single "0" both turns row 1
        // red and leaves its check cell blank.
        g.ColByName("SMEMO")->SetControlType(ctCheck);
        g.SetCell("ZC_ID", 1, "RED LINE");
        g.SetCell("SMEMO", 1, "0"); // reversed
        g.SetCell("ZC_ID", 2, "PLAIN");
        g.SetCell("SMEMO", 2, "1"); // checked, drawn as √
        g.SetCell("SL", 3, "0");
        // Moves the current row away from the rows examined, so that its highlighting does not mix
        // with the counted pixels.
        g.SetRow(4);
        // grab() paints the widget without showing it, frame included. Widget coordinates are then
        // used as pixel positions, which holds at a device pixel ratio of 1.
        const QImage img = g.grab().toImage();
        auto count = [&](int c, int r, auto pred) {
            // CellRect is relative to the viewport, which lies inside the frame, so it is moved to
            // image coordinates. One pixel is taken off each side to keep the grid lines out of
            // the count.
            QRect rc = g.CellRect(c, r).translated(g.viewport()->pos()).adjusted(1, 1, -1, -1);
            int n = 0;
            for (int y = rc.top(); y <= rc.bottom(); ++y)
                for (int x = rc.left(); x <= rc.right(); ++x)
                    n += pred(QColor(img.pixel(x, y)));
            return n;
        };
        auto red = [](const QColor &c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; };
        // Pure red has a lightness of 127 and counts as ink too. That is why the plain row is
        // tested twice: no red, but some ink.
        auto ink = [](const QColor &c) { return c.lightness() < 160; };
        const int id = g.IndexOfColName("ZC_ID"), memo = g.IndexOfColName("SMEMO");
        // Only a low bound, as the exact number of text pixels depends on the font.
        QVERIFY(count(id, 1, red) > 5);
        QCOMPARE(count(id, 2, red), 0);
        QVERIFY(count(id, 2, ink) > 5);
        QCOMPARE(count(memo, 1, ink), 0); // "0" in a check column: nothing
        QVERIFY(count(memo, 2, ink) > 3); // √
        QCOMPARE(count(g.IndexOfColName("SL"), 3, ink), 0);
        // frame: sides in the fixed colour, top and bottom grey
        QCOMPARE(QColor(img.pixel(0, img.height() / 2)), g.FixedColor);
        QCOMPARE(QColor(img.pixel(img.width() / 2, 0)), QColor(0x80, 0x80, 0x80));
        QCOMPARE(QColor(img.pixel(img.width() / 2, img.height() - 1)), QColor(0x80, 0x80, 0x80));
    }

    // A money column cut by the right edge, and a row cut by the bottom, show the part of their
    // numbers that the whole cell has there: the number is clipped, never pushed against the edge
    // to read as another amount.
    void cutCellKeepsItsDigitsInPlace()
    {
        // Prepares a grid with the same content at a given viewport size, so that size is the only
        // difference between the two. It answers false if the window did not get that size, since
        // the comparison would then mean nothing.
        auto shown = [](TQorExGrid &g, QSize viewport) {
            setupDoc(g, false);
            g.SetCell("JE", 2, "123456.78");
            g.SetCell("JE", 3, "987654.3");
            // A scroll bar would take space from the viewport and cover the very edge where the
            // cells are to be cut.
            g.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            g.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            g.resize(viewport + QSize(2, 2)); // and the one-pixel frame
            g.show();
            return QTest::qWaitForWindowExposed(&g) && g.viewport()->size() == viewport;
        };
        TQorExGrid whole, cut;
        QVERIFY(shown(whole, QSize(700, 180)));
        const int col = whole.IndexOfColName("JE");
        const QRect cell = whole.CellRect(col, 2), below = whole.CellRect(col, 3);
        // The width given in setupDoc; it shows that the reference grid has the column at full
        // width.
        QCOMPARE(cell.width(), 79);
        // the column cut at its middle, row 3 at half its height
        QVERIFY(shown(cut, QSize(cell.left() + cell.width() / 2, below.top() + below.height() / 2)));
        // The cut grid must not have scrolled, or the same coordinates would point at different
        // parts of the cell.
        QCOMPARE(cut.CellRect(col, 2).left(), cell.left());
        // Both images get the same pixel format, so that raw pixel values can be compared.
        const QImage a = whole.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage b = cut.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int r = 2; r <= 3; ++r) {
            // Limits the check to the part of the cell that the smaller viewport still shows.
            const QRect rc = whole.CellRect(col, r) & b.rect();
            int ink = 0, moved = 0;
            for (int y = rc.top(); y <= rc.bottom(); ++y)
                for (int x = rc.left(); x <= rc.right(); ++x) {
                    ink += QColor(b.pixel(x, y)).lightness() < 160;
                    // One differing pixel is enough to fail: a number pushed left to fit the cut
                    // cell would put other digits at these places.
                    moved += a.pixel(x, y) != b.pixel(x, y);
                }
            QVERIFY2(moved == 0, qPrintable(QStringLiteral("row %1: %2 pixels moved").arg(r).arg(moved)));
            // Guards against passing with two equally blank cells.
            QVERIFY2(ink > 3, qPrintable(QStringLiteral("row %1: no digits left").arg(r))); // the left digits show
        }
    }

    void readOnlyKeepsEditFlags()
    {
        TQorExGrid g;
        setupDoc(g, false);
        // Locked by itself before the whole grid is, so the test can see whether this setting
        // survives.
        g.SetColEditReadOnly("SL", true);
        g.SetGridReadOnly(true);
        // The second call is deliberate. If it saved the flags again, it would remember all
        // columns as locked, and unlocking could not bring DJ back.
        g.SetGridReadOnly(true);
        QVERIFY(g.ColByName("DJ")->EditReadOnly);
        g.SetGridReadOnly(false);
        // Unlocking the grid gives each column its own earlier setting: SL stays locked, DJ can be
        // edited again.
        QVERIFY(g.ColByName("SL")->EditReadOnly);
        QVERIFY(!g.ColByName("DJ")->EditReadOnly);
    }

    // The simulated click lands on the named column of the current row and opens its editor as a
    // mouse click there would; the second click of a double click reaches the grid as one.
    void clickGridCellOpensTheEditor()
    {
        TQorExGrid g;
        setupDoc(g, true);
        g.InitOptions(false);
        g.resize(600, 200);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        // ClickGridCell takes only a column name, so the row has to be made current beforehand.
        g.FocusCell(cID, 2);
        int clicks = 0, doubles = 0;
        g.OnClick = [&](TCustomExGrid *) { ++clicks; };
        g.OnDblClick = [&](TCustomExGrid *) { ++doubles; };
        ClickGridCell(&g, QStringLiteral("YDJ"), false);
        QCOMPARE(g.Row(), 2);
        QCOMPARE(g.Col(), g.IndexOfColName("YDJ"));
        QVERIFY(g.InplaceEditor() && g.InplaceEditor()->isVisible());
        // The editor must lie over the clicked cell; being visible would not show that it had left
        // an earlier one.
        QVERIFY(g.CellRect(g.Col(), 2).contains(g.InplaceEditor()->geometry().center()));
        QCOMPARE(clicks, 1);
        QCOMPARE(doubles, 0);
        // A double click raises OnClick once and OnDblClick once, so the total goes from 1 to 2
        // and not to 3.
        ClickGridCell(&g, QStringLiteral("SL"), true);
        QCOMPARE(g.Col(), g.IndexOfColName("SL"));
        QCOMPARE(clicks, 2);
        QCOMPARE(doubles, 1);
        // An unknown column clicks nothing.
        ClickGridCell(&g, QStringLiteral("NOPE"), false);
        // Column and counter are as before, so the unknown name did not fall back to some other
        // cell.
        QCOMPARE(g.Col(), g.IndexOfColName("SL"));
        QCOMPARE(clicks, 2);
    }
};

QUELBO_TEST_MAIN(TestBgridQorExGrid)
#include "test_bgrid_qorexgrid.moc"
