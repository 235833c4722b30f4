/*
 * Replaces the password digests in ZkUsers.MM with salted, keyed seals and checks digests against
 * them. A seal is "$1$", the salt, a mark of the digest and a mark of its CRC, the last three
 * parted by "$". attach gives a connection the SQL functions and triggers that seal what is
 * written, and has to run before sealStored on that connection. matches and crcMatches compute the
 * marks again with the stored salt, while withSealedProofs rewrites SQL that compares MM with a
 * digest. Accounts whose password changed gather in a list per thread until changedAccounts takes
 * them.
 */
#include "central/passwordseal.h"

#include "idhashcrc.h"
#include "sqlquote.h"
#include "tsqlengine.h"
#include "tsqllexer.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <sqlite3.h>
#include <utility>

namespace PasswordSeal {

namespace {

// The triggers and sealStored test the first three characters against the same text in their SQL,
// so it cannot be changed here alone.
const QLatin1String kMark("$1$");

// An HMAC-SHA256 as 64 hex characters. The zero bytes keep salt, purpose and value from running
// together, and the purpose makes the "MM" and "CRC" marks differ even for equal values.
QByteArray mark(const QByteArray &key, const QByteArray &salt, const char *what, const QByteArray &value)
{
    return QMessageAuthenticationCode::hash(salt + '\0' + what + '\0' + value, key, QCryptographicHash::Sha256).toHex();
}

QString sealWithSalt(const QByteArray &key, const QByteArray &salt, const QString &digest)
{
    // Trimmed and in upper case, so " ab12 " and "AB12" give the same seal. With a 32-character
    // salt the result is 3+32+1+64+1+64 = 165 characters.
    const QByteArray upper = digest.trimmed().toUpper().toLatin1();
    const QByteArray crc = QByteArray::number(StrCrc32(upper));
    return kMark + QString::fromLatin1(salt + '$' + mark(key, salt, "MM", upper) + '$' + mark(key, salt, "CRC", crc));
}

// The salt of a seal, empty when stored is none.
QByteArray saltOf(const QString &stored)
{
    if (!isSealed(stored))
        return {};
    const QStringList parts = stored.mid(kMark.size()).split(u'$');
    // Anything but exactly three parts counts as no seal, and the empty salt makes the callers
    // refuse it.
    return parts.size() == 3 ? parts.first().toLatin1() : QByteArray();
}

void sealFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *key = static_cast<const QByteArray *>(sqlite3_user_data(ctx));
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const QString value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])));
    // Empty and already sealed values pass unchanged, so applying the function twice does not seal
    // a seal.
    if (value.isEmpty() || isSealed(value))
        return sqlite3_result_value(ctx, argv[0]);
    const QByteArray out = seal(*key, value).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because out ends with this
    // function.
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// The end of the string token that starts at pos ('...' or N'...', doubled quotes inside).
qsizetype stringEnd(const QString &sql, qsizetype pos)
{
    if (pos < sql.size() && (sql.at(pos) == u'N' || sql.at(pos) == u'n'))
        ++pos;
    if (pos >= sql.size() || sql.at(pos) != u'\'')
        return -1;
    for (qsizetype i = pos + 1; i < sql.size(); ++i) {
        if (sql.at(i) != u'\'')
            continue;
        // Two quotes inside the string stand for one and do not end it. For 'a''b' at position 0
        // the pair at 2 and 3 is skipped and the quote at 5 ends the token, giving 6.
        if (i + 1 < sql.size() && sql.at(i + 1) == u'\'') {
            ++i;
            continue;
        }
        return i + 1;
    }
    return -1;
}

// Every byte compared, whatever differs first.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= char(a.at(i) ^ b.at(i));
    return diff == 0;
}

QByteArray plainText(const QString &digest)
{
    return digest.trimmed().toUpper().toLatin1();
}

// Filled by the trigger on the thread that runs the statement, so changedAccounts must be called
// on that same thread. A rollback does not take an entry back.
thread_local QList<qint64> t_changed;

void noteChanged(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const qint64 account = sqlite3_value_int64(argv[0]);
    if (!t_changed.contains(account))
        t_changed << account;
    sqlite3_result_null(ctx);
}

// While a connection lacks its seal triggers it writes no password: ZkUsers takes no new row and
// no MM.
int refusePasswords(void *, int action, const char *table, const char *column, const char *, const char *)
{
    // SQLite asks this while a statement is prepared, so a refused one never starts. Updates of
    // other ZkUsers columns still pass.
    const bool users = table && sqlite3_stricmp(table, "ZkUsers") == 0;
    if (users && (action == SQLITE_INSERT || (action == SQLITE_UPDATE && column && sqlite3_stricmp(column, "MM") == 0)))
        return SQLITE_DENY;
    return SQLITE_OK;
}

bool isName(const tsql::Token &t, const char *name)
{
    return (t.kind == tsql::Token::Ident || t.kind == tsql::Token::QuotedIdent) &&
           t.text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

QByteArray keyFrom(const QString &secret)
{
    // The secret is the HMAC key and the label the message. Another secret gives another key, and
    // then no seal already stored matches any more.
    return QMessageAuthenticationCode::hash("ZkUsers.MM", secret.toUtf8(), QCryptographicHash::Sha256);
}

QString seal(const QByteArray &key, const QString &digest)
{
    // 16 random bytes, stored as 32 hex characters, which cannot contain the "$" that parts the
    // fields. Equal digests get different seals, so two seals cannot be compared to find equal
    // passwords.
    QByteArray salt(16, '\0');
    for (char &c : salt)
        c = char(QRandomGenerator::system()->bounded(256));
    return sealWithSalt(key, salt.toHex(), digest);
}

bool isSealed(const QString &stored)
{
    return stored.startsWith(kMark);
}

// A blank value is neither plain nor sealed, so an account without a password matches no digest
// and no CRC.
bool isPlain(const QString &stored)
{
    return !stored.trimmed().isEmpty() && !isSealed(stored);
}

QString resealed(const QByteArray &key, const QString &stored, const QString &digest)
{
    const QByteArray salt = saltOf(stored);
    return salt.isEmpty() ? QString() : sealWithSalt(key, salt, digest);
}

bool matches(const QByteArray &key, const QString &stored, const QString &digest)
{
    if (digest.trimmed().isEmpty())
        return false;
    if (isPlain(stored))
        return sameBytes(plainText(stored), plainText(digest));
    // A seal cannot be turned back into its digest, so the offered digest is sealed with the
    // stored salt and the whole texts are compared.
    const QString expected = resealed(key, stored, digest);
    return !expected.isEmpty() && sameBytes(expected.toLatin1(), stored.toLatin1());
}

bool crcMatches(const QByteArray &key, const QString &stored, quint32 crc)
{
    if (isPlain(stored))
        return StrCrc32(plainText(stored)) == crc;
    const QByteArray salt = saltOf(stored);
    if (salt.isEmpty())
        return false;
    // The parts are salt, digest mark and CRC mark; saltOf has already made sure there are three.
    // The CRC is written in decimal here just as in sealWithSalt, otherwise the marks would
    // differ.
    const QStringList parts = stored.mid(kMark.size()).split(u'$');
    return parts.value(2).toLatin1() == mark(key, salt, "CRC", QByteArray::number(crc));
}

bool attach(tsql::Engine &engine, const QByteArray &key, QString *error)
{
    sqlite3 *db = engine.handle();
    // The connection owns its copy of the key.
    int rc = sqlite3_create_function_v2(db, "standin_seal_mm", 1, SQLITE_UTF8, new QByteArray(key), sealFunction,
                                        nullptr, nullptr, [](void *p) { delete static_cast<QByteArray *>(p); });
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "standin_mm_changed", 1, SQLITE_UTF8, nullptr, noteChanged, nullptr,
                                        nullptr, nullptr);
    // Triggers of this connection only: the file names no function another program lacks. A
    // digest sealed where it stands (plain before, sealed after) is the same password.
    static const char *const triggers[] = {
        "CREATE TEMP TRIGGER IF NOT EXISTS standin_seal_mm_insert AFTER INSERT ON main.ZkUsers "
        "WHEN NEW.MM IS NOT NULL AND NEW.MM<>'' AND substr(NEW.MM,1,3)<>'$1$' "
        "BEGIN UPDATE ZkUsers SET MM=standin_seal_mm(NEW.MM) WHERE rowid=NEW.rowid; END",
        "CREATE TEMP TRIGGER IF NOT EXISTS standin_seal_mm_update AFTER UPDATE OF MM ON main.ZkUsers "
        "WHEN NEW.MM IS NOT NULL AND NEW.MM<>'' AND substr(NEW.MM,1,3)<>'$1$' "
        "BEGIN UPDATE ZkUsers SET MM=standin_seal_mm(NEW.MM) WHERE rowid=NEW.rowid; END",
        "CREATE TEMP TRIGGER IF NOT EXISTS standin_mm_changed AFTER UPDATE OF MM ON main.ZkUsers "
        "WHEN OLD.MM IS NOT NEW.MM AND NOT (substr(COALESCE(OLD.MM,''),1,3)<>'$1$' AND substr(NEW.MM,1,3)='$1$') "
        "BEGIN SELECT standin_mm_changed(NEW.ID); END"};
    // The sealing triggers run after the plain digest is written and update the row once more;
    // that second value starts with "$1$", so their WHEN stops them there. When a plain digest
    // replaces a seal, the account is noted for that write and not for the sealing that follows.
    for (const char *t : triggers)
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, t, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // The message is read before the authorizer is set, as a later SQLite call may replace it.
        if (error)
            *error = QStringLiteral("central: cannot make the password seals ready: %1")
                         .arg(QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_set_authorizer(db, refusePasswords, nullptr);
        return false;
    }
    // Lifts the refusal that an earlier failed attempt may have left on this connection.
    sqlite3_set_authorizer(db, nullptr, nullptr);
    return true;
}

bool sealStored(tsql::Engine &engine, QString *error)
{
    // Can be repeated, since sealed rows no longer fit the condition. The accounts are not noted
    // as changed, because going from plain to sealed is exempt in the trigger.
    const tsql::ExecResult r = engine.execNative(QStringLiteral(
        "UPDATE ZkUsers SET MM=standin_seal_mm(MM) WHERE MM IS NOT NULL AND MM<>'' AND substr(MM,1,3)<>'$1$'"));
    if (!r.ok && error)
        *error = QStringLiteral("central: cannot seal the stored passwords: %1").arg(r.error);
    return r.ok;
}

QList<qint64> changedAccounts()
{
    // Hands the list over and empties it, so a change is reported once.
    return std::exchange(t_changed, {});
}

QString withSealedProofs(const QString &sql, const QByteArray &key,
                         const std::function<QString(qint64 account)> &storedOf)
{
    // Cheap way out before tokenizing: without the two letters there is no comparison to rewrite.
    if (!sql.contains(QLatin1String("MM"), Qt::CaseInsensitive))
        return sql;
    QList<tsql::Token> t;
    QString error;
    if (!tsql::tokenize(sql, &t, &error))
        return sql;
    QString out;
    qsizetype copied = 0;
    // Starts at 2 because the column name and the "=" are looked for in the two tokens before the
    // string.
    for (qsizetype j = 2; j < t.size(); ++j) {
        // "MM = '<digest>'" compared, not set.
        if (t.at(j).kind != tsql::Token::String || !t.at(j - 1).isOp("=") || !isName(t.at(j - 2), "MM") ||
            (j >= 3 && t.at(j - 3).isWord("SET")))
            continue;
        const qsizetype end = stringEnd(sql, t.at(j).pos);
        if (end < 0)
            return sql;
        QString stored;
        // "ID = <n> AND" before it names the account.
        if (j >= 6 && t.at(j - 3).isWord("AND") && t.at(j - 4).kind == tsql::Token::Number && t.at(j - 5).isOp("=") &&
            isName(t.at(j - 6), "ID")) {
            // In "ID = 5 AND MM = 'x'" the string is token 6 and the 5 is token 2. Without a
            // usable account stored stays empty, and the digest becomes NULL.
            bool ok = false;
            const qint64 account = t.at(j - 4).text.toLongLong(&ok);
            if (ok && account > 0)
                stored = storedOf(account);
        }
        // For a plain stored value the stored text itself is put in, so a difference in case or
        // blanks does not spoil the SQL comparison. For a seal, the digest sealed with the stored
        // salt equals the column only when the digest is right.
        const QString sealed = isPlain(stored) ? (matches(key, stored, t.at(j).text) ? stored : QString())
                                               : resealed(key, stored, t.at(j).text);
        out += sql.mid(copied, t.at(j).pos - copied);
        // Comparing with NULL is never true in SQL, so a proof that failed or names no account
        // selects no row through this condition.
        out += sealed.isEmpty() ? QStringLiteral("NULL") : Sql::str(sealed);
        copied = end;
    }
    return copied == 0 ? sql : out + sql.mid(copied);
}

} // namespace PasswordSeal
