/*
 * Packs and unpacks the fixed message header, seals it with a keyed CRC16 and cuts a byte stream
 * back into messages. BuildNetMessage goes from header and body to bytes, and TNetReader::feed
 * goes the other way. Between calls the reader keeps an unfinished header in m_buffer and an
 * unfinished body in m_recn. The login globals, an event-loop wait and a host and port parser
 * stand beside this.
 */
#include "zknetconst.h"

#include "clock.h"
#include "programdir.h"
#include "sealconst.h"

#include <QCoreApplication>
#include <QThread>
#include <QtEndian>
#include <cstring>

QString LoginAccount;
qint64 LoginAccountNo = 0;
QString LoginPassword;
const QString ClientProductKey = QStringLiteral("QuelboE客户端");

QString ExeDir()
{
    return ProgramDir::root() + QLatin1Char('/');
}

QByteArray TNetHead::toBytes() const
{
    QByteArray b(Size, Qt::Uninitialized);
    write(b.data());
    return b;
}

void TNetHead::write(char *p) const
{
    // Fixed offsets and little-endian order keep struct padding and the machine's byte order off
    // the wire. fromBytes must use the same offsets.
    qToLittleEndian<quint16>(Check, p);
    qToLittleEndian<quint32>(BodyCrc, p + 2);
    qToLittleEndian<quint16>(BodyLen, p + 6);
    p[8] = char(Cmd);
    qToLittleEndian<qint32>(TargetID, p + 9);
    qToLittleEndian<qint32>(UserID, p + 13);
    qToLittleEndian<qint32>(Param1, p + 17);
    qToLittleEndian<qint32>(Param2, p + 21);
    qToLittleEndian<qint32>(Param3, p + 25);
    qToLittleEndian<qint32>(SeqNo, p + 29);
    qToLittleEndian<qint32>(PicCrc, p + 33);
}

TNetHead TNetHead::fromBytes(const char *p)
{
    TNetHead h;
    h.Check = qFromLittleEndian<quint16>(p);
    h.BodyCrc = qFromLittleEndian<quint32>(p + 2);
    h.BodyLen = qFromLittleEndian<quint16>(p + 6);
    h.Cmd = quint8(p[8]);
    h.TargetID = qFromLittleEndian<qint32>(p + 9);
    h.UserID = qFromLittleEndian<qint32>(p + 13);
    h.Param1 = qFromLittleEndian<qint32>(p + 17);
    h.Param2 = qFromLittleEndian<qint32>(p + 21);
    h.Param3 = qFromLittleEndian<qint32>(p + 25);
    h.SeqNo = qFromLittleEndian<qint32>(p + 29);
    h.PicCrc = qFromLittleEndian<qint32>(p + 33);
    return h;
}

std::uint16_t CalcHeadCheck(const TNetHead &header)
{
    TNetHead copy = header;
    // Check lies inside the bytes being summed, so it is zeroed first; otherwise a header already
    // sealed would give a different word from the one it carries.
    copy.Check = 0;
    char b[TNetHead::Size];
    copy.write(b);
    return BufCrc16(b, TNetHead::Size) ^ SealConst::kHeadCheckKey;
}

bool HeadCheckOK(const TNetHead &header)
{
    return header.Check == CalcHeadCheck(header);
}

QByteArray BuildNetMessage(TNetHead header, const QByteArray &body)
{
    // The length field has 16 bits, so the body may be at most 65535 bytes. Check is computed last
    // because it covers the length and the body CRC set here.
    header.BodyLen = std::uint16_t(body.size());
    header.BodyCrc = body.isEmpty() ? 0 : StrCrc32(body);
    header.Check = CalcHeadCheck(header);
    QByteArray out(TNetHead::Size + body.size(), Qt::Uninitialized);
    header.write(out.data());
    if (!body.isEmpty())
        std::memcpy(out.data() + TNetHead::Size, body.constData(), size_t(body.size()));
    return out;
}

bool RecnBegin(TRecnInfo &recn, const TNetHead &header)
{
    if (!HeadCheckOK(header))
        return false;
    recn.Head = header;
    recn.Total = header.BodyLen;
    recn.Count = 0;
    recn.Data = TByte(recn.Total, '\0');
    return true;
}

bool RecnAppend(TRecnInfo &recn, const TByte &chunk)
{
    // A chunk too long for the body is not copied; Count jumps to Total to end the message. False
    // therefore means unfinished or overrun, and idle() tells the two apart.
    if (chunk.size() > recn.Total - recn.Count) {
        recn.Count = recn.Total;
        return false;
    }
    std::memcpy(recn.Data.data() + recn.Count, chunk.constData(), chunk.size());
    recn.Count = std::uint16_t(recn.Count + chunk.size());
    return recn.Count == recn.Total;
}

bool BufToStr(QByteArray &s, const TByte &buffer, std::uint16_t offset, std::uint16_t len)
{
    // The sum is made in int, so two 16-bit values cannot wrap around and pass the test.
    if (int(offset) + int(len) > buffer.size())
        return false;
    s = buffer.mid(offset, len);
    return true;
}

bool DeleteBytes(TByte &bytes, std::uint16_t index, std::uint16_t count)
{
    if (bytes.size() < int(index) + int(count))
        return false;
    bytes.remove(index, count);
    return true;
}

void TNetReader::reset()
{
    m_buffer.clear();
    m_inBody = false;
    m_recn = TRecnInfo{};
}

QList<TNetMessage> TNetReader::feed(const QByteArray &bytes)
{
    QList<TNetMessage> out;
    // Nothing left over (the usual case): the new bytes are read where they are.
    if (m_buffer.isEmpty())
        m_buffer = bytes;
    else
        m_buffer.append(bytes);
    qsizetype pos = 0;
    while (true) {
        if (!m_inBody) {
            if (m_buffer.size() - pos < TNetHead::Size)
                break;
            const TNetHead head = TNetHead::fromBytes(m_buffer.constData() + pos);
            pos += TNetHead::Size;
            // A length above the cap is refused here, before memory is reserved for the body.
            if (!HeadCheckOK(head) || head.BodyLen > m_maxBody) {
                ++m_badHeaders;
                continue;
            }
            // A body that is here whole is taken in one copy.
            if (m_buffer.size() - pos >= head.BodyLen) {
                out.append({head, m_buffer.sliced(pos, head.BodyLen)});
                pos += head.BodyLen;
                continue;
            }
            // The check word has just passed, so this cannot refuse. From here the body collects
            // in m_recn, over as many calls as it takes.
            RecnBegin(m_recn, head);
            m_inBody = true;
        }
        const int need = m_recn.Total - m_recn.Count;
        const int take = int(std::min<qsizetype>(need, m_buffer.size() - pos));
        if (take > 0) {
            std::memcpy(m_recn.Data.data() + m_recn.Count, m_buffer.constData() + pos, take);
            m_recn.Count = std::uint16_t(m_recn.Count + take);
            pos += take;
        }
        if (m_recn.Count < m_recn.Total)
            break;
        out.append({m_recn.Head, m_recn.Data});
        m_inBody = false;
    }
    // What is left over is at most the start of a header, fewer than 37 bytes, because bytes of a
    // partial body have already moved to m_recn.
    if (pos >= m_buffer.size())
        m_buffer.clear();
    else
        m_buffer.remove(0, pos);
    return out;
}

void WaitForFlag(const bool &flag, int timeoutMs)
{
    const qint64 end = Clock::tickMs() + timeoutMs;
    // The flag is read again after each round of events, so a handler run by processEvents can end
    // the wait. With a fake clock nothing sleeps; each round advances it instead, so the time-out
    // is still reached.
    while (!flag && Clock::tickMs() < end) {
        if (!Clock::isFake())
            QThread::msleep(1);
        QCoreApplication::processEvents();
        if (Clock::isFake())
            Clock::advance(1);
    }
}

bool SplitHostPort(const QString &value, QString &host, int &port)
{
    const QString text = value.trimmed();
    // The last colon separates the port, so "[::1]:80" gives the host "[::1]" and port 80. On
    // failure host and port keep their old values.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    bool ok = false;
    const int p = text.mid(colon + 1).toInt(&ok);
    if (!ok || p <= 0 || p > 65535)
        return false;
    host = text.left(colon);
    port = p;
    return true;
}
