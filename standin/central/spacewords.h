#pragma once
// The photo walls of the spaces: SendKJPhotos applies one edit of a wall (deleted positions,
// moved positions, new photos with their two sizes) in one transaction; only the owner's own wall
// ("GRZPQ") or a group's wall ("QUNZPQ") by the group's owner. The wall stays contiguous 1..n,
// at most 40; anything else is refused with an error text and nothing changes.
#include <QString>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

class CentralServer;

namespace SpaceWords {
// False when lx is not SendKJPhotos.
bool handle(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
            const QString &lx);
constexpr int MaxWallPhotos = 40;
} // namespace SpaceWords
