// Pinyin initials and the "contains" filter test built on them.
#include "pinyincode.h"

#include <QtTest>

using namespace PinYinCode;

class TestBgridPinyin : public QObject
{
    Q_OBJECT
private slots:
    void initials()
    {
        QCOMPARE(PinyinInitials("中国"), QString("ZG"));
        QCOMPARE(PinyinInitials("苹果A-1"), QString("PGA-1"));
        QCOMPARE(GetPinYin("苹果A-1", 0, 100), QString("pgA1"));
        QCOMPARE(GetPinYin("中国人民", 0, 2), QString("zg"));
        QCOMPARE(GetPinYin("Ａ１", 0, 10), QString("A1")); // full-width forms
        QCOMPARE(GetPinYin("中", -1, 10), QString());
        QCOMPARE(GetPinYin("中〇", pyUnknownMark, 10), QString("z?"));
        QCOMPARE(GetPinYin("中〇", 0, 10), QString("z"));
    }
    void filterContains_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("zg keeps 中国") << "中国"
                                       << "zg" << true;
        QTest::newRow("ZG in a longer name") << "华为中国区"
                                             << "ZG" << true;
        QTest::newRow("plain text, any case") << "Apple 苹果"
                                              << "aPP" << true;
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
};

QTEST_MAIN(TestBgridPinyin)
#include "test_bgrid_pinyin.moc"
