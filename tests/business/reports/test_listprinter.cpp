// The list printer: columns from the grid, pages and their count, the preview window and the
// paper dialog.
#include "dataunit.h"
#include "pvunit.h"
#include "qrdjcxb.h"
#include "reportstestutil.h"
#include "testsupport.h"

#include "testmain.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>
#include <pugixml.hpp>

namespace {
const GridSpec DocList{{"", "DJID", "JE", "MX"}, {"", "单据号", "金额", "明细"}, {20, 120, 60, 40}};

std::unique_ptr<TQorExGrid> docList(int rows)
{
    std::vector<QStringList> data;
    for (int i = 1; i <= rows; ++i)
        data.push_back({QStringLiteral("XS202612%1").arg(i, 5, 10, QLatin1Char('0')), QString::number(i * 10), "查看"});
    auto g = makeGrid(DocList, data);
    g->Column(g->IndexOfColName("JE"))->SetDataTypePro(dpCurrency);
    return g;
}

void prepareList(const TQorExGrid *g, const QString &paper, const QString &skip)
{
    TDataForm::ApplyPaperSetting(paper, QRDJCXB->Page);
    QRDJCXB->SetTitle("销售单列表");
    QRDJCXB->BuildColumns(g, VisibleColWidth(g, skip), skip);
    QRDJCXB->QRLabelLEFT->SetCaption("查询期间：2026年12月01日-2026年12月14日");
    QRDJCXB->QRLabelCerter->SetCaption("打印日期:2026年12月14日");
    GridToDataSet(g, QRDJCXB->Table1, skip);
    QRDJCXB->PrepareReport();
    QRDJCXB->ReportTitle = "销售单列表";
}
} // namespace

class TestListPrinter : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        FreePrintServices();
        TBandReport::PreviewHook() = nullptr;
        TBandReport::PrintHook() = nullptr;
    }

    void columnsFromGrid()
    {
        auto g = docList(3);
        g->Column(g->IndexOfColName("JE"))->SetCaption("金额|合计");
        prepareList(g.get(), "A4横放", "MX");
        TQRDJCXB &r = *QRDJCXB;
        QVERIFY(r.Landscape);
        const int W = r.DetailBand1.Width;
        TQRItem *t0 = r.ColumnHeaderBand1.Find("QRHeadTxt0"), *t1 = r.ColumnHeaderBand1.Find("QRHeadTxt1");
        QCOMPARE(t0->Caption, QString("单据号"));
        QCOMPARE(t1->Caption, QString("合计")); // the upper level stands over it
        QCOMPARE(r.ColumnHeaderBand1.Find("QRHeadTop0")->Caption, QString("金额"));
        QCOMPARE(t0->Width, int(W / 180.0 * 120) - 2);
        QCOMPARE(t1->Width, int(W / 180.0 * 60) - 2);
        QCOMPARE(t1->Left, t0->Width + 4);
        QCOMPARE(r.DetailBand1.Find("QRDetai1")->DataField, QString("JE"));
        QCOMPARE(r.ColumnHeaderBand1.Find("QRHeadXan1")->Left, t0->Width + 2);
        QVERIFY(!r.ColumnHeaderBand1.Find("QRHeadTxt2")); // MX skipped
        QCOMPARE(r.Table1.Fields().size(), size_t(2));
    }

    void narrowerListClearsWiderOne()
    {
        const GridSpec wide{{"", "A", "B", "C", "D"}, {"", "甲", "乙", "丙", "丁"}, {20, 50, 50, 50, 50}};
        auto g1 = makeGrid(wide, {{"1", "2", "3", "4"}});
        prepareList(g1.get(), "A4竖放", "");
        QCOMPARE(int(QRDJCXB->MaxColumns), 4);
        // Second list: value 0 in a float column prints blank, but not in the first column.
        const GridSpec narrow{{"", "N1", "N2"}, {"", "一", "二"}, {20, 50, 50}};
        auto g2 = makeGrid(narrow, {{"0", "0"}, {"7", "8"}});
        g2->Column(1)->SetDataTypePro(dpCurrency);
        g2->Column(2)->SetDataTypePro(dpCurrency);
        prepareList(g2.get(), "A4竖放", "");
        TQRDJCXB &r = *QRDJCXB;
        QCOMPARE(r.ColumnHeaderBand1.Find("QRHeadTxt2")->Caption, QString());
        QCOMPARE(r.ColumnHeaderBand1.Find("QRHeadTxt3")->Left, -1);
        QCOMPARE(r.DetailBand1.Find("QRDetai3")->DataField, QString());
        QCOMPARE(r.DetailBand1.Find("QRDetaiXan2")->Left, -1);
        const QStringList texts = r.RenderedPages()[0].Texts;
        QVERIFY(!texts.contains("丙") && !texts.contains("3"));
        QCOMPARE(texts.count("0"), 1); // first column only
        QVERIFY(texts.contains("8"));
    }

    // A grid that shows its totals prints them in a last row under their columns, 合计 in the
    // caption column; the table is closed on the right in every band; a list without totals
    // afterwards prints no totals row.
    void totalsRowAndRightEdge()
    {
        auto g = docList(40); // two pages portrait: the totals on the last
        g->SetDrawFooter(true);
        g->CaptionSumCol = g->IndexOfColName("DJID");
        // the total as the grid's footer shows it
        const QString total = g->GetColSumText(g->IndexOfColName("JE"));
        QCOMPARE(total.toDouble(), 8200.0);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("totals.pdf");
        prepareList(g.get(), "A4竖放", "MX");
        TQRDJCXB &r = *QRDJCXB;
        QVERIFY(r.SummaryBand1.Enabled);
        TQRItem *label = r.SummaryBand1.Find("QRSumTxt0"), *sum = r.SummaryBand1.Find("QRSumTxt1");
        QCOMPARE(label->Caption, QString("合计"));
        QCOMPARE(sum->Caption, total);
        TQRItem *je = r.DetailBand1.Find("QRDetai1");
        QCOMPARE(sum->Left, je->Left);
        QCOMPARE(sum->Width, je->Width);
        const TQRItem *lastTitle = r.ColumnHeaderBand1.Find("QRHeadTxt1");
        const int right = lastTitle->Left + lastTitle->Width;
        for (const TQRBand *b : {&r.ColumnHeaderBand1, &r.DetailBand1, &r.SummaryBand1}) {
            const TQRItem *edge = b->Find(b == &r.ColumnHeaderBand1 ? "QRHeadXanR"
                                          : b == &r.DetailBand1     ? "QRDetaiXanR"
                                                                    : "QRSumXanR");
            QVERIFY2(edge && edge->Left >= right - 1 && edge->Left < r.DetailBand1.Width, qPrintable(b->Name));
        }
        QVERIFY(r.PrintToPdf(pdf));
        const QStringList pages = pdfText(pdf).split('\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), 2);
        QVERIFY(!pages[0].contains(total));
        QVERIFY2(pages[1].contains(QRegularExpression("合计\\s+" + QRegularExpression::escape(total))),
                 qPrintable(pages[1]));
        // the caption column not printed: 合计 goes to the first column without a total
        g->CaptionSumCol = g->IndexOfColName("MX");
        prepareList(g.get(), "A4竖放", "MX");
        QCOMPARE(r.SummaryBand1.Find("QRSumTxt0")->Caption, QString("合计"));
        QVERIFY(r.RenderedPages().back().Texts.contains(total));
        // a list without a footer: no totals row
        g->SetDrawFooter(false);
        prepareList(g.get(), "A4竖放", "MX");
        QVERIFY(!r.SummaryBand1.Enabled);
        QVERIFY(!r.RenderedPages().back().Texts.contains(total));
    }

    // The totals row prints its amounts as the rows above print theirs: in the same font, as high
    // in their row, even when a total is longer than any amount above it.
    void totalsInTheBodysFont()
    {
        const GridSpec flow{{"", "RQ", "DJID", "MC", "SL", "DJ", "JE"},
                            {"", "日期", "单据编号", "单据类型", "数量", "单价", "金额"},
                            {20, 87, 108, 91, 83, 70, 40}};
        std::vector<QStringList> rows;
        for (int i = 10; i < 22; ++i)
            rows.push_back(
                {"20261201", QStringLiteral("XS202612010%1").arg(i), "销售单", "-2", "49382.715", "98765.43"});
        auto g = makeGrid(flow, rows);
        for (const char *n : {"SL", "JE"}) {
            g->Column(g->IndexOfColName(n))->SetDataTypePro(dpCurrency);
            g->Column(g->IndexOfColName(n))->ColSumFooter = true;
        }
        g->Column(g->IndexOfColName("JE"))->Money = true;
        g->SetDrawFooter(true);
        g->CaptionSumCol = g->IndexOfColName("RQ");
        const QString pdf = testArtifactDir() + "/list-totals.pdf";
        prepareList(g.get(), "A4竖放", "");
        TQRDJCXB &r = *QRDJCXB;
        QVERIFY(r.PrintToPdf(pdf));
        const TRenderedPage &page = r.RenderedPages()[0];
        // the rows' amount and the total's: letters as high, as far down in their row
        const auto find = [&](const QString &Name, const QString &Text) -> const TRenderedItem * {
            for (const TRenderedItem &it : page.Items)
                if (it.Name == Name && it.Text == Text)
                    return &it;
            return nullptr;
        };
        const auto ruleAbove = [&](const QRect &Box) {
            int y = -1;
            for (const QLine &l : page.Rules)
                if (l.y1() == l.y2() && l.y1() <= Box.top() && l.x1() <= Box.left() && l.x2() >= Box.right())
                    y = qMax(y, l.y1());
            return y;
        };
        const TRenderedItem *row = find("QRDetai5", "98765.43");
        const TRenderedItem *total = find("QRSumTxt5", "1185185.16");
        QVERIFY2(row && total, qPrintable(page.Texts.join('|')));
        QCOMPARE(total->Box.height(), row->Box.height());
        // the rows' band and the totals' start a rule apart by a pixel or two
        const int rowMiddle = row->Box.center().y() - ruleAbove(row->Box);
        const int totalMiddle = total->Box.center().y() - ruleAbove(total->Box);
        QVERIFY2(qAbs(totalMiddle - rowMiddle) <= 1,
                 qPrintable(QStringLiteral("%1 %2").arg(totalMiddle).arg(rowMiddle)));
        QVERIFY(!total->Clipped);
    }

    // The stock report's two-level captions on paper: each upper level once over its columns, the
    // lower levels under it, every caption whole and none over another, so quantity and value can
    // be told apart; a one-level list printed afterwards has a one-line header again.
    void twoLevelCaptionsStacked()
    {
        const GridSpec stock{{"", "MC", "QCSL", "QCJE", "QMSL", "QMJE"},
                             {"", "品名", "期初结存(成本)|数量", "期初结存(成本)|金额", "期末结存(成本)|数量",
                              "期末结存(成本)|金额"},
                             {20, 200, 52, 52, 52, 52}};
        auto g = makeGrid(stock, {{"运动鞋", "5", "500.00", "3", "300.00"}});
        prepareList(g.get(), "A4竖放", "");
        TQRDJCXB &r = *QRDJCXB;
        const QStringList faults = printFaults(r);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        const QStringList texts = r.RenderedPages()[0].Texts;
        QCOMPARE(texts.count("期初结存(成本)"), 1);
        QCOMPARE(texts.count("期末结存(成本)"), 1);
        QCOMPARE(texts.count("数量"), 2);
        QCOMPARE(texts.count("金额"), 2);
        QVERIFY(texts.contains("品名"));
        // the upper level spans its two columns, above their own captions
        const TQRItem *top = r.ColumnHeaderBand1.Find("QRHeadTop0");
        const TQRItem *qty = r.ColumnHeaderBand1.Find("QRHeadTxt1"), *value = r.ColumnHeaderBand1.Find("QRHeadTxt2");
        QCOMPARE(top->Left, qty->Left);
        QCOMPARE(top->Left + top->Width, value->Left + value->Width);
        QVERIFY(top->Top + top->Height <= qty->Top);
        QVERIFY(qty->Top + qty->Height <= r.ColumnHeaderBand1.Height);

        prepareList(docList(2).get(), "A4竖放", "MX");
        QCOMPARE(r.ColumnHeaderBand1.Height, 26);
        QCOMPARE(r.ColumnHeaderBand1.Find("QRHeadTop0")->Left, -1);
        QVERIFY(!r.RenderedPages()[0].Texts.contains("期初结存(成本)"));
    }

    // A report with many columns leaves an amount column narrower than its widest amount: the amount
    // prints on one line, whole and smaller, or as "###" where it cannot fit, never a part of it.
    void amountsStayOnOneLine()
    {
        const GridSpec profit{
            {"", "MC", "GG", "DW", "SL", "XSJE", "CBJE", "MLJE", "MLL", "BZ"},
            {"", "品名", "规格型号", "单位", "数量", "销售金额", "成本金额", "毛利", "毛利率", "备注"},
            {20, 160, 160, 60, 40, 36, 36, 36, 30, 160}};
        auto g =
            makeGrid(profit, {{"运动鞋", "跑步款", "双", "5012", "2000008.90", "1100000.00", "900008.90", "45.00", ""},
                              {"矿泉水", "550ml", "瓶", "3", "6.00", "2.40", "3.60", "60.00", ""}});
        for (const char *n : {"SL", "XSJE", "CBJE", "MLJE", "MLL"})
            g->Column(g->IndexOfColName(n))->SetDataTypePro(dpCurrency);
        prepareList(g.get(), "A4竖放", "");
        TQRDJCXB &r = *QRDJCXB;
        int amounts = 0;
        for (const TRenderedItem &it : r.RenderedPages()[0].Items) {
            if (!it.Name.startsWith(QLatin1String("QRDetai")) || !(IsPrintedNumber(it.Text) || it.Text == "###"))
                continue;
            ++amounts;
            const TQRItem *cell = r.DetailBand1.Find(it.Name);
            QVERIFY2(it.Box.height() <= TextHeightPx(cell->Font) + 1, qPrintable(it.Text + " on two lines"));
            QVERIFY2(!it.Clipped, qPrintable(it.Text));
        }
        const QStringList texts = r.RenderedPages()[0].Texts;
        QVERIFY2(amounts >= 10, qPrintable(texts.join('|')));
        // the sales amount whole; the profit in its narrower column whole or "###", never a part
        QVERIFY2(texts.contains(QStringLiteral("2000008.9")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("900008.9")) || texts.contains(QStringLiteral("###")),
                 qPrintable(texts.join('|')));
        for (const QString &t : texts)
            QVERIFY2(!t.contains(QStringLiteral("…")), qPrintable(t));
        QVERIFY2(!texts.contains(QStringLiteral("0")), qPrintable(texts.join('|')));
        const QStringList faults = printFaults(r);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // A goods name too long for its column breaks onto a second line and its row grows to hold
    // both lines above the row's bottom rule, the rows after it further down; the rows without a
    // broken text keep their height.
    void wrappedNameRowGrows()
    {
        const GridSpec sales{{"", "MC", "GG", "JE"}, {"", "品名", "规格型号", "金额"}, {20, 120, 80, 60}};
        const QString name = QStringLiteral("超长品名测试'%") + QString(60, QChar(0x540D));
        auto g = makeGrid(sales, {{"矿泉水", "550ml", "1.00"}, {name, "标准", "2.00"}, {"运动鞋", "跑步款", "3.00"}});
        prepareList(g.get(), "A4竖放", "");
        const TRenderedPage &page = QRDJCXB->RenderedPages()[0];
        int wrapped = 0;
        for (const TRenderedItem &it : page.Items) {
            if (!it.Text.contains(QLatin1Char('\n')))
                continue;
            ++wrapped;
            for (const QLine &l : page.Rules)
                if (l.dy() == 0 && l.x1() < it.Box.right() && l.x2() > it.Box.left())
                    QVERIFY2(l.y1() < it.Box.top() || l.y1() > it.Box.bottom(),
                             qPrintable(QStringLiteral("the rule at %1 strikes \"%2\" (%3..%4)")
                                            .arg(l.y1())
                                            .arg(it.Text)
                                            .arg(it.Box.top())
                                            .arg(it.Box.bottom())));
        }
        QCOMPARE(wrapped, 1);
        const QStringList faults = printFaults(*QRDJCXB);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // the rows' bottom rules: one row's height, two lines' height, one row's height apart
        std::vector<int> bottoms;
        for (const QLine &l : page.Rules)
            if (l.dy() == 0 && l.x1() == 0 &&
                l.y1() > QRDJCXB->PageHeaderBand1.Height + QRDJCXB->ColumnHeaderBand1.Height)
                bottoms.push_back(l.y1());
        QCOMPARE(int(bottoms.size()), 3);
        const int row = QRDJCXB->DetailBand1.Height;
        QCOMPARE(bottoms[2] - bottoms[1], row);
        QVERIFY(bottoms[1] - bottoms[0] > row);
    }

    void dataSetCopies()
    {
        auto g = docList(3);
        g->SetCell("DJID", 2, "");
        g->SetCell("JE", 4, "9"); // a row past the list with only an amount
        // A list grid marks no check-input column: every non-blank row is copied.
        GridToDataSet(g.get(), QRDJCXB->Table1, "MX");
        QCOMPARE(QRDJCXB->Table1.RecordCount(), 4);
        QCOMPARE(QRDJCXB->Table1.Text(3, "JE"), QString("9"));
        QVERIFY(QRDJCXB->Table1.IsFloatField("JE") && !QRDJCXB->Table1.IsFloatField("DJID"));
        // A document grid copies its entered lines only.
        g->CheckInputCol = g->ColIndexOfName("DJID");
        GridToDataSet(g.get(), QRDJCXB->Table1, "MX");
        QCOMPARE(QRDJCXB->Table1.RecordCount(), 2);
        QCOMPARE(QRDJCXB->Table1.Text(1, "DJID"), QString("XS20261200003"));
        QCOMPARE(VisibleColWidth(g.get(), "MX"), 180);
        QCOMPARE(VisibleColWidth(g.get(), ""), 220);
        // Reply records by element name; a missing element reads empty, a float field 0.
        pugi::xml_document doc;
        doc.load_string("<root><REC><DJID>A1</DJID><JE>3.50</JE></REC><REC><MX>x</MX></REC></root>");
        std::vector<pugi::xml_node> recs;
        for (pugi::xml_node r : doc.child("root").children("REC"))
            recs.push_back(r);
        XmlToDataSet(g.get(), recs, QRDJCXB->Table1, "MX");
        QCOMPARE(QRDJCXB->Table1.RecordCount(), 2);
        QCOMPARE(QRDJCXB->Table1.Text(0, "JE"), QString("3.5"));
        QCOMPARE(QRDJCXB->Table1.Text(1, "DJID"), QString());
        QCOMPARE(QRDJCXB->Table1.Text(1, "JE"), QString("0"));
        QCOMPARE(QRDJCXB->Table1.RecNo(), 0);
    }

    void titleAndDatePlacement()
    {
        auto g = docList(1);
        prepareList(g.get(), "A4竖放", "MX");
        TQRDJCXB &r = *QRDJCXB;
        QCOMPARE(r.QRLabelBT->Left, (r.PageHeaderBand1.Width - r.QRLabelBT->Width) / 2);
        // centred unless the range set after the title reaches the middle; then after the range
        const int rangeEnd = r.QRLabelLEFT->Left + r.QRLabelLEFT->Width;
        QCOMPARE(r.QRLabelCerter->Left, qMax((r.PageHeaderBand1.Width - r.QRLabelCerter->Width) / 2, rangeEnd + 20));
        r.QRLabelLEFT->SetCaption(QString(60, QChar(0x4E00)));
        r.SetTitle("很长很长的标题");
        QCOMPARE(r.QRLabelCerter->Left, r.QRLabelLEFT->Left + r.QRLabelLEFT->Width + 20);
    }

    void twoHundredRowsPaginate()
    {
        auto g = docList(200);
        prepareList(g.get(), "A4竖放", "MX");
        // A4 portrait less 10 + 10 mm: 1046 px; header 52 + titles 26; lines of 26: 37 a page.
        QCOMPARE(QRDJCXB->PageCount(), 6);
        QCOMPARE(QRDJCXB->QRLSumPage->Caption, QString("共6页"));
        QCOMPARE(QRDJCXB->QRExpr1->Left, QRDJCXB->QRLSumPage->Left - QRDJCXB->QRExpr1->Width - 4);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("list.pdf");
        QVERIFY(QRDJCXB->PrintToPdf(pdf));
        QCOMPARE(pdfPages(pdf), 6);
        const QStringList pages = pdfText(pdf).split('\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), 6);
        for (int i = 0; i < 6; ++i) {
            QVERIFY2(pages[i].contains(QStringLiteral("第%1页").arg(i + 1)), qPrintable(QString::number(i)));
            QVERIFY(pages[i].contains("共6页"));
            QVERIFY(pages[i].contains("销售单列表"));
        }
        QVERIFY(pages[0].contains("XS20261200037") && !pages[0].contains("XS20261200038"));
        QVERIFY(pages[5].contains("XS20261200200"));
        QVERIFY(!pdfText(pdf).contains("查看")); // MX never prints
        // Landscape takes fewer lines a page: 718 px less 78 gives 24 a page.
        prepareList(g.get(), "A4横放", "MX");
        QCOMPARE(QRDJCXB->QRLSumPage->Caption, QString("共9页"));
    }

    void previewPagesAndKeys()
    {
        auto g = docList(80); // three pages portrait
        prepareList(g.get(), "A4竖放", "MX");
        TPVForm *form = nullptr;
        TBandReport::PreviewHook() = [&](QWidget *w) { form = qobject_cast<TPVForm *>(w); };
        bool paperAsked = false;
        QRDJCXB->OnSetPaper = [&](QObject *) {
            paperAsked = true;
            return true;
        };
        QRDJCXB->Preview();
        QVERIFY(form);
        std::unique_ptr<TPVForm> own(form);
        QCOMPARE(form->windowTitle(), QString("销售单列表"));
        QCOMPARE(form->PageCount, 3);
        QCOMPARE(form->Edit1->text(), QString("第1页   共3页"));
        QVERIFY(grabNotBlank(form, "list_preview"));
        QTest::keyClick(form, Qt::Key_PageDown);
        QTest::keyClick(form, Qt::Key_PageDown);
        QCOMPARE(form->Edit1->text(), QString("第3页   共3页"));
        QTest::keyClick(form, Qt::Key_PageDown);
        QCOMPARE(form->Edit1->text(), QString("第3页   共3页"));
        QTest::keyClick(form, Qt::Key_PageUp);
        QCOMPARE(form->Edit1->text(), QString("第2页   共3页"));
        form->FirstPage();
        QCOMPARE(form->CurrentPage(), 1);
        form->LastPage();
        QCOMPARE(form->CurrentPage(), 3);
        const qreal z = form->QRPreview1->zoomFactor();
        form->ZoomIn();
        QVERIFY(form->QRPreview1->zoomFactor() > z);
        // Printing from the preview goes to the report's print path.
        TBandReport *printed = nullptr;
        TBandReport::PrintHook() = [&](TBandReport *r) { printed = r; };
        form->PrintPages();
        QCOMPARE(printed, static_cast<TBandReport *>(QRDJCXB.get()));
        QPointer<TPVForm> alive(form);
        own.release();
        form->SetPaper();
        QVERIFY(paperAsked);
        QTRY_VERIFY(alive.isNull()); // closed and freed itself
    }

    // Escape, and ctrl+W wherever the focus is in it, close the preview.
    void previewClosesByKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("onChild");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
        QTest::newRow("Escape on the pages") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
        QTest::newRow("ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier) << false;
        QTest::newRow("ctrl+W on the pages") << int(Qt::Key_W) << int(Qt::ControlModifier) << true;
    }

    void previewClosesByKey()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, onChild);
        auto g = docList(3);
        prepareList(g.get(), "A4竖放", "MX");
        QPointer<TPVForm> form;
        TBandReport::PreviewHook() = [&](QWidget *w) {
            form = qobject_cast<TPVForm *>(w);
            w->show();
        };
        QRDJCXB->Preview();
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowExposed(form.data()));
        QWidget *target = onChild ? static_cast<QWidget *>(form->QRPreview1) : form.data();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(form.isNull());
    }

    void printerlessPrintGoesToPdf()
    {
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("this machine has printers");
        auto g = docList(5);
        prepareList(g.get(), "A4竖放", "MX");
        QTemporaryDir dir;
        const QString pdf = dir.filePath("out.pdf");
        DialogScript script;
        script.expect("打印到文件", Dialogs::IdOk, pdf);
        QRDJCXB->Print();
        QVERIFY(script.allUsed());
        QCOMPARE(pdfPages(pdf), 1);
        QVERIFY(pdfText(pdf).contains("XS20261200005"));
    }

    void paperDialog()
    {
        DialogScript script;
        QString paper = "B5横放";
        script.expectForm("报表纸张设置", [](QDialog *d) {
            auto *f = static_cast<TSetPaperForm *>(d);
            return f->ComboBox1->currentText() == "B5" && f->ComboBox2->currentText() == "横放" ? QDialog::Accepted
                                                                                                : QDialog::Rejected;
        });
        QVERIFY(SetPaperForm->Execute(paper));
        QCOMPARE(paper, QString("B5横放"));
        // Neither size nor direction in the text: the previous choices stay; Cancel keeps the text.
        QString other = "自定义";
        script.expectForm("报表纸张设置", [](QDialog *d) {
            auto *f = static_cast<TSetPaperForm *>(d);
            return f->ComboBox1->currentText() == "B5" && f->ComboBox2->currentText() == "横放" ? QDialog::Rejected
                                                                                                : QDialog::Accepted;
        });
        QVERIFY(!SetPaperForm->Execute(other));
        QCOMPARE(other, QString("自定义"));
        script.expectForm("报表纸张设置", [](QDialog *d) {
            static_cast<TSetPaperForm *>(d)->ComboBox1->setCurrentText("A3");
            return int(QDialog::Accepted);
        });
        QVERIFY(SetPaperForm->Execute(other));
        QCOMPARE(other, QString("A3横放"));
        QVERIFY(script.allUsed());
        // The paper text drives the printed page.
        TDataForm::ApplyPaperSetting(other, QRDJCXB->Page);
        auto g = docList(1);
        prepareList(g.get(), other, "");
        QCOMPARE(QRDJCXB->PageSize.id(), QPageSize::A3);
        QVERIFY(QRDJCXB->Landscape);
    }
};

QUELBO_TEST_MAIN(TestListPrinter)
#include "test_listprinter.moc"
