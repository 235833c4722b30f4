/*
 * Checks ini reading and writing against exact GBK bytes on disk, the data form that takes its
 * settings from such a file, and some stand-alone text helpers. The file tests create a TempRoot
 * first and put "TobrinIni.ini" into it before a TDataForm is built, because building the form is
 * what loads the settings. Results are read back through a second object or as raw bytes, so a
 * value held only in memory can't pass. The salt texts and PrintOptions live outside the tested
 * objects and keep their values after them.
 */
#include "dataunit.h"
#include "gbk.h"
#include "inifile.h"
#include "sharedsecrets.h"
#include "testsupport.h"

#include <QFile>
#include <QTest>
#include "testmain.h"

namespace {
// A file that can't be opened gives an empty array, just like an empty file, so comparing with
// non-empty expected bytes still fails.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Replaces the old content of the file. A failed QVERIFY here records the failure and leaves this
// helper only, not the calling test.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class TestDataIni : public QObject
{
    Q_OBJECT
private slots:
    void chineseSectionsAndKeysRoundTripAsGbk()
    {
        TempRoot root;
        const QString path = root.file("TobrinIni.ini");
        {
            // The inner scope destroys this object before the file is read back, so the bytes
            // compared below are what it left on disk.
            TIniFile ini(path);
            QVERIFY(ini.WriteString("本地", "登录帐号", "30000002"));
            QVERIFY(ini.WriteInteger("本地", "键盘布局", 134481924));
            QVERIFY(ini.WriteBool("本地", "现金付款", true));
            QVERIFY(ini.WriteString("本地数据", "销售单列表纸张", "A4横放"));
            QVERIFY(ini.WriteString("本地", "登录帐号", "30000009")); // replaced in place
        }
        const QByteArray bytes = readAll(path);
        // Keys stand in the order of their first write: the account was written again last but
        // still comes first. The boolean is stored as 1, and no blank line separates the sections.
        QCOMPARE(bytes, Gbk::encode("[本地]\r\n登录帐号=30000009\r\n键盘布局=134481924\r\n现金付款=1\r\n"
                                    "[本地数据]\r\n销售单列表纸张=A4横放\r\n"));

        TIniFile again(path);
        QCOMPARE(again.ReadString("本地", "登录帐号", "x"), QString("30000009"));
        QCOMPARE(again.ReadInteger("本地", "键盘布局", 0), 134481924);
        QCOMPARE(again.ReadBool("本地", "现金付款", false), true);
        QCOMPARE(again.ReadString("本地数据", "销售单列表纸张", "A4竖放"), QString("A4横放"));
        QCOMPARE(again.ReadString("本地数据", "进货单列表纸张", "A4竖放"), QString("A4竖放"));
        QCOMPARE(again.ReadSections(), QStringList({"本地", "本地数据"}));
        QCOMPARE(again.ReadSection("本地"), QStringList({"登录帐号", "键盘布局", "现金付款"}));
    }

    void sharedSecretsComeFromTheSettings()
    {
        TempRoot root;
        // All three texts are kept: two must come out unchanged, and the third is put back at the
        // end.
        const QString sms = SmsSaltText(), topUp = TopUpSaltText(), version = VersionSaltText();
        {
            TIniFile ini(root.file("TobrinIni.ini"));
            QVERIFY(ini.WriteString("Setup", "TopUpSalt", "shop-own salt"));
        }
        {
            TDataForm form;
            QCOMPARE(TopUpSaltText(), QString("shop-own salt"));
            QCOMPARE(SmsSaltText(), sms); // no key: the shipped text stays
            QCOMPARE(VersionSaltText(), version);
        }
        // The salt outlives the form, so without this later tests in the same process would still
        // see the shop's own text.
        SetTopUpSaltText(topUp);
    }

    void readsFilesWrittenByOthers()
    {
        TempRoot root;
        const QString path = root.file("x.ini");
        // Mixes CRLF and bare LF, blanks around names, a quoted value and a second 网络 section that
        // repeats a key. The first copy wins on reading: 123, not dup.
        writeAll(path, Gbk::encode("; comment\r\n[ 网络 ]\r\n VardoID号 = 123 \r\nQuote=\"a b\"\r\nEmpty=\r\n"
                                   "Hex=$08040804\r\nBad=12x\r\n\r\n[Local]\nabc=1\n[网络]\nVardoID号=dup\n"));
        TIniFile ini(path);
        QCOMPARE(ini.ReadString("网络", "vardoid号", "d"), QString("123")); // case and blanks ignored
        QCOMPARE(ini.ReadString("网络", "Quote", "d"), QString("a b"));
        QCOMPARE(ini.ReadString("网络", "Empty", "d"), QString()); // present but empty
        // The $ marks hexadecimal: 0x08040804 is 134481924.
        QCOMPARE(ini.ReadInteger("网络", "Hex", 0), 134481924);
        // The whole value must be a number; 12x yields the default 7, not 12.
        QCOMPARE(ini.ReadInteger("网络", "Bad", 7), 7);
        QCOMPARE(ini.ReadString("local", "ABC", "d"), QString("1"));
        QVERIFY(ini.ValueExists("网络", "Empty"));
        QVERIFY(!ini.ValueExists("网络", "Missing"));

        // A new key lands at the end of its section, before the blank line; other lines stay.
        QVERIFY(ini.WriteString("网络", "新键", "值"));
        // Writing one key turns the bare LF endings into CRLF, while the blanks and quotes in the
        // other lines survive. The key goes into the first of the two 网络 sections.
        QCOMPARE(Gbk::decode(readAll(path)),
                 QString("; comment\r\n[ 网络 ]\r\n VardoID号 = 123 \r\nQuote=\"a b\"\r\nEmpty=\r\n"
                         "Hex=$08040804\r\nBad=12x\r\n新键=值\r\n\r\n[Local]\r\nabc=1\r\n[网络]\r\nVardoID号=dup\r\n"));
        QVERIFY(ini.DeleteKey("网络", "Quote"));
        QVERIFY(ini.EraseSection("网络")); // both copies
        QCOMPARE(ini.ReadSections(), QStringList({"Local"}));

        // A change made behind the object's back is seen at the next read.
        TIniFile other(path);
        QVERIFY(other.WriteString("Local", "abc", "2"));
        QCOMPARE(ini.ReadString("Local", "abc", "d"), QString("2"));
    }

    void migrationWritesProfileOnceAndUserList()
    {
        TempRoot root;
        // An older layout: connection values sit in 网络, and there is no section 30000002 yet.
        writeAll(root.file("TobrinIni.ini"),
                 Gbk::encode("[网络]\r\nVardoID号=77\r\nVardo密码=ABC\r\n用户号=5\r\nQuelboUrl=u\r\nQuelboIP=i\r\n"
                             "QuelboPot=81\r\n[本地]\r\n现金付款=1\r\n输入法=五笔\r\n"));
        {
            TDataForm data;
            QVERIFY(data.CashPayment);
            QCOMPARE(data.InputMethodName, QString("五笔"));
            // The file has no layout key, so this is the default.
            QCOMPARE(data.KeyboardLayout, 134481924);
            QCOMPARE(data.IdDataSet.size(), 200);
            TIniFile &ini = *data.IniFile;
            QCOMPARE(ini.ReadSection("网络"), QStringList({"VardoID号"}));
            // The profile gets fresh values instead of the old ones: 用户号 was 5 and becomes 1,
            // QuelboPot was 81 and becomes 80.
            QCOMPARE(ini.ReadString("30000002", "用户号", ""), QString("1"));
            QCOMPARE(ini.ReadString("30000002", "QuelboPot", ""), QString("80"));
            QCOMPARE(ini.ReadString("30000002", "Quelbo说明", ""), QString("Tesmo电脑新版"));
            QCOMPARE(readAll(root.file("UserList.bin")), QByteArray("30000002\r\n"));
        }
        // A second start finds the profile and changes nothing.
        QFile::remove(root.file("UserList.bin"));
        // The user list was just deleted, so a repeated migration would show itself either by a
        // new list or by changed ini bytes.
        const QByteArray before = readAll(root.file("TobrinIni.ini"));
        TDataForm second;
        QCOMPARE(readAll(root.file("TobrinIni.ini")), before);
        QVERIFY(!QFile::exists(root.file("UserList.bin")));
    }

    void smallTextRoutines()
    {
        QCOMPARE(VersionTextOf("2.0.1.15"), QString("2.0115"));
        QCOMPARE(VersionTextOf("1.2.3.4"), QString("1.234"));
        QCOMPARE(TDataForm::DateIntText(20240305), QString("2024年03月05日"));
        // Month 99 and day 99 form no date, so the text is empty.
        QCOMPARE(TDataForm::DateIntText(17999999), QString());
        // Text outside ASCII is escaped by its GBK bytes, so 中 gives %D6%D0.
        QCOMPARE(UrlEscape("a b#%*+<>z中"), QString("a%20b%23%25%2A%2B%3C%3Ez%D6%D0"));
        // The limit counts bytes: ab takes two and 中 needs two more, so it is dropped whole rather
        // than split.
        QCOMPARE(CutToBytes("ab中文", 3), QString("ab"));

        struct Case {
            const char *setting;
            int size;
            bool landscape;
        } cases[] = {{"A4横放", 9, true}, {"A3竖放", 8, false}, {"B5横放", 13, true}, {"Letter", 12, true}};
        for (const Case &c : cases) {
            // Each case starts from 12 and landscape, which shows that the unknown "Letter" leaves
            // both fields alone.
            TReportPage page{12, true};
            TDataForm::ApplyPaperSetting(c.setting, page);
            QCOMPARE(page.PaperSize, c.size);
            QCOMPARE(page.Landscape, c.landscape);
        }

        // Positions count from 1 and gaps are filled with 0: setting position 3 to 2 turns "0"
        // into "002". Reading past the end gives 0.
        PrintOptions = "0";
        SetPrintOption(3, 2);
        QCOMPARE(PrintOptions, QString("002"));
        QCOMPARE(GetPrintOption(3), 2);
        QCOMPARE(GetPrintOption(6), 0);

        const QString g = TDataForm::NewGuid();
        QCOMPARE(g.size(), 36);
        QVERIFY(!g.contains('{'));
        QVERIFY(g != TDataForm::NewGuid());
    }

    void pickDateFallsBackToLockedPeriod()
    {
        TempRoot root;
        FakeClock clock;
        TDataForm data;
        int presetSeen = 0;
        QString captionSeen;
        TDatePickAnswer answer;
        // Takes the place of the dialog and records what PickDate passes in. It captures answer by
        // reference, so changing answer below changes the next reply.
        data.DateDialog = [&](int preset, const QString &caption) {
            presetSeen = preset;
            captionSeen = caption;
            return answer;
        };
        QCOMPARE(data.PickDate(0, QString()), 0); // cancelled, no period
        // A preset of 0 reaches the dialog as the current day, here 20261214.
        QCOMPARE(presetSeen, 20261214);
        QCOMPARE(captionSeen, QString("选择日期"));
        answer.LockedPeriod = "202403";
        // The answer is still not confirmed, so the result is the first day of the locked period:
        // 202403 gives 20240301.
        QCOMPARE(data.PickDate(0, "X"), 20240301);
        answer = {true, 20240315, "202403"};
        QCOMPARE(data.PickDate(20240101, "X"), 20240315);
        QCOMPARE(presetSeen, 20240101);
    }
};

QUELBO_TEST_MAIN(TestDataIni)
#include "test_data_ini.moc"
