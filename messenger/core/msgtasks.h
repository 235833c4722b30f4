#pragma once
// The messenger's request queues on the user-interface thread: the picture requests of the
// session (one in flight, sent again every 3000 ms, dropped after the fourth send) and the load
// queue that hands one record at a time to its owner.
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class SeamTimer;

struct TTaskType {
    quint8 Kind = 0; // 1 head, 2 picture into a panel
    quint8 Slot = 0;
    QPointer<QObject> Panel; // the requesting panel; gone when it was closed
    quint8 Size = 0;
    qint32 UserID = 0;
    qint32 Crc = 0;
    quint16 Tries = 0;
    quint8 Cmd = 0;
    qint64 PicID = 0;
    void IncTries() { ++Tries; }
};

class TTask : public QObject
{
    Q_OBJECT
public:
    static constexpr int Interval = 3000;
    static constexpr quint16 MaxTries = 3;

    explicit TTask(QObject *parent = nullptr);

    // A key <= 0 becomes 1 on an empty queue, else the last key + 1. Returns the key used.
    int Add(int key, const TTaskType &task);
    QString AddKey(const QString &keyText, const TTaskType &task);
    void Remove(int key);
    void RemoveKey(const QString &keyText);
    TTaskType *Find(int key);
    TTaskType *FindKey(const QString &keyText);
    TTaskType *First();
    int FirstKey() const;
    int Count() const { return int(m_list.size()); }
    void Clear();
    void SetActive(bool on);
    bool Active() const;
    // A fresh request key; keys never repeat in a run, so a late reply finds no other panel's task.
    static int NewKey();

    std::function<void()> OnTimer;

private:
    QList<QPair<QString, std::shared_ptr<TTaskType>>> m_list;
    SeamTimer *m_timer;
};

// The program's picture queue.
TTask &PicTasks();

class TThearList : public QObject
{
    Q_OBJECT
public:
    using Item = std::shared_ptr<void>;
    explicit TThearList(QObject *parent = nullptr);

    void AddItem(Item item, bool start);
    void Start();
    void Done();
    int Count() const { return int(m_items.size()); }
    bool Busy = false;
    std::function<void(const Item &)> OnTask;

private:
    void tick();
    QList<Item> m_items;
    SeamTimer *m_timer;
};
