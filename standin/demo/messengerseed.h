#pragma once
// The messenger's demo data on the central side: 10001-10003 mutual friends (each also his own
// friend) in the group "我的好友", 10004 张伟 following 10002, the group "演示店员群", a message
// 10001 -> 10002 waiting, a head for 10001 and ten system skins (400 x 200 JPEGs).
#include "tsqlengine.h"

namespace MessengerSeed {
bool seed(tsql::Engine &central, QString *error = nullptr);
// A small PNG (the demo head of 10001).
QByteArray demoHead();
// The demo's system skins, carried as resources.
QList<QByteArray> demoSkins();
} // namespace MessengerSeed
