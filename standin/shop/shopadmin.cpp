#include "shop/shopadmin.h"

#include "httpcommon.h"
#include "idhashcrc.h"
#include "shop/masterrules.h"
#include "shopserver.h"
#include "tsqlengine.h"

#include <QMutex>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>
#include <httplib.h>
#include <iterator>
#include <map>
#include <sqlite3.h>

using namespace StandinHttp;

namespace {

QMutex g_lock;
QString g_guardDigest = QStringLiteral("6232D7583873187C249A61BFAE48BAD4");

struct BackupState {
    QByteArray snapshot; // last backup made by LX=100
    QByteArray restore;  // parts received so far by LX=102
    bool restoring = false;
};
std::map<const ShopServer *, BackupState> g_state;

// Tables the procedures empty; the company record, settings and the stand-in's own stay.
const char *const kDocumentTables[] = {"DANJU",       "ZC_SF",  "ZC_DH",     "ZC_SF_XLH", "ZC_SF_YSCM",
                                       "ZC_SF_PHZBQ", "XJYHMX", "HY_JFInfo", "FCXM_SF",   "BSBYCE"};
const char *const kMasterTables[] = {"ML_ZCA", "RY_GYS", "ML_HYGS", "ML_KM", "ML_XJYHLB", "ML_JSZH", "WorkLog"};

tsql::ExecResult answer(const QString &text)
{
    tsql::ExecResult r;
    tsql::ResultSet s;
    s.columns << QStringLiteral("JG");
    s.rows << QVariantList{text};
    r.sets << s;
    return r;
}

bool guardOk(const QVariantList &args)
{
    const QString arg = args.value(0).toString();
    return !arg.isEmpty() && MD5HexUtf8(arg).compare(ShopAdmin::guardDigest(), Qt::CaseInsensitive) == 0;
}

void emptyTables(tsql::Engine &e, const char *const *tables, int n)
{
    for (int i = 0; i < n; ++i)
        e.execNative(QStringLiteral("DELETE FROM %1").arg(QLatin1String(tables[i])));
}

QByteArray snapshotOf(tsql::Engine &e)
{
    sqlite3_int64 size = 0;
    unsigned char *bytes = sqlite3_serialize(e.handle(), "main", &size, 0);
    if (!bytes)
        return {};
    QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(size));
    sqlite3_free(bytes);
    return out;
}

// Copies a snapshot over the live database; false (nothing changed) when it is no database.
bool restoreFrom(tsql::Engine &e, const QByteArray &bytes, QString *why)
{
    if (!bytes.startsWith(QByteArrayLiteral("SQLite format 3"))) {
        *why = QStringLiteral("备份文件格式错误");
        return false;
    }
    // Table by table inside one transaction: the live connection keeps its functions and state.
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
        *why = QStringLiteral("数据库打开失败");
        return false;
    }
    e.execNative(QStringLiteral("ATTACH DATABASE ?1 AS bk"), {file.fileName()});
    const tsql::ExecResult check = e.execNative(QStringLiteral("PRAGMA bk.quick_check"));
    if (!check.ok || check.sets.value(0).rows.value(0).value(0).toString() != QLatin1String("ok")) {
        e.execNative(QStringLiteral("DETACH DATABASE bk"));
        *why = QStringLiteral("备份文件已损坏");
        return false;
    }
    const tsql::ExecResult tables = e.execNative(
        QStringLiteral("SELECT name FROM bk.sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"));
    bool ok = tables.ok && !tables.sets.isEmpty();
    // Every table is emptied before any is filled, the master tables last: goods and partners
    // that documents name cannot be deleted while those documents are there.
    QStringList names;
    for (const QVariantList &row : ok ? tables.sets.first().rows : QList<QVariantList>())
        names << row.value(0).toString().replace(u'"', QStringLiteral("\"\""));
    std::stable_partition(names.begin(), names.end(), [](const QString &t) {
        return t.compare(QLatin1String("ML_ZCA"), Qt::CaseInsensitive) != 0 &&
               t.compare(QLatin1String("RY_GYS"), Qt::CaseInsensitive) != 0;
    });
    ok = ok && e.beginWrite().ok;
    for (const QString &t : std::as_const(names))
        if (ok)
            ok = e.execNative(QStringLiteral("DELETE FROM main.\"%1\"").arg(t)).ok;
    for (const QString &t : std::as_const(names))
        if (ok)
            ok = e.execNative(QStringLiteral("INSERT INTO main.\"%1\" SELECT * FROM bk.\"%1\"").arg(t)).ok;
    // The restored WorkLog rows went through its trigger into WorkLogA once more: the log holds
    // the backup's own lines, each once.
    if (ok && names.contains(QStringLiteral("WorkLogA"), Qt::CaseInsensitive))
        ok = e.execNative(QStringLiteral("DELETE FROM main.WorkLogA")).ok &&
             e.execNative(QStringLiteral("INSERT INTO main.WorkLogA SELECT * FROM bk.WorkLogA")).ok;
    QString unwritten;
    if (ok) {
        const tsql::ExecResult done = e.commit();
        ok = done.ok;
        unwritten = done.error;
    } else {
        e.rollback();
    }
    e.execNative(QStringLiteral("DETACH DATABASE bk"));
    if (!ok)
        *why = unwritten.isEmpty() ? QStringLiteral("备份文件与数据库不符") : unwritten;
    return ok;
}

} // namespace

namespace ShopAdmin {

QString guardDigest()
{
    QMutexLocker lock(&g_lock);
    return g_guardDigest;
}

void setGuardDigest(const QString &digest)
{
    QMutexLocker lock(&g_lock);
    g_guardDigest = digest;
}

bool prepare(tsql::Engine &engine, QString *error)
{
    // WorkLog keeps DT as the client's day count (days since 1899-12-30); the page reads WorkLogA,
    // so every line the client writes to WorkLog is copied there, its day count turned into the
    // engine's date-time text.
    // RY_ZiYuan's JGBM is the server's: the parent's code and the next free four-digit number,
    // given on insert and carried to the whole subtree when a row changes its parent.
    // The next code below NEW.PID: the parent's code and one more than the highest sibling number.
    const QString next = QStringLiteral(
        "COALESCE((SELECT JGBM FROM RY_ZiYuan WHERE ID=NEW.PID),'')||printf('%04d',1+COALESCE((SELECT"
        " MAX(CAST(substr(JGBM,-4) AS INTEGER)) FROM RY_ZiYuan WHERE PID=NEW.PID AND ID<>NEW.ID AND JGBM<>''),0))");
    const QString statements[] = {
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS WorkLog_ToA AFTER INSERT ON WorkLog BEGIN"
                       " INSERT INTO WorkLogA(UID,DT,TXT,IP) VALUES(NEW.UID,"
                       " COALESCE(strftime('%Y-%m-%d %H:%M:%f',julianday('1899-12-30')+NEW.DT),tsql_getdate()),"
                       " NEW.Txt, NEW.IP); END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS RY_ZiYuan_JGBM_Ins AFTER INSERT ON RY_ZiYuan"
                       " WHEN NEW.JGBM IS NULL OR NEW.JGBM='' BEGIN UPDATE RY_ZiYuan SET JGBM=%1 WHERE ID=NEW.ID; END")
            .arg(next),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS RY_ZiYuan_JGBM_Move AFTER UPDATE OF PID ON RY_ZiYuan"
                       " WHEN NEW.PID IS NOT OLD.PID BEGIN UPDATE RY_ZiYuan SET JGBM=%1 WHERE ID=NEW.ID;"
                       " UPDATE RY_ZiYuan SET JGBM=(SELECT JGBM FROM RY_ZiYuan WHERE ID=NEW.ID)||"
                       "substr(JGBM,length(OLD.JGBM)+1) WHERE ID<>NEW.ID AND length(OLD.JGBM)>0 AND"
                       " substr(JGBM,1,length(OLD.JGBM))=OLD.JGBM; END")
            .arg(next),
    };
    for (const QString &s : statements) {
        const tsql::ExecResult r = engine.execNative(s);
        if (!r.ok) {
            if (error)
                *error = r.error;
            return false;
        }
    }
    if (!MasterRules::install(engine, error))
        return false;
    registerProcedures(engine);
    return true;
}

// The administrator's data management empties whole tables: the server's own work, which a
// waiting write does not stop.
void registerProcedures(tsql::Engine &engine)
{
    engine.registerProcedure(QStringLiteral("DATACLEAR"),
                             [](tsql::Engine &e, const QVariantList &args, const QVariantMap &) {
                                 if (!guardOk(args))
                                     return answer(QStringLiteral("失败"));
                                 const tsql::OwnWork own;
                                 emptyTables(e, kDocumentTables, int(std::size(kDocumentTables)));
                                 emptyTables(e, kMasterTables, int(std::size(kMasterTables)));
                                 e.execNative(QStringLiteral("DELETE FROM ML_CKKC"));
                                 e.execNative(QStringLiteral("DELETE FROM RY_ZiYuan WHERE ID<>1"));
                                 e.execNative(QStringLiteral("DELETE FROM ML_CK WHERE ID<>1"));
                                 e.execNative(QStringLiteral("DELETE FROM Standin_Rights"));
                                 return answer(QStringLiteral("成功"));
                             });
    engine.registerProcedure(QStringLiteral("DATAQINLI"),
                             [](tsql::Engine &e, const QVariantList &args, const QVariantMap &) {
                                 if (!guardOk(args))
                                     return answer(QStringLiteral("失败"));
                                 const tsql::OwnWork own;
                                 emptyTables(e, kDocumentTables, int(std::size(kDocumentTables)));
                                 e.execNative(QStringLiteral("DELETE FROM ML_CKKC"));
                                 e.execNative(QStringLiteral("UPDATE ML_JSZH SET QCJE=0"));
                                 return answer(QStringLiteral("成功"));
                             });
    engine.registerProcedure(QStringLiteral("DATAJIEZUAN"),
                             [](tsql::Engine &e, const QVariantList &args, const QVariantMap &) {
                                 if (!guardOk(args))
                                     return answer(QStringLiteral("失败"));
                                 const tsql::OwnWork own;
                                 // Balances stay (stock in ML_CKKC); the documents go.
                                 emptyTables(e, kDocumentTables, int(std::size(kDocumentTables)));
                                 return answer(QStringLiteral("成功"));
                             });
}

size_t pendingRestoreBytes(const ShopServer &server)
{
    QMutexLocker lock(&g_lock);
    const auto it = g_state.find(&server);
    return it == g_state.end() || !it->second.restoring ? 0 : size_t(it->second.restore.size());
}

void dropRestore(const ShopServer &server)
{
    QMutexLocker lock(&g_lock);
    const auto it = g_state.find(&server);
    if (it != g_state.end()) {
        it->second.restore = QByteArray();
        it->second.restoring = false;
    }
}

void forget(const ShopServer &server)
{
    QMutexLocker lock(&g_lock);
    g_state.erase(&server);
}

bool handles(const QString &lx)
{
    return lx == QLatin1String("100") || lx == QLatin1String("101") || lx == QLatin1String("102");
}

void handle(ShopServer &server, const httplib::Request &req, httplib::Response &res, const QString &lx)
{
    // The data-management page's rights: "备份" for a backup and its download, "恢复" for a restore.
    constexpr int kRightNumber = 42;
    const bool restore = lx == QLatin1String("102");
    if (!server.staffHasRight(server.staffOf(req), kRightNumber, restore ? 0x40 : 0x80))
        return sendText(res, 403, restore ? QStringLiteral("您未获得恢复权限") : QStringLiteral("您未获得备份权限"));
    if (lx == QLatin1String("100")) {
        QByteArray snap;
        server.withEngine([&](tsql::Engine &e) { snap = snapshotOf(e); });
        if (snap.isEmpty())
            return sendText(res, 200, QStringLiteral("备份失败"));
        {
            QMutexLocker lock(&g_lock);
            g_state[&server].snapshot = snap;
        }
        return sendText(res, 200, QStringLiteral("已成功备份,%1").arg(MD5Hex(snap)));
    }
    if (lx == QLatin1String("101")) {
        QByteArray snap;
        {
            QMutexLocker lock(&g_lock);
            snap = g_state[&server].snapshot;
        }
        if (snap.isEmpty())
            return sendText(res, 404, QStringLiteral("错误:没有备份"));
        res.status = 200;
        res.set_content(std::string(snap.constData(), size_t(snap.size())), "application/octet-stream");
        return;
    }
    const QString flags = param(req, "JTM");
    if (flags.size() != 2)
        return sendText(res, 200, QStringLiteral("错误:参数错误"));
    const QByteArray part = bodyBytes(req);
    QByteArray whole;
    {
        QMutexLocker lock(&g_lock);
        BackupState &st = g_state[&server];
        if (flags.at(0) == u'1') {
            st.restore.clear();
            st.restoring = true;
        } else if (!st.restoring) {
            return sendText(res, 200, QStringLiteral("错误:还原顺序错误"));
        }
        // A restore beyond the cap is dropped (parts that came without a length end here).
        if (size_t(st.restore.size()) + size_t(part.size()) > server.options().maxRestore) {
            st.restore = QByteArray();
            st.restoring = false;
            return sendText(res, 413, QStringLiteral("错误:还原数据过大"));
        }
        st.restore += part;
        if (flags.at(1) != u'1')
            return sendText(res, 200, QStringLiteral("成功一段"));
        whole = st.restore;
        st.restore.clear();
        st.restoring = false;
    }
    if (MD5Hex(whole).compare(param(req, "MD5M"), Qt::CaseInsensitive) != 0)
        return sendText(res, 200, QStringLiteral("数据校验错误"));
    QString why;
    bool ok = false;
    server.withEngine([&](tsql::Engine &e) { ok = restoreFrom(e, whole, &why); });
    sendText(res, 200, ok ? QStringLiteral("数据还原成功") : why);
}

} // namespace ShopAdmin
