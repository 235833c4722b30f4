#pragma once
// The heads the session server keeps: per user (GR "G") and per group (GR "Q") the last five
// pictures, newest first, each with its own id. Slot 0 is the current head (also in ZkHeadPic,
// which the web words read); slots 1..4 are the former ones the avatar editor offers.
#include <QByteArray>

namespace tsql {
class Engine;
}

namespace SessionHeads {

constexpr int Kept = 5;

struct Head {
    qint64 id = 0; // 0: no such head
    QByteArray pic;
    qint32 crc = 0;
};

// A new current head; the oldest beyond five is dropped.
void store(tsql::Engine &e, qint64 owner, bool group, const QByteArray &pic);
// The head in Slot (0 current .. 4); an empty Head when there is none.
Head slot(tsql::Engine &e, qint64 owner, bool group, int slot);
// Makes the owner's kept head PicID current again; an empty Head (nothing changed) when the owner
// keeps no head of that id.
Head reuse(tsql::Engine &e, qint64 owner, bool group, qint64 picId);

} // namespace SessionHeads
