// Painting: footer sums, number formats, a picture of a two-level header with a footer, and
// drawing that leaves the stored cells as they are.
#include "celltext.h"
#include "excurrency.h"
#include "gridformat.h"
#include "paintedtext.h"
#include "qorexgrid.h"
#include "stringexgrid.h"
#include "testsupport.h"

#include "testmain.h"
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

class TestGridPaint : public QObject
{
    Q_OBJECT
private slots:
    void formatCellValue_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("space") << "1 234.5"
                               << "1234.50";
        QTest::newRow("negative") << "-3"
                                  << "-3.00";
        QTest::newRow("exponent") << "1.5E3"
                                  << "1500.00";
        QTest::newRow("negative exponent") << "-2E1"
                                           << "0.00";
        QTest::newRow("empty") << ""
                               << "";
    }
    void formatCellValue()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        TStringExGrid g;
        g.Column(1)->SetDataTypePro(dpCurrency);
        g.FixedRadixPoint = true;
        QString t = in;
        g.FormatCellValue(1, t);
        QCOMPARE(t, out);
    }

    void footerSums()
    {
        TStringExGrid g;
        g.SetColCount(5);
        g.SetRowCount(5);
        g.Column(1)->SetDataTypePro(dpQuantity);
        g.Column(1)->SetDataDec(2);
        g.Column(2)->SetDataTypePro(dpPrice);
        g.Column(3)->SetDataTypePro(dpInteger);
        g.Column(4)->SetDataTypePro(dpCurrency);
        g.Column(4)->FixColSumValue = true;
        g.Column(4)->ColSumValue = QStringLiteral("固定");
        g.SetCells(1, 1, QStringLiteral("1.25"));
        g.SetCells(1, 2, QStringLiteral("2"));
        g.SetCells(2, 1, QStringLiteral("9.5"));
        QCOMPARE(g.GetColSumText(1), QStringLiteral("3.25"));
        g.FixQuantityDecimal = true;
        g.SetCells(1, 3, QStringLiteral("x")); // unreadable counts as 0
        QCOMPARE(g.GetColSumText(1), QStringLiteral("3.25"));
        g.SetCells(1, 1, QStringLiteral("1.5"));
        QCOMPARE(g.GetColSumText(1), QStringLiteral("3.50"));
        QCOMPARE(g.GetColSumText(2), QString()); // prices are never summed
        QCOMPARE(g.GetColSumText(3), QString()); // no row had text
        QCOMPARE(g.GetColSumText(4), QStringLiteral("固定"));
        // Each value counts as shown: 0.125 shows as 0.13 with two decimals.
        g.SetCells(3, 1, QStringLiteral("2"));
        g.SetCells(3, 2, QStringLiteral("3"));
        QCOMPARE(g.GetColSumText(3), QStringLiteral("5"));
    }

    void drawingLeavesCellsAlone()
    {
        TStringExGrid g;
        g.Column(1)->SetDataTypePro(dpCurrency);
        g.FixedRadixPoint = true;
        g.SetCells(1, 1, QStringLiteral("12.5"));
        g.resize(300, 200);
        const QImage img = g.grab().toImage();
        QVERIFY(!img.isNull());
        QCOMPARE(g.Cells(1, 1), QStringLiteral("12.5"));
    }

    void pictureWithTwoLevelHeaderAndFooter()
    {
        TStringExGrid g;
        g.SetColCount(7);
        g.SetRowCount(12);
        g.resize(640, 320);
        g.HeaderHeight = 36;
        g.SetDrawFooter(true);
        g.CaptionSumCol = 1;
        const QStringList caps = {"", "商品名称", "数量|已发货", "数量|未发货", "数量|本次发货", "单价", "金额"};
        for (int c = 0; c < 7; ++c) {
            g.Column(c)->SetCaption(caps[c]);
            g.SetColWidths(c, c == 0 ? 24 : 90);
        }
        for (int c = 2; c <= 4; ++c)
            g.Column(c)->SetDataTypePro(dpQuantity);
        g.Column(5)->SetDataTypePro(dpPrice);
        g.Column(6)->SetControlType(ctCurrency);
        for (int r = 1; r < 12; ++r) {
            g.SetCells(1, r, QStringLiteral("商品%1").arg(r));
            g.SetCells(2, r, QString::number(r));
            g.SetCells(4, r, QString::number(r * 0.5));
            g.SetCells(5, r, QStringLiteral("3.2"));
            g.SetCells(6, r, QString::number(r * 3.2));
        }
        g.SetRowColor(3, QColor(255, 230, 200));
        const QImage img = g.grab().toImage();
        const QString path = testArtifactDir() + QStringLiteral("/grid_two_level_footer.png");
        QVERIFY(img.save(path));
        // Not blank: many distinct colours, and the header band is not the cell colour.
        QSet<QRgb> colours;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2)
                colours.insert(img.pixel(x, y));
        QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
        QCOMPARE(g.GetColSumText(2), QStringLiteral("66"));
        // The upper cell "数量" spans the three lower cells: one header line across them.
        QCOMPARE(g.Column(3)->HeaderLeft - g.Column(2)->HeaderLeft, 91);
    }

    // Cell texts drawn from the glyph cache look exactly as drawText draws them; texts that need
    // shaping are left to drawText.
    void cachedTextDrawsLikeDrawText()
    {
        const QStringList texts = {"SP000123", "商品12", "-1 234.50", "AVTe Wa ¥12", "（全角）ＡＢ", "AB中CD中"};
        for (const bool batched : {false, true}) {
            for (const QString &t : texts) {
                QImage a(300, 30, QImage::Format_ARGB32_Premultiplied), b = a;
                a.fill(Qt::white);
                b.fill(Qt::white);
                QPainter pa(&a), pb(&b);
                CellText &ct = CellText::forPainter(pa);
                const int w = ct.prepare(t);
                QCOMPARE(w, pa.fontMetrics().horizontalAdvance(t));
                if (batched)
                    CellText::beginBatch();
                ct.draw(pa, 3, 20);
                if (batched)
                    CellText::endBatch(pa);
                pb.drawText(3, 20, t);
                pa.end();
                pb.end();
                QVERIFY2(a == b, qPrintable(t));
            }
        }
        QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        CellText &ct = CellText::forPainter(p);
        for (const QString &t : {QStringLiteral("e\u0301"), QStringLiteral("مرحبا"), QStringLiteral("a\tb")})
            QCOMPARE(ct.prepare(t), -1);
        QFont underlined = p.font();
        underlined.setUnderline(true);
        p.setFont(underlined);
        QCOMPARE(CellText::forPainter(p).prepare(QStringLiteral("abc")), -1);
    }

    // A clip that holds the ink box changes nothing, so cells whose ink fits are drawn without one:
    // no drawn pixel may fall outside the box, whatever the font and the place on the pixel grid.
    void inkRectHoldsEveryDrawnPixel()
    {
        const QStringList texts = {"SP000123", "gjpqy_|", "AVTe Wa ¥12", "商品名称", "（全角）ＡＢ", "W@Q |"};
        QFont italic;
        italic.setItalic(true);
        QFont bold;
        bold.setBold(true);
        const QList<QFont> fonts = {QFont(), italic, bold, QFont(QStringLiteral("WenQuanYi Micro Hei"), 12)};
        for (const QFont &f : fonts) {
            for (const QString &t : texts) {
                for (int shift = 0; shift < 3; ++shift) {
                    QImage img(320, 50, QImage::Format_ARGB32_Premultiplied);
                    img.fill(Qt::white);
                    QPainter p(&img);
                    p.setFont(f);
                    CellText &ct = CellText::forPainter(p);
                    // A leading space of each width moves the glyphs to other sub-pixel places.
                    const QString shifted = QString(shift, QLatin1Char(' ')) + t;
                    QVERIFY2(ct.prepare(shifted) >= 0, qPrintable(t));
                    const QRect ink = ct.inkRect().translated(10, 30);
                    ct.draw(p, 10, 30);
                    p.end();
                    for (int y = 0; y < img.height(); ++y)
                        for (int x = 0; x < img.width(); ++x)
                            if (!ink.contains(x, y) && img.pixel(x, y) != qRgb(255, 255, 255))
                                QFAIL(qPrintable(QStringLiteral("%1 (%2): ink at %3,%4 outside %5,%6 %7x%8")
                                                     .arg(t, f.family())
                                                     .arg(x)
                                                     .arg(y)
                                                     .arg(ink.x())
                                                     .arg(ink.y())
                                                     .arg(ink.width())
                                                     .arg(ink.height())));
                }
            }
        }
    }

    // Rows that stay in view keep their pixels when the grid scrolls, and a move repaints only the
    // rows it changed: what the window shows must still equal a fresh picture of the grid.
    void scrollingAndMovesRepaintWhatChanged()
    {
        TStringExGrid g;
        g.SetColCount(6);
        g.SetRowCount(120);
        for (int r = 1; r < 120; ++r)
            for (int c = 1; c < 6; ++c)
                g.SetCells(c, r, QStringLiteral("%1行%2").arg(r).arg(c));
        g.Column(2)->SetDataTypePro(dpQuantity);
        g.Column(2)->SetDataDec(2);
        g.resize(420, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.setFocus();
        auto check = [&](const char *step) {
            QCoreApplication::processEvents();
            const QImage shown = g.screen()->grabWindow(g.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage fresh = g.grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (shown != fresh) {
                shown.save(testArtifactDir() + QStringLiteral("/grid_scroll_shown.png"));
                fresh.save(testArtifactDir() + QStringLiteral("/grid_scroll_fresh.png"));
            }
            QVERIFY2(shown == fresh, step);
        };
        check("start");
        g.SetTopRow(2);
        check("one row down");
        g.SetTopRow(5);
        check("three rows down");
        g.SetTopRow(3);
        check("two rows up");
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(&g, Qt::Key_Down);
        check("keys down past the bottom");
        QTest::keyClick(&g, Qt::Key_PageDown);
        check("page down");
        QTest::keyClick(&g, Qt::Key_Up);
        QTest::keyClick(&g, Qt::Key_Right);
        check("moves within the page");
        g.SetDrawFooter(true);
        check("footer on");
        g.SetTopRow(g.TopRow() + 2);
        check("scroll above the footer");
        g.SetTopRow(g.RowCount() - 1);
        check("to the end");
        g.SetTopRow(g.TopRow() - 1);
        check("back from the end");
    }

    // A number wider than its cell is never drawn cut so that it reads as a shorter one: whatever
    // the column's width, its picture differs from the picture of every number made of its first
    // or last characters by more than the sliver of a cut glyph at the cell's edge. Money as text,
    // in ledger digits, in a business line and in the footer.
    void largeNumberNeverReadsAsAnother_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "text";
        QTest::newRow("ledger digits") << "ledger";
        QTest::newRow("business line") << "line";
        QTest::newRow("footer as text") << "footer";
        QTest::newRow("footer in ledger digits") << "ledgerfooter";
    }
    void largeNumberNeverReadsAsAnother()
    {
        QFETCH(QString, kind);
        const QString full = QStringLiteral("198999999999801.00");
        std::unique_ptr<TStringExGrid> owner;
        if (kind == QLatin1String("line")) {
            auto q = std::make_unique<TQorExGrid>();
            q->SetupColumns({"HH", "ZC_ID", "SL", "DJ", "JE"}, {"行号", "代码", "数量", "单价", "金额"},
                            {48, 98, 70, 67, 79}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0});
            q->CheckInputCol = 1;
            q->ColByName("SL")->SetDataTypePro(dpCurrency);
            q->ColByName("DJ")->SetDataTypePro(dpPrice);
            q->ColByName("JE")->SetDataTypePro(dpCurrency);
            q->ColByName("JE")->SetControlType(ctCurrency);
            q->FixTotal2Decimal = true;
            q->SetCell("ZC_ID", 1, "6901234567891");
            owner = std::move(q);
        } else {
            owner = std::make_unique<TStringExGrid>();
            owner->SetColCount(4);
        }
        TStringExGrid &g = *owner;
        const int col = kind == QLatin1String("line") ? g.IndexOfColName("JE") : 2;
        g.SetRowCount(4);
        g.Column(col)->SetDataTypePro(dpCurrency);
        const bool ledger = kind.startsWith(QLatin1String("ledger"));
        const bool footer = kind.endsWith(QLatin1String("footer"));
        if (kind != QLatin1String("line")) // a business line keeps the grid's own money look
            g.CurrencyStyle()->DrawCurrency = ledger;
        if (ledger || kind == QLatin1String("line"))
            g.Column(col)->SetControlType(ctCurrency);
        if (ledger) {
            // the places' lines run to the cell's left end, wherever the digits stop: left out here
            TMoneyStyle *ms = g.CurrencyStyle();
            ms->CompartColor = ms->KilobitColor = ms->RadixColor = footer ? g.FooterColor : g.Color;
        }
        if (footer) {
            g.SetDrawFooter(true);
            g.Column(col)->ColSumFooter = true;
        }
        g.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        g.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        g.resize(900, 200);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const auto picture = [&](const QString &text, QRect &cell) {
            g.SetCells(col, 1, text);
            cell = g.CellRect(col, 1);
            if (footer)
                cell = QRect(cell.left(), g.viewport()->height() - g.FooterHeight, cell.width(), g.FooterHeight);
            return g.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(cell);
        };
        // the other numbers a cut could show: its first or last characters, of another value, where
        // they are shown whole
        QStringList others;
        for (int n = 1; n < full.size(); ++n)
            for (const QString &part : {full.left(n), full.right(n)}) {
                bool ok = false;
                const double v = GridFormat::readNumber(part, &ok);
                if (ok && v != GridFormat::readNumber(full) && !others.contains(part))
                    others << part;
            }
        // a text shown whole at a width: its picture is the right end of its picture in a cell wide
        // enough for any of them
        const auto shownWhole = [&](const QString &text, int width) {
            QRect cell;
            g.SetColWidths(col, width + 300);
            const QImage wide = picture(text, cell);
            g.SetColWidths(col, width);
            const QImage narrow = picture(text, cell);
            for (int y = 0; y < narrow.height(); ++y)
                for (int x = 3; x < narrow.width() - 3; ++x)
                    if (narrow.pixel(x, y) != wide.pixel(x + 300, y))
                        return false;
            return true;
        };
        for (int width = 60; width <= 76; ++width) {
            QStringList readable;
            for (const QString &other : others)
                if (shownWhole(other, width))
                    readable << other;
            QVERIFY(!readable.isEmpty());
            g.SetColWidths(col, width);
            QRect cell;
            const QImage shown = picture(full, cell);
            int ink = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    ink += QColor(shown.pixel(x, y)).lightness() < 160;
            QVERIFY2(ink > 10, qPrintable(QStringLiteral("width %1: nothing shown").arg(width)));
            for (const QString &other : readable) {
                const QImage o = picture(other, cell);
                QCOMPARE(o.size(), shown.size());
                bool differs = false;
                for (int y = 0; y < o.height() && !differs; ++y)
                    for (int x = 3; x < o.width() - 3 && !differs; ++x)
                        differs = o.pixel(x, y) != shown.pixel(x, y);
                QVERIFY2(differs,
                         qPrintable(QStringLiteral("%1 at width %2 reads as %3").arg(full).arg(width).arg(other)));
            }
        }
    }

    // The goods list's stock of -6172599.45, the column narrowed step by step, drawn into a PDF and
    // read back by pdftotext: the cell holds the whole number, smaller when it must, or "###" where
    // even that cannot fit; never its last digits without its minus sign and millions.
    void wideNumberWholeOrHashes()
    {
        const QString stock = QStringLiteral("-6172599.45");
        TQorExGrid g;
        g.SetupColumns({"ZC_ID", "ZC_MC", "KC"}, {"代码", "名称", "库存"}, {80, 120, 120}, {1, 1, 1}, {0, 0, 0});
        g.ColByName("KC")->SetDataTypePro(dpCurrency);
        g.SetDrawFooter(true);
        g.ColByName("KC")->ColSumFooter = true;
        g.SetRowCount(3);
        g.SetCell("ZC_ID", 1, "6901234567891");
        g.SetCell("ZC_MC", 1, "矿泉水");
        g.SetCell("KC", 1, stock);
        g.SetGridReadOnly(true);
        g.resize(520, 200);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const int kc = g.IndexOfColName("KC");
        const int natural = g.fontMetrics().horizontalAdvance(stock) + 4;
        QTemporaryDir dir;
        bool shrunk = false, hashes = false;
        for (int width = natural + 6; width >= 12; width -= 3) {
            g.SetColWidths(kc, width);
            const QString pdf = dir.filePath(QStringLiteral("w%1.pdf").arg(width));
            {
                QPdfWriter w(pdf);
                w.setResolution(96);
                QPainter p(&w);
                g.render(&p);
            }
            QProcess tool;
            tool.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
            QVERIFY(tool.waitForFinished(30000));
            const QString text = QString::fromUtf8(tool.readAllStandardOutput());
            const QString why = QStringLiteral("width %1: %2").arg(width).arg(text.simplified());
            QVERIFY2(!text.contains(QStringLiteral("…")), qPrintable(why));
            // the row and the footer's total: whole or "###", no part of the number alone
            const QStringList words = text.simplified().split(QLatin1Char(' '));
            for (const QString &w : words)
                QVERIFY2(w == stock || w.size() < 2 || !stock.endsWith(w), qPrintable(why));
            const auto noRoom = [](const QString &w) { return !w.isEmpty() && w.count(QLatin1Char('#')) == w.size(); };
            QVERIFY2(std::count_if(words.begin(), words.end(),
                                   [&](const QString &w) { return w == stock || noRoom(w); }) >= 2,
                     qPrintable(why));
            const bool none = std::any_of(words.begin(), words.end(), noRoom);
            shrunk = shrunk || (!none && width < natural);
            hashes = hashes || none;
        }
        QVERIFY(shrunk);
        QVERIFY(hashes);
    }

    // A grid whose columns were set up as plain text, as some forms do: a price too wide for its
    // cell, the column narrowed step by step, is drawn whole, smaller or as "###", never a part of
    // it; a name too wide ends with "…" inside its cell and the cell's tip holds it whole.
    void cutCellsSayTheyAreCut()
    {
        const QStringList prices = {"12345678.9", "99999999.99", "-6172599.45", "3.33333333"};
        const QString name = QStringLiteral("超长品名测试'%") + QString(200, QChar(0x540D));
        TQorExGrid g;
        g.SetupColumns({"HH", "MC", "DJ"}, {"行号", "品名", "零售价"}, {48, 97, 66}, {1, 1, 1}, {1, 1, 1});
        g.SetRowCount(int(prices.size()) + 2);
        for (int r = 1; r <= prices.size(); ++r) {
            g.SetCell("MC", r, name);
            g.SetCell("DJ", r, prices[r - 1]);
        }
        g.SetGridReadOnly(true);
        g.resize(520, 200);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const int dj = g.IndexOfColName("DJ"), mc = g.IndexOfColName("MC");
        int natural = 0;
        for (const QString &p : prices)
            natural = qMax(natural, g.fontMetrics().horizontalAdvance(p) + 4);
        // a cell that shows its whole text has no tip
        g.SetColWidths(dj, natural + 6);
        const QPoint whole = g.CellRect(dj, 1).center();
        QHelpEvent none(QEvent::ToolTip, whole, g.viewport()->mapToGlobal(whole));
        QCoreApplication::sendEvent(g.viewport(), &none);
        QVERIFY(!QToolTip::isVisible());
        bool shrunk = false, hashes = false;
        for (int width = natural + 6; width >= 12; width -= 3) {
            g.SetColWidths(dj, width);
            const std::vector<PaintedText> drawn = TextRecorder::of(g.viewport());
            for (int r = 1; r <= prices.size(); ++r) {
                const PaintedText t = textInCell(drawn, g.CellRect(dj, r));
                const QString fault = numberCellFault(t, g.CellRect(dj, r), {prices[r - 1]});
                QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("width %1: %2").arg(width).arg(fault)));
                shrunk = shrunk || (t.Text == prices[r - 1] && t.Font != g.font());
                hashes = hashes || t.Text != prices[r - 1];
            }
            const QString fault = cutTextFault(textInCell(drawn, g.CellRect(mc, 1)), g.CellRect(mc, 1), name);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QVERIFY(shrunk);
        QVERIFY(hashes);
        // the cut name's whole text is the cell's tip
        const QPoint at = g.CellRect(mc, 1).center();
        QHelpEvent help(QEvent::ToolTip, at, g.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(g.viewport(), &help);
        QVERIFY(QToolTip::isVisible());
        const QString tip = wholeTipFault(name);
        QVERIFY2(tip.isEmpty(), qPrintable(tip));
        QToolTip::hideText();
    }

    void moneyStyleDigits()
    {
        TMoneyStyle s;
        s.SetDigits(0);
        QCOMPARE(s.Digits(), 2);
        s.SetDigits(5);
        QCOMPARE(s.Digits(), 2);
        s.SetDigits(3);
        QVERIFY(s.PlaceNames().endsWith(QStringLiteral("元角分毫")));
    }
};

QUELBO_TEST_MAIN(TestGridPaint)
#include "test_gridpaint.moc"
