/*
 * Checks the foundation helpers against fixed expected values: GBK text, SQL literals, number and
 * money texts, versions, dates and colours, and then the fake clock, scripted dialogs and
 * temporary root that tests rely on. A slot ending in _data fills a table, and the slot of the
 * same name runs once for each row, fetching the columns by name. The money rules are checked
 * twice, first on chosen values and then on random ones against a second calculation made from
 * decimal text. Helpers that stand in for the clock, the dialogs or the program directory are
 * local objects, so their effect is bound to one test.
 */
#include "clock.h"
#include "dialogs.h"
#include "gbk.h"
#include "programdir.h"
#include "sqlquote.h"
#include "testsupport.h"
#include "textfmt.h"
#include "vclcolor.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>
#include <cmath>
#include <limits>
#include "testmain.h"

class TestBasics : public QObject
{
    Q_OBJECT
private slots:
    void gbkRoundTripAndCut()
    {
        // GBK takes two bytes for a Chinese character and one for an ASCII letter, so this text is
        // 2 + 2 + 1 + 1 = 6 bytes but 4 QChars.
        const QString s = QStringLiteral("中国ab");
        QCOMPARE(Gbk::encode(s).size(), 6);
        QCOMPARE(Gbk::decode(Gbk::encode(s)), s);
        QCOMPARE(Gbk::byteLength(s), 6);
        // Three bytes end in the middle of the second character, which is dropped whole, so the
        // result is 2 bytes long. A cut at 5 falls on a boundary and keeps the first letter.
        QCOMPARE(Gbk::cutBytes(s, 3), QStringLiteral("中"));
        QCOMPARE(Gbk::cutBytes(s, 5), QStringLiteral("中国a"));
        QCOMPARE(Gbk::cutBytes(s, 0), QString());
        QVERIFY(Gbk::isSingleByteChar(QLatin1Char('{')));
        QVERIFY(!Gbk::isSingleByteChar(QChar(0x4E2D)));
    }

    // What GBK cannot hold, each character once and whole (an emoji is two UTF-16 units)
    void gbkUnheldChars_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unheld");
        // The euro sign is in this row because the conversion does hold it, so nothing is
        // reported.
        QTest::newRow("Chinese, ASCII and a quote") << QStringLiteral("摘要'; 测试 €") << QString();
        QTest::newRow("emoji twice") << QStringLiteral("到货😀验收😀") << QStringLiteral("😀");
        QTest::newRow("letters GBK lacks") << QStringLiteral("Straße Łódź") << QStringLiteral("ßŁź");
        QTest::newRow("empty") << QString() << QString();
    }
    void gbkUnheldChars()
    {
        QFETCH(QString, text);
        QFETCH(QString, unheld);
        QCOMPARE(Gbk::unheldChars(text), unheld);
        // what it finds is exactly what the one conversion turns into "?"
        QCOMPARE(Gbk::decode(Gbk::encode(text)) == text, unheld.isEmpty());
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("esc");
        QTest::addColumn<QString>("like");
        QTest::newRow("apostrophe") << "O'Neil" << "O''Neil" << "O''Neil";
        // Only the opening bracket is wrapped for LIKE, as a closing one has no meaning there
        // without it. The plain escape leaves brackets alone.
        QTest::newRow("brackets") << "a[b]" << "a[b]" << "a[[]b]";
        QTest::newRow("percent") << "50%_x" << "50%_x" << "50[%][_]x";
        QTest::newRow("chinese") << QStringLiteral("张'三") << QStringLiteral("张''三") << QStringLiteral("张''三");
        // A backslash does not escape a quote in SQL, so the quote after it still has to be
        // doubled.
        QTest::newRow("backslash") << "a\\'b" << "a\\''b" << "a\\''b";
        QTest::newRow("injection") << "x'; DROP TABLE T--" << "x''; DROP TABLE T--" << "x''; DROP TABLE T--";
    }
    void quoting()
    {
        QFETCH(QString, in);
        QFETCH(QString, esc);
        QFETCH(QString, like);
        QCOMPARE(Sql::esc(in), esc);
        QCOMPARE(Sql::str(in), "'" + esc + "'");
        QCOMPARE(Sql::like(in), like);
        // These two checks do not use the row. Outer space is trimmed, and a text that is not
        // wholly a number becomes 0 instead of keeping its leading 1.
        QCOMPARE(Sql::numText(QStringLiteral("12 ")), QStringLiteral("12"));
        QCOMPARE(Sql::numText(QStringLiteral("1;DROP")), QStringLiteral("0"));
    }

    void nonFiniteNumbersRefused_data()
    {
        QTest::addColumn<double>("v");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
        QTest::newRow("typed inf") << QStringLiteral("inf").toDouble();
    }
    void nonFiniteNumbersRefused()
    {
        QFETCH(double, v);
        // NaN and the infinities have no numeric literal in SQL, so both writers throw instead of
        // returning text that would end up in a statement.
        QVERIFY_THROWS_EXCEPTION(Sql::NotANumber, Sql::num(v));
        QVERIFY_THROWS_EXCEPTION(Sql::NotANumber, Sql::numF(v));
        // Size alone is no reason to refuse: a huge finite number passes and has the same text as
        // floatToStr gives.
        QCOMPARE(Sql::num(1e300), TextFmt::floatToStr(1e300));
        QCOMPARE(Sql::numF(2), QStringLiteral("2.00"));
    }

    void floatTexts_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<QString>("text");
        QTest::newRow("int") << 3.0 << "3";
        QTest::newRow("half") << 12.5 << "12.5";
        QTest::newRow("neg") << -0.1 << "-0.1";
        // Fifteen significant digits are written. That is also why the sum below, stored as
        // 0.30000000000000004, comes out as 0.3.
        QTest::newRow("third") << 1.0 / 3 << "0.333333333333333";
        // The exponent has a capital E, no plus sign and no leading zeros, unlike the 1e+20 that C
        // formatting gives.
        QTest::newRow("big") << 1e20 << "1E20";
        QTest::newRow("small") << 0.00001 << "1E-5";
        QTest::newRow("sum") << 0.1 + 0.2 << "0.3";
    }
    void floatTexts()
    {
        QFETCH(double, v);
        QFETCH(QString, text);
        QCOMPARE(TextFmt::floatToStr(v), text);
    }

    // "%f" writes two decimals with a point, whatever the machine's locale.
    void formatFTexts_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<QString>("text");
        QTest::newRow("half") << 12.5 << "12.50";
        QTest::newRow("negative") << -3.0 << "-3.00";
        QTest::newRow("whole") << 30.0 << "30.00";
        QTest::newRow("rounded") << 2.005001 << "2.01";
        QTest::newRow("zero") << 0.0 << "0.00";
    }
    void formatFTexts()
    {
        QFETCH(double, v);
        QFETCH(QString, text);
        // A default-constructed QLocale is a copy of the current default. It is put back before
        // the comparison, because a failing QCOMPARE returns at once and would leave the German
        // decimal comma in force for later tests.
        const QLocale was;
        QLocale::setDefault(QLocale(QLocale::German));
        const QString got = TextFmt::formatF(v);
        QLocale::setDefault(was);
        QCOMPARE(got, text);
    }

    // Money rounds half up (away from zero) from its decimal value, never from its binary value.
    void moneyRoundsHalfUpFromTheDecimals_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        QTest::newRow("341.145") << 341.145 << qint64(34115) << "341.15";
        // The same amount reached by two calculations: 399 x 85.5 / 100 and 399 x 0.855 are both
        // exactly 341.145 in decimals, so both must give 34115 cents whatever their last binary
        // bits are.
        QTest::newRow("399 x 85.5 / 100") << 399 * 85.5 / 100 << qint64(34115) << "341.15";
        QTest::newRow("399 x 0.855") << 399 * 0.855 << qint64(34115) << "341.15";
        QTest::newRow("510.435") << 510.435 << qint64(51044) << "510.44";
        // The nearest double to 2.675 lies slightly below it, as does the one to 1.005. Rounding
        // the binary value would give 2.67 and 1.00.
        QTest::newRow("2.675") << 2.675 << qint64(268) << "2.68";
        QTest::newRow("1.005") << 1.005 << qint64(101) << "1.01";
        QTest::newRow("162.545") << 162.545 << qint64(16255) << "162.55";
        QTest::newRow("sum of tenths") << 0.1 + 0.2 << qint64(30) << "0.30";
        QTest::newRow("below half") << 341.14499 << qint64(34114) << "341.14";
        QTest::newRow("negative half") << -341.145 << qint64(-34115) << "-341.15";
        // a binary difference is not a decimal one: differences are taken in cents
        QTest::newRow("binary difference") << 341.15 - 341.145 << qint64(0) << "0.00";
        QTest::newRow("half a cent") << 0.005 << qint64(1) << "0.01";
        QTest::newRow("under half a cent") << 0.0049 << qint64(0) << "0.00";
        // The text must not carry a minus sign once the cents have become 0.
        QTest::newRow("tiny negative") << -0.0001 << qint64(0) << "0.00";
        QTest::newRow("zero") << 0.0 << qint64(0) << "0.00";
        // The carry runs through all the nines, and the resulting 10000000000 cents no longer fit
        // in 32 bits.
        QTest::newRow("bill bound") << 99999999.995 << qint64(10000000000) << "100000000.00";
        QTest::newRow("largest cents") << 99999999999.995 << qint64(10000000000000) << "100000000000.00";
        QTest::newRow("whole") << 1999998.0 << qint64(199999800) << "1999998.00";
        // Here NaN counts as 0 and nothing is thrown, in contrast to Sql::num.
        QTest::newRow("not a number") << std::nan("") << qint64(0) << "0.00";
    }
    void moneyRoundsHalfUpFromTheDecimals()
    {
        QFETCH(double, v);
        QFETCH(qint64, cents);
        QFETCH(QString, text);
        QCOMPARE(TextFmt::toCents(v), cents);
        QCOMPARE(TextFmt::roundCents(v), double(cents) / 100);
        QCOMPARE(TextFmt::moneyText(v), text);
        QCOMPARE(TextFmt::formatF(v), text);
    }

    // On fresh values of every size money might take, and on sums, products and shares of them:
    // the cents are those of the value's 15 significant digits rounded half up, as read from its
    // decimal text alone.
    void moneyRoundsAsItsDecimalsOnFreshValues()
    {
        // A second way to the cents that shares no code with TextFmt. For 341.145 the text is
        // 3.41145000000000e+02, the digits are 341145000000000 and shift is 2 - 12 = -10. The
        // first 15 - 10 = 5 digits give 34114, the next digit is 5, and the result is 34115.
        const auto decimalCents = [](double v) -> qint64 {
            const double a = std::fabs(v);
            if (a < 0.001)
                return 0;
            const QString e = QString::number(a, 'e', 14);
            const qsizetype at = e.indexOf(u'e');
            const QString digits = e.left(at).remove(u'.'); // times ten to (exponent - 14)
            const int shift = e.mid(at + 1).toInt() - 12;   // the power of ten on the digits, in cents
            qint64 c = 0;
            int next = 0;
            // From exponent 12 on, the 15 digits are already whole cents and only zeros need
            // adding.
            if (shift >= 0) {
                c = digits.toLongLong();
                for (int i = 0; i < shift; ++i)
                    c *= 10;
            } else if (shift >= -15) {
                // At shift -15 no digit is left for the cents and the first digit alone decides:
                // 0.005 has exponent -3, so c is 0, next is 5 and the result is 1 cent.
                c = digits.left(15 + shift).toLongLong();
                next = digits.at(15 + shift).digitValue();
            }
            // Rounding is done on the magnitude and the sign is put back afterwards, which makes a
            // negative half go away from zero too.
            if (next >= 5)
                ++c;
            return v < 0 ? -c : c;
        };
        // The seed differs on each run and is printed on failure, so a failing sequence can be
        // replayed by setting it here.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator r(seed);
        for (int i = 0; i < 300000; ++i) {
            double v = 0;
            switch (i % 5) {
            case 0: // any value below a thousand million
                // The exponent is drawn evenly from -3 up to 9, so small amounts come up as often
                // as large ones.
                v = std::pow(10.0, -3.0 + r.bounded(12.0)) * (r.bounded(2) ? 1 : -1);
                break;
            case 1: // a half cent, above or below
                // The nudge is -1e-9, 0 or 1e-9. The largest value is just under a million, with 6
                // digits before the point, so the ninth decimal is still within the 15 digits that
                // count.
                v = (double(r.bounded(100000000)) + 0.5) / 100 + (r.bounded(3) - 1) * 1e-9;
                break;
            case 2: // a quantity at a price
                v = double(r.bounded(100000)) / 1000 * (double(r.bounded(1000000)) / 100);
                break;
            case 3: // a share of an amount
                // Adding 1 keeps the divisor between 1 and 999, never 0.
                v = double(r.bounded(100000000)) / 100 * double(r.bounded(1000)) / double(1 + r.bounded(999));
                break;
            default: // a sum of cents
                v = double(r.bounded(100000)) / 100 + double(r.bounded(100000)) / 100 - double(r.bounded(100000)) / 100;
            }
            if (TextFmt::toCents(v) != decimalCents(v))
                QFAIL(qPrintable(QStringLiteral("seed %1: %2 gives %3 cents, its decimals %4")
                                     .arg(seed)
                                     .arg(v, 0, 'g', 17)
                                     .arg(TextFmt::toCents(v))
                                     .arg(decimalCents(v))));
        }
    }

    // Versions compare as numbers: "1.3" is above "1.200"; a text that is no number counts 0.
    void versionsCompareAsNumbers_data()
    {
        QTest::addColumn<QString>("published");
        QTest::addColumn<QString>("own");
        QTest::addColumn<bool>("newer");
        QTest::addColumn<bool>("older");
        // As decimal numbers 1.200 is just 1.2. Comparing part by part would put 200 above 3 and
        // give the opposite answer.
        QTest::newRow("1.3 over 1.200") << "1.3" << "1.200" << true << false;
        QTest::newRow("1.2 equals 1.20") << "1.2" << "1.20" << false << false;
        QTest::newRow("abc under 1.0") << "abc" << "1.0" << false << true;
        QTest::newRow("empty under 1.2") << "" << "1.2" << false << true;
        QTest::newRow("own not a number") << "0.5" << "x" << true << false;
        // For the same reason 1.10 is 1.1, so it cannot serve as the release after 1.9.
        QTest::newRow("1.10 under 1.9") << "1.10" << "1.9" << false << true;
    }
    void versionsCompareAsNumbers()
    {
        QFETCH(QString, published);
        QFETCH(QString, own);
        QFETCH(bool, newer);
        QFETCH(bool, older);
        // The pair is asked both ways round, so equal versions must answer false twice.
        QCOMPARE(TextFmt::versionNewer(published, own), newer);
        QCOMPARE(TextFmt::versionNewer(own, published), older);
    }

    void shortDateTexts()
    {
        QCOMPARE(TextFmt::shortDateText(QDate(2015, 3, 8)), QStringLiteral("2015年03月08日"));
        QCOMPARE(TextFmt::shortDateTimeText(QDateTime(QDate(2015, 3, 8), QTime(9, 5, 0))),
                 QStringLiteral("2015年03月08日 09:05:00"));
    }

    void datesAndColours()
    {
        QCOMPARE(TextFmt::dateToInt(QDate(2026, 1, 5)), 20260105);
        QCOMPARE(TextFmt::intToDate(20260105), QDate(2026, 1, 5));
        // Whole days are counted from 30 December 1899 and the time is the fraction: 1 January
        // 1900 is day 2, and noon adds 0.5.
        QCOMPARE(TextFmt::toDayCount(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
        QCOMPARE(TextFmt::fromDayCount(2.5), QDateTime(QDate(1900, 1, 1), QTime(12, 0)));
        // Colour values keep red in the lowest byte and blue in the third, the reverse of the
        // usual RRGGBB order.
        QCOMPARE(TextFmt::color(0x0000FF), QColor(255, 0, 0));
        QCOMPARE(TextFmt::colorValue(QColor(0, 0, 255)), 0xFF0000);
    }

    void fakeClockFiresTimersInOrder()
    {
        // Declared before the timers, so it is destroyed after them.
        FakeClock clock;
        QStringList fired;
        SeamTimer a, b;
        a.setSingleShot(true);
        a.setInterval(300);
        b.setInterval(200);
        connect(&a, &SeamTimer::timeout, this, [&] { fired << QStringLiteral("a@%1").arg(Clock::tickMs()); });
        connect(&b, &SeamTimer::timeout, this, [&] { fired << QStringLiteral("b@%1").arg(Clock::tickMs()); });
        a.start();
        b.start();
        clock.advance(450);
        // Each handler reads its own due time, not the final 450. The repeating timer b fires
        // again at 400 and is next due at 600, while the single shot a has stopped.
        QCOMPARE(fired, QStringList({"b@200", "a@300", "b@400"}));
        QVERIFY(!a.isActive());
        QVERIFY(b.isActive());
        QCOMPARE(Clock::tickMs(), 450);
        QCOMPARE(Clock::now(), QDateTime(QDate(2026, 12, 14), QTime(9, 0)).addMSecs(450));
    }

    void dialogScriptAnswersByText()
    {
        DialogScript script;
        // A part of the dialog's text is enough to match: these two characters occur inside the
        // question asked below.
        script.expect(QStringLiteral("保存"), Dialogs::IdYes);
        QCOMPARE(Dialogs::messageBox(QStringLiteral("是否保存?"), QStringLiteral("消息"), Dialogs::YesNo),
                 int(Dialogs::IdYes));
        // The third argument is what the scripted user types, and it arrives in v.
        script.expect(QStringLiteral("输入"), Dialogs::IdOk, QStringLiteral("abc"));
        QString v;
        QVERIFY(Dialogs::inputQuery(QStringLiteral("输入"), QStringLiteral("请输入:"), v));
        QCOMPARE(v, QStringLiteral("abc"));
        QVERIFY(script.allUsed());
    }

    void tempRootHoldsProgramFiles()
    {
        TempRoot root;
        // The Windows separator in the argument becomes a slash, and the path lies under the
        // temporary root while that object lives.
        QCOMPARE(ProgramDir::path(QStringLiteral("Dat\\msg.wav")), root.path() + "/Dat/msg.wav");
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included here after
// it.
QUELBO_TEST_MAIN(TestBasics)
#include "test_basics.moc"
