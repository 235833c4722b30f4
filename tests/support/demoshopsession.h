#pragma once
// A demo shop served in-process on loopback, with the client's session logged in to it the way
// the login dialog leaves it (shop URL, token, staff fields of the data module). Business-form
// tests build on this; the shell's own tests drive the real login instead.
#include "standin.h"

#include <QString>
#include <memory>

class TDataForm;

class DemoShopSession
{
public:
    // Starts the servers with the demo shop (in memory) and logs in with the first demo login.
    DemoShopSession();
    ~DemoShopSession();

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    Standin::Servers &servers() { return *m_servers; }
    const Standin::DemoLogin &login() const { return m_login; }
    // Logs in again as another staff member (id and the shop server's password for it).
    bool loginAs(int staffId, const QString &serverPassword);
    // The shop server's password of a staff member, as the relay hands it out.
    QString passwordOf(int staffId);
    // Runs a query straight on the stand-in's shop database (T-SQL dialect), bypassing the
    // gateway: for checking what a form saved. Rows as tab-separated fields.
    QStringList shopRows(const QString &sql);
    // The same on the central service's database.
    QStringList centralRows(const QString &sql);

private:
    std::unique_ptr<Standin::Servers> m_servers;
    Standin::DemoLogin m_login;
    std::unique_ptr<TDataForm> m_ownData;
    bool m_ok = false;
    QString m_error;
};
