/*
 * Checks how the registry of forms, the rights kind and a staff member's blob combine into a yes
 * or no. The registry is rebuilt before each test, so a test may add entries or spoil
 * RightsRegistryOK without affecting the next. HasRightByName and HasRight work from the globals
 * RightsKind and UserRights, which must be set first, whereas RightsBlobGrants is handed a blob
 * and takes the level from it.
 */
#include "rights.h"
#include "testsupport.h"

#include <QTest>
#include <QWidget>
#include "testmain.h"

namespace {
// Blob as the login reads it: level byte, then one byte per right number.
TByte readBlob(quint8 kind, std::initializer_list<std::pair<int, quint8>> rights)
{
    // One level byte plus rights 1 to 256, so right n sits at index n without an offset. Rights
    // not listed stay 0 and grant nothing.
    TByte b(257, '\0');
    b[0] = char(kind);
    for (const auto &[n, bits] : rights)
        b[n] = char(bits);
    return b;
}
} // namespace

class TestDataRights : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row.
    void init()
    {
        ClearRightRegistry();
        for (int i = 0; i < StandardRightCount; ++i)
            QVERIFY(RegisterStandardRight(StandardRights[i].FormName));
        QVERIFY(RightsRegistryOK);
        // Later tests build on this number: 55 is the lowest free one, and 60 can be taken without
        // a clash.
        QCOMPARE(RightsHighestNumber, 54);
    }

    void subRightsByPosition_data()
    {
        // Column names and types must match the QFETCH lines in the test function.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<bool>("granted");
        // 0xA0: bits 7 and 5, the first and third sub-rights.
        QTest::newRow("save") << "1" << 0xA0 << "XSDForm"
                              << "保存" << true;
        QTest::newRow("view") << "1" << 0xA0 << "XSDForm"
                              << "查看" << true;
        QTest::newRow("print") << "1" << 0xA0 << "XSDForm"
                               << "打印" << false;
        QTest::newRow("export") << "1" << 0xA0 << "xsdform"
                                << "导出" << false;
        QTest::newRow("unknown sub-right") << "1" << 0xFF << "XSDForm"
                                           << "删除" << false;
        QTest::newRow("unregistered form") << "1" << 0xFF << "NoSuchForm"
                                           << "保存" << false;
        // Kinds 2 and 0 override the bits: 2 grants with none set, 0 refuses with all set.
        QTest::newRow("kind 2 grants all") << "2" << 0x00 << "XSDForm"
                                           << "导出" << true;
        QTest::newRow("kind 0 grants none") << "0" << 0xFF << "XSDForm"
                                            << "保存" << false;
        QTest::newRow("no login yet") << "" << 0xFF << "XSDForm"
                                      << "保存" << false;
    }
    void subRightsByPosition()
    {
        QFETCH(QString, kind);
        QFETCH(int, bits);
        QFETCH(QString, form);
        QFETCH(QString, sub);
        QFETCH(bool, granted);
        RightsKind = kind;
        // The byte goes to index 2, the number of XSDForm. An empty kind converts to 0 here, while
        // RightsKind itself stays empty.
        UserRights = readBlob(kind.toInt(), {{2, quint8(bits)}});
        QCOMPARE(HasRightByName(form, sub), granted);
        // HasRight finds the form by the widget's object name and must agree with the lookup by
        // name.
        QWidget w;
        w.setObjectName(form);
        QCOMPARE(HasRight(&w, sub), granted);
    }

    void eighthSubRightIsTheLastBitAndShortBlobsGrantNothing()
    {
        // Nine sub-rights for one byte: a has mask 0x80, h has 0x01, and i has no bit left, so its
        // mask is 0.
        RegisterRight("WideForm", "宽", 60, "a,b,c,d,e,f,g,h,i");
        RightsKind = "1";
        UserRights = readBlob(1, {{60, 0x01}});
        QVERIFY(HasRightByName("WideForm", "h"));
        QVERIFY(!HasRightByName("WideForm", "i")); // beyond the eighth: never
        QCOMPARE(SubRightMask("WideForm", "a"), quint8(0x80));
        QCOMPARE(SubRightMask("WideForm", "i"), quint8(0));
        // All bits are set but the blob ends at index 9, so the refusal comes from its length.
        UserRights = TByte(10, char(0xFF)); // no byte for right 60
        QVERIFY(!HasRightByName("WideForm", "a"));
    }

    void blobOfAnotherStaffMember()
    {
        // 红冲 is the first sub-right of right 1, hence bit 0x80; the neighbouring 0x40 must not
        // grant it.
        QVERIFY(RightsBlobGrants(readBlob(1, {{1, 0x80}}), "MainForm", "红冲", false));
        QVERIFY(!RightsBlobGrants(readBlob(1, {{1, 0x40}}), "MainForm", "红冲", false));
        QVERIFY(RightsBlobGrants(readBlob(2, {}), "MainForm", "红冲", true));
        QVERIFY(!RightsBlobGrants(readBlob(0, {{1, 0xFF}}), "MainForm", "红冲", true));
        // An empty blob has no level byte at all and counts as no rights.
        QVERIFY(!RightsBlobGrants(TByte(), "MainForm", "红冲", true));
    }

    void registrationErrors()
    {
        DialogScript script;
        // The dialogs must be scripted before the calls that raise them. A negative number gets
        // the same text as one above 256; only 0 gets the other.
        script.expect("Big:权限号大于256!", Dialogs::IdOk);
        script.expect("Neg:权限号大于256!", Dialogs::IdOk);
        script.expect("Zero:权限号小于1!", Dialogs::IdOk);
        RegisterRight("Big", "x", 300, "a");
        RegisterRight("Neg", "x", -1, "a");
        RegisterRight("Zero", "x", 0, "a");
        QVERIFY(script.allUsed());
        QVERIFY(script.seen().first().startsWith("系统错误|"));
        // The three rejected numbers leave no trace in the registry.
        QCOMPARE(RightsHighestNumber, 54);
        QCOMPARE(LowestFreeRightNumber(), 55);

        // Number 2 already belongs to XSDForm. The duplicate isn't added to the form names, but it
        // clears the flag and is named in the message.
        RegisterRight("CopyForm", "重复", 2, "保存");
        QVERIFY(!RightsRegistryOK);
        QVERIFY(!RightRegistry.FormNames.contains("CopyForm"));
        QCOMPARE(RightsDuplicateMessage(), QString("没有使用的最小窗口编号:[55],窗口[CopyForm]权限分配重复"));
        // 256 is the highest number accepted. The mask counts from 0, so right n is at index n -
        // 1.
        RegisterRight("Last", "x", 256, "a");
        QCOMPARE(RightsUsedMask.at(255), QChar('1'));
    }

    void bitRoutines()
    {
        // The highest bit comes first and the second argument is the width: 5 in four digits is
        // 0101.
        QCOMPARE(ByteToBits(0xA0, 8), QString("10100000"));
        QCOMPARE(ByteToBits(5, 4), QString("0101"));
        QCOMPARE(ByteBitsText(TByte("\x03", 1), 0), QString("00000011"));
        // An index past the end reads as a zero byte.
        QCOMPARE(ByteBitsText(TByte("\x03", 1), 1), QString("00000000"));
        QCOMPARE(BitsToInt("10100000"), 0xA0);
        // A character other than 1 counts as 0 but keeps its place: 1x1 is read as 101, which is
        // 5.
        QCOMPARE(BitsToInt("1x1"), 5);
        QCOMPARE(NoRightTip("保存"), QString("您未获得保存权限"));
    }
};

QUELBO_TEST_MAIN(TestDataRights)
#include "test_data_rights.moc"
