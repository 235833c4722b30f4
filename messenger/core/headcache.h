#pragma once
// Heads of long lists (group members, a user's groups): a row keeps only its id, and a head is
// read from the local store and decoded when the row is first painted. The rows under one paint
// are read with one query and decoded with the stored format; decoded heads are kept by
// (kind, size, id) until the store changes them or the account changes.
#include <QHash>
#include <QImage>
#include <QList>
#include <functional>

namespace HeadCache {
// The stored bytes of many heads (kind and size as GetHeadProc takes them): ids without a row
// are left out; a row with an empty column maps to an empty array. Set beside GetHeadProc.
using TReadHeads = std::function<QHash<qint64, QByteArray>(int kind, int size, const QList<qint64> &uids)>;
TReadHeads &ReadHeadsProc();

// The head a list shows: the stored picture, else the default head of that kind and size (the
// same as one GetHeadProc call per row with the default on failure).
QImage Head(int kind, int size, qint64 uid);
// Reads and decodes the heads of the ids not decoded yet, with one query.
void Prefetch(int kind, int size, const QList<qint64> &uids);
bool IsCached(int kind, int size, qint64 uid);
// A stored head changed (every size of the id).
void Forget(int kind, qint64 uid);
void Clear();
// Heads decoded and kept now.
int CachedCount();
// A stored head as GetHead decodes it: the stored format first, then any format.
bool DecodeStored(const QByteArray &data, QImage &out);
} // namespace HeadCache
