/*
 * Hands checked web addresses to the replaceable opener or else the desktop's browser, and reads
 * values from the program's settings.
 */
#include "weblink.h"

#include "dataunit.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
std::function<void(const QString &)> &opener()
{
    static std::function<void(const QString &)> f;
    return f;
}
} // namespace

namespace AdminUtil {

bool OpenWebLink(const QString &url)
{
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    // The host test also refuses "http:" with nothing behind it.
    if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    if (opener())
        opener()(u.toString());
    else
        QDesktopServices::openUrl(u);
    return true;
}

void SetWebLinkOpener(std::function<void(const QString &)> f)
{
    opener() = std::move(f);
}

QString Setting(const QString &key, const QString &defaultValue)
{
    // Until the data form and its settings file exist, callers get their default.
    if (!DataForm || !DataForm->IniFile)
        return defaultValue;
    return DataForm->IniFile->ReadString(QStringLiteral("Setup"), key, defaultValue);
}

} // namespace AdminUtil
