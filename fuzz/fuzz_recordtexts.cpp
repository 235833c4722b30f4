// Record-text readers must never crash on what a server or a peer sends.
#include "gbk.h"
#include "nodelist.h"
#include "pubfununit.h"
#include "qornode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    TCrcDec dec;
    CheckCrcPrefix(raw, dec);
    const QString text = Gbk::decode(raw);
    try {
        DecodeNodeValue(text);
    } catch (const NodeDecodeError &) {
    }
    TQORNode node;
    node.SetText(text);
    try {
        node.GetValue(QStringLiteral("SQL"));
        for (int i = 0; i < 4; ++i)
            node.GetValueAt(i);
    } catch (const NodeDecodeError &) {
    }
    try {
        TNodeList list(text, true);
        list.GetText();
    } catch (const NodeListError &) {
    }
    // Encoding then decoding gives the text back.
    if (DecodeNodeValue(EncodeNodeValue(text)) != text)
        __builtin_trap();
    return 0;
}
