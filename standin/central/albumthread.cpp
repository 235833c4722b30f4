#include "central/albumthread.h"

#include "centralserver.h"
#include "tsqlengine.h"

namespace AlbumThread {

namespace {
// A reply named by any line of its thread joins that thread; a PID of 0, none or text opens one.
const char kNumbering[] =
    "CREATE TRIGGER IF NOT EXISTS MSGXCPL_Thread AFTER INSERT ON MSGXCPL BEGIN "
    "UPDATE MSGXCPL SET PID=CASE WHEN CAST(COALESCE(NEW.PID,0) AS INTEGER)=0 THEN NEW.ID "
    "ELSE COALESCE((SELECT T.PID FROM MSGXCPL T WHERE T.ID=CAST(NEW.PID AS INTEGER) AND T.ID<>NEW.ID),"
    "CAST(NEW.PID AS INTEGER)) END WHERE ID=NEW.ID; "
    "UPDATE MSGXCPL SET XH=CASE WHEN PID=ID THEN 1 ELSE (SELECT COALESCE(MAX(O.XH),0)+1 FROM MSGXCPL O "
    "WHERE O.PID=MSGXCPL.PID AND O.ID<>MSGXCPL.ID) END WHERE ID=NEW.ID; "
    "END";
} // namespace

bool attach(tsql::Engine &engine, QString *error)
{
    const tsql::ExecResult r = engine.execNative(QString::fromLatin1(kNumbering));
    if (!r.ok && error)
        *error = r.error;
    return r.ok;
}

} // namespace AlbumThread
