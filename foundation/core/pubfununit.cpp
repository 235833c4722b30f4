/*
 * Computes and checks the seal put before a payload. The forms all end in WebCrc32, which runs the
 * usual CRC-32 over a table with two entries exchanged; the QString forms differ only in the bytes
 * they feed it.
 */
#include "pubfununit.h"

#include "gbk.h"
#include "idhashcrc.h"
#include "sealconst.h"

#include <array>

namespace {
const std::uint32_t *sealTable()
{
    // Built once, on first use, from a copy, so the standard table stays intact for other users.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        const std::uint32_t *std32 = IdHashCRC::crc32Table();
        std::copy(std32, std32 + 256, t.begin());
        std::swap(t[SealConst::kSwapA], t[SealConst::kSwapB]);
        return t;
    }();
    return table.data();
}
} // namespace

std::uint32_t WebCrc32(const QByteArray &text)
{
    return IdHashCRC::updateCrc32(0xFFFFFFFFu, text.constData(), text.size(), sealTable()) ^ 0xFFFFFFFFu;
}

QByteArray WebCrcHex(const QByteArray &text)
{
    // Padding keeps the seal at eight digits: 1A2B becomes 00001A2B.
    return QByteArray::number(WebCrc32(text), 16).toUpper().rightJustified(8, '0');
}

QByteArray AddCrcPrefix(const QByteArray &text)
{
    return WebCrcHex(text) + text;
}

void CheckCrcPrefix(const QByteArray &text, TCrcDec &dec)
{
    // Failure is the preset, with the whole text handed back; only a match, which is
    // case-sensitive, strips the seal.
    dec.Flag = 1;
    dec.Text = text;
    if (text.size() < 8)
        return;
    const QByteArray rest = text.mid(8);
    if (WebCrcHex(rest) == text.left(8)) {
        dec.Flag = 0;
        dec.Text = rest;
    }
}

QString WebCrcHex(const QString &text)
{
    return QString::fromLatin1(WebCrcHex(Gbk::encode(text)));
}

QString WebCrcHexUtf8(const QString &text)
{
    return QString::fromLatin1(WebCrcHex(text.toUtf8()));
}

QString AddCrcPrefix(const QString &text)
{
    return WebCrcHex(text) + text;
}
