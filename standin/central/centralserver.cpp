/*
 * Runs the central service: handle picks a page by the request's path, the SQL and messenger pages
 * dispatch on the LX word, and a login puts a session in memory that sessionAccount later turns
 * back into an account. The service's own queries share one connection under m_dbLock, while
 * clients' statements run side by side on pooled connections through runClientSql. open must have
 * succeeded before account, shop or the page handlers run, since they use that shared connection
 * directly. Both paths report changed passwords to the watchers and retry the sealing of plain
 * digests after a write.
 */
#include "centralserver.h"

#include "central/albumthread.h"
#include "central/centraladmin.h"
#include "central/centralauth.h"
#include "central/centralauthwords.h"
#include "central/centralschema.h"
#include "central/centralsms.h"
#include "central/keptfiles.h"
#include "central/messengerschema.h"
#include "central/messengerwords.h"
#include "central/photowords.h"
#include "central/reversalword.h"
#include "central/sharedfiles.h"
#include "clock.h"
#include "gbk.h"
#include "idhashcrc.h"
#include "qornode.h"
#include "recordreply.h"
#include "reversalgrant.h"
#include "schemautil.h"
#include "shopserver.h"
#include "statementbudget.h"
#include "tsqlengine.h"
#include "txguard.h"

#include "central/msgpics.h"
#include "central/offlinefiles.h"
#include "central/passwordseal.h"
#include "privatefiles.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <httplib.h>
#include <pugixml.hpp>
#include <sqlite3.h>

using namespace StandinHttp;

namespace {

const char kCookie[] = "ASP.NET_SessionId";

// The pointer reaches into r, so r must outlive it; it is null when the batch gave no result set.
const tsql::ResultSet *firstSet(const tsql::ExecResult &r)
{
    return r.sets.isEmpty() ? nullptr : &r.sets.first();
}

// Fields of the first REC of a record text; false when the text is no such document or names a
// field twice.
bool recFields(const QString &text, QMap<QString, QString> &fields)
{
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    // The encoding is named so that pugixml does not have to detect it: toUtf8 has just produced
    // these bytes.
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8))
        return false;
    const pugi::xml_node rec = doc.child("root").first_child();
    if (!rec)
        return false;
    QSet<QString> seen;
    for (pugi::xml_node f : rec.children()) {
        const QString name = QString::fromUtf8(f.name());
        // Duplicates are found ignoring case, though the map keeps names as written: "SQL" beside
        // "sql" is refused, while a lone "sql" is not found by a lookup of "SQL". Fields read
        // before the duplicate are already in the map, so a caller must drop it on false.
        if (seen.contains(name.toLower()))
            return false;
        seen.insert(name.toLower());
        fields.insert(name, QString::fromUtf8(f.text().get()));
    }
    return true;
}

// With pairs "1=20,2=7" and zth 2 this gives 7. The first matching pair wins, and 0 means there is
// none, so 0 cannot serve as a staff id.
int staffOf(const QString &pairs, int zth)
{
    for (const QString &item : pairs.split(u',', Qt::SkipEmptyParts))
        if (item.section(u'=', 0, 0).trimmed().toInt() == zth)
            return item.section(u'=', 1).trimmed().toInt();
    return 0;
}

// With pairs "1=20,2=7", zth 1 and staff 33 the result is "2=7,1=33"; with staff 0 the pair is
// only removed, leaving "2=7". Every old pair of zth is dropped first, so the set ends with at
// most one.
QString withPair(const QString &pairs, int zth, int staff)
{
    QStringList out;
    for (const QString &item : pairs.split(u',', Qt::SkipEmptyParts))
        if (item.section(u'=', 0, 0).trimmed().toInt() != zth)
            out << item;
    if (staff > 0)
        out << QStringLiteral("%1=%2").arg(zth).arg(staff);
    return out.join(u',');
}

} // namespace

CentralServer::CentralServer(const Options &options)
    : m_options(options), m_kept(std::make_unique<KeptFiles>()),
      m_userCheckRules(CentralAuthWords::UserCheckFailures, CentralAuthWords::UserCheckLockSeconds)
{
}

CentralServer::~CentralServer()
{
    // The listener's handler calls into this object, so it is stopped before the members it uses
    // are destroyed.
    stop();
}

bool CentralServer::takeKey(QString *error)
{
    if (m_keyTaken)
        return true;
    // The service's secret, kept in one file beside the database: the key of the stored passwords'
    // seals and, unless one is given, the payment stand-in's secret, each derived from it.
    static const PrivateFiles::KeyUse seals{"central", "SELECT 1 FROM ZkUsers WHERE substr(MM,1,3)='$1$' LIMIT 1",
                                            "the sealed passwords"};
    const QString secret = PrivateFiles::keyBeside(m_options.dbPath, seals, error);
    if (secret.isEmpty())
        return false;
    m_passwordKey = PasswordSeal::keyFrom(secret);
    // An HMAC of a fixed word, with the service's secret as its key: the same key file gives the
    // same payment secret at each start, and a secret given in the options is left as it is.
    if (m_options.paymentSecret.isEmpty())
        m_options.paymentSecret = QString::fromLatin1(
            QMessageAuthenticationCode::hash("payment", secret.toUtf8(), QCryptographicHash::Sha256).toHex());
    m_keyTaken = true;
    return true;
}

bool CentralServer::open(QString *error)
{
    // withEngine and runClientSql call open each time, so once there is an engine this has to
    // return at once.
    if (m_engine)
        return true;
    // Clients' statements run on connections of their own, so a database "in memory" is a file of
    // a private temporary folder, in write-ahead mode: readers never wait for one another or for
    // a writer.
    if (m_options.dbPath.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        if (!m_tempDir->isValid()) {
            if (error)
                *error = QStringLiteral("central: no temporary folder");
            return false;
        }
        m_dbName = m_tempDir->filePath(QStringLiteral("central.db"));
    } else {
        m_dbName = m_options.dbPath;
    }
    if (!takeKey(error))
        return false;
    if (!m_tempDir && !PrivateFiles::prepareDatabase(m_dbName, error))
        return false;
    // The kept files lie next to their database: "central.db" gets the folder "central.db-files",
    // while a temporary database has them in its own folder and they go with it.
    if (!m_kept->open(m_tempDir ? m_tempDir->filePath(QStringLiteral("files")) : m_dbName + QStringLiteral("-files"),
                      error))
        return false;
    // m_engine is set before the remaining steps because addEngineSetup, called below, comes back
    // through withEngine; its nested open must find the engine and return instead of starting
    // over.
    m_engine = std::make_unique<tsql::Engine>(m_dbName);
    sqlite3_busy_timeout(m_engine->handle(), 2000);
    // Write-ahead mode is recorded in the database file, so the pooled connections get it without
    // asking. The busy timeout and the synchronous setting belong to one connection and are set
    // again in runClientSql.
    sqlite3_exec(m_engine->handle(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // Only the temporary database goes without waiting for the disk: its content is thrown away
    // with the folder, so a power cut loses nothing that was to be kept.
    if (m_tempDir)
        sqlite3_exec(m_engine->handle(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    const bool ok = SchemaUtil::install(
        *m_engine, QStringLiteral("central"),
        [this](QString *why) {
            return CentralSchema::create(*m_engine, why) && CentralAdmin::prepare(*m_engine, why) &&
                   CentralSms::prepare(*m_engine, why) && MessengerSchema::create(*m_engine, why) &&
                   AlbumThread::attach(*m_engine, why) && OfflineFiles::prepare(*m_engine, why) &&
                   MsgPics::prepare(*m_engine, why);
        },
        error);
    if (!ok)
        return false;
    addEngineSetup(MessengerSchema::attach);
    // The service's own connection writes passwords (the demo's seed, sealing): without its seals
    // it does not start. A client's connection gets them before each statement (runClientSql).
    if (!PasswordSeal::attach(*m_engine, m_passwordKey, error))
        return false;
    // An older database: its passwords sealed and the shop secret it held forgotten. On a full disk
    // the digests stay as they are, still logging their accounts in, and are sealed at the first
    // login or client write that finds room.
    m_unsealed = true;
    // The flag is raised first because sealPending returns at once when it is down; whether plain
    // digests are left is known only after this pass over the table.
    sealPending();
    m_engine->execNative(QStringLiteral("UPDATE ZkQbServer SET PubPassword='' WHERE COALESCE(PubPassword,'')<>''"));
    // Files whose time ran out go; so do those a run ended before their rows were committed, and
    // the parts of the uploads it had in hand.
    OfflineFiles::start(*this);
    // Rows that cannot be read leave every kept file where it is.
    QSet<QString> kept;
    // All three modules add their names to one set before the sweep, because a file with one of
    // the prefixes whose name is not in the set counts as left over. The first failed read makes
    // the result false, and the sweep then gets no prefixes.
    const bool read =
        OfflineFiles::keptNames(*this, kept) && SharedFiles::keptNames(*this, kept) && MsgPics::keptNames(*this, kept);
    m_kept->sweep(read ? QStringList{QStringLiteral("offline-"), QStringLiteral("file-"), QStringLiteral("pic-")}
                       : QStringList(),
                  [&kept](const QString &name) { return kept.contains(name); });
    return true;
}

KeptFiles &CentralServer::keptFiles()
{
    return *m_kept;
}

void CentralServer::addEngineSetup(const std::function<void(tsql::Engine &)> &setup)
{
    // The service's own connection gets the setup now; a pooled one gets it at its next use, by
    // the count it keeps. Setups are only appended, so those counts stay right.
    withEngine(setup);
    std::lock_guard lock(m_setupLock);
    m_setups.push_back(setup);
}

// Runs sql as it stands, without asking whether the account may send it: the caller has to settle
// that first, as handleSqlForm does with allowed. Each call has a pooled connection to itself, so
// several statements can run at once, and a lost race for the write lock is retried here rather
// than shown to the client.
tsql::ExecResult CentralServer::runClientSql(const QString &sql, qint64 account)
{
    open();
    PooledEngine pooled;
    {
        // The lock covers only the move out of the pool. From then on the connection belongs to
        // this call, so a slow statement does not keep other requests from the pool.
        std::lock_guard lock(m_poolLock);
        if (!m_pool.empty()) {
            pooled = std::move(m_pool.back());
            m_pool.pop_back();
        }
    }
    if (pooled.engine) {
        pooled.engine->resetSession();
    } else {
        pooled.engine = std::make_unique<tsql::Engine>(m_dbName);
        sqlite3_busy_timeout(pooled.engine->handle(), 2000);
        if (m_tempDir)
            sqlite3_exec(pooled.engine->handle(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    }
    tsql::Engine &engine = *pooled.engine;
    {
        std::lock_guard lock(m_setupLock);
        // Only setups added since the connection's last use run: one that has had two of three
        // runs just the third, while a new connection starts at its initial count and catches up.
        for (; pooled.setups < m_setups.size(); ++pooled.setups)
            m_setups[pooled.setups](engine);
    }
    // Until its seals are ready the connection writes no password; tried again at each use.
    if (!pooled.sealing)
        pooled.sealing = PasswordSeal::attach(engine, m_passwordKey);
    // SQLite counts changed rows over the whole life of a connection, so only the difference
    // across the statement tells whether this one wrote.
    const int changesBefore = sqlite3_total_changes(engine.handle());
    // The photos' view of this caller (made anew when the connection's is another caller's).
    PhotoWords::prepareReads(engine, sql, account);
    tsql::ExecResult r;
    for (int attempt = 1;; ++attempt) {
        // A batch that read before it wrote fails at once, without waiting, when another
        // connection writes beside it (a like's "IF NOT EXISTS ... INSERT"); it was rolled back
        // whole, so it runs again holding the write lock from its start, waiting its turn.
        const bool holdWriter = attempt > 1;
        if (holdWriter) {
            r = engine.beginWrite();
            // When the write lock is not gained in time the batch does not run, and r already
            // holds the error to report.
            if (!r.ok)
                break;
        }
        {
            // Ends (its handler gone from the connection) before another request may take it.
            StatementBudget budget(engine.handle(), m_options.statementMs);
            // A password digest the statement compares is read as the account's seal of it.
            r = engine.exec(PasswordSeal::withSealedProofs(sql, m_passwordKey, [this](qint64 id) {
                // Reads the account through the service's own connection and takes m_dbLock for
                // it. An id without an account gives an empty text as its stored password.
                const std::optional<Account> a = this->account(id);
                return a ? a->mm : QString();
            }));
            budget.explain(r);
        }
        if (holdWriter) {
            if (!r.ok) {
                // The transaction was begun here, not by the batch, so a failure has to undo it
                // here; otherwise the write lock would stay held.
                engine.rollback();
            } else if (sqlite3_get_autocommit(engine.handle()) == 0) {
                // Reached only when the batch has not ended the transaction itself. If the commit
                // fails, the rows are dropped with it, so the caller does not get results of a
                // write that was not kept.
                const tsql::ExecResult done = engine.commit();
                if (!done.ok) {
                    r.ok = false;
                    r.error = done.error;
                    r.sets.clear();
                }
            }
        }
        // Only the locked error is worth another attempt, and only when no transaction is left
        // open: running the batch again inside one would repeat what its first part had already
        // done.
        if (r.ok || attempt >= MaxLockedRetries || sqlite3_get_autocommit(engine.handle()) == 0 ||
            !r.error.contains(QLatin1String("database is locked")))
            break;
    }
    // The pool and setup locks are released by now, so a watcher may use the server again, for
    // instance to end an account's uploads.
    tellPasswordWatchers(PasswordSeal::changedAccounts());
    // A write found room: digests still in the clear are sealed now.
    if (r.ok && sqlite3_total_changes(engine.handle()) != changesBefore)
        sealPending();
    // A connection left inside a transaction or holding temporary tables serves no one else; the
    // photos' view is checked against each caller before every statement.
    bool clean = sqlite3_get_autocommit(engine.handle()) != 0;
    if (clean) {
        // SQLite lists a connection's temporary tables and views in this catalogue. The photos'
        // view is excepted because prepareReads deals with it before each statement; any other
        // entry keeps the connection out of the pool.
        const tsql::ExecResult temp = engine.execKept(
            QStringLiteral("SELECT 1 FROM temp.sqlite_master WHERE NOT (type='view' AND name='MSGPhotos') LIMIT 1"));
        // A check that itself fails counts against the connection too, so it is given up rather
        // than handed to the next caller.
        clean = temp.ok && !temp.sets.isEmpty() && temp.sets.first().rows.isEmpty();
    }
    if (clean) {
        std::lock_guard lock(m_poolLock);
        // A connection not put back is closed when pooled goes out of scope at the end of the
        // call. The limit therefore caps the idle connections kept, not the statements running at
        // once.
        if (m_pool.size() < MaxPooledEngines)
            m_pool.push_back(std::move(pooled));
    }
    return r;
}

bool CentralServer::start(QString *error)
{
    if (!open(error))
        return false;
    forgetWebSessions();
    // An upload begun under a password the account no longer has ends with it, part file and all.
    watchPasswords(this, [this](qint64 account) {
        // The callback runs for each account whose password changed, from whichever request
        // changed it, so it must be ready to run on any of the listener's threads.
        OfflineFiles::endUploads(*this, account);
        SharedFiles::endUploads(*this, account);
    });
    // Zero or less leaves the listener's limits untouched.
    if (m_options.workerIdleMs > 0) {
        StandinHttp::Limits limits;
        limits.workerIdleMs = m_options.workerIdleMs;
        m_listener.setLimits(limits);
    }
    // no client for a while: the kept connections' page caches go back until the next one
    m_listener.setOnIdle([this] {
        std::lock_guard lock(m_poolLock);
        for (PooledEngine &p : m_pool)
            sqlite3_db_release_memory(p.engine->handle());
    });
    // Started again after a stop: the same port, the one its clients know.
    const bool ok = m_listener.start(
        m_options.port ? m_options.port : m_boundPort, m_options.maxBody,
        [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); }, error);
    if (!ok && error)
        *error = QStringLiteral("central: ") + *error;
    // Remembered for the next start: with no port in the options, a service that got 50123 asks
    // for 50123 again after a stop.
    if (ok)
        m_boundPort = m_listener.port();
    return ok;
}

void CentralServer::stop()
{
    m_listener.stop();
}

// f has the service's connection to itself while it runs, under m_dbLock. The lock ends before the
// watchers and sealPending are called, since sealPending takes the same lock and the watchers may
// need the database.
void CentralServer::withEngine(const std::function<void(tsql::Engine &)> &f)
{
    open();
    bool wrote = false;
    {
        std::lock_guard lock(m_dbLock);
        const int before = sqlite3_total_changes(m_engine->handle());
        f(*m_engine);
        wrote = sqlite3_total_changes(m_engine->handle()) != before;
    }
    tellPasswordWatchers(PasswordSeal::changedAccounts());
    // A write found room: digests still in the clear are sealed now.
    if (wrote)
        sealPending();
}

void CentralServer::sealPending()
{
    // A cheap way out for the usual case, when nothing is left to seal or the database is not open
    // yet. The flag is read again under the lock, because another thread may have finished the
    // sealing in between; if sealStored fails it stays up for the next write.
    if (!m_unsealed || !m_engine)
        return;
    std::lock_guard lock(m_dbLock);
    if (m_unsealed && PasswordSeal::sealStored(*m_engine))
        m_unsealed = false;
}

void CentralServer::watchPasswords(const void *owner, std::function<void(qint64 account)> changed)
{
    std::lock_guard lock(m_watchLock);
    // One callback per owner: watching again under the same owner replaces the earlier callback,
    // so repeated starts do not pile them up.
    m_passwordWatchers[owner] = std::move(changed);
}

void CentralServer::unwatchPasswords(const void *owner)
{
    std::lock_guard lock(m_watchLock);
    // tellPasswordWatchers holds this lock through all its callbacks. Once this returns, the
    // owner's callback is not running on another thread and will not be called again, so what it
    // uses may be destroyed.
    m_passwordWatchers.erase(owner);
}

void CentralServer::tellPasswordWatchers(const QList<qint64> &accounts)
{
    if (accounts.isEmpty())
        return;
    std::lock_guard lock(m_watchLock);
    // The map is walked while the callbacks run, so a callback must not add or remove watchers.
    for (const auto &[owner, changed] : m_passwordWatchers)
        for (qint64 account : accounts)
            changed(account);
}

bool CentralServer::keepsPassword(qint64 id, const QString &then)
{
    // Compares a stored password value remembered from an earlier read with the one the account
    // has now; an account that is gone counts as not having kept it.
    const std::optional<Account> now = account(id);
    return now && samePassword(then, now->mm);
}

bool CentralServer::samePassword(const QString &then, const QString &now) const
{
    // Letter case is ignored because the same hex digest can be written either way. Apart from a
    // plain digest that was sealed since, which is handled below, any difference counts as a new
    // password.
    if (then.compare(now, Qt::CaseInsensitive) == 0)
        return true;
    // the digest held in the clear then, sealed since
    return PasswordSeal::isPlain(then) && PasswordSeal::isSealed(now) &&
           PasswordSeal::matches(m_passwordKey, now, then);
}

// Empty when there is no row and also when the statement fails, so a caller that must tell the two
// apart cannot use this.
QVariantList CentralServer::firstRow(const QString &sql, const QVariantList &args)
{
    QVariantList row;
    withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult r = e.execKept(sql, args);
        if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
            row = r.sets.first().rows.first();
    });
    return row;
}

std::optional<CentralServer::Account> CentralServer::account(qint64 id)
{
    std::lock_guard lock(m_dbLock);
    const tsql::ExecResult r = m_engine->execNative(
        QStringLiteral("SELECT ID, MM, LinkQbID, BDZTAndZYID, NC, QbZYID FROM ZkUsers WHERE ID=?1"), {id});
    if (!r.ok || r.sets.isEmpty() || r.sets.first().rows.isEmpty())
        return std::nullopt;
    const QVariantList row = r.sets.first().rows.first();
    Account a;
    a.id = row.value(0).toLongLong();
    a.mm = row.value(1).toString();
    a.shopId = row.value(2).toInt();
    // The staff id comes from the pair of account set 1: "1=20,2=7" gives 20, and an account
    // without such a pair gets 0. boundStaffId is read from its own column, so genuinelyBound can
    // compare the two.
    a.staffId = staffOf(row.value(3).toString(), 1);
    a.name = row.value(4).toString();
    a.boundStaffId = row.value(5).toInt();
    return a;
}

// True for the shop's own MUID account, or for a linked account whose two staff ids agree and
// whose id no other account linked to that shop claims. If two accounts of one shop both hold
// "1=20", neither passes, because nothing here shows which of them is the real one. A failed query
// counts as not bound.
bool CentralServer::genuinelyBound(const Account &a)
{
    if (a.shopId <= 0)
        return false;
    const std::optional<ShopInfo> s = shop(a.shopId);
    if (!s)
        return false;
    if (s->muid == a.id)
        return true;
    if (a.staffId <= 0 || a.boundStaffId != a.staffId)
        return false;
    // Taken only now because shop above takes m_dbLock for itself.
    std::lock_guard lock(m_dbLock);
    const tsql::ExecResult r = m_engine->execNative(
        QStringLiteral("SELECT BDZTAndZYID FROM ZkUsers WHERE LinkQbID=?1 AND ID<>?2"), {qint64(a.shopId), a.id});
    if (!r.ok || r.sets.isEmpty())
        return false;
    for (const QVariantList &row : r.sets.first().rows)
        if (staffOf(row.value(0).toString(), 1) == a.staffId)
            return false;
    return true;
}

std::optional<CentralServer::ShopInfo> CentralServer::shop(int shopId)
{
    std::lock_guard lock(m_dbLock);
    const tsql::ExecResult r = m_engine->execNative(
        QStringLiteral("SELECT QbID, ZTName, PubIP, Port, MUID, SXDT FROM ZkQbServer WHERE QbID=?1"), {qint64(shopId)});
    if (!r.ok || r.sets.isEmpty() || r.sets.first().rows.isEmpty())
        return std::nullopt;
    const QVariantList row = r.sets.first().rows.first();
    ShopInfo s;
    s.shopId = row.value(0).toInt();
    s.ztName = row.value(1).toString();
    s.pubIp = row.value(2).toString();
    s.port = row.value(3).toInt();
    s.muid = row.value(4).toLongLong();
    // The password comes from memory, where setShopSecret puts it; until that has been called for
    // the shop it is empty.
    const auto secret = m_shopSecrets.find(s.shopId);
    s.pubPassword = secret == m_shopSecrets.end() ? QString() : secret->second;
    const QDateTime reported = QDateTime::fromString(row.value(5).toString(), Qt::ISODate);
    // Whole minutes: 150 seconds give 2. setShopAddress writes the time in UTC with its zone mark,
    // so the difference does not depend on the machine's time zone. A missing or unreadable time
    // becomes 9999, which reads as a report long ago.
    s.minutesSinceReport = reported.isValid() ? int(reported.secsTo(QDateTime::currentDateTimeUtc()) / 60) : 9999;
    return s;
}

void CentralServer::setShopSecret(int shopId, const QString &secret)
{
    std::lock_guard lock(m_dbLock);
    m_shopSecrets[shopId] = secret;
}

bool CentralServer::digestMatches(const Account &a, const QString &digest)
{
    return proven(a, PasswordSeal::matches(m_passwordKey, a.mm, digest));
}

bool CentralServer::crcMatches(const Account &a, quint32 crc)
{
    return proven(a, PasswordSeal::crcMatches(m_passwordKey, a.mm, crc));
}

bool CentralServer::proven(const Account &a, bool matched)
{
    // A digest still in the clear that logged its account in is sealed now, when there is room.
    if (matched && PasswordSeal::isPlain(a.mm)) {
        // The flag may be down although this account's digest is plain, for instance one stored
        // after the last pass, so it is raised again before sealPending looks at it. The outcome
        // of the login does not depend on the sealing.
        m_unsealed = true;
        sealPending();
    }
    return matched;
}

void CentralServer::setShopAddress(int shopId, const QString &ip, int port)
{
    std::lock_guard lock(m_dbLock);
    // Not checked: a start on a full disk goes on with the address the shop had.
    m_engine->execNative(QStringLiteral("UPDATE ZkQbServer SET PubIP=?1, Port=?2, SXDT=?3 WHERE QbID=?4"),
                         {ip, qint64(port), QDateTime::currentDateTimeUtc().toString(Qt::ISODate), qint64(shopId)});
}

// Moves a staff member's link from one account to another under one transaction and one hold of
// m_dbLock. An id of 0 or less skips its half, so account 0 only unbinds oldAccount. An oldAccount
// that no longer exists is passed over, while a missing new account makes the call fail.
bool CentralServer::bindStaff(int shopId, int zth, int staffId, qint64 account, qint64 oldAccount, QString *why)
{
    std::lock_guard lock(m_dbLock);
    auto fail = [why](const QString &t) {
        if (why)
            *why = t;
        return false;
    };
    auto pairsOf = [this](qint64 id, bool *found) {
        const tsql::ExecResult r =
            m_engine->execNative(QStringLiteral("SELECT BDZTAndZYID FROM ZkUsers WHERE ID=?1"), {id});
        *found = r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty();
        return *found ? r.sets.first().rows.first().value(0).toString() : QString();
    };
    TxGuard tx(*m_engine);
    bool found = false;
    if (oldAccount > 0) {
        const QString pairs = pairsOf(oldAccount, &found);
        // An UPDATE reads the row's old values on all its right-hand sides, so the QbZYID case
        // still sees the LinkQbID from before this statement clears it. The shop's MUID account
        // keeps its link and loses only the staff pair.
        if (found)
            tx.exec(QStringLiteral("UPDATE ZkUsers SET BDZTAndZYID=?1, LinkQbID=CASE WHEN ID=(SELECT "
                                   "MUID FROM ZkQbServer WHERE QbID=?3) THEN LinkQbID ELSE 0 END, "
                                   "QbZYID=CASE WHEN LinkQbID=?3 THEN 0 ELSE QbZYID END WHERE ID=?2"),
                    {withPair(pairs, zth, 0), oldAccount, qint64(shopId)});
    }
    if (account > 0) {
        // Read after the first update and on the same connection, so if both ids are the same
        // account the pairs already lack the removed one and the new pair is added to that.
        const QString pairs = pairsOf(account, &found);
        if (!found)
            return fail(QStringLiteral("Miravo帐号不存在"));
        tx.exec(QStringLiteral("UPDATE ZkUsers SET BDZTAndZYID=?1, LinkQbID=?2, QbZYID=?4 WHERE ID=?3"),
                {withPair(pairs, zth, staffId), qint64(shopId), account, qint64(staffId)});
    }
    // fail runs only when the commit does not succeed, so why is left as it was on success.
    return tx.commit() || fail(tx.error());
}

void CentralServer::handle(const httplib::Request &req, httplib::Response &res)
{
    const QString page = pageOf(req.path);
    if (page == QLatin1String("sqlform.aspx"))
        return handleSqlForm(req, res);
    if (page == QLatin1String("clentform.aspx")) {
        handleClentForm(req, res);
        ClentAfter after;
        {
            // The hook is copied under the lock and called after it is released, so it may take
            // its time or set another hook without blocking requests that are being traced.
            std::lock_guard lock(m_traceLock);
            after = m_after;
        }
        if (after)
            after(param(req, "LX"), req, res);
        return;
    }
    if (page == QLatin1String("userlogin.aspx"))
        return handleUserLogin(req, res);
    if (page == QLatin1String("default.aspx"))
        return handleDefault(req, res);
    if (page == QLatin1String("onegetmsgpic.aspx"))
        return MsgPics::get(*this, sessionAccount(req), req, res);
    if (CentralAdmin::handlesPage(page))
        return CentralAdmin::handlePage(*this, req, res, page);
    if (page.isEmpty())
        return sendText(res, 200, QStringLiteral("OK"));
    // serveFile leaves res untouched when it returns false, so the request can still fall through
    // to the 404 below.
    if (req.method == "GET" && serveFile(req, res))
        return;
    sendText(res, 404, QStringLiteral("错误:页面不存在"));
}

bool CentralServer::serveFile(const httplib::Request &req, httplib::Response &res)
{
    // A file below the download folder (the client's updates); nothing outside it.
    if (m_options.filesDir.isEmpty())
        return false;
    QString path = QString::fromStdString(req.path);
    const qsizetype scheme = path.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        path = path.mid(path.indexOf(u'/', scheme + 3));
    const QString rel = QDir::cleanPath(path.mid(1));
    const QString root = QDir(m_options.filesDir).canonicalPath();
    const QFileInfo fi(QDir(root).filePath(rel));
    // cleanPath has folded inner steps, so "a/../b" is now "b" and a path that climbs out begins
    // with "..". canonicalFilePath then resolves links and is empty for a missing file. The slash
    // after root matters: without it, a link from "/srv/files" into "/srv/files2" would pass the
    // prefix test.
    if (root.isEmpty() || rel.isEmpty() || rel.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(rel) ||
        !fi.canonicalFilePath().startsWith(root + u'/') || !fi.isFile())
        return false;
    QFile f(fi.canonicalFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    res.status = 200;
    res.set_content(std::string(bytes.constData(), size_t(bytes.size())), "application/octet-stream");
    return true;
}

void CentralServer::handleSqlForm(const httplib::Request &req, httplib::Response &res)
{
    const QString lx = param(req, "LX");
    // Only with a web session, and only the statements the clients send (see centralauth.cpp).
    const qint64 account = sessionAccount(req);
    // On false the callers below return without sending anything, so the refusal has to be in res
    // by then. Each branch that runs a client's own SQL text must ask this before run.
    auto allowed = [&](const QString &sql) {
        return MessengerWords::clientSqlAllowed(*this, account, QStringLiteral("SQLForm.aspx?LX=") + lx, sql, res);
    };
    auto run = [this, account](const QString &sql) { return runClientSql(sql, account); };
    auto sqlFailed = [&res](const tsql::ExecResult &r) { sendText(res, 500, QStringLiteral("错误:") + r.error); };

    // These three words share one body format: 1 and 2 carry a statement under SQL, while 7
    // carries a file name under FN and runs no SQL.
    if (lx == QLatin1String("1") || lx == QLatin1String("2") || lx == QLatin1String("7")) {
        QString text;
        if (!unseal(req, res, text))
            return;
        TQORNode node;
        node.SetText(text);
        QString value;
        try {
            // Decoding happens while the value is read, so a damaged body shows up here as an
            // exception and is answered as a malformed request.
            value = node.GetValue(lx == QLatin1String("7") ? QStringLiteral("FN") : QStringLiteral("SQL"));
        } catch (const NodeDecodeError &) {
            return sendText(res, 400, QStringLiteral("错误:请求格式错误"));
        }
        if (lx == QLatin1String("7")) {
            // The digest of a file below the download folder; 32 zeros when it is not there.
            QString md5(32, u'0');
            if (!m_options.filesDir.isEmpty() && !value.isEmpty()) {
                const QString root = QDir(m_options.filesDir).canonicalPath();
                // Backslashes become slashes first, so that cleanPath sees the folders on any
                // platform: "sub\a.exe" is looked up as "sub/a.exe". The path then has to pass the
                // same tests as in serveFile.
                const QString rel = QDir::cleanPath(QString(value).replace(u'\\', u'/'));
                const QFileInfo fi(QDir(root).filePath(rel));
                if (!root.isEmpty() && !rel.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(rel) &&
                    fi.canonicalFilePath().startsWith(root + u'/') && fi.isFile())
                    md5 = Md5HexFile(fi.canonicalFilePath());
            }
            return send(res, 200, sealedGbk(md5));
        }
        if (value.trimmed().isEmpty())
            return sendText(res, 400, QStringLiteral("错误:缺少SQL"));
        if (!allowed(value))
            return;
        const tsql::ExecResult r = run(value);
        if (!r.ok)
            return sqlFailed(r);
        return send(res, 200, sealedGbk(RecordReply::recXml(firstSet(r), 0, lx == QLatin1String("2") ? 1 : -1)));
    }
    if (lx == QLatin1String("0")) {
        QString text;
        if (!unseal(req, res, text))
            return;
        QMap<QString, QString> fields;
        if (!recFields(text, fields))
            return sendText(res, 400, QStringLiteral("错误:XML格式错误"));
        const QString sql = fields.value(QStringLiteral("SQL"));
        if (sql.trimmed().isEmpty())
            return sendText(res, 400, QStringLiteral("错误:缺少SQL"));
        if (!allowed(sql))
            return;
        const tsql::ExecResult r = run(sql);
        // This word only reports success: rows the statement may have produced are not sent, and
        // an empty sealed text means it ran.
        return r.ok ? send(res, 200, sealedGbk(QString())) : sqlFailed(r);
    }
    if (lx.compare(QLatin1String("GetAnyRecList"), Qt::CaseInsensitive) == 0) {
        QString sql;
        // Here the unsealed body is the statement itself, without a node or record around it.
        if (!unseal(req, res, sql) || !allowed(sql))
            return;
        const tsql::ExecResult r = run(sql);
        return r.ok ? send(res, 200, sealedGbk(RecordReply::recListText(firstSet(r)))) : sqlFailed(r);
    }
    if (lx.compare(QLatin1String("GetQbMsg"), Qt::CaseInsensitive) == 0) {
        QString text;
        if (!unseal(req, res, text))
            return;
        QMap<QString, QString> fields;
        if (!recFields(text, fields))
            return sendText(res, 400, QStringLiteral("错误:XML格式错误"));
        // The query is fixed and only CKID comes from the client, as a bound number, so it runs on
        // the service's connection without asking allowed. A missing or unreadable CKID becomes 0
        // and gets just the notices meant for everyone.
        std::lock_guard lock(m_dbLock);
        const tsql::ExecResult r = m_engine->execNative(
            QStringLiteral("SELECT Msg, MSGDJ, Link, LX FROM ZkQbMsg WHERE CKID=0 OR CKID=?1 ORDER BY ID"),
            {fields.value(QStringLiteral("CKID")).toLongLong()});
        return r.ok ? send(res, 200, sealedGbk(RecordReply::recXml(firstSet(r)))) : sqlFailed(r);
    }
    if (CentralAdmin::handlesWord(lx))
        return CentralAdmin::handleWord(*this, req, res, lx);
    if (lx.compare(QLatin1String("GetOneFieldValue"), Qt::CaseInsensitive) == 0) {
        QString text;
        if (!unseal(req, res, text))
            return;
        return MessengerWords::fieldValue(*this, req, res, account);
    }
    if (lx.compare(QLatin1String("SendSMS"), Qt::CaseInsensitive) == 0)
        return CentralSms::handle(*this, req, res);
    if (lx.compare(QLatin1String(ReversalGrant::kWord), Qt::CaseInsensitive) == 0)
        return ReversalWord::handle(*this, req, res, account);
    sendText(res, 400, QStringLiteral("错误:未知的请求类型LX=%1").arg(lx));
}

QStringList CentralServer::clentTrace()
{
    std::lock_guard lock(m_traceLock);
    return m_trace;
}

void CentralServer::clearClentTrace()
{
    std::lock_guard lock(m_traceLock);
    m_trace.clear();
    // The character count has to go to zero with the list, because the trimming in handleClentForm
    // relies on it being the sum of the lines kept.
    m_traceChars = 0;
}

void CentralServer::setClentOverride(ClentOverride f)
{
    std::lock_guard lock(m_traceLock);
    m_override = std::move(f);
}

void CentralServer::setClentAfter(ClentAfter f)
{
    std::lock_guard lock(m_traceLock);
    m_after = std::move(f);
}

void CentralServer::handleClentForm(const httplib::Request &req, httplib::Response &res)
{
    const QString lx = param(req, "LX");
    ClentOverride over;
    {
        std::lock_guard lock(m_traceLock);
        if (m_options.trace) {
            // File parts are kept by their size only, and the oldest lines go once the trace is full.
            const bool bulky = req.body.size() > 1024 * 1024;
            m_trace << lx + u' ' + QString::fromStdString(req.method) + u' ' +
                           (bulky ? QStringLiteral("<%1 bytes>").arg(req.body.size())
                                  : Gbk::decode(QByteArray(req.body.data(), qsizetype(req.body.size()))));
            m_traceChars += m_trace.last().size();
            // Drops whole lines from the front until the rest fits: with a limit of 100, lines of
            // 60 and 50 characters leave only the second. A single line longer than the limit
            // removes itself as well, so the trace can end up empty.
            while (m_traceChars > m_options.traceChars && !m_trace.isEmpty())
                m_traceChars -= m_trace.takeFirst().size();
        }
        over = m_override;
    }
    // An override that returns true has answered the request, and nothing below runs; false lets
    // the normal handling go on.
    if (over && over(lx, req, res))
        return;
    if (lx.compare(QLatin1String("UserCheck"), Qt::CaseInsensitive) == 0) {
        QString text;
        if (!unseal(req, res, text))
            return;
        QMap<QString, QString> fields;
        if (!recFields(text, fields))
            return sendText(res, 400, QStringLiteral("错误:XML格式错误"));
        bool numeric = false;
        // A name that is not a number becomes id 0, which checkPassword does not look up, so it
        // gets the same kind of answer as a wrong password.
        const qint64 id = fields.value(QStringLiteral("UserName")).trimmed().toLongLong(&numeric);
        std::optional<Account> a;
        // The password arrives as text and is hashed here over its GBK bytes; hashing UTF-8
        // instead would give another digest for a password with Chinese characters.
        switch (checkPassword(numeric ? id : 0, MD5Hex(Gbk::encode(fields.value(QStringLiteral("Password")))),
                              QString::fromStdString(req.remote_addr), &a)) {
        case LoginRules::Locked:
            return sendText(res, 200, QStringLiteral("错误:") + lockedText());
        case LoginRules::BadPassword:
            return sendText(res, 200, QStringLiteral("错误:帐号或密码错误"));
        case LoginRules::Accepted:
            break;
        }
        const QString session = QUuid::createUuid().toString(QUuid::Id128);
        {
            const QDateTime now = Clock::now();
            std::lock_guard lock(m_sessionLock);
            sweepWebSessions(now);
            // The session remembers the stored password as it was read before the check. That may
            // be a plain digest which this very login has just sealed, and samePassword accepts
            // this pair, so the new session is not ended by it.
            m_sessions[session] = WebSession{a->id, a->mm, now};
        }
        res.set_header("Set-Cookie",
                       QStringLiteral("%1=%2; path=/; HttpOnly").arg(QLatin1String(kCookie), session).toStdString());
        return send(res, 200, sealedGbk(QStringLiteral("1")));
    }
    if (lx.compare(QLatin1String("Authenticated"), Qt::CaseInsensitive) == 0) {
        // Asking counts as use: sessionAccount moves the session's last use forward, so a client
        // that keeps asking keeps its session from running out.
        const bool alive = sessionAccount(req) > 0;
        return sendText(res, 200, alive ? QStringLiteral("没有过期") : QStringLiteral("已经过期"), true);
    }
    MessengerWords::handle(*this, sessionAccount(req), req, res, lx);
}

LoginRules::Verdict CentralServer::checkPassword(qint64 id, const std::function<bool(const Account &a)> &matches,
                                                 const QString &peer, std::optional<Account> *found)
{
    std::optional<Account> a = id > 0 ? account(id) : std::nullopt;
    // judge is told of every attempt, also for an account that does not exist, together with the
    // sender's address. matches is called only when there is an account to give it.
    const LoginRules::Verdict v = m_userCheckRules.judge(id, a.has_value(), a && matches(*a), peer);
    // The account is handed out only when accepted, so callers may dereference found after that
    // verdict and no other.
    if (found)
        *found = v == LoginRules::Accepted ? std::move(a) : std::nullopt;
    return v;
}

LoginRules::Verdict CentralServer::checkPassword(qint64 id, const QString &digest, const QString &peer,
                                                 std::optional<Account> *found)
{
    return checkPassword(
        id, [&](const Account &a) { return digestMatches(a, digest); }, peer, found);
}

QString CentralServer::lockedText()
{
    return QStringLiteral("密码错误次数过多,帐号暂时锁定,请稍后再试");
}

void CentralServer::forgetWebSessions()
{
    // Web sessions live in memory only: a restarted service knows none of them.
    std::lock_guard lock(m_sessionLock);
    m_sessions.clear();
}

size_t CentralServer::webSessionCount()
{
    std::lock_guard lock(m_sessionLock);
    return m_sessions.size();
}

void CentralServer::sweepWebSessions(const QDateTime &now)
{
    // The caller must hold m_sessionLock. After a sweep at 12:00:00 a call at 12:00:30 does
    // nothing. The last condition is for a clock set back: at 11:00 the difference is negative and
    // would hold off sweeping for over an hour, so such a call sweeps at once and counts from the
    // new time.
    if (m_lastSweep.isValid() && m_lastSweep.secsTo(now) < CentralAuthWords::SessionSweepSeconds && m_lastSweep <= now)
        return;
    m_lastSweep = now;
    std::erase_if(m_sessions, [&now](const auto &item) {
        return item.second.lastUse.secsTo(now) >= CentralAuthWords::SessionIdleSeconds;
    });
}

// Returns 0 when the request has no live session, which callers treat as nobody logged in. The
// work is split in three: find the session under its lock, read the account from the database
// without that lock, then lock again to confirm or end the session.
qint64 CentralServer::sessionAccount(const httplib::Request &req)
{
    const QString cookies = QString::fromStdString(req.get_header_value("Cookie"));
    QString key;
    WebSession found;
    const QDateTime now = Clock::now();
    {
        std::lock_guard lock(m_sessionLock);
        sweepWebSessions(now);
        for (const QString &c : cookies.split(u';', Qt::SkipEmptyParts)) {
            if (c.section(u'=', 0, 0).trimmed() != QLatin1String(kCookie))
                continue;
            const auto it = m_sessions.find(c.section(u'=', 1).trimmed());
            if (it == m_sessions.end())
                continue;
            // Sweeps are up to a minute apart, so a session can have run out and still be in the
            // map. The loop then goes on, since a request may carry the cookie name more than
            // once.
            if (it->second.lastUse.secsTo(now) >= CentralAuthWords::SessionIdleSeconds) {
                m_sessions.erase(it);
                continue;
            }
            key = it->first;
            found = it->second;
            break;
        }
    }
    if (key.isEmpty())
        return 0;
    // A session ends with the password it was opened with.
    const std::optional<Account> a = account(found.account);
    std::lock_guard lock(m_sessionLock);
    // The session is looked up again because the lock was free during the database read: another
    // request may have erased it, which would leave the earlier iterator dangling.
    const auto it = m_sessions.find(key);
    if (it == m_sessions.end())
        return 0;
    if (!a || !samePassword(found.mm, a->mm)) {
        m_sessions.erase(it);
        return 0;
    }
    // Idle time counts from the latest accepted request, not from the login, so a session in
    // steady use does not run out.
    it->second.lastUse = now;
    return found.account;
}

void CentralServer::handleUserLogin(const httplib::Request &req, httplib::Response &res)
{
    if (param(req, "FS").compare(QLatin1String("GETIP"), Qt::CaseInsensitive) != 0)
        return sendText(res, 400, QStringLiteral("错误:未知的请求"));
    std::optional<Account> a;
    // Unlike UserCheck, MM is already the digest and is compared as it came; an ID that is not a
    // number becomes 0 and is answered like a wrong password.
    switch (
        checkPassword(param(req, "ID").toLongLong(), param(req, "MM"), QString::fromStdString(req.remote_addr), &a)) {
    case LoginRules::Locked:
        return sendText(res, 200, QStringLiteral("ERR,") + lockedText());
    case LoginRules::BadPassword:
        return sendText(res, 200, QStringLiteral("ERR,帐号或密码错误"));
    case LoginRules::Accepted:
        break;
    }
    const std::optional<ShopInfo> s = shop(a->shopId);
    if (!s)
        return sendText(res, 200, QStringLiteral("ERR,还未绑定到指定的Quelbo"));
    sendText(res, 200, QStringLiteral("OK,") + s->pubIp);
}

void CentralServer::handleDefault(const httplib::Request &req, httplib::Response &res)
{
    if (param(req, "FS").compare(QLatin1String("CheckQbServerAccount"), Qt::CaseInsensitive) != 0)
        return sendText(res, 400, QStringLiteral("错误:未知的请求"), true);
    const qint64 id = param(req, "ServerLogoID").toLongLong();
    const QString mm = param(req, "ServerLogoMM");
    const QString machine = param(req, "ServiceBSMac");
    const bool force = param(req, "CheckLX").compare(QLatin1String("QZBande"), Qt::CaseInsensitive) == 0;
    // A locked account answers the lock's text, which the client reads as 0 as well.
    switch (checkPassword(id, mm, QString::fromStdString(req.remote_addr))) {
    case LoginRules::Locked:
        return sendText(res, 200, lockedText(), true);
    case LoginRules::BadPassword:
        return sendText(res, 200, QStringLiteral("0"), true);
    case LoginRules::Accepted:
        break;
    }
    // Locked only after checkPassword, which takes m_dbLock itself to read the account. It is then
    // held to the end, so no other request can change the machine binding between the read and the
    // update.
    std::lock_guard lock(m_dbLock);
    const tsql::ExecResult r = m_engine->execNative(
        QStringLiteral("SELECT QbID, ServiceBSMac FROM ZkQbServer WHERE MUID=?1 ORDER BY QbID"), {id});
    if (!r.ok || r.sets.isEmpty() || r.sets.first().rows.isEmpty())
        return sendText(res, 200, QStringLiteral("0"), true);
    // When the account owns several shops, the one with the lowest QbID is used.
    const QVariantList row = r.sets.first().rows.first();
    const QString bound = row.value(1).toString();
    // A shop with no machine yet takes the first that asks. One bound to "A" answers -1 to "B",
    // unless CheckLX is QZBande, which moves the binding to "B".
    if (!bound.isEmpty() && bound != machine && !force)
        return sendText(res, 200, QStringLiteral("-1"), true);
    // The answer with the shop's number goes out only after the binding is stored; a failed write
    // is answered with 0, like a wrong password.
    if (!m_engine
             ->execNative(QStringLiteral("UPDATE ZkQbServer SET ServiceBSMac=?1 WHERE QbID=?2"),
                          {machine, row.value(0)})
             .ok)
        return sendText(res, 200, QStringLiteral("0"), true);
    sendText(res, 200, QStringLiteral("正确,%1").arg(row.value(0).toInt()), true);
}
