// The messenger's helper routines: zodiac and star sign, name=value and number pairs, and the
// parameter lists of the social windows' updates.
#include "zkpubfun.h"

#include "testmain.h"

// Tests of plain functions without widgets, so the application is started without a GUI. Each
// _data slot fills the table for the test of the same name, which runs once per row.
class TestZkPubFun : public QObject
{
    Q_OBJECT
private slots:
    void zodiac_data();
    void zodiac();
    void starSign_data();
    void starSign();
    void splitNumPair_data();
    void splitNumPair();
    void splitNameValue();
    void sqlParamsCountGbkBytes();
    void smallHelpers();
    void shortenText_data();
    void shortenText();
};

// Bare years and yyyymmdd dates are both accepted. The animals repeat every twelve years: 2008
// leaves 4, the rat; 2019 leaves 3, the pig; 0 leaves 0, the monkey.
void TestZkPubFun::zodiac_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("animal");
    QTest::newRow("2008") << 2008 << "鼠";
    QTest::newRow("2008-08-08") << 20080808 << "鼠";
    QTest::newRow("0") << 0 << "猴";
    QTest::newRow("1990") << 1990 << "马";
    QTest::newRow("2019") << 2019 << "猪";
}

void TestZkPubFun::zodiac()
{
    QFETCH(int, n);
    QFETCH(QString, animal);
    QCOMPARE(ZodiacAnimal(n), animal);
}

// Only the last four digits, month and day, matter: 119 is 19 January and 19991024 is 24 October.
// The rows sit on both sides of a change of sign, and 0 falls to the sign that spans the new year.
void TestZkPubFun::starSign_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("sign");
    QTest::newRow("1 Jan") << 20260101 << "摩羯座";
    QTest::newRow("0") << 0 << "摩羯座";
    QTest::newRow("19 Jan") << 119 << "摩羯座";
    QTest::newRow("20 Jan") << 120 << "水瓶座";
    QTest::newRow("21 Mar") << 321 << "白羊座";
    QTest::newRow("23 Oct") << 1023 << "天秤座";
    QTest::newRow("24 Oct") << 19991024 << "天蝎座";
    QTest::newRow("21 Dec") << 1221 << "射手座";
    QTest::newRow("22 Dec") << 1222 << "摩羯座";
}

void TestZkPubFun::starSign()
{
    QFETCH(int, n);
    QFETCH(QString, sign);
    QCOMPARE(StarSign(n), sign);
}

// The character after a number is ignored. A missing second number gives -1, a missing first one
// 0, so "no upper limit" differs from an upper limit of zero.
void TestZkPubFun::splitNumPair_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::newRow("both") << "18～25岁" << 18 << 25;
    QTest::newRow("nothing after") << "40岁～" << 40 << -1;
    QTest::newRow("no separator") << "30岁以上" << 30 << -1;
    QTest::newRow("empty") << "" << 0 << -1;
    QTest::newRow("nothing before") << "～12" << 0 << 12;
}

void TestZkPubFun::splitNumPair()
{
    QFETCH(QString, text);
    QFETCH(int, a);
    QFETCH(int, b);
    // Both start at 99, a value no row expects, so an output left unset is noticed. The call
    // reports success even for empty text.
    int A = 99, B = 99;
    QVERIFY(SplitNumPair(A, B, text, QStringLiteral("～")));
    QCOMPARE(A, a);
    QCOMPARE(B, b);
}

void TestZkPubFun::splitNameValue()
{
    // Without an equals sign the name keeps its old content. With several, the first one splits
    // and the rest belong to the value.
    QString name = QStringLiteral("x"), value = QStringLiteral("y");
    QVERIFY(!SplitNameValue(QStringLiteral("abc"), name, value));
    QCOMPARE(name, QStringLiteral("x"));
    QVERIFY(SplitNameValue(QStringLiteral("a=b=c"), name, value));
    QCOMPARE(name, QStringLiteral("a"));
    QCOMPARE(value, QStringLiteral("b=c"));
}

void TestZkPubFun::sqlParamsCountGbkBytes()
{
    // Each call appends one entry to all three lists, which must stay in step.
    QStringList set, decl, values;
    AddSqlParam(QStringLiteral("MC"), QStringLiteral("O'Neil"), set, decl, values);
    AddSqlParam(QStringLiteral("SZD"), QStringLiteral("北京市"), set, decl, values);
    QCOMPARE(set, (QStringList{"MC=@MC", "SZD=@SZD"}));
    // Three Chinese characters are six bytes on the server: the column must hold them whole.
    QCOMPARE(decl, (QStringList{"@MC varchar(8)", "@SZD varchar(8)"}));
    // Quotes are doubled only in the literal. The declared size counts the six bytes of O'Neil as
    // they were before.
    QCOMPARE(values, (QStringList{"'O''Neil'", "'北京市'"}));
}

void TestZkPubFun::smallHelpers()
{
    QVERIFY(HasAnyChar(QStringLiteral("a<b"), QStringLiteral("<>")));
    QVERIFY(!HasAnyChar(QStringLiteral("ab"), QStringLiteral("<>")));
    QCOMPARE(IntToDate(20260214), QDate(2026, 2, 14));
    // A day the month doesn't have gives an invalid date and doesn't roll over into March.
    QVERIFY(!IntToDate(20260231).isValid());
    const TFollowCounts c = MakeFollowCounts(1, 2, 3);
    QCOMPARE(c.GZ, 1);
    QCOMPARE(c.FS, 2);
    QCOMPARE(c.FK, 3);
}

void TestZkPubFun::shortenText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<bool>("keepExt");
    QTest::addColumn<QString>("expected");
    // The limit leaves room for the three dots: ten characters fit a limit of 7, while eleven are
    // cut to four plus dots, seven in all.
    QTest::newRow("fits with the three") << "abcdefghij" << 7 << false << "abcdefghij";
    QTest::newRow("cut") << "abcdefghijk" << 7 << false << "abcd...";
    // Whole characters: a two-byte character may pass the mark by one byte.
    QTest::newRow("Chinese") << "一二三四五六七八" << 10 << false << "一二三四...";
    // 8 - 3 leaves five bytes, and the third character, ending at byte six, is still taken whole.
    QTest::newRow("odd mark") << "一二三四五六七八" << 8 << false << "一二三...";
    // Seven characters and "..txt" make exactly 12. Without an extension to keep, the next row
    // gets ten characters and three dots.
    QTest::newRow("extension kept") << "abcdefghijklmn.txt" << 12 << true << "abcdefg..txt";
    QTest::newRow("no extension") << "abcdefghijklmnop" << 12 << true << "abcdefghij...";
}

// The chat sample shows the codes: "|~" becomes a bar, "|13|10" one blank, and the bracketed run
// vanishes. The six characters left are well under 28, so nothing is cut.
void TestZkPubFun::shortenText()
{
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(bool, keepExt);
    QTEST(ShortenText(text, max, keepExt), "expected");
    // A chat text: codes decoded, emoticon runs dropped, then cut the same way.
    QCOMPARE(ChatPlainText(QStringLiteral("a|~b|13|10c[|27e01]d"), 28), QStringLiteral("a|b cd"));
}

QUELBO_TEST_MAIN_GUILESS(TestZkPubFun)
#include "test_zkpubfun.moc"
