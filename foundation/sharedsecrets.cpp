/*
 * Keeps the check-code texts as process-wide settings behind one mutex. The getters return copies,
 * so callers use them without holding the lock.
 */
#include "sharedsecrets.h"

#include "idhashcrc.h"

#include <QMutex>

namespace {
QMutex g_lock;
QString g_topUpSalt = QStringLiteral("QbCzXfZkOrder");
// 16 Chinese characters and 9 lower-case letters, as the central service expects them.
QString g_signUpLead = QStringLiteral("欢迎注册米拉沃帐号请妥善保管密码");
QString g_signUpMiddle = QStringLiteral("miravohmz");
} // namespace

QString TopUpSaltText()
{
    QMutexLocker lock(&g_lock);
    return g_topUpSalt;
}

void SetTopUpSaltText(const QString &salt)
{
    QMutexLocker lock(&g_lock);
    g_topUpSalt = salt;
}

QString SignUpLeadText()
{
    QMutexLocker lock(&g_lock);
    return g_signUpLead;
}

QString SignUpMiddleText()
{
    QMutexLocker lock(&g_lock);
    return g_signUpMiddle;
}

void SetSignUpTexts(const QString &lead, const QString &middle)
{
    QMutexLocker lock(&g_lock);
    g_signUpLead = lead;
    g_signUpMiddle = middle;
}

// The getters take g_lock themselves and it is not recursive, so this function must not hold it
// while calling them.
QString SignUpCheckCode(const QString &nickname, const QString &password)
{
    return MD5HexUtf8(SignUpLeadText() + nickname + SignUpMiddleText() + password);
}
