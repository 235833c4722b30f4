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

// A method of the layer below, called as it is, or once the held frames are written.
template <auto Method> struct Below;
template <typename R, typename... A, R (*sqlite3_io_methods::*Method)(sqlite3_file *, A...)> struct Below<Method> {
    static R call(sqlite3_file *file, A... a)
    {
        sqlite3_file *real = fileOf(file)->real;
        return (real->pMethods->*Method)(real, a...);
    }
    static R written(sqlite3_file *file, A... a)
    {
        if (const int rc = flush(fileOf(file)); rc != SQLITE_OK)
            return rc;
        return call(file, a...);
    }
};

const sqlite3_io_methods kMethods = {3,
                                     xClose,
                                     Below<&sqlite3_io_methods::xRead>::written,
                                     xWrite,
                                     Below<&sqlite3_io_methods::xTruncate>::written,
                                     Below<&sqlite3_io_methods::xSync>::written,
                                     Below<&sqlite3_io_methods::xFileSize>::written,
                                     Below<&sqlite3_io_methods::xLock>::written,
                                     Below<&sqlite3_io_methods::xUnlock>::written,
                                     Below<&sqlite3_io_methods::xCheckReservedLock>::call,
                                     Below<&sqlite3_io_methods::xFileControl>::written,
                                     Below<&sqlite3_io_methods::xSectorSize>::call,
                                     Below<&sqlite3_io_methods::xDeviceCharacteristics>::call,
                                     Below<&sqlite3_io_methods::xShmMap>::call,
                                     Below<&sqlite3_io_methods::xShmLock>::call,
                                     Below<&sqlite3_io_methods::xShmBarrier>::call,
                                     Below<&sqlite3_io_methods::xShmUnmap>::call,
                                     Below<&sqlite3_io_methods::xFetch>::written,
                                     Below<&sqlite3_io_methods::xUnfetch>::call};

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
    // the methods above are of the third version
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

// A call of the layer below that takes no file.
template <auto Method> struct Lower;
template <typename R, typename... A, R (*sqlite3_vfs::*Method)(sqlite3_vfs *, A...)> struct Lower<Method> {
    static R call(sqlite3_vfs *, A... a)
    {
        sqlite3_vfs *v = below();
        return (v->*Method)(v, a...);
    }
};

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
    vfs.xDelete = Lower<&sqlite3_vfs::xDelete>::call;
    vfs.xAccess = Lower<&sqlite3_vfs::xAccess>::call;
    vfs.xFullPathname = Lower<&sqlite3_vfs::xFullPathname>::call;
    vfs.xDlOpen = Lower<&sqlite3_vfs::xDlOpen>::call;
    vfs.xDlError = Lower<&sqlite3_vfs::xDlError>::call;
    vfs.xDlSym = Lower<&sqlite3_vfs::xDlSym>::call;
    vfs.xDlClose = Lower<&sqlite3_vfs::xDlClose>::call;
    vfs.xRandomness = Lower<&sqlite3_vfs::xRandomness>::call;
    vfs.xSleep = Lower<&sqlite3_vfs::xSleep>::call;
    vfs.xCurrentTime = Lower<&sqlite3_vfs::xCurrentTime>::call;
    vfs.xGetLastError = Lower<&sqlite3_vfs::xGetLastError>::call;
    vfs.xCurrentTimeInt64 = Lower<&sqlite3_vfs::xCurrentTimeInt64>::call;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? &vfs : nullptr;
}

} // namespace

const char *logWritesVfs()
{
    static sqlite3_vfs *const vfs = registered();
    return vfs ? vfs->zName : nullptr;
}

} // namespace tsql
