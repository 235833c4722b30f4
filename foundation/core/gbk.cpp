/*
 * Converts between Qt text and GBK bytes, and measures, cuts and checks text by its encoded form.
 * Cutting and checking step over a surrogate pair as one character, so a pair is not split.
 * sortCode() reads a table, built once on first use, that gives each UTF-16 unit a number ordered
 * like its encoded bytes.
 */
#include "gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <memory>

namespace Gbk {

QByteArray encode(const QString &text)
{
    // Looking the codec up costs more than encoding a short cell; filter keys encode every cell.
    thread_local QStringEncoder enc("GBK");
    // The encoder is shared by later calls on this thread; an unpaired surrogate or error from the
    // previous text must not carry over.
    enc.resetState();
    QByteArray out = enc.encode(text);
    return out;
}

QString decode(const QByteArray &bytes)
{
    QStringDecoder dec("GBK");
    QString out = dec.decode(bytes);
    return out;
}

int byteLength(const QString &text)
{
    return int(encode(text).size());
}

// Returns the longest prefix that fits: "中a文" with 4 bytes gives "中a", as 2 + 1 fit and another 2
// would make 5.
QString cutBytes(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    int used = 0;
    int i = 0;
    while (i < text.size()) {
        const int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const int bytes = byteLength(text.mid(i, len));
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        i += len;
    }
    return text.left(i);
}

QString unheldChars(const QString &text)
{
    {
        // Text that encodes without error, the usual case, is settled in one pass; otherwise each
        // character is tried alone and listed once.
        QStringEncoder enc("GBK");
        [[maybe_unused]] const QByteArray whole = enc.encode(text);
        if (!enc.hasError())
            return {};
    }
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, len);
        i += len;
        if (out.contains(one))
            continue;
        QStringEncoder enc("GBK");
        [[maybe_unused]] const QByteArray b = enc.encode(one);
        if (enc.hasError())
            out += one;
    }
    return out;
}

bool isSingleByteChar(QChar c)
{
    if (c.unicode() < 0x80)
        return true;
    if (c.isSurrogate())
        return false;
    QStringEncoder enc("GBK");
    const QByteArray b = enc.encode(QString(c));
    // The error check is needed because the substitute for a character that cannot be encoded may
    // also be one byte.
    return b.size() == 1 && !enc.hasError();
}

namespace {
// Left-aligns up to four bytes so that comparing numbers compares bytes: 41 gives 0x41000000 and
// D6 D0 gives 0xD6D00000.
quint32 packed(const char *b, qsizetype n)
{
    quint32 v = 0;
    for (qsizetype i = 0; i < n && i < 4; ++i)
        v |= quint32(uchar(b[i])) << (24 - 8 * i);
    return v;
}

// Length of the GBK (GB18030) sequence starting at b[i].
qsizetype sequenceLength(const QByteArray &b, qsizetype i)
{
    if (uchar(b[i]) < 0x80 || i + 1 >= b.size())
        return 1;
    const uchar second = uchar(b[i + 1]);
    // A second byte from 0x30 to 0x39 marks the four-byte form: 81 30 81 30 has length 4, D6 D0
    // length 2.
    return second >= 0x30 && second <= 0x39 && i + 3 < b.size() ? 4 : 2;
}

std::unique_ptr<std::array<quint32, 0x10000>> buildSortCodes()
{
    auto t = std::make_unique<std::array<quint32, 0x10000>>();
    const quint32 unknown = quint32('?') << 24;
    QString all;
    all.reserve(0x10000);
    // Surrogates cannot be encoded alone, so a question mark holds their place and keeps one
    // sequence per unit.
    for (int u = 0; u < 0x10000; ++u)
        all += QChar(QChar::isSurrogate(char32_t(u)) ? u'?' : char16_t(u));
    // One pass over every unit; when the sequences do not line up one per unit, unit by unit.
    QStringEncoder enc("GBK");
    const QByteArray bytes = enc.encode(all);
    qsizetype i = 0;
    int u = 0;
    for (; u < 0x10000 && i < bytes.size(); ++u) {
        const qsizetype n = sequenceLength(bytes, i);
        (*t)[size_t(u)] = packed(bytes.constData() + i, n);
        i += n;
    }
    // Both units and bytes must run out together; one misread length would shift the codes of the
    // units after it.
    if (u != 0x10000 || i != bytes.size()) {
        for (int k = 0; k < 0x10000; ++k) {
            if (QChar::isSurrogate(char32_t(k))) {
                (*t)[size_t(k)] = unknown;
                continue;
            }
            QStringEncoder one("GBK");
            const QByteArray b = one.encode(QString(QChar(char16_t(k))));
            (*t)[size_t(k)] = b.isEmpty() ? unknown : packed(b.constData(), b.size());
        }
    }
    return t;
}
} // namespace

quint32 sortCode(QChar c)
{
    static const std::unique_ptr<std::array<quint32, 0x10000>> table = buildSortCodes();
    return (*table)[c.unicode()];
}

} // namespace Gbk
