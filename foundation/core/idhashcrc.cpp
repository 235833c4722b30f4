/*
 * Computes CRC-16, CRC-32 and MD5 over byte strings, raw buffers and streams. The CRC functions
 * all end in the two update functions, which carry a running register from one piece of data to
 * the next; start value and final inversion belong to the callers. Lookup tables are built at
 * compile time, and streams are read in blocks and folded into the register. Text is turned into
 * UTF-8 or GBK bytes before hashing, so the encoding chosen is part of the result.
 */
#include "idhashcrc.h"

#include "gbk.h"

#include <QCryptographicHash>
#include <QFile>
#include <QIODevice>
#include <array>
#include <stdexcept>
#include <zlib.h>

namespace {
// Entry i is the register after byte i has been shifted out lowest bit first: entry 1 goes 0xA001,
// 0xF001, 0xD801 and so on to 0xC0C1 after eight steps.
constexpr std::array<std::uint16_t, 256> makeCrc16()
{
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t c = std::uint16_t(i);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? std::uint16_t((c >> 1) ^ 0xA001) : std::uint16_t(c >> 1);
        t[i] = c;
    }
    return t;
}
constexpr std::array<std::uint32_t, 256> makeCrc32()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr auto kCrc16 = makeCrc16();
constexpr auto kCrc32 = makeCrc32();

// zlib's CRC-32 is the same polynomial and register; it works several words at a time, faster
// than a table a byte (transfer parts are checked per datagram).
std::uint32_t fastCrc32(std::uint32_t c, const char *data, qint64 len)
{
    // A negative length cast to the unsigned size type would become a huge one.
    if (len <= 0)
        return c;
    // zlib inverts the register on entry and exit, while callers here hold it uninverted; the two
    // complements cancel that. The mask drops the upper bits where uLong has 64.
    return ~std::uint32_t(::crc32_z(~uLong(c) & 0xFFFFFFFFu, reinterpret_cast<const Bytef *>(data), z_size_t(len)));
}

template <typename Fold> void foldStream(QIODevice &stream, qint64 count, Fold fold)
{
    // Needs a seekable stream, since the size and the old position are both used.
    const qint64 pos = stream.pos();
    const qint64 avail = stream.size() - pos;
    if (count == 0 || count > avail)
        count = avail;
    char buf[8192];
    while (count > 0) {
        const qint64 n = stream.read(buf, std::min<qint64>(count, sizeof buf));
        // An error returns -1, which would make count grow and the loop run on.
        if (n <= 0)
            break;
        fold(buf, n);
        count -= n;
    }
    stream.seek(pos);
}
} // namespace

namespace IdHashCRC {
const std::uint32_t *crc32Table()
{
    return kCrc32.data();
}

std::uint16_t updateCrc16(std::uint16_t c, const char *data, qint64 len)
{
    for (qint64 i = 0; i < len; ++i)
        c = std::uint16_t(kCrc16[(c ^ std::uint8_t(data[i])) & 0xFF] ^ (c >> 8));
    return c;
}

std::uint32_t updateCrc32(std::uint32_t c, const char *data, qint64 len, const std::uint32_t *table)
{
    // The built-in table is recognised by its address; a table stored elsewhere takes the byte
    // loop below.
    if (table == kCrc32.data())
        return fastCrc32(c, data, len);
    for (qint64 i = 0; i < len; ++i)
        c = (c >> 8) ^ table[(c ^ std::uint8_t(data[i])) & 0xFF];
    return c;
}
} // namespace IdHashCRC

QString MD5Hex(const QByteArray &s)
{
    return QString::fromLatin1(QCryptographicHash::hash(s, QCryptographicHash::Md5).toHex().toUpper());
}

std::uint16_t StreamCrc16(QIODevice &stream, qint64 count)
{
    std::uint16_t c = 0;
    foldStream(stream, count, [&](const char *b, qint64 n) { c = IdHashCRC::updateCrc16(c, b, n); });
    return c;
}

std::uint32_t StreamCrc32(QIODevice &stream, qint64 count)
{
    // CRC-32 starts from all ones and is inverted once after the last block, not per block.
    // Without data the two cancel to 0.
    std::uint32_t c = 0xFFFFFFFFu;
    foldStream(stream, count, [&](const char *b, qint64 n) { c = IdHashCRC::updateCrc32(c, b, n, kCrc32.data()); });
    return c ^ 0xFFFFFFFFu;
}

std::uint16_t StrCrc16(const QByteArray &s)
{
    return IdHashCRC::updateCrc16(0, s.constData(), s.size());
}

std::uint32_t StrCrc32(const QByteArray &s)
{
    return IdHashCRC::updateCrc32(0xFFFFFFFFu, s.constData(), s.size(), kCrc32.data()) ^ 0xFFFFFFFFu;
}

std::uint16_t BufCrc16(const void *buffer, std::uint16_t len)
{
    return IdHashCRC::updateCrc16(0, static_cast<const char *>(buffer), len);
}

QString MD5HexUtf8(const QString &s)
{
    return MD5Hex(s.toUtf8());
}

QString MD5HexAnsi(const QString &s)
{
    return MD5Hex(Gbk::encode(s));
}

QString Md5HexStream(QIODevice &stream)
{
    QCryptographicHash h(QCryptographicHash::Md5);
    // Reads on to the end and, unlike the CRC forms, does not seek back.
    h.addData(&stream);
    return QString::fromLatin1(h.result().toHex().toUpper());
}

QString Md5HexFile(const QString &path)
{
    QFile f(path);
    // Tested before opening, so that a missing file gives an empty text and one that cannot be
    // opened throws.
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot open " + path).toStdString());
    return Md5HexStream(f);
}
