#include "shopserver.h"

#include "clock.h"
#include "doclimits.h"
#include "gbk.h"
#include "privatefiles.h"
#include "qornode.h"
#include "recordreply.h"
#include "reversalgrant.h"
#include "schemautil.h"
#include "shop/clientrules.h"
#include "shop/docpost.h"
#include "shop/ledgerrules.h"
#include "shop/reportprocs.h"
#include "shop/shopadmin.h"
#include "shop/shoprows.h"
#include "shop/shopschema.h"
#include "shop/stockcost.h"
#include "shop/stockreport.h"
#include "shop/stocktake.h"
#include "sqlquote.h"
#include "statementbudget.h"
#include "tsqlengine.h"

#include <QDate>
#include <QDebug>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <httplib.h>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <sqlite3.h>

using namespace StandinHttp;

// What a client's batch may do on a connection; the stand-in's own work is not watched.
struct ShopGuard {
    bool client = false;
    // Whether the client may change staff levels, rights and (with schema) the schema: asked only
    // where a batch does such a thing (a bill's post never does), none for a reading connection.
    std::function<bool()> administrator;
    bool administers() const { return administrator && administrator(); }
    // The caller's rights (number, sub-right mask; number 0: the level holding every right).
    std::function<bool(int, quint8)> right;
    bool has(int number, quint8 mask) const
    {
        if (!client)
            return true;
        // asked once a batch for each right: a right's answer costs two reads
        const int key = (number << 8) | mask;
        const auto it = asked.find(key);
        if (it != asked.end())
            return it->second;
        const bool yes = right && right(number, mask);
        asked.emplace(key, yes);
        return yes;
    }
    mutable std::map<int, bool> asked;
    // the tables and columns there were before a schema upgrade's batch ("table" and "table.column",
    // lower case): what else it writes it added itself
    std::set<QString> before;
    ClientRules::Caller caller;
    ShopGuard()
    {
        caller.has = [this](int number, quint8 mask) { return has(number, mask); };
        caller.added = [this](const char *table, const char *column) {
            const QString t = QString::fromUtf8(table).toLower();
            if (!before.count(t))
                return true;
            return column && !before.count(t + u'.' + QString::fromUtf8(column).toLower());
        };
    }
    ShopGuard(const ShopGuard &) = delete;
    ShopGuard &operator=(const ShopGuard &) = delete;
    int staff = 0;                        // the caller's staff id, from its session
    QString grant;                        // a supervisor's reversal grant the request carried, unspent
    bool schema = false;                  // the request is the schema upgrade of the client
    bool readOnly = false;                // a reading connection: writes of the database file are refused
    bool catalogue = false;               // the statement compiled is a schema change
    bool wrote = false;                   // a write was refused on a reading connection
    QString refusal;                      // why the batch was refused
    const tsql::Engine *engine = nullptr; // the connection it watches
    int clientNative = 0;                 // the client's text runs as the stand-in's own SQL (rows, pages)
    // A statement compiled now is the client's text (or one of its triggers), not the stand-in's
    // own work: the procedures a batch calls and the settling after it are the server's.
    bool clientText() const { return client && (clientNative > 0 || (engine && engine->runningBatchText())); }
};

namespace {

const QChar kSep(31);
// frames of the log past which it is copied into the database. A post rewrites the same few
// dozen pages (the ends of its item's indexes): a longer log copies each of them once for more
// posts, and syncs the database less often beside the posts' own syncs of the log (48 MiB, within
// the engine's limit of the log's size).
constexpr int kCheckpointFrames = 12000;
// how long new reads wait for the reads under way before the log is left to grow a while more
constexpr std::chrono::milliseconds kRestartWait(50);

const tsql::ResultSet *firstSet(const tsql::ExecResult &r)
{
    return r.sets.isEmpty() ? nullptr : &r.sets.first();
}

const QString kBusyText = busyText();
const QString kSchemaText = QStringLiteral("错误:只有管理员可以修改数据库结构");
const QString kLevelText = QStringLiteral("错误:只有管理员可以修改职员级别和权限");
const QString kRefusedText = QStringLiteral("错误:不允许的数据库操作");
const QString kNoSaveText = QStringLiteral("错误:您未获得保存权限");
constexpr quint8 kSaveMask = 0x80;
constexpr int kOpeningRight = 47;
constexpr int kStockTakeRight = 21;
const QString kLastAdminText = QStringLiteral("错误:必须保留至少一名在职的管理员");

bool isSchemaChange(int action)
{
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ALTER_TABLE:
        return true;
    default:
        return false;
    }
}

bool isTempSchemaChange(int action)
{
    return action == SQLITE_CREATE_TEMP_TABLE || action == SQLITE_CREATE_TEMP_INDEX ||
           action == SQLITE_DROP_TEMP_TABLE || action == SQLITE_DROP_TEMP_INDEX;
}

bool catalogueTable(const char *table)
{
    return table && (qstricmp(table, "sqlite_master") == 0 || qstricmp(table, "sqlite_temp_master") == 0);
}

// Asked by SQLite while it compiles a statement. The engine keeps no schema change compiled, so
// each one a client's batch makes is asked here; writes of levels and rights are the triggers' part.
int authorize(void *data, int action, const char *a, const char *b, const char *db, const char *inside)
{
    auto *g = static_cast<ShopGuard *>(data);
    if (!g->client)
        return SQLITE_OK;
    auto refuse = [g](const QString &why) {
        if (g->refusal.isEmpty())
            g->refusal = why;
        return SQLITE_DENY;
    };
    // what the server's own triggers and views do is theirs (a client creates none)
    // A schema change's own writes and reads of the catalogue follow it within its statement; a
    // SELECT begins another statement's reads.
    if (action == SQLITE_SELECT)
        g->catalogue = false;
    else if (isSchemaChange(action) || isTempSchemaChange(action) ||
             ((action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE) && a &&
              (qstricmp(a, "sqlite_master") == 0 || qstricmp(a, "sqlite_temp_master") == 0)))
        // (SQLite lets no statement write its catalogue but a schema change)
        g->catalogue = true;
    const bool ofChange = g->catalogue && catalogueTable(a);
    if (!inside && !ofChange && g->clientText()) {
        g->caller.upgrade = g->schema && g->administers();
        // the batch's own temporary tables are its own, with their sequences
        const bool own = db && qstrcmp(db, "temp") == 0 && action != SQLITE_READ && a &&
                         qstrnicmp(a, "standin_", 8) != 0 &&
                         (qstrnicmp(a, "sqlite_", 7) != 0 || qstricmp(a, "sqlite_sequence") == 0);
        const QString why = own ? QString() : ClientRules::refusal(action, a, b, g->caller);
        if (!why.isEmpty())
            return refuse(why);
    }
    const bool temp = db && qstrcmp(db, "temp") == 0;
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return refuse(kRefusedText);
    case SQLITE_PRAGMA: {
        // the engine reads the schema (its version, tables and columns) to translate a batch
        static const char *const reads[] = {"table_info",  "table_xinfo",      "index_list",   "index_info",
                                            "index_xinfo", "foreign_key_list", "function_list"};
        if (a && (qstricmp(a, "schema_version") == 0 || qstricmp(a, "data_version") == 0) && !b)
            return SQLITE_OK;
        for (const char *r : reads)
            if (a && qstricmp(a, r) == 0)
                return SQLITE_OK;
        return refuse(kRefusedText);
    }
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (g->readOnly && !temp && !(a && qstrnicmp(a, "sqlite_temp", 11) == 0)) {
            g->wrote = true;
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    default:
        break;
    }
    if (isSchemaChange(action) && !temp) {
        if (g->readOnly) {
            g->wrote = true;
            return SQLITE_DENY;
        }
        if (!(g->schema && g->administers()))
            return refuse(kSchemaText);
        // the upgrade adds tables and columns: one that stands stays
        if (action == SQLITE_DROP_TABLE && a && g->before.count(QString::fromUtf8(a).toLower()))
            return refuse(kRefusedText);
    }
    return SQLITE_OK;
}

// What the answers of authorize depend on; a schema batch's also on who asks, which is left out.
quint64 guardPolicy(void *data)
{
    const auto *g = static_cast<const ShopGuard *>(data);
    // a client's text is answered by the caller's rights as they are now
    if (g->client && (g->schema || g->clientText()))
        return 0;
    return 1 | (g->client ? 2 : 0) | (g->readOnly ? 4 : 0) | (g->clientText() ? 8 : 0);
}

void mayAdminister(sqlite3_context *ctx, int, sqlite3_value **)
{
    const auto *g = static_cast<const ShopGuard *>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, !g->client || g->administers());
}

void clientTextRuns(sqlite3_context *ctx, int, sqlite3_value **)
{
    const auto *g = static_cast<const ShopGuard *>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, g->clientText());
}

// The staff member whose client's text runs.
void clientStaff(sqlite3_context *ctx, int, sqlite3_value **)
{
    const auto *g = static_cast<const ShopGuard *>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, g->staff);
}

// Whether the reversal of a document (number, the reverser it names) is authorised.
void reverserMay(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *server = static_cast<ShopServer *>(sqlite3_user_data(ctx));
    const auto *doc = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const auto *name = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    sqlite3_result_int(ctx, doc && name && server->reversalAuthorised(QString::fromUtf8(doc), QString::fromUtf8(name)));
}

// Whether the caller of a client's text holds a right (number, sub-right mask).
void clientMay(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *g = static_cast<const ShopGuard *>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, g->has(sqlite3_value_int(argv[0]), quint8(sqlite3_value_int(argv[1]))));
}

// A statement the engine would answer as done without doing it (dropping a procedure, function
// or trigger whose work the stand-in does itself): a client is told so in the server's words.
QString noOpRefusal(const ShopGuard &g)
{
    if (!g.clientText())
        return {};
    return (g.schema && g.administers() ? kRefusedText : kSchemaText).mid(3);
}

// The client's SQL run as the stand-in's own (saved rows, a listing's page) is watched as its text.
class ClientNative
{
public:
    explicit ClientNative(ShopGuard &g) : m_g(g) { ++m_g.clientNative; }
    ~ClientNative() { --m_g.clientNative; }
    ClientNative(const ClientNative &) = delete;
    ClientNative &operator=(const ClientNative &) = delete;

private:
    ShopGuard &m_g;
};

// A client's batch as a whole: what it reversed it reversed whole, and a card holder's balance it
// lowered stays at or above zero.
QString batchCheck(tsql::Engine &engine)
{
    const tsql::ExecResult part = engine.execKept(LedgerRules::partReversalSql());
    const bool partly = !part.ok || (!part.sets.isEmpty() && !part.sets.first().rows.isEmpty());
    // a whole reversal names a reverser its batch may name: its own holder of 红冲, or a granted one
    const tsql::ExecResult named = partly ? tsql::ExecResult() : engine.execKept(LedgerRules::reverserSql());
    engine.execKept(LedgerRules::partReversalDoneSql());
    if (!part.ok)
        return part.error;
    if (partly)
        return LedgerRules::partReversalRefusal();
    const tsql::ExecResult r = engine.execKept(ClientRules::cardCheckSql());
    const bool below = !r.ok || (!r.sets.isEmpty() && !r.sets.first().rows.isEmpty());
    const QString item = below && r.ok ? r.sets.first().rows.first().value(0).toString() : QString();
    engine.execKept(ClientRules::cardCheckDoneSql());
    if (below)
        return r.ok ? ClientRules::cardRefusal(item) : r.error;
    if (!named.ok)
        return named.error;
    if (!named.sets.isEmpty() && !named.sets.first().rows.isEmpty())
        return LedgerRules::reverserRefusal();
    return {};
}

// The grants' triggers over the tables as they stand: made at every open and again after a
// schema upgrade, which may add columns.
tsql::ExecResult installGrants(tsql::Engine &engine)
{
    const auto columnsOf = [&engine](const QString &table) {
        QList<ClientRules::Column> out;
        const tsql::ExecResult r = engine.execNative(
            QStringLiteral("SELECT name,type,COALESCE(dflt_value,''),pk FROM pragma_table_info(?1)"), {table});
        for (const QVariantList &row : r.sets.value(0).rows)
            out << ClientRules::Column{row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                                       row.value(3).toInt() > 0};
        // the defaults the engine keeps for columns added after their table
        const tsql::ExecResult added =
            engine.execNative(QStringLiteral("SELECT col,expr FROM tsql_defaults WHERE lower(tbl)=lower(?1)"), {table});
        for (const QVariantList &row : added.sets.value(0).rows)
            for (ClientRules::Column &c : out)
                if (c.name.compare(row.value(0).toString(), Qt::CaseInsensitive) == 0)
                    c.fallback = row.value(1).toString();
        return out;
    };
    tsql::ExecResult r;
    r.ok = true;
    for (const QString &t : ClientRules::grantTriggers(columnsOf))
        if (r.ok)
            r = engine.execNative(t);
    return r;
}

// Staff levels and rights change only for an administrator, whatever statement, view or
// procedure makes the change. A departure (a leave date with level 0) is the staff page's own.
const char kLevelGuard[] = R"SQL(
CREATE TEMP TRIGGER IF NOT EXISTS standin_level_ins BEFORE INSERT ON main.RY_ZiYuan
WHEN COALESCE(NEW.GLJB,0)<>0 AND NOT standin_may_administer()
BEGIN SELECT RAISE(ABORT,'standin: level'); END;
CREATE TEMP TRIGGER IF NOT EXISTS standin_level_upd BEFORE UPDATE OF GLJB ON main.RY_ZiYuan
WHEN NEW.GLJB IS NOT OLD.GLJB AND NOT (COALESCE(NEW.GLJB,0)=0 AND COALESCE(NEW.OUTQY,0)<>0)
 AND NOT standin_may_administer()
BEGIN SELECT RAISE(ABORT,'standin: level'); END;
CREATE TEMP TRIGGER IF NOT EXISTS standin_admin_upd AFTER UPDATE OF GLJB,OUTQY,IsMJ ON main.RY_ZiYuan
WHEN standin_client_text() AND NOT EXISTS(SELECT 1 FROM main.RY_ZiYuan WHERE IsMJ=1 AND GLJB=2 AND COALESCE(OUTQY,0)=0)
BEGIN SELECT RAISE(ABORT,'standin: administrator'); END;
CREATE TEMP TRIGGER IF NOT EXISTS standin_admin_del AFTER DELETE ON main.RY_ZiYuan
WHEN standin_client_text() AND NOT EXISTS(SELECT 1 FROM main.RY_ZiYuan WHERE IsMJ=1 AND GLJB=2 AND COALESCE(OUTQY,0)=0)
BEGIN SELECT RAISE(ABORT,'standin: administrator'); END;
CREATE TEMP TRIGGER IF NOT EXISTS standin_rights_ins BEFORE INSERT ON main.Standin_Rights
WHEN NOT standin_may_administer() BEGIN SELECT RAISE(ABORT,'standin: level'); END;
CREATE TEMP TRIGGER IF NOT EXISTS standin_rights_upd BEFORE UPDATE ON main.Standin_Rights
WHEN NOT standin_may_administer() BEGIN SELECT RAISE(ABORT,'standin: level'); END;
CREATE TEMP TRIGGER IF NOT EXISTS standin_rights_del BEFORE DELETE ON main.Standin_Rights
WHEN NOT standin_may_administer() BEGIN SELECT RAISE(ABORT,'standin: level'); END;
)SQL";

// The refusal of a guarded batch in words the client shows.
void explainRefusal(const ShopGuard &g, tsql::ExecResult &r)
{
    if (r.ok)
        return;
    if (r.error.contains(QLatin1String("standin: level")))
        r.error = kLevelText.mid(3);
    else if (r.error.contains(QLatin1String("standin: administrator")))
        r.error = kLastAdminText.mid(3);
    else if (!g.refusal.isEmpty())
        r.error = g.refusal.mid(3);
}

// A client's statement refused by the rules of stored documents and the ledger: logged by its
// shape and noted for the clients' tests, where every statement of the client's own forms passes.
void noteRefusal(int staff, const QString &sql, const QString &why)
{
    static const QStringList rules = ClientRules::ruleWords();
    if (!rules.contains(why))
        return;
    const QString flat = withoutStrings(sql);
    qWarning().noquote() << QStringLiteral("shop: refused a statement of staff %1 (%2): %3").arg(staff).arg(why, flat);
    appendToNamedLog("QUELBO_SHOP_SQL_LOG", QStringLiteral("%1\t%2\t%3").arg(staff).arg(why, flat));
}

// The tables and their columns as they stand ("table", "table.column", lower case).
std::set<QString> tablesAndColumns(tsql::Engine &engine)
{
    std::set<QString> out;
    const tsql::ExecResult r = engine.execNative(QStringLiteral(
        "SELECT lower(m.name), lower(p.name) FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type='table'"));
    for (const QVariantList &row : r.sets.value(0).rows) {
        out.insert(row.value(0).toString());
        out.insert(row.value(0).toString() + u'.' + row.value(1).toString());
    }
    return out;
}

// Marks the batch of one request on a connection as a client's, for as long as it runs.
class ClientBatch
{
public:
    ClientBatch(ShopGuard &g, std::function<bool()> administrator, bool schema,
                std::function<bool(int, quint8)> right = {}, int staff = 0)
        : m_g(g)
    {
        m_g.staff = staff;
        m_g.client = true;
        m_g.administrator = std::move(administrator);
        m_g.right = std::move(right);
        m_g.schema = schema;
        m_g.wrote = false;
        m_g.refusal.clear();
        m_g.asked.clear();
    }
    ~ClientBatch()
    {
        m_g.client = false;
        m_g.administrator = nullptr;
        m_g.right = nullptr;
        m_g.staff = 0;
        m_g.grant.clear();
        m_g.schema = false;
        m_g.asked.clear();
        m_g.before.clear();
    }
    ClientBatch(const ClientBatch &) = delete;
    ClientBatch &operator=(const ClientBatch &) = delete;

private:
    ShopGuard &m_g;
};

// The data procedures ask the rights of the client whose batch runs on the connection.
void guardedProcedures(tsql::Engine &engine, const ShopGuard &guard)
{
    ShopAdmin::registerProcedures(engine, {[&guard](int number, quint8 mask) { return guard.has(number, mask); },
                                           [&guard] { return guard.client ? guard.staff : 0; }});
}

// What a reading connection computes itself; every procedure, so that one that writes is refused
// as a write and runs on the server's connection.
void readerProcedures(tsql::Engine &engine, const ShopGuard &guard)
{
    StockCost::registerProcedures(engine);
    guardedProcedures(engine, guard);
    ReportProcs::registerProcedures(engine);
    StockReport::registerProcedures(engine);
}

} // namespace

// A connection for reading, with its own guard.
struct ShopServer::Reader {
    std::unique_ptr<tsql::Engine> engine;
    ShopGuard guard;
};

ShopServer::ShopServer(const Options &options)
    : m_options(options), m_guard(std::make_unique<ShopGuard>()),
      m_logins(options.lockAfterFailures, options.lockSeconds)
{
}

ShopServer::~ShopServer()
{
    stop();
    if (m_checkpointer.joinable()) {
        {
            std::lock_guard lock(m_checkpointLock);
            m_checkpointStop = true;
        }
        m_checkpointDue.notify_one();
        m_checkpointer.join();
    }
    ShopAdmin::forget(*this);
    m_readers.clear();
    m_own.reset();
    m_engine.reset();
}

bool ShopServer::upgrade(QString *error)
{
    tsql::Engine &engine = *m_engine;
    const bool ok = ShopSchema::create(engine, error) && StockCost::install(engine, error) &&
                    ShopAdmin::prepare(engine, error) && ReportProcs::install(engine, error) &&
                    StockReport::install(engine, error);
    // prepare registered the data procedures unguarded
    guardedProcedures(engine, *m_guard);
    return ok;
}

bool ShopServer::upToDate(QString *why)
{
    if (!m_behind)
        return true;
    QString error;
    if (!upgrade(&error)) {
        if (why)
            *why = error.contains(tsql::diskFullText()) ? tsql::diskFullText() : error;
        return false;
    }
    // the upgrade added the tables and columns of a newer server
    const tsql::ExecResult made = installGrants(*m_engine);
    if (!made.ok) {
        if (why)
            *why = made.error;
        return false;
    }
    m_behind = false;
    qInfo().noquote() << QStringLiteral("shop: the database is up to date");
    return true;
}

bool ShopServer::open(QString *error)
{
    if (m_engine)
        return true;
    // Reads run on connections of their own, so a database "in memory" is a file of a private
    // temporary folder, in write-ahead mode: readers never wait for a writer.
    if (m_options.dbPath.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        if (!m_tempDir->isValid()) {
            if (error)
                *error = QStringLiteral("shop: no temporary folder");
            return false;
        }
        m_dbName = m_tempDir->filePath(QStringLiteral("shop.db"));
    } else {
        m_dbName = m_options.dbPath;
        if (!PrivateFiles::prepareDatabase(m_dbName, error))
            return false;
    }
    m_engine = std::make_unique<tsql::Engine>(m_dbName);
    sqlite3 *db = m_engine->handle();
    sqlite3_busy_timeout(db, std::max(1, m_options.statementMs));
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // Settling a change early in a grown item rewrites most of the movement table in one
    // transaction: with the default cache its pages are spilled to the log and read back midway.
    sqlite3_exec(db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
    if (m_tempDir)
        sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    bool ok = SchemaUtil::install(
        *m_engine, QStringLiteral("shop"), [this](QString *why) { return upgrade(why); }, error, &m_behind);
    if (ok) {
        sqlite3_create_function(db, "standin_may_administer", 0, SQLITE_UTF8, m_guard.get(), mayAdminister, nullptr,
                                nullptr);
        sqlite3_create_function(db, "standin_client_text", 0, SQLITE_UTF8, m_guard.get(), clientTextRuns, nullptr,
                                nullptr);
        sqlite3_create_function(db, "standin_client_may", 2, SQLITE_UTF8, m_guard.get(), clientMay, nullptr, nullptr);
        sqlite3_create_function(db, "standin_reverser_may", 2, SQLITE_UTF8, this, reverserMay, nullptr, nullptr);
        sqlite3_create_function(db, "standin_client_staff", 0, SQLITE_UTF8, m_guard.get(), clientStaff, nullptr,
                                nullptr);
        tsql::ExecResult r = m_engine->execNative(QString::fromLatin1(kLevelGuard));
        for (const QString &t :
             ClientRules::balanceTriggers() + ClientRules::sessionTriggers() + LedgerRules::triggers())
            if (r.ok)
                r = m_engine->execNative(t);
        if (r.ok)
            r = installGrants(*m_engine);
        ok = r.ok;
        if (!ok && error)
            *error = r.error;
    }
    if (!ok) {
        m_engine.reset();
        return false;
    }
    m_guard->engine = m_engine.get();
    m_engine->setAuthorizer(authorize, m_guard.get(), guardPolicy);
    m_engine->setBatchCheck([engine = m_engine.get()] { return batchCheck(*engine); });
    m_engine->setNoOpRefusal([g = m_guard.get()](const QString &, const QString &) { return noOpRefusal(*g); });
    guardedProcedures(*m_engine, *m_guard);
    // instead of SQLite's checkpoint in the commit
    sqlite3_wal_hook(db, &ShopServer::committed, this);
    m_checkpointer = std::thread([this] { checkpoints(); });
    return true;
}

int ShopServer::committed(void *self, sqlite3 *, const char *, int frames)
{
    if (frames >= kCheckpointFrames)
        static_cast<ShopServer *>(self)->wantCheckpoint(false);
    return SQLITE_OK;
}

void ShopServer::wantCheckpoint(bool afterRead)
{
    {
        std::lock_guard lock(m_checkpointLock);
        if (afterRead && !m_checkpointBehind)
            return;
        m_checkpointWanted = true;
    }
    m_checkpointDue.notify_one();
}

void ShopServer::checkpoints()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(m_dbName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    if (m_tempDir)
        sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    // a first read finds the database in write-ahead mode
    sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
    int restartAt = kCheckpointFrames;
    std::unique_lock lock(m_checkpointLock);
    for (;;) {
        // a log left behind is tried again after a while even without a read of ours ending
        const auto again = m_checkpointBehind ? std::chrono::milliseconds(50) : std::chrono::milliseconds(60000);
        m_checkpointDue.wait_for(lock, again, [this] { return m_checkpointWanted || m_checkpointStop; });
        if (m_checkpointStop)
            break;
        if (!m_checkpointWanted && !m_checkpointBehind)
            continue;
        m_checkpointWanted = false;
        lock.unlock();
        // beside the posts and the readers: it takes no lock a post or a read waits for
        int frames = 0, copied = 0;
        int rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
        // a restart that a long read kept from happening is tried again after as many frames more
        if (rc == SQLITE_OK && frames >= restartAt) {
            if (restartLog(db)) {
                rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
                restartAt = kCheckpointFrames;
            } else {
                restartAt = frames + kCheckpointFrames;
            }
        } else if (frames < kCheckpointFrames) {
            restartAt = kCheckpointFrames;
        }
        lock.lock();
        m_checkpointBehind = rc != SQLITE_OK || copied < frames;
    }
    lock.unlock();
    sqlite3_close(db);
}

bool ShopServer::restartLog(sqlite3 *db)
{
    // A log that readers never leave all at once is never written from its start again: it grows,
    // and each commit then waits longer for the disk. So the reads of ours wait a moment (the
    // posts do not): once the reads under way are over, the log is copied to its end and the
    // next commit writes it from the start.
    {
        std::unique_lock lock(m_readerLock);
        m_readsHeld = true;
        if (!m_readsDone.wait_for(lock, kRestartWait, [this] { return m_reading == 0; })) {
            m_readsHeld = false;
            lock.unlock();
            m_readerFree.notify_all();
            return false;
        }
    }
    int frames = 0, copied = 0;
    sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
    // no post writes meanwhile: what it committed since is copied, nothing more
    bool restarted = false;
    if (std::unique_lock writer(m_dbLock, std::defer_lock); writer.try_lock_for(kRestartWait))
        restarted = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_RESTART, &frames, &copied) == SQLITE_OK;
    {
        std::lock_guard lock(m_readerLock);
        m_readsHeld = false;
    }
    m_readerFree.notify_all();
    return restarted;
}

tsql::ExecResult ShopServer::readOwn(const QString &sql, const QVariantList &params)
{
    // One connection of its own for these few quick reads: they wait neither for a post nor
    // behind the clients' reports.
    tsql::ExecResult r;
    std::unique_lock lock(m_ownLock, std::chrono::milliseconds(std::max(1, m_options.statementMs)));
    if (!lock.owns_lock()) {
        r.ok = false;
        r.busy = true;
        r.error = kBusyText.mid(3);
        return r;
    }
    if (!m_own) {
        m_own = std::make_unique<tsql::Engine>(m_dbName, false);
        sqlite3_busy_timeout(m_own->handle(), std::max(1, m_options.statementMs));
    }
    return m_own->execNative(sql, params);
}

bool ShopServer::runRead(const QString &sql, tsql::ExecResult &r, const std::function<bool(int, quint8)> &right,
                         int staff)
{
    return onReader(r, [&](Reader &reader) {
        ClientBatch batch(reader.guard, nullptr, false, right, staff);
        StatementBudget budget(reader.engine->handle(), m_options.statementMs);
        r = reader.engine->exec(sql);
        budget.explain(r);
        if (!reader.guard.wrote)
            explainRefusal(reader.guard, r);
    });
}

bool ShopServer::onReader(tsql::ExecResult &r, const std::function<void(Reader &)> &work)
{
    // A few connections serve all reads, each kept for the next: opening one costs more than most
    // reads, and more of them than cores only wait for each other.
    std::unique_ptr<Reader> reader;
    {
        std::unique_lock lock(m_readerLock);
        const int most = std::max(1, m_options.readers);
        // a read waits while the log is being restarted (a moment, once in many posts)
        if (!m_readerFree.wait_for(lock, std::chrono::milliseconds(std::max(1, m_options.statementMs)),
                                   [&] { return !m_readsHeld && (!m_readers.empty() || m_readersOpen < most); })) {
            r = tsql::ExecResult{};
            r.ok = false;
            r.busy = true;
            r.error = kBusyText.mid(3);
            return true;
        }
        if (!m_readers.empty()) {
            reader = std::move(m_readers.back());
            m_readers.pop_back();
        } else {
            ++m_readersOpen;
        }
        ++m_reading;
    }
    // a connection that is not handed back makes room for another
    auto closed = [this] {
        std::lock_guard lock(m_readerLock);
        --m_readersOpen;
        m_readerFree.notify_one();
    };
    if (reader) {
        reader->engine->resetSession();
    } else {
        reader = std::make_unique<Reader>();
        reader->engine = std::make_unique<tsql::Engine>(m_dbName, false);
        sqlite3 *db = reader->engine->handle();
        sqlite3_busy_timeout(db, std::max(1, m_options.statementMs));
        if (m_tempDir)
            sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        // the procedures alone: the server's connection brought the database up to date at the
        // start, and a reader that wrote would wait for every post
        readerProcedures(*reader->engine, reader->guard);
        reader->guard.readOnly = true;
        reader->guard.engine = reader->engine.get();
        reader->engine->setAuthorizer(authorize, &reader->guard, guardPolicy);
        reader->engine->setNoOpRefusal(
            [g = &reader->guard](const QString &, const QString &) { return noOpRefusal(*g); });
    }
    work(*reader);
    const bool wrote = reader->guard.wrote;
    if (sqlite3_get_autocommit(reader->engine->handle()) != 0) {
        std::lock_guard lock(m_readerLock);
        m_readers.push_back(std::move(reader));
        m_readerFree.notify_one();
    } else {
        reader.reset();
        closed();
    }
    {
        std::lock_guard lock(m_readerLock);
        if (--m_reading == 0)
            m_readsDone.notify_all();
    }
    // its snapshot may have been what kept the log from being copied
    wantCheckpoint(true);
    return !wrote;
}

void ShopServer::releaseCaches()
{
    // No client for a while: the page caches of the connections go back until the next one. A
    // connection in use keeps its own.
    {
        std::lock_guard lock(m_readerLock);
        for (const std::unique_ptr<Reader> &r : m_readers)
            sqlite3_db_release_memory(r->engine->handle());
    }
    if (std::unique_lock lock(m_ownLock, std::try_to_lock); lock && m_own)
        sqlite3_db_release_memory(m_own->handle());
    if (std::unique_lock lock(m_dbLock, std::try_to_lock); lock && m_engine)
        sqlite3_db_release_memory(m_engine->handle());
}

bool ShopServer::start(QString *error)
{
    if (!open(error))
        return false;
    if (m_options.workerIdleMs > 0) {
        StandinHttp::Limits limits;
        limits.workerIdleMs = m_options.workerIdleMs;
        m_listener.setLimits(limits);
    }
    m_listener.setOnIdle([this] { releaseCaches(); });
    // Started again after a stop: the same port, the one its clients know.
    const bool ok = m_listener.start(
        m_options.port ? m_options.port : m_boundPort, m_options.maxBody,
        [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); }, error,
        [this](const httplib::Request &req, httplib::Response &res) { return admit(req, res); });
    if (!ok && error)
        *error = QStringLiteral("shop: ") + *error;
    if (ok)
        m_boundPort = m_listener.port();
    return ok;
}

bool ShopServer::admit(const httplib::Request &req, httplib::Response &res)
{
    // Decided on the request head alone: no body is read for a caller without a token, nor for a
    // restore part that would take the restore past its cap.
    if (pageOf(req.path) != QLatin1String("sqlform.aspx") || param(req, "LX") == QLatin1String("110"))
        return true;
    if (!staffOf(req)) {
        sendText(res, 401, QStringLiteral("错误:未登录或登录已失效"));
        return false;
    }
    if (param(req, "LX") == QLatin1String("102")) {
        const size_t part = size_t(std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10));
        const bool first = param(req, "JTM").startsWith(u'1');
        if ((first ? 0 : ShopAdmin::pendingRestoreBytes(*this)) + part > m_options.maxRestore) {
            ShopAdmin::dropRestore(*this);
            sendText(res, 413, QStringLiteral("错误:还原数据过大"));
            return false;
        }
    }
    return true;
}

int ShopServer::staffOf(const httplib::Request &req) const
{
    const QString token = QString::fromStdString(req.get_header_value("Accept")).trimmed();
    const qint64 now = Clock::tickMs();
    std::lock_guard lock(m_stateLock);
    const auto it = m_tokens.find(token);
    if (it == m_tokens.end())
        return 0;
    if (now - it->second.lastUsed >= m_options.tokenIdleMs) {
        m_tokens.erase(it);
        return 0;
    }
    it->second.lastUsed = now;
    return it->second.staffId;
}

int ShopServer::tokenCount() const
{
    std::lock_guard lock(m_stateLock);
    return int(m_tokens.size());
}

void ShopServer::sweep()
{
    std::lock_guard lock(m_stateLock);
    sweepLocked(Clock::tickMs());
}

void ShopServer::sweepLocked(qint64 now)
{
    m_lastSweep = now;
    for (auto it = m_tokens.begin(); it != m_tokens.end();)
        it = now - it->second.lastUsed >= m_options.tokenIdleMs ? m_tokens.erase(it) : std::next(it);
}

bool ShopServer::staffHasRight(int staffId, int number, quint8 mask)
{
    // read beside the posts, as every request asks it
    const tsql::ExecResult staff =
        readOwn(QStringLiteral("SELECT GLJB FROM RY_ZiYuan WHERE ID=?1 AND IsMJ=1 AND OUTQY=0"), {qint64(staffId)});
    if (!staff.ok || staff.sets.isEmpty() || staff.sets.first().rows.isEmpty())
        return false;
    const int level = staff.sets.first().rows.first().value(0).toInt();
    if (level == 2)
        return true;
    if (level == 0 || number < 1 || number > 256)
        return false;
    const tsql::ExecResult q = readOwn(QStringLiteral("SELECT QX FROM Standin_Rights WHERE ID=?1"), {qint64(staffId)});
    const QByteArray bits = q.ok && !q.sets.isEmpty() && !q.sets.first().rows.isEmpty()
                                ? QByteArray::fromHex(q.sets.first().rows.first().value(0).toString().toLatin1())
                                : QByteArray();
    return number - 1 < bits.size() && (quint8(bits.at(number - 1)) & mask) != 0;
}

bool ShopServer::reversalAuthorised(const QString &doc, const QString &name)
{
    const ShopGuard &g = *m_guard;
    const QString reverser = name.trimmed();
    const auto named = [&](int staffId) {
        const tsql::ExecResult r = readOwn(
            QStringLiteral("SELECT XM FROM RY_ZiYuan WHERE ID=?1 AND IsMJ=1 AND COALESCE(OUTQY,0)=0"), {staffId});
        const QVariantList row = r.ok ? r.sets.value(0).rows.value(0) : QVariantList();
        return !row.isEmpty() && !reverser.isEmpty() && row.value(0).toString().trimmed() == reverser;
    };
    // the session's own staff member holding 红冲
    if (g.staff > 0 && named(g.staff) && g.has(LedgerRules::kReverseRight, LedgerRules::kReverseMask))
        return true;
    // another, only by his grant of this very document: a name alone proves nothing
    const std::optional<ReversalGrant::Parts> p = ReversalGrant::parse(g.grant);
    return p && ReversalGrant::matches(serverPassword(), g.grant, doc) && named(p->staff) &&
           staffHasRight(p->staff, LedgerRules::kReverseRight, LedgerRules::kReverseMask);
}

bool ShopServer::spendGrant(const QString &grant)
{
    const std::optional<ReversalGrant::Parts> p = ReversalGrant::parse(grant);
    const qint64 now = Clock::now().toSecsSinceEpoch();
    std::lock_guard lock(m_stateLock);
    // a spent grant is kept until its end, after which it is refused for its time anyway
    for (auto it = m_spentGrants.begin(); it != m_spentGrants.end();)
        it = it->second < now ? m_spentGrants.erase(it) : std::next(it);
    if (!p || p->end < now || p->end > now + ReversalGrant::kLifetimeSecs)
        return false;
    return m_spentGrants.emplace(grant, p->end).second;
}

bool ShopServer::staffAdministers(int staffId)
{
    // right 1 (the main window's "高级权限"), sub-right 2 "授权"
    return staffId > 0 && staffHasRight(staffId, 1, 0x40);
}

void ShopServer::stop()
{
    m_listener.stop();
}

void ShopServer::setServerPassword(const QString &password)
{
    std::lock_guard lock(m_stateLock);
    m_options.serverPassword = password;
}

QString ShopServer::serverPassword() const
{
    std::lock_guard lock(m_stateLock);
    return m_options.serverPassword;
}

QString ShopServer::staffPassword(const QString &secret, int staffId)
{
    if (secret.isEmpty() || staffId <= 0)
        return {};
    const QByteArray mac = QMessageAuthenticationCode::hash(QByteArray("staff:") + QByteArray::number(staffId),
                                                            secret.toUtf8(), QCryptographicHash::Sha256);
    // All 64 bits of the number, as twenty digits: too many to guess through the login.
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | quint8(mac.at(i));
    return QStringLiteral("%1").arg(v, 20, 10, QLatin1Char('0'));
}

QString ShopServer::secretFor(const QString &dbPath, QString *error)
{
    // Each staff member's password derives from it.
    static const PrivateFiles::KeyUse staff{"shop", "SELECT 1 FROM RY_ZiYuan WHERE IsMJ=1 LIMIT 1",
                                            "the staff members' passwords"};
    return PrivateFiles::keyBeside(dbPath, staff, error);
}

void ShopServer::withEngine(const std::function<void(tsql::Engine &)> &f)
{
    open();
    // in turn as a write of its own: a client's long batch gives way to it as to another's write
    std::lock_guard lock(m_dbLock);
    f(*m_engine);
}

std::unique_lock<WriterQueue> ShopServer::takeWriter(int staff, std::chrono::milliseconds wait)
{
    if (!m_dbLock.take(staff, wait))
        return std::unique_lock<WriterQueue>(m_dbLock, std::defer_lock);
    return std::unique_lock<WriterQueue>(m_dbLock, std::adopt_lock);
}

QString ShopServer::login(int staffId, const QString &password, QString *why, const QString &peer)
{
    auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return QString();
    };
    const qint64 now = Clock::tickMs();
    // Only staff that are there have a count of wrong passwords, so a flood of unknown numbers
    // cannot push a real one's count out.
    // read beside the posts: a login never waits for the server's connection
    const tsql::ExecResult r =
        readOwn(QStringLiteral("SELECT OUTQY FROM RY_ZiYuan WHERE ID=?1 AND IsMJ=1"), {qint64(staffId)});
    if (r.busy)
        return fail(kBusyText.mid(3));
    const bool exists = staffId > 0 && r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty();
    // Each staff member has a password of his own: one staff's password opens no other's login.
    const QString expected = staffPassword(serverPassword(), staffId);
    const bool matches = !password.isEmpty() && !expected.isEmpty() && password == expected;
    switch (m_logins.judge(staffId, exists, matches, peer)) {
    case LoginRules::Locked:
        return fail(QStringLiteral("密码错误次数过多,请稍后再试"));
    case LoginRules::BadPassword:
        return fail(QStringLiteral("用户名或密码错误"));
    case LoginRules::Accepted:
        break;
    }
    if (r.sets.first().rows.first().value(0).toLongLong() != 0)
        return fail(QStringLiteral("该职员已离职,不能登录"));
    const QString token = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    std::lock_guard lock(m_stateLock);
    if (now - m_lastSweep >= 60000)
        sweepLocked(now);
    // A client that never says goodbye leaves its token behind: one staff member keeps a few,
    // and the idlest go first; a token in use is never taken from a running client.
    std::vector<std::map<QString, Token>::iterator> idle;
    int held = 0;
    for (auto it = m_tokens.begin(); it != m_tokens.end(); ++it)
        if (it->second.staffId == staffId) {
            ++held;
            if (now - it->second.lastUsed >= m_options.tokenInUseMs)
                idle.push_back(it);
        }
    std::sort(idle.begin(), idle.end(), [](const auto &a, const auto &b) {
        return std::pair(a->second.lastUsed, a->second.issued) < std::pair(b->second.lastUsed, b->second.issued);
    });
    for (auto it = idle.begin(); it != idle.end() && held >= std::max(1, m_options.tokensPerStaff); ++it, --held)
        m_tokens.erase(*it);
    if (held >= std::max(1, m_options.tokensPerStaffMax))
        return fail(kBusyText.mid(3));
    m_tokens[token] = Token{staffId, now, ++m_tokensIssued};
    return token;
}

void ShopServer::handle(const httplib::Request &req, httplib::Response &res)
{
    const QString page = pageOf(req.path);
    if (page == QLatin1String("login"))
        return handleLogin(req, res);
    if (page.isEmpty())
        return sendText(res, 200, QStringLiteral("OK"));
    if (page != QLatin1String("sqlform.aspx"))
        return sendText(res, 404, QStringLiteral("错误:页面不存在"));
    const QString lx = param(req, "LX");
    if (lx == QLatin1String("110")) {
        // The running client's probe carries its token: it stays in use while the client runs.
        staffOf(req);
        return sendText(res, 200, QStringLiteral("LinkIsOK"));
    }
    if (!staffOf(req))
        return sendText(res, 401, QStringLiteral("错误:未登录或登录已失效"));
    handleSqlForm(req, res, lx);
}

void ShopServer::handleLogin(const httplib::Request &req, httplib::Response &res)
{
    auto refuse = [&res](const QString &text) { sendText(res, 200, QStringLiteral("0") + kSep + text); };
    if (param(req, "ZTH") != QLatin1String("1"))
        return refuse(QStringLiteral("帐套不存在"));
    const std::string auth = req.get_header_value("Authorization");
    if (auth.rfind("Basic ", 0) != 0)
        return refuse(QStringLiteral("用户名或密码错误"));
    const QByteArray pair = QByteArray::fromBase64(QByteArray::fromStdString(auth.substr(6)));
    const qsizetype colon = pair.indexOf(':');
    bool ok = false;
    const int staffId = colon > 0 ? pair.left(colon).toInt(&ok) : 0;
    if (!ok)
        return refuse(QStringLiteral("用户名或密码错误"));
    QString why;
    const QString token =
        login(staffId, QString::fromLatin1(pair.mid(colon + 1)), &why, QString::fromStdString(req.remote_addr));
    if (token.isEmpty())
        return refuse(why);
    const tsql::ExecResult r =
        readOwn(QStringLiteral("SELECT XM, GLJB, (SELECT LeiBie FROM GS_Info WHERE ID=1) FROM RY_ZiYuan WHERE ID=?1"),
                {qint64(staffId)});
    if (r.busy)
        return refuse(kBusyText.mid(3));
    const QVariantList row = r.ok && !r.sets.isEmpty() ? r.sets.first().rows.value(0) : QVariantList();
    const QStringList fields = {QStringLiteral("1"), token, row.value(0).toString(),
                                QString::number(row.value(1).toInt()), row.value(2).toString()};
    sendText(res, 200, fields.join(kSep));
}

void ShopServer::handleSqlForm(const httplib::Request &req, httplib::Response &res, const QString &lx)
{
    // a batch that found the database held by another connection is no fault of its own: the
    // client may send it again
    auto sqlFailed = [&res](const tsql::ExecResult &r) {
        if (r.busy)
            return sendText(res, 503, kBusyText);
        sendText(res, 500, QStringLiteral("错误:") + r.error);
    };
    const int staff = staffOf(req);
    const auto rights = [this, staff](int number, quint8 mask) { return staffHasRight(staff, number, mask); };
    std::optional<bool> admin;
    auto administers = [&] {
        if (!admin)
            admin = staffAdministers(staff);
        return *admin;
    };
    const auto budgetMs = std::chrono::milliseconds(std::max(1, m_options.statementMs));
    // The server's connection for one client request: waited for at most the statement budget,
    // held at most as long, and watched by the guard.
    struct Turn {
        std::unique_lock<WriterQueue> lock;
        std::optional<ClientBatch> batch;
        std::optional<StatementBudget> budget;
        QString behind; // why the database is not up to date: writes are refused with it
    };
    auto take = [&](Turn &t, bool schema = false) {
        t.lock = takeWriter(staff, budgetMs);
        if (!t.lock.owns_lock()) {
            sendText(res, 503, kBusyText);
            return false;
        }
        upToDate(&t.behind);
        t.batch.emplace(*m_guard, administers, schema, rights, staff);
        t.budget.emplace(m_engine->handle(), m_options.statementMs);
        return true;
    };
    auto run = [&](const QString &sql, bool schema = false, const QString &grant = QString()) {
        tsql::ExecResult r;
        std::unique_lock lock = takeWriter(staff, budgetMs);
        if (!lock.owns_lock()) {
            // not run: the client may send it again
            r.ok = false;
            r.busy = true;
            r.error = kBusyText.mid(3);
            return r;
        }
        if (!upToDate(&r.error)) {
            r.ok = false;
            return r;
        }
        ClientBatch batch(*m_guard, administers, schema, rights, staff);
        // a grant is spent once shown to a batch that runs, whatever the batch does
        if (!grant.isEmpty() && spendGrant(grant))
            m_guard->grant = grant;
        if (schema) {
            m_guard->before = tablesAndColumns(*m_engine);
            if (m_guard->before.empty()) {
                r.ok = false;
                r.error = kRefusedText.mid(3);
                return r;
            }
        }
        StatementBudget budget(m_engine->handle(), m_options.statementMs);
        // an administrator's schema upgrade may take its time; any other batch gives way
        if (!schema)
            budget.yieldAfter(m_dbLock, m_options.writeHoldMs);
        const ShopAdmin::ProcedureWatch watch;
        r = StockCost::execSettled(*m_engine, sql);
        budget.explain(r);
        explainRefusal(*m_guard, r);
        if (!r.ok)
            noteRefusal(staff, sql, r.error);
        watch.settle(r);
        // the columns an upgrade added are closed to the grants that do not name them
        if (schema && r.ok) {
            const tsql::ExecResult made = installGrants(*m_engine);
            if (!made.ok)
                qWarning().noquote() << QStringLiteral("shop: the grants' triggers: %1").arg(made.error);
        }
        return r;
    };
    // A batch that only reads runs beside the others; one that writes goes to the server's connection.
    auto read = [&](const QString &sql) {
        tsql::ExecResult r;
        if (!runRead(sql, r, rights, staff))
            return run(sql);
        if (!r.ok)
            noteRefusal(staff, sql, r.error);
        return r;
    };
    auto nodeSql = [&](QString &sql, TQORNode &node) {
        QString text;
        if (!unseal(req, res, text))
            return false;
        node.SetText(text);
        try {
            sql = node.GetValue(QStringLiteral("SQL"));
        } catch (const NodeDecodeError &) {
            sendText(res, 400, QStringLiteral("错误:请求格式错误"));
            return false;
        }
        if (sql.trimmed().isEmpty()) {
            sendText(res, 400, QStringLiteral("错误:缺少SQL"));
            return false;
        }
        return true;
    };

    if (lx == QLatin1String("1") || lx == QLatin1String("2") || lx == QLatin1String("8") || lx == QLatin1String("73")) {
        QString sql;
        TQORNode node;
        if (!nodeSql(sql, node))
            return;
        const tsql::ExecResult r = read(sql);
        if (!r.ok)
            return sqlFailed(r);
        if (lx == QLatin1String("1"))
            return send(res, 200, sealedGbk(RecordReply::recXml(firstSet(r))));
        if (lx == QLatin1String("2"))
            return send(res, 200, sealedGbk(RecordReply::recXml(firstSet(r), 0, 1)));
        return send(res, 200, sealedGbk(RecordReply::firstRowNode(firstSet(r))));
    }
    if (lx == QLatin1String("3")) {
        QString sql;
        TQORNode node;
        if (!nodeSql(sql, node))
            return;
        const bool wantValue =
            node.GetValue(QStringLiteral("IsReturn")).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
        const tsql::ExecResult r = run(sql);
        if (!r.ok)
            return sqlFailed(r);
        QString value;
        if (wantValue) {
            const tsql::ResultSet *set = firstSet(r);
            value = set && !set->rows.isEmpty() ? RecordReply::valueText(set->rows.first().value(0))
                                                : QString::number(r.lastIdentity);
        }
        return send(res, 200, sealedGbk(value));
    }
    if (lx == QLatin1String("30") || lx == QLatin1String("105") || lx == QLatin1String("77")) {
        QString sql;
        if (!unseal(req, res, sql))
            return;
        if (sql.trimmed().isEmpty())
            return sendText(res, 400, QStringLiteral("错误:缺少SQL"));
        // 105 carries the client's schema upgrade: an administrator's may change the schema
        // a reversal's batch may carry its supervisor's grant beside its text
        const tsql::ExecResult r = lx == QLatin1String("77")    ? read(sql)
                                   : lx == QLatin1String("105") ? run(sql, true)
                                                                : run(sql, false, param(req, ReversalGrant::kWord));
        if (!r.ok)
            return sqlFailed(r);
        if (lx == QLatin1String("77"))
            return send(res, 200, sealedGbk(RecordReply::recListText(firstSet(r))));
        return send(res, 200, sealedGbk(QString()));
    }
    if (lx == QLatin1String("71")) {
        QString sql;
        TQORNode node;
        if (!nodeSql(sql, node))
            return;
        // a page of a listing is read beside the posts; one that writes runs on the server's connection
        auto page = [&](tsql::Engine &engine) {
            return ShopRows::pagedQuery(engine, sql, node.GetValue(QStringLiteral("SumFDS")),
                                        node.GetValue(QStringLiteral("PageHM")).toLongLong(),
                                        node.GetValue(QStringLiteral("PageLen")).toLongLong());
        };
        ShopRows::Answer a;
        tsql::ExecResult waited;
        const bool read = onReader(waited, [&](Reader &reader) {
            ClientBatch batch(reader.guard, nullptr, false, rights, staff);
            const ClientNative text(reader.guard);
            StatementBudget budget(reader.engine->handle(), m_options.statementMs);
            a = page(*reader.engine);
        });
        if (waited.busy)
            return sendText(res, 503, kBusyText);
        Turn turn;
        if (!read) {
            if (!take(turn))
                return;
            turn.budget->yieldAfter(m_dbLock, m_options.writeHoldMs);
            const ClientNative text(*m_guard);
            a = page(*m_engine);
            if (a.status != 200 && (turn.budget->cut() || turn.budget->spent()))
                a = {500, QStringLiteral("错误:") +
                              (turn.budget->cut() ? StatementBudget::cutText() : StatementBudget::timeoutText())};
        }
        return a.status == 200 ? send(res, 200, sealedGbk(a.text)) : sendText(res, a.status, a.text);
    }
    if (lx == QLatin1String("106")) {
        QString script;
        if (!unseal(req, res, script))
            return;
        const QString title = param(req, "SJBT");
        if (title.isEmpty())
            return sendText(res, 400, QStringLiteral("错误:缺少升级标记"));
        // Uploaded server objects are kept; what they compute the stand-in does itself. They are
        // the administrator's, as the schema is.
        if (!administers())
            return sendText(res, 403, kSchemaText);
        Turn turn;
        if (!take(turn, true))
            return;
        if (!turn.behind.isEmpty())
            return sendText(res, 500, QStringLiteral("错误:") + turn.behind);
        const tsql::ExecResult r = m_engine->execNative(
            QStringLiteral("INSERT OR REPLACE INTO Standin_Scripts(SJBT,Script,DT) VALUES(?1,?2,datetime('now'))"),
            {title, script});
        if (!r.ok)
            return sqlFailed(r);
        return send(res, 200, sealedGbk(QString()));
    }
    if (lx == QLatin1String("4") || lx == QLatin1String("6")) {
        bool ok = false;
        const qint64 id = param(req, "ID").toLongLong(&ok);
        if (!ok)
            return sendText(res, 400, QStringLiteral("错误:缺少职员号"));
        // Writing rights is the administrator's; reading them is every staff member's.
        if (lx == QLatin1String("6") && !administers())
            return sendText(res, 403, kLevelText);
        Turn turn;
        if (!take(turn))
            return;
        const tsql::ExecResult staff =
            m_engine->execNative(QStringLiteral("SELECT GLJB FROM RY_ZiYuan WHERE ID=?1 AND IsMJ=1"), {id});
        if (!staff.ok || staff.sets.isEmpty() || staff.sets.first().rows.isEmpty())
            return sendText(res, 404, QStringLiteral("错误:职员不存在"));
        if (lx == QLatin1String("6")) {
            if (!turn.behind.isEmpty())
                return sendText(res, 500, QStringLiteral("错误:") + turn.behind);
            const QByteArray bytes = bodyBytes(req);
            if (bytes.size() != 256)
                return sendText(res, 400, QStringLiteral("错误:权限数据应为256字节"));
            const tsql::ExecResult w =
                m_engine->execNative(QStringLiteral("INSERT OR REPLACE INTO Standin_Rights(ID,QX) VALUES(?1,?2)"),
                                     {id, QString::fromLatin1(bytes.toHex())});
            return w.ok ? sendText(res, 200, QStringLiteral("1")) : sqlFailed(w);
        }
        const tsql::ExecResult q =
            m_engine->execNative(QStringLiteral("SELECT QX FROM Standin_Rights WHERE ID=?1"), {id});
        QByteArray blob(1, char(staff.sets.first().rows.first().value(0).toInt()));
        QByteArray bits = q.ok && !q.sets.isEmpty() && !q.sets.first().rows.isEmpty()
                              ? QByteArray::fromHex(q.sets.first().rows.first().value(0).toString().toLatin1())
                              : QByteArray();
        bits.resize(256, '\0');
        blob += bits;
        res.status = 200;
        res.set_content(std::string(blob.constData(), size_t(blob.size())), "application/octet-stream");
        return;
    }
    if (lx == QLatin1String("47"))
        return sendText(res, 200, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    if (lx == QLatin1String("7")) {
        // The client says goodbye: its token ends here.
        const QString token = QString::fromStdString(req.get_header_value("Accept")).trimmed();
        std::lock_guard lock(m_stateLock);
        m_tokens.erase(token);
        return sendText(res, 200, QStringLiteral("1"));
    }
    if (lx == QLatin1String("74")) {
        QString text;
        if (!unseal(req, res, text))
            return;
        Turn turn;
        if (!take(turn))
            return;
        if (!turn.behind.isEmpty())
            return sendText(res, 500, QStringLiteral("错误:") + turn.behind);
        // documents come and go through their own requests; the server's own tables are its own
        if (ClientRules::documentTable(param(req, "PGUID")))
            return sendText(res, 403, kRefusedText);
        const ClientNative native(*m_guard);
        const ShopRows::Answer a = ShopRows::saveRows(
            *m_engine, text, param(req, "PGUID"), param(req, "KEY").split(u',', Qt::SkipEmptyParts), param(req, "FX"));
        if (a.status == 503 || (a.status != 200 && turn.budget->spent()))
            return sendText(res, 503, kBusyText);
        return a.status == 200 ? send(res, 200, sealedUtf8(a.text), true) : sendText(res, a.status, a.text);
    }
    if (lx == QLatin1String("79") || lx == QLatin1String("78") || lx == QLatin1String("70") ||
        lx == QLatin1String("85")) {
        // refused before it takes the writer: nothing of it is stored. The packet is parsed here
        // once, by the parse that stores it.
        if (qsizetype(req.body.size()) > DocLimits::kMaxPacketBytes)
            return send(res, 200, sealedUtf8(DocLimits::tooLargeText()), true);
        QString text;
        if (!unseal(req, res, text))
            return;
        const DocPost::Packet packet = DocPost::Packet::parse(text);
        if (!packet.refusal().isEmpty())
            return send(res, 200, sealedUtf8(packet.refusal()), true);
        if (packet.lines() > DocLimits::kMaxLines)
            return send(res, 200, sealedUtf8(DocLimits::tooManyLinesText()), true);
        // the right the kind's form checks before it saves
        if (const int right = DocPost::saveRight(packet.stem()); right && !rights(right, kSaveMask))
            return send(res, 200, sealedUtf8(kNoSaveText), true);
        bool fxOk = false;
        const int fx = param(req, "FX").toInt(&fxOk);
        Turn turn;
        if (!take(turn))
            return;
        bool busy = false;
        const QString reply = !fxOk                    ? QStringLiteral("错误:缺少库存方向FX")
                              : !turn.behind.isEmpty() ? QStringLiteral("错误:") + turn.behind
                                                       : DocPost::postDocument(*m_engine, lx.toInt(), fx,
                                                                               param(req, "PGUID"), packet, &busy);
        // not a refused bill (nor one stopped by the time budget): the client keeps it and posts
        // it again under the same PGUID
        if (busy || (reply.startsWith(QStringLiteral("错误:")) && turn.budget->spent()))
            return sendText(res, 503, kBusyText);
        return send(res, 200, sealedUtf8(reply), true);
    }
    if (lx == QLatin1String("72") || lx == QLatin1String("75") || lx == QLatin1String("76")) {
        QString text;
        if (!unseal(req, res, text))
            return;
        // the openings' page (期初 保存) and the stock-take (盘存单 保存)
        if (!rights(lx == QLatin1String("72") ? kOpeningRight : kStockTakeRight, kSaveMask))
            return sendText(res, 400, kNoSaveText);
        Turn turn;
        if (!take(turn))
            return;
        if (!turn.behind.isEmpty())
            return sendText(res, 400, QStringLiteral("错误:") + turn.behind);
        const StockTake::Reply r = lx == QLatin1String("72") ? StockTake::postOpening(*m_engine, text)
                                   : lx == QLatin1String("75")
                                       ? StockTake::postCounts(*m_engine, text)
                                       : StockTake::postScope(*m_engine, param(req, "PGUID"), text);
        if (r.busy || (r.text.startsWith(QStringLiteral("错误:")) && turn.budget->spent()))
            return sendText(res, 503, kBusyText);
        // a refusal goes back unsealed: the client keeps what it sent
        if (!r.sealed)
            return sendText(res, 400, r.text);
        return lx == QLatin1String("72") ? send(res, 200, sealedGbk(r.text)) : send(res, 200, sealedUtf8(r.text), true);
    }
    if (ShopAdmin::handles(lx))
        return ShopAdmin::handle(*this, req, res, lx);
    sendText(res, 400, QStringLiteral("错误:未知的请求类型LX=%1").arg(lx));
}
