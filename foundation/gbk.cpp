/*
 * Converts between QString and GBK with a new converter per call, so no state carries over, and
 * measures or cuts text by its GBK length.
 */
#include "gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Gbk {

QByteArray encode(const QString &text)
{
    QStringEncoder enc("GBK");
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

QString cutBytes(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    int used = 0;
    int i = 0;
    while (i < text.size()) {
        // A surrogate pair is measured and kept as one unit, so the cut cannot split it.
        const int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const int bytes = byteLength(text.mid(i, len));
        // For "a中b" and maxBytes 2, "a" uses 1 and "中" would make 3, so "a" is returned.
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        i += len;
    }
    return text.left(i);
}

bool isSingleByteChar(QChar c)
{
    if (c.unicode() < 0x80)
        return true;
    if (c.isSurrogate())
        return false;
    QStringEncoder enc("GBK");
    const QByteArray b = enc.encode(QString(c));
    return b.size() == 1 && !enc.hasError();
}

} // namespace Gbk
