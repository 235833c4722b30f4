/*
 * Checks the eight-digit hex seal put in front of a text, and the CRC and MD5 helpers beside it. A
 * seal made by AddCrcPrefix is given to CheckCrcPrefix, which reports flag 0 and the bare text
 * when it fits, or flag 1 and the untouched reply when it does not.
 */
#include "idhashcrc.h"
#include "pubfununit.h"

#include <QBuffer>
#include <QTest>
#include <zlib.h>
#include "testmain.h"

class TestSeal : public QObject
{
    Q_OBJECT
private slots:
    void checkCrcPrefix_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("flag");
        QTest::addColumn<QByteArray>("text");
        const QByteArray payload = "{SQL}SELECT!!20*{/SQL}";
        const QByteArray good = AddCrcPrefix(payload);
        QTest::newRow("good") << good << 0 << payload;
        // Eight characters are the shortest valid reply: the seal of an empty text with nothing
        // after it. Seven already fail.
        QTest::newRow("empty seal alone") << QByteArray("00000000") << 0 << QByteArray();
        QTest::newRow("seven chars") << QByteArray("0000000") << 1 << QByteArray("0000000");
        QTest::newRow("nothing") << QByteArray() << 1 << QByteArray();
        // The seal is compared as upper-case text, so the same number in lower case is refused.
        QTest::newRow("lower-case hex") << good.left(8).toLower() + payload << 1 << good.left(8).toLower() + payload;
        QTest::newRow("body changed") << good + "x" << 1 << good + "x";
        // Two exchanged entries touch only texts that pass through them: this one does.
        const QByteArray all = "{SQL}" + QByteArray("SELECT!!20*!!20FROM!!20ML_CK").repeated(7) + "{/SQL}";
        // The ordinary zlib CRC of the same text must be refused. Leading zeros are filled in, so
        // the row fails on the value and not on the length.
        const QByteArray stdSeal =
            QByteArray::number(quint32(crc32(0, reinterpret_cast<const Bytef *>(all.constData()), all.size())), 16)
                .toUpper()
                .rightJustified(8, '0');
        QTest::newRow("standard table") << stdSeal + all << 1 << stdSeal + all;
    }
    void checkCrcPrefix()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, flag);
        QFETCH(QByteArray, text);
        TCrcDec dec;
        CheckCrcPrefix(reply, dec);
        QCOMPARE(int(dec.Flag), flag);
        QCOMPARE(dec.Text, text);
    }

    void sealFormat()
    {
        QCOMPARE(WebCrcHex(QByteArray()), QByteArray("00000000"));
        const QByteArray hex = WebCrcHex(QByteArray("中文 text"));
        QCOMPARE(hex.size(), 8);
        QCOMPARE(hex, hex.toUpper());
        // GBK bytes, not UTF-8, are sealed.
        QCOMPARE(AddCrcPrefix(QStringLiteral("中")), QString::fromLatin1(WebCrcHex(QByteArray("\xD6\xD0"))) + QStringLiteral("中"));
    }

    void standardChecksums()
    {
        // 0xBB3D and 0xCBF43926 are the usual published check values of these two CRCs for the
        // digits 1 to 9.
        QCOMPARE(StrCrc16("123456789"), quint16(0xBB3D));
        QCOMPARE(StrCrc32("123456789"), quint32(0xCBF43926));
        QCOMPARE(StrCrc16(QByteArray()), quint16(0));
        QCOMPARE(StrCrc32(QByteArray()), quint32(0));
        QCOMPARE(BufCrc16("123456789", 9), quint16(0xBB3D));
        QCOMPARE(MD5Hex("abc"), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
        QCOMPARE(MD5HexUtf8(QStringLiteral("中")), MD5Hex(QStringLiteral("中").toUtf8()));
        QCOMPARE(MD5HexAnsi(QStringLiteral("中")), MD5Hex("\xD6\xD0"));
    }

    void streamFormsRespectPosition()
    {
        QByteArray data = "xx123456789";
        QBuffer buf(&data);
        buf.open(QIODevice::ReadOnly);
        buf.seek(2);
        // Counting starts at the current position, after the two x, and 0 means up to the end. The
        // position is put back afterwards.
        QCOMPARE(StreamCrc16(buf, 0), quint16(0xBB3D));
        QCOMPARE(buf.pos(), 2);
        // A count past the end is cut to the nine bytes that are left.
        QCOMPARE(StreamCrc32(buf, 100), quint32(0xCBF43926));
        QCOMPARE(buf.pos(), 2);
        QCOMPARE(StreamCrc32(buf, 3), StrCrc32("123"));
        buf.seek(2);
        QCOMPARE(Md5HexStream(buf), MD5Hex("123456789"));
        QCOMPARE(Md5HexFile(QStringLiteral("/nonexistent/file")), QString());
    }
};

QUELBO_TEST_MAIN_GUILESS(TestSeal)
#include "test_seal.moc"
