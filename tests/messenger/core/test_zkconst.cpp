// The messenger's helpers and endpoints.
#include "httpcomm.h"
#include "inifile.h"
#include "testsupport.h"
#include "zkconst.h"

#include "testmain.h"
#include <QTest>

// Checks free text, number and picture-name helpers against fixed results, then the loading of the
// server endpoints. The helper tests share no state. The endpoint test changes process-wide state,
// namely the statics of ZkNetConst, WebBase and two environment variables, so it clears the
// variables before the first load and again at its end.
class TestZkConst : public QObject
{
    Q_OBJECT

private slots:
    void agoText_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "刚刚";
        QTest::newRow("negative") << qint64(-3) << "-3分钟前";
        QTest::newRow("29") << qint64(29) << "29分钟前";
        QTest::newRow("59") << qint64(59) << "半小时以前";
        QTest::newRow("60") << qint64(60) << "1小时前";
        // Units are cut down, not rounded: 43199 / 1440 = 29.99 gives 29 days, and 525599 / 43200
        // = 12.17 gives 12 months. A year starts at 365 * 1440 = 525600 minutes.
        QTest::newRow("43199") << qint64(43199) << "29天前";
        QTest::newRow("43200") << qint64(43200) << "1月前";
        QTest::newRow("525599") << qint64(525599) << "12月前";
        QTest::newRow("525600") << qint64(525600) << "1年前";
    }
    void agoText()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, text);
        QCOMPARE(AgoText(minutes), text);
    }

    void smallHelpers()
    {
        // The first part is the lowest byte: 10 + 1 * 256 = 266. A part above 255 leaves 300 - 256
        // = 44 there, and blanks separate parts as dots do.
        QCOMPARE(IPToInt(QStringLiteral("10.1")), 266u);
        QCOMPARE(IPToInt(QStringLiteral("300.1.1.1")) & 0xFF, 44u);
        QCOMPARE(IPToInt(QStringLiteral("127 0 0 1")), 0x0100007Fu);
        // Exactly 1 MB still counts as KB; the unit changes one byte later.
        QCOMPARE(SizeText(1048576), QStringLiteral("1024.00KB"));
        QCOMPARE(SizeText(1048577), QStringLiteral("1.00MB"));
        // Positions count from 1, which leaves 0 free for "not found".
        QCOMPARE(LastPos(QStringLiteral("a"), QStringLiteral("abca")), 4);
        QCOMPARE(LastPos(QStringLiteral("z"), QStringLiteral("abca")), 0);
        QCOMPARE(PosNoCase(QStringLiteral("BC"), QStringLiteral("abc")), 2);
        // A negative low half must not spread its sign into the high half, yet Int64Lo has to give
        // the sign back.
        QCOMPARE(MakeInt64(1, -1), (qint64(1) << 32) | 0xFFFFFFFFLL);
        QCOMPARE(Int64Hi(MakeInt64(7, 9)), 7);
        QCOMPARE(Int64Lo(MakeInt64(7, -9)), -9);
        QCOMPARE(PicNumberOf(QStringLiteral("a.jpg?XH=12&T=3")), QStringLiteral("123"));
        QCOMPARE(PicNumberOf(QStringLiteral("no number")), QString());
        QString t = QStringLiteral("old");
        // With true the old text is replaced, with false the node is appended.
        AddNodeText(t, QStringLiteral("A"), QStringLiteral("1"), true);
        AddNodeText(t, QStringLiteral("B"), QString(), false);
        QCOMPARE(t, QStringLiteral("<A>1</A><B></B>"));
        QCOMPARE(BytesCrc32(QByteArray("abc")), StrCrc32(QByteArray("abc")));
    }

    void endpointsFromSettingsThenEnvironment()
    {
        TempRoot root;
        {
            TIniFile ini(ZkNetConst::SettingsPath());
            ini.WriteString(QStringLiteral("Server"), QStringLiteral("Host"), QStringLiteral("zk.example"));
            ini.WriteInteger(QStringLiteral("Server"), QStringLiteral("WebPort"), 80);
        }
        qunsetenv("QUELBO_SESSION");
        qunsetenv("QUELBO_WEB");
        ZkNetConst::LoadEndpoints();
        // No port was written above, so 3306 is the fallback, while web port 80 is left out of
        // WebBase.
        QCOMPARE(ZkNetConst::ServerHost, QStringLiteral("zk.example"));
        QCOMPARE(ZkNetConst::ServerPort, 3306);
        QCOMPARE(WebBase, QStringLiteral("http://zk.example/"));
        qputenv("QUELBO_SESSION", "127.0.0.1:4100");
        qputenv("QUELBO_WEB", "127.0.0.1:4200");
        ZkNetConst::LoadEndpoints();
        QCOMPARE(ZkNetConst::ServerPort, 4100);
        QCOMPARE(WebBase, QStringLiteral("http://127.0.0.1:4200/"));
        // A value without host and port is passed over, and the host comes from the settings again
        // instead of staying at the previous override.
        qputenv("QUELBO_SESSION", "nonsense");
        ZkNetConst::LoadEndpoints();
        QCOMPARE(ZkNetConst::ServerHost, QStringLiteral("zk.example"));
        qunsetenv("QUELBO_SESSION");
        qunsetenv("QUELBO_WEB");
    }
};

QUELBO_TEST_MAIN(TestZkConst)
#include "test_zkconst.moc"
