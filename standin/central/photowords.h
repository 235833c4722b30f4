#pragma once
// The album words: SendPhotos keeps a photo of a personal album (GRPhoto, only into the caller's
// own) or of a group album (GXPhoto, only for a member of the group), its two pictures kept by
// the row id, never under a name the client sent; GetOnePhoto kind "XC" gives one back;
// RunSimpleWeb LXF=DelPhoto deletes a photo for the album's owner, its uploader or a manager of
// the group. A photo its owner hid (IsHide 1) is left out of everybody else's statements and
// pictures.
#include <QString>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib
namespace tsql {
class Engine;
}

class CentralServer;

namespace PhotoWords {
// False when lx is none of the album words (GetOnePhoto of another kind included).
bool handle(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
            const QString &lx);
// Before a client statement of account runs on engine: its reads of MSGPhotos see only what
// account may see.
void prepareReads(tsql::Engine &engine, const QString &sql, qint64 account);
// Whether account may see photo id, and so read and write its comments: the photo is there, not
// hidden from account, and a group album's photo goes to the group's members only.
bool maySee(CentralServer &central, qint64 account, qint64 id);
// Largest picture part kept.
constexpr size_t MaxPictureBytes = 4u * 1024 * 1024;
constexpr int CaptionLimit = 50;
} // namespace PhotoWords
