#include "headcache.h"

#include "localdb.h"
#include "zksession.h"

#include <QCache>

namespace HeadCache {
namespace {
struct Key {
    int kind;
    int size;
    qint64 uid;
    bool operator==(const Key &o) const { return kind == o.kind && size == o.size && uid == o.uid; }
};
size_t qHash(const Key &k, size_t seed = 0)
{
    return qHashMulti(seed, k.kind, k.size, k.uid);
}

// Enough for the painted rows of every open list; older heads are decoded again when needed.
constexpr int MaxDecoded = 4096;

struct Store {
    QCache<Key, QImage> decoded{MaxDecoded};
    QHash<QPair<int, int>, QImage> defaults;
};
Store &store()
{
    static Store s;
    return s;
}

QImage defaultHead(int kind, int size)
{
    QImage &d = store().defaults[{kind == TLocalDb::KindGroup, size}];
    if (d.isNull())
        d = TLocalDb::DefaultHead(kind == TLocalDb::KindGroup, size);
    return d;
}

QImage keep(const Key &k, const QImage &img)
{
    store().decoded.insert(k, new QImage(img));
    return img;
}

QImage fromBytes(int kind, int size, const QByteArray *data)
{
    QImage img;
    if (data && !data->isEmpty() && DecodeStored(*data, img))
        return img;
    return defaultHead(kind, size);
}
} // namespace

TReadHeads &ReadHeadsProc()
{
    static TReadHeads f;
    return f;
}

bool DecodeStored(const QByteArray &data, QImage &out)
{
    QImage img;
    if (!img.loadFromData(data, "PNG") && !img.loadFromData(data))
        return false;
    out = img;
    return true;
}

QImage Head(int kind, int size, qint64 uid)
{
    const Key k{kind, size, uid};
    if (const QImage *img = store().decoded.object(k))
        return *img;
    if (ReadHeadsProc()) {
        Prefetch(kind, size, {uid});
        if (const QImage *img = store().decoded.object(k))
            return *img;
    }
    if (!GetHeadProc)
        return defaultHead(kind, size);
    QImage head;
    if (!GetHeadProc(head, kind, size, uid))
        head = defaultHead(kind, size);
    return keep(k, head);
}

void Prefetch(int kind, int size, const QList<qint64> &uids)
{
    if (!ReadHeadsProc())
        return;
    QList<qint64> missing;
    for (qint64 uid : uids)
        if (!store().decoded.contains({kind, size, uid}))
            missing << uid;
    if (missing.isEmpty())
        return;
    const QHash<qint64, QByteArray> bytes = ReadHeadsProc()(kind, size, missing);
    for (qint64 uid : std::as_const(missing)) {
        const auto it = bytes.constFind(uid);
        keep({kind, size, uid}, fromBytes(kind, size, it == bytes.constEnd() ? nullptr : &*it));
    }
}

bool IsCached(int kind, int size, qint64 uid)
{
    return store().decoded.contains({kind, size, uid});
}

void Forget(int kind, qint64 uid)
{
    for (int size : {20, 40, 60, 80, 100})
        store().decoded.remove({kind, size, uid});
}

void Clear()
{
    store().decoded.clear();
}

int CachedCount()
{
    return int(store().decoded.count());
}
} // namespace HeadCache
