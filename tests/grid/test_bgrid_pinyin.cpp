// Pinyin of GBK texts and the "contains" filter test built on it.
#include "gridfilter.h"
#include "pinyincode.h"
#include "stringexgrid.h"

#include "testmain.h"
#include <QTest>

using namespace PinYinCode;

// The conversion is checked first by itself, then through the filter test, and last against the
// keys the filter prepares for a whole column, which must agree with PinyinInitials.
class TestBgridPinyin : public QObject
{
    Q_OBJECT
private slots:
    void getPinYin_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("maxLen");
        QTest::addColumn<QString>("expected");
        // Flags 0 gives initials and drops what is neither letter, digit nor readable character.
        // Here pyKeepOthers saves the dash; the next row loses it but still keeps the digits.
        QTest::newRow("initials keep others") << "中国-01" << int(pyKeepOthers) << 100 << "ZG-01";
        QTest::newRow("full syllables") << "中国-01" << int(pyFull) << 100 << "ZHONGGUO01";
        QTest::newRow("letters raised") << "苹果a-1" << 0 << 100 << "PGA1";
        // MaxLen counts the letters written, not the characters read: ZHONG takes five, so GUO is
        // cut after GU.
        QTest::newRow("cut to MaxLen") << "中国人民" << int(pyFull) << 7 << "ZHONGGU";
        QTest::newRow("initials cut") << "中国人民" << 0 << 2 << "ZG";
        QTest::newRow("no reading, marked") << "中ぁ" << int(pyUnknownMark) << 10 << "Z?";
        QTest::newRow("no reading, dropped") << "中ぁ" << 0 << 10 << "Z";
        // Full-width forms become their plain counterparts, but a full-width small letter stays
        // small, unlike the plain a raised to A above.
        QTest::newRow("full-width, case kept") << "Ａ１ａ－" << 0 << 10 << "A1a";
        QTest::newRow("full-width others kept") << "Ａ１ａ－" << int(pyKeepOthers) << 10 << "A1a-";
        // Each symbol writes its whole number: 1, 10, 12 and 3 joined give 110123.
        QTest::newRow("numbered symbols") << "①⑽Ⅻⅲ" << 0 << 10 << "110123";
        // A Greek letter may write two letters even when only initials are asked for: B, TH, PS,
        // O.
        QTest::newRow("Greek") << "βΘψΩ" << 0 << 10 << "BTHPSO";
        // a character of several readings reads as in its word; alone it keeps the table's reading
        QTest::newRow("行 in 银行") << "银行" << int(pyFull) << 20 << "YINHANG";
        // The word 银行 is found at the end of a longer text, so 行 gives H for HANG and not X for
        // XING.
        QTest::newRow("招商银行 initials") << "招商银行" << 0 << 20 << "ZSYH";
        QTest::newRow("word inside a name") << "中国银行卡2" << 0 << 20 << "ZGYHK2";
        QTest::newRow("长 in 长度") << "长度" << 0 << 20 << "CD";
        QTest::newRow("重 in 重量") << "重量" << int(pyFull) << 20 << "ZHONGLIANG";
        QTest::newRow("重 in 重庆") << "重庆" << 0 << 20 << "CQ";
        // The cut applies inside a word's reading too: YIN and the first two letters of HANG make
        // five.
        QTest::newRow("word cut to MaxLen") << "银行" << int(pyFull) << 5 << "YINHA";
        QTest::newRow("行 alone") << "行" << int(pyFull) << 20 << "XING";
        QTest::newRow("half a word") << "银" << int(pyFull) << 20 << "YIN";
        QTest::newRow("v for u diaeresis") << "绿" << int(pyFull) << 20 << "LV";
        // -1 has all bits set, yet it is not taken as all flags together; the result is empty.
        QTest::newRow("negative flags") << "中" << -1 << 10 << "";
    }
    void getPinYin()
    {
        QFETCH(QString, text);
        QFETCH(int, flags);
        QFETCH(int, maxLen);
        QTEST(GetPinYin(text, flags, maxLen), "expected");
    }
    void initials()
    {
        // Other characters are kept here, so 苹果a-1 gives PGA-1, where GetPinYin with flags 0 gives
        // PGA1.
        QCOMPARE(PinyinInitials("中国"), QString("ZG"));
        QCOMPARE(PinyinInitials("苹果a-1"), QString("PGA-1"));
    }
    void filterContains_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("zg keeps 中国") << "中国"
                                       << "zg" << true;
        // The typed letters may stand anywhere in the initials: HWZGQ contains ZG.
        QTest::newRow("ZG in a longer name") << "华为中国区"
                                             << "ZG" << true;
        QTest::newRow("plain text, any case") << "Apple 苹果"
                                              << "aPP" << true;
        // Order counts: 中国 has the initials ZG, which do not contain GZ.
        QTest::newRow("no match") << "中国"
                                  << "gz" << false;
        QTest::newRow("characters themselves") << "中国银行"
                                               << "银行" << true;
    }
    void filterContains()
    {
        QFETCH(QString, cell);
        QFETCH(QString, typed);
        QTEST(ContainsWithPinyin(cell, typed), "keeps");
    }
    // The filter's keys of a column hold, per row, the text with a to z raised, 1, its initials
    // and 0: every UTF-16 unit between others, and the texts whose initials are made whole.
    void filterKeysMatchInitials()
    {
        // Hand-picked troublesome texts: a surrogate pair, lone surrogates, and long runs. After
        // 99 letters the two letters of Θ fall on places 100 and 101.
        QStringList cells = {"中国银行",
                             "Apple 苹果",
                             "Ａ１ａ－ｚ",
                             "①⑽Ⅻⅲ",
                             "βΘψΩ",
                             "中ぁ",
                             "€5",
                             "éÿß",
                             QString::fromUtf16(u"\U0001F600中"),
                             QString(QChar(0xD800)) + "中",
                             QString(QChar(0xDC00)),
                             QString(120, QChar(0x4E2D)) + "AB",
                             QString(99, 'x') + "Θ中",
                             QString(99, QChar(0x4E2D)) + "βz"};
        // Zero is skipped because it ends a row's keys. The counter is an int, as a 16-bit one
        // would wrap before reaching 0x10000 and never stop.
        for (int u = 1; u < 0x10000; ++u)
            cells << QString(QChar(char16_t(u))) + "中" + QChar(char16_t(u)) + "a";
        TStringExGrid g;
        g.SetColCount(2);
        // One row more than there are cells, because row 0 is the caption row and the texts begin
        // at row 1.
        g.SetRowCount(int(cells.size()) + 1);
        for (int r = 0; r < cells.size(); ++r)
            g.SetCells(1, r + 1, cells.at(r));
        const auto snap = GridFilter::TakeSnapshot(g);
        const GridFilter::ContainsKeys &k = GridFilter::KeysOf(*snap, 1);
        // Row r lies between Start[r] and Start[r + 1], so one extra entry is needed to end the
        // last row.
        QCOMPARE(k.Start.size(), size_t(cells.size() + 1));
        for (int r = 0; r < cells.size(); ++r) {
            const QString cell = snap->cell(r, 1).toString();
            // For 中国银行 this is the text itself, 1, ZGYH and 0.
            const QString want = GridFilter::UpperAZ(cell) + QChar(1) + PinyinInitials(cell) + QChar(0);
            // The length comes from the offsets, not from a search for the closing 0, so a missing
            // or extra unit shows up as a difference.
            const QString got(reinterpret_cast<const QChar *>(k.Buf.data() + k.Start[size_t(r)]),
                              qsizetype(k.Start[size_t(r) + 1] - k.Start[size_t(r)]));
            // The message is built only on a mismatch, which matters with over 65000 rows, and in
            // hex because many of these units cannot be printed.
            if (got != want)
                QFAIL(qPrintable(QString("row %1 (%2): %3 != %4")
                                     .arg(r)
                                     .arg(cell.left(3).toUtf8().toHex(), got.toUtf8().toHex(), want.toUtf8().toHex())));
        }
    }
};

QUELBO_TEST_MAIN(TestBgridPinyin)
#include "test_bgrid_pinyin.moc"
