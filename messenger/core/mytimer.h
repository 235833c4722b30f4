#pragma once
// Hands queued texts to a form one per tick, 10 ms apart, on the user-interface thread; it runs
// only while its queue holds something.
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <functional>

class SeamTimer;

class TMyTimer : public QObject
{
    Q_OBJECT
public:
    explicit TMyTimer(QObject *parent = nullptr);
    void AddItem(const QString &Text, QObject *O = nullptr);
    std::function<void(const QString &Msg, QObject *O)> MyOnTimer;
    bool Enabled() const;
    int Count() const { return int(m_queue.size()); }
    void Tick();

private:
    SeamTimer *m_timer;
    QList<QPair<QString, QPointer<QObject>>> m_queue;
};
