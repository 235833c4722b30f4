/*
 * Fixtures for tests that must steer or watch things the whole process shares: dialogs, the
 * program root, the clock, Qt's message handler and the tip observer. Each one installs its hook
 * in the constructor and takes it out in the destructor, so its scope is the time the hook is in
 * force. The hooks are single slots, so two fixtures of one kind must not overlap. The free
 * functions save widget pictures to the artifact folder and tell whether they show anything.
 */
#include "testsupport.h"

#include <QMutex>

#include "clock.h"
#include "programdir.h"
#include "pubfunutil.h"

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

DialogScript::DialogScript()
{
    Dialogs::setResponder([this](const Dialogs::Request &r) { return answer(r); });
}

DialogScript::~DialogScript()
{
    // The responder captured this object, so it has to be gone before the rules are.
    Dialogs::setResponder({});
}

void DialogScript::expect(const QString &match, int result, const QString &value)
{
    m_rules.push_back({match, result, value, {}, false, false});
}

void DialogScript::always(const QString &match, int result, const QString &value)
{
    m_rules.push_back({match, result, value, {}, true, false});
}

void DialogScript::expectForm(const QString &match, std::function<int(QDialog *)> handler)
{
    m_rules.push_back({match, 0, {}, std::move(handler), false, false});
}

bool DialogScript::allUsed() const
{
    return unused().isEmpty();
}

// Rules made with always are left out, so one that no dialog met does not count as unused.
QStringList DialogScript::unused() const
{
    QStringList out;
    for (const Rule &r : m_rules)
        if (!r.used && !r.repeat)
            out << r.match;
    return out;
}

// Noted in m_seen first, so unexpected dialogs are listed too. Rules are tried in the order they
// were added, and the first that still applies wins.
Dialogs::Answer DialogScript::answer(const Dialogs::Request &r)
{
    m_seen << r.caption + QLatin1Char('|') + r.text;
    for (Rule &rule : m_rules) {
        if (rule.used && !rule.repeat)
            continue;
        if (!r.caption.contains(rule.match) && !r.text.contains(rule.match))
            continue;
        // Marked before the handler runs: a dialog opened from inside the handler cannot take the
        // same rule again.
        rule.used = true;
        if (rule.form && r.dialog)
            return {rule.form(r.dialog), {}};
        return {rule.result, rule.value};
    }
    const QString msg = QStringLiteral("unexpected dialog: caption \"%1\" text \"%2\"").arg(r.caption, r.text);
    qWarning().noquote() << msg;
    QTest::qFail(msg.toUtf8().constData(), __FILE__, __LINE__);
    return {Dialogs::IdCancel, {}};
}

TempRoot::TempRoot()
{
    ProgramDir::setRoot(m_dir.path());
    // The setter serves this process; the environment variable is inherited by programs the test
    // starts.
    qputenv("QUELBO_ROOT", m_dir.path().toLocal8Bit());
}

TempRoot::~TempRoot()
{
    ProgramDir::setRoot({});
    qunsetenv("QUELBO_ROOT");
}

QString TempRoot::file(const QString &rel) const
{
    return m_dir.path() + QLatin1Char('/') + rel;
}

FakeClock::FakeClock(const QDateTime &start)
{
    Clock::useFake(start);
}

FakeClock::~FakeClock()
{
    Clock::useReal();
}

void FakeClock::advance(qint64 ms)
{
    Clock::advance(ms);
}

QString testArtifactDir()
{
    QString base = qEnvironmentVariable("QUELBO_TEST_BUILD_DIR");
    if (base.isEmpty())
        base = QDir::currentPath();
    const QString dir = base + QStringLiteral("/test-artifacts");
    QDir().mkpath(dir);
    return dir;
}

int slowBuildFactor()
{
#if defined(__SANITIZE_ADDRESS__)
    return 4;
#else
    return 1;
#endif
}

bool imageNotBlank(const QImage &img)
{
    // A null picture counts as blank and has no pixel to compare with.
    if (img.isNull())
        return false;
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != first)
                return true;
    return false;
}

bool grabNotBlank(QWidget *w, const QString &name)
{
    const QImage img = w->grab().toImage();
    img.save(testArtifactDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
    return imageNotBlank(img);
}

namespace {
QMutex g_watchLock;
QStringList g_watched;
QtMessageHandler g_watchBefore = nullptr;

void watchMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker lock(&g_watchLock);
        g_watched << text;
    }
    // Called after the lock is released, so other threads can log meanwhile.
    if (g_watchBefore)
        g_watchBefore(type, context, text);
}
} // namespace

QtMessageWatch::QtMessageWatch()
{
    {
        QMutexLocker lock(&g_watchLock);
        g_watched.clear();
    }
    g_watchBefore = qInstallMessageHandler(watchMessage);
}

QtMessageWatch::~QtMessageWatch()
{
    qInstallMessageHandler(g_watchBefore);
    g_watchBefore = nullptr;
}

QStringList QtMessageWatch::messages() const
{
    QMutexLocker lock(&g_watchLock);
    return g_watched;
}

QStringList QtMessageWatch::matching(const QString &text) const
{
    return messages().filter(text);
}

TipWatch::TipWatch()
{
    // The observer writes into this object, hence the reset in the destructor.
    SetTipObserver([this](const QString &text, const QString &) { tips << text; });
}

TipWatch::~TipWatch()
{
    SetTipObserver({});
}
