/*
 * Answers rule questions from constant tables: which body fields must name the caller, which
 * tables take records under which owner column, and which tables, columns and rows a search may
 * reach. It opens no database and changes no state after the tables are built, so its functions
 * can be called in any order and from several threads at once. Names are compared ignoring case.
 * An unknown table or column gets a refusing answer from ownerColumn, publicUserColumn,
 * findableTable and findableColumn, but an unknown word passes callerFieldsMatch, because no field
 * of it is known to name the caller.
 */
#include "central/centralauthwords.h"

namespace CentralAuthWords {

namespace {

bool authSame(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

struct AuthOwnedTable {
    const char *table;
    const char *owner;
};

// The tables InsertOneRec / UPOrInsertOneRec write, each row in its writer's name.
const AuthOwnedTable kAuthOwnedTables[] = {
    {"MsgExpose", "UID"},    {"MSGXCPL", "UID"},    {"MsgDTPL", "UID"},   {"MSGDongTai", "UID"},
    {"ZkDelZJLXR", "UseID"}, {"ZkDelMsg", "UseID"}, {"ZkFangKe", "FKID"}, {"MSGTable", "FYID"},
};

struct AuthFindTable {
    const char *table;
    const char *hiddenColumns; // comma list
    const char *scope;         // %1: the caller; empty: every row
};

// What the pickers and the name suggestions search: users by number and name, the names of the
// files and photos the caller may see.
const AuthFindTable kAuthFindTables[] = {
    {"ZkUsers", "MM", ""},
    {"MSGFile", "",
     "((FLX='YUNCUN' AND DID=%1) OR (FLX='GXFILE' AND DID IN (SELECT CrdID FROM ZkCrods WHERE UseID=%1)))"},
    {"MSGPhotos", "",
     "((FLX='GRPhoto' AND (COALESCE(IsHide,0)=0 OR DID=%1 OR UID=%1)) OR (FLX='GXPhoto' AND DID IN (SELECT "
     "CrdID FROM ZkCrods WHERE UseID=%1) AND (COALESCE(IsHide,0)=0 OR UID=%1)))"},
};

// The columns of ZkUsers the profile windows and the people search show for any account.
const char *const kAuthPublicUserColumns[] = {
    "ID",     "NC",       "BZ",      "XB",      "CSDate",   "INDate",  "Guo",         "Seng",
    "Shi",    "QuXan",    "XM",      "EnName",  "XueXing",  "SuoSuXY", "ZhiYie",      "ZhiWu",
    "XueLi",  "QingGan",  "XueXiao", "DHHM",    "PHID",     "Email",   "GRNetAdress", "Company",
    "Adress", "SuoZaiDi", "GuXiang", "YouBian", "JinYinXM", "XinQuAH", "GeRenSM",     "MySendstyle"};

const AuthFindTable *authFindTable(const QString &table)
{
    // The pointer returned points into the constant array, so it stays valid for the whole run and
    // no caller has to free or copy it.
    for (const AuthFindTable &t : kAuthFindTables)
        if (authSame(table.trimmed(), t.table))
            return &t;
    return nullptr;
}

} // namespace

const QList<WordRule> &wordRules()
{
    // Built once, at the first call, and then shared by reference. Code acts only on word and
    // callerFields; the rule text is for the reader, so changing it changes no check.
    // callerFieldsMatch stops at the first entry for a word, so a second entry for the same word
    // would have no effect.
    static const QList<WordRule> rules = {
        {"UserCheck", "", "five wrong passwords in a row lock the account for five minutes"},
        {"MyFrend", "UID", "the caller's friends"},
        {"MyGroup", "UID", "the caller's friend groups"},
        {"MyQunGrp", "UID", "the caller's group categories"},
        {"MyQuing", "UID", "the groups the caller belongs to"},
        {"FindRecently", "UID", "the caller's recent contacts"},
        {"GetGrGroup", "UID", "the names of the caller's friend groups"},
        {"MakeQun", "UID", "the caller becomes the new group's owner"},
        {"AddFrend", "UseID", "the caller follows another user"},
        {"AgreeFriend", "FrdID", "only a follow request of UseID to the caller that is still there"},
        {"AgreeGroup", "",
         "the caller's own invitation, written by the group's owner or a manager; or a join request to a "
         "group the caller manages"},
        {"DonAddGroup", "", "as AgreeGroup, refusing"},
        {"PostQQMsg", "FYID", "to a user, or to a group or sub-group the caller belongs to"},
        {"DeleteAnyMsg", "UseID", "hides messages of the caller's own conversations"},
        {"QunDDYQCY", "GLID", "a member invites others to the group"},
        {"InsertOneRec", "",
         "the table's owner column is the caller (see ownerColumn); UMC the caller's name; a comment, like or "
         "visit not to one who blocked the caller"},
        {"UPOrInsertOneRec", "", "as InsertOneRec; the keys include the owner column"},
        {"FastFindFrend", "", "only the tables of findTable, within the rows the caller may see"},
        {"OneGetMsgPic.aspx", "",
         "a chat picture for its sender, or for whoever a message carrying it reached (user or group member)"},
        {"PostMsgPic", "", "at most PicturesPerAccount pictures and PictureBytesPerAccount bytes per account and day"},
        {"DownOfflineFile", "", "the receiver of the offer; the file's path comes from its id in the store"},
        {"DelOfflineFile", "", "as DownOfflineFile; the file goes with the last claim"},
        {"DownShareFile", "",
         "the disk's owner or a member of the file's group; the content is kept under its owner and id"},
        {"CopySharFile", "", "as DownShareFile, into a user's disk or a group of the caller"},
        {"alipaysendrecv.aspx", "", "credits an order once, only when signed with the payment secret"},
        {"GetOneUser", "", "another account's public profile columns only (publicUserColumn)"},
        {"GetOnLines", "", "the caller's friends, or a group or sub-group the caller belongs to"},
        {"GetOnePhoto", "", "a group album's photo for the group's members only"},
    };
    return rules;
}

QString notTheCallerText()
{
    return QStringLiteral("请求中的帐号与登录帐号不符");
}

QString blockedLikeText()
{
    return QStringLiteral("对方拒绝接收您的赞");
}

bool callerFieldsMatch(const QString &lx, const Fields &fields, qint64 account, QString *why)
{
    for (const WordRule &r : wordRules()) {
        if (!authSame(lx, r.word))
            continue;
        // An empty callerFields splits into no names, so such a word passes here and rests on its
        // own checks.
        for (const QString &name : QString::fromLatin1(r.callerFields).split(u',', Qt::SkipEmptyParts))
            for (const auto &[n, v] : fields) {
                // The loop goes over all the fields, not just the first of a name: when UID comes
                // twice, a second one with another number is refused even if the first matches.
                if (n.compare(name, Qt::CaseInsensitive) != 0 || v.trimmed().isEmpty())
                    continue;
                bool number = false;
                const qint64 named = v.trimmed().toLongLong(&number);
                // The flag is needed because toLongLong gives 0 for text it cannot read. For
                // account 1001, " 1001 " passes after trimming, while "1002" and "1001x" are
                // refused.
                if (!number || named != account) {
                    if (why)
                        *why = notTheCallerText();
                    return false;
                }
            }
        return true;
    }
    // True here means only that no rule names a caller field for this word, not that the word
    // exists or is permitted.
    return true;
}

QString ownerColumn(const QString &table)
{
    for (const AuthOwnedTable &t : kAuthOwnedTables)
        if (authSame(table.trimmed(), t.table))
            return QString::fromLatin1(t.owner);
    return {};
}

bool publicUserColumn(const QString &column)
{
    for (const char *c : kAuthPublicUserColumns)
        if (authSame(column.trimmed(), c))
            return true;
    return false;
}

bool findableTable(const QString &table)
{
    return authFindTable(table) != nullptr;
}

bool findableColumn(const QString &table, const QString &column)
{
    const AuthFindTable *t = authFindTable(table);
    if (!t)
        return false;
    // Only hidden columns are listed, so this tells nothing of whether a column exists: for
    // ZkUsers " mm " gives false, while NC and an invented name both give true.
    for (const QString &hidden : QString::fromLatin1(t->hiddenColumns).split(u',', Qt::SkipEmptyParts))
        if (hidden.compare(column.trimmed(), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

QString findScope(const QString &table, qint64 account)
{
    const AuthFindTable *t = authFindTable(table);
    // Empty stands both for a table with no row limit and for a table that may not be searched.
    // Ask findableTable first, or an unlisted table looks like one whose rows are all visible.
    if (!t || !*t->scope)
        return {};
    // One arg call fills every %1 of the text: for account 1001 the MSGPhotos condition gets 1001
    // in four places. The value is a number, so it needs no quoting in the SQL.
    return QString::fromLatin1(t->scope).arg(account);
}

} // namespace CentralAuthWords
