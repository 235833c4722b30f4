// Column model: caption splitting, type rules, decimals and grid-wide overrides.
#include "excomctrls.h"

#include <QTest>
#include "testmain.h"

// Columns are made through TGridCols::Add(), which gives them an index and grid-wide settings to
// look up. Most checks set one property and then read others that it changes, so the order of the
// setter calls matters.
class TestExComCtrls : public QObject
{
    Q_OBJECT
private slots:
    void captions_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("c1");
        QTest::addColumn<QString>("c2");
        // Without a bar the whole caption is the lower part and the upper part is empty.
        QTest::newRow("plain") << "金额"
                               << ""
                               << "金额";
        QTest::newRow("two-level") << "数量|本次发货"
                                   << "数量"
                                   << "本次发货";
        // The split is at the first bar; later ones belong to the lower part.
        QTest::newRow("second bar kept") << "a|b|c"
                                         << "a"
                                         << "b|c";
    }
    void captions()
    {
        QFETCH(QString, caption);
        QFETCH(QString, c1);
        QFETCH(QString, c2);
        TGridCols cols;
        TGridCol *c = cols.Add();
        c->SetCaption(caption);
        QCOMPARE(c->Caption1(), c1);
        QCOMPARE(c->Caption2(), c2);
    }

    void captionParts()
    {
        TGridCols cols;
        TGridCol *c = cols.Add();
        c->SetCaption(QStringLiteral("数量|已发货"));
        c->SetCaption1(QStringLiteral("  "));
        QCOMPARE(c->Caption(), QStringLiteral("数量|已发货")); // blank upper part leaves it
        c->SetCaption1(QStringLiteral("数量"));
        // Setting one part rebuilds the full caption, with the bar between the two parts.
        c->SetCaption2(QStringLiteral("未发货"));
        QCOMPARE(c->Caption(), QStringLiteral("数量|未发货"));
    }

    void typeRulesAndDecimals()
    {
        TGridCols cols;
        TGridCol *c = cols.Add();
        // The data type brings its own alignment and number of decimals, here right-aligned with
        // 4.
        c->SetDataTypePro(dpQuantity);
        QCOMPARE(c->Alignment, taRightJustify);
        QCOMPARE(c->DataDec(), 4);
        c->SetDataWidth(15);
        c->SetDataDec(6);
        QCOMPARE(c->DataDec(), 6);
        // Decimals are checked against the width: at width 15, 6 are kept, but 15 come back as 0.
        c->SetDataDec(15);
        QCOMPARE(c->DataDec(), 0);
        c->SetDataDec(4);
        // A width of 2 is too small for 4 decimals and is raised to 6.
        c->SetDataWidth(2);
        QCOMPARE(c->DataWidth(), 6);

        TGridCol *s = cols.Add();
        s->SetDataDec(3);
        QCOMPARE(s->DataDec(), 0); // text columns have no decimals

        TGridCol *o = cols.Add();
        o->SetDataTypePro(dpOrderNo);
        // An order number column stays read-only and without a mask, whatever is asked for
        // afterwards.
        o->SetReadOnly(false);
        o->SetEditMask(QStringLiteral("999"));
        QVERIFY(o->ReadOnly());
        QVERIFY(o->EditMask().isEmpty());

        TGridCol *m = cols.Add();
        // The control type pulls the data type along, and with it alignment, decimals and width.
        m->SetControlType(ctCurrency);
        QCOMPARE(m->DataTypePro(), dpCurrency);
        QCOMPARE(m->Alignment, taRightJustify);
        QCOMPARE(m->DataDec(), 2);
        QCOMPARE(m->DataWidth(), 15);
    }

    void gridOverride()
    {
        TGridCols cols;
        TGridCol *c = cols.Add();
        c->SetDataTypePro(dpDecimal);
        cols.DecimalQTY = 3;
        QCOMPARE(c->GetDataDec(), 3);
        // -1 switches the grid-wide decimals off, so the column's own 4 count again.
        cols.DecimalQTY = -1;
        QCOMPARE(c->GetDataDec(), 4);
        // A column made outside a collection has no grid-wide setting to consult.
        TGridCol loose;
        QCOMPARE(loose.GetDataDec(), 0);
    }

    void identityAndNames()
    {
        TGridCols cols;
        cols.Add();
        TGridCol *b = cols.Add();
        QCOMPARE(b->ColIndex, 1);
        QCOMPARE(b->ColName, QStringLiteral("GridCol"));
        QCOMPARE(b->CheckValue, QStringLiteral("1"));
        QVERIFY(b->ColSumFooter);
        // The left edge is the sum of the widths before it: one column of 64, so the second spans
        // 64 to 128.
        QCOMPARE(b->GetLeft(), 64);
        QCOMPARE(b->GetRight(), 128);
    }
};

QUELBO_TEST_MAIN(TestExComCtrls)
#include "test_excomctrls.moc"
