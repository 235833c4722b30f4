#pragma once
// GBK is the system's code page on the wire and in its own files; QString everywhere else.
#include <QByteArray>
#include <QString>

namespace Gbk {
QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);
// Byte length of the text once encoded.
int byteLength(const QString &text);
// Longest prefix of text whose GBK form has at most maxBytes bytes, cut on a character boundary.
QString cutBytes(const QString &text, int maxBytes);
// The characters of text that GBK has no code for, each once, in the order met (an emoji, "ß"):
// sent or saved they would become "?". Empty when GBK holds the whole text.
QString unheldChars(const QString &text);
// True when the UTF-16 unit converts to exactly one GBK byte.
bool isSingleByteChar(QChar c);
// The GBK bytes of one UTF-16 unit packed from the top byte down, so that comparing these numbers
// unit by unit orders texts as comparing their GBK bytes does ("?" for a unit without a code).
quint32 sortCode(QChar c);
} // namespace Gbk
