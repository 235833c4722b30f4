/*
 * Keeps member lists in step with the server: FillMembers loads the rows of a list, and
 * TOnlinePoll fetches the state text that ApplyOnlineStates writes into them. The poll touches no
 * list itself; it emits the raw reply in its own object's thread, and the receiver applies it.
 * m_thread doubles as the busy flag and is cleared just before the reply is emitted.
 */
#include "talkmembers.h"

#include "clock.h"
#include "myxml.h"
#include "zkqqgroup.h"
#include "zksession.h"
#include "zkweb.h"

#include <QPointer>
#include <QThread>

bool MemberStateOnline(const QString &State, bool IsFriend)
{
    if (State.startsWith(u'1'))
        return true;
    return State.startsWith(QLatin1String("01")) && IsFriend;
}

QList<QPair<int, bool>> ApplyOnlineStates(TZkQQGroup *List, const QString &Reply, int OwnUid)
{
    QList<QPair<int, bool>> fresh;
    // Offline is the starting state, so a row the reply does not name ends up offline. With own
    // uid 7, "7=0,12=1" leaves both 7 and 12 online.
    List->AllDownLine();
    if (Reply.trimmed() == QLatin1String("-1"))
        return fresh;
    for (const QString &pair : Reply.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        // Without '=' the index is -1 and left(-1) returns the whole text, so "12" still names uid
        // 12, with an empty state that counts as offline.
        const int uid = pair.left(eq).trimmed().toInt();
        if (uid == 0)
            continue;
        bool online = true;
        if (uid != OwnUid) {
            online = MemberStateOnline(eq < 0 ? QString() : pair.mid(eq + 1).trimmed(), LineList().GetKind(uid) == 0);
            LineList().SetLine(uid, 3, online ? 1 : 0);
        }
        if (!List->SetUserDownLine(uid, !online))
            fresh << qMakePair(uid, online);
    }
    return fresh;
}

bool FillMembers(TZkQQGroup *List, const QString &Params, const QString &Word, int OwnUid, int *OwnRole)
{
    TMyXML doc;
    if (!WebCallToDoc(doc, QString(), Params, Word))
        return false;
    // Reset only once a reply is there: after a failed request the caller's value is unchanged.
    if (OwnRole)
        *OwnRole = -1;
    List->BeginUpdate();
    for (int i = 0; i < doc.RecordCount(); ++i) {
        const int uid = doc.GetInt(i, QStringLiteral("FrdID"), 0);
        const int role = doc.GetInt(i, QStringLiteral("IsMange"), 0);
        if (uid == OwnUid && OwnRole)
            *OwnRole = role;
        // Rows carry their role, so the owner is never offered for removal.
        const TAddUserResult r = List->AddUserEx(uid, doc.GetStr(i, QStringLiteral("BZName"), QString()), QString(),
                                                 doc.GetStr(i, QStringLiteral("BZ"), QString()), quint8(role), 5);
        if (r.Status == 1) {
            QImage head;
            if (GetHeadProc && GetHeadProc(head, 0, 40, uid))
                r.Row->SetMainHead(head);
        } else if (r.Row) {
            r.Row->IsMange = quint8(role);
        }
    }
    List->EndUpdate();
    return true;
}

TOnlinePoll::TOnlinePoll(qint64 ID, int Kind, QObject *parent) : QObject(parent), m_id(ID), m_kind(Kind)
{
    m_timer = new SeamTimer(this);
    m_timer->setInterval(5000);
    connect(m_timer, &SeamTimer::timeout, this, &TOnlinePoll::Tick);
}

TOnlinePoll::~TOnlinePoll()
{
    // Stopping the timer does not end a running request, so the destructor blocks in wait() until
    // that has returned.
    m_timer->stop();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void TOnlinePoll::Start()
{
    m_timer->start();
}

void TOnlinePoll::Stop()
{
    m_timer->stop();
}

void TOnlinePoll::Tick()
{
    if (m_thread)
        return;
    // Copied so that the request thread reads no members of the poll.
    const qint64 id = m_id;
    const int kind = m_kind;
    QPointer<TOnlinePoll> self(this);
    m_thread = QThread::create([self, id, kind] {
        const QString reply = GetOnLineStates(id, kind);
        QMetaObject::invokeMethod(
            self.data(),
            [self, reply] {
                if (!self)
                    return;
                if (self->m_thread) {
                    self->m_thread->wait();
                    delete self->m_thread;
                    self->m_thread = nullptr;
                }
                emit self->Reply(reply);
            },
            Qt::QueuedConnection);
    });
    m_thread->start();
}
