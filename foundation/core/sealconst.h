#pragma once
// Constants the client and every server of the system must share: the two exchanged entries of
// the seal table, the key of the message-header check word and the relay's heartbeat step.
#include <cstdint>

namespace SealConst {
constexpr int kSwapA = 0x3C;
constexpr int kSwapB = 0xC5;
constexpr std::uint16_t kHeadCheckKey = 0x5A3D;
// The relay's heartbeat check: the answer carries the probe value plus this step.
constexpr std::int32_t kHeartbeatStep = 0x2C71;
} // namespace SealConst
