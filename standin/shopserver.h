#pragma once
// The shop's data server: SQLForm.aspx with the gateway request codes, the login that issues
// the access token, and the liveness probe. Requests run on the server's own threads, each in one
// transaction: writes on the server's connection one at a time, plain reads on connections of
// their own, so a long report never holds up the other clients.
#include "httpcommon.h"
#include "relay/loginrules.h"
#include "writerqueue.h"

#include <QString>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tsql {
class Engine;
struct ExecResult;
} // namespace tsql
struct ShopGuard;
struct sqlite3;

class ShopServer
{
public:
    struct Options {
        QString dbPath; // empty: in memory
        int port = 0;   // 0 picks a free port
        // The shop's secret; the password of each staff member's HTTP login is derived from it
        // (staffPassword) and handed out by the relay.
        QString serverPassword;
        size_t maxBody = 32u * 1024 * 1024;
        size_t maxRestore = 256u * 1024 * 1024; // all parts of one restore together
        int statementMs = 10000;                // a client's statement is stopped after this long
        // wrong passwords of a staff member from one address before the address waits, and its longest wait
        int lockAfterFailures = 5;
        int lockSeconds = 60;
        qint64 tokenIdleMs = 24LL * 3600 * 1000; // a token unused this long is gone
        // A token used within tokenInUseMs (a running client probes every few seconds) is in use
        // and stays; beyond tokensPerStaff a login makes room from the others, the idlest first.
        // With all in use, tokensPerStaffMax bounds them and a login beyond it is answered busy.
        int tokensPerStaff = 32;
        qint64 tokenInUseMs = 60000;
        int tokensPerStaffMax = 1024;
        int readers = 8; // connections reading at once; more reads wait their turn
        // A client's batch whose own statements have held the writer this long while another
        // account's write waits for it is stopped (what it moved is settled uncounted); alone it
        // may run statementMs.
        int writeHoldMs = 500;
        // An HTTP worker without a connection this long ends (0: the listener's default).
        int workerIdleMs = 0;
    };

    explicit ShopServer(const Options &options);
    ~ShopServer();
    ShopServer(const ShopServer &) = delete;
    ShopServer &operator=(const ShopServer &) = delete;

    // Opens the database and makes missing tables.
    bool open(QString *error = nullptr);
    bool start(QString *error = nullptr);
    void stop();
    int port() const { return m_listener.port(); }
    // Requests being handled now.
    int activeRequests() const { return m_listener.activeRequests(); }

    void setServerPassword(const QString &password);
    QString serverPassword() const;
    // The number the relay hands out as the HTTP login password of staffId: twenty digits (64
    // bits) derived from the shop's secret, so one staff member's password opens no other's login.
    static QString staffPassword(const QString &secret, int staffId);
    // The shop's secret, kept beside its database ("<file>-secret", owner only), made on first use
    // and never replaced once staff depend on it (PrivateFiles::keyBeside); with no file a new one
    // for this run. Empty with what to do when it cannot be had.
    static QString secretFor(const QString &dbPath, QString *error = nullptr);
    // Runs f with the database to itself (seeding, tests).
    void withEngine(const std::function<void(tsql::Engine &)> &f);
    // The check of the login page from peer: the token, or empty with the reason.
    QString login(int staffId, const QString &password, QString *why = nullptr, const QString &peer = {});
    // Staff of the request's access token, 0 when it carries none that is live.
    int staffOf(const httplib::Request &req) const;
    // Whether the staff holds the sub-right (mask 0x80 >> position) of right number; level 2
    // holds every right, level 0 none.
    bool staffHasRight(int staffId, int number, quint8 mask);
    // The administration right: "授权" of the main window's right (level 2 holds it).
    bool staffAdministers(int staffId);
    // Whether the reversal of doc by the batch now running on the server's connection may name
    // reverser: the session's own staff member holding 红冲, or another holding it whose grant of
    // doc the request carried (reversalgrant.h).
    bool reversalAuthorised(const QString &doc, const QString &reverser);
    // Forgets tokens unused past their idle time (Clock::tickMs()).
    void sweep();
    int tokenCount() const;
    const Options &options() const { return m_options; }

private:
    void handle(const httplib::Request &req, httplib::Response &res);
    void handleLogin(const httplib::Request &req, httplib::Response &res);
    void handleSqlForm(const httplib::Request &req, httplib::Response &res, const QString &lx);
    bool admit(const httplib::Request &req, httplib::Response &res);
    // A client's batch that only reads, on a reading connection; false (nothing done) when it
    // writes, so that it runs on the server's connection instead. A read that found no free
    // connection within the statement budget fails busy.
    bool runRead(const QString &sql, tsql::ExecResult &r, const std::function<bool(int, quint8)> &right, int staff);
    // Brings the database up to date on the server's connection, with what it computes itself.
    bool upgrade(QString *error);
    // Whether the database is up to date for writing (under m_dbLock). A start that had no room to
    // bring it there serves it as it is; each write tries again until the upgrade goes through.
    bool upToDate(QString *why);
    void sweepLocked(qint64 now);
    // Whether a grant shown now is within its time and was never shown before; it is spent then.
    bool spendGrant(const QString &grant);
    // Called when the HTTP workers have all ended for want of clients.
    void releaseCaches();

    struct Reader;
    // Runs work on a free reading connection (r busy, work not run, when none came free within
    // the statement budget); false when none could be opened or work wrote.
    bool onReader(tsql::ExecResult &r, const std::function<void(Reader &)> &work);
    // The server's own reads of staff and rights, on a connection of their own beside the posts.
    tsql::ExecResult readOwn(const QString &sql, const QVariantList &params);
    Options m_options;
    StandinHttp::Listener m_listener;
    int m_boundPort = 0;
    std::unique_ptr<class QTemporaryDir> m_tempDir; // holds the database when no file is given
    QString m_dbName;
    std::unique_ptr<tsql::Engine> m_engine;
    WriterQueue m_dbLock;
    // Takes m_dbLock for the staff member's write within wait (not held: the wait ran out).
    std::unique_lock<WriterQueue> takeWriter(int staff, std::chrono::milliseconds wait);
    bool m_behind = false; // the database is not up to date (under m_dbLock)
    // What the client batch now running on m_engine (under m_dbLock) may do; the stand-in's own
    // work is not watched.
    std::unique_ptr<ShopGuard> m_guard;
    // The write-ahead log is copied into the database on a thread and connection of their own,
    // never in a post's commit: a post neither copies the log nor waits for the disk on its
    // behalf. A log that a reader's snapshot keeps from being copied to its end is tried again
    // when a read ends (and now and then, for readers of other programs).
    void checkpoints();
    void wantCheckpoint(bool afterRead);
    static int committed(void *self, sqlite3 *db, const char *name, int frames);
    // Has the next commit write the log from its start; false when a reader or a writer kept it.
    bool restartLog(sqlite3 *db);
    std::thread m_checkpointer;
    std::mutex m_checkpointLock;
    std::condition_variable m_checkpointDue;
    bool m_checkpointWanted = false; // under m_checkpointLock
    bool m_checkpointBehind = false; // the last checkpoint left frames behind (under m_checkpointLock)
    bool m_checkpointStop = false;   // under m_checkpointLock
    std::timed_mutex m_ownLock;
    std::unique_ptr<tsql::Engine> m_own; // readOwn's connection (under m_ownLock)
    std::mutex m_readerLock;
    std::condition_variable m_readerFree;
    std::vector<std::unique_ptr<Reader>> m_readers; // idle, kept for the next read
    int m_readersOpen = 0;                          // idle and reading
    int m_reading = 0;                              // reads under way
    bool m_readsHeld = false;                       // new reads wait: the log is being restarted
    std::condition_variable m_readsDone;            // m_reading came to 0
    mutable std::mutex m_stateLock;
    struct Token {
        int staffId = 0;
        qint64 lastUsed = 0; // Clock::tickMs()
        quint64 issued = 0;  // order of the logins: ties of lastUsed go to the earlier one
    };
    quint64 m_tokensIssued = 0;
    mutable std::map<QString, Token> m_tokens;
    LoginRules m_logins;                     // wrong passwords of staff ids
    std::map<QString, qint64> m_spentGrants; // each grant shown, until its end (under m_stateLock)
    qint64 m_lastSweep = 0;
};
