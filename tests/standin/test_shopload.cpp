// The shop server when its disk fills up and when bills are posted beside many readers: a number
// is answered only for a stored bill whose stock moved, a full disk or a failed step is said so,
// readers never make a post fail, and a post never makes a reader wait.
#include "fulldisk.h"
#include "shopserver.h"
#include "standin.h"
#include "standintestutil.h"
#include "tsqlengine.h"

#include "testmain.h"
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <limits>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using namespace StandinTest;

namespace {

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
    FullDisk m_disk; // before any database is opened: every file of this test sits on the disk that fills up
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

    // Another program's connection to the shop's database, holding its write lock (null on failure).
    sqlite3 *otherWriter()
    {
        QByteArray path;
        m_servers->shop().withEngine([&](tsql::Engine &e) { path = sqlite3_db_filename(e.handle(), "main"); });
        sqlite3 *other = nullptr;
        if (sqlite3_open(path.constData(), &other) != SQLITE_OK ||
            sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO Standin_Rights(ID,QX) VALUES(999,'')", nullptr, nullptr,
                         nullptr) != SQLITE_OK) {
            sqlite3_close(other);
            return nullptr;
        }
        return other;
    }

private slots:
    void init()
    {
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
        m_disk.setFull(false);
        m_servers.reset();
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
            m_disk.setFull(true);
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
        m_disk.setFull(false);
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
        sqlite3 *other = otherWriter();
        QVERIFY(other);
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

    // Readers read what the posts write, the goods list, the stock and the stock report, while more
    // of them than the server keeps connections for ask at once.
    void postsBesideReadersNeverLocked()
    {
        const QString schema = one(QStringLiteral("PRAGMA schema_version"));
        const QString name = one(QStringLiteral("SELECT MC FROM ML_ZCA WHERE ID=%1").arg(m_goods));
        const QList<QString> reads = {
            QStringLiteral("SELECT ID,MC FROM ML_ZCA WHERE IsMJ=1 ORDER BY ID"),
            QStringLiteral(
                "SELECT 'KC='+CAST(CAST(KC AS INT) AS VARCHAR(20)) AS T FROM ML_CKKC WHERE ML_ID=%1 AND CKID=0")
                .arg(m_goods),
            QStringLiteral("EXEC HPKC_MX_TJ 0,20000101,99991231,0,'%1',0").arg(m_goods),
        };
        static const QRegularExpression stockRe(QStringLiteral("KC=(-?\\d+)"));
        std::atomic<bool> stop{false};
        std::atomic<int> done{0};
        std::mutex lock;
        QStringList failures;
        std::vector<std::thread> readers;
        for (int i = 0; i < 12; ++i)
            readers.emplace_back([&, i] {
                qint64 seen = std::numeric_limits<qint64>::min();
                for (int n = i; !stop; ++n) {
                    const QString sql = reads[n % reads.size()];
                    const Reply r = post(m_servers->shopPort(), QStringLiteral("SQLForm.aspx?LX=1"),
                                         sealedNode({{"SQL", sql}}), m_token);
                    QString wrong;
                    const QRegularExpressionMatch stock = stockRe.match(r.text);
                    if (r.status != 200 || !r.sealOk)
                        wrong = QStringLiteral("%1 %2").arg(r.status).arg(r.text);
                    else if (n % reads.size() != 1 && !r.text.contains(name))
                        wrong = QStringLiteral("no goods: ") + r.text.left(200);
                    else if (n % reads.size() == 1 && (!stock.hasMatch() || stock.captured(1).toLongLong() < seen))
                        wrong = QStringLiteral("stock went back: ") + r.text.left(200);
                    if (stock.hasMatch())
                        seen = stock.captured(1).toLongLong();
                    std::lock_guard guard(lock);
                    if (!wrong.isEmpty())
                        failures << sql + QStringLiteral(": ") + wrong;
                    ++done;
                }
            });
        QStringList refusals;
        const qint64 before =
            one(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=%1 AND CKID=0").arg(m_goods)).toLongLong();
        for (int i = 0; i < 60; ++i) {
            const Reply r = postBill(newGuid());
            if (!acknowledged(r))
                refusals << QStringLiteral("%1 %2").arg(r.status).arg(r.text);
        }
        stop = true;
        for (std::thread &t : readers)
            t.join();
        QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join(u'\n')));
        QVERIFY(done > 0);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 5).join(u'\n')));
        QCOMPARE(one(QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=%1 AND CKID=0").arg(m_goods)).toLongLong(),
                 before + 60);
        // the readers wrote nothing, not even the schema's views
        QCOMPARE(one(QStringLiteral("PRAGMA schema_version")), schema);
    }

    // Another program holds the write lock: a reading connection opened now reads at once beside
    // it, neither waiting for the lock nor moving to the server's connection, which waits for it.
    void readerOpensBesideAWriter()
    {
        const QString name = one(QStringLiteral("SELECT MC FROM ML_ZCA WHERE ID=%1").arg(m_goods));
        sqlite3 *other = otherWriter();
        QVERIFY(other);
        const Reply r =
            post(m_servers->shopPort(), QStringLiteral("SQLForm.aspx?LX=1"),
                 sealedNode({{"SQL", QStringLiteral("SELECT ID,MC FROM ML_ZCA WHERE IsMJ=1 ORDER BY ID")}}), m_token);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(r.status, 200);
        QVERIFY2(r.sealOk && r.text.contains(name), qPrintable(r.text.left(300)));
    }

    // Another program reads an old state of the database all the while bills are posted: every
    // post is answered, none copies the log into the database in its commit (that would be the
    // commit's work and disk wait), and once the reader has let go the server copies the whole log
    // on its own, with no further post.
    void logCopiedBesideAReaderNotInPosts()
    {
        QByteArray path;
        int autoCheckpoint = -1;
        m_servers->shop().withEngine([&](tsql::Engine &e) {
            path = sqlite3_db_filename(e.handle(), "main");
            autoCheckpoint =
                e.execNative(QStringLiteral("PRAGMA wal_autocheckpoint")).sets.value(0).rows.value(0).value(0).toInt();
        });
        QCOMPARE(autoCheckpoint, 0);
        sqlite3 *reader = nullptr;
        QCOMPARE(sqlite3_open(path.constData(), &reader), SQLITE_OK);
        QCOMPARE(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // past the size at which the log is copied, while the reader holds the state before the first
        const QString log = QString::fromUtf8(path) + QStringLiteral("-wal");
        const qint64 pageSize = one(QStringLiteral("PRAGMA page_size")).toLongLong();
        QStringList refusals;
        int posted = 0;
        while (posted < 1500 && (QFileInfo(log).size() - 32) / (pageSize + 24) < 12200) {
            const Reply r = postBill(newGuid());
            if (!acknowledged(r))
                refusals << QStringLiteral("%1 %2").arg(r.status).arg(r.text);
            ++posted;
        }
        QVERIFY2(refusals.isEmpty(), qPrintable(refusals.mid(0, 5).join(u'\n')));
        QVERIFY((QFileInfo(log).size() - 32) / (pageSize + 24) >= 12200);
        const qint64 newest = one(QStringLiteral("SELECT MAX(ID) FROM DANJU")).toLongLong();
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);

        // a read of a client ends: the log no reader needs any more is copied to its end
        const Reply read =
            post(m_servers->shopPort(), QStringLiteral("SQLForm.aspx?LX=1"),
                 sealedNode({{"SQL", QStringLiteral("SELECT ID,MC FROM ML_ZCA WHERE IsMJ=1 ORDER BY ID")}}), m_token);
        QCOMPARE(read.status, 200);
        // the database file alone then holds the newest bill
        auto fileAloneHolds = [&] {
            QTemporaryDir dir;
            const QString copy = dir.filePath(QStringLiteral("copy.db"));
            if (!QFile::copy(QString::fromUtf8(path), copy))
                return false;
            sqlite3 *db = nullptr;
            qint64 id = 0;
            sqlite3_stmt *st = nullptr;
            if (sqlite3_open(copy.toUtf8().constData(), &db) == SQLITE_OK &&
                sqlite3_prepare_v2(db, "SELECT MAX(ID) FROM DANJU", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                id = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
            sqlite3_close(db);
            return id == newest;
        };
        QTRY_VERIFY_WITH_TIMEOUT(fileAloneHolds(), 10000);
    }

    // A step of the settling that cannot read or write its tables fails the post: no number, nothing
    // stored, the stock as it was, and the reason in the answer.
    void failedSettleStepFailsThePost_data()
    {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<QString>("named");
        // as an install rolled back leaves the connection
        QTest::newRow("marking of moved goods")
            << "DROP TRIGGER temp.standin_zcsf_ins; DROP TRIGGER temp.standin_zcsf_upd; "
               "DROP TRIGGER temp.standin_zcsf_del; DROP TABLE temp.standin_moved"
            << "standin_moved";
        QTest::newRow("running order of the goods") << "DROP INDEX main.ZC_SF_Place"
                                                    << "ZC_SF_Place";
    }
    void failedSettleStepFailsThePost()
    {
        QFETCH(QString, loss);
        QFETCH(QString, named);
        // a bill first: the goods item is settled, the next one is settled from its place on
        QVERIFY(acknowledged(postBill(newGuid())));
        const QString stockSql = QStringLiteral("SELECT KC FROM ML_CKKC WHERE ML_ID=%1 AND CKID=1").arg(m_goods);
        const QString stock = one(stockSql);
        bool lost = false;
        m_servers->shop().withEngine([&](tsql::Engine &e) { lost = e.execNative(loss).ok; });
        QVERIFY(lost);
        const QString guid = newGuid();
        const Reply r = postBill(guid);
        QCOMPARE(r.status, 200);
        QVERIFY(r.sealOk);
        QVERIFY2(r.text.startsWith(QStringLiteral("错误:")) && r.text.contains(named), qPrintable(r.text));
        QCOMPARE(one(QStringLiteral("SELECT COUNT(*) FROM DANJU WHERE PGUID='%1'").arg(guid)), QStringLiteral("0"));
        QCOMPARE(one(stockSql), stock);
    }
};

QUELBO_TEST_MAIN(TestShopLoad)
#include "test_shopload.moc"
