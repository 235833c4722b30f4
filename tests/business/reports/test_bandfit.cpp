// The band renderer's fitting routines: characters per line, one- or two-line placement of data
// and expression labels, the end-of-page trial run, and labels kept between their neighbours.
#include "bandreport.h"
#include "testsupport.h"

#include <QTest>
#include "testmain.h"

namespace {
TQRItem fixedLabel(int chars)
{
    TQRItem l;
    l.kind = TQRItem::DBText;
    l.DataField = QStringLiteral("MC");
    l.AutoSize = false;
    l.Font = ReportFont(QStringLiteral("宋体"), 9);
    l.Width = chars * TextWidthPx(l.Font, QStringLiteral("A")) + 2;
    l.Height = TextHeightPx(l.Font);
    return l;
}

// A report of Rows one-field records whose detail band is 20 pixels high.
void fillReport(TBandReport &r, int Rows)
{
    r.PageSize = QPageSize(QSizeF(100, 100), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    r.MarginsMm = QMarginsF(5, 5, 5, 5);
    r.DetailBand1.Height = 20;
    TQRItem *d = r.DetailBand1.Add(TQRItem::DBText, QStringLiteral("QRDBText1"));
    d->DataField = QStringLiteral("ID");
    r.Table1.AddField(QStringLiteral("ID"), false);
    for (int i = 1; i <= Rows; ++i) {
        r.Table1.Append();
        r.Table1.Field(QStringLiteral("ID")) = QString::number(i);
        r.Table1.Post();
    }
}
} // namespace

class TestBandFit : public QObject
{
    Q_OBJECT
private slots:
    void charsPerLine();
    void oneOrTwoLines_data();
    void oneOrTwoLines();
    void charsPerLineKeptInTag();
    void endPageTrialRun();
    void labelKeptBetweenNeighbours();
};

void TestBandFit::charsPerLine()
{
    for (int n : {1, 6, 20}) {
        const TQRItem l = fixedLabel(n);
        QCOMPARE(LabelCharsPerLine(l), n);
    }
    TQRItem empty = fixedLabel(0);
    empty.Width = 0;
    QCOMPARE(LabelCharsPerLine(empty), 0);
}

void TestBandFit::oneOrTwoLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("top");
    QTest::newRow("short") << QStringLiteral("ABC") << 6;
    QTest::newRow("exactly ten bytes") << QStringLiteral("ABCDEFGHIJ") << 6;
    QTest::newRow("eleven bytes") << QStringLiteral("ABCDEFGHIJK") << 1;
    QTest::newRow("five double-byte") << QStringLiteral("一二三四五") << 6;
    QTest::newRow("double-byte across the end") << QStringLiteral("ABCDEFGHI一") << 1;
    QTest::newRow("empty") << QString() << 6;
}

void TestBandFit::oneOrTwoLines()
{
    QFETCH(QString, text);
    QFETCH(int, top);
    TQRItem l = fixedLabel(10);
    TPrintTable t;
    t.AddField(QStringLiteral("MC"), false);
    t.Append();
    t.Field(QStringLiteral("MC")) = text;
    t.Post();
    FitQRDBText(l, t, 6, 1);
    QCOMPARE(l.Tag, 10);
    QCOMPARE(l.Top, top);
    TQRItem e = fixedLabel(10);
    e.kind = TQRItem::Expr;
    FitQRExpr(e, text, 5, 1);
    QCOMPARE(e.Top, top == 6 ? 5 : 1);
}

void TestBandFit::charsPerLineKeptInTag()
{
    TQRItem l = fixedLabel(10);
    FitQRExpr(l, QStringLiteral("ABCDEFGHIJ"), 6, 1);
    QCOMPARE(l.Tag, 10);
    l.Width *= 2; // computed once: the wider label still counts ten
    FitQRExpr(l, QStringLiteral("ABCDEFGHIJKL"), 6, 1);
    QCOMPARE(l.Top, 1);
    l.Tag = 0;
    FitQRExpr(l, QStringLiteral("ABCDEFGHIJKL"), 6, 1);
    QCOMPARE(l.Top, 6);
}

void TestBandFit::endPageTrialRun()
{
    TBandReport full;
    fillReport(full, 40);
    full.OnEndPage = QuickRepEndPage;
    QVERIFY(full.Prepare() > 1); // Tag 0: the handler leaves the run alone
    QCOMPARE(full.Tag, 0);
    const int perPage = full.ContentHeightPx() / 20;

    TBandReport trial;
    fillReport(trial, 40);
    trial.Tag = -1000;
    trial.OnEndPage = QuickRepEndPage;
    QCOMPARE(trial.Prepare(), 1);
    // the run stood on the first record that did not fit
    QCOMPARE(trial.Tag, perPage + 1);
    QCOMPARE(trial.RenderedPages().front().Texts.size(), perPage);
}

void TestBandFit::labelKeptBetweenNeighbours()
{
    const QFont design = ReportFont(QStringLiteral("宋体"), 9);
    TQRItem l;
    l.Font = design;
    l.Left = 10;
    l.SetCaption(QStringLiteral("客户:华联超市(13800001111) 地址:解放路8号"));
    const int natural = l.Width;

    // room enough: unchanged
    FitLabelWidth(l, 10, 10 + natural + 5, design);
    QCOMPARE(l.Width, natural);
    QCOMPARE(FontPoints(l.Font), FontPoints(design));

    // a little less room: a smaller font, still one line, still from its left edge
    FitLabelWidth(l, 10, 10 + natural * 5 / 6, design);
    QVERIFY(FontPoints(l.Font) < FontPoints(design));
    QVERIFY(l.Left == 10 && l.Left + l.Width <= 10 + natural * 5 / 6);
    QVERIFY(l.AutoSize && !l.WordWrap);

    // far too little: two lines of the room there is at the smallest font
    FitLabelWidth(l, 10, 10 + natural / 4, design, 6);
    QVERIFY(!l.AutoSize && l.WordWrap);
    QCOMPARE(l.Width, natural / 4);
    QCOMPARE(l.Height, 2 * TextHeightPx(l.Font));
    QVERIFY(FontPoints(l.Font) < 7); // the smallest step at or above 6 points

    // a centred label moves to the middle of its room
    TQRItem c;
    c.Font = design;
    c.Alignment = Qt::AlignHCenter;
    c.SetCaption(QStringLiteral("(白存根|红收款|黄客户)"));
    FitLabelWidth(c, 100, 100 + c.Width + 40, design);
    QCOMPARE(c.Left, 120);
}

QUELBO_TEST_MAIN(TestBandFit)
#include "test_bandfit.moc"
