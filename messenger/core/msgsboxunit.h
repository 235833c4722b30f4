#pragma once
// The message centre: messages whose conversation window is closed, and notices, wait here in
// records keyed by their window (WINID, XXLB), one row per window; a double click opens what waits.
// Also the finders of the single window per user, group or sub-group, and the skinned question box.
#include "myunit.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <functional>

class QLabel;
class QScrollArea;
class SeamTimer;
class TZkQQGroup;
class TZkQQUser;

// One message row of a GetQQMsg reply.
struct TMsgRecno {
    qint64 ID = 0;
    qint64 Kept = 0; // its key among the rows kept locally until opened (0: not kept)
    int Gone = 0;    // older chat texts of its conversation no longer kept: counted in its badges
    int FYID = 0;
    int CKID = 0;
    int ZQID = 0;
    QString MSG, FYXM, FYSJ;
    quint8 XXLB = 0;
    quint8 CKLB = 0;
    QDateTime FYDT;
};

struct TFindFormResult {
    int Status = 0; // 0 none, 1 created, 2 found
    TMyForm *Form = nullptr;
};

TFindFormResult FindTalkForm(qint64 ID, int Kind);
// An open window is restored and raised (2); otherwise a new one with AID and ALX (1), not shown.
TFindFormResult OpenTalkForm(qint64 ID, int Kind);

// The first text between tags of an HTML body ("<p>hi</p>" gives "hi"); the text itself without tags.
QString HtmlInnerText(const QString &Html);
// The line a recent-contacts row shows for its last item of kind Cklb: a chat text's own words
// (HtmlInnerText of the message, read through Message only then), else what kind of item it was.
QString RecentItemText(int Cklb, const std::function<QString()> &Message);

class TMessageBoxForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TMessageBoxForm(QWidget *parent = nullptr);
    QLabel *MsgTxt;
    QWidget *AlphaPanel1; // "确定"
    QWidget *AlphaPanel2; // "取消"
    qint64 Id = 0;
    std::function<void(qint64 Id, int Answer)> OnResult;
    void OkClick();
};

TMessageBoxForm *ShowMessageBox(qint64 Id, const QString &Caption, const QString &Text,
                                std::function<void(qint64, int)> OnResult);

class TMsgsBoxForm : public TMyForm
{
    Q_OBJECT
public:
    struct Waiting {
        qint64 ID = 0;
        qint64 Kept = 0;
        int FYID = 0;
        QString Msg, DFXM, FYSJ;
        int CKID = 0;
        int WINID = 0;
        quint8 XXLB = 0;
        quint8 CKLB = 0;
        int ZQID = 0;
        TZkQQUser *ZkQQ = nullptr;
        QString QunMC;
        QDateTime FYDT;
        int Gone = 0; // older unread texts kept by the service only
    };

    explicit TMsgsBoxForm(QWidget *parent = nullptr);
    ~TMsgsBoxForm() override;

    QLabel *Label1; // "忽略全部"
    QLabel *Label2; // "查看全部"
    QScrollArea *ScrollBox1;
    TZkQQGroup *Rows;
    SeamTimer *TimerClose;
    SeamTimer *TimerDelZkQQ;
    QImage NoticeHead;

    std::function<void(TMyForm *Window, const Waiting &W)> OnDeliverMsg;
    std::function<void(const QImage &Head, TZkQQUser *Row)> OnTrayHead;
    std::function<void(bool Friends, bool Groups)> OnReloadLists;
    // Given to the answer dialog of a group invitation.
    std::function<void(qint64 CrdID, bool Joined)> OnGroupAnswer;
    // Told the local keys of kept rows that left the centre: opened, dismissed or dropped.
    std::function<void(const QList<qint64> &Kept)> OnKeptGone;
    // The own account (requests and answers are made for it).
    qint64 OwnUID = 0;

    void AddMessage(const TMsgRecno &M);
    void RemoveFileNotice(int WINID, quint8 XXLB, quint8 CKLB, const QString &FileNo);
    // Drops the online file offers of FYID still waiting here: the user refused them (a block).
    void DropOnlineOffers(int FYID);
    void OpenRow(TZkQQUser *Row);
    void FlushToWindow(TMyForm *Window);
    void ShowNearTray(const QPoint &P);
    int WaitingCount() const { return m_count; }
    // Whether the kept row of that key waits here.
    bool Holds(qint64 Kept) const { return m_kept.contains(Kept); }
    void Relayout();
    void StartPurge();
    void ViewAll();   // "查看全部"
    void IgnoreAll(); // "忽略全部"
    // The rows by key "WINID-XXLB", in registration order.
    QList<TZkQQUser *> RegisteredRows() const;
    TZkQQUser *RowOf(int WINID, quint8 XXLB) const { return m_rows.value(key(WINID, XXLB)); }
    QList<Waiting> WaitingOf(int WINID, quint8 XXLB) const { return m_waiting.value(key(WINID, XXLB)); }
    void Purge();

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    static quint64 key(int winId, quint8 kind) { return (quint64(quint32(winId)) << 8) | kind; }
    TZkQQUser *newRow(const TMsgRecno &M, int WinId, QString &QunMC);
    void registerRow(quint64 k, TZkQQUser *Row);
    void rowDone(TZkQQUser *Row);
    // Removes the waiting rows of key K that Drop picks; the row goes when none is left.
    void removeWaiting(quint64 K, const std::function<bool(const Waiting &)> &Drop);
    void afterRowGone();
    void gone(const QList<Waiting> &Rows);
    void friendRequest(const Waiting &W, TZkQQUser *Row, bool &Stop);
    void agreeFriend(const Waiting &W, const QString &Remark, const QString &Group, const QString &KeptBZName,
                     const QString &Name);
    QHash<quint64, QList<Waiting>> m_waiting;
    QHash<quint64, TZkQQUser *> m_rows;
    QList<quint64> m_order;
    QSet<qint64> m_kept;
    int m_count = 0;
};
