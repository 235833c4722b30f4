/*
 * Holds the texts that go into the check codes, each behind its own lock. They start with built-in
 * defaults, and LoadSharedSecrets or the setters replace them while the program runs. Getters hand
 * out copies, so a caller's text does not change under it.
 */
#include "sharedsecrets.h"

#include "idhashcrc.h"
#include "inifile.h"

#include <QMutex>

namespace {
// One text read and replaced from any thread.
class SharedText
{
public:
    explicit SharedText(const QString &text) : m_text(text) {}
    QString get() const
    {
        QMutexLocker lock(&m_lock);
        return m_text;
    }
    void set(const QString &text)
    {
        QMutexLocker lock(&m_lock);
        m_text = text;
    }
    // The current text serves as the default for a missing key, so loading again does not bring
    // back the built-in one. get() has released the lock before set() takes it; QMutex is not
    // recursive, so nesting the two would deadlock.
    void load(const TIniFile &ini, const QString &key) { set(ini.ReadString(QStringLiteral("Setup"), key, get())); }

private:
    mutable QMutex m_lock;
    QString m_text;
};

SharedText g_smsSalt(QStringLiteral("Qb#Sms&2013"));
SharedText g_versionSalt(QStringLiteral("Qb#CPBS&2013"));
SharedText g_topUpSalt(QStringLiteral("QbCzXfZkOrder"));
// 16 Chinese characters and 9 lower-case letters, as the central service expects them.
SharedText g_signUpLead(QStringLiteral("欢迎注册米拉沃帐号请妥善保管密码"));
SharedText g_signUpMiddle(QStringLiteral("miravohmz"));
} // namespace

QString SmsSaltText()
{
    return g_smsSalt.get();
}
void SetSmsSaltText(const QString &salt)
{
    g_smsSalt.set(salt);
}
QString VersionSaltText()
{
    return g_versionSalt.get();
}
void SetVersionSaltText(const QString &salt)
{
    g_versionSalt.set(salt);
}
QString TopUpSaltText()
{
    return g_topUpSalt.get();
}
void SetTopUpSaltText(const QString &salt)
{
    g_topUpSalt.set(salt);
}
QString SignUpLeadText()
{
    return g_signUpLead.get();
}
QString SignUpMiddleText()
{
    return g_signUpMiddle.get();
}

void SetSignUpTexts(const QString &lead, const QString &middle)
{
    g_signUpLead.set(lead);
    g_signUpMiddle.set(middle);
}

QString SignUpCheckCode(const QString &nickname, const QString &password)
{
    // The order is part of the code: nickname "ann" and password "pw" hash as lead, ann, middle,
    // pw.
    return MD5HexUtf8(SignUpLeadText() + nickname + SignUpMiddleText() + password);
}

void LoadSharedSecrets(const TIniFile &ini)
{
    g_smsSalt.load(ini, QStringLiteral("SmsSalt"));
    g_versionSalt.load(ini, QStringLiteral("VersionSalt"));
    g_topUpSalt.load(ini, QStringLiteral("TopUpSalt"));
    g_signUpLead.load(ini, QStringLiteral("SignUpLead"));
    g_signUpMiddle.load(ini, QStringLiteral("SignUpMiddle"));
}
