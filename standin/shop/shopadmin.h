#pragma once
// The shop server's data-management side: backup snapshot (LX=100), its download (LX=101) and
// restore in parts (LX=102), the data procedures DATACLEAR, DATAQINLI and DATAJIEZUAN with their
// guard, and the system log WorkLogA fed from the client's WorkLog.
#include <QString>
#include <cstddef>
#include <functional>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib
namespace tsql {
class Engine;
struct ExecResult;
} // namespace tsql
class ShopServer;

namespace ShopAdmin {
// Makes the view and registers the procedures on the engine (at every open).
bool prepare(tsql::Engine &engine, QString *error);
// Who runs a data procedure, as the server's session knows it. Empty: the server's own work, which
// is not asked.
struct Caller {
    // whether the caller holds the sub-right Mask of right Number; Number 0 asks for the staff
    // level that holds every right
    std::function<bool(int number, quint8 mask)> has;
    // the caller's staff id
    std::function<int()> staff;
};
// Registers the procedures alone (on a reading connection too), each asking its caller's rights.
void registerProcedures(tsql::Engine &engine, Caller caller = {});
bool handles(const QString &lx);
void handle(ShopServer &server, const httplib::Request &req, httplib::Response &res, const QString &lx);
// MD5 (upper-case hex) that the procedures' guard argument must hash to; a setting whose default
// matches the client's shipped guard.
QString guardDigest();
// Bytes of the restore being received in parts, and forgetting them.
size_t pendingRestoreBytes(const ShopServer &server);
void dropRestore(const ShopServer &server);
void setGuardDigest(const QString &digest);
// Forgets the backup and restore state of a server that ends.
void forget(const ShopServer &server);

// Watches a client's batch on the server's connection while it runs on this thread: when a data
// procedure ran in it and the batch failed as a whole (its commit found the disk full, SQLite
// dropped its transaction, its time ran out), the client reads the procedure's "失败:" and the
// reason, as for a step of the procedure that failed. Nothing of the batch stayed.
class ProcedureWatch
{
public:
    ProcedureWatch();
    ~ProcedureWatch();
    ProcedureWatch(const ProcedureWatch &) = delete;
    ProcedureWatch &operator=(const ProcedureWatch &) = delete;
    // Turns the failed batch's result into the procedure's answer.
    void settle(tsql::ExecResult &r) const;
    // Told by a data procedure: it began its work; SQLite dropped its transaction for this reason.
    static void began();
    static void dropped(const QString &why);

private:
    ProcedureWatch *m_outer;
    bool m_ran = false; // a data procedure began its work in the batch
    QString m_why;      // its reason, when SQLite dropped the transaction under it
};
} // namespace ShopAdmin
