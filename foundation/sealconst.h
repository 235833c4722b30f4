#pragma once
// Constants the client and every server of the system must share: the two exchanged entries of
// the seal table and the key of the message-header check word.
#include <cstdint>

namespace SealConst {
constexpr int kSwapA = 0x3C;
constexpr int kSwapB = 0xC5;
constexpr std::uint16_t kHeadCheckKey = 0x5A3D;
} // namespace SealConst
