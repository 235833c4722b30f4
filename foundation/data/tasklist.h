#pragma once
// A queue of short texts handed to a callback one per 5 ms tick.
#include <QObject>
#include <QStringList>
#include <functional>

class SeamTimer;

class TSingleTask : public QObject
{
    Q_OBJECT
public:
    explicit TSingleTask(QObject *parent = nullptr);
    ~TSingleTask() override;

    std::function<void(const QString &)> OnTask;
    QStringList List;

    // Appends a text and starts the timer.
    void Add(const QString &text);
    void AddInt(qint64 value);
    void Tick();
    bool TimerActive() const;

private:
    SeamTimer *m_timer = nullptr;
};
