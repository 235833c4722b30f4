#include "central/messengerwords.h"
#include "central/centralauthwords.h"
#include "central/conversationwords.h"
#include "central/feedwords.h"
#include "central/groupwords.h"
#include "central/msgpics.h"
#include "central/offlinefiles.h"
#include "central/photowords.h"
#include "central/sharedfiles.h"

#include "central/centralauth.h"
#include "central/messengerschema.h"
#include "central/socialwords.h"
#include "central/spacewords.h"
#include "centralserver.h"
#include "clock.h"
#include "gbk.h"
#include "httpcommon.h"
#include "httpguard.h"
#include "qornode.h"
#include "recordreply.h"
#include "sqlquote.h"
#include "tsqlengine.h"
#include "txguard.h"

#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <httplib.h>
#include <map>
#include <mutex>
#include <pugixml.hpp>

using namespace StandinHttp;

namespace MessengerWords {

namespace {

using Fields = QList<QPair<QString, QString>>;

// False for a text that is no record, and for a record naming a field twice (*twice: its name).
bool recFields(const QString &text, Fields &fields, QString *twice)
{
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8))
        return false;
    const pugi::xml_node rec = doc.child("root").first_child();
    if (!rec)
        return false;
    // A field named twice is refused: a rule would read one value and the database keep another.
    QSet<QString> seen;
    for (pugi::xml_node f : rec.children()) {
        const QString name = QString::fromUtf8(f.name());
        if (seen.contains(name.toLower())) {
            *twice = name;
            return false;
        }
        seen.insert(name.toLower());
        fields << qMakePair(name, QString::fromUtf8(f.text().get()));
    }
    return true;
}

QString fieldOf(const Fields &fields, const QString &name)
{
    for (const auto &[n, v] : fields)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

const tsql::ResultSet *firstSet(const tsql::ExecResult &r)
{
    return r.sets.isEmpty() ? nullptr : &r.sets.first();
}

QVariant firstValue(const tsql::ExecResult &r)
{
    return r.sets.isEmpty() || r.sets.first().rows.isEmpty() ? QVariant() : r.sets.first().rows.first().value(0);
}

// On a connection of its own, within the statement time budget: the service's own statements.
tsql::ExecResult run(CentralServer &central, const QString &sql, qint64 account = 0)
{
    return central.runClientSql(sql, account);
}

tsql::ExecResult native(CentralServer &central, const QString &sql, const QVariantList &args = {})
{
    tsql::ExecResult r;
    central.withEngine([&](tsql::Engine &e) { r = e.execNative(sql, args); });
    return r;
}

void sqlFailed(httplib::Response &res, const tsql::ExecResult &r)
{
    sendText(res, 500, QStringLiteral("错误:") + r.error);
}

void sendRows(httplib::Response &res, const tsql::ExecResult &r)
{
    if (!r.ok)
        return sqlFailed(res, r);
    send(res, 200, sealedGbk(RecordReply::recXml(firstSet(r))));
}

// Rows of a GetQQMsg reply still on their way, per server and account: a fetch that overlaps
// another does not hand them out twice.
std::mutex g_inFlightLock;
std::map<std::pair<const CentralServer *, qint64>, QSet<qint64>> g_inFlight;

// The rows waiting for the account, each with its token when the database holds them.
tsql::ExecResult unreadMessages(CentralServer &central, qint64 account, bool tokens)
{
    return native(central,
                  QStringLiteral("SELECT ID, XXLB, CKLB, FYID, FYXM, FYSJ, CKID, FYDT, MSG, ZQID%1 FROM "
                                 "MSGTable WHERE COALESCE(ToID,CKID)=?1 AND IsRead=0 ORDER BY ID")
                      .arg(tokens ? QStringLiteral(", Token") : QString()),
                  {account});
}

bool rowTokens(CentralServer &central)
{
    bool tokens = false;
    central.withEngine([&tokens](tsql::Engine &e) { tokens = MessengerSchema::rowTokens(e); });
    return tokens;
}

// The receiving program names with every fetch the last row it took, by its ID and the token the
// row got when it was stored (LastID, LastToken). Found so among the account's rows, the rows up
// to it are received. Every later row is handed out again until a fetch names it, so a reply
// lost, reset or cut short by a crash costs nothing, and fetches that overlap hand out the same
// rows in the same order (the program skips the tokens it took). Nothing is held between fetches.
// A row not found with its token was taken from another database (a copy restored, a database
// made anew) or is gone: nothing is marked and every unread row goes out, the program showing
// those whose tokens it has not seen.
// Named by its ID alone (a program that kept no token yet, or a database without tokens): the
// rows up to it are received unless it is above every row this database ever stored, when
// nothing is marked and the reply's root says Recount="1" so that the program counts anew.
void handOutUntilTaken(CentralServer &central, qint64 account, qint64 lastTaken, const QString &token,
                       httplib::Response &res)
{
    const bool tokens = rowTokens(central);
    bool received = false, recount = false;
    if (tokens && !token.isEmpty()) {
        const tsql::ExecResult found = native(
            central, QStringLiteral("SELECT 1 FROM MSGTable WHERE ID=?1 AND Token=?2 AND COALESCE(ToID,CKID)=?3"),
            {lastTaken, token, account});
        if (!found.ok)
            return sqlFailed(res, found);
        received = !firstValue(found).isNull();
    } else {
        const tsql::ExecResult held = native(
            central, QStringLiteral("SELECT max(COALESCE((SELECT seq FROM sqlite_sequence WHERE name='MSGTable'),0),"
                                    "COALESCE((SELECT MAX(ID) FROM MSGTable),0))"));
        if (!held.ok)
            return sqlFailed(res, held);
        recount = lastTaken > firstValue(held).toLongLong();
        received = lastTaken > 0 && !recount;
    }
    // Not marked (a full disk): the rows go out all the same, and the next fetch marks them.
    if (received) {
        const tsql::ExecResult taken =
            native(central,
                   QStringLiteral("UPDATE MSGTable SET IsRead=1 WHERE COALESCE(ToID,CKID)=?1 AND IsRead=0 AND ID<=?2"),
                   {account, lastTaken});
        if (!taken.ok)
            qWarning().noquote() << QStringLiteral("central: rows of %1 up to %2 not marked read (%3)")
                                        .arg(account)
                                        .arg(lastTaken)
                                        .arg(taken.error);
    }
    const tsql::ExecResult unread = unreadMessages(central, account, tokens);
    if (!unread.ok)
        return sqlFailed(res, unread);
    QString text = RecordReply::recXml(firstSet(unread));
    if (recount) {
        const QString root = QStringLiteral("<root>");
        text.replace(text.indexOf(root), root.size(), QStringLiteral("<root Recount=\"1\">"));
    }
    send(res, 200, sealedGbk(text));
}

// A fetch that names no row it took: the rows count as received once the receiver's side has
// taken the whole reply; a reply that never arrived (a dropped connection, a receiver gone or
// timed out) leaves them for the next fetch.
void handOutMessages(CentralServer &central, qint64 account, httplib::Response &res)
{
    const auto key = std::make_pair(static_cast<const CentralServer *>(&central), account);
    tsql::ExecResult r;
    QList<qint64> ids;
    {
        // Read and claimed in one step: a fetch alongside never takes the same rows.
        const std::lock_guard lock(g_inFlightLock);
        r = unreadMessages(central, account, rowTokens(central));
        if (!r.ok)
            return sqlFailed(res, r);
        QSet<qint64> &busy = g_inFlight[key];
        if (!r.sets.isEmpty()) {
            QList<QVariantList> &rows = r.sets.first().rows;
            rows.removeIf([&busy](const QVariantList &row) { return busy.contains(row.value(0).toLongLong()); });
            for (const QVariantList &row : std::as_const(rows))
                ids << row.value(0).toLongLong();
        }
        for (const qint64 id : std::as_const(ids))
            busy.insert(id);
    }
    auto release = [key, ids] {
        const std::lock_guard lock(g_inFlightLock);
        auto it = g_inFlight.find(key);
        if (it == g_inFlight.end())
            return;
        for (const qint64 id : ids)
            it->second.remove(id);
        if (it->second.isEmpty())
            g_inFlight.erase(it);
    };
    if (ids.isEmpty()) {
        release();
        return sendRows(res, r);
    }
    const auto body = std::make_shared<QByteArray>(sealedGbk(RecordReply::recXml(firstSet(r))));
    res.status = 200;
    res.set_content_provider(
        size_t(body->size()), "application/octet-stream",
        [body, ids, &central](size_t offset, size_t length, httplib::DataSink &sink) {
            const size_t n = std::min(length, size_t(body->size()) - offset);
            if ((offset == 0 && !GuardedServer::peerStillThere()) || !sink.write(body->constData() + offset, n))
                return false;
            if (offset + n < size_t(body->size()))
                return true;
            if (!GuardedServer::peerTookReply())
                return false;
            QStringList list;
            for (const qint64 id : ids)
                list << QString::number(id);
            // Not marked (a full disk): handed out again by the next fetch, never lost.
            native(central, QStringLiteral("UPDATE MSGTable SET IsRead=1 WHERE ID IN (%1)").arg(list.join(u',')));
            return true;
        },
        [release](bool) { release(); });
}

// A sealed body read as a node SQL, a record XML or plain text.
bool nodeSql(const httplib::Request &req, httplib::Response &res, QString &sql)
{
    QString text;
    if (!unseal(req, res, text))
        return false;
    TQORNode node;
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
}

bool record(const httplib::Request &req, httplib::Response &res, Fields &fields)
{
    QString text;
    if (!unseal(req, res, text))
        return false;
    QString twice;
    if (!recFields(text, fields, &twice)) {
        sendText(res, 400,
                 twice.isEmpty() ? QStringLiteral("错误:XML格式错误") : QStringLiteral("错误:字段%1重复").arg(twice));
        return false;
    }
    return true;
}

QString dateTimeText()
{
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString onlineList(CentralServer &central, const QString &sql, qint64 id)
{
    const tsql::ExecResult r = native(central, sql, {id});
    QStringList items;
    if (r.ok && !r.sets.isEmpty())
        for (const QVariantList &row : r.sets.first().rows) {
            const qint64 uid = row.value(0).toLongLong();
            const tsql::ExecResult p = run(central, QStringLiteral("dbo.GETLineZT %1").arg(uid));
            // "1" online, "01" online but shown only to friends (HideFW 1), "0" offline.
            QString state = QStringLiteral("0");
            if (firstValue(p).toInt() == 1)
                state = row.value(1).toInt() == 1 ? QStringLiteral("01") : QStringLiteral("1");
            items << QStringLiteral("%1=%2").arg(uid).arg(state);
        }
    return items.join(u',');
}

// Whether one of people has put account on the black list (or that cannot be read).
bool blockedBy(CentralServer &central, const QList<qint64> &people, qint64 account)
{
    int blocked = -1;
    central.withEngine([&](tsql::Engine &e) { blocked = MessengerSchema::anyBlocks(e, people, account); });
    return blocked != 0;
}

// Who a feed or album comment reaches beside its author: the post's owner and the one answered,
// the photo's uploader and album owner and the thread's first writer.
QList<qint64> reachedBy(CentralServer &central, bool feed, const Fields &fields)
{
    const auto number = [&fields](const char *name) { return fieldOf(fields, QLatin1String(name)).toLongLong(); };
    if (feed)
        return {firstValue(native(central, QStringLiteral("SELECT UID FROM MSGDongTai WHERE ID=?1"), {number("PID")}))
                    .toLongLong(),
                number("HFID")};
    const tsql::ExecResult photo =
        native(central,
               QStringLiteral("SELECT UID,CASE WHEN FLX='GRPhoto' THEN DID ELSE 0 END FROM main.MSGPhotos WHERE ID=?1"),
               {number("XCID")});
    const QVariantList row = photo.sets.isEmpty() ? QVariantList() : photo.sets.first().rows.value(0);
    return {row.value(0).toLongLong(), row.value(1).toLongLong(),
            number("PID") > 0
                ? firstValue(native(central, QStringLiteral("SELECT UID FROM MSGXCPL WHERE ID=?1"), {number("PID")}))
                      .toLongLong()
                : 0};
}

// A visit to another user's space: one more visit of the caller's, at the server's time. The
// count is the server's; nothing else of the row is the caller's to set.
void recordVisit(CentralServer &central, qint64 account, const Fields &fields, httplib::Response &res)
{
    bool ok = false;
    const qint64 visited = fieldOf(fields, QStringLiteral("UseID")).trimmed().toLongLong(&ok);
    for (const auto &[name, value] : fields)
        if (!QStringList{QStringLiteral("TN"), QStringLiteral("KeySum"), QStringLiteral("UseID"),
                         QStringLiteral("FKID"), QStringLiteral("FWDT")}
                 .contains(name, Qt::CaseInsensitive))
            return sendText(res, 403, QStringLiteral("错误:不允许写入的字段%1").arg(name));
    if (!ok || visited <= 0 || visited == account ||
        firstValue(native(central, QStringLiteral("SELECT 1 FROM ZkUsers WHERE ID=?1"), {visited})).isNull())
        return sendText(res, 400, QStringLiteral("错误:用户不存在"));
    if (blockedBy(central, {visited}, account))
        return sendText(res, 403, QStringLiteral("错误:对方拒绝您的访问"));
    QString result, error;
    central.withEngine([&](tsql::Engine &e) {
        TxGuard tx(e);
        tsql::ExecResult r = tx.exec(QStringLiteral("UPDATE ZkFangKe SET FWCS=COALESCE(FWCS,0)+1, FWDT=?3 "
                                                    "WHERE UseID=?1 AND FKID=?2"),
                                     {visited, account, dateTimeText()});
        if (r.ok && r.rowsAffected == 0) {
            r = tx.exec(QStringLiteral("INSERT INTO ZkFangKe(UseID,FKID,FWDT,FWCS) VALUES(?1,?2,?3,1)"),
                        {visited, account, dateTimeText()});
            result = QString::number(r.lastIdentity);
        } else {
            result = QStringLiteral("0");
        }
        tx.finish(r);
        error = r.ok ? QString() : r.error;
    });
    if (!error.isEmpty())
        return sendText(res, 500, QStringLiteral("错误:") + error);
    send(res, 200, sealedGbk(result));
}

void insertRecord(CentralServer &central, qint64 account, httplib::Response &res, Fields fields, bool upsert)
{
    const QString table = fieldOf(fields, QStringLiteral("TN"));
    // Only the social rows and messages, each written in the caller's own name: another account
    // in the owner column is refused, and the author's name is the caller's.
    const QString own = CentralAuthWords::ownerColumn(table);
    if (own.isEmpty())
        return sendText(res, 400, QStringLiteral("错误:不允许写入的表%1").arg(table));
    bool named = false;
    for (auto &[name, value] : fields)
        if (name.compare(own, Qt::CaseInsensitive) == 0) {
            if (!value.trimmed().isEmpty() && value.trimmed() != QString::number(account))
                return sendText(res, 403, QStringLiteral("错误:") + CentralAuthWords::notTheCallerText());
            value = QString::number(account);
            named = true;
        }
    if (!named)
        fields << qMakePair(own, QString::number(account));
    const auto tableIs = [&table](const char *name) {
        return table.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    // A message is stored as PostQQMsg stores it, under the same membership rule.
    if (tableIs("MSGTable")) {
        if (upsert && fieldOf(fields, QStringLiteral("KeySum")).toInt() > 0)
            return sendText(res, 403, QStringLiteral("错误:不允许更改消息"));
        ConversationWords::handle(central, account, fields, res, QStringLiteral("PostQQMsg"));
        return;
    }
    if (tableIs("ZkFangKe"))
        return recordVisit(central, account, fields, res);
    // A comment goes with its photo: only who may see the photo reads and writes its comments.
    if (tableIs("MSGXCPL") &&
        !PhotoWords::maySee(central, account, fieldOf(fields, QStringLiteral("XCID")).toLongLong()))
        return sendText(res, 403, QStringLiteral("错误:没有权限"));
    // Not to a person who blocked the author.
    if ((tableIs("MsgDTPL") || tableIs("MSGXCPL")) &&
        blockedBy(central, reachedBy(central, tableIs("MsgDTPL"), fields), account))
        return sendText(res, 403,
                        fieldOf(fields, QStringLiteral("LX")).trimmed() == QStringLiteral("赞")
                            ? QStringLiteral("错误:") + CentralAuthWords::blockedLikeText()
                            : QStringLiteral("错误:对方拒绝接收您的评论"));
    for (auto &[name, value] : fields)
        if (name.compare(QLatin1String("UMC"), Qt::CaseInsensitive) == 0)
            value =
                firstValue(native(central, QStringLiteral("SELECT NC FROM ZkUsers WHERE ID=?1"), {account})).toString();
    const int keySum = upsert ? fieldOf(fields, QStringLiteral("KeySum")).toInt() : 0;
    QStringList known;
    central.withEngine([&](tsql::Engine &e) { known = MessengerSchema::columns(e, table); });
    if (known.isEmpty())
        return sendText(res, 400, QStringLiteral("错误:未知的表%1").arg(table));
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (const auto &[name, value] : fields) {
        if (name == QLatin1String("TN") || name == QLatin1String("KeySum"))
            continue;
        QString column;
        for (const QString &k : known)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                column = k;
        if (column.isEmpty())
            return sendText(res, 400, QStringLiteral("错误:未知的字段%1").arg(name));
        names << column;
        values << (value == QLatin1String("$GETDATE()") ? QVariant(dateTimeText()) : QVariant(value));
        marks << QStringLiteral("?%1").arg(values.size());
    }
    if (names.isEmpty() || keySum < 0 || keySum > names.size())
        return sendText(res, 400, QStringLiteral("错误:请求格式错误"));
    // The identity is the server's: an update may name its row by ID, but no caller sets one (an
    // ID at the ceiling would end every later insert into the table).
    const QString identity = QStringLiteral("ID");
    for (int i = keySum; i < names.size(); ++i)
        if (names[i].compare(identity, Qt::CaseInsensitive) == 0)
            return sendText(res, 403, QStringLiteral("错误:不允许写入的字段%1").arg(names[i]));
    QStringList insertNames;
    QStringList insertMarks;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(identity, Qt::CaseInsensitive) != 0) {
            insertNames << names[i];
            insertMarks << marks[i];
        }
    if (insertNames.isEmpty())
        return sendText(res, 400, QStringLiteral("错误:请求格式错误"));
    // An update finds its row by keys that include the owner: only the caller's own rows change.
    if (keySum > 0 && !names.mid(0, keySum).contains(own, Qt::CaseInsensitive))
        return sendText(res, 403, QStringLiteral("错误:更新的键必须包含%1").arg(own));
    QString result;
    QString error;
    central.withEngine([&](tsql::Engine &e) {
        TxGuard tx(e);
        tsql::ExecResult r;
        bool done = false;
        if (keySum > 0) {
            QStringList sets;
            QStringList keys;
            for (int i = 0; i < names.size(); ++i)
                (i < keySum ? keys : sets) << QStringLiteral("%1=?%2").arg(names[i]).arg(i + 1);
            const QString where = keys.join(QLatin1String(" AND "));
            r = tx.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), values.mid(0, keySum));
            done = r.ok && !r.sets.isEmpty() && r.sets.first().rows.value(0).value(0).toLongLong() > 0;
            if (done && !sets.isEmpty())
                r = tx.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(u','), where), values);
            if (done)
                result = QStringLiteral("0");
        }
        if (!done && (keySum == 0 || r.ok)) {
            r = tx.exec(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                            .arg(table, insertNames.join(u','), insertMarks.join(u',')),
                        values);
            result = QString::number(r.lastIdentity);
        }
        tx.finish(r);
        error = r.ok ? QString() : r.error;
    });
    if (!error.isEmpty())
        return sendText(res, 500, QStringLiteral("错误:") + error);
    send(res, 200, sealedGbk(result));
}

// Text outside quoted literals, literals blanked, so names in a condition are found.
QString outsideLiterals(const QString &s)
{
    QString out;
    bool quoted = false;
    for (const QChar c : s) {
        if (c == u'\'') {
            quoted = !quoted;
            out += u' ';
            continue;
        }
        out += quoted ? u' ' : c;
    }
    return quoted ? QString() : out;
}

int pageOffset(const Fields &fields, int &len)
{
    len = std::clamp(fieldOf(fields, QStringLiteral("PageLen")).toInt(), 1, 100);
    const int page = std::max(1, fieldOf(fields, QStringLiteral("Page")).toInt());
    return (page - 1) * len;
}

// The rows of one page of a query run in full (the lists are small).
void sendPage(httplib::Response &res, const tsql::ExecResult &r, int offset, int len)
{
    if (!r.ok)
        return sqlFailed(res, r);
    send(res, 200, sealedGbk(RecordReply::recXml(firstSet(r), offset, len)));
}

// FindFrend by the main window's list kinds: 5 follows, 4 fans (both of ZkFrnds, as the counts), 3 recommended (not yet
// followed), 8 visitors (JGSJ: minutes since the visit), 0 and 1 everybody, 2 a search (a condition of the client's
// filters, else a name or number); Findstr narrows every kind but 0, where it is the contact search's keyword. Every
// row has NN and DZ.
void findFriends(CentralServer &central, qint64 account, const Fields &fields, httplib::Response &res)
{
    int len = 8;
    const int offset = pageOffset(fields, len);
    const int lx = fieldOf(fields, QStringLiteral("FindLX")).toInt();
    const QString text = fieldOf(fields, QStringLiteral("Findstr")).trimmed();
    const QString me = QString::number(account);
    QString where;
    switch (lx) {
    // Follows and fans are the rows the messenger's counts count (a follow files the user among
    // the follower's friends, an unfollow deletes that row).
    case 5:
        where = QStringLiteral("ID IN (SELECT FrdID FROM ZkFrnds WHERE UseID=%1) AND ID<>%1").arg(me);
        break;
    case 4:
        where = QStringLiteral("ID IN (SELECT UseID FROM ZkFrnds WHERE FrdID=%1) AND ID<>%1").arg(me);
        break;
    case 3:
        where = QStringLiteral("ID<>%1 AND ID NOT IN (SELECT GZID FROM ZkGuanZhu WHERE UseID=%1) AND ID NOT IN "
                               "(SELECT FrdID FROM ZkFrnds WHERE UseID=%1)")
                    .arg(me);
        break;
    case 8:
        where = QStringLiteral("ID IN (SELECT FKID FROM ZkFangKe WHERE UseID=%1)").arg(me);
        break;
    default:
        where = QStringLiteral("ID<>%1").arg(me);
    }
    if (lx == 0 && !text.isEmpty()) {
        // The contact search's keyword: a value matched in number and nickname, never SQL.
        tsql::ExecResult found = SocialWords::findByKeyword(central, text);
        SocialWords::addAgeAndPlace(found);
        return sendPage(res, found, offset, len);
    }
    if (!text.isEmpty()) {
        if (CentralAuth::isSearchCondition(text))
            where += QStringLiteral(" AND (%1)").arg(text);
        else
            where += QStringLiteral(" AND (CAST(ID AS VARCHAR(20))='%1' OR NC LIKE '%%2%')")
                         .arg(Sql::esc(text), Sql::like(text));
    }
    const QString since =
        lx == 8 ? QStringLiteral("(SELECT DATEDIFF(minute,MAX(FWDT),GETDATE()) FROM ZkFangKe WHERE UseID=%1 AND "
                                 "FKID=ZkUsers.ID)")
                      .arg(me)
                : QStringLiteral("0");
    const QString sql = QStringLiteral("SELECT ID,NC,BZ,XB,CSDate,Guo,Seng,Shi,QuXan,%1 AS JGSJ FROM ZkUsers WHERE %2 "
                                       "ORDER BY ID")
                            .arg(since, where);
    tsql::ExecResult found = run(central, sql);
    SocialWords::addAgeAndPlace(found);
    sendPage(res, found, offset, len);
}

// FindAhotherQun by kinds: 6 recommended (groups the user is not in), 7 every group, 2 a search
// (a condition, else a name or number); FindKWord is matched in name and note.
void findGroups(CentralServer &central, qint64 account, const Fields &fields, httplib::Response &res)
{
    int len = 8;
    const int offset = pageOffset(fields, len);
    const int lx = fieldOf(fields, QStringLiteral("FindLX")).toInt();
    const QString text = fieldOf(fields, QStringLiteral("Findstr")).trimmed();
    const QString word = fieldOf(fields, QStringLiteral("FindKWord")).trimmed();
    QString where = QStringLiteral("1=1");
    if (lx == 6)
        where = QStringLiteral("ID NOT IN (SELECT CrdID FROM ZkCrods WHERE UseID=%1)").arg(account);
    if (!text.isEmpty()) {
        if (CentralAuth::isSearchCondition(text))
            where += QStringLiteral(" AND (%1)").arg(text);
        else
            where += QStringLiteral(" AND (CAST(ID AS VARCHAR(20))='%1' OR CName LIKE '%%2%')")
                         .arg(Sql::esc(text), Sql::like(text));
    }
    if (!word.isEmpty())
        where += QStringLiteral(" AND (CName LIKE '%%1%' OR BZ LIKE '%%1%')").arg(Sql::like(word));
    const QString sql = QStringLiteral("SELECT ID,CName,BZ,QunLB,QunGM FROM ZkCrowd WHERE %1 ORDER BY ID").arg(where);
    sendPage(res, run(central, sql), offset, len);
}

// AgreeFriend: both friend rows; the acceptor's row goes into the group named BGrName. Only a
// follow request (CKLB 4) of the asker to the caller is answered.
void agreeFriend(CentralServer &central, qint64 account, const Fields &fields, httplib::Response &res)
{
    const qint64 asker = fieldOf(fields, QStringLiteral("UseID")).toLongLong();
    const qint64 own = account;
    if (asker <= 0 || asker == own)
        return sendText(res, 400, QStringLiteral("错误:请求格式错误"));
    QString error;
    central.withEngine([&](tsql::Engine &e) {
        if (firstValue(e.execNative(QStringLiteral("SELECT 1 FROM MSGTable WHERE XXLB=0 AND CKLB=4 AND FYID=?1 AND "
                                                   "CKID=?2 LIMIT 1"),
                                    {asker, own}))
                .isNull()) {
            error = QStringLiteral("没有待处理的好友请求");
            return;
        }
        TxGuard tx(e);
        tsql::ExecResult g = tx.exec(QStringLiteral("SELECT ID FROM ZkGroup WHERE UID=?1 AND GName=?2"),
                                     {own, fieldOf(fields, QStringLiteral("BGrName"))});
        qint64 grp = firstValue(g).toLongLong();
        if (grp == 0)
            grp =
                firstValue(tx.exec(QStringLiteral("SELECT ID FROM ZkGroup WHERE UID=?1 AND LB=1"), {own})).toLongLong();
        const QString now = dateTimeText();
        tsql::ExecResult r = tx.exec(QStringLiteral("INSERT OR REPLACE INTO ZkFrnds(UseID,FrdID,GrpID,BZName,JRDT) "
                                                    "VALUES(?1,?2,?3,?4,?5)"),
                                     {own, asker, grp, fieldOf(fields, QStringLiteral("B_ABZName")), now});
        if (r.ok)
            r = tx.exec(QStringLiteral("INSERT OR REPLACE INTO ZkFrnds(UseID,FrdID,GrpID,BZName,JRDT) "
                                       "VALUES(?1,?2,?3,?4,?5)"),
                        {asker, own, fieldOf(fields, QStringLiteral("AUGrpID")).toLongLong(),
                         fieldOf(fields, QStringLiteral("A_BBZName")), now});
        if (r.ok)
            r = tx.exec(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG) "
                                       "SELECT 0,5,?1,NC,?2,?3,?2,'' FROM ZkUsers WHERE ID=?1"),
                        {own, now, asker});
        tx.finish(r);
        error = r.ok ? QString() : r.error;
    });
    if (!error.isEmpty())
        return sendText(res, 500, QStringLiteral("错误:") + error);
    send(res, 200, sealedGbk(QStringLiteral("1")));
}

// AddGrup / AddQunGrup: a friend group or group category of the caller; reply "id,xh". A name the
// caller has already is refused with the error text.
void addGroup(CentralServer &central, qint64 account, const Fields &fields, httplib::Response &res, bool qun)
{
    const QString table = qun ? QStringLiteral("ZkCroGp") : QStringLiteral("ZkGroup");
    const QString name = fieldOf(fields, QStringLiteral("GrMC"));
    if (name.trimmed().isEmpty())
        return send(res, 200, sealedGbk(QStringLiteral("错误:缺少分组名称")));
    QString reply;
    central.withEngine([&](tsql::Engine &e) {
        if (!firstValue(e.execNative(QStringLiteral("SELECT ID FROM %1 WHERE UID=?1 AND GName=?2").arg(table),
                                     {account, name}))
                 .isNull()) {
            reply = QStringLiteral("相同名称的分组已经存在,不能重复添加!");
            return;
        }
        const int xh =
            firstValue(
                e.execNative(QStringLiteral("SELECT COALESCE(MAX(XH),0)+1 FROM %1 WHERE UID=?1").arg(table), {account}))
                .toInt();
        const tsql::ExecResult r = e.execNative(
            QStringLiteral("INSERT INTO %1(UID,GName,XH,LB) VALUES(?1,?2,?3,0)").arg(table), {account, name, xh});
        const qint64 id =
            r.ok ? firstValue(e.execNative(QStringLiteral("SELECT last_insert_rowid()"))).toLongLong() : 0;
        reply = r.ok ? QStringLiteral("%1,%2").arg(id).arg(xh) : QStringLiteral("错误:") + r.error;
    });
    send(res, 200, sealedGbk(reply));
}

// MoveFrend / MoveQun: one of the caller's rows into one of the caller's groups.
void moveRow(CentralServer &central, qint64 account, const Fields &fields, httplib::Response &res, bool qun)
{
    const qint64 row = fieldOf(fields, QStringLiteral("FID")).toLongLong();
    const qint64 dest = fieldOf(fields, QStringLiteral("DestGrID")).toLongLong();
    QString reply = QStringLiteral("移动失败");
    central.withEngine([&](tsql::Engine &e) {
        const QString groups = qun ? QStringLiteral("ZkCroGp") : QStringLiteral("ZkGroup");
        if (firstValue(
                e.execNative(QStringLiteral("SELECT ID FROM %1 WHERE ID=?1 AND UID=?2").arg(groups), {dest, account}))
                .isNull())
            return;
        const tsql::ExecResult r =
            qun ? e.execNative(QStringLiteral("UPDATE ZkCrods SET GrpID=?1 WHERE CrdID=?2 AND UseID=?3"),
                               {dest, row, account})
                : e.execNative(QStringLiteral("UPDATE ZkFrnds SET GrpID=?1 WHERE FrdID=?2 AND UseID=?3"),
                               {dest, row, account});
        if (r.ok && r.rowsAffected == 1)
            reply = QStringLiteral("移动成功");
    });
    send(res, 200, sealedGbk(reply));
}

// ReqAddOneQun: a join request of the caller to each manager of the group (its maker and its
// administrators) as a message row; reply the managers' ids.
void askToJoin(CentralServer &central, qint64 account, const Fields &fields, httplib::Response &res)
{
    const qint64 qun = fieldOf(fields, QStringLiteral("QunID")).toLongLong();
    QStringList ids;
    QString error;
    central.withEngine([&](tsql::Engine &e) {
        const tsql::ExecResult m =
            e.execNative(QStringLiteral("SELECT CJID FROM ZkCrowd WHERE ID=?1 AND CJID IS NOT NULL UNION "
                                        "SELECT UseID FROM ZkCrods WHERE CrdID=?1 AND IsGLY=1"),
                         {qun});
        if (!m.ok || m.sets.isEmpty() || m.sets.first().rows.isEmpty()) {
            error = QStringLiteral("该群不存在!");
            return;
        }
        const QString now = Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        TxGuard tx(e);
        for (const QVariantList &row : m.sets.first().rows) {
            const qint64 to = row.value(0).toLongLong();
            // The asker's name is its own record's, whatever the request says.
            tx.exec(QStringLiteral("INSERT INTO MSGTable(XXLB,CKLB,FYID,FYXM,FYSJ,CKID,FYDT,MSG,ZQID) "
                                   "SELECT 0,3,ID,NC,?2,?3,?2,?4,?5 FROM ZkUsers WHERE ID=?1"),
                    {account, now, to, fieldOf(fields, QStringLiteral("QunMC")), qun});
            ids << QString::number(to);
        }
        if (!tx.commit())
            error = tx.error();
    });
    if (!error.isEmpty())
        return sendText(res, 500, QStringLiteral("错误:") + error);
    send(res, 200, sealedGbk(ids.join(u',')));
}

// The words added for the lists, the region picker and friend requests; false when lx is none of them.
bool handleMore(CentralServer &central, qint64 account, const Fields &fields, httplib::Response &res, const QString &lx)
{
    auto is = [&lx](const char *w) { return lx.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    if (ConversationWords::handle(central, account, fields, res, lx) ||
        SocialWords::handle(central, account, fields, res, lx))
        return true;
    if (GroupWords::handle(central, account, fields, res, lx))
        return true;
    if (is("FindFrend"))
        return findFriends(central, account, fields, res), true;
    if (is("AddGrup") || is("AddQunGrup"))
        return addGroup(central, account, fields, res, is("AddQunGrup")), true;
    if (is("ReqAddOneQun"))
        return askToJoin(central, account, fields, res), true;
    if (is("MoveFrend") || is("MoveQun"))
        return moveRow(central, account, fields, res, is("MoveQun")), true;
    if (is("FindAhotherQun"))
        return findGroups(central, account, fields, res), true;
    if (is("GetAdress")) {
        const tsql::ExecResult r =
            native(central, QStringLiteral("SELECT ID, Name FROM ZkAddress WHERE PID=?1 ORDER BY ID"),
                   {fieldOf(fields, QStringLiteral("PID")).toLongLong()});
        if (!r.ok)
            return sqlFailed(res, r), true;
        QStringList items;
        if (!r.sets.isEmpty())
            for (const QVariantList &row : r.sets.first().rows)
                items << row.value(0).toString() << row.value(1).toString();
        return send(res, 200, sealedGbk(items.join(u','))), true;
    }
    if (is("GetOneUser")) {
        QStringList known;
        central.withEngine([&](tsql::Engine &e) { known = MessengerSchema::columns(e, QStringLiteral("ZkUsers")); });
        QStringList cols;
        for (const QString &f : fieldOf(fields, QStringLiteral("Fields")).split(u',', Qt::SkipEmptyParts)) {
            QString column;
            for (const QString &k : known)
                if (k.compare(f.trimmed(), Qt::CaseInsensitive) == 0)
                    column = k;
            if (column.isEmpty())
                return sendText(res, 400, QStringLiteral("错误:未知的字段%1").arg(f.trimmed())), true;
            cols << column;
        }
        if (cols.isEmpty())
            return sendText(res, 400, QStringLiteral("错误:缺少字段")), true;
        const qint64 id = fieldOf(fields, QStringLiteral("ID")).toLongLong();
        if (id != account && !std::all_of(cols.cbegin(), cols.cend(), CentralAuthWords::publicUserColumn))
            return sendText(res, 403, QStringLiteral("错误:没有权限")), true;
        return sendRows(res, native(central, QStringLiteral("SELECT %1 FROM ZkUsers WHERE ID=?1").arg(cols.join(u',')),
                                    {id})),
               true;
    }
    if (is("GetGrGroup")) {
        const tsql::ExecResult r =
            native(central, QStringLiteral("SELECT GName FROM ZkGroup WHERE COALESCE(UID,UseID)=?1 ORDER BY XH, ID"),
                   {account});
        if (!r.ok)
            return sqlFailed(res, r), true;
        QStringList items;
        if (!r.sets.isEmpty())
            for (const QVariantList &row : r.sets.first().rows)
                items << row.value(0).toString();
        return send(res, 200, sealedGbk(items.join(u','))), true;
    }
    if (is("AgreeFriend"))
        return agreeFriend(central, account, fields, res), true;
    return false;
}

} // namespace

QString composeFastFind(const QStringList &knownColumns, const QString &table, const QString &fields,
                        const QString &wheres, const QString &orderBy, QString *why, const QString &scope)
{
    auto refuse = [why](const QString &t) {
        if (why)
            *why = t;
        return QString();
    };
    if (knownColumns.isEmpty())
        return refuse(QStringLiteral("错误:未知的表%1").arg(table));
    auto known = [&](const QString &name) {
        for (const QString &k : knownColumns)
            if (k.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    const QStringList list = fields.split(u',', Qt::SkipEmptyParts);
    if (list.isEmpty())
        return refuse(QStringLiteral("错误:缺少字段"));
    for (const QString &f : list)
        if (!known(f))
            return refuse(QStringLiteral("错误:未知的字段%1").arg(f.trimmed()));
    static const QRegularExpression orderRe(QStringLiteral("^\\s*(\\w+)(\\s+(ASC|DESC))?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList order;
    for (const QString &part : orderBy.split(u',', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = orderRe.match(part);
        if (!m.hasMatch() || !known(m.captured(1)))
            return refuse(QStringLiteral("错误:排序字段错误"));
        order << part.trimmed();
    }
    QString sql = QStringLiteral("SELECT TOP 100 %1 FROM %2").arg(list.join(u','), table);
    if (!wheres.trimmed().isEmpty() && !scope.isEmpty())
        sql += QStringLiteral(" WHERE (%1) AND %2").arg(wheres.trimmed(), scope);
    else if (!wheres.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + wheres.trimmed();
    else if (!scope.isEmpty())
        sql += QStringLiteral(" WHERE ") + scope;
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(u',');
    return sql;
}

void fieldValue(CentralServer &central, const httplib::Request &req, httplib::Response &res, qint64 account)
{
    Fields fields;
    if (!record(req, res, fields))
        return;
    const QString sql = fieldOf(fields, QStringLiteral("SQL"));
    if (sql.trimmed().isEmpty())
        return sendText(res, 400, QStringLiteral("错误:缺少SQL"));
    if (!clientSqlAllowed(central, account, QStringLiteral("GetOneFieldValue"), sql, res))
        return;
    const tsql::ExecResult r = run(central, sql, account);
    if (!r.ok)
        return sqlFailed(res, r);
    send(res, 200, sealedGbk(RecordReply::valueText(firstValue(r))));
}

bool clientSqlAllowed(CentralServer &central, qint64 account, const QString &word, const QString &sql,
                      httplib::Response &res)
{
    const CentralAuth::Verdict v = CentralAuth::checkStatement(central, account, word, sql);
    // Without a session the answer is the words' own, so a client signs in again.
    if (!v.ok && account <= 0)
        sendText(res, 200, QStringLiteral("已经过期"), true);
    else if (!v.ok)
        sendText(res, 403, QStringLiteral("错误:") + v.why);
    return v.ok;
}

void handle(CentralServer &central, qint64 account, const httplib::Request &req, httplib::Response &res,
            const QString &lx)
{
    if (account == 0)
        return sendText(res, 200, QStringLiteral("已经过期"), true);
    auto is = [&lx](const char *w) { return lx.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    if (is("PostMsgPic"))
        return MsgPics::upload(central, account, req, res);
    if (SharedFiles::handle(central, account, req, res, lx))
        return;
    if (OfflineFiles::handle(central, account, req, res, lx))
        return;
    if (PhotoWords::handle(central, account, req, res, lx))
        return;
    if (FeedWords::handle(central, account, req, res, lx))
        return;
    if (SpaceWords::handle(central, account, req, res, lx))
        return;
    if (is("SeleSQL")) {
        QString sql;
        if (nodeSql(req, res, sql) && clientSqlAllowed(central, account, lx, sql, res))
            sendRows(res, run(central, sql, account));
        return;
    }
    if (is("GetOneRecToNode")) {
        QString sql;
        if (!nodeSql(req, res, sql) || !clientSqlAllowed(central, account, lx, sql, res))
            return;
        const tsql::ExecResult r = run(central, sql, account);
        return r.ok ? send(res, 200, sealedGbk(RecordReply::firstRowNode(firstSet(r)))) : sqlFailed(res, r);
    }
    if (is("GetOneFieldValue"))
        return fieldValue(central, req, res, account);
    if (is("RunSql")) {
        Fields fields;
        if (!record(req, res, fields))
            return;
        const QString sql = fieldOf(fields, QStringLiteral("SQL"));
        if (sql.trimmed().isEmpty())
            return sendText(res, 400, QStringLiteral("错误:缺少SQL"));
        if (!clientSqlAllowed(central, account, lx, sql, res))
            return;
        const tsql::ExecResult r = run(central, sql, account);
        if (!r.ok)
            return sqlFailed(res, r);
        const bool returns =
            fieldOf(fields, QStringLiteral("IsReturn")).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
        // -1 when no data statement ran (a condition that skipped it: a repeated like); one that
        // ran and changed nothing answers 0.
        const bool skipped = !r.dataRan;
        const QString value =
            returns ? (r.sets.isEmpty() ? QString::number(r.lastIdentity) : RecordReply::valueText(firstValue(r)))
                    : QString::number(skipped ? -1 : r.rowsAffected);
        return send(res, 200, sealedGbk(value));
    }
    if (is("GetFieldList")) {
        QString sql;
        if (!unseal(req, res, sql) || !clientSqlAllowed(central, account, lx, sql, res))
            return;
        const tsql::ExecResult r = run(central, sql, account);
        if (!r.ok)
            return sqlFailed(res, r);
        QStringList items;
        if (!r.sets.isEmpty())
            for (const QVariantList &row : r.sets.first().rows)
                items << RecordReply::valueText(row.value(0));
        return send(res, 200, sealedGbk(items.join(u',')));
    }
    if (is("FastFindFrend")) {
        auto part = [&req](const char *name) {
            return req.has_file(name) ? QString::fromUtf8(req.get_file_value(name).content.c_str()) : param(req, name);
        };
        const QString table = part("TN");
        if (!CentralAuthWords::findableTable(table))
            return sendText(res, 403, QStringLiteral("错误:不允许查找的表%1").arg(table));
        QStringList known;
        central.withEngine([&](tsql::Engine &e) { known = MessengerSchema::columns(e, table); });
        // Columns that are not shown are not named either (in fields, condition or order).
        const QString named = part("FDS") + u' ' + outsideLiterals(part("Wheres")) + u' ' + part("OrderBy");
        for (const QString &k : std::as_const(known))
            if (!CentralAuthWords::findableColumn(table, k) &&
                named.contains(
                    QRegularExpression(QStringLiteral("\\b%1\\b").arg(k), QRegularExpression::CaseInsensitiveOption)))
                return sendText(res, 403, QStringLiteral("错误:不允许查找的字段%1").arg(k));
        QString why;
        const QString sql = composeFastFind(known, table, part("FDS"), part("Wheres"), part("OrderBy"), &why,
                                            CentralAuthWords::findScope(table, account));
        if (sql.isEmpty())
            return sendText(res, 400, why);
        if (!clientSqlAllowed(central, account, lx, sql, res))
            return;
        return sendRows(res, run(central, sql, account));
    }
    if (is("InsertOneRec") || is("UPOrInsertOneRec")) {
        Fields fields;
        if (record(req, res, fields))
            insertRecord(central, account, res, fields, is("UPOrInsertOneRec"));
        return;
    }
    Fields fields;
    const bool isGet = req.method == "GET";
    if (!isGet && !record(req, res, fields))
        return;
    QString why;
    if (!CentralAuthWords::callerFieldsMatch(lx, fields, account, &why))
        return sendText(res, 403, QStringLiteral("错误:") + why);
    // Any user's head picture.
    const qint64 uid = fieldOf(fields, QStringLiteral("UID")).toLongLong();
    if (is("GetMyPubIP"))
        return send(res, 200, sealedGbk(QString::fromStdString(req.remote_addr)));
    if (is("GetQQMsg")) {
        const QString lastTaken = fieldOf(fields, QStringLiteral("LastID")).trimmed();
        if (lastTaken.isEmpty())
            return handOutMessages(central, account, res);
        bool ok = false;
        const qint64 id = lastTaken.toLongLong(&ok);
        if (!ok || id < 0)
            return sendText(res, 400, QStringLiteral("错误:请求格式错误"));
        return handOutUntilTaken(central, account, id, fieldOf(fields, QStringLiteral("LastToken")).trimmed(), res);
    }
    if (is("GetOnLines")) {
        const qint64 id = fieldOf(fields, QStringLiteral("ID")).toLongLong();
        const int kind = fieldOf(fields, QStringLiteral("HYORQUN")).toInt();
        // Who is online among one's own friends, or among the members of one's own groups.
        const qint64 group =
            kind == 2 ? firstValue(native(central, QStringLiteral("SELECT CID FROM ZkChildMain WHERE ID=?1"), {id}))
                            .toLongLong()
                      : id;
        if (kind == 1 || kind == 2 ? SharedFiles::roleInGroup(central, account, group) <= 0 : id != account)
            return sendText(res, 403, QStringLiteral("错误:没有权限"));
        const QString hide = QStringLiteral(", (SELECT HideFW FROM ZkUsers WHERE ID=");
        const QString sql =
            kind == 1   ? QStringLiteral("SELECT UseID%1UseID) FROM ZkCrods WHERE CrdID=?1 ORDER BY UseID").arg(hide)
            : kind == 2 ? QStringLiteral("SELECT UID%1UID) FROM ZkChildMenber WHERE CGID=?1 ORDER BY UID").arg(hide)
                        : QStringLiteral("SELECT FrdID%1FrdID) FROM ZkFrnds WHERE UseID=?1 ORDER BY FrdID").arg(hide);
        return send(res, 200, sealedGbk(onlineList(central, sql, id)));
    }
    if (is("GetHeadPic")) {
        // Raw picture bytes; nothing when the head has not changed since ATime.
        const QString gr = fieldOf(fields, QStringLiteral("GR")).compare(QLatin1String("Q"), Qt::CaseInsensitive) == 0
                               ? QStringLiteral("Q")
                               : QStringLiteral("G");
        const qint64 since = fieldOf(fields, QStringLiteral("ATime")).toLongLong();
        const tsql::ExecResult r = native(
            central, QStringLiteral("SELECT Pic FROM ZkHeadPic WHERE UID=?1 AND GR=?2 AND ATime>?3"), {uid, gr, since});
        const QByteArray pic = firstValue(r).toByteArray();
        res.status = 200;
        res.set_content(std::string(pic.constData(), size_t(pic.size())), "application/octet-stream");
        return;
    }
    if (is("MyGroup"))
        return sendRows(
            res, native(central, QStringLiteral("SELECT GName, ID, XH, LB FROM ZkGroup WHERE UID=?1 ORDER BY XH, ID"),
                        {account}));
    if (is("MyQunGrp"))
        return sendRows(
            res, native(central, QStringLiteral("SELECT GName, ID, XH, LB FROM ZkCroGp WHERE UID=?1 ORDER BY XH, ID"),
                        {account}));
    if (is("MyFrend"))
        return sendRows(
            res,
            native(central,
                   QStringLiteral("SELECT f.FrdID, f.GrpID, u.NC, u.BZ, f.BZName, u.XB, u.CSDate, u.HeadCrc AS CRC "
                                  "FROM ZkFrnds f JOIN ZkUsers u ON u.ID=f.FrdID WHERE f.UseID=?1 ORDER BY f.FrdID"),
                   {account}));
    if (is("MyQuing"))
        return sendRows(
            res,
            native(central,
                   // QunMC: the member's name for the group, else the group's.
                   QStringLiteral("SELECT m.CrdID, m.GrpID, COALESCE(NULLIF(m.QunMC,''), c.CName) AS QunMC, c.CName, "
                                  "c.BZ, c.QunLB, c.QunGM, c.HeadCrc AS CRC "
                                  "FROM ZkCrods m JOIN ZkCrowd c ON c.ID=m.CrdID WHERE m.UseID=?1 ORDER BY m.CrdID"),
                   {account}));
    if (is("FindRecently"))
        return sendRows(
            res,
            native(central,
                   QStringLiteral("SELECT m.FYID, u.NC, m.XXLB, m.CKLB, u.BZ, m.ID, CAST(MAX(0, "
                                  "julianday(?2) - julianday(m.FYDT)) * 1440 AS INTEGER) AS JGSJ "
                                  "FROM MSGTable m "
                                  "JOIN ZkUsers u ON u.ID=m.FYID WHERE m.CKID=?1 AND m.ID IN (SELECT MAX(ID) FROM "
                                  "MSGTable WHERE CKID=?1 GROUP BY FYID) AND NOT EXISTS (SELECT 1 FROM ZkDelZJLXR d "
                                  "WHERE d.UseID=?1 AND d.FYID=m.FYID AND d.XXLB=m.XXLB AND d.RQ>=m.FYDT) "
                                  "ORDER BY m.ID DESC"),
                   {account, Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}));
    if (handleMore(central, account, fields, res, lx))
        return;
    sendText(res, 501, QStringLiteral("暂不支持"));
}

} // namespace MessengerWords
