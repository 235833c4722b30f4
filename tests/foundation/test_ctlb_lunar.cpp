/*
 * Checks the conversion between solar and lunar dates, the texts and packed numbers built from it,
 * and the calendar form that shows them. A leap month is written as a negative month number
 * throughout, so -2 is the leap month that follows month 2. Known dates are converted in both
 * directions first, and then every day from 1882-03-01 to 2051-12-31 is. The conversion functions
 * report a refused date by setting year, month and day to 0. The form tests rely on the same
 * conversion for the cell texts, the label and the value returned by PickDate.
 */
#include "nonglifunc.h"
#include "testsupport.h"
#include "wnlunit.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include "testmain.h"

// Qt Test pairs solarToLunar with solarToLunar_data by name and runs it once for each row.
class TestLunar : public QObject
{
    Q_OBJECT
private slots:
    void solarToLunar_data()
    {
        // The column names must match the names given to QFETCH, and the types must match the
        // streamed values.
        QTest::addColumn<QDate>("solar");
        QTest::addColumn<int>("ly");
        QTest::addColumn<int>("lm");
        QTest::addColumn<int>("ld");
        // New year's days.
        QTest::newRow("ny1900") << QDate(1900, 1, 31) << 1900 << 1 << 1;
        QTest::newRow("ny1949") << QDate(1949, 1, 29) << 1949 << 1 << 1;
        QTest::newRow("ny1984") << QDate(1984, 2, 2) << 1984 << 1 << 1;
        QTest::newRow("ny2000") << QDate(2000, 2, 5) << 2000 << 1 << 1;
        QTest::newRow("ny2001") << QDate(2001, 1, 24) << 2001 << 1 << 1;
        QTest::newRow("ny2008") << QDate(2008, 2, 7) << 2008 << 1 << 1;
        QTest::newRow("ny2020") << QDate(2020, 1, 25) << 2020 << 1 << 1;
        QTest::newRow("ny2021") << QDate(2021, 2, 12) << 2021 << 1 << 1;
        QTest::newRow("ny2022") << QDate(2022, 2, 1) << 2022 << 1 << 1;
        QTest::newRow("ny2023") << QDate(2023, 1, 22) << 2023 << 1 << 1;
        QTest::newRow("ny2025") << QDate(2025, 1, 29) << 2025 << 1 << 1;
        QTest::newRow("ny2026") << QDate(2026, 2, 17) << 2026 << 1 << 1;
        QTest::newRow("ny2050") << QDate(2050, 1, 23) << 2050 << 1 << 1;
        // The examples of the calendar's own documentation.
        QTest::newRow("2024-02-10") << QDate(2024, 2, 10) << 2024 << 1 << 1;
        // The lunar year changes later than the solar one: 9 February 2024 is still the 30th of
        // month 12 of 2023, and the next day starts 2024.
        QTest::newRow("2024-02-09") << QDate(2024, 2, 9) << 2023 << 12 << 30;
        QTest::newRow("2023-03-22 leap") << QDate(2023, 3, 22) << 2023 << -2 << 1;
        // Around leap months.
        QTest::newRow("2023 month 2 last") << QDate(2023, 3, 21) << 2023 << 2 << 30;
        // Leap month 2 of 2023 runs from 22 March to 19 April, 29 days, and month 3 follows it on
        // 20 April.
        QTest::newRow("2023 leap last") << QDate(2023, 4, 19) << 2023 << -2 << 29;
        QTest::newRow("2023 month 3") << QDate(2023, 4, 20) << 2023 << 3 << 1;
        QTest::newRow("2023 buddha") << QDate(2023, 5, 26) << 2023 << 4 << 8;
        QTest::newRow("2023 dragon boat") << QDate(2023, 6, 22) << 2023 << 5 << 5;
        QTest::newRow("2020 month 4") << QDate(2020, 4, 23) << 2020 << 4 << 1;
        QTest::newRow("2020 leap 4") << QDate(2020, 5, 23) << 2020 << -4 << 1;
        QTest::newRow("2020 dragon boat") << QDate(2020, 6, 25) << 2020 << 5 << 5;
        QTest::newRow("2017 leap 6") << QDate(2017, 7, 23) << 2017 << -6 << 1;
        QTest::newRow("2025 leap 6") << QDate(2025, 7, 25) << 2025 << -6 << 1;
        // A leap month late in the year: the negative number has to work for two-digit months as
        // well.
        QTest::newRow("2033 leap 11") << QDate(2033, 12, 22) << 2033 << -11 << 1;
        QTest::newRow("mid-autumn 2024") << QDate(2024, 9, 17) << 2024 << 8 << 15;
        // Edges of the table.
        QTest::newRow("1882-03-01") << QDate(1882, 3, 1) << 1882 << 1 << 12;
        QTest::newRow("2051-12-31") << QDate(2051, 12, 31) << 2051 << 11 << 29;
    }
    void solarToLunar()
    {
        QFETCH(QDate, solar);
        QFETCH(int, ly);
        QFETCH(int, lm);
        QFETCH(int, ld);
        // Starts at -1, a value no expected row contains, so results left unset would be noticed.
        int y = -1, m = -1, d = -1;
        SolarToLunar(solar.year(), solar.month(), solar.day(), y, m, d);
        QCOMPARE(QList<int>({y, m, d}), QList<int>({ly, lm, ld}));
        int sy = 0, sm = 0, sd = 0;
        // The way back starts from the expected lunar date, not the computed one, so each
        // direction is checked on its own against the row.
        LunarToSolar(ly, lm, ld, sy, sm, sd);
        QCOMPARE(QDate(sy, sm, sd), solar);
    }

    void outsideTheTable()
    {
        int y = -1, m = -1, d = -1;
        // 1 March 1882 is day 12 of month 1, which puts 20 February in the same lunar year, yet it
        // is refused: solar input is accepted from 1 March on.
        SolarToLunar(1882, 2, 20, y, m, d);
        QCOMPARE(QList<int>({y, m, d}), QList<int>({0, 0, 0}));
        SolarToLunar(2052, 1, 1, y, m, d);
        QCOMPARE(QList<int>({y, m, d}), QList<int>({0, 0, 0}));
        // Not a real date, although the year lies inside the table.
        SolarToLunar(2023, 2, 30, y, m, d);
        QCOMPARE(QList<int>({y, m, d}), QList<int>({0, 0, 0}));
        LunarToSolar(1881, 1, 1, y, m, d);
        QCOMPARE(QList<int>({y, m, d}), QList<int>({0, 0, 0}));
        LunarToSolar(2023, 13, 1, y, m, d);
        QCOMPARE(QList<int>({y, m, d}), QList<int>({0, 0, 0}));
        // A leap month has a length only in the year that contains it. The leap month of 2023 is
        // the second, so -3 gives 0 and -2 gives 29.
        QCOMPARE(LunarMonthDays(2023, -3), 0);
        QCOMPARE(LunarMonthDays(2023, -2), 29);
        QCOMPARE(LunarMonthDays(2020, -4), 29);
        QCOMPARE(LunarMonthDays(2052, 1), 0);
        QCOMPARE(LunarMonthDays(2023, 13), 0);
    }

    // Every day of the table converts there and back, and the lunar days run on without a gap.
    void everyDayRoundTrips()
    {
        // A py of 0 marks the first pass, which has no previous day to compare with.
        int py = 0, pm = 0, pd = 0;
        for (QDate d(1882, 3, 1); d <= QDate(2051, 12, 31); d = d.addDays(1)) {
            int y = 0, m = 0, dd = 0;
            SolarToLunar(d.year(), d.month(), d.day(), y, m, dd);
            // Year 0 is the sign of a refused date and must not occur inside the range.
            QVERIFY2(y != 0, qPrintable(d.toString(Qt::ISODate)));
            int sy = 0, sm = 0, sd = 0;
            LunarToSolar(y, m, dd, sy, sm, sd);
            QVERIFY2(QDate(sy, sm, sd) == d, qPrintable(d.toString(Qt::ISODate)));
            if (py) {
                // Either the day number grows by one within the month, or it restarts at 1 after
                // the previous month's full length. From 21 to 22 March 2023 it goes from day 30
                // of month 2 to day 1 of month -2, which passes because LunarMonthDays(2023, 2) is
                // 30.
                const bool next = (y == py && m == pm && dd == pd + 1) || (dd == 1 && pd == LunarMonthDays(py, pm));
                QVERIFY2(next, qPrintable(d.toString(Qt::ISODate)));
            }
            py = y, pm = m, pd = dd;
        }
    }

    void telltaleRows()
    {
        // Rows are indexed by year minus 1882, so 2000 is row 118 and 2024 is row 142. Comparing a
        // few rows exactly shows up a shifted or mistyped table.
        QCOMPARE(LunarYearTable[0], 0x2ADB00u);
        QCOMPARE(LunarYearTable[2000 - 1882], 0x64B230u);
        QCOMPARE(LunarYearTable[2001 - 1882], 0x6CA974u);
        QCOMPARE(LunarYearTable[2024 - 1882], 0x25B280u);
        // Must come before the two checks below, as it fills LunarNewYearOffset and LunarLeapMonth
        // for the given row. The offset counts days from 1 January: 21 leads to 22 January, the
        // new year's day of 2023.
        LoadLunarYear(2023 - 1882);
        QCOMPARE(LunarNewYearOffset, 21);
        QCOMPARE(LunarLeapMonth, 2);
    }

    void names()
    {
        QCOMPARE(LunarMonthName(-2), QStringLiteral("闰二"));
        QCOMPARE(LunarMonthName(1), QStringLiteral("正月"));
        QCOMPARE(LunarMonthName(11), QStringLiteral("冬月"));
        // Month 0 and months beyond 12 of either sign give the error text instead of reading past
        // the names.
        QCOMPARE(LunarMonthName(0), QStringLiteral("错误"));
        QCOMPARE(LunarMonthName(13), QStringLiteral("错误"));
        QCOMPARE(LunarMonthName(-13), QStringLiteral("错误"));
        QCOMPARE(LunarDayName(1), QStringLiteral("初一"));
        QCOMPARE(LunarDayName(20), QStringLiteral("二十"));
        QCOMPARE(LunarDayName(21), QStringLiteral("廿一"));
        QCOMPARE(LunarDayName(30), QStringLiteral("三十"));
        // Takes a solar date packed as yyyymmdd and returns the lunar text, with the year written
        // digit by digit. A date before the table gives an empty QString.
        QCOMPARE(LunarDateText(20230322), QStringLiteral("二○二三年闰二月初一日"));
        QCOMPARE(LunarDateText(20240210), QStringLiteral("二○二四年正月初一日"));
        QCOMPARE(LunarDateText(18800101), QString());
    }

    void lunarNumbers()
    {
        // The packed number is year * 10000 + month * 100 + day with the sign of the month kept:
        // 20230000 - 200 + 1 = 20229801. The year digits therefore read one too low for a leap
        // month.
        QCOMPARE(EncodeLunarInt(2023, -2, 1), 20229801);
        QCOMPARE(EncodeLunarInt(2024, 1, 1), 20240101);
        int y, m, d;
        QVERIFY(DecodeLunarInt(20229801, y, m, d));
        QCOMPARE(QList<int>({y, m, d}), QList<int>({2023, -2, 1}));
        QVERIFY(DecodeLunarInt(20201230, y, m, d));
        QCOMPARE(QList<int>({y, m, d}), QList<int>({2020, 12, 30}));
        // Decoding has to undo that borrow: 20198830 is 20200000 - 1200 + 30, so the year is 2020
        // and not 2019.
        QVERIFY(DecodeLunarInt(20198830, y, m, d)); // leap 12th, day 30
        QCOMPARE(QList<int>({y, m, d}), QList<int>({2020, -12, 30}));
        QVERIFY(!DecodeLunarInt(20201300, y, m, d));
    }

    void februaryGrid()
    {
        TWnlForm f;
        f.RefreshDate(QDate(2024, 2, 1));
        // Weekdays count from Sunday as 0. Day n sits in cell FirstWeekday + n - 1, and the cells
        // before the first day are hidden.
        QCOMPARE(f.FirstWeekday, 4); // Thursday
        QVERIFY(f.H[3]->isHidden());
        TWnlDayCell *tenth = f.H[4 + 10 - 1];
        // The first day of a lunar month shows the month's name in place of the day's, and in
        // blue. Other cells show the day name, such as the 6th on 15 February.
        QCOMPARE(tenth->text(), QStringLiteral("10正月"));
        QCOMPARE(tenth->textColor(), QColor(0, 0, 255));
        QCOMPARE(f.H[4 + 15 - 1]->text(), QStringLiteral("15初六"));
        QCOMPARE(f.H[4]->text(), QStringLiteral("1廿二"));
        QCOMPARE(f.MarkedCells.size(), 1);
        // Cell 33 would hold day 30, but February 2024 ends on the 29th.
        QVERIFY(f.H[4 + 29]->isHidden());
        // The next month restores the marked cell's colour (the 10th sat in a Saturday column).
        f.RefreshDate(QDate(2024, 3, 1));
        // The cells are reused from month to month. March 2024 starts on a Friday, so this same
        // cell, number 13, now holds the 9th, a Saturday, and must be red again instead of blue.
        QCOMPARE(tenth->textColor(), QColor(255, 0, 0));
        QCOMPARE(f.H[5 + 10 - 1]->text(), QStringLiteral("10二月"));
        // A month with a leap month start.
        QCOMPARE(LunarCellNames(2023, 3).at(21), QStringLiteral("闰二"));
    }

    void pickDate()
    {
        // Fixes today's date, which PickDate falls back on when it is given 0.
        FakeClock clock(QDateTime(QDate(2024, 2, 10), QTime(9, 0)));
        DialogScript script;
        TWnlForm f;
        QDate shown, afterClick;
        QString label;
        // The lambda runs while PickDate has the dialog open, and its return value becomes the
        // dialog's result. It only records what it sees; the comparisons follow once PickDate has
        // returned.
        script.expectForm(QStringLiteral("万年历精简版"), [&](QDialog *d) {
            d->show();
            shown = f.DateTimePicker1->date();
            label = f.LabelNL->text();
            QTest::mouseClick(f.H[f.FirstWeekday + 15 - 1], Qt::LeftButton);
            afterClick = f.CurrentDate;
            f.grab().save(testArtifactDir() + QStringLiteral("/ctlb_wnlform.png"));
            return int(QDialog::Accepted);
        });
        // With true the number is a plain solar date, so the click on the 15th comes back as
        // 20240215.
        QCOMPARE(f.PickDate(0, true), 20240215);
        QCOMPARE(shown, QDate(2024, 2, 10));
        QCOMPARE(label, QStringLiteral("二○二四年正月初一日"));
        QCOMPARE(afterClick, QDate(2024, 2, 15));
        QVERIFY(!f.grab().toImage().isNull());

        script.expectForm(QStringLiteral("万年历精简版"), [&](QDialog *d) {
            d->show();
            shown = f.CurrentDate;
            // Changing the picker must update the label as well as the date that is returned.
            f.DateTimePicker1->setDate(QDate(2023, 4, 19)); // last day of the leap month
            label = f.LabelNL->text();
            return int(QDialog::Accepted);
        });
        // With false both the argument and the result are packed lunar numbers: 20229801 opens on
        // 22 March 2023, and the last day of that leap month returns as 20229829.
        QCOMPARE(f.PickDate(20229801, false), EncodeLunarInt(2023, -2, 29));
        QCOMPARE(shown, QDate(2023, 3, 22));
        QCOMPARE(label, QStringLiteral("二○二三年闰二月廿九日"));

        script.expectForm(QStringLiteral("万年历精简版"), [](QDialog *) { return int(QDialog::Rejected); });
        QCOMPARE(f.PickDate(20240101, true), -1);
        // A lunar date outside the table never opens the calendar.
        QCOMPARE(f.PickDate(18700101, false), -1);
        QVERIFY(script.allUsed());
    }
};

QUELBO_TEST_MAIN(TestLunar)
#include "test_ctlb_lunar.moc"
