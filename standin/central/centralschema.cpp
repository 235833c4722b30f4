#include "centralschema.h"

#include "schemautil.h"

namespace CentralSchema {

static const char *const kTables[] = {
    // MM: a seal of the password's MD5 hex (PasswordSeal); BDZTAndZYID: "account set=staff id"
    // pairs, comma separated; QbZYID: the staff id in the bound shop (LinkQbID), which the
    // supervisor check reads.
    "ZkUsers(ID INTEGER PRIMARY KEY, MM TEXT, NC TEXT, LinkQbID INTEGER DEFAULT 0, BDZTAndZYID TEXT DEFAULT '',"
    " SJHM TEXT, YZYX TEXT, XB TEXT, SR INTEGER DEFAULT 0, SZD TEXT, QbZYID INTEGER DEFAULT 0)",
    // The shop's record; PubIP, Port and SXDT are what the relay hands out, with a password derived
    // from the shop's secret, which this table does not keep (PubPassword stays empty).
    "ZkQbServer(QbID INTEGER PRIMARY KEY, MUID INTEGER DEFAULT 0, ZTName TEXT, QbDWMC TEXT, QbDWFZR TEXT,"
    " QbLXDH TEXT, QbDWDZ TEXT, QbBBMannage TEXT DEFAULT '', PubIP TEXT, Port INTEGER DEFAULT 80,"
    " PubPassword TEXT, SXDT TEXT, ServiceBSMac TEXT DEFAULT '')",
    "SoftVer(ID INTEGER PRIMARY KEY AUTOINCREMENT, QbBS TEXT, Ver TEXT)",
    "Qb_CZXF(ID INTEGER PRIMARY KEY AUTOINCREMENT, QbID INTEGER, UID INTEGER, LX TEXT, JE REAL DEFAULT 0,"
    " RQ TEXT, BZ TEXT)",
    "ZkOrder(ID INTEGER PRIMARY KEY AUTOINCREMENT, QbID INTEGER, UID INTEGER, DDBH TEXT, JE REAL DEFAULT 0,"
    " ZT INTEGER DEFAULT 0, RQ TEXT)",
    // Notices for the message poll; CKID 0 reaches every account.
    "ZkQbMsg(ID INTEGER PRIMARY KEY AUTOINCREMENT, CKID INTEGER DEFAULT 0, Msg TEXT, MSGDJ INTEGER DEFAULT 0,"
    " Link TEXT, LX TEXT)",
};

bool create(tsql::Engine &engine, QString *error)
{
    return SchemaUtil::ensure(engine, kTables, int(std::size(kTables)), error);
}

} // namespace CentralSchema
