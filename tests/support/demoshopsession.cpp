#include "demoshopsession.h"

#include "centralserver.h"
#include "dataunit.h"
#include "gbk.h"
#include "httpcomm.h"
#include "shop/stockcost.h"
#include "shopserver.h"
#include "tsqlengine.h"
#include "zknetconst.h"

DemoShopSession::DemoShopSession()
{
    Standin::Options o;
    o.demo = true;
    m_servers = std::make_unique<Standin::Servers>(o);
    if (!m_servers->start(&m_error))
        return;
    if (m_servers->demoLogins().isEmpty()) {
        m_error = QStringLiteral("no demo login");
        return;
    }
    m_login = m_servers->demoLogins().first();
    ShopBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(m_servers->shopPort());
    ShopServerIP = QStringLiteral("127.0.0.1");
    ShopServerPort = m_servers->shopPort();
    WebBase = QStringLiteral("http://127.0.0.1:%1/").arg(m_servers->centralPort());
    LoginAccount = QString::number(m_login.account);
    LoginAccountNo = m_login.account;
    LoginPassword = m_login.password;
    CurrentShopId = m_login.shopId;
    // A data module that already exists is reused and stays its owner's; one is created only when
    // there is none.
    if (!DataForm) {
        m_ownData = std::make_unique<TDataForm>();
        DataForm = m_ownData.get();
    }
    // Needs ShopBaseUrl and DataForm set above: loginAs requests the one and writes the staff
    // fields into the other.
    m_ok = loginAs(m_login.staffId, m_login.serverPassword);
    // The business client's central statements go within the account's web session, as after
    // its login.
    ClearWebCookies();
    if (m_ok && !WebLogin()) {
        m_error = QStringLiteral("central login refused");
        m_ok = false;
    }
}

DemoShopSession::~DemoShopSession()
{
    // The global is cleared only while it still points at this session's own module, which is
    // destroyed with the members right after this body.
    if (m_ownData && DataForm == m_ownData.get())
        DataForm = nullptr;
    if (m_servers)
        m_servers->stop();
}

QString DemoShopSession::passwordOf(int staffId)
{
    return ShopServer::staffPassword(m_servers->shop().serverPassword(), staffId);
}

bool DemoShopSession::loginAs(int staffId, const QString &serverPassword)
{
    THttpClient c;
    c.BasicAuth = true;
    c.BasicUser = QString::number(staffId);
    c.BasicPassword = serverPassword;
    const THttpResult r = c.Get(ShopBaseUrl + QStringLiteral("login?ZTH=1&RID=1"));
    // Fields are separated by character 31: "1", separator, "abc" means accepted with token "abc".
    // A refusal returns before the token or staff fields change.
    const QStringList f = Gbk::decode(r.Body).split(QChar(31));
    if (!r.Ok || f.value(0) != QLatin1String("1")) {
        m_error = QStringLiteral("shop login refused");
        return false;
    }
    ShopAccessToken = f.value(1);
    DataForm->UserIdText = QString::number(staffId);
    const QStringList name = shopRows(QStringLiteral("SELECT XM FROM RY_ZiYuan WHERE ID=%1").arg(staffId));
    DataForm->UserName = name.value(0);
    return true;
}

namespace {
// Flattens all result sets into one list, so sets of 2 and 1 rows give 3 strings. A failed
// statement gives a single "ERROR: " row instead.
QStringList rowsOf(const tsql::ExecResult &r)
{
    QStringList out;
    if (!r.ok)
        return {QStringLiteral("ERROR: ") + r.error};
    for (const tsql::ResultSet &s : r.sets)
        for (const QVariantList &row : s.rows) {
            QStringList f;
            for (const QVariant &v : row)
                f << v.toString();
            out << f.join(QLatin1Char('\t'));
        }
    return out;
}
} // namespace

QStringList DemoShopSession::centralRows(const QString &sql)
{
    QStringList out;
    m_servers->central().withEngine([&](tsql::Engine &e) { out = rowsOf(e.exec(sql)); });
    return out;
}

QStringList DemoShopSession::shopRows(const QString &sql)
{
    QStringList out;
    // Settled as the server settles a client's batch: readers on their own connections see the stock.
    m_servers->shop().withEngine([&](tsql::Engine &e) { out = rowsOf(StockCost::execSettled(e, sql)); });
    return out;
}
