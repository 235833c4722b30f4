// The print-template table, the amount in capitals and the document printer, a sales bill read
// back from its PDF.
#include "dataunit.h"
#include "gbk.h"
#include "reportstestutil.h"
#include "testsupport.h"
#include "xpdypub.h"

#include "testmain.h"
#include <QTemporaryDir>
#include <QTest>

namespace {
// The sales bill's line grid as the document form lays it out.
const GridSpec SaleLines{{"", "ZC_ID", "ZC_MC", "GG", "DW", "SL", "YDJ", "JE", "SMemo"},
                         {"", "代码", "品名", "规格", "单位", "数量", "单价", "金额", "备注"},
                         {20, 60, 120, 80, 40, 50, 60, 70, 80}};

// Each row carries eight values for nine columns, because the unnamed first column of SaleLines
// gets none: "SP001" lands in ZC_ID and "商品1" in ZC_MC. Line i has quantity i at 12.5, so three
// lines add up to 12.5 + 25 + 37.5 = 75 and thirty lines to 12.5 * 465 = 5812.5, the amounts that
// salesBillToPdf and longBillPaginates pass on.
std::unique_ptr<TQorExGrid> saleGrid(int lines)
{
    std::vector<QStringList> rows;
    for (int i = 1; i <= lines; ++i)
        rows.push_back({QStringLiteral("SP%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("商品%1").arg(i),
                        QStringLiteral("规格%1").arg(i), QStringLiteral("个"), QString::number(i), "12.5",
                        QString::number(12.5 * i), ""});
    auto g = makeGrid(SaleLines, rows);
    // JE and YDJ are typed as currency while SL keeps its default type; a case that needs a
    // currency quantity sets it itself.
    g->Column(g->IndexOfColName("JE"))->SetDataTypePro(dpCurrency);
    g->Column(g->IndexOfColName("YDJ"))->SetDataTypePro(dpCurrency);
    return g;
}

// The amount is a parameter of its own and is not summed from the grid, so a case can print a huge
// or odd total over a single line. The summary text stays at 75.00 whatever is passed, so the
// amount has to be checked through the words and the figures.
void fillSale(TXPDYPub *p, const TQorExGrid *g, double amount)
{
    DocSetTitle(p, "商 品 销 售 单");
    DocSetNumber(p, "单据号:XS2026121400007");
    DocSetDate(p, "2026年12月14日");
    DocSetCopiesNote(p, "(白存根|红收款|黄客户)");
    DocSetPrintTime(p, "2026-12-14 09:30:00");
    DocSetPartner(p, "客户:华联超市(13800001111) 地址:解放路8号");
    DocSetSummary(p, "本单合计:75.00元 优惠:0.00元 应收:75.00元 实收:75.00元");
    DocLoadGrid(p, g);
    DocSetAmountInWords(p, amount);
    DocSetAmountFigures(p, amount);
    DocSetCompany(p, "明远商行");
    DocSetHotline(p, "电话:0571-88886666");
    DocSetSalesman(p, "业务:李四  制单:王五");
    DocSetSignature(p, "客户签名:");
}

// Text read back from a PDF can hold blanks and line breaks where the layout put them, so both
// sides of a comparison are freed of whitespace: "商 品 销 售 单" is looked for as "商品销售单". The
// argument is taken by value because QString::remove changes the string it is called on.
QString squeeze(QString s)
{
    return s.remove(QRegularExpression(QStringLiteral("\\s")));
}

// Joins the texts of the rendered pages with '|', so a search for "|明远商行" finds the company only
// at the start of a text. The report must have been prepared or printed first, since the texts
// come from RenderedPages().
QString allText(const TBandReport &r)
{
    QStringList l;
    for (const TRenderedPage &p : r.RenderedPages())
        l << p.Texts;
    return l.join(QLatin1Char('|'));
}
} // namespace

// Drives the printer through the global PrintOptions: a case sets the option digits,
// CreateDocPrinter lays out the form for the template row they select, the Doc... calls fill it,
// and Prepare or PrintToPdf renders it. Checks then read the labels, the rendered pages or the
// text of the PDF. Options must be set before the printer is created, and texts filled in before
// it is rendered. The template table is shared by the cases as well.
class TestDocPrinter : public QObject
{
    Q_OBJECT
private slots:
    // Loaded once for the whole class; a case that replaces the table has to load it again before
    // it ends.
    void initTestCase() { LoadPrintTemplates(); }
    // Qt Test calls this after each test function and each data row, so the digits one case sets
    // do not choose the template of the next.
    void cleanup() { PrintOptions.clear(); }

    void templateTableAsCarried()
    {
        // The count together with the first and last keys notices a row lost or added at either
        // end. The casts are there because QCOMPARE wants the same type on both sides.
        QCOMPARE(int(PrintTemplates.size()), 133);
        QCOMPARE(PrintTemplates.front().first, QString("10"));
        QCOMPARE(PrintTemplates.back().first, QString("196"));
        const TPrintTemplate *t = FindPrintTemplate("14");
        QCOMPARE(t->Name, QString("无孔纸宽度80mm(适合热敏或针式小票打印机)"));
        QCOMPARE(t->Paper, QString("A6"));
        QCOMPARE(int(t->FontSize), 8);
        QCOMPARE(int(t->TotalWidth), 80);
        // Widths, fields, captions and alignment digits are parallel lists: five entries each
        // here, the first belonging to the ZC_MC+'/'+GG column. A change to one list needs the
        // same change in the others.
        QCOMPARE(t->ColWidths, QString("130,27,33,56,63"));
        QCOMPARE(t->Fields, QString("ZC_MC+'/'+GG,DW,SL,YDJ,JE"));
        QCOMPARE(t->Captions, QString("名  称,单位,数量,单价(元),金额(元)"));
        QCOMPARE(t->Aligns, QString("01222"));
        QCOMPARE(t->TwoLineFields, QString("ZC_MC+'/'+GG"));
        QCOMPARE(t->ZeroFields, QString("SL,YDJ,JE"));
        QCOMPARE(int(t->Flags), 1);
        QCOMPARE(int(FindPrintTemplate("32")->Flags), 5); // receipt on A4: no print time
        QCOMPARE(int(FindPrintTemplate("12")->Flags), 7);
        QCOMPARE(PrintTemplateName(196), QString("无孔纸宽度57mm(适合热敏小票打印机)"));
        // An unknown number gets the name "未定义", whereas FindPrintTemplate falls back to row "10"
        // for an unknown key, as templateKeys shows.
        QCOMPARE(PrintTemplateName(7), QString("未定义"));
        QCOMPARE(PrintTemplateName(100), QString("有孔纸宽度120mm(适合针式票据打印机)"));
    }

    // The key is the kind followed by the digit found at that position of the options, counted
    // from 1. Kind 10 with "0000000004" takes the tenth character, 4, and gives "104". A position
    // past the end or a character that is no digit counts as 0, so kind 12 with "45" gives "120".
    void templateKeys_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("rowTaken");
        QTest::newRow("kind 1, format 0") << "0" << 1 << "10"
                                          << "10";
        QTest::newRow("kind 10, format 4") << "0000000004" << 10 << "104"
                                           << "104";
        QTest::newRow("format 7 has no row") << "1234567" << 7 << "77"
                                             << "10";
        QTest::newRow("options shorter than kind") << "45" << 12 << "120"
                                                   << "120";
        QTest::newRow("no digit there") << "x" << 1 << "10"
                                        << "10";
    }
    void templateKeys()
    {
        QFETCH(QString, options);
        QFETCH(int, kind);
        QFETCH(QString, key);
        QFETCH(QString, rowTaken);
        PrintOptions = options;
        QCOMPARE(TemplateKey(kind), key);
        const TPrintTemplate *t = FindPrintTemplate(key);
        // Must come before the comparison: two null pointers would compare equal and the row would
        // pass without any template found.
        QVERIFY(t);
        // Comparing pointers proves that the fallback hands out the very entry of the table, not
        // merely one with equal contents.
        QCOMPARE(t, FindPrintTemplate(rowTaken));
    }

    void loaderRules()
    {
        // Of the five lines fed in, one survives: the two starting with "//" and the blank one are
        // skipped, and "6`short`line" is dropped for having too few fields. The kept row has a
        // backtick inside quotes; splitting there would push the captions and everything behind
        // them one field along.
        LoadPrintTemplatesFromText("//列名\r\n   \r\n//x`y\r\n"
                                   "5` 名称 ` A4 `abc`?`1,2`'a`b'+C,D`甲,乙`01`D`C`x\r\n"
                                   "6`short`line\r\n");
        QCOMPARE(int(PrintTemplates.size()), 1);
        const TPrintTemplate &t = PrintTemplates.front().second;
        QCOMPARE(PrintTemplates.front().first, QString("5"));
        QCOMPARE(t.Name, QString("名称 ")); // leading blanks dropped only
        QCOMPARE(int(t.FontSize), 9);       // not numbers: the defaults
        QCOMPARE(int(t.TotalWidth), 519);
        QCOMPARE(int(t.Flags), 0);
        QCOMPARE(t.Fields, QString("'a`b'+C,D")); // the quote holds the separator off
        QCOMPARE(t.Captions, QString("甲,乙"));
        // The table is global, so the carried one is put back for the cases that follow.
        LoadPrintTemplates();
    }

    // Every decimal place is written with its unit, zeros included, and never contracted: 1001
    // becomes 壹仟零佰零拾壹元零角零分. The last row goes past the largest unit there is and expects an empty
    // string instead of wrong words.
    void amountInCapitals_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("withSign");
        QTest::addColumn<QString>("words");
        QTest::newRow("0") << 0.0 << false << "零元零角零分";
        QTest::newRow("0.05") << 0.05 << false << "零元零角伍分";
        // In binary, 0.29 * 100 comes out just under 29, so an amount cut off instead of rounded
        // to cents would read 贰角捌分.
        QTest::newRow("0.29") << 0.29 << false << "零元贰角玖分";
        QTest::newRow("0.5") << 0.5 << false << "零元伍角零分";
        QTest::newRow("0.125 half up, as the figures") << 0.125 << false << "零元壹角叁分";
        // Written as a product so that the amount carries the binary error of the multiplication.
        // Worked out exactly it is 341.145, and the half cent has to go up to 341.15.
        QTest::newRow("341.145 in cents") << 399 * 0.855 << false << "叁佰肆拾壹元壹角伍分";
        QTest::newRow("10") << 10.0 << false << "壹拾零元零角零分";
        QTest::newRow("100") << 100.0 << false << "壹佰零拾零元零角零分";
        QTest::newRow("100.5") << 100.5 << false << "壹佰零拾零元伍角零分";
        QTest::newRow("1001") << 1001.0 << false << "壹仟零佰零拾壹元零角零分";
        QTest::newRow("1234.5") << 1234.5 << false << "壹仟贰佰叁拾肆元伍角零分";
        QTest::newRow("10000.01") << 10000.01 << false << "壹万零仟零佰零拾零元零角壹分";
        QTest::newRow("100000000") << 100000000.0 << false << "壹亿零仟零佰零拾零万零仟零佰零拾零元零角零分";
        QTest::newRow("negative, no sign") << -12.3 << false << "壹拾贰元叁角零分";
        QTest::newRow("negative, sign") << -12.3 << true << "负壹拾贰元叁角零分";
        QTest::newRow("beyond the units") << 1e13 << false << "";
    }
    void amountInCapitals()
    {
        QFETCH(double, amount);
        QFETCH(bool, withSign);
        QFETCH(QString, words);
        QCOMPARE(AmountInChineseCapitals(2, withSign, amount), words);
    }

    // One printer takes several amounts in a row, so the case also shows that nothing of an
    // earlier amount stays in the labels when the next one is shorter or has a sign.
    void amountLabels()
    {
        TXPDYPub *p = nullptr;
        PrintOptions = "1"; // 241 mm, wide
        CreateDocPrinter(p, nullptr, pkSale);
        // CreateDocPrinter hands the new printer back through its reference argument; own deletes
        // it at the end while p goes on being used as a plain pointer.
        std::unique_ptr<TXPDYPub> own(p);
        DocSetAmountInWords(p, 1234.5);
        DocSetAmountFigures(p, 1234.5);
        QCOMPARE(p->QRXXHJF->Caption, QString("￥1234.50"));
        QString shown;
        // The words are spread one character to a label. 1234.5 has six digits with six units,
        // which fills QRJEDX1 to QRJEDX12 exactly.
        for (int n = 1; n <= 12; ++n)
            shown += p->SummaryBand1.Find(QStringLiteral("QRJEDX%1").arg(n))->Caption;
        QCOMPARE(shown, QString("壹仟贰佰叁拾肆元伍角零分"));
        // Without a sign the odd labels hold digits and the even ones units: label 3 is 贰 and
        // label 4 is 佰.
        TQRItem *digit = p->SummaryBand1.Find("QRJEDX3"), *unit = p->SummaryBand1.Find("QRJEDX4");
        QCOMPARE(digit->Font.family(), QString("楷体_GB2312"));
        QCOMPARE(unit->Font.family(), QString("宋体"));
        QCOMPARE(unit->Top, p->QRJEDX1->Top + 3);
        // Labels stand 15 pixels apart and a unit another 2 to the right, so label 4 sits 3 * 15 +
        // 2 = 47 pixels from the first.
        QCOMPARE(unit->Left, p->QRJEDX1->Left + 15 * 3 + 2);
        QVERIFY(FontPoints(unit->Font) < FontPoints(digit->Font));
        // A shorter amount afterwards: the labels beyond it print nothing.
        DocSetAmountInWords(p, 5);
        // 伍元零角零分 has six characters, so label 6 is the last one in use.
        QCOMPARE(p->SummaryBand1.Find("QRJEDX6")->Caption, QString("分"));
        QCOMPARE(p->SummaryBand1.Find("QRJEDX7")->Caption, QString());
        QCOMPARE(p->SummaryBand1.Find("QRJEDX12")->Caption, QString());
        // 22 characters: twenty labels show, up to 角.
        DocSetAmountInWords(p, 100000000);
        QCOMPARE(p->SummaryBand1.Find("QRJEDX20")->Caption, QString("角"));
        QVERIFY(!p->SummaryBand1.Find("QRJEDX21"));
        DocSetAmountFigures(p, -12.3);
        QCOMPARE(p->QRXXHJF->Caption, QString("￥-12.30"));
        // A negative amount (a reversal, a refund) says so in words too.
        DocSetAmountInWords(p, -170);
        shown.clear();
        for (int n = 1; n <= 12; ++n)
            shown += p->SummaryBand1.Find(QStringLiteral("QRJEDX%1").arg(n))->Caption;
        // The sign takes the first label and moves the rest along by one. These are eleven
        // characters, so the twelfth label adds an empty caption.
        QCOMPARE(shown, QString("负壹佰柒拾零元零角零分"));
        // With digits now on the even labels, the font must follow the character and not the
        // label's number; 负 is set in the font of the units.
        QCOMPARE(p->SummaryBand1.Find("QRJEDX1")->Font.family(), QString("宋体"));
        QCOMPARE(p->SummaryBand1.Find("QRJEDX2")->Font.family(), QString("楷体_GB2312"));
    }

    // A bill of 1,999,998.00 on the narrow and the wide paper: the amount in words stays clear of the
    // amount in figures, shrunk or cut short with "…", and the figures print whole.
    void largeAmountKeepsClearOfTheFigures_data()
    {
        QTest::addColumn<QString>("paper");
        QTest::newRow("120 mm") << "0";
        QTest::newRow("241 mm") << "1";
    }

    void largeAmountKeepsClearOfTheFigures()
    {
        QFETCH(QString, paper);
        PrintOptions = paper;
        TXPDYPub *p = nullptr;
        CreateDocPrinter(p, nullptr, pkSale);
        std::unique_ptr<TXPDYPub> own(p);
        auto g = saleGrid(1);
        fillSale(p, g.get(), 1999998);
        QTemporaryDir dir;
        QVERIFY(p->PrintToPdf(dir.filePath("large.pdf")));
        // printFaults looks at the rendered pages, so it has to come after PrintToPdf.
        const QStringList faults = printFaults(*p);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QString words;
        QRect figures;
        // The summary band prints under the last line, hence the last page. The words are put
        // together from their labels in the order in which these were rendered.
        for (const TRenderedItem &it : p->RenderedPages().back().Items) {
            if (it.Name.startsWith(QLatin1String("QRJEDX")))
                words += it.Text;
            if (it.Name == QLatin1String("QRXXHJF")) {
                QCOMPARE(it.Text, QString("￥1999998.00"));
                figures = it.Box;
            }
        }
        // A default QRect is empty, so this fails when no QRXXHJF item was met and its text
        // therefore never compared.
        QVERIFY(!figures.isEmpty());
        const QString full = QStringLiteral("壹佰玖拾玖万玖仟玖佰玖拾捌元零角零分");
        // Words cut short must still be a true beginning of the full amount: the "…" is taken off
        // and the rest compared from the start.
        QVERIFY2(words == full || (words.endsWith(QStringLiteral("…")) && full.startsWith(words.chopped(1))),
                 qPrintable(words));
        // the next bill prints as designed again
        DocSetAmountInWords(p, 5);
        QCOMPARE(p->SummaryBand1.Find("QRJEDX1")->Caption, QString("伍"));
        // The shrunken layout must not stick to the printer: label 2 holds the unit 元 again at 15
        // + 2 = 17 pixels from the first.
        QCOMPARE(p->SummaryBand1.Find("QRJEDX2")->Left, p->QRJEDX1->Left + 15 + 2);
        QVERIFY(p->SummaryBand1.Find("QRJEDX2")->Visible);
    }

    // A line too wide for the bill's cells, printed and read back from the PDF: 单价 and 数量 print
    // whole (smaller) or as "###", never their last digits; a long goods name ends with "…" on the
    // last line its cell holds, and a Latin word goes whole onto the next line.
    void wideNumbersAndLongNamesOnPaper()
    {
        PrintOptions = "0";
        TXPDYPub *p = nullptr;
        CreateDocPrinter(p, nullptr, pkSale);
        std::unique_ptr<TXPDYPub> own(p);
        const QString name =
            QStringLiteral("Wireless Bluetooth Headphones Professional Noise Cancelling 降噪耳机旗舰版");
        auto g = makeGrid(SaleLines, {{"SP001", name, "标准版", "副", "6172839.45", "12345678.90", "12345.00", ""}});
        // The quantity is typed as currency here as well, unlike in saleGrid, so that all three
        // number columns are treated as numbers.
        for (const char *c : {"SL", "YDJ", "JE"})
            g->Column(g->IndexOfColName(c))->SetDataTypePro(dpCurrency);
        fillSale(p, g.get(), 12345);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("wide.pdf");
        QVERIFY(p->PrintToPdf(pdf));
        const QString text = pdfText(pdf);
        // A number cut at the front would show as "…45" or "…90", a believable but wrong figure.
        // These are the last digits of the quantity and the unit price.
        QVERIFY2(!text.contains(QStringLiteral("…4")) && !text.contains(QStringLiteral("…9")), qPrintable(text));
        for (const QString &number : {QStringLiteral("12345678.90"), QStringLiteral("6172839.45")}) {
            bool seen = false;
            for (const TRenderedItem &it : p->RenderedPages()[0].Items)
                if (it.Text == number || it.Text == QStringLiteral("###")) {
                    seen = true;
                    QVERIFY2(!it.Clipped, qPrintable(it.Text));
                } else {
                    // What follows the last "…" is taken, or the whole text when it has none.
                    // "…8.90" leaves "8.90", which ends 12345678.90 and fails. Tails under two
                    // characters are let through, since a lone digit such as a line number could
                    // match by chance.
                    const QString tail = it.Text.section(QStringLiteral("…"), -1);
                    QVERIFY2(tail.size() < 2 || !number.endsWith(tail), qPrintable(it.Text));
                }
            QVERIFY2(seen, qPrintable(number + " in " + allText(*p)));
            QVERIFY2(squeeze(text).contains(number) || text.contains(QStringLiteral("###")), qPrintable(text));
        }
        const auto named = std::find_if(p->RenderedPages()[0].Items.begin(), p->RenderedPages()[0].Items.end(),
                                        [](const TRenderedItem &it) { return it.Text.startsWith("Wireless"); });
        QVERIFY(named != p->RenderedPages()[0].Items.end());
        QVERIFY2(named->Text.endsWith(QStringLiteral("…")), qPrintable(named->Text));
        QVERIFY2(!named->Clipped, qPrintable(named->Text));
        const QStringList lines = named->Text.split(QLatin1Char('\n'));
        // The last line is left out because it ends with "…", which is not part of the name. The
        // earlier lines, joined without their breaks, must be a beginning of the name, so a break
        // may neither lose nor add a character, blanks included.
        for (int i = 0; i + 1 < lines.size(); ++i) {
            const QString joined = lines.mid(0, i + 1).join(QString());
            // A break is wrong when letters stand on both sides and the left one is Latin.
            // isLetter() is true for Chinese characters too, and those may be parted anywhere,
            // which is why the code above 0x7f is let through.
            QVERIFY2(name.startsWith(joined), qPrintable(named->Text));
            // a line ends where a word does
            QVERIFY2(!name.at(joined.size()).isLetter() || !lines.at(i).back().isLetter() ||
                         lines.at(i).back().unicode() > 0x7f,
                     qPrintable(named->Text));
        }
        QVERIFY2(squeeze(text).contains(QStringLiteral("…")), qPrintable(text));
    }

    void salesBillToPdf()
    {
        PrintOptions = "0"; // row "10": 120 mm, ruled, copies note, no print time
        TXPDYPub *p = nullptr;
        CreateDocPrinter(p, nullptr, pkSale);
        std::unique_ptr<TXPDYPub> own(p);
        QVERIFY(!p->Narrow);
        QCOMPARE(int(p->ColumnCells.size()), 8);
        // The first column is no field of the grid but the line counter, which is why the printed
        // rows start with 1, 2, 3.
        QCOMPARE(p->ColumnCells[0]->Expression, QString("COUNT"));
        auto g = saleGrid(3);
        // Changed before fillSale, which loads the grid into the report. The amount column keeps
        // its value, so the total of 75 still matches the lines.
        g->SetCell("SL", 2, "0");
        fillSale(p, g.get(), 75);
        p->ReportTitle = "销售单";
        QTemporaryDir dir;
        const QString pdf = dir.filePath("sale.pdf");
        QVERIFY(p->PrintToPdf(pdf));
        QCOMPARE(pdfPages(pdf), 1);
        // header and footer texts keep clear of each other (the copies note between phone and number)
        const QStringList faults = printFaults(*p);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        const QString text = pdfText(pdf);
        QFile::copy(pdf, testArtifactDir() + "/sales_bill.pdf");
        const QString flat = squeeze(text);
        // The wanted texts are written without blanks because they are looked for in the squeezed
        // text.
        for (const char *want : {"商品销售单",
                                 "单据号:XS2026121400007",
                                 "2026年12月14日",
                                 "客户:华联超市(13800001111)地址:解放路8号",
                                 "本单合计:75.00元",
                                 "白存根|红收款|黄客户",
                                 "明远商行",
                                 "电话:0571-88886666",
                                 "合计(大写)",
                                 "柒拾伍元零角零分",
                                 "￥75.00",
                                 "业务:李四制单:王五",
                                 "客户签名:",
                                 "序号",
                                 "品名",
                                 "金额(元)",
                                 "商品1",
                                 "商品3",
                                 "规格2",
                                 "12.5",
                                 "37.5"})
            QVERIFY2(flat.contains(QString::fromUtf8(want)), want);
        // The time is spelled without its blank for the same reason; with the blank it could never
        // be found and the check would prove nothing.
        QVERIFY2(!flat.contains("2026-12-1409:30:00"), "flags 5 print no time");
        // Line numbers run 1..3; the zero quantity of line 2 prints blank.
        QStringList lines = text.split('\n');
        const QString line2 =
            *std::find_if(lines.begin(), lines.end(), [](const QString &l) { return l.contains("商品2"); });
        QVERIFY2(line2.trimmed().startsWith("2"), qPrintable(line2));
        // Looks for a zero standing alone between blanks, so the zeros within other figures do not
        // count.
        QVERIFY2(!line2.contains(QRegularExpression("\\s0\\s")), qPrintable(line2));
    }

    void longBillPaginates()
    {
        PrintOptions = "0";
        TXPDYPub *p = nullptr;
        CreateDocPrinter(p, nullptr, pkSale);
        std::unique_ptr<TXPDYPub> own(p);
        auto g = saleGrid(30);
        fillSale(p, g.get(), 5812.5);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("long.pdf");
        QVERIFY(p->PrintToPdf(pdf));
        // 120 mm pages less 5 + 5 mm: 415 px; header 84 + titles 26; lines 25: 12 a page; the
        // summary fits under the last six.
        QCOMPARE(pdfPages(pdf), 3);
        QCOMPARE(p->PageCount(), 3);
        const auto &pages = p->RenderedPages();
        for (const TRenderedPage &pg : pages)
            QVERIFY(pg.Texts.contains("商 品 销 售 单"));
        // Texts is a list of whole strings, so contains() needs an exact match and "商品1" would not
        // be taken for "商品12".
        QVERIFY(pages[0].Texts.contains("商品12") && !pages[0].Texts.contains("商品13"));
        QVERIFY(pages[2].Texts.contains("商品30") && pages[2].Texts.contains("￥5812.50"));
        QVERIFY(squeeze(pdfText(pdf)).contains("伍仟捌佰壹拾贰元伍角零分"));
    }

    void rollLayout()
    {
        PrintOptions = "4"; // row "14": 80 mm roll
        TXPDYPub *p = nullptr;
        CreateDocPrinter(p, nullptr, pkSale);
        std::unique_ptr<TXPDYPub> own(p);
        QVERIFY(p->Narrow);
        QCOMPARE(p->MarginsMm, QMarginsF(5, 0, 5, 5));
        QCOMPARE(int(p->ColumnCells.size()), 5);
        QCOMPARE(p->ColumnCells[0]->Expression, QString("ZC_MC+'/'+GG"));
        // The merged name column is the one listed in TwoLineFields of row "14", so it takes the
        // first two-line slot.
        QCOMPARE(p->TwoLineCells[0], p->ColumnCells[0]);
        auto g = saleGrid(2);
        // Eighteen double-byte characters are 36 bytes, and "/规格2" adds 6 more: too much for the
        // two lines of this cell.
        g->SetCell("ZC_MC", 2, "非常非常长的商品名称需要两行才能放下");
        fillSale(p, g.get(), 75);
        QVERIFY(squeeze(p->QRJEDX1->Caption).isEmpty());
        p->Prepare();
        // nothing overlaps (a name longer than the cell's two lines ends with "…" there)
        const QStringList overlaps = printFaults(*p).filter(QStringLiteral("\" over \""));
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join('\n')));
        const QString all = allText(*p);
        QVERIFY(all.contains("合计金额"));
        QVERIFY(all.contains("￥75.00"));
        QVERIFY(all.contains("商品1/规格1"));
        QVERIFY(all.contains("|明远商行")); // the footer line prints the company
        // fillSale sets these texts whatever the paper, so their absence shows that the roll
        // layout itself leaves them out.
        for (const char *absent : {"电话:", "柒拾伍", "客户签名:", "本单合计", "业务:李四", "(白存根"})
            QVERIFY2(!all.contains(QString::fromUtf8(absent)), absent);
        // The long name breaks onto a second line within the cell's byte budget.
        QString wrapped = *std::find_if(p->RenderedPages()[0].Texts.begin(), p->RenderedPages()[0].Texts.end(),
                                        [](const QString &t) { return t.startsWith("非常"); });
        QVERIFY(wrapped.contains('\n'));
        // The line budget counts bytes, a Chinese character being two, so the first line is
        // measured with Gbk::byteLength and not by its number of characters.
        const int budget = CharsPerLine(*p->ColumnCells[0]);
        QVERIFY(Gbk::byteLength(wrapped.section('\n', 0, 0)) <= budget);
        QVERIFY2(wrapped.endsWith(QStringLiteral("…")), qPrintable(wrapped));
        // remove() takes the break out of wrapped itself, so this check has to stay behind those
        // that need the two lines.
        QVERIFY2(QString("非常非常长的商品名称需要两行才能放下/规格2").startsWith(wrapped.remove('\n').chopped(1)),
                 qPrintable(wrapped));
    }

    void atMostFiveWrappingColumns()
    {
        TXPDYPub p;
        p.FontSize = 9;
        // Builds the columns directly, with no template: all six fields are named as two-line
        // fields, one more than the report has slots for.
        p.BuildColumns(210, {10, 10, 10, 10, 10, 10}, "a,b,c,d,e,f", "A,B,C,D,E,F", "000000", "A,B,C,D,E,F", "");
        QCOMPARE(int(p.TwoLineCount), 5);
        for (int k = 0; k < 5; ++k)
            QCOMPARE(p.TwoLineCells[k], p.ColumnCells[size_t(k)]);
        QVERIFY(!p.TwoLineCells[5]);
        TQRItem *sixth = p.ColumnCells[5];
        QVERIFY(!sixth->OnPrint); // small font and full height, but one line
        QCOMPARE(sixth->Height, p.DetailBand1.Height);
        QCOMPARE(FontPoints(sixth->Font), FontPoints(p.ColumnCells[0]->Font));
        QVERIFY(FontPoints(sixth->Font) < 9);
        // A caption wider than its column shrinks; weights summing to nothing give no width.
        p.BuildColumns(57, {1, 100}, "一个非常长的列标题,b", "A,B", "", "", "");
        // The weights 1 and 100 leave the first column 1/101 of the page. Its title either fits
        // there or has reached the smallest font, 4 points.
        QVERIFY(p.ColumnTitles[0]->Width <= int(p.PageWidth / 101.0) || FontPoints(p.ColumnTitles[0]->Font) <= 4);
        p.BuildColumns(120, {0, 0}, "a,b", "A,B", "", "", "");
        QCOMPARE(p.ColumnCells[1]->Width, -4);
        p.Prepare(); // nothing to share out, still prints
    }

    void twoLineCellPlacement()
    {
        TQRItem cell;
        cell.kind = TQRItem::DBText;
        cell.DataField = "MC";
        cell.Font = ReportFont("宋体", 8);
        cell.Width = TextWidthPx(cell.Font, "A") * 10; // ten bytes a line
        TPrintTable t;
        t.AddField("MC", false);
        t.Append();
        t.SetText(0, 0, "短名");
        // The last two arguments are the top for one line and the top for two. "短名" is 4 bytes of
        // the 10 and stays at 6; six Chinese characters are 12 bytes and move up to 1.
        WrapTwoLineCell(cell, t, 6, 1);
        QCOMPARE(cell.Top, 6);
        t.SetText(0, 0, "一二三四五六");
        WrapTwoLineCell(cell, t, 6, 1);
        QCOMPARE(cell.Top, 1);
        QCOMPARE(FitFirstLine("一二三四五六", 10), QString("一二三四五"));
        // The third byte would be half of 一, so the line ends before it and one byte stays unused.
        QCOMPARE(FitFirstLine("ab一", 3), QString("ab"));
        QCOMPARE(FitFirstLine("一", 1), QString()); // the whole text goes to the second line
        // a Latin word is not cut in two: it goes whole to the second line, unless it fills the first
        QCOMPARE(FitFirstLine("华为手机P60", 9), QString("华为手机"));
        // Twelve bytes would reach "Bluetooth He", so the line goes back to the blank, which stays
        // on the first line.
        QCOMPARE(FitFirstLine("Bluetooth Headset", 12), QString("Bluetooth "));
        QCOMPARE(FitFirstLine("Headphones", 4), QString("Head"));
    }

    void flagsHidePrintTimeAndNote()
    {
        PrintOptions = "000000000003"; // row "123": 190 mm, flags 5
        TXPDYPub *p = nullptr;
        CreateDocPrinter(p, nullptr, pkPurchaseReturn);
        std::unique_ptr<TXPDYPub> own(p);
        auto g = saleGrid(1);
        fillSale(p, g.get(), 12.5);
        p->Prepare();
        QVERIFY(allText(*p).contains("(白存根|红收款|黄客户)"));
        QVERIFY(!allText(*p).contains("2026-12-14 09:30:00"));
        PrintOptions = "000"
                       "3"; // row "43": flags 1, neither
        CreateDocPrinter(p, nullptr, pkPayment);
        // release() lets go of the first printer without deleting it, and reset() then takes over
        // the second one, which p points to by now. The new printer has none of the earlier texts,
        // so fillSale runs again.
        own.release();
        own.reset(p);
        fillSale(p, g.get(), 12.5);
        p->Prepare();
        QVERIFY(!allText(*p).contains("(白存根|红收款|黄客户)"));
        QVERIFY(!allText(*p).contains("2026-12-14 09:30:00"));
    }

    void assemblyRowsInsertedAndAppended()
    {
        PrintOptions = "";
        TXPDYPub *p = nullptr;
        CreateDocPrinter(p, nullptr, pkAssembly);
        std::unique_ptr<TXPDYPub> own(p);
        auto before = saleGrid(2), after = saleGrid(1);
        // DocInsert places a record before the current one, so DocFirst has to come first for 拆装前
        // to lead the list. DocAppend goes to the end, and DocPost closes that record before the
        // rows of the second grid are added: 1 + 2 + 1 + 1 = 5.
        DocLoadGrid(p, before.get());
        DocFirst(p);
        DocInsert(p);
        DocField(p, "ZC_MC") = "拆装前";
        DocAppend(p);
        DocField(p, "ZC_MC") = "拆装后";
        DocPost(p);
        DocAppendGridRows(p, after.get());
        QCOMPARE(p->Table1.RecordCount(), 5);
        QStringList names;
        for (int r = 0; r < 5; ++r)
            names << p->Table1.Text(r, "ZC_MC");
        QCOMPARE(names, QStringList({"拆装前", "商品1", "商品2", "拆装后", "商品1"}));
        QCOMPARE(p->Table1.Text(1, "JE"), QString("12.5")); // currency: float, short form
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the code moc generates for it has to be
// included behind it.
QUELBO_TEST_MAIN(TestDocPrinter)
#include "test_docprinter.moc"
