#include "central/albumthread.h"

#include "centralserver.h"
#include "tsqlengine.h"

#include <QRegularExpression>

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
// The text with quoted literals blanked, so words inside a comment's text are not statements.
QString outsideLiterals(const QString &Text)
{
    QString out = Text;
    bool quoted = false;
    for (QChar &c : out) {
        if (c == u'\'') {
            quoted = !quoted;
            c = u' ';
        } else if (quoted) {
            c = u' ';
        }
    }
    return out;
}
} // namespace

bool attach(tsql::Engine &engine, QString *error)
{
    const tsql::ExecResult r = engine.execNative(QString::fromLatin1(kNumbering));
    if (!r.ok && error)
        *error = r.error;
    return r.ok;
}

bool allowedStatement(CentralServer &central, const QString &sql, qint64 account, QString *why)
{
    auto refuse = [why](const QString &w) {
        if (why)
            *why = w;
        return false;
    };
    static const QRegularExpression table(QStringLiteral("\\bMSGXCPL\\b"), QRegularExpression::CaseInsensitiveOption);
    if (!sql.contains(table))
        return true;
    static const QRegularExpression writes(QStringLiteral("\\b(DELETE|UPDATE|INSERT|MERGE|DROP|ALTER|TRUNCATE)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The thread of its first line, or one reply of the caller; rows are written by InsertOneRec.
    static const QRegularExpression thread(
        QStringLiteral(
            "^\\s*DELETE\\s+(?:FROM\\s+)?MSGXCPL\\s+WHERE\\s+ID\\s*=\\s*(\\d+)\\s+OR\\s+PID\\s*=\\s*(\\d+)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression own(
        QStringLiteral(
            "^\\s*DELETE\\s+(?:FROM\\s+)?MSGXCPL\\s+WHERE\\s+ID\\s*=\\s*(\\d+)\\s+AND\\s+UID\\s*=\\s*(\\d+)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &statement : sql.split(u';')) {
        const QString bare = outsideLiterals(statement);
        if (!bare.contains(table) || !bare.contains(writes))
            continue;
        if (const QRegularExpressionMatch m = own.match(statement); m.hasMatch()) {
            if (account <= 0 || m.captured(2).toLongLong() != account)
                return refuse(QStringLiteral("只能删除自己的评论"));
            continue;
        }
        const QRegularExpressionMatch m = thread.match(statement);
        if (!m.hasMatch() || m.captured(1) != m.captured(2))
            return refuse(QStringLiteral("只能按编号删除评论"));
        qint64 writer = -1;
        central.withEngine([&](tsql::Engine &e) {
            const tsql::ExecResult r =
                e.execNative(QStringLiteral("SELECT UID FROM MSGXCPL WHERE ID=?1"), {m.captured(1).toLongLong()});
            if (r.ok && !r.sets.isEmpty() && !r.sets.first().rows.isEmpty())
                writer = r.sets.first().rows.first().value(0).toLongLong();
        });
        if (writer >= 0 && writer != account)
            return refuse(QStringLiteral("只能删除自己的评论"));
    }
    return true;
}

} // namespace AlbumThread
