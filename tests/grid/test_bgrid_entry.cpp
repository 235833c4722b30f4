// One rule for every document line grid, seen through the mouse and the keys: a click on another
// cell ends the typing in the cell it was typed into and computes the line and the totals at once;
// Enter and Tab do the same and move on in the grid's column order; a proposed value is selected;
// a typed number that does not fit its column is refused beside the cell and not taken.
#include "inplaceedit.h"
#include "pubfunutil.h"
#include "qorexgrid.h"
#include "testsupport.h"

#include "testmain.h"
#include <QTest>

namespace {
// A goods line: code, quantity, base price, rate, price, amount, memo (ColIndex 1..7).
struct Lines {
    TQorExGrid grid;
    int totals = 0; // OnJEChange calls: the form's totals
    // Builds the state each data row starts from: a shown, focused grid whose row 1 holds one
    // priced item. Discount decides which columns are visible and which ones the line calculation
    // reads, so both variants run through the same click and key helpers.
    explicit Lines(bool Discount)
    {
        // Names, captions, widths and visible flags are parallel lists, matched by position. ZKB
        // and DJ are hidden without a discount but keep ColIndex 4 and 5, so the numbers assigned
        // below hold in both variants.
        grid.SetupColumns({"HH", "ZC_ID", "SL", "YDJ", "ZKB", "DJ", "JE", "BZ"},
                          {"行号", "代码", "数量", "单价", "折扣率", "折后单价", "金额", "备注"},
                          {40, 100, 70, 70, 60, 70, 80, 100}, {1, 1, 1, 1, Discount ? 1 : 0, Discount ? 1 : 0, 1, 1},
                          {});
        grid.CheckInputCol = 1;
        grid.JSSL_Col = 2;
        // Without a discount the typed price YDJ (3) is itself multiplied by the quantity, and 0
        // leaves base price and rate out of the calculation. With one, YDJ is the base, ZKB the
        // rate and DJ (5) the resulting price.
        grid.JSDJ_Col = Discount ? 5 : 3;
        grid.JSYDJ_Col = Discount ? 3 : 0;
        grid.JSZKB_Col = Discount ? 4 : 0;
        grid.JSJE_Col = 6;
        // The data type decides which typed numbers a column takes. SL gets the currency type
        // here, which is why the refused rows expect the limit 9999999999999.99 for a quantity
        // too.
        grid.ColByName("SL")->SetDataTypePro(dpCurrency);
        grid.ColByName("JE")->SetDataTypePro(dpCurrency);
        for (const char *n : {"YDJ", "ZKB", "DJ"})
            grid.ColByName(n)->SetDataTypePro(dpPrice);
        grid.ColByName("JE")->ColSumFooter = true;
        grid.SetRowCount(6);
        grid.InitOptions(false);
        grid.OnJEChange = [this](QObject *) { ++totals; };
        grid.resize(800, 300);
        grid.show();
        grid.activateWindow();
        grid.setFocus();
        // type() and key() send to the focus widget, which is null while no window of the program
        // has the focus. A timeout only warns, so look for this message first when the key tests
        // fail.
        if (!QTest::qWaitForWindowActive(&grid))
            qWarning("grid window not active");
        // a picked goods item: code, quantity 1 and the proposed price
        grid.SetCell("ZC_ID", 1, "6901234567891");
        grid.SetCell("SL", 1, "1");
        grid.SetCell("YDJ", 1, "89");
        grid.SetCell("ZKB", 1, Discount ? "100" : "");
        // CalcLine wants a column position, not a ColIndex, hence the conversion. The line then
        // stands at 1 x 89 = 89, which the refused rows must still show at the end.
        grid.CalcLine(grid.PositionOfColIndex(3), false);
    }
    void click(const QString &Col, int Row)
    {
        // CellRect counts positions and answers in viewport coordinates, so the name is converted
        // first and the click goes to the viewport, not to the grid widget.
        const QRect r = grid.CellRect(grid.IndexOfColName(Col), Row);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center());
    }
    // The target is looked up on each call, since the focus can pass between the grid and its
    // editor as cells are entered and left.
    void type(const QString &Keys) { QTest::keyClicks(QApplication::focusWidget(), Keys); }
    void key(Qt::Key K) { QTest::keyClick(QApplication::focusWidget(), K); }
    QString at(const QString &Col) const { return grid.GetCell(Col, 1); }
    QString current() const { return grid.Column(grid.Col())->ColName; }
};
} // namespace

class TestBGridEntry : public QObject
{
    Q_OBJECT
    QStringList tips;

private slots:
    // Qt Test runs init before each data row, not just before each test function, so tips.value(0)
    // is the first tip of that row alone.
    void init()
    {
        tips.clear();
        SetTipObserver([this](const QString &text, const QString &) { tips << text; });
    }
    // Qt Test calls this after a failed row as well. Taking the observer off keeps a callback that
    // holds this from outliving the test object.
    void cleanup() { SetTipObserver({}); }

    // (click, keys, how the clerk leaves the cell) → the line and the cell the clerk is in
    void typedCellIsCommitted_data()
    {
        QTest::addColumn<bool>("discount");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("leave"); // "click:<column>", "Enter", "Tab"
        // Joined by slashes, with DJ left empty when there is no discount: 1/35//35 is quantity 1,
        // price 35, no reduced price, amount 35.
        QTest::addColumn<QString>("line");  // SL/YDJ/DJ/JE after leaving
        QTest::addColumn<QString>("now");   // the current column after leaving
        QTest::addColumn<QString>("tip");
        QTest::newRow("price, click on quantity") << false << "YDJ"
                                                  << "35"
                                                  << "click:SL"
                                                  << "1/35//35"
                                                  << "SL"
                                                  << "";
        QTest::newRow("quantity, click on price") << false << "SL"
                                                  << "10"
                                                  << "click:YDJ"
                                                  << "10/89//890"
                                                  << "YDJ"
                                                  << "";
        QTest::newRow("quantity, Enter") << false << "SL"
                                         << "10"
                                         << "Enter"
                                         << "10/89//890"
                                         << "YDJ"
                                         << "";
        // ZKB and DJ are hidden here, so the next column after YDJ is JE. In the rate rows below
        // the same key stops at ZKB.
        QTest::newRow("price, Enter") << false << "YDJ"
                                      << "120"
                                      << "Enter"
                                      << "1/120//120"
                                      << "JE"
                                      << "";
        QTest::newRow("price, Tab") << false << "YDJ"
                                    << "120"
                                    << "Tab"
                                    << "1/120//120"
                                    << "JE"
                                    << "";
        QTest::newRow("rate shown: Enter from price goes to the rate") << true << "YDJ"
                                                                       << "100"
                                                                       << "Enter"
                                                                       << "1/100/100/100"
                                                                       << "ZKB"
                                                                       << "";
        QTest::newRow("rate shown: Tab from price goes to the rate") << true << "YDJ"
                                                                     << "100"
                                                                     << "Tab"
                                                                     << "1/100/100/100"
                                                                     << "ZKB"
                                                                     << "";
        // 89 x 90 / 100 = 80.1 goes to DJ, and 1 x 80.1 to JE.
        QTest::newRow("rate typed, Enter") << true << "ZKB"
                                           << "90"
                                           << "Enter"
                                           << "1/89/80.1/80.1"
                                           << "DJ"
                                           << "";
        // On a refusal the old 89 is back in the cell, the current column stays, and the tip names
        // the column by its caption, not by YDJ.
        QTest::newRow("negative price refused") << false << "YDJ"
                                                << "-50"
                                                << "Enter"
                                                << "1/89//89"
                                                << "YDJ"
                                                << "请在【单价】输入正确的数字";
        QTest::newRow("negative quantity refused, click stays") << false << "SL"
                                                                << "-3"
                                                                << "click:YDJ"
                                                                << "1/89//89"
                                                                << "SL"
                                                                << "请在【数量】输入正确的数字";
        // a quantity up to what its column holds, the line's amount too
        QTest::newRow("14 integer digits refused") << false << "SL"
                                                   << "10000000000000"
                                                   << "Tab"
                                                   << "1/89//89"
                                                   << "SL"
                                                   << "【数量】不能超过9999999999999.99";
        // The quantity itself fits, but 999999999999 x 89 = 88999999999911 is above what JE holds.
        // The tip therefore names the amount although a quantity was typed.
        QTest::newRow("12 integer digits beyond the largest amount refused") << false << "SL"
                                                                             << "999999999999"
                                                                             << "Tab"
                                                                             << "1/89//89"
                                                                             << "SL"
                                                                             << "【金额】不能超过9999999999999.99";
        // The accepted side of the same limit: 99999999999 x 89 = 8899999999911 is still below
        // 9999999999999.99.
        QTest::newRow("11 integer digits taken") << false << "SL"
                                                 << "99999999999"
                                                 << "Tab"
                                                 << "99999999999/89//8899999999911"
                                                 << "YDJ"
                                                 << "";
        // Three decimals are refused outright, not rounded to two.
        QTest::newRow("too many decimals refused") << false << "JE"
                                                   << "1.005"
                                                   << "Enter"
                                                   << "1/89//89"
                                                   << "JE"
                                                   << "请在【金额】输入正确的数字";
    }

    void typedCellIsCommitted()
    {
        QFETCH(bool, discount);
        QFETCH(QString, cell);
        QFETCH(QString, keys);
        QFETCH(QString, leave);
        QFETCH(QString, line);
        QFETCH(QString, now);
        QFETCH(QString, tip);
        Lines l(discount);
        l.click(cell, 1);
        QCOMPARE(l.current(), cell);
        // Read after the click, so calls made by the constructor or by entering the cell do not
        // count.
        const int before = l.totals;
        l.type(keys);
        // mid(6) cuts off the six characters of "click:" and leaves the column name.
        if (leave.startsWith("click:"))
            l.click(leave.mid(6), 1);
        else
            l.key(leave == "Tab" ? Qt::Key_Tab : Qt::Key_Return);
        const QStringList got{l.at("SL"), l.at("YDJ"), discount ? l.at("DJ") : QString(), l.at("JE")};
        QCOMPARE(got.join('/'), line);
        QCOMPARE(l.current(), now);
        // value(0) is an empty string when no tip came, so the same comparison checks that
        // accepted rows stay silent.
        QCOMPARE(tips.value(0), tip);
        if (tip.isEmpty())
            QVERIFY(l.totals > before);
    }

    // A value the program puts into a cell (the price of a picked item) is selected when the
    // editor comes to it: typing replaces it.
    void proposedValueIsReplaced()
    {
        Lines l(false);
        l.click("SL", 1);
        // Written while the editor is still on SL. Without the selection, the typed 35 would join
        // the 89 instead of replacing it.
        l.grid.SetCell("YDJ", 1, "89");
        l.click("YDJ", 1);
        l.type("35");
        l.key(Qt::Key_Return);
        QCOMPARE(l.at("YDJ"), QString("35"));
        QCOMPARE(l.at("JE"), QString("35"));
        // the editor already on the cell when the program writes it
        l.click("YDJ", 1);
        // The cell holds 35 from the first half, and Enter had moved on, hence the click back.
        // This write must reach the open editor and select the new text, so that 20 replaces 89
        // and JE becomes 1 x 20.
        l.grid.SetCell("YDJ", 1, "89");
        l.type("20");
        l.key(Qt::Key_Tab);
        QCOMPARE(l.at("YDJ"), QString("20"));
        QCOMPARE(l.at("JE"), QString("20"));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in a .cpp; without it the
// class has no meta-object code to link.
QUELBO_TEST_MAIN(TestBGridEntry)
#include "test_bgrid_entry.moc"
