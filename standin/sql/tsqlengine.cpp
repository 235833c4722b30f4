#include "tsqlengine.h"

#include "logwrites.h"
#include "tsqlfunctions.h"
#include "tsqlparser.h"
#include "tsqlschema.h"
#include "tsqlsearch.h"
#include "tsqltranslator.h"

#include <sqlite3.h>

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <chrono>
#include <malloc.h>
#include <utility>

namespace tsql {

namespace {
struct ExecError {
    QString message;
    bool busy = false;
};
struct ReturnSignal {
};

thread_local qint64 t_deadline = 0;
thread_local bool (*t_stop)(void *) = nullptr;
thread_local void *t_stopContext = nullptr;
thread_local int t_ownWork = 0;
thread_local std::chrono::steady_clock::duration t_ownTime{};

QString nestingText()
{
    return QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded (limit %1).")
        .arg(MaxExecNesting);
}

bool isBusy(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// What one result row holds in memory: the row's list, a QVariant per cell and the cells' texts.
qint64 rowBytes(sqlite3_stmt *st, int n)
{
    qint64 bytes = 64 + n * qint64(sizeof(QVariant));
    for (int i = 0; i < n; ++i) {
        const int type = sqlite3_column_type(st, i);
        if (type == SQLITE_TEXT)
            bytes += 24 + 2 * qint64(sqlite3_column_bytes(st, i));
        else if (type == SQLITE_BLOB)
            bytes += 24 + qint64(sqlite3_column_bytes(st, i));
    }
    return bytes;
}

// A value stored into a variable of a sized character type keeps the type's length, as the
// database server does; (max) and text keep it all.
QString truncatedToType(const QString &value, const QString &type)
{
    static const QRegularExpression sized(QStringLiteral("char\\s*\\(\\s*(\\d+)\\s*\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = sized.match(type);
    if (!m.hasMatch())
        return value;
    const int length = std::min(m.captured(1).toInt(), MaxCharLength);
    return value.size() > length ? value.left(length) : value;
}
} // namespace

QString diskFullText()
{
    return QStringLiteral("磁盘空间不足");
}

QString resultTooLargeText()
{
    return QStringLiteral("查询结果过大(超过%1行或%2MB),请缩小查询范围")
        .arg(MaxResultRows)
        .arg(MaxResultBytes / (1024 * 1024));
}

void setThreadDeadline(qint64 steadyMs)
{
    t_deadline = steadyMs;
}

void setThreadStop(bool (*stop)(void *), void *context)
{
    t_stop = stop;
    t_stopContext = context;
}

OwnWork::OwnWork() : m_began(std::chrono::steady_clock::now())
{
    ++t_ownWork;
}

OwnWork::~OwnWork()
{
    // nested scopes count once
    if (--t_ownWork == 0)
        t_ownTime += std::chrono::steady_clock::now() - m_began;
}

bool inOwnWork()
{
    return t_ownWork > 0;
}

qint64 ownWorkMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t_ownTime).count();
}

bool pastThreadDeadline()
{
    if (t_stop && t_ownWork == 0 && t_stop(t_stopContext))
        return true;
    if (t_deadline <= 0)
        return false;
    const qint64 now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return now >= t_deadline;
}

// Named, not anonymous: Engine::Private (external linkage) holds these.
namespace tsqlvars {
struct Variable {
    QString type;
    QVariant value;
};
} // namespace tsqlvars
using tsqlvars::Variable;

// Counts a batch's text as running for as long as it is in scope.
struct BatchText {
    explicit BatchText(int &n) : m_n(n) { ++m_n; }
    ~BatchText() { --m_n; }
    BatchText(const BatchText &) = delete;
    BatchText &operator=(const BatchText &) = delete;
    int &m_n;
};

// The engine's own statements within a batch (its catalogue, the defaults it keeps): not the
// batch's text, which a guard may keep from the engine's tables.
struct OwnCode {
    explicit OwnCode(int &n) : n(n), was(std::exchange(n, 0)) {}
    ~OwnCode() { n = was; }
    OwnCode(const OwnCode &) = delete;
    OwnCode &operator=(const OwnCode &) = delete;
    int &n;
    int was;
};

struct Engine::Private {
    Engine *q = nullptr;
    sqlite3 *db = nullptr;
    QHash<QString, Procedure> procs;
    Catalog catalog;
    QList<QHash<QString, Variable>> frames; // variable scopes: the batch, each EXEC('...')
    QVariant identity;                      // @@IDENTITY
    qint64 rowCount = 0;                    // @@ROWCOUNT
    int depth = 0;                          // nested exec() calls
    // a batch's own statements run (not those of a procedure it calls): what the authorizer may
    // tell from the stand-in's own work
    int batchText = 0;
    std::function<QString()> batchCheck;
    std::function<QString(const QString &, const QString &)> noOpRefusal;
    // rows and bytes the result sets of the running batch hold so far
    qint64 resultRows = 0;
    qint64 resultBytes = 0;
    void startCounting()
    {
        if (depth == 0)
            resultRows = resultBytes = 0;
    }
    // false when the row would take the batch past its cap
    bool counted(sqlite3_stmt *st, int n)
    {
        resultBytes += rowBytes(st, n);
        return ++resultRows <= MaxResultRows && resultBytes <= MaxResultBytes;
    }
    void enterNested()
    {
        if (frames.size() > MaxExecNesting)
            throw ExecError{nestingText()};
    }
    int savepoint = 0;
    qint64 schemaVersion = -1; // of the catalog read last
    qint64 catalogGen = 0;     // changes with every reading of the catalog
    // The last reading was cut short (a spent statement budget stops it too): read again first.
    bool catalogPartial = false;
    std::unique_ptr<SearchCache> search;
    RowLookup lookup; // over `search`, for the translation of texts about to run

    // A client asks the same texts again and again (a page, a count): the connection keeps the
    // batches it parsed and the SQLite statements it prepared, the least recently used leaving
    // first. A statement in use is taken out, so a nested run of the same text prepares its own.
    struct Parsed {
        std::shared_ptr<const QList<StmtPtr>> stmts;
        quint64 used = 0;
    };
    struct Prepared {
        sqlite3_stmt *st = nullptr;
        quint64 used = 0;
    };
    // Few: a window asks a handful of texts again, and a kept statement holds kilobytes on every
    // kept connection.
    static constexpr int MaxParsed = 16;
    static constexpr int MaxPrepared = 16;
    QHash<QString, Parsed> parsed;
    QHash<QByteArray, Prepared> prepared;
    quint64 tick = 0;
    // Hashes of texts run once lately: a text is kept from its second run on, so a walk through
    // texts asked once each (every page its own) pushes out none asked again and again.
    QList<size_t> parsedOnce, preparedOnce;
    static bool secondRun(QList<size_t> &once, size_t hash, qsizetype most = 2 * MaxParsed);

    // The authorizer set through the engine, and the calls SQLite made of it while a statement
    // execNative keeps was prepared: asked again with the same answers, the statement is as it
    // would be prepared now (the answers may follow the request being served).
    struct AuthCall {
        int action = 0;
        QByteArray a, b, database, trigger;
        int answer = SQLITE_OK;
    };
    using AuthCalls = std::vector<AuthCall>;
    Authorizer authorizer = nullptr;
    void *authorizerData = nullptr;
    AuthorizerPolicy policy = nullptr;
    quint64 policyKey() const { return authorizer && policy ? policy(authorizerData) : 0; }
    AuthCalls *recording = nullptr;
    static int authorizeThrough(void *self, int action, const char *a, const char *b, const char *database,
                                const char *trigger);
    bool stillAuthorized(const AuthCalls &calls) const;

    // Statements of execNative asked again and again (a post asks the same few dozen for every
    // bill): kept prepared by their text, marked while in use (a nested run of the same text
    // prepares its own), the least recently used leaving first.
    struct Native {
        sqlite3_stmt *st = nullptr;
        AuthCalls calls;
        quint64 used = 0;
        bool busy = false;
        quint64 askedUnder = 0; // the policy key its calls were last answered under
    };
    static constexpr int MaxNative = 64;
    QHash<QString, Native> native;
    QList<size_t> nativeOnce;
    sqlite3_stmt *takeNative(const QString &text);
    void giveBackNative(const QString &text, bool ran);
    void keepNative(const QString &text, Native &&n);
    void forgetNative();
    int stepNative(sqlite3_stmt *st, const QVariantList &params, ExecResult &r);

    // Answers of readKept(), most recently used first, and whether a text's answer can be kept
    // (by the schema version it was judged under).
    struct Kept {
        QString sql;
        SearchCache::Stamp stamp;
        ExecResult answer;
    };
    static constexpr int MaxKept = 8;
    QList<Kept> kept;
    QHash<QString, std::pair<qint64, bool>> keepable;
    bool answerStays(const QString &sql);

    std::shared_ptr<const QList<StmtPtr>> parse(const QString &text, QString *error);
    sqlite3_stmt *takePrepared(const QByteArray &text);
    void keepPrepared(const QByteArray &text, sqlite3_stmt *st);
    void forgetPrepared();
    int control(const QByteArray &sql);
    template <class Make> Translation translated(const Statement &s, Make make);

    sqlite3_stmt *versionQuery = nullptr;
    qint64 schemaVersionNow();
    void refreshCatalog();
    QVariant varValue(const QString &name) const;
    QHash<QString, char> varTypes() const;
    void bind(sqlite3_stmt *st, const QStringList &params, const QVariantList &positional = {});
    ResultSet run(const QString &sql, const QStringList &params, bool wantRows, const QVariantList &positional = {},
                  bool keep = false);
    QVariant scalar(const Expr &e);
    bool condition(const Expr &e);
    void fillFunctionTables(const Select &s);
    void fillFunctionTables(const QList<TableRefPtr> &from);
    void execStatement(Engine &self, const Statement &s, ExecResult &r);
    void execBatch(Engine &self, const QList<StmtPtr> &stmts, ExecResult &r);
    void callProcedure(Engine &self, const Statement &s, ExecResult &r);
    // A registered procedure is the stand-in's own code, not the batch's text.
    template <typename F> auto asOwnCode(F &&f)
    {
        const int was = std::exchange(batchText, 0);
        struct Restore {
            int &n;
            int was;
            ~Restore() { n = was; }
        } restore{batchText, was};
        return f();
    }
    void assign(const QString &name, const QVariant &v);
    void dml(const Translation &t, ExecResult &r, const QString &table, bool isInsert);
};

static QVariant columnValue(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    default:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i)));
    }
}

static void bindValue(sqlite3_stmt *st, int i, const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        sqlite3_bind_null(st, i);
    else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        sqlite3_bind_double(st, i, v.toDouble());
    else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt ||
             v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::Bool)
        sqlite3_bind_int64(st, i, v.toLongLong());
    else if (v.typeId() == QMetaType::QByteArray)
        sqlite3_bind_blob(st, i, v.toByteArray().constData(), int(v.toByteArray().size()), SQLITE_TRANSIENT);
    else {
        const QByteArray b = v.toString().toUtf8();
        sqlite3_bind_text(st, i, b.constData(), b.size(), SQLITE_TRANSIENT);
    }
}

// The engine's own words for a failed statement; a full disk in the shop's. A file that may not
// grow (a size cap or quota) fails its write as an I/O error: to the shop it is a full disk too.
static QString nativeMessage(sqlite3 *db)
{
    const int code = sqlite3_extended_errcode(db) & 0xff;
    const int os = sqlite3_system_errno(db);
    if (code == SQLITE_FULL || (code == SQLITE_IOERR && (os == ENOSPC || os == EFBIG || os == EDQUOT)))
        return diskFullText();
    return QString::fromUtf8(sqlite3_errmsg(db));
}

static QString sqliteMessage(sqlite3 *db)
{
    QString m = nativeMessage(db);
    if (m.startsWith(QLatin1String("no such table: ")))
        return QStringLiteral("Invalid object name '%1'.").arg(m.mid(15));
    if (m.startsWith(QLatin1String("no such column: ")))
        return QStringLiteral("Invalid column name '%1'.").arg(m.mid(16).section(u'.', -1));
    if (m.startsWith(QLatin1String("no such function: dbo_")))
        return QStringLiteral("Cannot find either column \"dbo\" or the user-defined function or aggregate "
                              "\"dbo.%1\", or the name is ambiguous.")
            .arg(m.mid(22));
    if (m.startsWith(QLatin1String("wrong number of arguments to function dbo_")))
        return QStringLiteral("An insufficient number of arguments were supplied for the procedure or function dbo.%1.")
            .arg(m.mid(42).section(u'(', 0, 0).trimmed());
    if (m.startsWith(QLatin1String("ambiguous column name: ")))
        return QStringLiteral("Ambiguous column name '%1'.").arg(m.mid(23).section(u'.', -1));
    return m;
}

// The schema's version and the count of defaults added after creation (rows, no schema change);
// asked before every client's batch on a kept connection, so its statement is kept too.
qint64 Engine::Private::schemaVersionNow()
{
    // the engine's own reads, never the batch's text
    const OwnCode own(batchText);
    qint64 v = -1;
    if (!versionQuery && sqlite3_prepare_v3(db,
                                            "SELECT (SELECT schema_version FROM pragma_schema_version) * 65536 + "
                                            "(SELECT count(*) FROM tsql_defaults)",
                                            -1, SQLITE_PREPARE_PERSISTENT, &versionQuery, nullptr) != SQLITE_OK) {
        sqlite3_finalize(versionQuery);
        versionQuery = nullptr;
        return v;
    }
    if (sqlite3_step(versionQuery) == SQLITE_ROW)
        v = sqlite3_column_int64(versionQuery, 0);
    sqlite3_reset(versionQuery);
    return v;
}

void Engine::Private::refreshCatalog()
{
    const OwnCode own(batchText);
    ++catalogGen;
    schemaVersion = schemaVersionNow();
    catalog.tables.clear();
    catalog.anyColumn.clear();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT m.name, m.type, p.name, p.type, p.pk, m.sql FROM sqlite_master m, pragma_table_info(m.name) p "
        "WHERE m.type IN ('table','view') AND m.name NOT LIKE 'sqlite_%' ORDER BY m.name, p.cid",
        -1, &st, nullptr);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString tname = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        Catalog::Table &t = catalog.tables[tname.toLower()];
        t.name = tname;
        t.view = qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)), "view") == 0;
        const QString col = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)));
        const QString decl = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3))).toLower();
        char cls = decl.contains(QLatin1String("datetext")) ? 'd'
                   : decl.contains(QLatin1String("text"))   ? 't'
                   : decl.contains(QLatin1String("int"))    ? 'i'
                   : decl.contains(QLatin1String("real"))   ? 'r'
                                                            : '?';
        t.columns << col;
        t.types.insert(col.toLower(), cls);
        const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 5)));
        if (sqlite3_column_int(st, 4) == 1 && cls == 'i' && sql.contains(QLatin1String("AUTOINCREMENT")))
            t.identity = col;
        if (!catalog.anyColumn.contains(col.toLower()) || catalog.anyColumn.value(col.toLower()) == '?')
            catalog.anyColumn.insert(col.toLower(), cls);
    }
    catalogPartial = rc != SQLITE_DONE;
    sqlite3_finalize(st);
    // defaults added after creation
    if (sqlite3_prepare_v2(db, "SELECT tbl, col, expr FROM tsql_defaults", -1, &st, nullptr) == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QString tb = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            auto it = catalog.tables.find(tb.toLower());
            if (it != catalog.tables.end())
                it->defaults.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))),
                                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2))));
        }
        catalogPartial = catalogPartial || rc != SQLITE_DONE;
    }
    sqlite3_finalize(st);
    catalog.dboFunctions.clear();
    catalog.dboTypes = builtinDboTypes();
    sqlite3_prepare_v2(db, "SELECT DISTINCT name FROM pragma_function_list WHERE name LIKE 'dbo\\_%' ESCAPE '\\'", -1,
                       &st, nullptr);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        catalog.dboFunctions
            << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))).mid(4).toLower();
    catalogPartial = catalogPartial || rc != SQLITE_DONE;
    sqlite3_finalize(st);
}

QVariant Engine::Private::varValue(const QString &name) const
{
    const QString n = name.toLower();
    if (n == QLatin1String("@@identity"))
        return identity;
    if (n == QLatin1String("@@rowcount"))
        return rowCount;
    if (n == QLatin1String("@@error") || n == QLatin1String("@@trancount"))
        return qint64(0);
    for (int i = frames.size() - 1; i >= 0; --i) {
        auto it = frames[i].constFind(n);
        if (it != frames[i].constEnd())
            return it->value;
        break; // variables do not reach into nested EXEC strings
    }
    return QVariant();
}

QHash<QString, char> Engine::Private::varTypes() const
{
    QHash<QString, char> out;
    if (!frames.isEmpty())
        for (auto it = frames.last().constBegin(); it != frames.last().constEnd(); ++it)
            out.insert(it.key(), typeClassOf(it->type));
    return out;
}

void Engine::Private::bind(sqlite3_stmt *st, const QStringList &params, const QVariantList &positional)
{
    for (int i = 0; i < params.size(); ++i)
        bindValue(st, i + 1,
                  params[i].startsWith(u'#') ? QVariant(params[i].mid(1).toLongLong()) : varValue(params[i]));
    for (int i = 0; i < positional.size() && i < sqlite3_bind_parameter_count(st); ++i)
        bindValue(st, i + 1, positional[i]);
}

bool Engine::Private::secondRun(QList<size_t> &once, size_t hash, qsizetype most)
{
    if (once.contains(hash))
        return true;
    once.append(hash);
    if (once.size() > most)
        once.removeFirst();
    return false;
}

int Engine::Private::authorizeThrough(void *self, int action, const char *a, const char *b, const char *database,
                                      const char *trigger)
{
    auto *d = static_cast<Private *>(self);
    const int answer = d->authorizer ? d->authorizer(d->authorizerData, action, a, b, database, trigger) : SQLITE_OK;
    if (d->recording)
        d->recording->push_back({action, a, b, database, trigger, answer});
    return answer;
}

bool Engine::Private::stillAuthorized(const AuthCalls &calls) const
{
    if (!authorizer)
        return true;
    auto text = [](const QByteArray &t) { return t.isNull() ? nullptr : t.constData(); };
    for (const AuthCall &c : calls)
        if (authorizer(authorizerData, c.action, text(c.a), text(c.b), text(c.database), text(c.trigger)) != c.answer)
            return false;
    return true;
}

sqlite3_stmt *Engine::Private::takeNative(const QString &text)
{
    auto it = native.find(text);
    if (it == native.end() || it->busy)
        return nullptr;
    const quint64 key = policyKey();
    if ((key == 0 || key != it->askedUnder) && !stillAuthorized(it->calls)) {
        // refused now, or answered otherwise: prepared again, the refusal told as it would be
        sqlite3_finalize(it->st);
        native.erase(it);
        return nullptr;
    }
    it->askedUnder = key;
    it->busy = true;
    return it->st;
}

// A statement of takeNative back after its run: kept when it ran to its end, else dropped.
void Engine::Private::giveBackNative(const QString &text, bool ran)
{
    auto it = native.find(text);
    if (it == native.end())
        return;
    if (!ran) {
        sqlite3_finalize(it->st);
        native.erase(it);
        return;
    }
    sqlite3_reset(it->st);
    sqlite3_clear_bindings(it->st);
    it->busy = false;
    it->used = ++tick;
}

void Engine::Private::keepNative(const QString &text, Native &&n)
{
    sqlite3_reset(n.st);
    sqlite3_clear_bindings(n.st);
    if (native.contains(text)) { // a nested run of the same text kept its own meanwhile
        sqlite3_finalize(n.st);
        return;
    }
    if (native.size() >= MaxNative) {
        // never one in use: its run finds it again when it ends
        auto oldest = native.end();
        for (auto p = native.begin(); p != native.end(); ++p)
            if (!p->busy && (oldest == native.end() || p->used < oldest->used))
                oldest = p;
        if (oldest != native.end()) {
            sqlite3_finalize(oldest->st);
            native.erase(oldest);
        }
    }
    n.used = ++tick;
    n.busy = false;
    native.emplace(text, std::move(n));
}

void Engine::Private::forgetNative()
{
    for (const Native &n : std::as_const(native))
        sqlite3_finalize(n.st);
    native.clear();
}

// Binds and runs one prepared statement, its rows (if it returns any) added to r; SQLITE_DONE
// when it ran to its end, else the failing code with r saying why.
int Engine::Private::stepNative(sqlite3_stmt *st, const QVariantList &params, ExecResult &r)
{
    for (int i = 0; i < params.size() && i < sqlite3_bind_parameter_count(st); ++i)
        bindValue(st, i + 1, params[i]);
    // The columns after the first step: a kept statement is prepared again there when the
    // schema changed since.
    int rc = sqlite3_step(st);
    const int n = sqlite3_column_count(st);
    ResultSet set;
    if (n > 0) {
        set.columns.reserve(n);
        for (int i = 0; i < n; ++i)
            set.columns << QString::fromUtf8(sqlite3_column_name(st, i));
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << columnValue(st, i);
        if (!counted(st, n)) {
            r = ExecResult{};
            r.ok = false;
            r.error = resultTooLargeText();
            return SQLITE_TOOBIG;
        }
        set.rows << row;
    }
    if (rc != SQLITE_DONE) {
        // the message before finalize: it resets the connection's error
        r.ok = false;
        r.busy = isBusy(rc);
        r.error = nativeMessage(db);
        r.sets.clear();
        return rc;
    }
    if (n > 0)
        r.sets << set;
    else
        r.rowsAffected = sqlite3_changes(db);
    return SQLITE_DONE;
}

std::shared_ptr<const QList<StmtPtr>> Engine::Private::parse(const QString &text, QString *error)
{
    auto it = parsed.find(text);
    if (it != parsed.end()) {
        it->used = ++tick;
        return it->stmts;
    }
    QList<StmtPtr> stmts;
    if (!parseBatch(text, &stmts, error))
        return nullptr;
    auto kept = std::make_shared<const QList<StmtPtr>>(std::move(stmts));
    if (!secondRun(parsedOnce, qHash(text)))
        return kept;
    if (parsed.size() >= MaxParsed) {
        auto oldest = parsed.begin();
        for (auto p = parsed.begin(); p != parsed.end(); ++p)
            if (p->used < oldest->used)
                oldest = p;
        parsed.erase(oldest);
    }
    parsed.insert(text, Parsed{kept, ++tick});
    return kept;
}

sqlite3_stmt *Engine::Private::takePrepared(const QByteArray &text)
{
    auto it = prepared.find(text);
    if (it == prepared.end())
        return nullptr;
    sqlite3_stmt *st = it->st;
    prepared.erase(it);
    return st;
}

void Engine::Private::keepPrepared(const QByteArray &text, sqlite3_stmt *st)
{
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (prepared.contains(text) || // a nested run of the same text kept its own meanwhile
        !secondRun(preparedOnce, qHash(text))) {
        sqlite3_finalize(st);
        return;
    }
    if (prepared.size() >= MaxPrepared) {
        auto oldest = prepared.begin();
        for (auto p = prepared.begin(); p != prepared.end(); ++p)
            if (p->used < oldest->used)
                oldest = p;
        sqlite3_finalize(oldest->st);
        prepared.erase(oldest);
    }
    prepared.insert(text, Prepared{st, ++tick});
}

// BEGIN, COMMIT and ROLLBACK around each batch, kept like the statements; the step's result code.
int Engine::Private::control(const QByteArray &sql)
{
    sqlite3_stmt *st = takePrepared(sql);
    int rc = SQLITE_OK;
    if (!st && (rc = sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                        nullptr)) != SQLITE_OK) {
        sqlite3_finalize(st);
        return rc;
    }
    rc = sqlite3_step(st);
    keepPrepared(sql, st);
    return rc == SQLITE_ROW ? SQLITE_DONE : rc;
}

void Engine::Private::forgetPrepared()
{
    for (const Prepared &p : std::as_const(prepared))
        sqlite3_finalize(p.st);
    prepared.clear();
}

// The statement's translation, made again only when the catalog was read again since. Kept only
// where no variable is declared (the text's meaning depends on their types) and the text does
// not name rows found by a look-up (they change with the data).
template <class Make> Translation Engine::Private::translated(const Statement &s, Make make)
{
    const bool plain = frames.isEmpty() || frames.last().isEmpty();
    if (plain && s.kept && s.keptFor == catalogGen)
        return *s.kept;
    Translator tr(catalog, varTypes(), &lookup);
    tr.bindNumbers();
    Translation t = make(tr);
    if (plain && t.ok && !tr.readRows()) {
        s.kept = std::make_shared<const Translation>(t);
        s.keptFor = catalogGen;
    }
    return t;
}

ResultSet Engine::Private::run(const QString &sql, const QStringList &params, bool wantRows,
                               const QVariantList &positional, bool keep)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *st = keep ? takePrepared(text) : nullptr;
    if (!st && sqlite3_prepare_v3(db, text.constData(), int(text.size()), keep ? SQLITE_PREPARE_PERSISTENT : 0, &st,
                                  nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        throw ExecError{sqliteMessage(db), isBusy(sqlite3_errcode(db))};
    }
    bind(st, params, positional);
    // The columns after the first step: a kept statement is prepared again there when the
    // schema changed since (SELECT * then names the columns of now).
    int rc = sqlite3_step(st);
    ResultSet set;
    const int n = sqlite3_column_count(st);
    if (wantRows)
        for (int i = 0; i < n; ++i)
            set.columns << QString::fromUtf8(sqlite3_column_name(st, i));
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        if (!wantRows)
            continue;
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << columnValue(st, i);
        if (!counted(st, n)) {
            sqlite3_finalize(st);
            throw ExecError{resultTooLargeText()};
        }
        set.rows << row;
    }
    if (rc != SQLITE_DONE) {
        const QString msg = sqliteMessage(db);
        const bool busy = isBusy(rc);
        sqlite3_finalize(st);
        throw ExecError{msg, busy};
    }
    if (keep && st)
        keepPrepared(text, st);
    else
        sqlite3_finalize(st);
    return set;
}

QVariant Engine::Private::scalar(const Expr &e)
{
    Translator tr(catalog, varTypes(), &lookup);
    const Translation t = tr.expression(e);
    if (!t.ok)
        throw ExecError{t.error};
    const ResultSet rs = run(t.sql, t.params, true, {}, true);
    return rs.rows.isEmpty() ? QVariant() : rs.rows[0].value(0);
}

bool Engine::Private::condition(const Expr &e)
{
    Translator tr(catalog, varTypes(), &lookup);
    auto wrap = std::make_shared<Expr>();
    wrap->kind = Expr::Case;
    auto one = std::make_shared<Expr>(), zero = std::make_shared<Expr>();
    one->kind = zero->kind = Expr::Number;
    one->text = QStringLiteral("1");
    zero->text = QStringLiteral("0");
    wrap->kids << ExprPtr() << std::make_shared<Expr>(e) << one << zero;
    wrap->hasElse = true;
    const Translation t = tr.expression(*wrap);
    if (!t.ok)
        throw ExecError{t.error};
    const ResultSet rs = run(t.sql, t.params, true, {}, true);
    return !rs.rows.isEmpty() && rs.rows[0].value(0).toLongLong() == 1;
}

void Engine::Private::assign(const QString &name, const QVariant &v)
{
    if (frames.isEmpty() || !frames.last().contains(name.toLower()))
        throw ExecError{QStringLiteral("Must declare the scalar variable \"%1\".").arg(name)};
    Variable &var = frames.last()[name.toLower()];
    const char cls = typeClassOf(var.type);
    QVariant value = v;
    if (!v.isNull()) {
        if (cls == 'i')
            value = qint64(v.toDouble());
        else if (cls == 'r')
            value = v.toDouble();
        else if (cls == 't')
            value = truncatedToType(v.toString(), var.type);
    }
    var.value = value;
}

// A table-valued function in FROM runs as the registered procedure of the same name; its first
// result set becomes the temporary table the translated query reads.
void Engine::Private::fillFunctionTables(const QList<TableRefPtr> &from)
{
    for (const TableRefPtr &r : from) {
        QList<TableRefPtr> all{r};
        for (const auto &j : r->joins)
            all << j.ref;
        for (const TableRefPtr &x : all) {
            if (x->kind == TableRef::Derived) {
                fillFunctionTables(*x->select);
                continue;
            }
            if (x->kind != TableRef::Function)
                continue;
            QString key = x->name.toLower();
            auto it = procs.constFind(key);
            if (it == procs.constEnd())
                throw ExecError{QStringLiteral("Invalid object name '%1'.").arg(x->name)};
            QVariantList args;
            for (const ExprPtr &a : x->args)
                args << scalar(*a);
            const ExecResult fr = asOwnCode([&] { return it.value()(*q, args, {}); });
            if (!fr.ok)
                throw ExecError{fr.error};
            const QString tname = QStringLiteral("tvf_") + key;
            run(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quoteIdent(tname)), {}, false);
            const ResultSet rs = fr.sets.value(0);
            QStringList cols, marks;
            for (const QString &c : rs.columns) {
                cols << quoteIdent(c);
                marks << QStringLiteral("?");
            }
            if (cols.isEmpty())
                throw ExecError{QStringLiteral("The function '%1' returned no table.").arg(x->name)};
            run(QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(quoteIdent(tname), cols.join(u',')), {}, false);
            const QString ins =
                QStringLiteral("INSERT INTO temp.%1 VALUES (%2)").arg(quoteIdent(tname), marks.join(u','));
            for (const QVariantList &row : rs.rows)
                run(ins, {}, false, row);
        }
    }
}

void Engine::Private::fillFunctionTables(const Select &s)
{
    fillFunctionTables(s.from);
    if (s.next)
        fillFunctionTables(*s.next);
}

} // namespace tsql

namespace tsql {

void Engine::Private::dml(const Translation &t, ExecResult &r, const QString &table, bool isInsert)
{
    if (!t.ok)
        throw ExecError{t.error};
    run(t.sql, t.params, false, {}, true);
    rowCount = sqlite3_changes(db);
    r.rowsAffected = rowCount;
    r.dataRan = true;
    if (isInsert) {
        const Catalog::Table *tb = catalog.table(table);
        // @@IDENTITY follows inserts into tables with an identity column, and is NULL otherwise
        if (tb && !tb->identity.isEmpty()) {
            if (rowCount > 0)
                identity = qint64(sqlite3_last_insert_rowid(db));
        } else if (rowCount > 0) {
            identity = QVariant();
        }
    }
}

void Engine::Private::callProcedure(Engine &self, const Statement &s, ExecResult &r)
{
    const QString name = s.proc.toLower();
    QVariantList positional;
    QVariantMap named;
    for (const auto &a : s.args) {
        const QVariant v = scalar(*a.second);
        if (a.first.isEmpty()) {
            if (!named.isEmpty())
                throw ExecError{QStringLiteral("Must pass parameter number %1 and subsequent parameters as '@name = "
                                               "value'.")
                                    .arg(positional.size() + named.size() + 1)};
            positional << v;
        } else {
            named.insert(a.first.toLower(), v);
        }
    }
    if (name == QLatin1String("sp_addextendedproperty") || name == QLatin1String("sp_dbcmptlevel"))
        return; // descriptions and the compatibility level change nothing here
    if (name == QLatin1String("sp_executesql")) {
        if (positional.isEmpty())
            throw ExecError{QStringLiteral("Procedure 'sp_executesql' expects parameter '@statement'.")};
        QString err;
        const std::shared_ptr<const QList<StmtPtr>> stmts = parse(positional[0].toString(), &err);
        if (!stmts)
            throw ExecError{err};
        QHash<QString, Variable> frame;
        if (positional.size() > 1) {
            // "@a INT, @b VARCHAR(10)": declared names take the named or the following positional values
            const QStringList defs = positional[1].toString().split(u',', Qt::SkipEmptyParts);
            int pi = 2;
            for (const QString &d : defs) {
                const QString t = d.trimmed();
                const QString vname = t.section(u' ', 0, 0).toLower();
                Variable v;
                v.type = t.section(u' ', 1).trimmed();
                v.value = named.contains(vname) ? named.value(vname) : positional.value(pi++);
                frame.insert(vname, v);
            }
        }
        frames.append(frame);
        try {
            enterNested();
            execBatch(self, *stmts, r);
        } catch (...) {
            frames.removeLast();
            throw;
        }
        frames.removeLast();
        return;
    }
    auto it = procs.constFind(name);
    if (it == procs.constEnd())
        throw ExecError{QStringLiteral("Could not find stored procedure '%1'.").arg(s.proc)};
    const ExecResult pr = asOwnCode([&] { return it.value()(self, positional, named); });
    if (!pr.ok)
        throw ExecError{pr.error};
    r.sets << pr.sets;
    r.rowsAffected = pr.rowsAffected;
    r.dataRan = true;
    if (pr.lastIdentity)
        identity = pr.lastIdentity;
}

void Engine::Private::execBatch(Engine &self, const QList<StmtPtr> &stmts, ExecResult &r)
{
    for (const StmtPtr &s : stmts) {
        // a batch of many quick statements stops between them, where SQLite's own check never runs
        if (pastThreadDeadline())
            throw ExecError{QStringLiteral("Query timeout expired")};
        execStatement(self, *s, r);
    }
}

void Engine::Private::execStatement(Engine &self, const Statement &s, ExecResult &r)
{
    switch (s.kind) {
    case Statement::SelectStmt: {
        fillFunctionTables(*s.select);
        const Translation t = translated(s, [&s](Translator &tr) { return tr.select(*s.select); });
        if (!t.ok)
            throw ExecError{t.error};
        bool assigns = false;
        for (const SelectItem &it : s.select->items)
            assigns = assigns || !it.assignVar.isEmpty();
        ResultSet rs = run(t.sql, t.params, true, {}, true);
        rowCount = rs.rows.size();
        if (assigns) {
            for (const QVariantList &row : rs.rows)
                for (int i = 0; i < s.select->items.size(); ++i)
                    if (!s.select->items[i].assignVar.isEmpty())
                        assign(s.select->items[i].assignVar, row.value(i));
        } else {
            r.sets << rs;
        }
        return;
    }
    case Statement::Insert: {
        if (s.select)
            fillFunctionTables(*s.select);
        dml(translated(s, [&s](Translator &tr) { return tr.insert(s); }), r, s.table, true);
        return;
    }
    case Statement::Update: {
        fillFunctionTables(s.from);
        dml(translated(s, [&s](Translator &tr) { return tr.update(s); }), r, s.table, false);
        return;
    }
    case Statement::Delete: {
        fillFunctionTables(s.from);
        dml(translated(s, [&s](Translator &tr) { return tr.remove(s); }), r, s.table, false);
        return;
    }
    case Statement::If:
        if (condition(*s.cond))
            execStatement(self, *s.thenStmt, r);
        else if (s.elseStmt)
            execStatement(self, *s.elseStmt, r);
        return;
    case Statement::While: {
        int guard = 0;
        while (condition(*s.cond)) {
            if (++guard > 1000000)
                throw ExecError{QStringLiteral("WHILE loop ran away")};
            if (pastThreadDeadline())
                throw ExecError{QStringLiteral("Query timeout expired")};
            execStatement(self, *s.thenStmt, r);
        }
        return;
    }
    case Statement::Block:
        execBatch(self, s.body, r);
        return;
    case Statement::Declare:
        for (const Statement::Var &v : s.vars) {
            if (frames.last().contains(v.name.toLower()))
                throw ExecError{QStringLiteral("The variable name '%1' has already been declared.").arg(v.name)};
            frames.last().insert(v.name.toLower(), Variable{v.type, QVariant()});
            if (v.init)
                assign(v.name, scalar(*v.init));
        }
        return;
    case Statement::Set:
        assign(s.var, scalar(*s.expr));
        return;
    case Statement::Exec:
        callProcedure(self, s, r);
        return;
    case Statement::ExecString: {
        const QString text = scalar(*s.expr).toString();
        QString err;
        const std::shared_ptr<const QList<StmtPtr>> stmts = parse(text, &err);
        if (!stmts)
            throw ExecError{err};
        frames.append(QHash<QString, Variable>());
        try {
            enterNested();
            execBatch(self, *stmts, r);
        } catch (...) {
            frames.removeLast();
            throw;
        }
        frames.removeLast();
        return;
    }
    case Statement::Truncate: {
        const Catalog::Table *t = catalog.table(s.table);
        if (!t || t->view)
            throw ExecError{QStringLiteral("Cannot find the object \"%1\" because it does not exist or you do not "
                                           "have permissions.")
                                .arg(s.table)};
        run(QStringLiteral("DELETE FROM %1").arg(quoteIdent(t->name)), {}, false);
        // the engine's own sequence, reset as SQL Server resets the identity
        asOwnCode([&] {
            run(QStringLiteral("DELETE FROM sqlite_sequence WHERE name=%1").arg(quoteString(t->name)), {}, false);
        });
        return;
    }
    case Statement::AlterAdd: {
        const Catalog::Table *t = catalog.table(s.table);
        if (!t || t->view)
            throw ExecError{QStringLiteral("Cannot find the object \"%1\".").arg(s.table)};
        for (const ColumnDef &c : s.columnDefs)
            if (t->types.contains(c.name.toLower()))
                throw ExecError{QStringLiteral("Column names in each table must be unique. Column name '%1' in table "
                                               "'%2' is specified more than once.")
                                    .arg(c.name, t->name)};
        // SQL Server leaves existing rows NULL in a nullable column added with a DEFAULT and
        // uses the default for later inserts only; SQLite would fill the old rows, so such a
        // default is kept aside like one added by ADD DEFAULT ... FOR.
        Statement plain = s;
        QList<QPair<QString, QString>> later;
        for (ColumnDef &c : plain.columnDefs) {
            if (c.defaultValue && !c.notNull) {
                Translator dt(catalog, varTypes());
                const Translation x = dt.expression(*c.defaultValue);
                if (!x.ok)
                    throw ExecError{x.error};
                later << qMakePair(c.name, x.sql.mid(7));
                c.defaultValue.reset();
            }
        }
        Translator tr(catalog, varTypes());
        QString err;
        const QStringList sqls = tr.alterAdd(plain, &err);
        if (!err.isEmpty())
            throw ExecError{err};
        for (const QString &q : sqls)
            run(q, {}, false);
        for (const auto &dflt : later)
            asOwnCode([&] {
                run(QStringLiteral("INSERT INTO tsql_defaults(tbl,col,expr) VALUES (?,?,?)"), {}, false,
                    {t->name, dflt.first, dflt.second});
            });
        refreshCatalog();
        return;
    }
    case Statement::AlterAddDefault: {
        const Catalog::Table *t = catalog.table(s.table);
        if (!t || !t->types.contains(s.columns.value(0).toLower()))
            throw ExecError{QStringLiteral("Invalid column name '%1'.").arg(s.columns.value(0))};
        if (t->defaults.contains(s.columns[0]))
            throw ExecError{QStringLiteral("Column already has a DEFAULT bound to it.")};
        Translator tr(catalog, varTypes());
        const Translation x = tr.expression(*s.expr);
        if (!x.ok)
            throw ExecError{x.error};
        asOwnCode([&] {
            run(QStringLiteral("INSERT INTO tsql_defaults(tbl,col,expr) VALUES (?,?,?)"), {}, false,
                {t->name, s.columns[0], x.sql.mid(7)});
        });
        refreshCatalog();
        return;
    }
    case Statement::CreateTable: {
        if (catalog.table(s.table))
            throw ExecError{QStringLiteral("There is already an object named '%1' in the database.").arg(s.table)};
        Translator tr(catalog, varTypes());
        const Translation t = tr.createTable(s);
        if (!t.ok)
            throw ExecError{t.error};
        run(t.sql, {}, false);
        refreshCatalog();
        return;
    }
    case Statement::Drop:
        if (s.objectKind == QLatin1String("TABLE") || s.objectKind == QLatin1String("VIEW")) {
            const Catalog::Table *t = catalog.table(s.table);
            if (!t)
                throw ExecError{QStringLiteral("Cannot drop the %1 '%2', because it does not exist or you do not "
                                               "have permission.")
                                    .arg(s.objectKind.toLower(), s.table)};
            run(QStringLiteral("DROP %1 %2")
                    .arg(t->view ? QStringLiteral("VIEW") : QStringLiteral("TABLE"), quoteIdent(t->name)),
                {}, false);
            // its defaults added later go with it: a table made anew under the name has none
            asOwnCode([&] { run(QStringLiteral("DELETE FROM tsql_defaults WHERE tbl=?"), {}, false, {t->name}); });
            refreshCatalog();
            return;
        }
        // functions, procedures and triggers of uploaded scripts are done natively: dropping one
        // before its re-creation changes nothing, which a guarded caller is told rather than done
        if (noOpRefusal) {
            const QString why = noOpRefusal(s.objectKind, s.table);
            if (!why.isEmpty())
                throw ExecError{why};
        }
        return;
    case Statement::Return:
        throw ReturnSignal{};
    case Statement::Print:
    case Statement::NoOp:
        return;
    }
}

Engine::Engine(const QString &dbPath, bool createSchemaWhenMissing) : d(std::make_unique<Private>())
{
    // SQLite counts every allocation under one mutex for the whole process: a post then waits
    // for the reports' allocations on their own connections. Nothing here reads those counts.
    // Only possible before SQLite's first use; later it is refused and changes nothing.
    static const int memoryCounts = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(memoryCounts);
    d->q = this;
    // A connection is used by one thread at a time (the servers hand each out under a lock of
    // their own, and release its caches under that lock too): SQLite's own mutex around every
    // call would only be taken and given back again.
    sqlite3_open_v2(dbPath.toUtf8().constData(), &d->db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, logWritesVfs());
    // The write-ahead log's index stays when the last connection closes, and the log is cut to
    // nothing (a log grown past the limit is cut back after a checkpoint as well): opening the
    // file again needs no room on the disk, so a full disk can still be read.
    int keep = 1;
    sqlite3_file_control(d->db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    sqlite3_exec(d->db, "PRAGMA journal_size_limit=67108864", nullptr, nullptr, nullptr);
    d->search = std::make_unique<SearchCache>(d->db);
    d->lookup = [this](const QString &table, const QStringList &columns, const QString &text) {
        // a text held by several rows is looked for row by row as before: their order stays that
        // of SQLite's pass over the table
        return d->search->rowsHolding(table, columns, text, 1);
    };
    registerFunctions(d->db);
    sqlite3_set_authorizer(d->db, Private::authorizeThrough, d.get());
    if (createSchemaWhenMissing)
        createSchema(d->db);
    d->refreshCatalog();
}

Engine::~Engine()
{
    d->forgetPrepared();
    d->forgetNative();
    sqlite3_finalize(d->versionQuery);
    if (d->db)
        sqlite3_close(d->db);
}

ExecResult Engine::exec(const QString &batch)
{
    if (d->catalogPartial)
        d->refreshCatalog();
    ExecResult r;
    if (d->frames.size() > MaxExecNesting) {
        r.ok = false;
        r.error = nestingText();
        return r;
    }
    d->startCounting();
    QString err;
    // held while it runs: a nested batch may push it out of the connection's list
    const std::shared_ptr<const QList<StmtPtr>> stmts = d->parse(batch, &err);
    if (!stmts) {
        r.ok = false;
        r.error = err;
        return r;
    }
    const bool outer = sqlite3_get_autocommit(d->db) != 0;
    const QString sp = outer ? QString() : QStringLiteral("tsql_sp%1").arg(++d->savepoint);
    if (outer) {
        if (sqlite3_txn_state(d->db, nullptr) == SQLITE_TXN_NONE)
            d->search->readBegins();
        if (d->control(QByteArrayLiteral("BEGIN")) != SQLITE_DONE) {
            r.ok = false;
            r.busy = isBusy(sqlite3_errcode(d->db));
            r.error = sqliteMessage(d->db);
            return r;
        }
    } else
        sqlite3_exec(d->db, QStringLiteral("SAVEPOINT %1").arg(sp).toUtf8().constData(), nullptr, nullptr, nullptr);
    d->frames.append(QHash<QString, Variable>());
    ++d->depth;
    const BatchText text(d->batchText);
    try {
        d->execBatch(*this, *stmts, r);
    } catch (const ExecError &e) {
        r.ok = false;
        r.error = e.message;
        r.busy = e.busy;
    } catch (const ReturnSignal &) {
    }
    --d->depth;
    d->frames.removeLast();
    if (r.ok && d->depth == 0 && d->batchCheck) {
        const QString why = d->asOwnCode(d->batchCheck);
        if (!why.isEmpty()) {
            r.ok = false;
            r.error = why;
            r.sets.clear();
        }
    }
    if (r.ok && outer && d->control(QByteArrayLiteral("COMMIT")) != SQLITE_DONE) {
        // a commit that could not be written (a full disk) leaves nothing behind
        r.ok = false;
        r.busy = isBusy(sqlite3_errcode(d->db));
        r.error = sqliteMessage(d->db);
    }
    if (r.ok) {
        if (!outer)
            sqlite3_exec(d->db, QStringLiteral("RELEASE %1").arg(sp).toUtf8().constData(), nullptr, nullptr, nullptr);
    } else {
        if (outer) {
            if (sqlite3_get_autocommit(d->db) == 0)
                d->control(QByteArrayLiteral("ROLLBACK"));
        } else {
            sqlite3_exec(d->db, QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(sp).toUtf8().constData(), nullptr,
                         nullptr, nullptr);
        }
        r.sets.clear();
        d->refreshCatalog(); // DDL of the failed batch is gone again
        // the rows of a refused result were many small blocks: give their pages back
        if (outer && d->resultBytes > MaxResultBytes / 4)
            malloc_trim(0);
    }
    if (outer)
        d->search->settle();
    r.lastIdentity = d->identity.toLongLong();
    return r;
}

QString Engine::translate(const QString &tsql, QString *error)
{
    QList<StmtPtr> stmts;
    QString err;
    QStringList out;
    if (!parseBatch(tsql, &stmts, &err)) {
        if (error)
            *error = err;
        return QString();
    }
    QHash<QString, char> vars;
    std::function<void(const Statement &)> walk = [&](const Statement &s) {
        if (!err.isEmpty())
            return;
        Translator tr(d->catalog, vars);
        Translation t;
        switch (s.kind) {
        case Statement::SelectStmt:
            t = tr.select(*s.select);
            break;
        case Statement::Insert:
            t = tr.insert(s);
            break;
        case Statement::Update:
            t = tr.update(s);
            break;
        case Statement::Delete:
            t = tr.remove(s);
            break;
        case Statement::CreateTable:
            t = tr.createTable(s);
            break;
        case Statement::Declare:
            for (const auto &v : s.vars)
                vars.insert(v.name.toLower(), typeClassOf(v.type));
            return;
        case Statement::If:
        case Statement::While:
            t = tr.expression(*s.cond);
            if (t.ok)
                out << t.sql;
            else
                err = t.error;
            walk(*s.thenStmt);
            if (s.elseStmt)
                walk(*s.elseStmt);
            return;
        case Statement::Block:
            for (const StmtPtr &b : s.body)
                walk(*b);
            return;
        case Statement::Set:
            t = tr.expression(*s.expr);
            break;
        default:
            out << QStringLiteral("-- ") + s.sourceText.left(60);
            return;
        }
        if (!t.ok)
            err = t.error;
        else
            out << t.sql;
    };
    for (const StmtPtr &s : stmts)
        walk(*s);
    if (error)
        *error = err;
    return err.isEmpty() ? out.join(QStringLiteral(";\n")) : QString();
}

void Engine::setBatchCheck(std::function<QString()> check)
{
    d->batchCheck = std::move(check);
}

void Engine::setNoOpRefusal(std::function<QString(const QString &, const QString &)> refusal)
{
    d->noOpRefusal = std::move(refusal);
}

bool Engine::runningBatchText() const
{
    return d->batchText > 0;
}

void Engine::registerProcedure(const QString &name, Procedure proc)
{
    QString key = name.toLower();
    if (key.startsWith(QLatin1String("dbo.")))
        key = key.mid(4);
    d->procs.insert(key, std::move(proc));
}

namespace {
// The first word of a text, in lower case (at most 10 letters).
QLatin1StringView firstWord(const QString &text, char (&buf)[11])
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    int n = 0;
    for (; i < text.size() && n < 10; ++i) {
        const char16_t c = text.at(i).unicode();
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            break;
        buf[n++] = char(c | 0x20);
    }
    buf[n] = 0;
    return QLatin1StringView(buf, n);
}
} // namespace

ExecResult Engine::execNative(const QString &sqliteSql, const QVariantList &params)
{
    ExecResult r;
    d->startCounting();
    char wordBuf[11];
    const QLatin1StringView word = firstWord(sqliteSql, wordBuf);
    auto finish = [&] {
        r.lastIdentity = sqlite3_last_insert_rowid(d->db);
        d->search->settle();
        return r;
    };
    if (sqlite3_stmt *kept = d->takeNative(sqliteSql)) {
        const int rc = d->stepNative(kept, params, r);
        d->giveBackNative(sqliteSql, rc == SQLITE_DONE);
        return rc == SQLITE_DONE ? finish() : r;
    }
    // Texts that change the schema or the connection are not kept; nor are texts seen once.
    static const QSet<QLatin1StringView> keptWords = {
        QLatin1StringView("select"),   QLatin1StringView("insert"),    QLatin1StringView("update"),
        QLatin1StringView("delete"),   QLatin1StringView("replace"),   QLatin1StringView("with"),
        QLatin1StringView("begin"),    QLatin1StringView("commit"),    QLatin1StringView("end"),
        QLatin1StringView("rollback"), QLatin1StringView("savepoint"), QLatin1StringView("release")};
    bool keep = keptWords.contains(word) && Private::secondRun(d->nativeOnce, qHash(sqliteSql), 4 * Private::MaxNative);
    const QByteArray text = sqliteSql.toUtf8();
    const char *tail = text.constData();
    const char *end = text.constData() + text.size();
    while (tail < end && *tail) {
        sqlite3_stmt *st = nullptr;
        Private::AuthCalls calls;
        const quint64 askedUnder = d->policyKey();
        d->recording = keep ? &calls : nullptr;
        const int prepared =
            sqlite3_prepare_v3(d->db, tail, int(end - tail), keep ? SQLITE_PREPARE_PERSISTENT : 0, &st, &tail);
        d->recording = nullptr;
        if (prepared != SQLITE_OK) {
            r.ok = false;
            r.busy = isBusy(prepared);
            r.error = nativeMessage(d->db);
            r.sets.clear();
            return r;
        }
        if (!st)
            continue;
        // kept only when it is the whole text and the engine's authorizer was asked about it (an
        // authorizer set on the handle directly is not asked again)
        if (keep) {
            const char *rest = tail;
            while (rest < end && (*rest == ';' || QChar::isSpace(uchar(*rest))))
                ++rest;
            keep = rest == end && !calls.empty();
        }
        const int rc = d->stepNative(st, params, r);
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(st);
            return r;
        }
        if (keep)
            d->keepNative(sqliteSql, Private::Native{st, std::move(calls), 0, false, askedUnder});
        else
            sqlite3_finalize(st);
    }
    finish();
    if (word == QLatin1String("create") || word == QLatin1String("alter") || word == QLatin1String("drop"))
        d->refreshCatalog();
    return r;
}

ExecResult Engine::beginWrite()
{
    if (sqlite3_txn_state(d->db, nullptr) == SQLITE_TXN_NONE)
        d->search->readBegins();
    return execNative(QStringLiteral("BEGIN IMMEDIATE"));
}

ExecResult Engine::commit()
{
    ExecResult r = execNative(QStringLiteral("COMMIT"));
    if (!r.ok && sqlite3_get_autocommit(d->db) == 0)
        execNative(QStringLiteral("ROLLBACK"));
    d->search->settle();
    return r;
}

void Engine::rollback()
{
    if (sqlite3_get_autocommit(d->db) == 0)
        execNative(QStringLiteral("ROLLBACK"));
}

ExecResult Engine::execKept(const QString &sqliteSql, const QVariantList &params)
{
    ExecResult r;
    d->startCounting();
    try {
        ResultSet set = d->run(sqliteSql, {}, true, params, true);
        if (!set.columns.isEmpty())
            r.sets << set;
        r.rowsAffected = sqlite3_changes(d->db);
    } catch (const ExecError &e) {
        r.ok = false;
        r.error = e.message;
        r.busy = e.busy;
    }
    return r;
}

// One statement that writes nothing, reads the main and temporary databases only and calls only
// functions whose answer follows from their arguments: its answer stays while the data does. The
// program SQLite makes of it is looked at, so what a view calls counts too. The date functions are
// left out (they answer the clock when asked for 'now'), and of the functions added to the
// connection those that say they always give the same answer are trusted.
bool Engine::Private::answerStays(const QString &sql)
{
    static const QSet<QByteArray> pure = {
        "abs",    "avg",    "char",   "coalesce", "count",   "glob",  "group_concat", "hex",       "ifnull",
        "iif",    "instr",  "length", "like",     "likely",  "lower", "ltrim",        "max",       "min",
        "nullif", "printf", "format", "quote",    "replace", "round", "rtrim",        "substr",    "substring",
        "sum",    "total",  "trim",   "typeof",   "unicode", "upper", "unlikely",     "likelihood"};
    QSet<QByteArray> added;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT name FROM pragma_function_list WHERE builtin=0 GROUP BY name "
                           "HAVING min(flags & 0x800)>0",
                           -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            added << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))).toLower();
    sqlite3_finalize(st);
    const QByteArray text = "EXPLAIN " + sql.toUtf8();
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, &tail) != SQLITE_OK || !st ||
        !QByteArray(tail).trimmed().isEmpty()) {
        sqlite3_finalize(st);
        return false;
    }
    static const QSet<QByteArray> calls = {"Function", "PureFunc", "AggStep",   "AggStep1",
                                           "AggFinal", "AggValue", "AggInverse"};
    static const QSet<QByteArray> refused = {"OpenWrite", "VOpen", "VFilter", "Variable"};
    bool stays = true;
    while (stays && sqlite3_step(st) == SQLITE_ROW) {
        const QByteArray op(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        if (refused.contains(op) || (op == "Transaction" && sqlite3_column_int(st, 2) > 1)) {
            stays = false;
        } else if (calls.contains(op)) {
            QByteArray name(reinterpret_cast<const char *>(sqlite3_column_text(st, 5)));
            name = name.left(name.indexOf('(')).toLower();
            stays = pure.contains(name) || added.contains(name);
        }
    }
    sqlite3_finalize(st);
    return stays;
}

ExecResult Engine::readKept(const QString &sqliteSql)
{
    const SearchCache::Stamp now = d->search->stamp();
    for (qsizetype i = 0; i < d->kept.size(); ++i) {
        if (d->kept[i].sql != sqliteSql)
            continue;
        Private::Kept k = d->kept.takeAt(i);
        if (k.stamp != now)
            break;
        d->kept.prepend(std::move(k));
        return d->kept.first().answer;
    }
    // what an open write transaction shows may still be rolled back
    const bool writing = sqlite3_txn_state(d->db, nullptr) == SQLITE_TXN_WRITE;
    ExecResult r = execNative(sqliteSql);
    if (!r.ok || writing || r.sets.size() != 1 || r.sets.first().rows.size() > 16)
        return r;
    auto verdict = d->keepable.constFind(sqliteSql);
    if (verdict == d->keepable.cend() || verdict->first != now.schema) {
        if (d->keepable.size() > 64)
            d->keepable.clear();
        verdict = d->keepable.insert(sqliteSql, {now.schema, d->answerStays(sqliteSql)});
    }
    if (verdict->second) {
        d->kept.prepend({sqliteSql, now, r});
        while (d->kept.size() > Private::MaxKept)
            d->kept.removeLast();
    }
    return r;
}

void Engine::resetSession()
{
    d->identity = QVariant();
    d->rowCount = 0;
    if (d->schemaVersionNow() != d->schemaVersion)
        d->refreshCatalog();
}

void Engine::setAuthorizer(Authorizer authorizer, void *data, AuthorizerPolicy policy)
{
    d->authorizer = authorizer;
    d->authorizerData = data;
    d->policy = policy;
    // what was asked of another authorizer is asked of this one
    for (Private::Native &n : d->native)
        n.askedUnder = 0;
    // set again: SQLite has every prepared statement prepared again, asking the new one
    sqlite3_set_authorizer(d->db, Private::authorizeThrough, d.get());
}

sqlite3 *Engine::handle()
{
    return d->db;
}

} // namespace tsql
