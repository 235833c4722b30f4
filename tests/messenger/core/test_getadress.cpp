// The region picker and the list fillers against the stand-in's words.
#include "getadressunit.h"
#include "mainfixture.h"
#include "testmain.h"
#include "zkqqgroup.h"

#include <QComboBox>
#include <QFile>

class TestGetAdress : public QObject
{
    Q_OBJECT

private slots:
    void regionPickerPresetAndCondition()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        TGetAdressForm picker;
        int fired = 0;
        picker.MySele = [&fired](QObject *) { ++fired; };
        picker.Preset = QStringLiteral("中国 广东");
        picker.show();
        QCOMPARE(picker.ComboBox1->currentText(), QStringLiteral("中国"));
        QCOMPARE(picker.ComboBox2->currentText(), QStringLiteral("广东"));
        QVERIFY(picker.ComboBox3->isEnabled());
        QCOMPARE(picker.ComboBox3->currentText(), QStringLiteral("不限"));
        QCOMPARE(picker.ComboBox3->count(), 2);
        // A level opens only once the one above it names a place; the third box still stands at
        // 不限.
        QVERIFY(!picker.ComboBox4->isEnabled());
        QCOMPARE(picker.RegionText(), QStringLiteral("中国 广东"));
        QCOMPARE(picker.RegionWhere(), QStringLiteral("Guo='中国' AND Seng='广东'"));
        QCOMPARE(picker.LastRegionName(), QStringLiteral("广东"));
        QVERIFY(QFile::exists(f.root.file(QStringLiteral("QuanShijieGJName.Bin"))));
        // Back to the first entry: Seng leaves the condition and the third box locks again.
        picker.ComboBox2->setCurrentIndex(0);
        QVERIFY(fired > 0);
        QVERIFY(!picker.ComboBox3->isEnabled());
        QCOMPARE(picker.RegionWhere(), QStringLiteral("Guo='中国'"));
        // The quote is doubled, so a place name cannot end the SQL literal early.
        QCOMPARE(RegionWhereOf({QStringLiteral("O'Hare")}), QStringLiteral("Guo='O''Hare'"));
        QCOMPARE(RegionWhereOf({}), QString());
    }

    void fillersPageAndShowPlaces()
    {
        MainFixture f;
        QVERIFY(f.bOnline());
        QVERIFY(f.startA());
        // Declared after f, so it is destroyed before the fixture.
        QWidget box;
        TZkQQGroup *people = NewGroupPanel(QStringLiteral("找人"), &box);
        bool noMore = false;
        QVERIFY(FillSearchFriends(people, 1, 20001, 2, QStringLiteral("小张"), noMore));
        QVERIFY(noMore);
        QCOMPARE(people->Count(), 1);
        QCOMPARE(people->Row(0)->SZD(), QStringLiteral("广东 深圳 南山"));
        // A condition of the search form is taken as it is.
        QVERIFY(FillSearchFriends(people, 1, 20001, 2, QStringLiteral("Seng='广东'"), noMore));
        QCOMPARE(people->Count(), 2); // B and C: the searcher is left out
        TZkQQGroup *groups = NewGroupPanel(QStringLiteral("找群"), &box);
        TFindZkQQWhere w;
        w.Findstr = QStringLiteral("门店");
        w.UID = 20001;
        QVERIFY(FillSearchGroups(groups, w));
        // For a group row SZD carries a text with a head count, not a place.
        QCOMPARE(groups->Row(0)->SZD(), QStringLiteral("0(100人)"));
        QVERIFY(w.NoMore);
        // A second statement is no condition: it is looked for as a name and finds nothing.
        w.Findstr = QStringLiteral("1=1; DELETE FROM ZkCrowd");
        QVERIFY(!FillSearchGroups(groups, w));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ZkCrowd WHERE ID=30001")).toInt(), 1);
    }
};

QUELBO_TEST_MAIN(TestGetAdress)
#include "test_getadress.moc"
