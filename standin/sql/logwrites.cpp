#include "logwrites.h"

#include <sqlite3.h>

#include <algorithm>
#include <new>
#include <vector>

namespace tsql {
namespace {

// Frames held at most before they are written anyway.
constexpr size_t kHeldMax = 4 * 1024 * 1024;
constexpr size_t kHeldKept = 512 * 1024;
// A log frame's header: its second word is the database's size in pages after a commit, and 0
// for the other frames of a transaction.
constexpr int kFrameHeader = 24;
constexpr size_t kWriteMax = 31 * 4096;

sqlite3_vfs g_vfs{};
// Room for the file of the layer below, beyond the Unix layer's own: a test's layer that fails
// writes wraps it.
constexpr int kBelowRoom = 512;

// The layer below: the process's default, as the files of a plain sqlite3_open would use.
sqlite3_vfs *below()
{
    sqlite3_vfs *d = sqlite3_vfs_find(nullptr);
    return d && d != &g_vfs ? d : sqlite3_vfs_find("unix");
}

struct File {
    sqlite3_file base;
    sqlite3_file *real = nullptr;
    bool log = false;
    // Frames of the log not yet written: one run of bytes from heldAt on. They are written when
    // the frame that ends a transaction is complete, before anything else is done with the file,
    // and when the run would not continue: so the commit's own write reports a full disk, and no
    // other connection is told of frames that are not in the file.
    std::vector<char> held;
    sqlite3_int64 heldAt = 0;
    bool endsTransaction = false;
};

File *fileOf(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f);
}

constexpr size_t realOffset()
{
    return (sizeof(File) + 7) & ~size_t(7);
}

int flush(File *f)
{
    if (f->held.empty())
        return SQLITE_OK;
    // the Unix layer writes less than 128 KiB a call
    int rc = SQLITE_OK;
    for (size_t done = 0; done < f->held.size() && rc == SQLITE_OK; done += kWriteMax)
        rc = f->real->pMethods->xWrite(f->real, f->held.data() + done, int(std::min(kWriteMax, f->held.size() - done)),
                                       f->heldAt + sqlite3_int64(done));
    // what failed belongs to a transaction that fails with it: it is not written again
    f->held.clear();
    // room for a post's frames stays; a large transaction's goes back
    if (f->held.capacity() > kHeldKept)
        std::vector<char>().swap(f->held);
    f->endsTransaction = false;
    return rc;
}

int xClose(sqlite3_file *file)
{
    File *f = fileOf(file);
    const int flushed = flush(f);
    const int rc = f->real->pMethods->xClose(f->real);
    f->~File();
    return flushed != SQLITE_OK ? flushed : rc;
}

int xRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    File *f = fileOf(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xRead(f->real, buffer, amount, offset);
}

int xWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    File *f = fileOf(file);
    if (!f->log)
        return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
    const bool continues = !f->held.empty() && offset == f->heldAt + sqlite3_int64(f->held.size());
    if (!f->held.empty() && (!continues || f->held.size() + size_t(amount) > kHeldMax))
        if (const int rc = flush(f); rc != SQLITE_OK)
            return rc;
    if (f->held.empty())
        f->heldAt = offset;
    const char *bytes = static_cast<const char *>(buffer);
    f->held.insert(f->held.end(), bytes, bytes + amount);
    if (amount == kFrameHeader) {
        f->endsTransaction = bytes[4] != 0 || bytes[5] != 0 || bytes[6] != 0 || bytes[7] != 0;
        return SQLITE_OK;
    }
    return f->endsTransaction ? flush(f) : SQLITE_OK;
}

int xTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    File *f = fileOf(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xTruncate(f->real, size);
}

int xSync(sqlite3_file *file, int flags)
{
    File *f = fileOf(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xSync(f->real, flags);
}

int xFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    File *f = fileOf(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xFileSize(f->real, size);
}

int xLock(sqlite3_file *file, int level)
{
    File *f = fileOf(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xLock(f->real, level);
}

int xUnlock(sqlite3_file *file, int level)
{
    File *f = fileOf(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xUnlock(f->real, level);
}

int xCheckReservedLock(sqlite3_file *file, int *out)
{
    File *f = fileOf(file);
    return f->real->pMethods->xCheckReservedLock(f->real, out);
}

int xFileControl(sqlite3_file *file, int op, void *arg)
{
    File *f = fileOf(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xFileControl(f->real, op, arg);
}

int xSectorSize(sqlite3_file *file)
{
    File *f = fileOf(file);
    return f->real->pMethods->xSectorSize(f->real);
}

int xDeviceCharacteristics(sqlite3_file *file)
{
    File *f = fileOf(file);
    return f->real->pMethods->xDeviceCharacteristics(f->real);
}

int xShmMap(sqlite3_file *file, int page, int size, int extend, void volatile **out)
{
    File *f = fileOf(file);
    return f->real->pMethods->xShmMap(f->real, page, size, extend, out);
}

int xShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    File *f = fileOf(file);
    return f->real->pMethods->xShmLock(f->real, offset, n, flags);
}

void xShmBarrier(sqlite3_file *file)
{
    File *f = fileOf(file);
    f->real->pMethods->xShmBarrier(f->real);
}

int xShmUnmap(sqlite3_file *file, int deleteFlag)
{
    File *f = fileOf(file);
    return f->real->pMethods->xShmUnmap(f->real, deleteFlag);
}

int xFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **out)
{
    File *f = fileOf(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xFetch(f->real, offset, amount, out);
}

int xUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    File *f = fileOf(file);
    return f->real->pMethods->xUnfetch(f->real, offset, page);
}

const sqlite3_io_methods kMethods = {3,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     xShmMap,
                                     xShmLock,
                                     xShmBarrier,
                                     xShmUnmap,
                                     xFetch,
                                     xUnfetch};

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    File *f = new (file) File;
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + realOffset());
    f->real->pMethods = nullptr;
    f->log = (flags & SQLITE_OPEN_WAL) != 0;
    sqlite3_vfs *under = below();
    if (under->szOsFile > g_vfs.szOsFile - int(realOffset())) {
        f->~File();
        return SQLITE_CANTOPEN;
    }
    const int rc = under->xOpen(under, name, f->real, flags, outFlags);
    // every call above is of the Unix layer's version 3
    if (rc != SQLITE_OK || !f->real->pMethods || f->real->pMethods->iVersion < 3) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        f->~File();
        file->pMethods = nullptr;
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    f->base.pMethods = &kMethods;
    return SQLITE_OK;
}

int xDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    sqlite3_vfs *v = below();
    return v->xDelete(v, name, syncDir);
}

int xAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    sqlite3_vfs *v = below();
    return v->xAccess(v, name, flags, out);
}

int xFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    sqlite3_vfs *v = below();
    return v->xFullPathname(v, name, size, out);
}

void *xDlOpen(sqlite3_vfs *, const char *name)
{
    sqlite3_vfs *v = below();
    return v->xDlOpen(v, name);
}

void xDlError(sqlite3_vfs *, int size, char *out)
{
    sqlite3_vfs *v = below();
    v->xDlError(v, size, out);
}

void (*xDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    sqlite3_vfs *v = below();
    return v->xDlSym(v, handle, symbol);
}

void xDlClose(sqlite3_vfs *, void *handle)
{
    sqlite3_vfs *v = below();
    v->xDlClose(v, handle);
}

int xRandomness(sqlite3_vfs *, int size, char *out)
{
    sqlite3_vfs *v = below();
    return v->xRandomness(v, size, out);
}

int xSleep(sqlite3_vfs *, int microseconds)
{
    sqlite3_vfs *v = below();
    return v->xSleep(v, microseconds);
}

int xCurrentTime(sqlite3_vfs *, double *out)
{
    sqlite3_vfs *v = below();
    return v->xCurrentTime(v, out);
}

int xGetLastError(sqlite3_vfs *, int size, char *out)
{
    sqlite3_vfs *v = below();
    return v->xGetLastError(v, size, out);
}

int xCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    sqlite3_vfs *v = below();
    return v->xCurrentTimeInt64(v, out);
}

sqlite3_vfs *registered()
{
    const sqlite3_vfs *unix = sqlite3_vfs_find("unix");
    if (!unix || unix->iVersion < 2)
        return nullptr;
    sqlite3_vfs &vfs = g_vfs;
    vfs.iVersion = 2;
    vfs.szOsFile = int(realOffset()) + unix->szOsFile + kBelowRoom;
    vfs.mxPathname = unix->mxPathname;
    vfs.zName = "standin-log";
    vfs.xOpen = xOpen;
    vfs.xDelete = xDelete;
    vfs.xAccess = xAccess;
    vfs.xFullPathname = xFullPathname;
    vfs.xDlOpen = xDlOpen;
    vfs.xDlError = xDlError;
    vfs.xDlSym = xDlSym;
    vfs.xDlClose = xDlClose;
    vfs.xRandomness = xRandomness;
    vfs.xSleep = xSleep;
    vfs.xCurrentTime = xCurrentTime;
    vfs.xGetLastError = xGetLastError;
    vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? &vfs : nullptr;
}

} // namespace

const char *logWritesVfs()
{
    static sqlite3_vfs *const vfs = registered();
    return vfs ? vfs->zName : nullptr;
}

} // namespace tsql
