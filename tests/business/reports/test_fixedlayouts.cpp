// The eight fixed document layouts, each printed to PDF from three lines (a long name and
// model (GG) that take two lines, a line of zeros, a plain line) and read back: paper size,
// titles, column captions, cut texts, blank zeros, the debt label where the layout has one.
#include "dataunit.h"
#include "fixedlayouts.h"
#include "pvunit.h"
#include "reportstestutil.h"
#include "testsupport.h"

#include "testmain.h"
#include <QTest>

namespace {
// One row of toPdf: what a layout is expected to look like on paper. Name is also the key given to
// FixedLayout(). WrappedFields and FixedCuts run in parallel and toPdf indexes both with the same
// k, so a field added to one needs an entry in the other.
struct LayoutCase {
    QString Name;
    QSizeF PaperMm;
    QStringList Captions;
    QStringList WrappedFields;  // field (or expression) of each wrapped cell
    std::vector<int> FixedCuts; // byte width of each wrapped cell, 0 = by its characters per line
    QString ZeroField;          // a field that prints blank on the zero line
    // Must agree with whether the layout has a QRBDQK label; toPdf compares the two before it
    // prints.
    bool Debt = false;
};

// 33 double-byte characters, 66 bytes. It has to stay longer than one and a half times the cut of
// any cell it fills, or CutToBytes would have too little text to force a second line.
const QString LongBase = QStringLiteral("手工精制特级龙井绿茶礼盒装送礼佳品限量典藏版本年度新款春茶明前采摘");
const QString LongSpec = QStringLiteral("二百五十克乘以十二小盒纸箱外包装加厚防潮款式");

// The cell of a field or expression among the layout's cells.
TQRItem *cellOf(TFixedLayout &l, const QString &Field)
{
    // The first match wins. A joined cell is found by its whole expression, such as ZC_MC+'/'+GG,
    // and not by the single fields in it.
    for (TQRItem *c : l.ColumnCells)
        if (c->DataField == Field || c->Expression == Field)
            return c;
    return nullptr;
}

// Bytes that fit on a cell's first line: the cell's own Tag when it is set, otherwise the count
// worked out by LabelCharsPerLine. The cell must exist, since the result of cellOf is used
// unchecked.
int cutOf(TFixedLayout &l, const QString &Field)
{
    TQRItem *c = cellOf(l, Field);
    return c->Tag ? c->Tag : LabelCharsPerLine(*c);
}

// Three lines: long texts, zeros, plain. Text fields are given so that each wrapped cell needs
// a second line that the cell still holds.
void fillLines(TFixedLayout &l, const LayoutCase &c, QStringList &LongTexts)
{
    TPrintTable &t = l.Table1;
    t.Clear();
    // Text fields are added with false and numeric ones with true. All the layouts get the same
    // set of fields, whichever of them they print.
    for (const char *f : {"CZMC", "RZMC", "LBMC", "BZ", "ZC_ID", "ZC_MC", "GG", "DW", "SMemo"})
        t.AddField(QString::fromLatin1(f), false);
    for (const char *f : {"JE", "YSYF", "SL", "YDJ", "JF"})
        t.AddField(QString::fromLatin1(f), true);
    auto longText = [&](const QString &field, const QString &base) {
        // A field without a cell in this layout gets a nominal cut of 20, which also keeps cutOf
        // from being called for a missing cell.
        const int n = cellOf(l, field) ? cutOf(l, field) : 20;
        // One and a half lines: a cut of 20 gives 30 bytes, 10 characters on the first line and 5
        // on the second; a cut of 16 gives 24 bytes, 8 characters and then 4.
        return CutToBytes(base, n + n / 2);
    };
    t.Append();
    // Only the first wrapped field is looked at, so a layout with a joined cell has to list that
    // expression first.
    const bool joined = c.WrappedFields.value(0).contains(QLatin1Char('+'));
    t.Field("CZMC") = longText("CZMC", LongBase);
    t.Field("LBMC") = longText("LBMC", LongBase);
    t.Field("RZMC") = longText("RZMC", LongSpec);
    if (joined) {
        const int n = cutOf(l, c.WrappedFields.at(0));
        // The name stops just short of the cut so that the join runs over it: "/XL-9型" adds 1 + 4
        // + 2 = 7 bytes, which makes n + 3 bytes for an even n. The break then falls inside the
        // model.
        t.Field("ZC_MC") = CutToBytes(LongBase, n - 4);
        t.Field("GG") = QStringLiteral("XL-9型");
    } else {
        t.Field("ZC_MC") = longText("ZC_MC", LongBase);
        t.Field("GG") = longText("GG", LongSpec);
    }
    // Taken while the long line is still the current record, before the next Append moves on. The
    // order follows WrappedFields, which toPdf relies on when it pairs text k with field k.
    for (const QString &f : c.WrappedFields)
        LongTexts << (f.contains(QLatin1Char('+')) ? EvalTemplateExpr(t, f) : t.CurText(f));
    t.Field("ZC_ID") = QStringLiteral("SP0101");
    t.Field("DW") = QStringLiteral("盒");
    t.Field("BZ") = QStringLiteral("首行备注");
    t.Field("SMemo") = QStringLiteral("首行备注");
    t.Field("SL") = QStringLiteral("3");
    t.Field("YDJ") = QStringLiteral("41.5");
    t.Field("JE") = QStringLiteral("124.5");
    t.Field("YSYF") = QStringLiteral("130.25");
    t.Field("JF") = QStringLiteral("88");

    t.Append();
    // Short names that fit every cut, so this line takes the one-line place and can be found in
    // the PDF even though its numbers are blank.
    for (const char *f : {"CZMC", "RZMC", "LBMC", "ZC_MC", "GG"})
        t.Field(QString::fromLatin1(f)) = QStringLiteral("毛巾");
    for (const char *f : {"JE", "YSYF", "SL", "YDJ", "JF"})
        t.Field(QString::fromLatin1(f)) = QStringLiteral("0");

    t.Append();
    for (const char *f : {"CZMC", "RZMC", "LBMC", "ZC_MC", "GG"})
        t.Field(QString::fromLatin1(f)) = QStringLiteral("牙刷");
    t.Field("SL") = QStringLiteral("7");
    t.Field("YDJ") = QStringLiteral("6.25");
    t.Field("JE") = QStringLiteral("43.75");
    t.Field("YSYF") = QStringLiteral("43.75");
    t.Field("JF") = QStringLiteral("12");
    t.First();
}

void fillHeader(TFixedLayout &l)
{
    l.QRLabelGSMC->SetCaption(QStringLiteral("明远商行"));
    l.QRBH->SetCaption(QStringLiteral("单据号:XS2026121500007"));
    l.QRLabelLXDH->SetCaption(QStringLiteral("批发热线:0571-88886666"));
    l.QRLianSM->SetCaption(QStringLiteral("(白存根|红收款|黄客户)"));
    l.QRXM->SetCaption(QStringLiteral("客户:华联超市"));
    l.QRSKRQ->SetCaption(QStringLiteral("日期:2026-12-15"));
    l.QRLabelDT->SetCaption(QStringLiteral("2026-12-15 09:30:00"));
    // Only some of the layouts have the debt label; the pointer is null in the others.
    if (l.QRBDQK)
        l.QRBDQK->SetCaption(QStringLiteral("本单欠款:120.50"));
    l.QRJEDX1->SetCaption(QStringLiteral("金额大写:壹佰陆拾捌元贰角伍分"));
    l.QRXXHJ->SetCaption(QStringLiteral("小写:168.25"));
    l.QRYWY->SetCaption(QStringLiteral("业务:李四"));
}

// Paper size in millimetres as pdfinfo reports it. Points are 1/72 inch, so 595 x 842 becomes
// about 209.9 x 297.0. When no size is found the result is a default QSizeF of -1 x -1, which
// fails the comparison in toPdf.
QSizeF pdfPageMm(const QString &Pdf)
{
    const QString info = runTool(QStringLiteral("pdfinfo"), {Pdf});
    static const QRegularExpression re(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    const auto m = re.match(info);
    if (!m.hasMatch())
        return {};
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) * 25.4 / 72.0;
}

const QStringList SalesCaptions{"序号", "品名", "规格型号", "单位", "数量", "单价(元)", "金额(元)", "备注"};
} // namespace

// The layouts are created once and shared by all the tests here, so what one test puts into Table1
// or the labels is still there for the next. Tests that depend on the lines clear the table first.
class TestFixedLayouts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CreateFixedLayouts(); }
    void cleanupTestCase() { FreeFixedLayouts(); }
    void toPdf_data();
    void toPdf();
    void wrapAtBytes();
    void placedByItsCut_data();
    void placedByItsCut();
    void previewCaption();
};

void TestFixedLayouts::toPdf_data()
{
    QTest::addColumn<LayoutCase>("c");
    const QSizeF form(225.4, 98.4);
    // The A4 layout has a code column after the number. The A6 one drops the name column and turns
    // the model's caption, by then at index 1, into the joined one.
    QStringList a4 = SalesCaptions;
    a4.insert(1, QStringLiteral("编码"));
    QStringList a6 = SalesCaptions;
    a6.removeAt(1);
    a6[1] = QStringLiteral("品名规格型号");
    // Values follow the order of LayoutCase's fields. A cut of 20 or 16 is checked exactly; 0
    // leaves the width to the cell's characters per line and checks only that the text breaks
    // there.
    const QList<LayoutCase> cases{
        {"TQRXJYHD", form, {"序号", "出帐方式", "入帐方式", "金额(元)", "备注"}, {"CZMC", "RZMC"}, {20, 16}, "JE"},
        {"TQRXJYH", form, {"序号", "结算帐户", "金额(元)", "备注"}, {"LBMC", "RZMC"}, {20, 16}, "JE"},
        {"TQRSRFY", form, {"序号", "结算帐户", "实收(元)", "应收(元)", "备注"}, {"LBMC", "RZMC"}, {20, 16}, "YSYF"},
        {"TQRJFDH",
         form,
         {"序号", "单位", "数量", "兑换单价", "金额(元)", "使用积分"},
         {"ZC_MC", "GG"},
         {20, 16},
         "JF",
         true},
        {"TQRSPXS", form, SalesCaptions, {"ZC_MC", "GG"}, {0, 0}, "SL", true},
        {"TQRSPXSA4", QSizeF(210, 297), a4, {"ZC_MC", "GG"}, {0, 0}, "SL", true},
        {"TQRSPXSA5", QSizeF(148, 210), SalesCaptions, {"ZC_MC", "GG"}, {0, 0}, "SL", true},
        {"TQRSPXSA6", QSizeF(100, 100), a6, {"ZC_MC+'/'+GG"}, {0}, "SL", true},
    };
    for (const LayoutCase &c : cases)
        QTest::newRow(qPrintable(c.Name)) << c;
}

void TestFixedLayouts::toPdf()
{
    QFETCH(LayoutCase, c);
    TFixedLayout *l = FixedLayout(c.Name);
    QVERIFY(l);
    QCOMPARE(bool(l->QRBDQK), c.Debt);
    QStringList longTexts;
    fillLines(*l, c, longTexts);
    fillHeader(*l);

    // Placement: two lines on the long line, one on the others.
    for (const QString &f : c.WrappedFields) {
        TQRItem *cell = cellOf(*l, f);
        QVERIFY2(cell, qPrintable(f));
        l->Table1.MoveTo(0);
        const int two = cell->Top;
        l->Table1.MoveTo(1);
        QVERIFY2(cell->Top > two, qPrintable(f));
    }
    l->Table1.First();

    const QString pdf = testArtifactDir() + QStringLiteral("/fixed_") + c.Name + QStringLiteral(".pdf");
    QVERIFY(l->PrintToPdf(pdf));
    QCOMPARE(pdfPages(pdf), 1);
    const QSizeF mm = pdfPageMm(pdf);
    // Half a millimetre leaves room for rounding in the points; half a point is about 0.18 mm.
    QVERIFY2(qAbs(mm.width() - c.PaperMm.width()) < 0.5 && qAbs(mm.height() - c.PaperMm.height()) < 0.5,
             qPrintable(QStringLiteral("%1 x %2 mm").arg(mm.width()).arg(mm.height())));

    const QString text = squeezedText(pdfText(pdf));
    for (const QString &s :
         {QStringLiteral("商品销售单"), QStringLiteral("明远商行"), QStringLiteral("单据号:XS2026121500007"),
          QStringLiteral("客户:华联超市"), QStringLiteral("日期:2026-12-15"), QStringLiteral("合计"),
          QStringLiteral("(RMB)"), QStringLiteral("金额大写:壹佰陆拾捌元贰角伍分"), QStringLiteral("小写:168.25"),
          QStringLiteral("业务:李四"), QStringLiteral("欠款签名:")})
        QVERIFY2(text.contains(squeezedText(s)), qPrintable(s));
    // Captions are compared as written against the squeezed text, so they have to be given in the
    // form squeezedText leaves.
    for (const QString &s : c.Captions)
        QVERIFY2(text.contains(s), qPrintable(s));
    // Checks both ways: the debt text must be printed where the label exists and must be missing
    // everywhere else.
    QCOMPARE(text.contains(QStringLiteral("本单欠款:120.50")), c.Debt);

    // Each long text: its first bytes on one line, the rest on the next.
    for (int k = 0; k < c.WrappedFields.size(); ++k) {
        const int n = cutOf(*l, c.WrappedFields.at(k));
        if (c.FixedCuts[size_t(k)])
            QCOMPARE(n, c.FixedCuts[size_t(k)]);
        const QString full = longTexts.at(k);
        const QString first = CutToBytes(full, n);
        // Guards the checks below: if the whole text fitted the cut, there would be no second part
        // to look for.
        QVERIFY2(first.size() < full.size(), qPrintable(full));
        QVERIFY2(text.contains(squeezedText(first)), qPrintable(first));
        QVERIFY2(text.contains(squeezedText(full.mid(first.size()))), qPrintable(full.mid(first.size())));
        QVERIFY2(!text.contains(squeezedText(full)), qPrintable(full)); // never on one line
    }

    // The zero line prints its numbers blank: the field's cell printed on two lines of three.
    TQRItem *zero = cellOf(*l, c.ZeroField);
    QVERIFY(zero);
    // The zero field has a value on the first and third lines, so its cell should appear twice
    // among the rendered items. A blank cell leaves no item, and a printed zero would make the
    // count three.
    int printed = 0;
    for (const TRenderedPage &p : l->RenderedPages())
        for (const TRenderedItem &i : p.Items)
            if (i.Name == zero->Name) {
                ++printed;
                QVERIFY(i.Text != QLatin1String("0"));
            }
    QCOMPARE(printed, 2);
    // Shows that the zero line itself was printed, so the count of two comes from a blank cell and
    // not from a lost line.
    QVERIFY(text.contains(QStringLiteral("毛巾")));
    QVERIFY2(printFaults(*l).isEmpty(), qPrintable(printFaults(*l).join(QLatin1Char('\n'))));
}

// The limit is inclusive: 10 bytes stay on one line, and the 11th starts the second after a
// newline.
void TestFixedLayouts::wrapAtBytes()
{
    QCOMPARE(WrapAtBytes(QStringLiteral("ABCDEFGHIJ"), 10), QStringLiteral("ABCDEFGHIJ"));
    QCOMPARE(WrapAtBytes(QStringLiteral("ABCDEFGHIJK"), 10), QStringLiteral("ABCDEFGHIJ\nK"));
    // A double-byte character across the cut goes whole to the second line.
    QCOMPARE(WrapAtBytes(QStringLiteral("ABCDEFGHI一二"), 10), QStringLiteral("ABCDEFGHI\n一二"));
    QCOMPARE(WrapAtBytes(QString(), 10), QString());
}

void TestFixedLayouts::placedByItsCut_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("twoLines");
    // A text that breaks at its cut sits on the two-line place, whatever its length up to two
    // lines, so its second line never runs out of the row.
    QTest::newRow("入帐方式 16") << "TQRXJYHD"
                                 << "RZMC" << 16 << false;
    QTest::newRow("入帐方式 17") << "TQRXJYHD"
                                 << "RZMC" << 17 << true;
    QTest::newRow("入帐方式 24") << "TQRXJYHD"
                                 << "RZMC" << 24 << true;
    QTest::newRow("出帐方式 20") << "TQRXJYHD"
                                 << "CZMC" << 20 << false;
    QTest::newRow("出帐方式 22") << "TQRXJYHD"
                                 << "CZMC" << 22 << true;
    QTest::newRow("结算帐户 26") << "TQRXJYH"
                                 << "RZMC" << 26 << true;
    QTest::newRow("类别 20") << "TQRSRFY"
                             << "LBMC" << 20 << false;
    QTest::newRow("规格 17") << "TQRJFDH"
                             << "GG" << 17 << true;
}

void TestFixedLayouts::placedByItsCut()
{
    QFETCH(QString, layout);
    QFETCH(QString, field);
    QFETCH(int, bytes);
    QFETCH(bool, twoLines);
    TFixedLayout *l = FixedLayout(layout);
    QVERIFY(l);
    l->Table1.Clear();
    l->Table1.AddField(field, false);
    l->Table1.Append();
    // Each 'A' is one byte, so the length in characters is the length in bytes. The text is set
    // before MoveTo, and the cell's place is read after it.
    l->Table1.Field(field) = QString(bytes, QLatin1Char('A'));
    l->Table1.MoveTo(0);
    QCOMPARE(cellOf(*l, field)->Top, twoLines ? l->TwoLineTop : l->OneLineTop);
    // Placement and wrapping have to agree on the same cut. If they differed, a broken text could
    // sit on the one-line place, or a whole one on the two-line place.
    QCOMPARE(WrapAtBytes(l->Table1.CurText(field), cutOf(*l, field)).contains(QLatin1Char('\n')), twoLines);
}

void TestFixedLayouts::previewCaption()
{
    QPointer<QWidget> shown;
    // The hook hands over the window that Preview() makes, so the test can examine it and delete
    // it.
    TBandReport::PreviewHook() = [&shown](QWidget *f) { shown = f; };
    for (const char *name : {"TQRXJYHD", "TQRSPXSA6"}) {
        TFixedLayout *l = FixedLayout(QString::fromLatin1(name));
        QVERIFY(l);
        l->Preview();
        QVERIFY(qobject_cast<TPVForm *>(shown.data()));
        QCOMPARE(shown->windowTitle(), l->ReportTitle);
        // Deleting the window also clears the QPointer, so the next round cannot pass by looking
        // at the previous layout's window.
        delete shown.data();
    }
    TBandReport::PreviewHook() = nullptr;
}

QUELBO_TEST_MAIN(TestFixedLayouts)
#include "test_fixedlayouts.moc"
