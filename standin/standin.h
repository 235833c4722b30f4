#pragma once
// The stand-in servers on loopback: the shop data server, the central web service and the relay,
// started together (the program `standin`) or one by one in a test process on ephemeral ports.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class ShopServer;
class CentralServer;
class RelayServer;
class SessionServer;

namespace Standin {

// A login the demo shop offers: the relay account with its password, and the staff id with the
// shop server's password number that the relay hands out for it.
struct DemoLogin {
    qint64 account = 0;
    QString password;
    int staffId = 0;
    QString serverPassword;
    int shopId = 0;
    QString staffName;
};

struct Options {
    bool demo = false;
    // Shop database file; the central service keeps its own beside it ("<file>-central").
    // Empty: both in memory.
    QString dbPath;
    int shopPort = 0; // 0 picks a free port
    int centralPort = 0;
    int relayPort = 0;
    int sessionPort = 0;
    // Download folder of the central service's client files (version files, updates); empty: none.
    QString filesDir;
    // Serve the shop data server alone (the local data-server service).
    bool shopOnly = false;
    // Keep the central service's trace of ClentForm.aspx requests (tests only; bounded).
    bool clentTrace = false;
    // The payment stand-in's secret; empty: one derived from the secret kept beside the central
    // database, made at random.
    QString paymentSecret;
    // An HTTP worker without a connection this long ends (0: the default).
    int workerIdleMs = 0;
};

class Servers
{
public:
    explicit Servers(const Options &options);
    ~Servers();
    Servers(const Servers &) = delete;
    Servers &operator=(const Servers &) = delete;

    // Opens the databases (seeding the demo shop when asked), binds 127.0.0.1 and serves, each
    // server on its own thread. False with the reason when a database or a port fails.
    bool start(QString *error = nullptr);
    void stop();

    int shopPort() const;
    int centralPort() const;
    int relayPort() const;
    int sessionPort() const;
    QList<DemoLogin> demoLogins() const;
    // {"shopPort":..,"centralPort":..,"relayPort":..,"sessionPort":..,"rendezvousUdpPort":..,
    //  "fileRelayPort":..,"demo":[{account,password,staffId,staffName,shopId}]}: every port bound,
    //  and the demo's messenger logins (the shop server's passwords are the relay's to hand out)
    QByteArray infoJson() const;

    ShopServer &shop();
    CentralServer &central();
    RelayServer &relay();
    SessionServer &session();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Standin
