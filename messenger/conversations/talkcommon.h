#pragma once
// What the conversation windows share without a widget: time texts, the send queue and its
// items, the send-key rule, picture preparation, the window's link commands, the lines the
// windows write, the posted message record and transfer numbers.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPoint>
#include <QString>
#include <functional>

class QImage;

// "MM月DD日 HH:NN:SS" of now (the clock seam).
QString TalkTimeText();

struct TMSGText {
    TMSGText() = default;
    TMSGText(quint8 Xxlb, quint8 Cklb, const QString &Text_, const QString &SendID_ = {})
        : XXLB(Xxlb), CKLB(Cklb), Text(Text_), SendID(SendID_)
    {
    }
    quint8 XXLB = 0;
    quint8 CKLB = 0;
    QString Text;
    // Made once when the user sends the message; every try and every resend carries it, so that
    // the service stores the message once however often it is posted.
    QString SendID;
    // Once stored: the row the service's answer names and the time it stored it at.
    qint64 StoredID = 0;
    QDateTime StoredAt;
};

// The service's answer to a post: the stored row's ID, and its time when the answer carries it
// ("ID,yyyy-MM-dd HH:mm:ss"); false when it names no row.
bool ReadStoredAnswer(const QString &Reply, qint64 &ID, QDateTime &At);

// A new identity of a message sent.
QString NewSendID();

// The messages waiting for the send thread; both threads use it, so every access is locked.
class TSendQueue
{
public:
    // An item without an identity gets one here; a resent one keeps its own.
    void Append(const TMSGText &Item);
    bool First(TMSGText &Item) const;
    void RemoveFirst();
    int Count() const;
    QList<TMSGText> TakeAll();

private:
    mutable QMutex m_lock;
    QList<TMSGText> m_items;
};

// What a key press of Enter does in the input by the send-key mode (0 Enter, 1 Ctrl+Enter).
enum class TEnterAction { Send, LineBreak, Pass };
TEnterAction EnterAction(int SendKeyMode, Qt::KeyboardModifiers Modifiers);

// The send-key mode of the own account (settings key "发送键"), and storing it.
int LoadSendKeyMode();
void SaveSendKeyMode(int Mode);

// Shakes are at most one per 10 s.
constexpr qint64 ShakeGapMs = 10000;
bool ShakeAllowed(qint64 LastTick, qint64 Now);
// The relative steps of a shake (dx, dy, pause ms), applied twice.
struct TShakeStep {
    int dx, dy, pauseMs;
};
const QList<TShakeStep> &ShakeSteps();

// Pictures above this many pixels are scaled down before sending.
constexpr qint64 MaxSendPixels = 307200;
// The size a picture is sent at: unchanged up to MaxSendPixels, else scaled by
// sqrt(MaxSendPixels / width / height).
QSize SendPictureSize(const QSize &Size);
// The file that goes into the input for a chosen picture: BMP always and large JPEG re-saved as
// JPEG (scaled when large) into TempDir; other types as they are. Empty when unreadable.
QString PrepareSendPicture(const QString &Path, const QString &TempDir);

// The command and value of a window link "Open://cmd=value"; false for anything else.
bool SplitOpenLink(const QString &Url, QString &Command, QString &Value);
// A file that would run when opened (programs, scripts, desktop entries): its folder is shown.
bool IsRunnableFile(const QString &Path);

// Opening saved files and their folders; tests replace it (nullptr restores the desktop's).
using TFileOpener = std::function<void(const QString &Path, bool Folder)>;
void SetFileOpener(TFileOpener Opener);
void OpenSavedFile(const QString &Path, bool Folder);

// The lines of the windows (all values escaped here).
QString OwnHeadLine(const QString &Name, const QString &Time);
// An own message not stored yet: sending, or not sent (a failure line below says why).
QString OwnPendingLine(const QString &Name, const QString &Time, bool Failed);
// A stored time as the lines show it ("12月15日 11:21:24").
QString StoredTimeText(const QDateTime &At);
QString PeerHeadLine(const QString &Name, const QString &Time);
// Why a message did not go: its picture could not be uploaded, the login ended (the password was
// changed elsewhere), or the post failed.
QString FailureText(const QString &Text, bool Picture, bool LoginEnded = false);
// A message of the editor as a failure names it: its text, each picture as "[图片 name]" and each
// emoticon as "[表情]".
QString FailureSubject(const QString &Html);
// The picture of a notice line (1 a question, otherwise an error), "Dat/query.png" or "Dat/error.png"
// beside the program; the program carries both and puts back a missing one.
QString NoticePicturePath(int Kind);
QString NoticePictureUrl(int Kind);
QString FailureLines(const QString &Time, const QString &Text, int ResendKey, bool Picture = false,
                     bool LoginEnded = false);
QString NoticeLines(const QString &IconUrl, const QString &Time, const QString &TextHtml);
// The line above the oldest unread message shown when Count older ones are kept by the service only.
QString EarlierLine(int Count);

// The ChatMessageRec of PostQQMsg; false when the post failed, with the reply's text. SendID (when
// not empty) is the message's identity; Answered as PostMyXml tells it.
bool PostChatMessage(const QString &Body, quint8 XXLB, quint8 CKLB, qint64 CKID, qint64 ZQID, const QString &OwnName,
                     QString *Reply = nullptr, const QString &SendID = {}, bool *Answered = nullptr);

// A new transfer number: random, positive, 31 bits.
int NewTransferNumber();
// "“name”(size)" of a transfer.
QString QuotedFileText(const QString &Name, qint64 Size);
// A transfer the service refused, in its words and naming the file: "words“name”(size)。" as HTML,
// the file given as QuotedFileText already escaped.
QString RefusedFileHtml(const QString &Words, const QString &QuotedHtml);
// The name a received file was saved under (the offered one while there is no saved path).
QString SavedName(const QString &Offered, const QString &SavedPath);

// Where the windows place themselves (the last one's place; (-1000,-1000) before the first).
QPoint &LastTalkFormPos();
// The place of a new window: centred at first or when it lies over 100 px right of centre,
// else 20 px right of and below the last one.
QPoint TalkFormPlace(const QRect &Screen, const QSize &Size, const QPoint &Current, const QPoint &Last);
