#pragma once
// Shared test fixtures: scripted dialogs, a temporary program root, a fake clock.
#include "dialogs.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// Answers dialogs by caption or text. A dialog nobody expected fails the running test with its
// text and is answered with Cancel.
class DialogScript
{
public:
    DialogScript();
    ~DialogScript();

    // The next dialog whose caption or text contains match gets this answer (each expectation once,
    // in any order). result: Dialogs::Id* (or the form's result code); value: typed text or path.
    void expect(const QString &match, int result, const QString &value = {});
    // Like expect, but answers every matching dialog for the rest of the test.
    void always(const QString &match, int result, const QString &value = {});
    // For Kind::Form: the handler gets the dialog, fills it and returns its result code.
    void expectForm(const QString &match, std::function<int(QDialog *)> handler);

    // Every dialog seen so far, as "caption|text".
    QStringList seen() const { return m_seen; }
    bool allUsed() const;
    QStringList unused() const;

private:
    struct Rule {
        QString match;
        int result = 0;
        QString value;
        std::function<int(QDialog *)> form;
        bool repeat = false;
        bool used = false;
    };
    Dialogs::Answer answer(const Dialogs::Request &r);
    std::vector<Rule> m_rules;
    QStringList m_seen;
};

// A fresh QUELBO_ROOT for the life of the object.
class TempRoot
{
public:
    TempRoot();
    ~TempRoot();
    QString path() const { return m_dir.path(); }
    QString file(const QString &rel) const;

private:
    QTemporaryDir m_dir;
};

// Fake clock for the life of the object.
class FakeClock
{
public:
    explicit FakeClock(const QDateTime &start = QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    ~FakeClock();
    void advance(qint64 ms);
};

// Folder for pictures and files a person may look at after the run (inside the build folder).
QString testArtifactDir();

// How many times longer a wait on a whole program or a timing bound may take in this build: a
// sanitized build runs several times slower than the release build the bounds were set for.
int slowBuildFactor();

class QImage;
class QWidget;
// True when the picture has at least two different pixels.
bool imageNotBlank(const QImage &img);
// Grabs the widget into testArtifactDir()/<name>.png and tells whether the picture is not blank.
bool grabNotBlank(QWidget *w, const QString &name);

// The messages Qt logs (qWarning and the like, from any thread) while the object lives; each is
// handed on to the handler before it as well.
class QtMessageWatch
{
public:
    QtMessageWatch();
    ~QtMessageWatch();
    QStringList messages() const;
    // The messages that contain text.
    QStringList matching(const QString &text) const;
};

// The balloon tips shown while the object lives (texts, in order).
class TipWatch
{
public:
    TipWatch();
    ~TipWatch();
    QStringList tips;
};
