#pragma once
// A disk that fills up, for the stand-in's SQLite files: while installed, every database opened
// afterwards goes through it, and while full() is on every write to a database file (the main
// file, its write-ahead log, a journal) fails as a full disk does. Reads go on. In write-ahead
// mode a write reaches the file at COMMIT, so that is where a full disk shows. The index of the
// write-ahead log ("-shm") cannot be made or grown either, while one already there is used again.
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

class FullDisk
{
public:
    FullDisk()
    {
        m_real = sqlite3_vfs_find(nullptr);
        m_vfs = *m_real;
        m_vfs.zName = "quelbo-full-disk";
        m_vfs.szOsFile = int(sizeof(File)) + m_real->szOsFile;
        m_vfs.pAppData = this;
        m_vfs.xOpen = &FullDisk::open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FullDisk()
    {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(m_real, 1);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    void setFull(bool full) { m_full = full; }
    bool full() const { return m_full; }

private:
    struct File {
        sqlite3_file base;
        FullDisk *disk;
        sqlite3_file *real;
        const char *name;
        sqlite3_int64 shmRoom;
    };
    static sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real; }

    static int open(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *self = static_cast<FullDisk *>(vfs->pAppData);
        auto *f = reinterpret_cast<File *>(file);
        std::memset(f, 0, sizeof(File));
        f->disk = self;
        f->name = name;
        f->shmRoom = -1;
        f->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + sizeof(File));
        const int rc = self->m_real->xOpen(self->m_real, name, f->real, flags, outFlags);
        if (f->real->pMethods) {
            static const sqlite3_io_methods methods = [] {
                sqlite3_io_methods m{};
                m.iVersion = 3;
                m.xClose = [](sqlite3_file *p) { return real(p)->pMethods->xClose(real(p)); };
                m.xRead = [](sqlite3_file *p, void *b, int n, sqlite3_int64 o) {
                    return real(p)->pMethods->xRead(real(p), b, n, o);
                };
                m.xWrite = [](sqlite3_file *p, const void *b, int n, sqlite3_int64 o) {
                    if (reinterpret_cast<File *>(p)->disk->m_full)
                        return SQLITE_FULL;
                    return real(p)->pMethods->xWrite(real(p), b, n, o);
                };
                m.xTruncate = [](sqlite3_file *p, sqlite3_int64 s) { return real(p)->pMethods->xTruncate(real(p), s); };
                m.xSync = [](sqlite3_file *p, int fl) { return real(p)->pMethods->xSync(real(p), fl); };
                m.xFileSize = [](sqlite3_file *p, sqlite3_int64 *s) {
                    return real(p)->pMethods->xFileSize(real(p), s);
                };
                m.xLock = [](sqlite3_file *p, int l) { return real(p)->pMethods->xLock(real(p), l); };
                m.xUnlock = [](sqlite3_file *p, int l) { return real(p)->pMethods->xUnlock(real(p), l); };
                m.xCheckReservedLock = [](sqlite3_file *p, int *o) {
                    return real(p)->pMethods->xCheckReservedLock(real(p), o);
                };
                m.xFileControl = [](sqlite3_file *p, int op, void *a) {
                    return real(p)->pMethods->xFileControl(real(p), op, a);
                };
                m.xSectorSize = [](sqlite3_file *p) { return real(p)->pMethods->xSectorSize(real(p)); };
                m.xDeviceCharacteristics = [](sqlite3_file *p) {
                    return real(p)->pMethods->xDeviceCharacteristics(real(p));
                };
                m.xShmMap = [](sqlite3_file *p, int pg, int sz, int ext, void volatile **out) {
                    // the room of the index found when it was first mapped: opening it may cut it
                    // short, and what that gave back to the disk is taken again as it grows
                    File *f = reinterpret_cast<File *>(p);
                    if (f->shmRoom < 0 && f->name) {
                        struct stat st = {};
                        f->shmRoom = ::stat((std::string(f->name) + "-shm").c_str(), &st) == 0 ? st.st_size : 0;
                    }
                    if (ext && f->disk->m_full && sqlite3_int64(pg + 1) * sz > f->shmRoom)
                        return SQLITE_IOERR_SHMSIZE;
                    return real(p)->pMethods->xShmMap(real(p), pg, sz, ext, out);
                };
                m.xShmLock = [](sqlite3_file *p, int o, int n, int fl) {
                    return real(p)->pMethods->xShmLock(real(p), o, n, fl);
                };
                m.xShmBarrier = [](sqlite3_file *p) { real(p)->pMethods->xShmBarrier(real(p)); };
                m.xShmUnmap = [](sqlite3_file *p, int d) { return real(p)->pMethods->xShmUnmap(real(p), d); };
                m.xFetch = [](sqlite3_file *p, sqlite3_int64 o, int n, void **out) {
                    return real(p)->pMethods->xFetch(real(p), o, n, out);
                };
                m.xUnfetch = [](sqlite3_file *p, sqlite3_int64 o, void *b) {
                    return real(p)->pMethods->xUnfetch(real(p), o, b);
                };
                return m;
            }();
            f->base.pMethods = &methods;
        }
        return rc;
    }

    sqlite3_vfs *m_real = nullptr;
    sqlite3_vfs m_vfs{};
    std::atomic_bool m_full{false};
};

// A disk with no room, as the server meets it: while it lasts no file of the process may grow
// beyond room bytes (a file-size cap; the signal the cap sends is ignored, as the server does).
class NoRoom
{
public:
    explicit NoRoom(rlim_t room = 0)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = m_old;
        capped.rlim_cur = room;
        ::setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~NoRoom()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    NoRoom(const NoRoom &) = delete;
    NoRoom &operator=(const NoRoom &) = delete;

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};
