#pragma once
// The member lists of the group windows: filling them from GetQunCY/GetZiQunCY, the online rule
// and the 5 s poll, which runs its request on its own thread: ticks never overlap and the input
// never waits for the network.
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class QThread;
class SeamTimer;
class TZkQQGroup;

// Online by a member's state text: "1..." online, "01..." online only for a friend, else offline.
bool MemberStateOnline(const QString &State, bool IsFriend);

// The reply of the online request applied to a list: "-1" marks every row offline; otherwise all
// rows go offline, then each listed uid gets its state (the own uid is online). Uids without a row
// are returned (new members) with their state.
QList<QPair<int, bool>> ApplyOnlineStates(TZkQQGroup *List, const QString &Reply, int OwnUid);

// Fills a list from a member reply (FrdID, BZName, BZ, IsMange); the own IsMange when the own
// row is in it (-1 otherwise). False when the request failed (the list stays).
bool FillMembers(TZkQQGroup *List, const QString &Params, const QString &Word, int OwnUid, int *OwnRole);

class TOnlinePoll : public QObject
{
    Q_OBJECT
public:
    // Kind 1 a group, 2 a sub-group.
    TOnlinePoll(qint64 ID, int Kind, QObject *parent);
    ~TOnlinePoll() override;
    void Start();
    void Stop();
    // Runs one request now unless one is running.
    void Tick();
    bool Running() const { return m_thread != nullptr; }

signals:
    void Reply(const QString &Text);

private:
    qint64 m_id;
    int m_kind;
    SeamTimer *m_timer;
    QThread *m_thread = nullptr;
};
