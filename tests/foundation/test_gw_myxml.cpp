// The XML record set: building, loading and reading fields.
#include "gbk.h"
#include "myxml.h"

#include <QTest>
#include "testmain.h"

// Builds a document in memory, carries it through GBK bytes and back, and compares what the
// getters return. Records are addressed by zero-based index, fields by name or by position. The
// typed getters take a default, which comes back when the record, field or usable value is absent.
// A slot with a _data twin runs once per row of that table. A failed load leaves the object empty
// and closed to new records until Reset.
class TestGwMyXml : public QObject
{
    Q_OBJECT
private slots:
    void buildAndReadBack()
    {
        TMyXML x;
        QCOMPARE(x.GetXml(), QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root/>"));
        x.AddRecord(QStringLiteral("REC"));
        x.SetField(QStringLiteral("ID"), 7);
        x.SetField(QStringLiteral("MC"), QStringLiteral("张三 <&> \"x\""));
        // Fractions are written with fifteen decimal digits and 2.0 as plain 2, so the value read
        // back is compared with 0.333333333333333 and not with 1.0 / 3.
        x.SetField(QStringLiteral("JE"), 1.0 / 3);
        x.SetField(QStringLiteral("SL"), 2.0);
        x.SetField(QStringLiteral("BZ"), QString());
        x.SetFieldCData(QStringLiteral("SQL"), QStringLiteral("SELECT * FROM T WHERE A<1 AND B='&'"));
        x.AddRecord(QStringLiteral("REC"));
        x.SetField(QStringLiteral("ID"), 8);
        // The SetField that follows writes to the record just inserted, not to the last one, so
        // the IDs then run 6, 7, 8.
        x.AddRecord(QStringLiteral("REC"), 0); // before the others
        x.SetField(QStringLiteral("ID"), 6);
        QCOMPARE(x.RecordCount(), 3);

        const QString xml = x.GetXml();
        QVERIFY(xml.contains(QStringLiteral("<JE>0.333333333333333</JE><SL>2</SL>")));
        QVERIFY(xml.contains(QStringLiteral("<![CDATA[SELECT * FROM T WHERE A<1 AND B='&']]>")));

        // Through the wire form: GBK bytes in, UTF-8 inside.
        TMyXML y;
        QVERIFY(y.LoadXmlGbk(Gbk::encode(xml)));
        QCOMPARE(y.RecordCount(), 3);
        QCOMPARE(y.GetInt(0, QStringLiteral("ID"), 0), 6);
        QCOMPARE(y.GetInt(1, QStringLiteral("ID"), 0), 7);
        QCOMPARE(y.GetStr(1, QStringLiteral("MC"), {}), QStringLiteral("张三 <&> \"x\""));
        QCOMPARE(y.GetStr(1, QStringLiteral("SQL"), {}), QStringLiteral("SELECT * FROM T WHERE A<1 AND B='&'"));
        QCOMPARE(y.GetFloat(1, QStringLiteral("JE"), 0), 0.333333333333333);
        // Positions follow the order of the SetField calls: ID is 0, MC is 1, JE is 2.
        QCOMPARE(y.GetByIndex(1, 1, {}), QStringLiteral("张三 <&> \"x\""));
        QCOMPARE(y.GetFieldName(1, 2), QStringLiteral("JE"));
        // Record 1 has six fields and there is no record 5; both cases give an empty name, which a
        // caller can use to end a loop over fields.
        QCOMPARE(y.GetFieldName(1, 9), QString());
        QCOMPARE(y.GetFieldName(5, 0), QString());
        QCOMPARE(y.GetXml(), xml);
    }

    void defaults_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("null value") << 0 << "BZ";
        QTest::newRow("blank value") << 0 << "KG";
        QTest::newRow("not a number") << 0 << "MC";
        QTest::newRow("missing field") << 0 << "NONE";
        // The document holds two records, the second one empty, so index 2 is the first past the
        // end.
        QTest::newRow("past the last record") << 2 << "ID";
        QTest::newRow("negative index") << -1 << "ID";
    }
    void defaults()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        TMyXML x;
        QVERIFY(x.LoadXml(QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?>"
                                         "<root><REC><ID>1</ID><MC>abc</MC><BZ/><KG>  </KG></REC><REC/></root>")));
        QCOMPARE(x.GetInt(index, name, -3), -3);
        QCOMPARE(x.GetFloat(index, name, -2.5), -2.5);
        // MC holds abc, which is a good string but no number, so only the numeric getters fall
        // back to their default.
        if (name != QLatin1String("MC"))
            QCOMPARE(x.GetStr(index, name, QStringLiteral("def")), QStringLiteral("def"));
    }

    void numbersConvert()
    {
        TMyXML x;
        QVERIFY(x.LoadXml(QStringLiteral("<?xml version=\"1.0\"?><root><REC><A> 12 </A><B>1.5E3</B><C>3.0</C>"
                                         "<D>-0.25</D></REC></root>")));
        QCOMPARE(x.GetInt(0, QStringLiteral("A"), 0), 12);
        QCOMPARE(x.GetFloat(0, QStringLiteral("B"), 0), 1500.0);
        QCOMPARE(x.GetInt(0, QStringLiteral("C"), -1), -1); // not an integer text
        QCOMPARE(x.GetFloat(0, QStringLiteral("D"), 0), -0.25);
    }

    void loadRefusals_data()
    {
        QTest::addColumn<QString>("text");
        // Well-formed XML, refused only because the declaration is absent.
        QTest::newRow("no declaration") << "<root><REC><ID>1</ID></REC></root>";
        QTest::newRow("broken") << "<?xml version=\"1.0\"?><root><REC></root>";
        QTest::newRow("empty") << "";
        QTest::newRow("declaration only") << "<?xml version=\"1.0\"?>";
    }
    void loadRefusals()
    {
        QFETCH(QString, text);
        TMyXML x;
        // A record is put in first so that the count of 0 below proves the failed load dropped it.
        x.AddRecord();
        QVERIFY(!x.LoadXml(text));
        QCOMPARE(x.RecordCount(), 0);
        QCOMPARE(x.GetStr(0, QStringLiteral("ID"), QStringLiteral("d")), QStringLiteral("d"));
        QVERIFY(!x.AddRecord()); // nothing to add to until Reset
        x.Reset();
        QVERIFY(x.AddRecord());
        QCOMPARE(x.RecordCount(), 1);
    }
};

QUELBO_TEST_MAIN(TestGwMyXml)
#include "test_gw_myxml.moc"
