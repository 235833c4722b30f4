/*
 * Turns short texts such as account names and passwords into fixed-length hex strings and back.
 * Scramble picks one of four key texts at random, XORs the GBK bytes with a stream hashed from
 * that key, and records the text length and key index in a leading byte, which Unscramble reads to
 * undo it. The two pairs of wrappers differ only in where the key texts come from: a list shared
 * within the process, or a per-user file that UserKeys creates when needed.
 */
#include "serverunit.h"

#include "gbk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
// The length is stored in the six low bits of the leading byte, so this may not exceed 63.
constexpr int kTextBytes = 48;

QStringList &sharedKeys()
{
    static QStringList keys = {QStringLiteral("Ruzodizova-Key-1"), QStringLiteral("Ruzodizova-Key-2"),
                               QStringLiteral("Ruzodizova-Key-3"), QStringLiteral("Ruzodizova-Key-4")};
    return keys;
}

QByteArray keyStream(const QString &key)
{
    QByteArray out;
    // Each SHA-256 round gives 32 bytes, so two rounds (counter bytes 0 and 1) make 64, cut to 48.
    for (char i = 0; out.size() < kTextBytes; ++i)
        out += QCryptographicHash::hash(key.toUtf8() + QByteArray(1, i), QCryptographicHash::Sha256);
    return out.left(kTextBytes);
}
} // namespace

QStringList TServerForm::SharedKeys()
{
    return sharedKeys();
}

void TServerForm::SetSharedKeys(const QStringList &Keys)
{
    if (Keys.size() == 4)
        sharedKeys() = Keys;
}

QString TServerForm::Scramble(const QString &Text, const QStringList &Keys)
{
    if (Keys.size() != 4)
        return {};
    QByteArray plain = Gbk::encode(Text).left(kTextBytes);
    const int len = int(plain.size());
    const int k = int(QRandomGenerator::system()->bounded(4));
    while (plain.size() < kTextBytes)
        plain += char(QRandomGenerator::system()->bounded(256));
    const QByteArray ks = keyStream(Keys.at(k));
    // Length 5 with key index 2 gives 5 | 128 = 0x85.
    QByteArray out(1, char(len | (k << 6)));
    for (int i = 0; i < kTextBytes; ++i)
        out += char(plain.at(i) ^ ks.at(i));
    return QString::fromLatin1(out.toHex().toUpper());
}

QString TServerForm::Unscramble(const QString &Stored, const QStringList &Keys)
{
    if (Stored.size() != 98 || Keys.size() != 4)
        return {};
    const QByteArray raw = QByteArray::fromHex(Stored.toLatin1());
    // fromHex skips characters that are not hex digits, so a damaged string yields fewer than 49
    // bytes.
    if (raw.size() != 49)
        return {};
    const int len = quint8(raw.at(0)) & 0x3F;
    const int k = quint8(raw.at(0)) >> 6;
    if (len > kTextBytes)
        return {};
    const QByteArray ks = keyStream(Keys.at(k));
    QByteArray plain;
    for (int i = 0; i < len; ++i)
        plain += char(raw.at(1 + i) ^ ks.at(i));
    return Gbk::decode(plain);
}

QString TServerForm::ScrambleCredential(const QString &Text)
{
    return Scramble(Text, SharedKeys());
}

QString TServerForm::UnscrambleCredential(const QString &Stored)
{
    return Unscramble(Stored, SharedKeys());
}

QString TServerForm::UserKeyFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quelbo/credential.key");
}

// A file that cannot be read or does not hold exactly four lines leads to four new random texts;
// passwords scrambled with other texts then no longer decode.
QStringList TServerForm::UserKeys()
{
    const QString path = UserKeyFile();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QStringList keys = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (keys.size() == 4)
            return keys;
    }
    QStringList keys;
    for (int i = 0; i < 4; ++i) {
        QByteArray b(32, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(b.data()), 8);
        keys << QString::fromLatin1(b.toHex());
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(keys.join(QLatin1Char('\n')).toLatin1());
        out.commit();
    }
    return keys;
}

QString TServerForm::ScrambleSavedPassword(const QString &Text)
{
    return Scramble(Text, UserKeys());
}

QString TServerForm::UnscrambleSavedPassword(const QString &Stored)
{
    return Unscramble(Stored, UserKeys());
}
