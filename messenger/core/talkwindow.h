#pragma once
// What the main window and the message centre need of the conversation windows and of the
// social dialogs, which live in libraries above the core: the calls a window answers, and the
// makers those libraries register at start (RegisterConversationForms, RegisterSocialForms).
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TMyForm;
class TZkQQUser;

// The calls of a conversation window (one-to-one, group or sub-group).
class TTalkWindow
{
public:
    virtual ~TTalkWindow() = default;
    virtual void ShowIncomingMessage(int FYID, const QString &MSG, const QString &FYXM, const QString &FYSJ) = 0;
    // A message the service stored at At as row ID, shown in the service's order among the window's.
    virtual void ShowStoredMessage(const QDateTime &At, qint64 ID, int FYID, const QString &MSG, const QString &FYXM,
                                   const QString &FYSJ)
    {
        Q_UNUSED(At);
        Q_UNUSED(ID);
        ShowIncomingMessage(FYID, MSG, FYXM, FYSJ);
    }
    // Count older unread messages of the conversation are kept by the service only: the window
    // says so above the message (stored at At as row ID, from FYID), and fetches them when asked.
    virtual void TellEarlier(int Count, const QDateTime &At, qint64 ID, int FYID, const QString &MSG)
    {
        Q_UNUSED(Count);
        Q_UNUSED(At);
        Q_UNUSED(ID);
        Q_UNUSED(FYID);
        Q_UNUSED(MSG);
    }
    // A line of the program's own in the window (plain text).
    virtual void TellNotice(const QString &) {}
    virtual void SetPeerName(const QString &) {}
    virtual void SetPeerOnline(bool) {}
    virtual void SetPeerSignature(const QString &) {}
    virtual void SetGroupName(const QString &) {}
    virtual void SetGroupKindText(const QString &) {}
    // The head panel of the window (the peer's or the group's), after a new head arrived.
    virtual void SetHeadPicture(const QImage &) {}
    virtual void ShakeWindow() {}
    virtual void OnOnlineFileOffer(const QString &) {}
    virtual void OnPeerCancelledTransfer(const QString &) {}
    virtual void OnPeerChoseOffline(const QString &) {}
    virtual void OnOfflineFileOffer(const QString &, qint64) {}
    virtual void OnTransferReceipt(const QString &, int) {}
    virtual void OnGroupFileOffer(const QString &, qint64) {}
    // The user was removed from the window's group: the window says so.
    virtual void OnRemovedFromGroup(const QString &) {}
    // The user blocked the peer: the peer's offers still waiting for an answer are refused.
    virtual void OnPeerBlocked() {}
    // The own nickname written into sent messages.
    QString OwnName;
    // The group of a sub-group window.
    qint64 GroupID = 0;
};

// The window's calls, nullptr when Form is no conversation window.
TTalkWindow *TalkOf(QWidget *Form);

// Makes a conversation window of a kind (0 person, 1 group, 2 sub-group); set by the
// conversations library.
std::function<TMyForm *(quint8 Kind)> &TalkFormMaker();
// The class name of each kind's window.
QString TalkClassName(int Kind);
// A group's size line: "(100人群) 3", or "3 (100人群)" with LBFirst; a category of 0 (none)
// is left out rather than shown as a bare number.
QString GroupSizeText(const QString &QunGM, const QString &QunLB, bool LBFirst = false);
// Writes the chat pages with the user's own style; set by the conversations library, called
// once the web login of the start-up stands (the style is read over the web).
std::function<void()> &ChatPagesProc();

// The session's file-transfer address notices (commands 21 and 22); set by the conversations
// library, called by the session's owner (nothing happens while unset).
std::function<void(qint32 PeerUid, qint32 TransferNo, int Port, quint8 Cmd, const QString &Ip)> &FilePeerAddressProc();
// The server's refusal of such a notice (Cmd the refused command) with its words; set and called
// the same way.
std::function<void(qint32 PeerUid, qint32 TransferNo, quint8 Cmd, const QString &Words)> &FileRefusalProc();

// Set by the main window: the user blocked PeerUid (the peer's waiting offers are refused).
std::function<void(int PeerUid)> &PeerBlockedProc();
// Set by the main window: clears the unread counts of (ID, Kind) and gives the contact row.
extern std::function<TZkQQUser *(int ID, int Kind)> ClearUnreadProc;
// Set by the main window: a shown conversation window takes its waiting messages.
extern std::function<void(TMyForm *Window)> FlushToWindowProc;

// A friend request shown by the follow dialog; OnOK gets the typed remark and the chosen group.
struct TFriendRequestView {
    QString FYSJ; // the request's time text (the requester's group id)
    QString Msg;  // the request record text (YZtext, BZName)
    int UID = 0;
    QString SexAge, Name, Place;
    QStringList Groups;
    QImage Head;
    std::function<void(const QString &Remark, const QString &Group, const QString &KeptBZName)> OnOK;
};
// What other windows report to the main window by text ("更新群组对象", "更新关注列表", ...);
// set by the main window.
extern std::function<void(QObject *Sender, const QString &Text)> MainNotifyProc;

// Marks a recent contact removed on the server; set by the social library (false while unset).
std::function<bool(int ID, quint8 Kind)> &MarkContactDeletedProc();

// Shows the follow dialog non-modally; set by the social library (nothing shown while unset).
std::function<void(const TFriendRequestView &View)> &ShowAddFriendProc();

class TTPPanel;
// The calls of the avatar editor (own avatar ALX 0, a group's ALX 1).
class TAvatarEditor
{
public:
    virtual ~TAvatarEditor() = default;
    // The current avatar and the former ones (Slot 1..4).
    virtual TTPPanel *NowPanel() = 0;
    virtual TTPPanel *OldPanel(int Slot) = 0;
    // The 100-pixel preview: the new avatar.
    virtual QImage Result() const = 0;
    std::function<void(QObject *Editor)> OnOK;
    std::function<void(TTPPanel *Panel)> OnPickOld;
};
// The editor's calls, nullptr when Form is no avatar editor.
TAvatarEditor *AvatarEditorOf(QWidget *Form);
// Makes an avatar editor with AID and ALX set, not shown; set by the social library.
std::function<TMyForm *(qint64 AID, quint8 ALX)> &AvatarEditorMaker();

// A group invitation (Kind 2) or a join request (Kind 3) answered in the social library's dialog.
struct TGroupAnswerView {
    int Kind = 2;
    QString Caption; // "群邀请消息" / "加入群消息"
    QString Msg;
    QImage Head;
    qint64 AID = 0;   // the sender
    qint64 UseID = 0; // the invited (own) user, or the requester
    qint64 CrdID = 0; // the group
    std::function<void(qint64 CrdID, bool Joined)> OnJoined;
};
// Shows the answer dialog; set by the social library (the notice keeps waiting while unset).
std::function<void(const TGroupAnswerView &View)> &ShowGroupAnswerProc();

// Opens (or raises) a user's personal space and a group's space; Signature and Role fill a new
// window. Set by the social library (nothing opens while unset).
std::function<void(qint64 UID, const QString &Name, const QString &Signature)> &OpenPersonalSpaceProc();
std::function<void(qint64 GroupID, const QString &Name, const QString &Signature, const QString &Role)> &
OpenGroupSpaceProc();
