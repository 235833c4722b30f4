#pragma once
// What ZkUsers.MM keeps of a password. The clients send the password's MD5 digest (the relay's
// binding its CRC-32), so the digest itself is what logs in: the table keeps a seal of it instead,
// made with a salt of its own and the central service's key, which lives in the secret file beside
// the database. Reading the table gives nothing to log in with.
#include <QByteArray>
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
// The seal of digest with stored's salt: equal to stored exactly when digest is the password's.
// Empty when stored is no seal.
QString resealed(const QByteArray &key, const QString &stored, const QString &digest);
bool matches(const QByteArray &key, const QString &stored, const QString &digest);
bool crcMatches(const QByteArray &key, const QString &stored, quint32 crc);

// The key of the seals, from the service's secret.
QByteArray keyFrom(const QString &secret);

// Makes the connection seal what it stores: the function standin_seal_mm and triggers of the
// connection's own that seal every MM written in the clear (the clients' password change and
// sign-up, the demo's seed). Every connection that may write the table gets it.
void attach(tsql::Engine &engine, const QByteArray &key);
// Seals the rows an older database keeps in the clear, on a connection attach() made ready.
bool sealStored(tsql::Engine &engine, QString *error = nullptr);

// A client's statement with each "ID=<n> AND MM='<digest>'" read as the seal of the digest with
// account n's salt, so the comparison holds exactly when the digest is n's password; the seal
// comes from storedOf (empty: no such account, and the comparison holds for none).
QString withSealedProofs(const QString &sql, const QByteArray &key,
                         const std::function<QString(qint64 account)> &storedOf);
} // namespace PasswordSeal
