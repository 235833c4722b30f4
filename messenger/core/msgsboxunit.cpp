/*
 * Holds incoming messages and notices until the user opens them, and finds or creates the single
 * talk window each one belongs to. AddMessage queues a record under the key of its window and
 * keeps one visible row per key. OpenRow works through a row's queue, while FlushToWindow hands
 * the whole queue to a window at once. The queues, the row map, the registration order, the set of
 * kept keys and the total count describe the same state and must change together. Finished rows
 * are only marked, and Purge removes them from a timer.
 */
#include "msgsboxunit.h"

#include "clock.h"
#include "dialogs.h"
#include "gbk.h"
#include "localdb.h"
#include "myxml.h"
#include "qornode.h"
#include "sqlquote.h"
#include "talkwindow.h"
#include "tppanel.h"
#include "zkconst.h"
#include "zkqqgroup.h"
#include "zksession.h"
#include "zkweb.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

// Scans the top-level widgets for a form whose AID matches and whose class name equals the one for
// Kind. The name is compared exactly, so a subclass of the talk window would not be found. Users
// and groups may share an ID, which is why AID alone does not decide.
TFindFormResult FindTalkForm(qint64 ID, int Kind)
{
    const QString cls = TalkClassName(Kind);
    if (cls.isEmpty())
        return {};
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *f = qobject_cast<TMyForm *>(w);
        if (f && f->AID == ID && QLatin1String(f->metaObject()->className()) == cls)
            return {2, f};
    }
    return {};
}

// Status tells the caller who must act: with 2 the window already exists and has been raised, with
// 1 the caller still has to fill in names and call show(). An empty result means the kind has no
// window class, or no maker is installed, or the maker returned null.
TFindFormResult OpenTalkForm(qint64 ID, int Kind)
{
    TFindFormResult r = FindTalkForm(ID, Kind);
    if (r.Status == 2) {
        if (r.Form->isMinimized())
            r.Form->showNormal();
        r.Form->raise();
        return r;
    }
    if (!TalkFormMaker() || TalkClassName(Kind).isEmpty())
        return {};
    TMyForm *f = TalkFormMaker()(quint8(Kind));
    if (!f)
        return {};
    // FindTalkForm compares AID, and FlushToWindow builds its queue key from AID and ALX, so both
    // must be set before the form is used.
    f->AID = ID;
    f->ALX = quint8(Kind);
    return {1, f};
}

QString HtmlInnerText(const QString &Html)
{
    // Needs at least one character enclosed by '>' and '<', so adjacent tags are skipped:
    // "<p><b>hi</b></p>" gives "hi".
    static const QRegularExpression between(QStringLiteral(">([^<>]+)<"));
    const QRegularExpressionMatch m = between.match(Html);
    if (m.hasMatch())
        return m.captured(1);
    // Markup without enclosed text, such as a lone image tag, yields an empty string rather than
    // raw tags.
    return Html.contains(u'<') ? QString() : Html;
}

// Message is a callback so that the text is fetched for kinds 0 and 1 alone; the other kinds
// return a fixed line without calling it.
QString RecentItemText(int Cklb, const std::function<QString()> &Message)
{
    if (Cklb == 0 || Cklb == 1)
        return HtmlInnerText(Message());
    if (Cklb >= 8 && Cklb <= 11)
        return QStringLiteral("进行了文件传输");
    if (Cklb == 12 || Cklb == 13)
        return QStringLiteral("相册进行了更新");
    return QStringLiteral("有更新");
}

// ---------------------------------------------------------------------------------------------

TMessageBoxForm::TMessageBoxForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("MessageBoxForm"));
    SetCaption(QStringLiteral("消息框"));
    SetIsMaxIcon(false);
    // The box deletes itself when closed, so a pointer returned by ShowMessageBox must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(336, 147);
    MsgTxt = new QLabel(this);
    MsgTxt->setTextFormat(Qt::PlainText);
    MsgTxt->setWordWrap(true);
    MsgTxt->setGeometry(23, 53, 290, 40);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setGeometry(23, 106, 97, 29);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setGeometry(215, 106, 97, 29);
    AlphaPanel1 = ok;
    AlphaPanel2 = cancel;
    connect(ok, &QPushButton::clicked, this, &TMessageBoxForm::OkClick);
    // Cancel closes without calling OnResult, so a caller hears nothing of a refusal.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

// The callback runs before close() because it lives in this object, which closing schedules for
// deletion. The answer passed is always 0.
void TMessageBoxForm::OkClick()
{
    if (OnResult)
        OnResult(Id, 0);
    close();
}

// Returns as soon as the box is shown, and the answer arrives later through OnResult. Whatever the
// callback captures must therefore still be valid at that time.
TMessageBoxForm *ShowMessageBox(qint64 Id, const QString &Caption, const QString &Text,
                                std::function<void(qint64, int)> OnResult)
{
    auto *box = new TMessageBoxForm;
    box->SetCaption(Caption);
    box->MsgTxt->setText(Text);
    box->Id = Id;
    box->OnResult = std::move(OnResult);
    box->show();
    return box;
}

// ---------------------------------------------------------------------------------------------

TMsgsBoxForm::TMsgsBoxForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("MsgsBoxForm"));
    SetCaption(QStringLiteral("消息"));
    SetIsMaxIcon(false);
    SetIsClosIcon(false);
    SetMinTaskLX(2);
    ChuoWeiShow = false;
    setWindowFlag(Qt::Tool);
    resize(273, 100);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setGeometry(12, 35, 249, 41);
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    auto *lay = new QVBoxLayout(inner);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    Rows = new TZkQQGroup(inner, false, false);
    Rows->SetIsHide(true);
    lay->addWidget(Rows);
    lay->addStretch(1);
    ScrollBox1->setWidget(inner);
    Label1 = new QLabel(QStringLiteral("忽略全部"), this);
    Label2 = new QLabel(QStringLiteral("查看全部"), this);
    for (QLabel *l : {Label1, Label2}) {
        l->setCursor(Qt::PointingHandCursor);
        // QLabel has no clicked signal, so eventFilter watches for the mouse release on these two
        // labels.
        l->installEventFilter(this);
    }
    TimerClose = new SeamTimer(this);
    TimerClose->setInterval(100);
    // While this timer runs, the cursor is polled ten times a second, and the box closes once the
    // pointer lies outside it.
    connect(TimerClose, &SeamTimer::timeout, this, [this] {
        if (!rect().contains(mapFromGlobal(QCursor::pos())))
            close();
    });
    // Removal is put off to the event loop because a row is usually finished from inside its own
    // double-click handler; destroying it there would pull the object from under the running call.
    // Being single-shot, several requests in quick succession end in one Purge.
    TimerDelZkQQ = new SeamTimer(this);
    TimerDelZkQQ->setInterval(1);
    TimerDelZkQQ->setSingleShot(true);
    connect(TimerDelZkQQ, &SeamTimer::timeout, this, &TMsgsBoxForm::Purge);
    NoticeHead = TLocalDb::DefaultHead(false, 20);
}

TMsgsBoxForm::~TMsgsBoxForm() = default;

QList<TZkQQUser *> TMsgsBoxForm::RegisteredRows() const
{
    QList<TZkQQUser *> out;
    for (quint64 k : m_order)
        out << m_rows.value(k);
    return out;
}

// Registering a key again moves it to the end, so m_order holds no duplicates and its last entry
// is the most recently created row. afterRowGone relies on that order.
void TMsgsBoxForm::registerRow(quint64 k, TZkQQUser *Row)
{
    m_rows.insert(k, Row);
    m_order.removeAll(k);
    m_order.append(k);
}

// Builds the visible row for the first message of a key: title, second line and head depend on
// XXLB and CKLB. QunMC is filled just for group and sub-group texts, and stays empty otherwise.
TZkQQUser *TMsgsBoxForm::newRow(const TMsgRecno &M, int WinId, QString &QunMC)
{
    QString name = M.FYXM;
    QString second;
    QImage head;
    auto headOf = [](int kind, qint64 uid) {
        // The default heads are made once and shared by every row without its own.
        static const QImage person = TLocalDb::DefaultHead(false, 20);
        static const QImage group = TLocalDb::DefaultHead(true, 20);
        QImage img;
        // A missing head provider and a provider that finds nothing are treated alike: the default
        // picture for the kind is used.
        if (!GetHeadProc || !GetHeadProc(img, kind, 20, uid))
            img = kind == 1 ? group : person;
        return img;
    };
    // The message body is parsed up front for its FN field. A body that is no such node, as plain
    // chat text may be, throws and simply gives an empty name.
    const QString fileName = [&M] {
        TQORNode n;
        n.SetText(M.MSG);
        try {
            return n.GetValue(QStringLiteral("FN"));
        } catch (...) {
            return QString();
        }
    }();
    if (M.XXLB == 1 && M.CKLB == 1) {
        QunMC = QueryValue(QStringLiteral("SELECT CName FROM ZkCrowd WHERE ID=%1").arg(M.CKID));
        second = QunMC;
        head = headOf(1, M.CKID);
    } else if (M.XXLB == 2 && M.CKLB == 6) {
        QunMC = QueryValue(
            QStringLiteral("SELECT MC+'('+dbo.GetQunBZMC(CID,UID)+')' ZQMC FROM ZkChildMain WHERE ID=%1").arg(M.CKID));
        second = QunMC;
        // The row belongs to the sub-group CKID, but the picture is looked up under ZQID, the
        // group it is part of.
        head = headOf(1, M.ZQID);
    } else if ((M.XXLB == 1 || M.XXLB == 2) && M.CKLB == 11) {
        second = QStringLiteral("文件接收:") + fileName;
        head = NoticeHead;
    } else if (M.XXLB == 3 && M.CKLB == 7) {
        name = QStringLiteral("系统消息");
        second = QStringLiteral("你被移出了群");
        head = NoticeHead;
    } else if (M.XXLB == 0) {
        switch (M.CKLB) {
        case 0:
            second = M.FYXM;
            head = headOf(0, M.FYID);
            break;
        case 2:
            second = QStringLiteral("邀请加入群");
            head = headOf(0, M.FYID);
            break;
        case 3:
            second = QStringLiteral("请求加入群");
            head = headOf(0, M.FYID);
            break;
        case 4:
            name = QStringLiteral("添加好友消息");
            second = QStringLiteral("添加好友消息");
            head = NoticeHead;
            break;
        case 5:
            name = QStringLiteral("添加好友消息");
            second = QStringLiteral("添加好友完成消息");
            head = NoticeHead;
            break;
        case 7:
            // FYID is the group, FYXM its name: the line says which group it was.
            name = QStringLiteral("系统消息");
            second = QStringLiteral("你被移出了群");
            if (!M.FYXM.isEmpty())
                second += QStringLiteral("【%1】").arg(M.FYXM);
            head = NoticeHead;
            break;
        case 8:
            second = QStringLiteral("文件接收:") + fileName;
            head = NoticeHead;
            break;
        case 19:
            second = M.FYXM + HtmlInnerText(M.MSG);
            head = headOf(0, M.FYID);
            break;
        default:
            // Unknown combinations still get a row, with an empty title, so their record can be
            // opened and thereby removed.
            name.clear();
            break;
        }
    } else {
        name.clear();
    }
    // Every row carries its window's id, so that opening it finds the records behind it.
    const TAddUserResult r = Rows->AddUserEx(WinId, name, second, QString(), 0, M.XXLB);
    TZkQQUser *row = r.Row;
    row->SetBZName(second);
    row->SetMood(QString());
    row->XXLB = M.XXLB;
    row->IsTransBack = true;
    row->BlendValue = 0;
    row->SetDownLine(false);
    if (!head.isNull())
        row->SetMainHead(head);
    // The badge starts at 1 for the message that caused the row; AddMessage raises it for later
    // ones.
    row->SetAddNum(1);
    row->SetOnDBClick([this](TZkQQUser *R) { OpenRow(R); });
    if (OnTrayHead)
        OnTrayHead(head, row);
    return row;
}

void TMsgsBoxForm::AddMessage(const TMsgRecno &M)
{
    // Kind 9 is never queued. It withdraws the waiting file notice of kind 8 whose file number
    // equals its MSG.
    if (M.CKLB == 9) {
        RemoveFileNotice(M.FYID, M.XXLB, 8, M.MSG);
        return;
    }
    // Group and sub-group messages wait under the group's ID, personal ones under the sender's.
    // XXLB sits in the low 8 bits of the key, so user 5 gives 5*256+0 = 1280 and group 5 gives
    // 1281.
    const int winId = (M.XXLB == 1 || M.XXLB == 2) ? M.CKID : M.FYID;
    const quint64 k = key(winId, M.XXLB);
    // This reference points into m_waiting, so no step before the append may add or remove a key
    // of that hash.
    QList<Waiting> &list = m_waiting[k];
    // An empty queue means the earlier row is finished and may be waiting for Purge, so a new row
    // is requested even if m_rows still has an entry.
    TZkQQUser *row = list.isEmpty() ? nullptr : m_rows.value(k);
    QString qunMC;
    if (row) {
        row->SetAddNum(row->AddNum() + 1);
    } else {
        row = newRow(M, winId, qunMC);
        registerRow(k, row);
        Relayout();
    }
    // Older texts that were not kept still count as unread: a first message with Gone 3 shows 1 +
    // 3 = 4.
    if (M.Gone > 0)
        row->SetAddNum(row->AddNum() + M.Gone);
    // An invitation or join request from the same user for the same group is queued once, so the
    // user is not asked twice.
    if (M.XXLB == 0 && (M.CKLB == 2 || M.CKLB == 3))
        for (const Waiting &w : list)
            if (w.FYID == M.FYID && w.ZQID == M.ZQID && w.CKLB == M.CKLB)
                return;
    Waiting w;
    w.ID = M.ID;
    w.Kept = M.Kept;
    w.FYID = M.FYID;
    w.Msg = M.MSG;
    w.DFXM = M.FYXM;
    w.FYSJ = M.FYSJ;
    w.CKID = M.CKID;
    w.WINID = winId;
    w.XXLB = M.XXLB;
    w.CKLB = M.CKLB;
    w.ZQID = M.ZQID;
    w.ZkQQ = row;
    // Set just for the record that created the row; later records of the same row carry an empty
    // QunMC.
    w.QunMC = qunMC;
    w.FYDT = M.FYDT;
    w.Gone = M.Gone;
    list.append(w);
    ++m_count;
    if (w.Kept)
        m_kept.insert(w.Kept);
}

// Reports local keys of records that left the queue. Removing a key from m_kept doubles as the
// test, so a key is reported at most once, and records with Kept 0 are passed over. The caller
// must already have taken the records out, or be about to.
void TMsgsBoxForm::gone(const QList<Waiting> &Rows)
{
    QList<qint64> keys;
    for (const Waiting &w : Rows)
        if (w.Kept && m_kept.remove(w.Kept))
            keys << w.Kept;
    if (!keys.isEmpty() && OnKeptGone)
        OnKeptGone(keys);
}

void TMsgsBoxForm::RemoveFileNotice(int WINID, quint8 XXLB, quint8 CKLB, const QString &FileNo)
{
    // A notice without a readable FNHM compares as an empty number and so does not match a
    // non-empty FileNo.
    removeWaiting(key(WINID, XXLB), [&](const Waiting &w) {
        TQORNode n;
        n.SetText(w.Msg);
        QString no;
        try {
            no = n.GetValue(QStringLiteral("FNHM"));
        } catch (...) {
        }
        return w.CKLB == CKLB && no == FileNo;
    });
}

void TMsgsBoxForm::DropOnlineOffers(int FYID)
{
    // Only kind 8 goes; chat texts and other notices from the same user keep waiting in that
    // queue.
    removeWaiting(key(FYID, 0), [FYID](const Waiting &w) { return w.CKLB == 8 && w.FYID == FYID; });
}

void TMsgsBoxForm::removeWaiting(quint64 K, const std::function<bool(const Waiting &)> &Drop)
{
    auto it = m_waiting.find(K);
    if (it == m_waiting.end())
        return;
    int dropped = 0;
    QList<Waiting> removed;
    // Walks backwards so that takeAt does not shift the entries still to be tested.
    for (qsizetype i = it->size() - 1; i >= 0; --i)
        if (Drop(it->at(i))) {
            removed << it->takeAt(i);
            --m_count;
            ++dropped;
        }
    gone(removed);
    // The row stays while other messages of it wait.
    TZkQQUser *row = m_rows.value(K);
    if (dropped == 0 || !row)
        return;
    // With others left, the badge falls by the number removed, for example from 3 to 2 for one
    // notice, and is held at zero or above.
    if (!it->isEmpty()) {
        row->SetAddNum(std::max(0, row->AddNum() - dropped));
        return;
    }
    row->SetIsDelete(true);
    StartPurge();
}

// Marks the row without touching m_rows or m_order, so the pointer stays usable until Purge runs.
void TMsgsBoxForm::rowDone(TZkQQUser *Row)
{
    Row->SetIsDelete(true);
    StartPurge();
}

// Decides what the tray shows after a row is finished. The newest row that still has waiting
// records supplies the head; if there is none, the tray is cleared and the box closes.
void TMsgsBoxForm::afterRowGone()
{
    if (m_count > 0) {
        for (qsizetype i = m_order.size() - 1; i >= 0; --i) {
            const quint64 k = m_order[i];
            if (!m_waiting.value(k).isEmpty()) {
                TZkQQUser *last = m_rows.value(k);
                if (OnTrayHead)
                    OnTrayHead(last ? last->MainHead() : QImage(), last);
                return;
            }
        }
    }
    if (OnTrayHead)
        OnTrayHead(QImage(), nullptr);
    close();
}

// Handles the queue from the front until it is empty or a step has to wait. Records for an open
// window and answered notices are dropped and the loop goes on. When a new window is created, the
// loop ends with the queue untouched, because FlushToWindow is what takes those records over by
// the window's AID and ALX.
void TMsgsBoxForm::OpenRow(TZkQQUser *Row)
{
    if (!Row)
        return;
    const quint64 k = key(Row->UID(), Row->XXLB);
    for (;;) {
        // Looked up again on each pass, since the handlers below may have changed the hash in the
        // meantime.
        QList<Waiting> &list = m_waiting[k];
        if (list.isEmpty()) {
            rowDone(Row);
            afterRowGone();
            return;
        }
        // A copy, because drop() removes the list element while the handlers still read its
        // fields.
        const Waiting w = list.first();
        // Queue, total and kept key are updated together here; skipping one would leave
        // WaitingCount or Holds wrong.
        auto drop = [this, &list, &w] {
            list.removeFirst();
            --m_count;
            gone({w});
        };
        auto deliverExisting = [&](TMyForm *f) {
            // A window that is already open takes the message rather than losing it.
            if (OnDeliverMsg)
                OnDeliverMsg(f, w);
            drop();
        };
        if (w.XXLB == 0 && (w.CKLB == 0 || w.CKLB == 8 || w.CKLB == 19)) {
            const TFindFormResult r = OpenTalkForm(Row->UID(), 0);
            if (!r.Form)
                return;
            if (r.Status == 2) {
                deliverExisting(r.Form);
                continue;
            }
            if (TTalkWindow *t = TalkOf(r.Form)) {
                t->OwnName = ZkNetConst::MyNickName;
                t->SetPeerName(Row->ANC());
                const TZkQQUser *contact = FindUserRow(Row->UID(), 0);
                // Someone who is not in the contact lists has no known state and is shown as
                // online.
                t->SetPeerOnline(contact ? !contact->DownLine() : true);
                // The signature line, as a chat opened from the lists has it.
                if (contact)
                    t->SetPeerSignature(contact->Mood());
                else if (std::unique_ptr<TQORNode> n = WebGetRecToNode(
                             QStringLiteral("SELECT BZ,dbo.GETLineZT(ID) IsOnLine FROM ZkUsers WHERE ID=%1")
                                 .arg(Row->UID())))
                    t->SetPeerSignature(n->GetValue(QStringLiteral("BZ")));
            }
            r.Form->show();
            return;
        }
        if (w.XXLB == 0 && (w.CKLB == 2 || w.CKLB == 3)) {
            if (!ShowGroupAnswerProc())
                return; // no answer dialog: the notice keeps waiting
            TGroupAnswerView v;
            v.Kind = w.CKLB;
            v.Caption = w.CKLB == 2 ? QStringLiteral("群邀请消息") : QStringLiteral("加入群消息");
            v.Msg = w.Msg;
            v.Head = TLocalDb::DefaultHead(true, 60);
            v.AID = w.FYID;
            // The user who would join differs by kind: for an invitation it is the own account,
            // for a join request the sender. The group is ZQID in both cases.
            v.UseID = w.CKLB == 2 ? OwnUID : w.FYID;
            v.CrdID = w.ZQID;
            if (w.CKLB == 2)
                v.OnJoined = OnGroupAnswer;
            // Dropped before the dialog opens, so that a second double click during the dialog
            // does not present the same notice again.
            drop();
            ShowGroupAnswerProc()(v);
            continue;
        }
        if (w.XXLB == 0 && w.CKLB == 4) {
            bool stop = false;
            friendRequest(w, Row, stop);
            // Stop leaves the request at the front of the queue, so a later double click tries
            // again.
            if (stop)
                return;
            drop();
            continue;
        }
        if (w.XXLB == 0 && w.CKLB == 5) {
            const int id = w.FYID;
            // The box is not modal, so its callback captures nothing from this call and looks the
            // contact up afresh. If the contact is not listed by then, nothing opens; if a talk
            // window already exists, OpenTalkForm has raised it and its names are left alone.
            ShowMessageBox(id, QStringLiteral("消息"), QStringLiteral("好友【%1】加入成功,是否开始对话?").arg(w.DFXM),
                           [](qint64 uid, int) {
                               TZkQQUser *row = FindUserRow(int(uid), 0);
                               if (!row)
                                   return;
                               const TFindFormResult r = OpenTalkForm(uid, 0);
                               if (r.Status != 1)
                                   return;
                               if (TTalkWindow *t = TalkOf(r.Form)) {
                                   t->OwnName = ZkNetConst::MyNickName;
                                   t->SetPeerName(row->ANC());
                               }
                               r.Form->show();
                           });
            drop();
            continue;
        }
        if (w.XXLB == 0 && w.CKLB == 7) {
            drop();
            Dialogs::messageBox(w.Msg, QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconWarning);
            continue;
        }
        if ((w.XXLB == 1 && (w.CKLB == 1 || w.CKLB == 11)) || (w.XXLB == 2 && (w.CKLB == 6 || w.CKLB == 11))) {
            const TFindFormResult r = OpenTalkForm(Row->UID(), w.XXLB);
            if (!r.Form)
                return;
            if (r.Status == 2) {
                deliverExisting(r.Form);
                continue;
            }
            TTalkWindow *t = TalkOf(r.Form);
            // A group's name and size text come from the server; if the query fails, the texts
            // already on the row stand in for them.
            if (t && w.XXLB == 1) {
                std::unique_ptr<TQORNode> n = WebGetRecToNode(
                    QStringLiteral("SELECT QunGM,QunLB,CName FROM ZkCrowd WHERE ID=%1").arg(Row->UID()));
                if (n) {
                    t->SetGroupName(n->GetValue(QStringLiteral("CName")));
                    t->SetGroupKindText(
                        GroupSizeText(n->GetValue(QStringLiteral("QunGM")), n->GetValue(QStringLiteral("QunLB"))));
                } else {
                    t->SetGroupName(Row->ANC());
                    t->SetGroupKindText(Row->BZName());
                }
            } else if (t) {
                // The window is identified by the sub-group, so the group it belongs to has to be
                // passed separately. The size text is then read from that group, while the name is
                // composed as "MC(MakeMC)" from the sub-group's record.
                t->GroupID = w.ZQID;
                std::unique_ptr<TQORNode> g =
                    WebGetRecToNode(QStringLiteral("SELECT QunGM,QunLB FROM ZkCrowd WHERE ID=%1").arg(w.ZQID));
                t->SetGroupKindText(
                    g ? GroupSizeText(g->GetValue(QStringLiteral("QunGM")), g->GetValue(QStringLiteral("QunLB")))
                      : Row->BZName());
                std::unique_ptr<TQORNode> n = WebGetRecToNode(
                    QStringLiteral("SELECT MC,dbo.GetQunBZMC(CID,UID) MakeMC FROM ZkChildMain WHERE ID=%1")
                        .arg(Row->UID()));
                t->SetGroupName(n ? n->GetValue(QStringLiteral("MC")) + u'(' + n->GetValue(QStringLiteral("MakeMC")) +
                                        u')'
                                  : QString());
            }
            r.Form->show();
            return;
        }
        // Kinds without a handler are discarded; otherwise the loop would meet the same first
        // record forever.
        drop();
    }
}

// Collects the asker's profile, the own friend groups and a head for the request dialog. Stop is
// set when the groups cannot be read, because the dialog needs them to file the new friend.
void TMsgsBoxForm::friendRequest(const Waiting &W, TZkQQUser *Row, bool &Stop)
{
    TMyXML doc;
    if (!WebCallToDoc(doc, QString(), QStringLiteral("ID=%1\aFields=NC,XB,Guo,Seng,Shi,QuXan,CSDate").arg(Row->UID()),
                      QStringLiteral("GetOneUser")) ||
        doc.RecordCount() == 0)
        return;
    TFriendRequestView v;
    v.FYSJ = W.FYSJ;
    v.Msg = W.Msg;
    v.UID = Row->UID();
    const int cs = doc.GetInt(0, QStringLiteral("CSDate"), 0);
    const QString sex = doc.GetStr(0, QStringLiteral("XB"), QString());
    // No birthday, no age.
    v.SexAge = cs > 19000000 ? QStringLiteral("性别:%1 年龄:%2岁").arg(sex).arg(Clock::now().date().year() - cs / 10000)
                             : QStringLiteral("性别:%1").arg(sex);
    v.Name = doc.GetStr(0, QStringLiteral("NC"), QString());
    QStringList place;
    for (const char *f : {"Guo", "Seng", "Shi", "QuXan"}) {
        const QString p = doc.GetStr(0, QString::fromLatin1(f), QString()).trimmed();
        if (!p.isEmpty())
            place << p;
    }
    v.Place = place.join(u' ');
    TCrcDec dec;
    WebCallText(QString(), QStringLiteral("UID=%1").arg(OwnUID), QStringLiteral("GetGrGroup"), dec);
    if (dec.Flag != 0) {
        Dialogs::messageBox(QStringLiteral("获取分组信息失败:") + Gbk::decode(dec.Text), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconWarning);
        Stop = true;
        return;
    }
    // Empty parts are skipped, so "A,,B" gives two groups.
    v.Groups = Gbk::decode(dec.Text).split(u',', Qt::SkipEmptyParts);
    if (!GetHeadProc || !GetHeadProc(v.Head, 0, 60, v.UID))
        v.Head = TLocalDb::DefaultHead(false, 60);
    const QString name = v.Name;
    // W and name are captured by value, since OpenRow drops the queued record after this method
    // returns. The form itself is captured by pointer and must still exist when the dialog is
    // answered.
    v.OnOK = [this, W, name](const QString &Remark, const QString &Group, const QString &Kept) {
        agreeFriend(W, Remark, Group, Kept, name);
    };
    if (ShowAddFriendProc())
        ShowAddFriendProc()(v);
}

// Posts the acceptance with the asker as UseID and the own account as FrdID. A blank remark falls
// back to the asker's name. FYSJ is sent as AUGrpID, which is why the retry record below has to
// carry it along.
void TMsgsBoxForm::agreeFriend(const Waiting &W, const QString &Remark, const QString &Group, const QString &KeptBZName,
                               const QString &Name)
{
    TMyXML doc;
    doc.AddRecord(QStringLiteral("REC"));
    doc.SetField(QStringLiteral("UseID"), W.FYID);
    doc.SetField(QStringLiteral("FrdID"), OwnUID);
    doc.SetField(QStringLiteral("B_ABZName"), Remark.trimmed().isEmpty() ? Name : Remark.trimmed());
    doc.SetField(QStringLiteral("A_BBZName"), KeptBZName);
    doc.SetField(QStringLiteral("AUGrpID"), W.FYSJ);
    doc.SetField(QStringLiteral("BGrName"), Group);
    doc.SetField(QStringLiteral("HYLX_HYJRWC"), 5);
    TCrcDec dec;
    PostMyXml(doc, QStringLiteral("AgreeFriend"), dec);
    if (dec.Flag != 0) {
        // The request is not lost: the asker is told why, and the notice can be answered again.
        Dialogs::messageBox(Gbk::decode(dec.Text), QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconWarning);
        TMsgRecno again;
        again.ID = W.ID;
        again.FYID = W.FYID;
        again.CKID = W.CKID;
        again.MSG = W.Msg;
        again.FYXM = W.DFXM;
        again.FYSJ = W.FYSJ;
        again.XXLB = 0;
        again.CKLB = 4;
        // Going through AddMessage restores the count, and also the row and tray head if they had
        // already gone.
        AddMessage(again);
        return;
    }
    Dialogs::messageBox(QStringLiteral("已成功添加入好友"), QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconWarning);
    if (SendMsgNoticeProc)
        SendMsgNoticeProc(W.FYID, XXLB_GeRen);
    // Accepting a friend changes the friend list alone, so the groups are not reloaded.
    if (OnReloadLists)
        OnReloadLists(true, false);
}

// Passes the waiting records to a window in arrival order. The queue is taken out and the count
// lowered before the first delivery, so a callback that asks this form sees those records as gone.
void TMsgsBoxForm::FlushToWindow(TMyForm *Window)
{
    if (!Window)
        return;
    const quint64 k = key(int(Window->AID), Window->ALX);
    const QList<Waiting> list = m_waiting.take(k);
    if (list.isEmpty())
        return;
    m_count -= int(list.size());
    gone(list);
    for (const Waiting &w : list)
        if (OnDeliverMsg)
            OnDeliverMsg(Window, w);
    if (TZkQQUser *row = m_rows.value(k))
        rowDone(row);
    afterRowGone();
}

void TMsgsBoxForm::ShowNearTray(const QPoint &P)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    int x = P.x() - width() / 2;
    // Keeps the box inside the right edge: 273 wide at x 1900 on a 1920 wide screen, it would
    // start at 1764, and is moved to 1919 - 273 = 1646.
    if (x + width() > screen.right())
        x = screen.right() - width();
    // In the lower half of the screen the box opens above the point, otherwise below it.
    const int y = P.y() > screen.center().y() ? P.y() - height() : P.y();
    move(std::max(screen.left(), x), std::max(screen.top(), y));
    show();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Changing a window flag hides the widget in Qt, so it has to be shown a second time.
    show();
}

void TMsgsBoxForm::Relayout()
{
    const int screenH = QGuiApplication::primaryScreen()->availableGeometry().height();
    // Each row takes 28 pixels and the frame 66, so three rows give 150 and a scroll area of 91.
    // Beyond the screen height the box stops growing and the rows scroll.
    resize(width(), std::min(int(m_order.size()) * 28 + 66, screenH));
    ScrollBox1->setGeometry(12, 35, 249, height() - 59);
    Label1->move(12, height() - 20);
    Label2->move(width() - 12 - Label2->sizeHint().width(), height() - 20);
}

void TMsgsBoxForm::StartPurge()
{
    TimerDelZkQQ->start();
}

// Removes marked rows from the maps before the list widget drops them, so no lookup returns a
// removed row. The backward walk keeps the remaining indexes valid.
void TMsgsBoxForm::Purge()
{
    for (qsizetype i = m_order.size() - 1; i >= 0; --i) {
        const quint64 k = m_order[i];
        TZkQQUser *row = m_rows.value(k);
        if (row && row->IsDelete()) {
            m_rows.remove(k);
            m_order.removeAt(i);
            // An entry that has records again is kept; only an empty one is removed.
            if (m_waiting.value(k).isEmpty())
                m_waiting.remove(k);
            Rows->RemoveRow(row);
        }
    }
    Relayout();
    // showEvent starts this purge as well, so a box shown with nothing waiting closes again almost
    // at once.
    if (m_count == 0) {
        if (OnTrayHead)
            OnTrayHead(QImage(), nullptr);
        close();
    }
}

void TMsgsBoxForm::ViewAll()
{
    const QList<TZkQQUser *> rows = RegisteredRows();
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        if (m_rows.values().contains(rows[i]))
            rows[i]->DoDBClick();
    close();
}

void TMsgsBoxForm::IgnoreAll()
{
    const QList<TZkQQUser *> rows = RegisteredRows();
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        if (ClearUnreadProc)
            ClearUnreadProc(rows[i]->UID(), rows[i]->XXLB);
    // The kept keys are reported before the queues are cleared, because they can be read only from
    // the records. The maps are emptied before ClearUsers so that they do not hold pointers to
    // removed rows.
    QList<Waiting> all;
    for (const QList<Waiting> &list : std::as_const(m_waiting))
        all += list;
    gone(all);
    m_rows.clear();
    m_order.clear();
    m_waiting.clear();
    m_count = 0;
    Rows->ClearUsers();
    if (OnTrayHead)
        OnTrayHead(QImage(), nullptr);
    close();
}

void TMsgsBoxForm::showEvent(QShowEvent *e)
{
    StartPurge();
    Relayout();
    SetCaption(QStringLiteral("消息"));
    TMyForm::showEvent(e);
}

void TMsgsBoxForm::hideEvent(QHideEvent *e)
{
    // Stops the cursor polling, which has no purpose while the box is hidden.
    TimerClose->stop();
    TMyForm::hideEvent(e);
}

bool TMsgsBoxForm::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease && (o == Label1 || o == Label2)) {
        if (o == Label1)
            IgnoreAll();
        else
            ViewAll();
        // Returning true consumes the release, so the label does not process it as well.
        return true;
    }
    return TMyForm::eventFilter(o, e);
}
