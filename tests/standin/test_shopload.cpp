// The shop server when its disk fills up and when bills are posted beside many readers: a number
// is answered only for a stored bill, a full disk is said so, and readers never make a post fail.
#include "shopserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

using namespace StandinTest;

namespace {

// A disk with no room left while `full` is set: a write that would grow a file fails as the file
// system fails it. Wraps the default VFS, which it replaces while installed.
namespace FullDisk {

std::atomic<bool> full{false};
sqlite3_vfs *base = nullptr;
sqlite3_vfs vfs;
sqlite3_io_methods methods;

struct File {
    sqlite3_file header;
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

File *fileOf(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f);
}

int xWrite(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset)
{
    sqlite3_file *real = fileOf(f)->real();
    sqlite3_int64 size = 0;
    if (full && real->pMethods->xFileSize(real, &size) == SQLITE_OK && offset + amount > size)
        return SQLITE_FULL;
    return real->pMethods->xWrite(real, data, amount, offset);
}

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    File *file = fileOf(f);
    file->header.pMethods = nullptr;
    const int rc = base->xOpen(base, name, file->real(), flags, outFlags);
    if (rc != SQLITE_OK || !file->real()->pMethods)
        return rc;
    // every call but writes goes to the real file as it is
    if (methods.iVersion == 0) {
        const sqlite3_io_methods *m = file->real()->pMethods;
        methods.iVersion = m->iVersion;
        methods.xClose = [](sqlite3_file *x) { return fileOf(x)->real()->pMethods->xClose(fileOf(x)->real()); };
        methods.xRead = [](sqlite3_file *x, void *d, int n, sqlite3_int64 o) {
            return fileOf(x)->real()->pMethods->xRead(fileOf(x)->real(), d, n, o);
        };
        methods.xWrite = xWrite;
        methods.xTruncate = [](sqlite3_file *x, sqlite3_int64 n) {
            return fileOf(x)->real()->pMethods->xTruncate(fileOf(x)->real(), n);
        };
        methods.xSync = [](sqlite3_file *x, int fl) {
            return fileOf(x)->real()->pMethods->xSync(fileOf(x)->real(), fl);
        };
        methods.xFileSize = [](sqlite3_file *x, sqlite3_int64 *n) {
            return fileOf(x)->real()->pMethods->xFileSize(fileOf(x)->real(), n);
        };
        methods.xLock = [](sqlite3_file *x, int l) { return fileOf(x)->real()->pMethods->xLock(fileOf(x)->real(), l); };
        methods.xUnlock = [](sqlite3_file *x, int l) {
            return fileOf(x)->real()->pMethods->xUnlock(fileOf(x)->real(), l);
        };
        methods.xCheckReservedLock = [](sqlite3_file *x, int *r) {
            return fileOf(x)->real()->pMethods->xCheckReservedLock(fileOf(x)->real(), r);
        };
        methods.xFileControl = [](sqlite3_file *x, int op, void *a) {
            return fileOf(x)->real()->pMethods->xFileControl(fileOf(x)->real(), op, a);
        };
        methods.xSectorSize = [](sqlite3_file *x) {
            return fileOf(x)->real()->pMethods->xSectorSize(fileOf(x)->real());
        };
        methods.xDeviceCharacteristics = [](sqlite3_file *x) {
            return fileOf(x)->real()->pMethods->xDeviceCharacteristics(fileOf(x)->real());
        };
        methods.xShmMap = [](sqlite3_file *x, int pg, int sz, int ext, void volatile **p) {
            return fileOf(x)->real()->pMethods->xShmMap(fileOf(x)->real(), pg, sz, ext, p);
        };
        methods.xShmLock = [](sqlite3_file *x, int o, int n, int fl) {
            return fileOf(x)->real()->pMethods->xShmLock(fileOf(x)->real(), o, n, fl);
        };
        methods.xShmBarrier = [](sqlite3_file *x) { fileOf(x)->real()->pMethods->xShmBarrier(fileOf(x)->real()); };
        methods.xShmUnmap = [](sqlite3_file *x, int del) {
            return fileOf(x)->real()->pMethods->xShmUnmap(fileOf(x)->real(), del);
        };
        methods.xFetch = [](sqlite3_file *x, sqlite3_int64 o, int n, void **p) {
            return fileOf(x)->real()->pMethods->xFetch(fileOf(x)->real(), o, n, p);
        };
        methods.xUnfetch = [](sqlite3_file *x, sqlite3_int64 o, void *p) {
            return fileOf(x)->real()->pMethods->xUnfetch(fileOf(x)->real(), o, p);
        };
    }
    file->header.pMethods = &methods;
    return rc;
}

void install()
{
    base = sqlite3_vfs_find(nullptr);
    vfs = *base;
    vfs.zName = "standin_full_disk";
    vfs.szOsFile = int(sizeof(File)) + base->szOsFile;
    vfs.xOpen = xOpen;
    vfs.pNext = nullptr;
    sqlite3_vfs_register(&vfs, 1);
}

void uninstall()
{
    sqlite3_vfs_unregister(&vfs);
    sqlite3_vfs_register(base, 1);
}

} // namespace FullDisk

// A purchase of one unit of a goods item, as the bill form writes it.
QString purchase(qint64 goods)
{
    const QString day = today();
    return QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><root><REC><EDITFS>E</EDITFS><DJID>JH%1</DJID>"
                          "<MC>货品进货单</MC><ZY>进货</ZY><RQA>%1</RQA><CKA>1</CKA><CKB>1</CKB><ZDR>系统管理员</ZDR>"
                          "<ZDRID>1</ZDRID><RYA>供应商</RYA><RYAID>0</RYAID><JE>10.00</JE><YSYFJE>10.00</YSYFJE>"
                          "<JEF>0.00</JEF><ZDZK>100.00</ZDZK><FX>-1</FX></REC><REC><EDITFS>E</EDITFS><ZC_ID>T</ZC_ID>"
                          "<ZC_MC>货品</ZC_MC><GG>个</GG><QT></QT><DW>个</DW><SL>1</SL><YDJ>10</YDJ><ZKB>100</ZKB>"
                          "<DJ>10</DJ><JE>10</JE><SMEMO></SMEMO><ML_ID>%2</ML_ID><PID>1</PID><IsDJXS></IsDJXS></REC>"
                          "</root>")
        .arg(day)
        .arg(goods);
}

} // namespace

class TestShopLoad : public QObject
{
    Q_OBJECT
    std::unique_ptr<Standin::Servers> m_servers;
    QString m_token;
    qint64 m_goods = 0;

    Reply postBill(const QString &pguid)
    {
        return post(m_servers->shopPort(), QStringLiteral("SQLForm.aspx?LX=79&FX=1&PGUID=%1").arg(pguid),
                    AddCrcPrefix(Gbk::encode(purchase(m_goods))), m_token, true);
    }
    static bool acknowledged(const Reply &r) { return r.status == 200 && r.sealOk && r.text.size() == 15; }
    QString one(const QString &sql)
    {
        QString out;
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r = e.execNative(sql);
            out = r.ok && !r.sets.isEmpty() ? r.sets.first().rows.value(0).value(0).toString()
                                            : QStringLiteral("ERROR ") + r.error;
        });
        return out;
    }

private slots:
    void init()
    {
        // before the servers open their files: every file of this test sits on the disk that fills up
        FullDisk::install();
        Standin::Options o;
        o.demo = true;
        m_servers = std::make_unique<Standin::Servers>(o);
        QString error;
        QVERIFY2(m_servers->start(&error), qPrintable(error));
        const Standin::DemoLogin admin = m_servers->demoLogins().first();
        m_token = shopLogin(m_servers->shopPort(), admin.staffId, admin.serverPassword).value(1);
        QVERIFY(!m_token.isEmpty());
        m_goods = one(QStringLiteral("SELECT MIN(ID) FROM ML_ZCA WHERE IsMJ=1")).toLongLong();
        QVERIFY(m_goods > 0);
    }
    void cleanup()
    {
        FullDisk::full = false;
        m_servers.reset();
        FullDisk::uninstall();
    }

    void fullDiskKeepsEveryAcknowledgedBill_data()
    {
        QTest::addColumn<bool>("pageLimit");
        // the database may not grow past its pages: the statement that needs one more fails
        QTest::newRow("size limit of the database") << true;
        // the file system refuses the commit's write
        QTest::newRow("file system full") << false;
    }
    void fullDiskKeepsEveryAcknowledgedBill()
    {
        QFETCH(bool, pageLimit);
        QStringList numbers;
        for (int i = 0; i < 3; ++i) {
            const Reply r = postBill(newGuid());
            QVERIFY2(acknowledged(r), qPrintable(r.text));
            numbers << r.text;
        }
        if (pageLimit)
            m_servers->shop().withEngine([](tsql::Engine &e) {
                const qint64 pages =
                    e.execNative(QStringLiteral("PRAGMA page_count")).sets.value(0).rows.value(0).value(0).toLongLong();
                e.execNative(QStringLiteral("PRAGMA max_page_count=%1").arg(pages));
            });
        else
            FullDisk::full = true;
        // posts go on until the disk has no room for one
        Reply refused;
        QString refusedGuid;
        for (int i = 0; i < 1000 && refused.status == 0; ++i) {
            const QString guid = newGuid();
            const Reply r = postBill(guid);
            if (acknowledged(r)) {
                numbers << r.text;
            } else {
                refused = r;
                refusedGuid = guid;
            }
        }
        QCOMPARE(refused.status, 200);
        QVERIFY(refused.sealOk);
        QCOMPARE(refused.text, QStringLiteral("错误:磁盘空间不足"));

        // room again: no restart needed, and the refused bill posted again is a new one
        FullDisk::full = false;
        m_servers->shop().withEngine(
            [](tsql::Engine &e) { e.execNative(QStringLiteral("PRAGMA max_page_count=1073741823")); });
        const Reply again = postBill(refusedGuid);
        QVERIFY2(acknowledged(again), qPrintable(again.text));
        QVERIFY(!numbers.contains(again.text));
        numbers << again.text;
        for (const QString &number : std::as_const(numbers))
            QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE DJID='%1'").arg(number)),
                     QStringLiteral("1"));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE PGUID='%1'").arg(refusedGuid)),
                 QStringLiteral("1"));
    }

    // Another program writes while a post starts: the post waits for the write lock instead of
    // failing on what it read before the other's commit.
    void postWaitsForAnotherWriter()
    {
        QByteArray path;
        m_servers->shop().withEngine([&](tsql::Engine &e) { path = sqlite3_db_filename(e.handle(), "main"); });
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(path.constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO Standin_Rights(ID,QX) VALUES(999,'')", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        // the other program's transaction lasts a moment, well within the post's budget
        std::thread release([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        });
        const Reply r = postBill(newGuid());
        release.join();
        sqlite3_close(other);
        QVERIFY2(acknowledged(r), qPrintable(QStringLiteral("%1 %2").arg(r.status).arg(r.text)));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM ZC_SF WHERE DJID='%1'").arg(r.text)), QStringLiteral("1"));
    }

    void postsBesideReadersNeverLocked()
    {
        const QString schema = one(QStringLiteral("PRAGMA schema_version"));
        // more readers at once than the server keeps connections for
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0}, failedReads{0};
        std::vector<std::thread> readers;
        for (int i = 0; i < 12; ++i)
            readers.emplace_back([&] {
                while (!stop) {
                    const Reply r = post(m_servers->shopPort(), QStringLiteral("SQLForm.aspx?LX=1"),
                                         sealedNode({{"SQL", QStringLiteral("SELECT 1 AS N")}}), m_token);
                    ++(r.status == 200 ? reads : failedReads);
                }
            });
        QStringList refusals;
        for (int i = 0; i < 60; ++i) {
            const Reply r = postBill(newGuid());
            if (!acknowledged(r))
                refusals << QStringLiteral("%1 %2").arg(r.status).arg(r.text);
        }
        stop = true;
        for (std::thread &t : readers)
            t.join();
        QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join(u'\n')));
        QVERIFY(reads > 0);
        QCOMPARE(failedReads.load(), 0);
        // the readers wrote nothing, not even the schema's views
        QCOMPARE(one(QStringLiteral("PRAGMA schema_version")), schema);
    }
};

QUELBO_TEST_MAIN(TestShopLoad)
#include "test_shopload.moc"
