#include "shopserver.h"

#include "clock.h"
#include "gbk.h"
#include "qornode.h"
#include "recordreply.h"
#include "shop/docpost.h"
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
#include <QRegularExpression>
#include <QUuid>
#include <httplib.h>
#include <pugixml.hpp>

using namespace StandinHttp;

namespace {

const QChar kSep(31);

const tsql::ResultSet *firstSet(const tsql::ExecResult &r)
{
    return r.sets.isEmpty() ? nullptr : &r.sets.first();
}

} // namespace

ShopServer::ShopServer(const Options &options) : m_options(options)
{
}

ShopServer::~ShopServer()
{
    stop();
}

bool ShopServer::open(QString *error)
{
    if (m_engine)
        return true;
    m_engine =
        std::make_unique<tsql::Engine>(m_options.dbPath.isEmpty() ? QStringLiteral(":memory:") : m_options.dbPath);
    return ShopSchema::create(*m_engine, error) && StockCost::install(*m_engine, error) &&
           ShopAdmin::prepare(*m_engine, error) && ReportProcs::install(*m_engine, error) &&
           StockReport::install(*m_engine, error);
}

bool ShopServer::start(QString *error)
{
    if (!open(error))
        return false;
    return m_listener.start(
        m_options.port, m_options.maxBody,
        [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); }, error,
        [this](const httplib::Request &req, httplib::Response &res) { return admit(req, res); });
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
    std::lock_guard lock(m_stateLock);
    const auto it = m_tokens.find(token);
    return it == m_tokens.end() ? 0 : it->second;
}

bool ShopServer::staffHasRight(int staffId, int number, quint8 mask)
{
    std::lock_guard lock(m_dbLock);
    const tsql::ExecResult staff = m_engine->execNative(
        QStringLiteral("SELECT GLJB FROM RY_ZiYuan WHERE ID=?1 AND IsMJ=1 AND OUTQY=0"), {qint64(staffId)});
    if (!staff.ok || staff.sets.isEmpty() || staff.sets.first().rows.isEmpty())
        return false;
    const int level = staff.sets.first().rows.first().value(0).toInt();
    if (level == 2)
        return true;
    if (level == 0 || number < 1 || number > 256)
        return false;
    const tsql::ExecResult q =
        m_engine->execNative(QStringLiteral("SELECT QX FROM Standin_Rights WHERE ID=?1"), {qint64(staffId)});
    const QByteArray bits = q.ok && !q.sets.isEmpty() && !q.sets.first().rows.isEmpty()
                                ? QByteArray::fromHex(q.sets.first().rows.first().value(0).toString().toLatin1())
                                : QByteArray();
    return number - 1 < bits.size() && (quint8(bits.at(number - 1)) & mask) != 0;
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

void ShopServer::withEngine(const std::function<void(tsql::Engine &)> &f)
{
    open();
    std::lock_guard lock(m_dbLock);
    f(*m_engine);
}

QString ShopServer::login(int staffId, const QString &password, QString *why)
{
    auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return QString();
    };
    // Wrong passwords in a row lock the staff out for a while, as the relay does for accounts.
    const qint64 now = Clock::tickMs();
    {
        std::lock_guard lock(m_stateLock);
        const auto it = m_failures.find(staffId);
        if (it != m_failures.end() && it->second.lockedUntil > now)
            return fail(QStringLiteral("密码错误次数过多,请稍后再试"));
    }
    if (password.isEmpty() || password != serverPassword()) {
        std::lock_guard lock(m_stateLock);
        Failures &f = m_failures[staffId];
        if (++f.count >= m_options.lockAfterFailures)
            f = Failures{0, now + qint64(m_options.lockSeconds) * 1000};
        return fail(QStringLiteral("用户名或密码错误"));
    }
    {
        std::lock_guard lock(m_stateLock);
        m_failures.erase(staffId);
    }
    tsql::ExecResult r;
    {
        std::lock_guard lock(m_dbLock);
        r = m_engine->execNative(QStringLiteral("SELECT OUTQY FROM RY_ZiYuan WHERE ID=?1 AND IsMJ=1"),
                                 {qint64(staffId)});
    }
    if (!r.ok || r.sets.isEmpty() || r.sets.first().rows.isEmpty())
        return fail(QStringLiteral("用户名或密码错误"));
    if (r.sets.first().rows.first().value(0).toLongLong() != 0)
        return fail(QStringLiteral("该职员已离职,不能登录"));
    const QString token = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    std::lock_guard lock(m_stateLock);
    m_tokens[token] = staffId;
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
    if (lx == QLatin1String("110"))
        return sendText(res, 200, QStringLiteral("LinkIsOK"));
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
    const QString token = login(staffId, QString::fromLatin1(pair.mid(colon + 1)), &why);
    if (token.isEmpty())
        return refuse(why);
    tsql::ExecResult r;
    {
        std::lock_guard lock(m_dbLock);
        r = m_engine->execNative(QStringLiteral("SELECT XM, GLJB, (SELECT LeiBie FROM GS_Info WHERE ID=1) "
                                                "FROM RY_ZiYuan WHERE ID=?1"),
                                 {qint64(staffId)});
    }
    const QVariantList row = r.ok && !r.sets.isEmpty() ? r.sets.first().rows.value(0) : QVariantList();
    const QStringList fields = {QStringLiteral("1"), token, row.value(0).toString(),
                                QString::number(row.value(1).toInt()), row.value(2).toString()};
    sendText(res, 200, fields.join(kSep));
}

void ShopServer::handleSqlForm(const httplib::Request &req, httplib::Response &res, const QString &lx)
{
    auto sqlFailed = [&res](const tsql::ExecResult &r) { sendText(res, 500, QStringLiteral("错误:") + r.error); };
    auto run = [this](const QString &sql) {
        std::lock_guard lock(m_dbLock);
        StatementBudget budget(m_engine->handle(), m_options.statementMs);
        tsql::ExecResult r = StockCost::execSettled(*m_engine, sql);
        budget.explain(r);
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
        const tsql::ExecResult r = run(sql);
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
        const tsql::ExecResult r = run(sql);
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
        std::lock_guard lock(m_dbLock);
        const ShopRows::Answer a = ShopRows::pagedQuery(*m_engine, sql, node.GetValue(QStringLiteral("SumFDS")),
                                                        node.GetValue(QStringLiteral("PageHM")).toLongLong(),
                                                        node.GetValue(QStringLiteral("PageLen")).toLongLong());
        return a.status == 200 ? send(res, 200, sealedGbk(a.text)) : sendText(res, a.status, a.text);
    }
    if (lx == QLatin1String("106")) {
        QString script;
        if (!unseal(req, res, script))
            return;
        const QString title = param(req, "SJBT");
        if (title.isEmpty())
            return sendText(res, 400, QStringLiteral("错误:缺少升级标记"));
        // Uploaded server objects are kept; what they compute the stand-in does itself.
        std::lock_guard lock(m_dbLock);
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
        std::lock_guard lock(m_dbLock);
        const tsql::ExecResult staff =
            m_engine->execNative(QStringLiteral("SELECT GLJB FROM RY_ZiYuan WHERE ID=?1 AND IsMJ=1"), {id});
        if (!staff.ok || staff.sets.isEmpty() || staff.sets.first().rows.isEmpty())
            return sendText(res, 404, QStringLiteral("错误:职员不存在"));
        if (lx == QLatin1String("6")) {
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
        std::lock_guard lock(m_dbLock);
        const ShopRows::Answer a = ShopRows::saveRows(
            *m_engine, text, param(req, "PGUID"), param(req, "KEY").split(u',', Qt::SkipEmptyParts), param(req, "FX"));
        return a.status == 200 ? send(res, 200, sealedUtf8(a.text), true) : sendText(res, a.status, a.text);
    }
    if (lx == QLatin1String("79") || lx == QLatin1String("78") || lx == QLatin1String("70") ||
        lx == QLatin1String("85")) {
        QString packet;
        if (!unseal(req, res, packet))
            return;
        bool fxOk = false;
        const int fx = param(req, "FX").toInt(&fxOk);
        std::lock_guard lock(m_dbLock);
        const QString reply = fxOk ? DocPost::postDocument(*m_engine, lx.toInt(), fx, param(req, "PGUID"), packet)
                                   : QStringLiteral("错误:缺少库存方向FX");
        return send(res, 200, sealedUtf8(reply), true);
    }
    if (lx == QLatin1String("72") || lx == QLatin1String("75") || lx == QLatin1String("76")) {
        QString text;
        if (!unseal(req, res, text))
            return;
        std::lock_guard lock(m_dbLock);
        const StockTake::Reply r = lx == QLatin1String("72") ? StockTake::postOpening(*m_engine, text)
                                   : lx == QLatin1String("75")
                                       ? StockTake::postCounts(*m_engine, text)
                                       : StockTake::postScope(*m_engine, param(req, "PGUID"), text);
        // a refusal goes back unsealed: the client keeps what it sent
        if (!r.sealed)
            return sendText(res, 400, r.text);
        return lx == QLatin1String("72") ? send(res, 200, sealedGbk(r.text)) : send(res, 200, sealedUtf8(r.text), true);
    }
    if (ShopAdmin::handles(lx))
        return ShopAdmin::handle(*this, req, res, lx);
    sendText(res, 400, QStringLiteral("错误:未知的请求类型LX=%1").arg(lx));
}
