#pragma once
// The shop's data server: SQLForm.aspx with the gateway request codes, the login that issues
// the access token, and the liveness probe. Requests run on the server's own threads; the
// database is used by one request at a time, each request in one transaction.
#include "httpcommon.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace tsql {
class Engine;
}

class ShopServer
{
public:
    struct Options {
        QString dbPath;         // empty: in memory
        int port = 0;           // 0 picks a free port
        QString serverPassword; // the number the relay hands out for the HTTP login
        size_t maxBody = 32u * 1024 * 1024;
        size_t maxRestore = 256u * 1024 * 1024; // all parts of one restore together
        int statementMs = 10000;                // a client's statement is stopped after this long
        int lockAfterFailures = 5;              // wrong passwords in a row before the staff is locked out
        int lockSeconds = 300;
    };

    explicit ShopServer(const Options &options);
    ~ShopServer();
    ShopServer(const ShopServer &) = delete;
    ShopServer &operator=(const ShopServer &) = delete;

    // Opens the database and makes missing tables.
    bool open(QString *error = nullptr);
    bool start(QString *error = nullptr);
    void stop();
    int port() const { return m_listener.port(); }

    void setServerPassword(const QString &password);
    QString serverPassword() const;
    // Runs f with the database to itself (seeding, tests).
    void withEngine(const std::function<void(tsql::Engine &)> &f);
    // The check of the login page: the token, or empty with the reason.
    QString login(int staffId, const QString &password, QString *why = nullptr);
    // Staff of the request's access token, 0 when it carries none that is live.
    int staffOf(const httplib::Request &req) const;
    // Whether the staff holds the sub-right (mask 0x80 >> position) of right number; level 2
    // holds every right, level 0 none.
    bool staffHasRight(int staffId, int number, quint8 mask);
    const Options &options() const { return m_options; }

private:
    void handle(const httplib::Request &req, httplib::Response &res);
    void handleLogin(const httplib::Request &req, httplib::Response &res);
    void handleSqlForm(const httplib::Request &req, httplib::Response &res, const QString &lx);
    bool admit(const httplib::Request &req, httplib::Response &res);

    Options m_options;
    StandinHttp::Listener m_listener;
    std::unique_ptr<tsql::Engine> m_engine;
    std::mutex m_dbLock;
    mutable std::mutex m_stateLock;
    std::map<QString, int> m_tokens; // token -> staff id
    struct Failures {
        int count = 0;
        qint64 lockedUntil = 0; // Clock::tickMs()
    };
    std::map<int, Failures> m_failures; // staff id -> wrong passwords
};
