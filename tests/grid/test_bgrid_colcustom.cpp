// Named column layouts in WinGrid.Dat: five layouts per grid survive a save and a read.
#include "colcustom.h"
#include "stringexgrid.h"
#include "testsupport.h"

#include <QTest>
#include "testmain.h"

class TestBgridColCustom : public QObject
{
    Q_OBJECT
private slots:
    void fiveLayoutsRoundTrip()
    {
        TempRoot root;
        TStringExGrid g;
        g.SetColCount(4);
        // One grid is saved under every style in turn. Captions carry the style number and column
        // 3 is hidden for odd styles, so a mix-up between layouts is noticed.
        for (int style = 0; style < ColCustom::LayoutCount; ++style) {
            g.Column(1)->SetCaption(QStringLiteral("名称%1").arg(style));
            g.Column(2)->SetCaption(QStringLiteral("数量,件%1").arg(style)); // a comma in a caption
            if (style % 2)
                g.HideColumn(g.PositionOfColIndex(3));
            else
                g.ShowColumn(g.PositionOfColIndex(3));
            ColCustom::SaveColSetup(g, "G", style);
        }
        // The master style is the one saved last, here 4 after styles 0 to 4; the second argument
        // is returned when none is stored.
        QCOMPARE(ColCustom::MasterStyle("G", -1), 4);
        for (int style = 0; style < ColCustom::LayoutCount; ++style) {
            ColCustom::ColLayout l;
            QVERIFY(ColCustom::ReadColLayout("G", style, 4, l));
            QCOMPARE(l.ColIndex.size(), 4);
            // The lists of a layout run in parallel: the place of an index in ColIndex is also the
            // place of its caption and flag.
            const int i2 = l.ColIndex.indexOf(2);
            QCOMPARE(l.ColCaption[i2], QStringLiteral("数量,件%1").arg(style));
            QCOMPARE(l.ColVisibe[l.ColIndex.indexOf(3)], style % 2 ? QString("0") : QString("1"));
        }
        // applying layout 2 onto a fresh grid
        TStringExGrid h;
        h.SetColCount(4);
        ColCustom::ColLayout l;
        // Style 1 is odd, so column 3 must arrive hidden.
        QVERIFY(ColCustom::ReadColLayout("G", 1, 4, l));
        ColCustom::ApplyColLayout(h, l);
        QCOMPARE(h.Column(h.PositionOfColIndex(1))->Caption(), QString("名称1"));
        QVERIFY(h.ColWidths(h.PositionOfColIndex(3)) <= 0);
        // another column count: ignored; no name: nothing written
        QVERIFY(!ColCustom::ReadColLayout("G", 1, 5, l));
        ColCustom::SaveColSetup(g, "", 0);
        QCOMPARE(ColCustom::MasterStyle("", -1), -1);
        ColCustom::EraseLayout("G", 1);
        QVERIFY(!ColCustom::ReadColLayout("G", 1, 4, l));
    }
};

QUELBO_TEST_MAIN(TestBgridColCustom)
#include "test_bgrid_colcustom.moc"
