#pragma once
// Text log beside the program: newest line first, at most 1000 lines, saved 3000 ms after the
// first unsaved line. Never give it a password, token or password digest.
#include <QMutex>
#include <QObject>
#include <QStringList>

class SeamTimer;

class TMyLogClass : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 1000;
    static constexpr int SaveDelayMs = 3000;

    // Without a file name the log is the program's own name with ".log".
    explicit TMyLogClass(const QString &fileName = {}, QObject *parent = nullptr);
    ~TMyLogClass() override;

    void Add(const QString &text);
    QString FileName() const { return m_fileName; }
    QStringList Lines() const;

private:
    void save();
    void startSave();
    QString m_fileName;
    QStringList m_lines;
    mutable QMutex m_lock;
    SeamTimer *m_saveTimer;
};

// The program's log (created on first use) and its writer.
TMyLogClass *GlobalLog();
void WriteLog(const QString &text);
