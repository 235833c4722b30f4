#pragma once
// The rules of the central service's words in one place: which fields of a word's body name the
// caller (they must be the session's account: a different value is refused, never replaced),
// which tables the record words write and by which owner column, which tables FastFindFrend
// searches and within what, and the limits of logins, sessions and chat pictures. The SQL texts
// the SQL words carry are checked against the statement table beside this one.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace CentralAuthWords {

using Fields = QList<QPair<QString, QString>>;

struct WordRule {
    const char *word;
    // Comma list of the body fields that name the caller; empty: none.
    const char *callerFields;
    // What else the word checks against the database (for the reader).
    const char *rule;
};
// Every word with a rule, in the order of the table.
const QList<WordRule> &wordRules();

// False, with the reason, when a field of lx's body that names the caller holds another account.
// An empty field is taken as the caller.
bool callerFieldsMatch(const QString &lx, const Fields &fields, qint64 account, QString *why);
QString notTheCallerText();
// A like refused: the post's owner blocked its giver.
QString blockedLikeText();

// InsertOneRec / UPOrInsertOneRec: the owner column of a table a client may add rows to; empty
// for every other table.
QString ownerColumn(const QString &table);

// GetOneUser: whether another account may read a column of a user's row (the profile shown to
// strangers); the private ones (mobile, mail, bindings, settings) only the account itself.
bool publicUserColumn(const QString &column);

// FastFindFrend: whether a table may be searched, whether one of its columns may be shown or
// named, and the rows of it the caller may see (a condition added to the caller's; empty: all).
bool findableTable(const QString &table);
bool findableColumn(const QString &table, const QString &column);
QString findScope(const QString &table, qint64 account);

// Wrong passwords of an account from one address before the address waits, and its longest wait.
constexpr int UserCheckFailures = 5;
constexpr int UserCheckLockSeconds = 60;
// A web session ends after this long unused; expired ones are swept at most this often.
constexpr qint64 SessionIdleSeconds = 12 * 3600;
constexpr qint64 SessionSweepSeconds = 60;
// Chat pictures one account sends to the service in a day. The pictures stay for the messages
// that show them, so a cap on all an account ever sent would end its pictures for good.
constexpr qint64 PicturesPerAccount = 500;
constexpr qint64 PictureBytesPerAccount = 64ll * 1024 * 1024;
constexpr qint64 PictureCapSeconds = 24 * 3600;

} // namespace CentralAuthWords
