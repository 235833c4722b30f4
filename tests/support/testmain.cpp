#include "testmain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
struct Entry {
    bool gui = false;
    TestMain::Run run = nullptr;
};

std::map<std::string, Entry> &registry()
{
    static std::map<std::string, Entry> r;
    return r;
}
} // namespace

namespace TestMain {
bool add(const char *name, bool gui, Run run)
{
    registry()[name] = {gui, run};
    return true;
}
} // namespace TestMain

// "<program> <class> [QtTest options]"; without a class the program lists its classes.
int main(int argc, char **argv)
{
    if (argc < 2 || argv[1][0] == '-') {
        std::printf("usage: %s <test class> [QtTest options]\n", argv[0]);
        for (const auto &[name, e] : registry())
            std::printf("  %s\n", name.c_str());
        return argc < 2 ? 0 : 2;
    }
    const auto it = registry().find(argv[1]);
    if (it == registry().end()) {
        std::fprintf(stderr, "no test class %s\n", argv[1]);
        return 2;
    }
    // The program's own run-once scope: a client it starts, or the single-instance guard it runs,
    // never meets the clerk's Quelbo or Miravo of the same account running on this machine. The
    // user's scope stays known, so a test can play that clerk.
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/quelbo-test-run-XXXXXX"));
    if (runtime.isValid()) {
        qputenv("QUELBO_TEST_USER_RUNTIME", qgetenv("XDG_RUNTIME_DIR"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    std::vector<char *> args{argv[0]};
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    int n = int(args.size()) - 1;
    std::unique_ptr<QCoreApplication> app;
    if (it->second.gui) {
        app = std::make_unique<QApplication>(n, args.data());
        app->setAttribute(Qt::AA_Use96Dpi, true);
    } else {
        app = std::make_unique<QCoreApplication>(n, args.data());
    }
    // Statements of the clients that the central stand-in refused (its allow-list lacks their
    // shape), or that the shop stand-in refused by the rules of stored documents (the client's own
    // forms keep to them), fail the test even when the client swallowed the error.
    const struct {
        const char *variable;
        const char *what;
    } logs[] = {{"QUELBO_CENTRAL_SQL_LOG", "the central stand-in refused statements of the client (no shape)"},
                {"QUELBO_SHOP_SQL_LOG", "the shop stand-in refused statements of the client (stored documents)"}};
    for (const auto &l : logs) {
        const QString refusals = qEnvironmentVariable(l.variable);
        if (!refusals.isEmpty()) {
            QDir().mkpath(QFileInfo(refusals).absolutePath());
            QFile::remove(refusals);
        }
    }
    int rc = it->second.run(n, args.data());
    for (const auto &l : logs) {
        QFile log(qEnvironmentVariable(l.variable));
        if (!log.fileName().isEmpty() && log.open(QIODevice::ReadOnly) && log.size() > 0) {
            std::fprintf(stderr, "FAIL: %s:\n%s\n", l.what, log.readAll().constData());
            rc = rc ? rc : 1;
        }
    }
    return rc;
}
