// The SMS page's text rules: the number scan and cleaning, the length counter, the schedule
// seconds, the reminder records and the cycle texts.
#include "smstext.h"

#include "testmain.h"
#include <QTest>

// Checks the text functions behind the SMS page directly, with no page and no shop. Qt runs
// numbers once for each row of numbers_data, where count is what the box holds before cleaning and
// cleaned is what remains after it. The other tests mostly feed a value through a function and,
// for reminders and cycles, back through its reverse.
class TestMdSmsText : public QObject
{
    Q_OBJECT
private slots:
    void numbers_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("blanks inside") << "138 0013 8000" << 1 << "13800138000";
        // The ideographic comma does not separate numbers, so this is one entry, and an invalid
        // one.
        QTest::newRow("ideographic comma") << "13800138000、13900139000" << 1 << "";
        QTest::newRow("full-width") << "１３８００１３８０００，13900139000" << 2 << "13800138000,13900139000";
        QTest::newRow("lines") << "13800138000\n12345\n13800138000" << 3 << "13800138000";
        // The empty piece between the two semicolons is not counted. Of the three others, one
        // starts with 2 and one has ten digits, so a single number remains.
        QTest::newRow("semicolons") << "13800138000;;23800138000;1380013800" << 3 << "13800138000";
        // Of a repeated number the last occurrence stays: 13800138000 goes from the first line and
        // is kept on the second.
        QTest::newRow("two lines kept") << "13900139000,13800138000\n13800138000" << 3 << "13900139000\n13800138000";
        QTest::newRow("empty") << "" << 0 << "";
    }
    void numbers()
    {
        QFETCH(QString, box);
        QFETCH(int, count);
        QFETCH(QString, cleaned);
        // Splitting an empty string gives a list with one empty string, not an empty list.
        const QStringList lines = box.isEmpty() ? QStringList() : box.split(u'\n');
        QCOMPARE(CountBoxNumbers(lines), count);
        QCOMPARE(CountBoxNumbers(box), count);
        const QStringList out = CleanNumbers(lines);
        QCOMPARE(out.join(u'\n'), cleaned);
        QCOMPARE(CountNumbers(JoinNumbers(out)), CountBoxNumbers(out));
    }

    void halfWidth() { QCOMPARE(ToHalfWidth(QStringLiteral("１２，；　Ａ、")), QStringLiteral("12,; A、")); }

    void length()
    {
        const QString company = QStringLiteral("演示商贸");
        // The signature takes the four characters of the company name and two more, so 64 + 6
        // fills the 70 exactly; one more character turns the rest into an excess.
        TSmsLength l = SmsLength(company, QString(64, u'字'));
        QCOMPARE(int(l.Remaining), 0);
        QCOMPARE(SmsLengthText(l), QStringLiteral("已输入内容64字  签名6字  还剩0字  最多70字"));
        l = SmsLength(company, QString(65, u'字'));
        QCOMPARE(SmsLengthText(l), QStringLiteral("已输入内容65字  签名6字  超过1字  最多70字"));
        // A line break counts as it travels (CR LF).
        QCOMPARE(SmsLength(company, QStringLiteral("a\r\nb")).Text, 4);
        // A huge text stays over the limit instead of wrapping round.
        QVERIFY(SmsLength(company, QString(40000, u'a')).Remaining < 0);
    }

    void schedule()
    {
        bool ok = false;
        // The text is read as UTC, with no shift for the machine's time zone.
        QCOMPARE(ScheduleSeconds(QStringLiteral("2025-01-02 03:04:05"), &ok), Q_INT64_C(1735787045));
        QVERIFY(ok);
        // An empty time is valid and gives 0, so callers must look at ok to tell it from text that
        // cannot be read.
        QCOMPARE(ScheduleSeconds(QString(), &ok), Q_INT64_C(0));
        QVERIFY(ok);
        ScheduleSeconds(QStringLiteral("soon"), &ok);
        QVERIFY(!ok);
    }

    void reminderRows()
    {
        const TReminderRow r{true, QStringLiteral("王,小明(13800000003)"), QStringLiteral("每周 星期三 9时")};
        const QString v = ReminderValue(r);
        QCOMPARE(v, QStringLiteral("1,王,小明(13800000003),每周 星期三 9时"));
        const TReminderRow back = ReadReminderValue(v);
        QVERIFY(back.On);
        QCOMPARE(back.Recipient, r.Recipient);
        QCOMPARE(back.Time, r.Time);
        QCOMPARE(ReadReminderValue(QStringLiteral("0,,")).Recipient, QString());
        QVERIFY(!ReadReminderValue(QStringLiteral("0,a,b")).On);
        QCOMPARE(BirthdayKey(false, QStringLiteral("3")), QStringLiteral("03"));
        // Text that is no number counts as 0 behind the flag digit.
        QCOMPARE(BirthdayKey(true, QStringLiteral("x")), QStringLiteral("10"));
    }

    void cycles()
    {
        for (const QString &t :
             {QStringLiteral("每日 20时"), QStringLiteral("每周 星期日 0时"), QStringLiteral("每月 月末 23时")}) {
            TCycleText c;
            QVERIFY(ParseCycleText(t, c));
            QCOMPARE(CycleText(c), t);
        }
        TCycleText c;
        QVERIFY(!ParseCycleText(QStringLiteral("abc def"), c));
        QVERIFY(!ParseCycleText(QStringLiteral("a b c d"), c));
        // An hour out of range does not fail the parse; it falls back to 0时.
        QVERIFY(ParseCycleText(QStringLiteral("每日 99时"), c));
        QCOMPARE(CycleText(c), QStringLiteral("每日 0时"));
        // The weekday outweighs the first word, so a daily text with a weekday becomes a weekly
        // one.
        QVERIFY(ParseCycleText(QStringLiteral("每日 星期一 5时"), c));
        QCOMPARE(CycleText(c), QStringLiteral("每周 星期一 5时"));
    }
};

QUELBO_TEST_MAIN(TestMdSmsText)
#include "test_md_smstext.moc"
