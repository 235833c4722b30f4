/*
 * Pins down the text forms used for records: escaped single values, the braced fields of TQORNode,
 * the tagged pairs of TNodeList and the two-way lookup of TStrings2. Qt Test calls a slot ending
 * in _data first and then runs the slot of the same name once per row. Escaping is checked in both
 * directions, so each of its rows has to be reversible.
 */
#include "nodelist.h"
#include "qornode.h"
#include "strings2.h"

#include <QTest>
#include "testmain.h"

class TestRecordTexts : public QObject
{
    Q_OBJECT
private slots:
    void escaping_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("braces") << "a{b}" << "a!!7Bb!!7D";
        // In these rows a code unit below 256 takes two bangs and two hex digits, here 0x20, while
        // a larger one takes one bang and four digits, as in !4E2D.
        QTest::newRow("blank") << " " << "!!20";
        QTest::newRow("chinese") << QStringLiteral("中") << "!4E2D";
        // The bang opens every escape, so a plain one must be escaped too or decoding could not
        // tell them apart.
        QTest::newRow("bang and quote") << "!'" << "!!21'";
        QTest::newRow("sql") << "SELECT * FROM T WHERE A='x'" << "SELECT!!20*!!20FROM!!20T!!20WHERE!!20A!!3D'x'";
        QTest::newRow("newline and tab") << "a\r\n\t" << "a!!0D!!0A!!09";
        QTest::newRow("euro sign") << QStringLiteral("\u20AC") << "!20AC";
        QTest::newRow("empty") << "" << "";
    }
    void escaping()
    {
        QFETCH(QString, plain);
        QFETCH(QString, encoded);
        QCOMPARE(EncodeNodeValue(plain), encoded);
        QCOMPARE(DecodeNodeValue(encoded), plain);
    }

    void malformedEscapeThrows()
    {
        QVERIFY_THROWS_EXCEPTION(NodeDecodeError, DecodeNodeValue(QStringLiteral("!!ZZ")));
        // A single bang needs four hex digits; two must throw, not decode to some other character.
        QVERIFY_THROWS_EXCEPTION(NodeDecodeError, DecodeNodeValue(QStringLiteral("!12")));
    }

    void qorNode()
    {
        TQORNode n;
        // The value holds its own closing tag. Stored raw, the field would end after x.
        n.AddValue(QStringLiteral("SQL"), QStringLiteral("x{/SQL}y"));
        n.AddInt(QStringLiteral("PageHM"), 3);
        QCOMPARE(n.GetValue(QStringLiteral("SQL")), QStringLiteral("x{/SQL}y"));
        QCOMPARE(n.GetValue(QStringLiteral("PageHM")), QStringLiteral("3"));
        QCOMPARE(n.GetValue(QStringLiteral("Missing")), QString());
        n.SetText(QStringLiteral("{A}1{/A}{B}2{/B}"));
        QCOMPARE(n.GetValueAt(0), QStringLiteral("1"));
        QCOMPARE(n.GetValueAt(1), QStringLiteral("2"));
        QCOMPARE(n.GetValueAt(2), QString());
    }

    void nodeList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("pairs");
        QTest::newRow("case-insensitive close") << "<ID>5</id>" << "" << 1;
        QTest::newRow("two pairs") << "<A>1</A><B></B>" << "" << 2;
        QTest::newRow("no open") << "ID>5</ID>" << QStringLiteral("非法字转换") << 0;
        QTest::newRow("no close") << "<ID>5" << QStringLiteral("非法字转换") << 0;
        QTest::newRow("blank name") << "< >x</ >" << QStringLiteral("字段名称不能为空") << 0;
        // Pairs read before the bad part stay in the list, so a caller that catches the error
        // still finds A.
        QTest::newRow("second bad keeps first") << "<A>1</A>junk" << QStringLiteral("非法字转换") << 1;
    }
    void nodeList()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(int, pairs);
        TNodeList list;
        QString got;
        try {
            list.SetText(text);
        } catch (const NodeListError &e) {
            got = e.message;
        }
        QCOMPARE(got, error);
        QCOMPARE(list.Count(), pairs);
    }

    void nodeListAccess()
    {
        TNodeList list(QStringLiteral("<ID>5</id>"), true);
        QCOMPARE(list.GetValue(QStringLiteral("id")), QStringLiteral("5"));
        list.AddInt64(QStringLiteral("Big"), 1234567890123LL);
        // The closing tag is written from the opening name: </id> was read, </ID> comes out.
        QCOMPARE(list.GetText(), QStringLiteral("<ID>5</ID><Big>1234567890123</Big>"));
        try {
            list.GetValue(QStringLiteral("missing"));
            QFAIL("strict list must raise");
        } catch (const NodeListError &e) {
            QCOMPARE(e.message, QStringLiteral("指定名称不存在: missing"));
        }
        TNodeList loose;
        QCOMPARE(loose.GetValue(QStringLiteral("missing")), QString());
    }

    void strings2()
    {
        TStrings2 m;
        m.Put(QStringLiteral("k"), QStringLiteral("v"), false);
        m.Put(QStringLiteral("K"), QStringLiteral("v"), false);
        QCOMPARE(m.Count(), 1);
        // With true the first argument is the value side: the pair holding v gets the new name k2,
        // and no second pair is added.
        m.Put(QStringLiteral("v"), QStringLiteral("k2"), true);
        QCOMPARE(m.Item(0, false), QStringLiteral("k2"));
        QCOMPARE(m.Find(QStringLiteral("V"), true), QStringLiteral("k2"));
        m.PutInt(7, 9, false);
        QCOMPARE(m.FindInt(7, false), 9);
        QCOMPARE(m.FindInt(9, true), 7);
        QCOMPARE(m.FindInt(8, false), 0);
        // An empty value deletes the pair. Only 7 and 9 remain, and the out-of-range deletes below
        // must leave them alone.
        m.SetOrDelete(QStringLiteral("k2"), QString(), false);
        QCOMPARE(m.HasNameText(QStringLiteral("k2")), QStringLiteral("0"));
        m.Delete(-1);
        m.Delete(5);
        QCOMPARE(m.Count(), 1);
    }
};

QUELBO_TEST_MAIN_GUILESS(TestRecordTexts)
#include "test_recordtexts.moc"
