// Pictures of grid set-ups that exercise every kind of cell. A row's cell texts are drawn together;
// an owner-draw handler makes the grid draw each cell's text before the next cell, so a grid with
// a handler that draws nothing must give the same pixels. The pictures are saved in the build
// folder, so two builds can be compared picture by picture.
#include "stringexgrid.h"
#include "testsupport.h"

#include <QTest>
#include <functional>
#include "testmain.h"

namespace {
using Setup = std::function<void(TStringExGrid &)>;

// Texts that take the glyph cache (Latin with kerning pairs, CJK, full-width, mixed scripts) and
// ones that do not (combining marks, right-to-left, ligatures); descenders.
const QStringList kTexts = {"SP000123",  "AVTe Wa",      "商品名称12",
                            "AB中CD",    "（全角）ＡＢ", "Wo To ¥7",
                            "e\u0301te", "مرحبا",        "很长的商品名称ABCDEFGHIJ",
                            "fi fl",     "gjpqy,"};

void fill(TStringExGrid &g, int rows, const QStringList &texts = kTexts)
{
    g.SetRowCount(rows);
    for (int r = 1; r < rows; ++r)
        for (int c = g.FixedCols(); c < g.ColCount(); ++c)
            g.SetCells(c, r, texts[(r * 3 + c) % texts.size()]);
}

// Plain one-level header; alignments, a narrow column that clips, numbers, check and money cells,
// row and column colours, a marked row, a bold row, zebra rows, a range selection and the focus.
void cellKinds(TStringExGrid &g)
{
    g.SetColCount(10);
    g.resize(760, 420);
    fill(g, 40);
    g.Column(2)->Alignment = taRightJustify;
    g.Column(3)->Alignment = taCenter;
    g.SetColWidths(4, 30);
    g.Column(5)->SetDataTypePro(dpQuantity);
    g.Column(6)->SetControlType(ctCheck);
    g.Column(7)->SetControlType(ctCurrency);
    for (int r = 1; r < 40; ++r) {
        g.SetCells(5, r, QString::number(r * 1.25));
        g.SetCells(6, r, r % 3 ? QStringLiteral("1") : QStringLiteral("0"));
        g.SetCells(7, r, QString::number(r * 3.2));
    }
    g.Column(6)->SetReadOnly(true);
    g.SetColColor(8, QColor(220, 240, 255));
    g.SetRowColor(3, QColor(255, 230, 200));
    g.SetRowChecked(5, true);
    QFont bold = g.font();
    bold.setBold(true);
    g.SetRowFont(7, bold);
    g.FocusCell(2, 9, true);
    g.FocusCell(4, 11, false);
}

// Two-level header with a footer, two fixed columns, a locked column with the view scrolled
// right, a row-number column, two-line texts and an owner-draw handler that frames a cell.
void headerFooterLocked(TStringExGrid &g)
{
    g.SetColCount(12);
    g.resize(700, 380);
    g.HeaderHeight = 36;
    g.SetFixedCols(2);
    fill(g, 30);
    const QStringList caps = {"",     "序号", "商品名称",     "数量|已发货", "数量|未发货", "数量|本次发货",
                              "单价", "金额", "会员价|等级1", "备注",        "规格",        "产地"};
    for (int c = 0; c < 12; ++c)
        g.Column(c)->SetCaption(caps[c]);
    g.Column(1)->SetDataTypePro(dpOrderNo);
    for (int c = 3; c <= 5; ++c)
        g.Column(c)->SetDataTypePro(dpQuantity);
    g.Column(7)->SetControlType(ctCurrency);
    for (int r = 1; r < 30; ++r) {
        for (int c = 3; c <= 5; ++c)
            g.SetCells(c, r, QString::number(r * c * 0.5));
        g.SetCells(7, r, QString::number(r * 3.2));
    }
    g.Column(9)->AutoEnter = true;
    g.SetCells(9, 2, QStringLiteral("一段很长的备注文字要分成两行来显示"));
    g.SetDrawFooter(true);
    g.ShowLock = true;
    g.SetLeftCol(3);
    g.SetLockedColumns(1);
    g.SetLeftCol(5);
    g.OnDrawCell = [](TCustomExGrid *, int c, int r, const QRect &rc, TGridDrawState, QPainter &p) {
        if (c == 6 && r == 4) {
            p.setPen(Qt::red);
            p.drawRect(rc.adjusted(0, 0, -1, -1));
        }
    };
}

// Row selection, a larger font of another family, thick raised fixed cells, dotted and wide lines.
void rowSelectLines(TStringExGrid &g)
{
    g.SetColCount(8);
    g.resize(640, 360);
    QFont f(QStringLiteral("WenQuanYi Micro Hei"), 12);
    g.setFont(f);
    g.SetDefaultRowHeight(24);
    fill(g, 25);
    g.SetOptions(g.Options() | goRowSelect);
    g.Ctl3DThickNess = 2;
    g.LineStyle = Qt::DotLine;
    g.SetLeftCol(2);
    g.FocusCell(3, 6, true);
}

void rowSelectWideLines(TStringExGrid &g)
{
    rowSelectLines(g);
    g.LineStyle = Qt::SolidLine;
    g.GridLineWidth = 2;
    g.DrawZebra = false;
}

// Lines switched off are drawn in the background colours: all of them in the scrolling area, the
// row lines in the fixed one. The last column fits, so its line ends the area.
void linesOff(TStringExGrid &g)
{
    g.SetColCount(7);
    g.resize(520, 300);
    fill(g, 12);
    g.SetOptions(g.Options() & ~(goVertLine | goHorzLine | goFixedHorzLine));
    g.BKColor = QColor(250, 250, 200);
}

// Rows lower than the font, no fixed column, only texts that fit and wait in the batch: they reach
// into the row below, whose backgrounds come later.
void tightRows(TStringExGrid &g)
{
    g.SetColCount(8);
    g.resize(560, 300);
    g.SetDefaultRowHeight(11);
    g.SetFixedCols(0);
    g.SetDefaultColWidth(100);
    fill(g, 30, {"SP000123", "gjpqy,", "商品名称12", "AB中CD", "Wo To ¥7"});
}

QImage picture(const Setup &setup, bool cellByCell)
{
    TStringExGrid g;
    setup(g);
    if (cellByCell && !g.OnDrawCell)
        g.OnDrawCell = [](TCustomExGrid *, int, int, const QRect &, TGridDrawState, QPainter &) {};
    g.show();
    if (!QTest::qWaitForWindowExposed(&g))
        return {};
    g.activateWindow();
    g.setFocus();
    return g.grab().toImage().convertToFormat(QImage::Format_RGB32);
}
} // namespace

Q_DECLARE_METATYPE(Setup)

class TestGridPixels : public QObject
{
    Q_OBJECT
private slots:
    void batchedTextsDrawLikeCellByCell_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::newRow("cell_kinds") << Setup(cellKinds);
        QTest::newRow("header_footer_locked") << Setup(headerFooterLocked);
        QTest::newRow("row_select_lines") << Setup(rowSelectLines);
        QTest::newRow("row_select_wide_lines") << Setup(rowSelectWideLines);
        QTest::newRow("lines_off") << Setup(linesOff);
        QTest::newRow("tight_rows") << Setup(tightRows);
    }
    void batchedTextsDrawLikeCellByCell()
    {
        QFETCH(Setup, setup);
        const QImage batched = picture(setup, false);
        QVERIFY(!batched.isNull());
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(batched.save(testArtifactDir() + QStringLiteral("/grid_pixels_%1.png").arg(name)));
        const QImage single = picture(setup, true);
        if (single != batched)
            single.save(testArtifactDir() + QStringLiteral("/grid_pixels_%1_cellbycell.png").arg(name));
        QVERIFY(single == batched);
    }
};

QUELBO_TEST_MAIN(TestGridPixels)
#include "test_gridpixels.moc"
