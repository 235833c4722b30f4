// Shared business vocabulary: type names, item texts, field writers.
#include "pubvarunit.h"

#include <QTest>
#include "testmain.h"

using namespace PubVar;

class TestBgridPubVar : public QObject
{
    Q_OBJECT
private slots:
    void vocabulary()
    {
        // The type is read from the letters at the front of a document number; lower case or an
        // empty number gives no name.
        QCOMPARE(DocTypeName("XS2024010100001"), QString("销售"));
        QCOMPARE(DocTypeName("BY1"), QString("报溢"));
        QCOMPARE(DocTypeName("xs2024"), QString());
        QCOMPARE(DocTypeName(""), QString());
        QCOMPARE(QString(DocLineColumns::Fields[8]), QString("ZKB"));
        // The arrays of a column set are parallel: index 8 means ZKB in each, so a column added to
        // one must be added to the others.
        QCOMPARE(DocLineColumns::VisibleOff[8], 0);
        QCOMPARE(QString(OrderLineColumns::CaptionsReceive[12]), QString("数量|本次收货"));
        Flags().ColourSizeOn = true;
        QCOMPARE(int(LineAttrKind()), 2);
        // Both flags are on now, and serial numbers win over colour and size.
        Flags().SerialNumbersOn = true;
        QCOMPARE(int(LineAttrKind()), 1);
        // Flags() is shared state, so it is put back to its defaults.
        Flags() = LineFlags();
        AddUnitName("个");
        AddUnitName("Box");
        // Differs from Box only in case, so it is not added and the first spelling stays.
        AddUnitName("box");
        QCOMPARE(UnitNames(), QStringList({"个", "Box"}));
        AccountList() = {{"现金", 3}, {"银行", 5}};
        QCOMPARE(AccountName(5), QString("银行"));
        QCOMPARE(AccountName(9), QString());
    }
    void fieldWriters()
    {
        // A < leads to a CDATA section, while a lone & is just escaped.
        QCOMPARE(XmlField("ZY", "a<b"), QString("<ZY><![CDATA[a<b]]></ZY>"));
        QCOMPARE(XmlField("ZY", "a&b"), QString("<ZY>a&amp;b</ZY>"));
        QCOMPARE(XmlFieldInt("ID", -7), QString("<ID>-7</ID>"));
        QCOMPARE(XmlFieldFloat("SL", 3), QString("<SL>3.00</SL>"));
        QCOMPARE(CleanXmlText("  it's <b> "), QString("its [b]"));
        QVERIFY(InFieldList("je", "SL,JE", true));
        QVERIFY(!InFieldList("je", "SL,JE", false));
        // Entries are compared whole: J is not found inside JE.
        QVERIFY(!InFieldList("J", "SL,JE", true));
        QCOMPARE(CommaIndexOf("b", "a,B,c"), 1);
        QCOMPARE(CommaIndexOf("x", "a,B,c"), -1);
        QCOMPARE(MulFloatText("2.5", "x"), QString("0"));
        QCOMPARE(MulFloatText("2.5", "4"), QString("10"));
        // Items count from 0, and ^` inside an item stands for a comma.
        QCOMPARE(ListItem("1,a^`b,c", 1), QString("a,b"));
    }
    void itemTexts()
    {
        QCOMPARE(FixWidthText("商品ABC", 5), QString("商品A"));
        // A Chinese character takes two places; the second one no longer fits into three, so a
        // blank fills the rest.
        QCOMPARE(FixWidthText("商品", 3), QString("商 "));
        TCKInfoRec c;
        c.DWMC = "张三";
        QCOMPARE(CardHolderText(c, "卡"), QString("张三(无卡)"));
        c.HYKH = "8001";
        QCOMPARE(CardHolderText(c, "卡"), QString("张三(8001)"));
        TPH_RQ b;
        b.PH = "P1";
        b.SCRQ = 20240101;
        b.DQRQ = 20250101;
        QCOMPARE(BatchItemText(b), QString("P1,20240101,20250101"));
        TGoods g;
        g.TM = "0012";
        g.MC = "苹果";
        g.GG = "大";
        g.DW = "个";
        const QString line = GoodsLineText(g);
        QCOMPARE(line.split("│").size(), 4);
        // 苹果 takes four places, and twelve blanks bring the field to 16.
        QCOMPARE(line.split("│")[1], QString("苹果") + QString(12, ' '));
    }
};

QUELBO_TEST_MAIN(TestBgridPubVar)
#include "test_bgrid_pubvar.moc"
