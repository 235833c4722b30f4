/*
 * Builds four loopback servers (shop, central, relay, session) from one set of options and runs
 * them as a unit. The constructor only turns options into each server's own; start() then probes
 * the ports, obtains the keys, opens and seeds the databases, and finally starts the listeners, so
 * an early refusal leaves less behind. The relay and session servers are built on the central one,
 * and the shop's secret is passed between servers in memory. The port getters, demoLogins() and
 * infoJson() report live state, so they are meant for after a successful start().
 */
#include "standin.h"

#include "centralserver.h"
#include "demo/demoseed.h"
#include "demo/messengerseed.h"
#include "privatefiles.h"
#include "relayserver.h"
#include "session/sessionserver.h"
#include "shopserver.h"
#include "tsqlengine.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Standin {

namespace {

// Whether 127.0.0.1:port can be bound as the servers bind it (TCP with SO_REUSEADDR only, UDP
// exclusively); the reason when not.
bool canBind(int port, bool udp, QString *why)
{
    // The socket is only a probe and is closed again, so success reserves nothing: the later start
    // of the server can still fail.
    const int fd = ::socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (fd < 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int yes = 1;
    if (!udp)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
    // errno is read before close(), which could overwrite it.
    if (!ok)
        *why = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return ok;
}

// The ports given that another server holds are named before any database is opened, so a second
// stand-in on a running one's ports leaves its databases alone.
bool portsFree(const Options &o, QString *error)
{
    struct Wanted {
        const char *server;
        int port;
        bool udp;
    };
    // The shop comes first, so its conflict is the one reported when several ports are taken.
    QList<Wanted> wanted{{"shop", o.shopPort, false}};
    if (!o.shopOnly)
        wanted << Wanted{"central", o.centralPort, false} << Wanted{"relay", o.relayPort, false}
               << Wanted{"session", o.sessionPort, false} << Wanted{"session", o.sessionPort, true}
               << Wanted{"session", o.sessionPort ? o.sessionPort + 1 : 0, false};
    for (const Wanted &w : std::as_const(wanted)) {
        QString why;
        // Port 0 asks for any free port, so there is nothing to probe.
        if (w.port > 0 && !canBind(w.port, w.udp, &why)) {
            if (error)
                *error = QStringLiteral("%1: cannot bind %2 127.0.0.1:%3 (%4)")
                             .arg(QLatin1String(w.server), w.udp ? QStringLiteral("UDP") : QStringLiteral("TCP"))
                             .arg(w.port)
                             .arg(why);
            return false;
        }
    }
    return true;
}

} // namespace

// Members are destroyed in reverse order, so the session server and the relay, both built on the
// central server, go before it.
struct Servers::Private {
    Options options;
    std::unique_ptr<ShopServer> shop;
    std::unique_ptr<CentralServer> central;
    std::unique_ptr<RelayServer> relay;
    std::unique_ptr<SessionServer> session;
};

Servers::Servers(const Options &options) : d(std::make_unique<Private>())
{
    d->options = options;
    ShopServer::Options so;
    so.dbPath = options.dbPath;
    so.port = options.shopPort;
    so.workerIdleMs = options.workerIdleMs;
    d->shop = std::make_unique<ShopServer>(so);
    CentralServer::Options co;
    // "shop.db" gives "shop.db-central". An empty path must stay empty, or the suffix alone would
    // name a file on disk.
    co.dbPath = options.dbPath.isEmpty() ? QString() : options.dbPath + QStringLiteral("-central");
    co.port = options.centralPort;
    co.filesDir = options.filesDir;
    co.trace = options.clentTrace;
    co.workerIdleMs = options.workerIdleMs;
    // Set only when given, so that an empty option leaves the central server's own default in
    // place.
    if (!options.paymentSecret.isEmpty())
        co.paymentSecret = options.paymentSecret;
    d->central = std::make_unique<CentralServer>(co);
    RelayServer::Options ro;
    ro.port = options.relayPort;
    d->relay = std::make_unique<RelayServer>(*d->central, ro);
    SessionServer::Options sso;
    sso.port = options.sessionPort;
    d->session = std::make_unique<SessionServer>(*d->central, sso);
}

Servers::~Servers()
{
    stop();
}

bool Servers::start(QString *error)
{
    // The order below matters: each step that can refuse comes before the ones that write more or
    // begin to listen. No server is started until seeding has succeeded, so the returns before
    // that need no stop().
    if (!portsFree(d->options, error))
        return false;
    // The central key first, before anything is opened or made: a start refused for it writes
    // nothing, not even the shop's key beside a new database.
    if (!d->options.shopOnly && !d->central->takeKey(error))
        return false;
    // The shop's secret lives in one file beside its database; the relay, which derives each staff
    // member's password from it, is handed it in memory. Had before the database is opened, which
    // tells whether staff depend on it already.
    const QString secret = ShopServer::secretFor(d->options.dbPath, error);
    if (secret.isEmpty())
        return false;
    d->shop->setServerPassword(secret);
    // The local data-server service serves the shop alone: the central database is not opened.
    if (!d->shop->open(error) || (!d->options.shopOnly && !d->central->open(error)))
        return false;
    bool ok = true;
    if (d->options.demo) {
        // The lambda runs with the engine lent by the server and hands its result out through ok;
        // each later seed runs only if the one before succeeded.
        d->shop->withEngine([&](tsql::Engine &e) { ok = DemoSeed::seedShop(e, error); });
        if (ok && !d->options.shopOnly)
            d->central->withEngine([&](tsql::Engine &e) { ok = DemoSeed::seedCentral(e, error); });
        if (ok && !d->options.shopOnly)
            d->central->withEngine([&](tsql::Engine &e) { ok = MessengerSeed::seed(e, error); });
        if (!ok)
            return false;
        // The messenger's download folder, where a new Miravo is put to be fetched by its update.
        if (!d->options.filesDir.isEmpty())
            PrivateFiles::makeFolder(QDir(d->options.filesDir).filePath(QStringLiteral("MiravoClent2.0")));
    }
    if (d->options.shopOnly)
        return d->shop->start(error);
    // The demo shop's row is added even without demo data. OR IGNORE keeps a row that already
    // exists, so repeated starts on the same database don't fail or overwrite it.
    d->central->withEngine([&](tsql::Engine &e) {
        e.execNative(QStringLiteral("INSERT OR IGNORE INTO ZkQbServer(QbID,ZTName,PubIP,Port) "
                                    "VALUES(?1,'帐套1','127.0.0.1',80)"),
                     {qint64(DemoSeed::kShopId)});
    });
    d->central->setShopSecret(DemoSeed::kShopId, secret);
    // The lambda keeps a pointer into the session server, so it may only run while that object
    // lives.
    d->central->addEngineSetup([presence = &d->session->presence()](tsql::Engine &e) { presence->attachTo(e); });
    // The chain stops at the first failure, and stop() then takes down whichever servers had
    // already started.
    if (!d->shop->start(error) || !d->central->start(error) || !d->relay->start(error) || !d->session->start(error)) {
        stop();
        return false;
    }
    // Only now is the shop's real port known: with shopPort 0 it is chosen while starting.
    d->central->setShopAddress(DemoSeed::kShopId, QStringLiteral("127.0.0.1"), d->shop->port());
    return true;
}

// Stops in the reverse of the starting order, dependents first. It also runs after a failed or
// shop-only start and again from the destructor, so it reaches servers that never started or were
// stopped before.
void Servers::stop()
{
    d->session->stop();
    d->relay->stop();
    d->central->stop();
    d->shop->stop();
}

int Servers::shopPort() const
{
    return d->shop->port();
}

int Servers::centralPort() const
{
    return d->central->port();
}

int Servers::relayPort() const
{
    return d->relay->port();
}

int Servers::sessionPort() const
{
    return d->session->port();
}

QList<DemoLogin> Servers::demoLogins() const
{
    if (!d->options.demo)
        return {};
    QList<DemoLogin> out = DemoSeed::logins();
    // Derived from the secret that start() hands to the shop, so the logins are complete only
    // after it.
    for (DemoLogin &l : out)
        l.serverPassword = ShopServer::staffPassword(d->shop->serverPassword(), l.staffId);
    return out;
}

QByteArray Servers::infoJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    o.insert(QStringLiteral("shopPort"), shopPort());
    if (!d->options.shopOnly) {
        o.insert(QStringLiteral("centralPort"), centralPort());
        o.insert(QStringLiteral("relayPort"), relayPort());
        o.insert(QStringLiteral("sessionPort"), sessionPort());
        o.insert(QStringLiteral("rendezvousUdpPort"), d->session->rendezvousPort());
        o.insert(QStringLiteral("fileRelayPort"), d->session->fileRelayPort());
    }
    QJsonArray demo;
    // Without demo data demoLogins() is empty and the loop adds nothing; the key itself is then
    // left out below. serverPassword is deliberately absent from the objects.
    for (const DemoLogin &l : demoLogins())
        demo.append(QJsonObject{{QStringLiteral("account"), QString::number(l.account)},
                                {QStringLiteral("password"), l.password},
                                {QStringLiteral("staffId"), l.staffId},
                                {QStringLiteral("staffName"), l.staffName},
                                {QStringLiteral("shopId"), l.shopId}});
    if (d->options.demo)
        o.insert(QStringLiteral("demo"), demo);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

ShopServer &Servers::shop()
{
    return *d->shop;
}

CentralServer &Servers::central()
{
    return *d->central;
}

RelayServer &Servers::relay()
{
    return *d->relay;
}

SessionServer &Servers::session()
{
    return *d->session;
}

} // namespace Standin
