// Feeds arbitrary bytes, split at points taken from the input, into the message reassembler.
#include "zknetconst.h"

#include <cstddef>
#include <cstdint>

// Checks that each message's body has the length its head declares, and that delivered plus
// pending bytes never exceed the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte only steers: 0 gives step 1 and 512, 65 gives step 2 and 65535.
    const int step = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    TNetReader reader(data[0] & 1 ? 65535 : 512);
    qsizetype total = 0;
    for (qsizetype pos = 0; pos < bytes.size(); pos += step) {
        for (const TNetMessage &m : reader.feed(bytes.mid(pos, step))) {
            if (m.Body.size() != m.Head.BodyLen)
                __builtin_trap();
            total += TNetHead::Size + m.Body.size();
        }
    }
    if (total + reader.pending() > bytes.size())
        __builtin_trap();
    TRecnInfo recn;
    // fromBytes gets a bare pointer, so a whole head must be present first.
    if (bytes.size() >= TNetHead::Size && RecnBegin(recn, TNetHead::fromBytes(bytes.constData())))
        RecnAppend(recn, bytes.mid(TNetHead::Size));
    return 0;
}
