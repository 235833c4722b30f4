#pragma once
// Coalescing queue of type-ahead look-ups: one pending task per kind, at most one look-up at a
// time, and after a look-up only the task queued last runs (the others went stale meanwhile).
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class SeamTimer;

struct TTaskRec {
    QPointer<QWidget> Control; // the edit that asked; not owned
    quint8 Kind = 0;
    QRect Rect; // passed through unchanged
    QString Sql;
    QString KeyText;
};

class TSocketTask : public QObject
{
    Q_OBJECT
public:
    using TaskProc = std::function<void(QWidget *control, quint8 kind, const QString &sql, const QRect &rect,
                                        const QString &keyText)>;

    explicit TSocketTask(QObject *parent = nullptr);
    ~TSocketTask() override;

    TaskProc OnTask;

    void AddTask(QWidget *control, quint8 kind, const QString &sql, const QRect &rect = {},
                 const QString &keyText = {});
    void Run();
    bool TakeLatest(TTaskRec &task);

    bool Running() const { return m_running; }
    int PendingCount() const;
    bool TimerActive() const;

private:
    void TimerTick();

    mutable QMutex m_lock;
    std::vector<TTaskRec> m_tasks;
    bool m_running = false;
    SeamTimer *m_timer = nullptr;
};
