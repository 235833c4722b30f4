/*
 * Turns message boxes, input boxes and file dialogs into one Request, which ask() hands to the
 * responder if there is one, else to the backend, else answers with Cancel. The input and file
 * helpers read any result but IdOk as a refusal and return false, an empty path or an empty list.
 * Separately, qtFileFilter() rewrites file filters into the form Qt's dialog reads.
 */
#include "dialogs.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRegularExpression>
#include <QSet>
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

namespace {
quint64 g_words = 0;
}

quint64 wordsShown()
{
    return g_words;
}

void noteWordShown()
{
    ++g_words;
}

int messageBox(const QString &text, const QString &caption, int flags, QWidget *parent)
{
    // Counted before asking, so the count already includes this box while it is open. Input and
    // file dialogs are not counted here.
    noteWordShown();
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

// The incoming value is the default text and is overwritten only on OK. The password wish travels
// as flags 1.
bool inputQuery(const QString &caption, const QString &prompt, QString &value, QWidget *parent, bool password)
{
    const Answer a = ask({Kind::Input, caption, prompt, password ? 1 : 0, value, nullptr, parent});
    if (a.result != IdOk)
        return false;
    value = a.value;
    return true;
}

// The filter travels in the request's text and the starting path in its value. An empty result
// stands for Cancel.
static QString askPath(Kind kind, const QString &caption, const QString &start, const QString &filter, QWidget *parent,
                       int flags = 0)
{
    const Answer a = ask({kind, caption, filter, flags, start, nullptr, parent});
    return a.result == IdOk ? a.value : QString();
}

QString openFileName(const QString &caption, const QString &dir, const QString &filter, QWidget *parent)
{
    return askPath(Kind::OpenFile, caption, dir, filter, parent);
}

QStringList openFileNames(const QString &caption, const QString &dir, const QString &filter, QWidget *parent)
{
    // Skipping empty parts turns the empty string of a cancelled dialog into an empty list, not a
    // list with one empty name.
    return askPath(Kind::OpenFiles, caption, dir, filter, parent).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString saveFileName(const QString &caption, const QString &path, const QString &filter, QWidget *parent, int flags)
{
    return askPath(Kind::SaveFile, caption, path, filter, parent, flags);
}

QString existingDirectory(const QString &caption, const QString &dir, QWidget *parent)
{
    return askPath(Kind::Directory, caption, dir, {}, parent);
}

namespace {
bool isPicturePattern(const QString &pattern)
{
    static const QSet<QString> kinds = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
                                        QStringLiteral("png"), QStringLiteral("bmp"),  QStringLiteral("gif"),
                                        QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("ico")};
    // Only a plain extension counts, in either case: "*.PNG" passes, while "photo*.png" and "*" do
    // not.
    return pattern.startsWith(QLatin1String("*.")) && kinds.contains(pattern.mid(2).toLower());
}

QStringList patternsOf(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}
} // namespace

// Collects name and pattern pairs from either notation, then renames, merges and joins them.
// "Images|*.jpg;*.png" with open set becomes "图片文件 (*.jpg *.png);;所有文件 (*)".
QString qtFileFilter(const QString &filter, bool open)
{
    if (filter.trimmed().isEmpty())
        return {};
    // (name, patterns) in the order given
    QList<std::pair<QString, QStringList>> entries;
    if (filter.contains(QLatin1Char('|'))) {
        const QStringList parts = filter.split(QLatin1Char('|'));
        // Takes parts in pairs, so a last name without patterns is dropped: "A|*.a|B" keeps only
        // A.
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
            entries.append({parts[i], patternsOf(parts[i + 1])});
    } else {
        for (const QString &entry : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
            // The last parentheses hold the patterns, so a name may have its own: "Data (old)
            // (*.dat)" yields *.dat. An entry without parentheses is read as bare patterns.
            const qsizetype from = entry.lastIndexOf(QLatin1Char('('));
            const qsizetype to = entry.lastIndexOf(QLatin1Char(')'));
            if (from >= 0 && to > from)
                entries.append({entry, patternsOf(entry.mid(from + 1, to - from - 1))});
            else
                entries.append({QString(), patternsOf(entry)});
        }
    }
    QStringList out;
    bool everything = false;
    for (auto &[name, patterns] : entries) {
        // An empty list would pass the picture test below, and first() needs an element.
        if (patterns.isEmpty())
            continue;
        // the patterns are shown once, from the list itself
        QString shown = name.left(name.indexOf(QLatin1Char('('))).trimmed();
        if (std::all_of(patterns.cbegin(), patterns.cend(), isPicturePattern))
            shown = patterns.size() > 1 ? QStringLiteral("图片文件")
                                        : patterns.first().mid(2).toUpper() + QStringLiteral(" 图片");
        // One catch-all pattern widens the whole entry to "*", whatever else it lists, and keeps a
        // second such entry from being added at the end.
        if (patterns.contains(QStringLiteral("*")) || patterns.contains(QStringLiteral("*.*"))) {
            shown = QStringLiteral("所有文件");
            patterns = {QStringLiteral("*")};
            everything = true;
        }
        const QString line = (shown.isEmpty() ? QString() : shown + QLatin1Char(' ')) + QLatin1Char('(') +
                             patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        // Renaming can make entries equal: "A|*.png|B|*.png" gives "PNG 图片 (*.png)" once.
        if (!out.contains(line))
            out << line;
    }
    if (open && !everything)
        out << QStringLiteral("所有文件 (*)");
    return out.join(QStringLiteral(";;"));
}

} // namespace Dialogs
