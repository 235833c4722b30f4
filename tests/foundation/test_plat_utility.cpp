/*
 * Pins down the results of small helpers by example: period and date conversion, list and field
 * splitting, schema SQL, tree look-ups, tips and an id list. Most tests pass literal input and
 * compare the exact result, so the odd cases written here, such as empty text, an index of 0 or a
 * quote in a default, are the contract that callers rely on. Two tests depend on order: the tip
 * observer must be removed before the real balloon can show, and the id list must be emptied while
 * the counter its records refer to still exists.
 */
#include "pubfunutil.h"
#include "qorlistid.h"
#include "testsupport.h"
#include "tooltiputil.h"

#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTextFrame>
#include <QTreeWidget>
#include "testmain.h"

class TestPlatUtility : public QObject
{
    Q_OBJECT
private slots:
    void periodBounds_data()
    {
        // The kind selects the period: 0 the previous quarter, 1 the previous month, 2 this month,
        // 3 this quarter, 4 this year. Another kind, such as 9, returns the date unchanged.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("isEnd");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("expected");
        const QDate may15(2024, 5, 15);
        QTest::newRow("prev quarter start") << 0 << false << may15 << QDate(2024, 1, 1);
        QTest::newRow("prev quarter end") << 0 << true << may15 << QDate(2024, 3, 31);
        QTest::newRow("prev quarter from January") << 0 << false << QDate(2024, 1, 31) << QDate(2023, 10, 1);
        QTest::newRow("prev quarter end from January") << 0 << true << QDate(2024, 1, 31) << QDate(2023, 12, 31);
        // The day must not carry over: 31 March has no counterpart in February, and the answer is
        // the month's last day, the 29th in 2024.
        QTest::newRow("prev month end, leap") << 1 << true << QDate(2024, 3, 31) << QDate(2024, 2, 29);
        QTest::newRow("prev month start over a year") << 1 << false << QDate(2024, 1, 10) << QDate(2023, 12, 1);
        QTest::newRow("this month") << 2 << false << may15 << QDate(2024, 5, 1);
        // For the current month the end is the given date, not the 31st, so the period runs up to
        // that day.
        QTest::newRow("this month end is the date") << 2 << true << may15 << may15;
        QTest::newRow("this quarter") << 3 << false << may15 << QDate(2024, 4, 1);
        QTest::newRow("this year") << 4 << false << may15 << QDate(2024, 1, 1);
        QTest::newRow("other kind") << 9 << false << may15 << may15;
    }
    void periodBounds()
    {
        QFETCH(int, kind);
        QFETCH(bool, isEnd);
        QFETCH(QDate, date);
        QFETCH(QDate, expected);
        QCOMPARE(PeriodBound(kind, isEnd, date), expected);
    }

    void dateTexts()
    {
        // The date is fixed because DigitsToInt below falls back to today.
        FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        QCOMPARE(DateToInt(QDate(2024, 1, 5)), 20240105);
        QCOMPARE(IntTextToDate(QStringLiteral("20240229")), QDate(2024, 2, 29));
        QVERIFY_THROWS_EXCEPTION(EConvertError, IntTextToDate(QStringLiteral("2024x")));
        QVERIFY_THROWS_EXCEPTION(EConvertError, IntTextToDate(QStringLiteral("20230229")));
        QCOMPARE(DateText(QDate(2024, 1, 5)), QStringLiteral("2024年01月05日"));
        QCOMPARE(IntDateText(20240105), QStringLiteral("2024年01月05日"));
        QCOMPARE(IntDateText(0), QString());
        // A number too small for a date gives empty text, while 20241340, large enough but with a
        // month 13, throws. The NZ variant leaves only 0 empty, so 10101 reads as year 1, month 1,
        // day 1.
        QCOMPARE(IntDateText(17999999), QString());
        QVERIFY_THROWS_EXCEPTION(EConvertError, IntDateText(20241340));
        QCOMPARE(IntDateTextNZ(10101), QStringLiteral("0001年01月01日"));
        QCOMPARE(IntDateTextNZ(0), QString());
        QCOMPARE(IntTextDateText(QStringLiteral("abc")), QString());
        QCOMPARE(IntTextDateText(QStringLiteral("20240105")), QStringLiteral("2024年01月05日"));
        QCOMPARE(DigitsToInt(QStringLiteral("2024-01-05"), 0), 20240105);
        // The second argument answers for empty text: -1 means today, another value is returned as
        // it is. Text that is not empty but holds no digit throws instead.
        QCOMPARE(DigitsToInt(QString(), -1), 20261214);
        QCOMPARE(DigitsToInt(QString(), 7), 7);
        QVERIFY_THROWS_EXCEPTION(EConvertError, DigitsToInt(QStringLiteral("--"), 0));
    }

    void listsAndFields()
    {
        QVERIFY(InCommaList(QStringLiteral("b"), QStringLiteral("a,b,c")));
        QVERIFY(!InCommaList(QStringLiteral("B"), QStringLiteral("a,b,c")));
        QVERIFY(!InCommaList(QStringLiteral("a"), QStringLiteral("ab,c")));
        QString s;
        AddWithSep(s, QStringLiteral("x"), QStringLiteral(","));
        AddWithSep(s, QStringLiteral("y"), QStringLiteral(","));
        QCOMPARE(s, QStringLiteral("x,y"));
        QCOMPARE(JoinTrimmed(QStringLiteral(" a "), QStringLiteral(" "), QStringLiteral("-")), QStringLiteral("a"));
        QCOMPARE(JoinTrimmed(QStringLiteral(" a "), QStringLiteral("b "), QStringLiteral("-")), QStringLiteral("a-b"));
        // Fields count from 1, and negative numbers count from the end, so -1 is c. Zero and
        // positions past either end give empty text.
        QCOMPARE(NthCharField(QStringLiteral("a|b|c"), '|', -1), QStringLiteral("c"));
        QCOMPARE(NthCharField(QStringLiteral("a|b|c"), '|', 2), QStringLiteral("b"));
        QCOMPARE(NthCharField(QStringLiteral("a|b|c"), '|', 4), QString());
        QCOMPARE(NthCharField(QStringLiteral("a|b|c"), '|', -4), QString());
        QCOMPARE(NthCharField(QStringLiteral("a|b|c"), '|', 0), QString());
        // Unlike NthCharField, this one counts from 0: index 1 is the second field.
        QCOMPARE(NthField(QStringLiteral("a::b::c"), 1, QStringLiteral("::")), QStringLiteral("b"));
        QCOMPARE(NthField(QStringLiteral("a::b"), 2, QStringLiteral("::")), QString());
        // With 1 the blank fields are skipped and the first filled one is returned; with 0 the
        // filled fields are run together without a separator.
        QCOMPARE(FirstListField(QStringLiteral(" , ,abc,def"), 1), QStringLiteral("abc"));
        QCOMPARE(FirstListField(QStringLiteral(" , ,abc,def "), 0), QStringLiteral("abcdef"));
        // Fields are trimmed and empty ones dropped. A comma inside double quotes does not split,
        // and the quotes stay in the result.
        QCOMPARE(SplitToList(QStringLiteral(" a, b c,\"x,y\",,d"), ','), (QStringList{"a", "b c", "\"x,y\"", "d"}));
    }

    void insertAtMiddle()
    {
        QCOMPARE(InsertAtMiddle(QStringLiteral("abcdefg"), QStringLiteral("\n")), QStringLiteral("abcdefg"));
        QCOMPARE(InsertAtMiddle(QStringLiteral("abcdefgh"), QStringLiteral("\n")), QStringLiteral("abcd\nefgh"));
        // Eight GBK bytes: the break never splits a double-byte character.
        QCOMPARE(InsertAtMiddle(QStringLiteral("销售报表"), QStringLiteral("\n")), QStringLiteral("销售\n报表"));
        // Nine GBK bytes, with the middle after byte 4. The letter takes byte 1, 销 bytes 2 and 3,
        // 售 bytes 4 and 5, so the break moves on to follow byte 5.
        QCOMPARE(InsertAtMiddle(QStringLiteral("a销售报表"), QStringLiteral("\n")), QStringLiteral("a销售\n报表"));
    }

    void optionAlphabet()
    {
        QCOMPARE(OptionAlphabet.size(), 74);
        // Values outside 0 to 73 still give a character: 74 gives '0', and -1 gives the same '^'
        // as 73.
        QCOMPARE(OptionDigitChar(74), QChar('0'));
        QCOMPARE(OptionDigitChar(73), QChar('^'));
        QCOMPARE(OptionDigitChar(-1), QChar('^'));
        QCOMPARE(OptionDigitValue('^'), 73);
        QCOMPARE(OptionDigitValue('?'), 0);
        // The round trip also proves the 74 characters distinct, since a repeated one would read
        // back as a single value for two positions.
        for (int v = 0; v < 74; ++v)
            QCOMPARE(OptionDigitValue(OptionDigitChar(v)), v);
    }

    void schemaStatements()
    {
        // The UPDATE is wrapped in EXEC because SQL Server checks the columns of an existing table
        // when it compiles a batch, before the ALTER has added the new one. Without a default, as
        // in the next case, both the DEFAULT clause and the UPDATE are left out.
        const QString add = BuildAddColumnSql(QStringLiteral("ML_ZCA"), QStringLiteral("SRXLH"), QStringLiteral("INT"),
                                              QStringLiteral("0"), QString());
        QCOMPARE(add, QStringLiteral("IF NOT EXISTS(SELECT * FROM syscolumns WHERE id=object_id('ML_ZCA') and "
                                     "name='SRXLH') BEGIN;ALTER TABLE ML_ZCA ADD SRXLH INT DEFAULT '0';"
                                     "EXEC('UPDATE ML_ZCA SET SRXLH=''0'' WHERE SRXLH IS NULL');END"));
        const QString described = BuildAddColumnSql(QStringLiteral("T"), QStringLiteral("C"),
                                                    QStringLiteral("VARCHAR(20)"), QString(), QStringLiteral("备注"));
        QCOMPARE(described, QStringLiteral("IF NOT EXISTS(SELECT * FROM syscolumns WHERE id=object_id('T') and "
                                           "name='C') BEGIN;ALTER TABLE T ADD C VARCHAR(20);EXEC "
                                           "sp_addextendedproperty 'MS_Description','备注','user','dbo','table','T',"
                                           "'column','C';END"));
        // A quote in a default stays inside its literals, two levels deep in the EXEC text.
        const QString quoted = BuildAddColumnSql(QStringLiteral("T"), QStringLiteral("C"), QStringLiteral("VARCHAR(9)"),
                                                 QStringLiteral("it's"), QString());
        QVERIFY(quoted.contains(QStringLiteral("DEFAULT 'it''s'")));
        // The text it's becomes 'it''s' as a literal, and each of those quotes doubles again
        // inside the EXEC string, giving ''it''''s''.
        QVERIFY(quoted.contains(QStringLiteral("SET C=''it''''s'' WHERE")));

        // The first text holds table, key column, type and description; the others hold column,
        // type, default and description. The description is the rest of the text, so the comma in
        // the one for SL survives, and an empty one adds no property.
        const QString create = CreateTableSql(QStringLiteral("ZC_X,ID,INT,编号"),
                                              {QStringLiteral("MC,VARCHAR(50),,名称"),
                                               QStringLiteral("SL,FLOAT,0,数量, 含退货"), QStringLiteral("BZ,TEXT,,")});
        QCOMPARE(create, QStringLiteral(
                             "IF NOT EXISTS(SELECT * FROM SysObjects WHERE [name]='ZC_X' AND TYPE='U') CREATE TABLE "
                             "ZC_X(ID INT IDENTITY(1,1) NOT NULL,MC VARCHAR(50),SL FLOAT DEFAULT (0),BZ TEXT PRIMARY "
                             "KEY(ID));EXEC sp_addextendedproperty 'MS_Description','编号','user','dbo','table','ZC_X',"
                             "'column','ID';EXEC sp_addextendedproperty 'MS_Description','名称','user','dbo','table',"
                             "'ZC_X','column','MC';EXEC sp_addextendedproperty 'MS_Description','数量, 含退货','user',"
                             "'dbo','table','ZC_X','column','SL'"));
    }

    void treeLookups()
    {
        QTreeWidget tree;
        auto node = [](QTreeWidgetItem *parent, int id) {
            auto *it = new QTreeWidgetItem(parent, {QString::number(id)});
            SetNodeSel(it, id);
            return it;
        };
        auto *root = new QTreeWidgetItem(&tree, {QStringLiteral("root")});
        SetNodeSel(root, 1);
        auto *a = node(root, 10);
        node(a, 11);
        auto *b = node(root, 20);
        auto *lone = node(b, 21);
        // The result is a position, not an id. Nodes are numbered from 0 in depth-first order:
        // root 0, then 10, 11, 20 and 21 at 1 to 4.
        QCOMPARE(FindNodeBySel(&tree, 20), 3);
        QCOMPARE(FindNodeBySel(&tree, 99), -1);
        QCOMPARE(AbsoluteIndexOf(lone), 4);
        QCOMPARE(NodeAtAbsoluteIndex(&tree, 4), lone);
        tree.setCurrentItem(a);
        QCOMPARE(NeighbourSel(&tree), 20); // the first sibling that is not the node itself
        tree.setCurrentItem(lone);
        QCOMPARE(NeighbourSel(&tree), 20); // an only child gives its parent
        tree.setCurrentItem(root);
        // The root has neither a sibling nor a parent to offer, so the answer is 0.
        QCOMPARE(NeighbourSel(&tree), 0);
    }

    void richTextMargins()
    {
        QTextEdit e;
        SetRichTextMargins(&e);
        const QTextFrameFormat f = e.document()->rootFrame()->frameFormat();
        QCOMPARE(f.leftMargin(), 15.0);
        QCOMPARE(f.topMargin(), 5.0);
    }

    void tipsGoThroughOnePlace()
    {
        QStringList seen;
        SetTipObserver([&](const QString &text, const QString &title) { seen << title + '|' + text; });
        QWidget w;
        ShowControlTip(&w, QStringLiteral("帐号或密码错误!"), QStringLiteral("消息"));
        ShowPointTip(QPoint(5, 5), QStringLiteral("t"), QString());
        // Removing the observer ends the reference to seen and lets the next tip reach the screen.
        SetTipObserver({});
        QCOMPARE(seen, (QStringList{"消息|帐号或密码错误!", "|t"}));
        // Without an observer the shared balloon shows, owned by the control's window.
        QLineEdit edit;
        edit.show();
        ShowEditTip(&edit, QStringLiteral("请输入帐号"), QStringLiteral("消息"));
        // The edit has no parent, so it is its own window and the balloon is found among its
        // children.
        QVERIFY(edit.findChild<TToolTip *>());
        QCOMPARE(edit.findChild<TToolTip *>()->Text(), QStringLiteral("请输入帐号"));
    }

    void listIds()
    {
        TQorListID ids;
        ids.SetID(QStringLiteral("7"), QStringLiteral("1"));
        QVERIFY(ids.HasID(QStringLiteral("7")));
        QCOMPARE(ids.HasIDText(QStringLiteral("7")), QStringLiteral("1"));
        ids.SetID(QStringLiteral("7"), QStringLiteral("0"));
        QCOMPARE(ids.HasIDText(QStringLiteral("7")), QStringLiteral("0"));
        ids.AddID(QStringLiteral("3"));
        ids.AddID(QStringLiteral("3"));
        // Only 3 is counted: adding it twice makes one entry, and 7 no longer counts once its text
        // is set to 0.
        QCOMPARE(ids.Count(), 1);

        int released = 0;
        struct Rec {
            int *counter;
            int value;
            ~Rec() { ++*counter; }
        };
        // The list takes over the record, and the destructor counts each release. Text "5" and the
        // number 5 below reach the same entry.
        ids.PutRecord(QStringLiteral("5"), std::unique_ptr<Rec>(new Rec{&released, 1}));
        QCOMPARE(ids.GetDataAs<Rec>(QStringLiteral("5"))->value, 1);
        ids.PutRecord(QStringLiteral("5"), std::unique_ptr<Rec>(new Rec{&released, 2}));
        QCOMPARE(released, 1); // the record held before went with the replacement
        QCOMPARE(static_cast<Rec *>(ids.GetDataInt(5))->value, 2);
        QCOMPARE(ids.GetData(QStringLiteral("3")), nullptr);
        // This must release the second record before the test ends: ids is declared ahead of
        // released and outlives it, so a later release would write to a counter that is gone.
        ids.ClearAll();
        QCOMPARE(released, 2);
        QCOMPARE(ids.Count(), 0);
    }
};

QUELBO_TEST_MAIN(TestPlatUtility)
#include "test_plat_utility.moc"
