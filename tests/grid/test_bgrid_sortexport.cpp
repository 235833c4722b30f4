// Sorting by a header click and the exports, each file read back.
#include "gridexport.h"
#include "gridsort.h"
#include "stringexgrid.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <vector>
#include "testmain.h"

namespace {
// Row 0 is left empty as the header, the texts go into rows 1 to n and one blank row follows them:
// four texts give six rows, with row 5 blank. col2 is read at the indexes of col1, so it must have
// at least as many entries, if need be empty strings.
void fill(TStringExGrid &g, const QStringList &col1, const QStringList &col2)
{
    g.SetColCount(3);
    g.SetRowCount(int(col1.size()) + 2); // one spare empty row at the end
    for (int i = 0; i < col1.size(); ++i) {
        g.SetCells(1, i + 1, col1[i]);
        g.SetCells(2, i + 1, col2[i]);
    }
}
// Reads rows 1 to n of one column from top to bottom, so a test can compare the whole order in one
// QCOMPARE. Row 0 is skipped because it holds the header.
QStringList column(TStringExGrid &g, int c, int n)
{
    QStringList l;
    for (int r = 1; r <= n; ++r)
        l << g.Cells(c, r);
    return l;
}
// Runs the external unzip program, whose -p option writes the entry to standard output, and blocks
// until it ends. Without that program, or with a wrong entry name, the result is an empty string.
QString unzipEntry(const QString &zip, const QString &entry)
{
    QProcess p;
    p.start("unzip", {"-p", zip, entry});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the slot of the same name. Every test builds its own grid, so none depends on the order
// they run in. A failed QCOMPARE or QVERIFY leaves the slot at once.
class TestBgridSortExport : public QObject
{
    Q_OBJECT
private slots:
    void compareStyles()
    {
        using namespace GridSort;
        // As texts "10" would come before "9", so -1 shows that the values are compared as
        // numbers.
        QCOMPARE(compareKeys("9", "10", ssNumeric, false), -1);
        QCOMPARE(compareKeys("b", "C", ssNormal, false), -1);
        QCOMPARE(compareKeys("A", "b", ssNormal, false), -1);
        // "C" is 0x43 and "b" is 0x62, so with case respected the capital comes first, the reverse
        // of the same pair above.
        QCOMPARE(compareKeys("b", "C", ssNormal, true), 1); // "C" < "b" by bytes
        // numbers before texts: consistent whatever the pair
        QCOMPARE(compareKeys("x", "5", ssNumeric, false), 1);
        // The mixed pair is tried in both orders because a sort needs a comparison that changes
        // sign when its arguments are swapped.
        QCOMPARE(compareKeys("10", "x", ssNumeric, false), -1);
        // Runs of digits inside a text count as numbers, so 2 comes before 10. Character by
        // character "a10" would come first, since '1' is below '2'.
        QCOMPARE(compareNumericExtended("a2", "a10"), -1);
        QCOMPARE(compareNumericExtended("a10b", "a10b"), 0);
        // Columns are counted from 1 here: 26 is the last single letter, 27 starts the pairs and
        // 52 = 1 * 26 + 26 gives "AZ".
        QCOMPARE(columnLetters(26), QString("Z"));
        QCOMPARE(columnLetters(27), QString("AA"));
        QCOMPARE(columnLetters(52), QString("AZ"));
    }

    void headerClicksSortStably()
    {
        TStringExGrid g;
        fill(g, {"b", "A", "C", "a"}, {"1", "2", "3", "4"});
        // The options object carries the sort state from one click to the next, so both clicks
        // must get the same one: the second click on column 1 turns the direction round.
        TSortOptions opt;
        GridSort::headerClick(g, opt, 1);
        QCOMPARE(column(g, 1, 4), QStringList({"A", "a", "b", "C"}));
        // Column 2 holds the original row numbers, so it shows that whole rows moved. "A" from row
        // 2 stays ahead of "a" from row 4 because the two are equal without case.
        QCOMPARE(column(g, 2, 4), QStringList({"2", "4", "1", "3"}));
        GridSort::headerClick(g, opt, 1);
        QCOMPARE(opt.SortDirection, sdDescending);
        // equal keys ("A", "a") keep their order in the descending sort too
        QCOMPARE(column(g, 1, 4), QStringList({"C", "b", "A", "a"}));
        QCOMPARE(g.Cells(1, 5), QString()); // trailing empty row stays
    }

    void numericColumnWithText()
    {
        TStringExGrid g;
        fill(g, {"10", "x", "9", "2.5", "y"}, {"", "", "", "", ""});
        // The column's data type selects the numeric comparison: 2.5, 9, 10 and then the texts.
        // Compared as texts, "10" would come before "2.5".
        g.Column(1)->SetDataTypePro(dpQuantity);
        TSortOptions opt;
        GridSort::sort(g, opt, 1);
        QCOMPARE(column(g, 1, 5), QStringList({"2.5", "9", "10", "x", "y"}));
    }

    // The fast sort against a plain stable sort on compareKeys, over mixed texts, numbers, case,
    // Chinese, blanks and NaN, in both directions and with a secondary key.
    void sortMatchesReference_data()
    {
        QTest::addColumn<int>("dataType");
        QTest::addColumn<bool>("caseSensitive");
        QTest::newRow("text") << int(dpString) << false;
        QTest::newRow("text, case") << int(dpString) << true;
        QTest::newRow("numbers and texts") << int(dpQuantity) << false;
    }
    void sortMatchesReference()
    {
        QFETCH(int, dataType);
        QFETCH(bool, caseSensitive);
        // Many entries tie under one of the styles, such as "1.50" and "1.5" as numbers or "Apple"
        // and "apple" without case. With 300 rows drawn from 20 values ties are frequent, so an
        // unstable sort would show.
        const QStringList pool = {"10", "9",    "-2.5", "1e3", "nan",  "x",     "A",     "a",    "b",   "中国",
                                  "中", "苹果", " 7 ",  "",    "0012", "Apple", "apple", "1.50", "1.5", "inf"};
        TStringExGrid g;
        const int n = 300;
        g.SetColCount(3);
        g.SetRowCount(n + 1);
        g.Column(1)->SetDataTypePro(TDataTypePro(dataType));
        quint32 seed = 7;
        // A small generator with a fixed seed, so every run sorts the same data. The unsigned
        // arithmetic wraps at 32 bits, and the shift drops the low bits, which repeat soonest in
        // such a generator.
        auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
        std::vector<QStringList> rows;
        for (int r = 1; r <= n; ++r) {
            g.SetCells(0, r, QString::number(r)); // keeps every row in the sort
            g.SetCells(1, r, pool[int(next() % pool.size())]);
            g.SetCells(2, r, pool[int(next() % pool.size())]);
            // The row number doubles as the colour, so the colour check below can tell which
            // original row a colour belongs to.
            g.SetRowColor(r, QColor::fromRgb(r));
        }
        const TSortStyle style = dataType == dpQuantity ? ssNumeric : ssNormal;
        // The grid is not refilled between directions: the descending pass starts from the
        // ascending result. That is why the reference order is read from the grid again in each
        // pass.
        for (TSortDirection dir : {sdAscending, sdDescending}) {
            std::vector<int> ref;
            for (int r = 1; r <= n; ++r)
                ref.push_back(g.Cells(0, r).toInt());
            // Texts are looked up by the original row number kept in column 0, not by position.
            // Those numbers start at 1, hence n + 1 entries with the first unused.
            std::vector<QStringList> before(size_t(n + 1));
            for (int r = 1; r <= n; ++r)
                before[size_t(g.Cells(0, r).toInt())] = QStringList{g.Cells(1, r), g.Cells(2, r)};
            // secondary key (column 2) first, then the primary, each stable; the primary column's
            // style holds for both
            for (int key : {2, 1}) {
                const TSortStyle ks = style;
                std::stable_sort(ref.begin(), ref.end(), [&](int a, int b) {
                    const int c = GridSort::compareKeys(before[size_t(a)][key - 1], before[size_t(b)][key - 1], ks,
                                                        caseSensitive);
                    // Descending turns the test round instead of reversing the result, so equal
                    // rows keep their order. Both forms are strict, as std::stable_sort requires.
                    return dir == sdDescending ? c > 0 : c < 0;
                });
            }
            TSortOptions opt;
            opt.SortDirection = dir;
            opt.SortCaseSensitive = caseSensitive;
            // The secondary column is given as text. It decides among rows whose column 1 keys are
            // equal, which the reference gets by sorting on column 2 first.
            opt.SecondaryIndex = "2";
            GridSort::sort(g, opt, 1);
            for (int r = 1; r <= n; ++r) {
                QCOMPARE(g.Cells(0, r).toInt(), ref[size_t(r - 1)]);
                QCOMPARE(g.RowColor(r), QColor::fromRgb(ref[size_t(r - 1)])); // the colour went along
            }
        }
    }

    void sortMovesLinkedRowsAndKeepsCurrentRow()
    {
        TStringExGrid g;
        fill(g, {"c", "a", "b"}, {"3", "1", "2"});
        g.SetCreateLinkGrid(true);
        g.SetRowCount(g.RowCount()); // the link grid follows the row count
        // Each linked row gets the number from column 2 of its main row, 3, 1, 2. It reads 1, 2, 3
        // after the sort only if the linked rows moved along.
        for (int r = 1; r <= 3; ++r)
            g.LinkGrid()->SetCells(0, r, g.Cells(2, r));
        g.SetRowChecked(1, true);
        g.SetRow(2);
        TSortOptions opt;
        GridSort::sort(g, opt, 1);
        QCOMPARE(column(g, 1, 3), QStringList({"a", "b", "c"}));
        QCOMPARE(column(*g.LinkGrid(), 0, 3), QStringList({"1", "2", "3"}));
        // The check mark was set on "c" in row 1 and has to follow it to row 3.
        QVERIFY(g.RowChecked(3) && !g.RowChecked(1));
        // The current row stays as a position: row 2 held "a" before the sort and holds "b" after
        // it.
        QCOMPARE(g.Row(), 2);
    }

    void xlsxReopened()
    {
        QTemporaryDir dir;
        TStringExGrid g;
        fill(g, {"12", "=1+1"}, {"0012", "a<b"});
        g.SetCells(1, 0, "数量");
        g.Column(1)->SetDataTypePro(dpQuantity);
        // The code type keeps "0012" as a text, with its leading zeros, in the shared strings.
        g.Column(2)->SetDataTypePro(dpCode);
        const QString path = dir.filePath("out.xlsx");
        QVERIFY(GridExport::toXlsx(g, path, "表1"));
        const QString sheet = unzipEntry(path, "xl/worksheets/sheet1.xml");
        const QString strings = unzipEntry(path, "xl/sharedStrings.xml");
        // Grid column 0 is sheet column A and grid row 0 is sheet row 1, so cell (1, 1) becomes
        // B2. It has no t="s" attribute, so 12 is the value itself and not an index into the
        // shared strings.
        QVERIFY2(sheet.contains("<c r=\"B2\"><v>12</v></c>"), qPrintable(sheet)); // a number
        QVERIFY(!sheet.contains("<f>"));                                          // "=1+1" no formula
        QVERIFY(strings.contains("=1+1"));
        QVERIFY(strings.contains("0012"));
        QVERIFY(strings.contains("数量"));
        QVERIFY(strings.contains("a&lt;b"));
        QVERIFY(unzipEntry(path, "xl/workbook.xml").contains("name=\"表1\""));
    }

    // A hidden column in the middle is left out of every export; the columns after it follow on,
    // and an amount shown with two decimals goes out in cents with that format.
    void exportsSkipAHiddenColumn()
    {
        QTemporaryDir dir;
        TStringExGrid g;
        g.SetColCount(4);
        g.SetRowCount(3);
        for (int c = 0; c < 4; ++c)
            g.SetCells(c, 0, QStringList{"行号", "品名", "属性", "金额"}[c]);
        g.SetCells(1, 1, "运动鞋");
        g.SetCells(2, 1, "隐藏值");
        g.SetCells(3, 1, "341.145");
        g.SetCells(3, 2, "0");
        g.SetCells(1, 2, "赠品");
        // A width of 0 is what hides the column.
        g.SetColWidths(2, 0);
        g.Column(3)->SetDataTypePro(dpCurrency);
        g.Column(3)->SetControlType(ctCurrency);
        g.FixTotal2Decimal = true;
        const QString path = dir.filePath("out.xlsx");
        QVERIFY(GridExport::toXlsx(g, path, "表1"));
        const QString sheet = unzipEntry(path, "xl/worksheets/sheet1.xml");
        const QString strings = unzipEntry(path, "xl/sharedStrings.xml");
        QVERIFY(!strings.contains("属性") && !strings.contains("隐藏值"));
        // Grid column 3 lands in C because the hidden column 2 takes no letter. 341.145 goes out
        // rounded to 341.15, and the style number may be any.
        QVERIFY2(sheet.contains(QRegularExpression("<c r=\"C2\" s=\"(\\d+)\"><v>341.15</v></c>")), qPrintable(sheet));
        // A zero amount is written as a value, not left out as a blank cell.
        QVERIFY2(sheet.contains(QRegularExpression("<c r=\"C3\" s=\"\\d+\"><v>0</v></c>")), qPrintable(sheet));
        QVERIFY(!sheet.contains("r=\"D"));
        const QString styles = unzipEntry(path, "xl/styles.xml");
        // The two-decimal format may be spelled out or given as the built-in format number 2,
        // which means the same.
        QVERIFY2(styles.contains("formatCode=\"0.00\"") || styles.contains("numFmtId=\"2\""), qPrintable(styles));
        const QString odt = dir.filePath("out.odt");
        QVERIFY(GridExport::toOdt(g, odt));
        QVERIFY(!unzipEntry(odt, "content.xml").contains("隐藏值"));
        const QString html = GridExport::htmlText(g);
        QVERIFY(!html.contains("属性") && !html.contains("隐藏值"));
        QVERIFY(html.contains("<P>运动鞋</TD>"));
    }

    void odtAndHtml()
    {
        QTemporaryDir dir;
        TStringExGrid g;
        fill(g, {"苹果"}, {"<script>"});
        const QString odt = dir.filePath("out.odt");
        QVERIFY(GridExport::toOdt(g, odt));
        const QString content = unzipEntry(odt, "content.xml");
        QVERIFY(content.contains("苹果"));
        QVERIFY(content.contains("&lt;script&gt;"));
        const QString html = GridExport::htmlText(g);
        // fill() leaves row 0 empty, and a blank header cell is written with a non-breaking space.
        QVERIFY(html.contains("<TD VALIGN=\"TOP\" height=\"23\" bgcolor=\"#CCCCFF\" ><B><P>&nbsp;</P></B></TD>"));
        QVERIFY(html.contains("<P>苹果</TD>"));
        QVERIFY(html.contains("<P>&lt;script&gt;</TD>"));
        const QString file = dir.filePath("t.htm");
        QVERIFY(GridExport::toHtml(g, file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is opened without the Text flag, so the CR LF line ends are compared as they
        // are on disk.
        QVERIFY(f.readAll().startsWith("<HTML>\r\n<HEAD>"));
        QString err;
        // The parent directory does not exist, so the file cannot be created: toHtml returns false
        // and puts the message in err. The earlier call shows that err may be left out.
        QVERIFY(!GridExport::toHtml(g, dir.filePath("no/such/dir/t.htm"), &err));
        QVERIFY(err.startsWith("不能建立文件"));
    }
};

QUELBO_TEST_MAIN(TestBgridSortExport)
#include "test_bgrid_sortexport.moc"
