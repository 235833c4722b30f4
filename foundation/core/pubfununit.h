#pragma once
// The gateway seal: eight upper-case hex digits of the seal checksum, then the payload.
#include <QByteArray>
#include <QString>
#include <cstdint>

struct TCrcDec {
    quint8 Flag = 1; // 0: seal present and matching; 1: no reply, too short, or wrong seal
    QByteArray Text;
};

std::uint32_t WebCrc32(const QByteArray &text);
QByteArray WebCrcHex(const QByteArray &text);
QByteArray AddCrcPrefix(const QByteArray &text);
void CheckCrcPrefix(const QByteArray &text, TCrcDec &dec);

// QString forms: the checksum always runs over the GBK bytes.
QString WebCrcHex(const QString &text);
QString AddCrcPrefix(const QString &text);
// A reply that travels as UTF-8 is sealed over the bytes sent: those of its UTF-8 text.
QString WebCrcHexUtf8(const QString &text);
