#include "shop/shopadmin.h"

#include "httpcommon.h"
#include "idhashcrc.h"
#include "shop/docnumbers.h"
#include "shop/masterrules.h"
#include "shop/stockcost.h"
#include "shop/stockreport.h"
#include "shop/stocktake.h"
#include "shopserver.h"
#include "statementbudget.h"
#include "textfmt.h"
#include "tsqlengine.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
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
    // Numbers given since the backup are not given again: the higher of the two memories stays.
    QStringList names;
    bool numbers = false;
    for (const QVariantList &row : ok ? tables.sets.first().rows : QList<QVariantList>()) {
        const QString name = row.value(0).toString();
        if (name.compare(QLatin1String("Standin_Numbers"), Qt::CaseInsensitive) == 0)
            numbers = true;
        else
            names << QString(name).replace(u'"', QStringLiteral("\"\""));
    }
    std::stable_partition(names.begin(), names.end(), [](const QString &t) {
        return t.compare(QLatin1String("ML_ZCA"), Qt::CaseInsensitive) != 0 &&
               t.compare(QLatin1String("RY_GYS"), Qt::CaseInsensitive) != 0;
    });
    ok = ok && e.beginWrite().ok;
    ok = ok && e.execNative(DocNumbers::rememberSql()).ok;
    for (const QString &t : std::as_const(names))
        if (ok)
            ok = e.execNative(QStringLiteral("DELETE FROM main.\"%1\"").arg(t)).ok;
    for (const QString &t : std::as_const(names))
        if (ok)
            ok = e.execNative(QStringLiteral("INSERT INTO main.\"%1\" SELECT * FROM bk.\"%1\"").arg(t)).ok;
    if (ok && numbers)
        ok = e.execNative(DocNumbers::mergeSql(QStringLiteral("bk"))).ok;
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

} // namespace ShopAdmin

namespace {

// One data procedure is one transaction: a savepoint of its own inside the caller's batch, every
// step checked; any failed step undoes the whole procedure and is answered "失败" with its reason.
struct Failed {
    QString why;
};

// The watch of the batch running on this thread, if any.
thread_local ShopAdmin::ProcedureWatch *t_watch = nullptr;

QString lockedText()
{
    return QStringLiteral("数据库正被占用,等待超时,请稍后再试");
}

// What a person reads for a statement that failed: a full disk, a lock or a time that ran out, a
// table that refused the change (its own words after it), a damaged or read-only file.
QString reasonOf(tsql::Engine &e, const QString &error, bool busy = false, const QString &sql = {})
{
    if (error == tsql::diskFullText())
        return error;
    const int code = sqlite3_extended_errcode(e.handle()) & 0xff;
    if (busy || code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return lockedText();
    if (code == SQLITE_INTERRUPT || tsql::pastThreadDeadline())
        return StatementBudget::timeoutText();
    switch (code) {
    case SQLITE_CONSTRAINT: {
        static const QRegularExpression target(
            QStringLiteral("^\\s*(?:DELETE\\s+FROM|INSERT(?:\\s+OR\\s+\\w+)?\\s+INTO|UPDATE)\\s+(?:main\\.)?\"?(\\w+)"),
            QRegularExpression::CaseInsensitiveOption);
        const QString table = target.match(sql).captured(1);
        return table.isEmpty() ? QStringLiteral("数据库拒绝了修改(%1)").arg(error)
                               : QStringLiteral("数据表%1拒绝了修改(%2)").arg(table, error);
    }
    case SQLITE_READONLY:
        return QStringLiteral("数据库文件只读,不能写入");
    case SQLITE_IOERR:
        return QStringLiteral("磁盘读写错误");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("数据库文件已损坏");
    case SQLITE_NOMEM:
        return QStringLiteral("服务器内存不足");
    default:
        return error;
    }
}

void step(tsql::Engine &e, const QString &sql, const QVariantList &params = {})
{
    const tsql::ExecResult r = e.execNative(sql, params);
    if (!r.ok)
        throw Failed{reasonOf(e, r.error, r.busy, sql)};
}

QList<QVariantList> rows(tsql::Engine &e, const QString &sql, const QVariantList &params = {})
{
    const tsql::ExecResult r = e.execNative(sql, params);
    if (!r.ok)
        throw Failed{reasonOf(e, r.error, r.busy, sql)};
    return r.sets.value(0).rows;
}

void emptyTables(tsql::Engine &e, const char *const *tables, int n)
{
    for (int i = 0; i < n; ++i)
        step(e, QStringLiteral("DELETE FROM %1").arg(QLatin1String(tables[i])));
}

// The documents go; their numbers are not given again.
void emptyDocuments(tsql::Engine &e)
{
    step(e, DocNumbers::rememberSql());
    emptyTables(e, kDocumentTables, int(std::size(kDocumentTables)));
}

tsql::ExecResult asOneStep(tsql::Engine &e, const std::function<void()> &work)
{
    const tsql::OwnWork own;
    ShopAdmin::ProcedureWatch::began();
    QString why;
    try {
        step(e, QStringLiteral("SAVEPOINT standin_data"));
        work();
        QString error;
        // what the deletions moved is settled here, so that a failed settling fails the procedure
        if (!StockCost::settle(e, &error))
            throw Failed{reasonOf(e, error)};
        step(e, QStringLiteral("RELEASE standin_data"));
        return answer(QStringLiteral("成功"));
    } catch (const Failed &f) {
        why = f.why;
    } catch (const StockCost::Failure &f) {
        why = reasonOf(e, f.error);
    }
    if (sqlite3_get_autocommit(e.handle()) != 0) {
        // SQLite dropped the whole transaction (a full disk does): the batch stops here, and its
        // watch answers the procedure's words
        ShopAdmin::ProcedureWatch::dropped(why);
        tsql::ExecResult stopped;
        stopped.ok = false;
        stopped.error = why;
        return stopped;
    }
    e.execNative(QStringLiteral("ROLLBACK TO standin_data"));
    e.execNative(QStringLiteral("RELEASE standin_data"));
    return answer(QStringLiteral("失败:") + why);
}

// The carry-forward keeps every balance as an opening value and lets the documents go: stock per
// goods and branch (quantity, value, serial numbers, colours and sizes, batches) as the stock
// report shows it, partners' receivables and payables, cash and bank balances, members' points
// and card balances.
void carryForward(tsql::Engine &e, const QString &maker, qint64 makerId)
{
    struct Stock {
        qint64 branch, goods;
        double qty, value;
    };
    QList<Stock> stock;
    for (const QVariantList &b : rows(e, QStringLiteral("SELECT ID FROM ML_CK ORDER BY ID"))) {
        QList<StockReport::Closing> closing;
        QString error;
        if (!StockReport::closing(e, b.value(0).toLongLong(), closing, &error))
            throw Failed{error};
        for (const StockReport::Closing &c : std::as_const(closing))
            stock << Stock{b.value(0).toLongLong(), c.goods, c.qty, TextFmt::roundCents(c.value)};
    }
    // what is left of each attribute per branch and goods item
    const QString attrsLeft = QStringLiteral(
        "CREATE TEMP TABLE standin_carry_%1 AS SELECT B.CKID AS CKID,A.ML_ID AS ML_ID,%2,SUM(A.SL*A.FX) AS SL "
        "FROM %3 A JOIN ZC_SF B ON B.ID=A.SFID WHERE A.Enabled=1 AND B.Enabled=1 GROUP BY B.CKID,A.ML_ID,%2 "
        "HAVING abs(SUM(A.SL*A.FX))>1e-9");
    const struct {
        const char *name, *table, *keys;
    } attrs[] = {{"xlh", "ZC_SF_XLH", "A.XLH"},
                 {"yscm", "ZC_SF_YSCM", "A.YS,A.CM"},
                 {"phzbq", "ZC_SF_PHZBQ", "A.PH,A.SCRQ,A.DQRQ"}};
    for (const auto &a : attrs) {
        step(e, QStringLiteral("DROP TABLE IF EXISTS temp.standin_carry_%1").arg(QLatin1String(a.name)));
        step(e, attrsLeft.arg(QLatin1String(a.name), QLatin1String(a.keys), QLatin1String(a.table)));
    }
    const QList<QVariantList> partners =
        rows(e, QStringLiteral("SELECT ID,DWMC,YE FROM YSYFView WHERE abs(YE)>=0.005 ORDER BY ID"));
    const QList<QVariantList> accounts =
        rows(e, QStringLiteral("SELECT JSFS,SUM(FX*JE) FROM XJYHView GROUP BY JSFS HAVING abs(SUM(FX*JE))>=0.005"));
    const QList<QVariantList> points =
        rows(e, QStringLiteral("SELECT ID,LJJF,HYJF FROM RY_GYS WHERE COALESCE(LJJF,0)<>0 OR COALESCE(HYJF,0)<>0"));
    const QList<QVariantList> cards = rows(
        e, QStringLiteral("SELECT D.RYAID,F.ML_ID,MAX(F.MC),MAX(F.DW),SUM(F.FX*F.SL) FROM FCXM_SF F JOIN DANJU D ON "
                          "D.DJID=F.DJID WHERE F.Enabled=1 GROUP BY D.RYAID,F.ML_ID HAVING abs(SUM(F.FX*F.SL))>1e-9"));

    emptyDocuments(e);
    // with the purchases gone the card's purchase price stands as it is: what it held before its
    // first purchase would be put back by the settling otherwise
    step(e, QStringLiteral("DELETE FROM standin_card_before"));

    QSet<qint64> branches;
    for (const Stock &s : std::as_const(stock)) {
        const QString number = StockTake::openingNumber(1, s.branch);
        if (!branches.contains(s.branch)) {
            branches.insert(s.branch);
            step(e,
                 QStringLiteral("INSERT INTO DANJU(DJID,MC,RQA,CKA,ZDR,ZDRID,FX,Enabled) VALUES(?1,'期初',0,?2,?3,?4,1,"
                                "1)"),
                 {number, s.branch, maker, makerId});
        }
        // the value is the line's amount; its unit cost is what the amount makes of the quantity
        const double unit = std::abs(s.qty) > 1e-9 ? s.value / s.qty : 0.0;
        step(e,
             QStringLiteral(
                 "INSERT INTO ZC_SF(DJID,RQ,RQF,CKID,ML_ID,ZC_ID,ZC_MC,GG,DW,QT,ALLQT,SL,YDJ,ZKB,DJ,JE,CKJ,FX,"
                 "FXF,Enabled,ZDZK) SELECT ?1,0,0,?2,ID,TM,MC,GG,DW,'','',?4,?5,100,?5,?6,?5,1,1,1,1 FROM "
                 "ML_ZCA WHERE ID=?3"),
             {number, s.branch, s.goods, s.qty, unit, s.value});
    }
    for (const auto &a : attrs) {
        const QString keys = QString::fromLatin1(a.keys).remove(QStringLiteral("A."));
        step(e, QStringLiteral("INSERT INTO %1(SFID,ML_ID,%2,SL,FX,Enabled) SELECT L.ID,C.ML_ID,%3,abs(C.SL),"
                               "CASE WHEN C.SL<0 THEN -1 ELSE 1 END,1 FROM temp.standin_carry_%4 C JOIN ZC_SF L ON "
                               "L.DJID='QC0001'||printf('%09d',C.CKID) AND L.CKID=C.CKID AND L.ML_ID=C.ML_ID")
                    .arg(QLatin1String(a.table), keys,
                         QStringLiteral("C.") + keys.split(u',').join(QStringLiteral(",C.")), QLatin1String(a.name)));
        step(e, QStringLiteral("DROP TABLE temp.standin_carry_%1").arg(QLatin1String(a.name)));
    }
    for (const QVariantList &p : partners) {
        const double balance = TextFmt::roundCents(p.value(2).toDouble());
        step(e,
             QStringLiteral("INSERT INTO DANJU(DJID,MC,RQA,RYA,RYAID,YSYFJE,JEF,FX,ZDR,ZDRID,Enabled) "
                            "VALUES(?1,'期初',0,?2,?3,?4,0,?5,?6,?7,1)"),
             {StockTake::openingNumber(2, p.value(0).toLongLong()), p.value(1), p.value(0), std::abs(balance),
              balance < 0 ? -1 : 1, maker, makerId});
    }
    for (const QVariantList &a : accounts) {
        const qint64 account = a.value(0).toLongLong();
        const double balance = TextFmt::roundCents(a.value(1).toDouble());
        step(e,
             QStringLiteral(
                 "INSERT INTO XJYHMX(DJID,RQ,LBMC,RZFS,CZFS,JE,FX,Enabled) VALUES(?1,0,'期初',?2,?3,?4,?5,1)"),
             {StockTake::openingNumber(3, account), balance > 0 ? account : 0, balance < 0 ? account : 0,
              std::abs(balance), balance < 0 ? -1 : 1});
    }
    // accumulated and available points apart, as the member's totals count them
    for (const QVariantList &m : points)
        step(e,
             QStringLiteral(
                 "INSERT INTO HY_JFInfo(ID,ReJF,FX,BZ,YXLJ,YXKY) VALUES(?1,?2,1,'期初',1,0),(?1,?3,1,'期初',0,"
                 "1)"),
             {m.value(0), m.value(1).toDouble(), m.value(2).toDouble()});
    // a card balance is read through its holder's documents: it stays on the holder's opening row
    for (const QVariantList &c : cards) {
        const qint64 holder = c.value(0).toLongLong();
        const QString number = StockTake::openingNumber(2, holder);
        step(e,
             QStringLiteral("INSERT OR IGNORE INTO DANJU(DJID,MC,RQA,RYA,RYAID,YSYFJE,JEF,FX,ZDR,ZDRID,Enabled) "
                            "SELECT ?1,'期初',0,DWMC,ID,0,0,1,?2,?3,1 FROM RY_GYS WHERE ID=?4"),
             {number, maker, makerId, holder});
        step(e,
             QStringLiteral("INSERT INTO FCXM_SF(DJID,RQA,ML_ID,MC,DW,SL,JE,CZSL,FX,FXF,Enabled) "
                            "VALUES(?1,0,?2,?3,?4,?5,0,0,1,1,1)"),
             {number, c.value(1), c.value(2), c.value(3), c.value(4).toDouble()});
    }
}

} // namespace

namespace ShopAdmin {

void registerProcedures(tsql::Engine &engine, Caller caller)
{
    // number 0: the staff level that holds every right
    const auto allowed = [caller](int number, quint8 mask) { return !caller.has || caller.has(number, mask); };
    const auto staff = [caller] { return caller.staff ? caller.staff() : 0; };
    engine.registerProcedure(QStringLiteral("DATACLEAR"),
                             [allowed](tsql::Engine &e, const QVariantList &args, const QVariantMap &) {
                                 if (!allowed(0, 0))
                                     return answer(QStringLiteral("失败:您不是管理员,没有使用数据清空的权限"));
                                 if (!guardOk(args))
                                     return answer(QStringLiteral("失败"));
                                 return asOneStep(e, [&e] {
                                     emptyDocuments(e);
                                     emptyTables(e, kMasterTables, int(std::size(kMasterTables)));
                                     step(e, QStringLiteral("DELETE FROM ML_CKKC"));
                                     step(e, QStringLiteral("DELETE FROM RY_ZiYuan WHERE ID<>1"));
                                     step(e, QStringLiteral("DELETE FROM ML_CK WHERE ID<>1"));
                                     step(e, QStringLiteral("DELETE FROM Standin_Rights"));
                                 });
                             });
    engine.registerProcedure(QStringLiteral("DATAQINLI"),
                             [allowed](tsql::Engine &e, const QVariantList &args, const QVariantMap &) {
                                 if (!allowed(0, 0))
                                     return answer(QStringLiteral("失败:您不是管理员,没有使用数据清理的权限"));
                                 if (!guardOk(args))
                                     return answer(QStringLiteral("失败"));
                                 return asOneStep(e, [&e] {
                                     emptyDocuments(e);
                                     step(e, QStringLiteral("DELETE FROM ML_CKKC"));
                                     step(e, QStringLiteral("UPDATE ML_JSZH SET QCJE=0"));
                                 });
                             });
    engine.registerProcedure(QStringLiteral("DATAJIEZUAN"), [allowed, staff](tsql::Engine &e, const QVariantList &args,
                                                                             const QVariantMap &) {
        // the data page's right, sub-right "结转"
        if (!allowed(42, 0x20))
            return answer(QStringLiteral("失败:您未获得数据结转权限"));
        if (!guardOk(args))
            return answer(QStringLiteral("失败"));
        // the opening rows are made by the caller of the session, whatever the
        // arguments name (the server's own work names its maker)
        qint64 makerId = staff();
        QString maker;
        if (makerId > 0)
            maker = e.execNative(QStringLiteral("SELECT XM FROM RY_ZiYuan WHERE ID=?1"), {makerId})
                        .sets.value(0)
                        .rows.value(0)
                        .value(0)
                        .toString();
        else {
            maker = args.value(1).toString().left(50);
            makerId = args.value(2).toLongLong();
        }
        return asOneStep(e, [&] { carryForward(e, maker, makerId); });
    });
}

ProcedureWatch::ProcedureWatch() : m_outer(t_watch)
{
    t_watch = this;
}

ProcedureWatch::~ProcedureWatch()
{
    t_watch = m_outer;
}

void ProcedureWatch::began()
{
    if (t_watch)
        t_watch->m_ran = true;
}

void ProcedureWatch::dropped(const QString &why)
{
    if (t_watch)
        t_watch->m_why = why;
}

void ProcedureWatch::settle(tsql::ExecResult &r) const
{
    if (!m_ran || r.ok)
        return;
    const QString why = !m_why.isEmpty() ? m_why : r.busy ? lockedText() : r.error;
    r = answer(QStringLiteral("失败:") + why);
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
