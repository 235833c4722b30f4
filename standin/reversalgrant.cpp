#include "reversalgrant.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace ReversalGrant {

namespace {
QByteArray digest(const QString &secret, int staffId, const QString &docNo, qint64 end, const QString &nonce)
{
    // document numbers are matched as the database matches them, whatever their case
    const QByteArray text = "reversal:" + QByteArray::number(staffId) + ':' + docNo.trimmed().toUpper().toUtf8() + ':' +
                            QByteArray::number(end) + ':' + nonce.toLatin1();
    return QMessageAuthenticationCode::hash(text, secret.toUtf8(), QCryptographicHash::Sha256).toHex();
}
} // namespace

QString make(const QString &secret, int staffId, const QString &docNo, qint64 end)
{
    if (secret.isEmpty() || staffId <= 0)
        return {};
    // each grant its own, also two of one document in the same second: a grant is taken once
    const QString nonce = QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    return QStringLiteral("%1.%2.%3.%4")
        .arg(staffId)
        .arg(end)
        .arg(nonce, QString::fromLatin1(digest(secret, staffId, docNo, end, nonce)));
}

std::optional<Parts> parse(const QString &grant)
{
    const QStringList p = grant.split(u'.');
    if (p.size() != 4)
        return std::nullopt;
    bool staffOk = false, endOk = false;
    Parts out{p.at(0).toInt(&staffOk), p.at(1).toLongLong(&endOk)};
    if (!staffOk || !endOk || out.staff <= 0 || out.end <= 0 || p.at(2).size() != 16 || p.at(3).size() != 64)
        return std::nullopt;
    // one spelling only: a grant is spent by its text, and "07" or " 7" would sign as 7
    if (p.at(0) != QString::number(out.staff) || p.at(1) != QString::number(out.end))
        return std::nullopt;
    return out;
}

bool matches(const QString &secret, const QString &grant, const QString &docNo)
{
    const std::optional<Parts> p = parse(grant);
    if (!p || secret.isEmpty())
        return false;
    const QByteArray expected = digest(secret, p->staff, docNo, p->end, grant.section(u'.', 2, 2));
    const QByteArray given = grant.section(u'.', 3).toLatin1();
    // compared in full, whatever differs first
    quint8 diff = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        diff |= quint8(expected.at(i) ^ given.at(i));
    return diff == 0;
}

} // namespace ReversalGrant
