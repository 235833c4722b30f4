#pragma once
// What ZkUsers.MM keeps of a password. The clients send the password's MD5 digest (the relay's
// binding its CRC-32), so the digest itself is what logs in: the table keeps a seal of it instead,
// made with a salt of its own and the central service's key, which lives in the secret file beside
// the database. Reading the table gives nothing to log in with.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace tsql {
class Engine;
}

namespace PasswordSeal {
// "$1$<salt>$<digest's mark>$<CRC's mark>": the digest's mark proves the digest, the CRC's mark
// the CRC-32 of its upper-case text.
QString seal(const QByteArray &key, const QString &digest);
bool isSealed(const QString &stored);
// A digest kept in the clear (left by an older build, or written by another program): it still
// logs its own account in until it is sealed.
bool isPlain(const QString &stored);
// The seal of digest with stored's salt: equal to stored exactly when digest is the password's.
// Empty when stored is no seal.
QString resealed(const QByteArray &key, const QString &stored, const QString &digest);
// Whether digest (or the CRC-32 of its upper-case text) is the password stored, sealed or plain.
bool matches(const QByteArray &key, const QString &stored, const QString &digest);
bool crcMatches(const QByteArray &key, const QString &stored, quint32 crc);

// The key of the seals, from the service's secret.
QByteArray keyFrom(const QString &secret);

// Makes the connection seal what it stores: the function standin_seal_mm and triggers of the
// connection's own that seal every MM written in the clear (the clients' password change and
// sign-up, the demo's seed), and note each account whose password is changed (changedAccounts).
// Every connection that may write the table gets it. False when any of it could not be made: the
// connection then refuses every write of a password until an attach succeeds.
bool attach(tsql::Engine &engine, const QByteArray &key, QString *error = nullptr);
// Seals the rows kept in the clear, on a connection attach() made ready.
bool sealStored(tsql::Engine &engine, QString *error = nullptr);
// The accounts whose password a statement on this thread changed since the last call (sealing a
// digest kept in the clear is no change), whether or not the statement's transaction then held.
QList<qint64> changedAccounts();

// A client's statement with each "ID=<n> AND MM='<digest>'" read as the seal of the digest with
// account n's salt, so the comparison holds exactly when the digest is n's password; the seal
// comes from storedOf (empty: no such account, and the comparison holds for none). A digest kept
// in the clear is compared with itself when the digest given is it.
QString withSealedProofs(const QString &sql, const QByteArray &key,
                         const std::function<QString(qint64 account)> &storedOf);
} // namespace PasswordSeal
