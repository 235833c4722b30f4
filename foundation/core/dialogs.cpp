#include "dialogs.h"

#include <QCoreApplication>
#include <QDebug>
#include <QVariant>

namespace {
Dialogs::Responder &responder()
{
    static Dialogs::Responder r;
    return r;
}

Dialogs::Responder &backend()
{
    static Dialogs::Responder b;
    return b;
}
} // namespace

namespace Dialogs {

void setResponder(Responder r)
{
    responder() = std::move(r);
}

bool hasResponder()
{
    return bool(responder());
}

void setBackend(Responder b)
{
    backend() = std::move(b);
}

Answer ask(const Request &r)
{
    if (responder())
        return responder()(r);
    if (backend())
        return backend()(r);
    qWarning().noquote() << "dialog without a screen:" << r.caption << r.text;
    return {};
}

int messageBox(const QString &text, const QString &caption, int flags, QWidget *parent)
{
    return ask({Kind::Message, caption, text, flags, {}, nullptr, parent}).result;
}

void showMessage(const QString &text, QWidget *parent)
{
    // The application's display name, read through the property so that this stays widget-free.
    QString caption = QCoreApplication::applicationName();
    if (const QCoreApplication *app = QCoreApplication::instance()) {
        const QVariant v = app->property("applicationDisplayName");
        if (v.isValid())
            caption = v.toString();
    }
    messageBox(text, caption, Ok, parent);
}

bool inputQuery(const QString &caption, const QString &prompt, QString &value, QWidget *parent, bool password)
{
    const Answer a = ask({Kind::Input, caption, prompt, password ? 1 : 0, value, nullptr, parent});
    if (a.result != IdOk)
        return false;
    value = a.value;
    return true;
}

static QString askPath(Kind kind, const QString &caption, const QString &start, const QString &filter, QWidget *parent)
{
    const Answer a = ask({kind, caption, filter, 0, start, nullptr, parent});
    return a.result == IdOk ? a.value : QString();
}

QString openFileName(const QString &caption, const QString &dir, const QString &filter, QWidget *parent)
{
    return askPath(Kind::OpenFile, caption, dir, filter, parent);
}

QStringList openFileNames(const QString &caption, const QString &dir, const QString &filter, QWidget *parent)
{
    return askPath(Kind::OpenFiles, caption, dir, filter, parent).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString saveFileName(const QString &caption, const QString &path, const QString &filter, QWidget *parent)
{
    return askPath(Kind::SaveFile, caption, path, filter, parent);
}

QString existingDirectory(const QString &caption, const QString &dir, QWidget *parent)
{
    return askPath(Kind::Directory, caption, dir, {}, parent);
}

} // namespace Dialogs
