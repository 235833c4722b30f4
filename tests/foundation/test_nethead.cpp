/*
 * Checks the wire format of net messages: a 37-byte little-endian head followed by the body.
 * BuildNetMessage fills in the body's length and CRC and then the check word over the head. On the
 * way back the head is checked first and the body is then collected, either piece by piece through
 * TRecnInfo or from a byte stream by TNetReader. The tests cover the exact bytes, damaged heads,
 * splits at any place and input that is no message at all.
 */
#include "idhashcrc.h"
#include "sealconst.h"
#include "zknetconst.h"

#include <QTest>
#include "testmain.h"

namespace {
// The numeric fields all differ, so two that are swapped on the wire show up, and the negative
// UserID tests the sign.
TNetHead sampleHead()
{
    TNetHead h;
    h.Cmd = 40;
    h.TargetID = 0x01020304;
    h.UserID = -2;
    h.Param1 = 7;
    h.Param2 = 8;
    h.Param3 = 9;
    h.SeqNo = 10;
    h.PicCrc = 11;
    return h;
}
QByteArray message(int cmd, const QByteArray &body)
{
    TNetHead h = sampleHead();
    h.Cmd = quint8(cmd);
    return BuildNetMessage(h, body);
}
} // namespace

class TestNetHead : public QObject
{
    Q_OBJECT
private slots:
    void byteLayout()
    {
        const QByteArray body = "<A>1</A>";
        const QByteArray wire = BuildNetMessage(sampleHead(), body);
        QCOMPARE(wire.size(), 37 + body.size());
        QByteArray expect(37, '\0');
        auto put32 = [&](int off, quint32 v) {
            // The lowest byte goes first: 0x01020304 at offset 9 becomes 04 03 02 01.
            for (int i = 0; i < 4; ++i)
                expect[off + i] = char((v >> (8 * i)) & 0xFF);
        };
        put32(2, StrCrc32(body));
        expect[6] = char(body.size());
        expect[7] = 0;
        expect[8] = 40;
        put32(9, 0x01020304);
        put32(13, 0xFFFFFFFE);
        put32(17, 7);
        put32(21, 8);
        put32(25, 9);
        put32(29, 10);
        put32(33, 11);
        // The CRC runs over all 37 bytes while the two check bytes are still 0, and the check word
        // is stored only after that. Filling it in earlier would change the result.
        const quint16 check = BufCrc16(expect.constData(), 37) ^ SealConst::kHeadCheckKey;
        expect[0] = char(check & 0xFF);
        expect[1] = char(check >> 8);
        QCOMPARE(wire.left(37).toHex(), expect.toHex());
        const TNetHead back = TNetHead::fromBytes(wire.constData());
        QVERIFY(HeadCheckOK(back));
        QCOMPARE(back.UserID, -2);
        QCOMPARE(back.BodyLen, quint16(body.size()));
    }

    void checkWordCoversEveryHeaderByte()
    {
        const QByteArray wire = BuildNetMessage(sampleHead(), "body");
        // Bytes 0 and 1 hold the check word itself, so the loop starts at 2. One flipped bit in
        // any later byte must be noticed.
        for (int i = 2; i < 37; ++i) {
            QByteArray b = wire.left(37);
            b[i] = char(b[i] ^ 0x01);
            QVERIFY2(!HeadCheckOK(TNetHead::fromBytes(b.constData())), qPrintable(QString::number(i)));
        }
    }

    void recnStates()
    {
        TNetHead h = sampleHead();
        h.BodyLen = 10;
        // A changed head needs a new check word, since RecnBegin refuses one that does not match,
        // as the last case of this group shows.
        h.Check = CalcHeadCheck(h);
        TRecnInfo r;
        QVERIFY(RecnBegin(r, h));
        // Only the piece that completes the body returns true: 4 + 4 + 2 = 10. After that the
        // state is idle and the further 3 bytes are not taken.
        QCOMPARE(RecnAppend(r, TByte(4, 'a')), false);
        QCOMPARE(RecnAppend(r, TByte(4, 'b')), false);
        QCOMPARE(RecnAppend(r, TByte(2, 'c')), true);
        QCOMPARE(RecnAppend(r, TByte(3, 'd')), false);
        QVERIFY(r.idle());
        h.BodyLen = 0;
        h.Check = CalcHeadCheck(h);
        QVERIFY(RecnBegin(r, h));
        QCOMPARE(r.Count, 0);
        QCOMPARE(r.Total, 0);
        h.Check ^= 1;
        QVERIFY(!RecnBegin(r, h));

        TByte five("\x00\x01\x02\x03\x04", 5);
        // Position 4 plus 2 bytes would end at 6, past the 5 there are, so the call refuses and
        // leaves the buffer alone instead of deleting just one.
        QVERIFY(!DeleteBytes(five, 4, 2));
        QCOMPARE(five.size(), 5);
        QVERIFY(DeleteBytes(five, 1, 2));
        QCOMPARE(five, TByte("\x00\x03\x04", 3));
        QByteArray s;
        QVERIFY(!BufToStr(s, five, 2, 2));
        QVERIFY(BufToStr(s, five, 1, 2));
        QCOMPARE(s, QByteArray("\x03\x04"));
    }

    void reassemblyAtEverySplit()
    {
        // The messages take 42, 37 and 337 bytes. The second has no body, and the third needs both
        // length bytes. Cutting at 0 and at the end also feeds an empty piece.
        const QByteArray stream = message(1, "first") + message(38, QByteArray()) + message(40, QByteArray(300, 'x'));
        for (int cut = 0; cut <= stream.size(); ++cut) {
            TNetReader reader;
            QList<TNetMessage> got = reader.feed(stream.left(cut));
            got += reader.feed(stream.mid(cut));
            QCOMPARE(got.size(), 3);
            QCOMPARE(got[0].Body, QByteArray("first"));
            QCOMPARE(int(got[1].Head.Cmd), 38);
            QCOMPARE(got[2].Body.size(), 300);
            QCOMPARE(reader.pending(), 0);
        }
    }

    void twoMessagesInOneReadAndGarbage()
    {
        TNetReader reader;
        const auto got = reader.feed(message(4, "a") + message(5, "bb") + message(6, "c").left(20));
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[1].Body, QByteArray("bb"));
        // The 20 bytes of an unfinished head stay in the reader until more arrive.
        QCOMPARE(reader.pending(), 20);
        TNetReader g;
        QVERIFY(g.feed(QByteArray(37 * 3, '\xAB')).isEmpty());
        // Garbage is dropped a whole head at a time: 111 bytes count as three bad heads and leave
        // nothing over, so the next good message is read at once.
        QCOMPARE(g.badHeaders(), 3);
        QCOMPARE(g.feed(message(7, "ok")).size(), 1);
        // A header announcing more than the cap is refused without allocating it.
        TNetReader capped(16);
        QVERIFY(capped.feed(message(8, QByteArray(100, 'z'))).isEmpty());
        // The 100 body bytes behind the refused head may be taken for heads as well, so the count
        // only has a lower bound.
        QVERIFY(capped.badHeaders() >= 1);
    }
};

QUELBO_TEST_MAIN_GUILESS(TestNetHead)
#include "test_nethead.moc"
