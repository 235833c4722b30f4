#pragma once
// The central web service: SQLForm.aspx with the central request codes, ClentForm.aspx with the
// cookie session of the web login, UserLogin.aspx (shop server address) and Default.aspx (shop
// server account check). Its account and shop tables also serve the relay.
#include "httpcommon.h"
#include "relay/loginrules.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tsql {
class Engine;
struct ExecResult;
} // namespace tsql
class KeptFiles;

class CentralServer
{
public:
    struct Options {
        QString dbPath; // empty: in memory
        int port = 0;
        QString filesDir; // download folder of the client files; empty: none
        size_t maxBody = 8u * 1024 * 1024;
        int statementMs = 10000; // a client's statement is stopped after this long
        // Keep the ClentForm.aspx trace (tests); at most traceChars characters, the oldest go first.
        bool trace = false;
        qsizetype traceChars = 16 * 1024 * 1024;
        // The payment stand-in's secret: its confirmations carry a signature made with it. Empty:
        // one derived from the service's secret, kept beside the database ("<file>-secret", owner
        // only, made at random on first start).
        QString paymentSecret;
        int workerIdleMs = 0; // an HTTP worker without a connection this long ends (0: the default)
    };

    struct Account {
        qint64 id = 0;
        QString mm; // the password as ZkUsers.MM keeps it: a seal of its MD5 hex (PasswordSeal)
        int shopId = 0;
        int staffId = 0; // staff id in account set 1, 0 when not bound
        QString name;
        int boundStaffId = 0; // QbZYID, the staff id the binding wrote
    };
    struct ShopInfo {
        int shopId = 0;
        QString ztName;
        QString pubIp;
        int port = 0;
        qint64 muid = 0;
        // The shop's secret, handed over in memory by the shop server that holds it (setShopSecret);
        // the database keeps none.
        QString pubPassword;
        int minutesSinceReport = 0;
    };

    explicit CentralServer(const Options &options);
    ~CentralServer();
    CentralServer(const CentralServer &) = delete;
    CentralServer &operator=(const CentralServer &) = delete;

    // The service's key beside its database, taken (made while nothing depends on it) before
    // anything is opened: a start refused for it writes nothing. open() takes it too.
    bool takeKey(QString *error = nullptr);
    bool open(QString *error = nullptr);
    bool start(QString *error = nullptr);
    void stop();
    int port() const { return m_listener.port(); }

    void withEngine(const std::function<void(tsql::Engine &)> &f);
    // The files kept for the service's rows, in the folder beside its database ("<file>-files"; a
    // private temporary one for a database in memory).
    KeptFiles &keptFiles();
    // The first row of a statement of the service's own (SQLite text, ?1.. parameters), empty when
    // none. Its prepared statement is kept: the rules ask the same few lookups on every request.
    QVariantList firstRow(const QString &sql, const QVariantList &args);
    // Functions and procedures every connection needs: run on the service's own connection now
    // and on each connection a client's statement gets.
    void addEngineSetup(const std::function<void(tsql::Engine &)> &setup);
    // A client's statement on a connection of its own, within the time budget; the relay's
    // lookups never wait for it.
    // With account (0: none) the album photos it may not see are left out and its writes of
    // them checked.
    tsql::ExecResult runClientSql(const QString &sql, qint64 account = 0);

    // Used by the relay (thread-safe).
    std::optional<Account> account(qint64 id);
    std::optional<ShopInfo> shop(int shopId);
    // Binds staffId of account set zth in shopId to account (replacing its old binding); account 0
    // with oldAccount unbinds oldAccount. False with the reason.
    bool bindStaff(int shopId, int zth, int staffId, qint64 account, qint64 oldAccount, QString *why);
    // Whether the account is bound to its shop as the binding word leaves it: the shop's master
    // user, or the holder of its staff id in account set 1 of that shop (no other account holds it).
    bool genuinelyBound(const Account &a);
    // Where the shop's own server now listens; also marks it as just reported.
    void setShopAddress(int shopId, const QString &ip, int port);
    // The secret of the shop's own server, from which the relay derives each staff member's
    // password. Kept in memory only: its one file is the shop server's.
    void setShopSecret(int shopId, const QString &secret);

    // Whether digest (the MD5 hex the clients send) is the account's password, and the same for
    // the CRC-32 of its upper-case text (the relay's binding). A password still kept in the clear
    // that matches is sealed then.
    bool digestMatches(const Account &a, const QString &digest);
    bool crcMatches(const Account &a, quint32 crc);
    // Whether the stored password now is the one stored as then (a digest sealed since is).
    bool samePassword(const QString &then, const QString &now) const;
    // Whether the account's password is still the one stored as then, at a login.
    bool keepsPassword(qint64 account, const QString &then);
    // changed is told (on the thread of the statement) of each account whose password a statement
    // may have changed, once the statement is over; until unwatchPasswords(owner).
    void watchPasswords(const void *owner, std::function<void(qint64 account)> changed);
    void unwatchPasswords(const void *owner);

    // Every check of an account's password goes through here, under the login rules of UserCheck:
    // Locked while peer waits after its wrong ones for the account (even for the right one).
    // matches tells whether what the caller gave proves the stored password; peer names the caller
    // (an address, or a session for a statement's proof); found receives the account when accepted.
    LoginRules::Verdict checkPassword(qint64 id, const std::function<bool(const Account &a)> &matches,
                                      const QString &peer, std::optional<Account> *found = nullptr);
    // The same for a digest given in full.
    LoginRules::Verdict checkPassword(qint64 id, const QString &digest, const QString &peer,
                                      std::optional<Account> *found = nullptr);
    static QString lockedText();

    // The account of the request's web-login cookie, 0 when it has none, it was unused for
    // longer than its idle time (on the clock seam) or the account's password changed since.
    qint64 sessionAccount(const httplib::Request &req);
    void forgetWebSessions();
    size_t webSessionCount();
    const Options &options() const { return m_options; }

    // Test aids: with Options::trace, the latest ClentForm.aspx requests as "LX METHOD body" (body
    // read as GBK), and an override that may answer a word itself (true: answered).
    QStringList clentTrace();
    void clearClentTrace();
    using ClentOverride = std::function<bool(const QString &lx, const httplib::Request &req, httplib::Response &res)>;
    void setClentOverride(ClentOverride f);
    // And one told after a word was answered, which may change the reply: a test drops it as a
    // service would that stored a message and was killed before it answered.
    using ClentAfter = std::function<void(const QString &lx, const httplib::Request &req, httplib::Response &res)>;
    void setClentAfter(ClentAfter f);

private:
    bool proven(const Account &a, bool matched);
    // Seals the digests kept in the clear, when some may be left and the disk has room.
    void sealPending();
    void tellPasswordWatchers(const QList<qint64> &accounts);
    void handle(const httplib::Request &req, httplib::Response &res);
    void handleSqlForm(const httplib::Request &req, httplib::Response &res);
    void handleClentForm(const httplib::Request &req, httplib::Response &res);
    void handleUserLogin(const httplib::Request &req, httplib::Response &res);
    void handleDefault(const httplib::Request &req, httplib::Response &res);
    bool serveFile(const httplib::Request &req, httplib::Response &res);

    Options m_options;
    std::mutex m_traceLock;
    QStringList m_trace;
    qsizetype m_traceChars = 0;
    ClentOverride m_override;
    ClentAfter m_after;
    StandinHttp::Listener m_listener;
    int m_boundPort = 0;
    std::unique_ptr<QTemporaryDir> m_tempDir; // holds the database when no file is given
    QString m_dbName;                         // what every connection opens
    std::unique_ptr<tsql::Engine> m_engine;
    std::unique_ptr<KeptFiles> m_kept;
    std::mutex m_dbLock;
    std::mutex m_sessionLock;
    std::mutex m_setupLock;
    std::vector<std::function<void(tsql::Engine &)>> m_setups;
    struct WebSession {
        qint64 account = 0;
        QString mm; // the password digest at login: a changed password ends the session
        QDateTime lastUse;
    };
    void sweepWebSessions(const QDateTime &now);
    std::map<QString, WebSession> m_sessions; // cookie value -> session
    QDateTime m_lastSweep;
    LoginRules m_userCheckRules;
    QByteArray m_passwordKey; // of the seals in ZkUsers.MM, from the service's secret
    bool m_keyTaken = false;
    std::atomic_bool m_unsealed{false}; // digests in the clear may be left in ZkUsers.MM
    std::mutex m_watchLock;
    std::map<const void *, std::function<void(qint64)>> m_passwordWatchers;
    std::map<int, QString> m_shopSecrets; // under m_dbLock
    // Clients' connections kept between their statements (opening one reads the whole schema),
    // with the number of setups each has had.
    struct PooledEngine {
        std::unique_ptr<tsql::Engine> engine;
        size_t setups = 0;
        bool sealing = false; // its password seals are ready
    };
    static constexpr size_t MaxPooledEngines = 8;
    // Runs of a client batch that another connection's write made fail before it wrote anything.
    static constexpr int MaxLockedRetries = 3;
    std::mutex m_poolLock;
    std::vector<PooledEngine> m_pool;
};
