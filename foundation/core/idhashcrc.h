#pragma once
// CRC-16/ARC, standard CRC-32 and MD5 as upper-case hex, over byte strings (GBK bytes unchanged).
#include <QByteArray>
#include <QString>
#include <cstdint>

class QIODevice;

using TByte = QByteArray;

namespace IdHashCRC {
const std::uint32_t *crc32Table();
std::uint16_t updateCrc16(std::uint16_t c, const char *data, qint64 len);
std::uint32_t updateCrc32(std::uint32_t c, const char *data, qint64 len, const std::uint32_t *table);
} // namespace IdHashCRC

QString MD5Hex(const QByteArray &s);
// Stream forms: from the current position, Count bytes (0: to the end); the position is restored.
std::uint16_t StreamCrc16(QIODevice &stream, qint64 count);
std::uint32_t StreamCrc32(QIODevice &stream, qint64 count);
std::uint16_t StrCrc16(const QByteArray &s);
std::uint32_t StrCrc32(const QByteArray &s);
std::uint16_t BufCrc16(const void *buffer, std::uint16_t len);
// MD5Hex of the UTF-8 form of the text.
QString MD5HexUtf8(const QString &s);
// MD5Hex of the GBK bytes of the text.
QString MD5HexAnsi(const QString &s);
// MD5 of a stream's content from its position to its end.
QString Md5HexStream(QIODevice &stream);
// MD5 of a file; empty when it does not exist.
QString Md5HexFile(const QString &path);
