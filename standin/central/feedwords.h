#pragma once
// The feed's picture words: SendDTPhotos stores the pictures of the caller's own post,
// GetOnePhoto gives one back (kind "DT", size "Min"/"Max"; kind "ZPQ" a skin or wall photo of SpacePhotos);
// SendPFPhotos stores the caller's own skin or a new system skin. Pictures are kept by their row id in
// the database, never under a name the client sent.
#include <QString>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

class CentralServer;

namespace FeedWords {
// False when lx is none of the feed's picture words.
bool handle(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
            const QString &lx);
// Largest picture part kept.
constexpr size_t MaxPictureBytes = 4u * 1024 * 1024;
} // namespace FeedWords
