#pragma once
// Gateway requests to the shop's data server and the central web service: the request routines
// the forms call, the shop proxy rule, the web login with the run's cookie session, and the
// session addresses. Every request of the program goes through THttpClient (one place that
// blocks on a local event loop); no routine here shows a message.
#include "debugmsgunit.h"
#include "idhashcrc.h"
#include "myxml.h"
#include "pubfununit.h"
#include "qornode.h"
#include "reclisttext.h"
#include "sharedsecrets.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

class QNetworkCookieJar;

// Thrown by a routine that refuses its input before sending anything.
struct GatewayError : std::runtime_error {
    explicit GatewayError(const QString &msg) : std::runtime_error(msg.toStdString()), message(msg) {}
    QString message;
};

// ---- Session globals (set by the login and start-up, read here) ----
extern QString WebBase;         // "http://host[:port]/" of the central service
extern QString ShopBaseUrl;     // "http://PubIP:Port/" of the shop's data server
extern QString ShopServerIP;    // public address from the relay's login reply
extern int ShopServerPort;      // 80 when 0 (SetShopProxy writes it back)
extern QString ShopAccessToken; // token of the shop login, sent as "Accept"
extern int CurrentShopId;       // 0 = not bound
extern int CurrentMUID;
extern QString CompanyName;
extern QString CompanyCategory;
extern bool WebNotVerified; // true until WebLogin gets a good seal

// ---- The one HTTP path ----
struct THttpResult {
    bool Ok = false; // a 2xx reply was read whole
    int Status = 0;  // HTTP status, 0 when none arrived
    QByteArray Body; // reply bytes as received (also kept on an HTTP error status)
    QString Error;   // why it failed (never holds request data)
    // No connection could be made: refused, or no such host (as against a failure after connecting).
    bool Unreachable = false;
    // The server took the request but gave no whole answer within the time-out.
    bool TimedOut = false;
};

// A client for one routine's request(s), as the original created one per call. Requests block the
// calling thread on a local event loop with a time-out; events keep being dispatched meanwhile,
// so a handler may start another request (nested waits unwind innermost first).
class THttpClient
{
public:
    THttpClient();
    ~THttpClient();

    // Proxy for requests (SetShopProxy fills these); empty server = direct.
    QString ProxyServer;
    int ProxyPort = 0;
    // "Accept" request header; empty sends none.
    QByteArray Accept;
    // Basic authentication sent with every request when BasicAuth is set.
    bool BasicAuth = false;
    QString BasicUser;
    QString BasicPassword;
    // Attach the run's cookie jar (central web session).
    bool UseCookies = false;
    // Whole-request time-out in ms (connect + read); <= 0 uses HttpTimeoutMs().
    int TimeoutMs = 0;
    // Content type of POST bodies.
    QByteArray ContentType = "application/octet-stream";
    // Further request headers.
    QList<QPair<QByteArray, QByteArray>> Headers;
    // Told the bytes received so far and the expected total (-1 when unknown) while a reply arrives.
    std::function<void(qint64 Received, qint64 Total)> OnProgress;
    // Told the bytes of the request body sent so far while it goes out.
    std::function<void(qint64 Sent, qint64 Total)> OnUploadProgress;
    // Asked every few milliseconds while waiting; true abandons the request ("cancelled").
    std::function<bool()> ShouldCancel;
    // When set, the reply's bytes go here as they arrive (Body stays empty and the reply cap does
    // not apply); false abandons the request.
    std::function<bool(const QByteArray &Chunk)> OnData;

    THttpResult Get(const QString &url);
    THttpResult Post(const QString &url, const QByteArray &body);
    THttpResult Request(const QByteArray &method, const QString &url, const QByteArray &body);

    // Connections belong to the thread's network layer, not to a client; kept for the callers
    // that disconnect first.
    bool Connected() const { return false; }
    void Disconnect() {}
};

// One part of a multipart form: a plain field, or a file part (IsFile) with its file name as bytes.
struct TFormPart {
    QByteArray Name;
    QByteArray Data;
    bool IsFile = false;
    QByteArray FileName;
    QByteArray ContentType; // of a file part; empty: none sent
};
// The body of a "multipart/form-data" request; ContentType receives the header value with the
// boundary. Quotes and line breaks in names become "_".
QByteArray MultipartBody(const QList<TFormPart> &Parts, QByteArray &ContentType);

// Default time-out of every request (100000 ms unless changed).
int HttpTimeoutMs();
void SetHttpTimeoutMs(int ms);
// Largest reply body read into memory (1 GiB unless changed); a longer reply fails as too large.
qint64 HttpMaxReplyBytes();
void SetHttpMaxReplyBytes(qint64 bytes);
// True when the latest request of this thread found no server to connect to.
bool LastRequestUnreachable();
// True when the latest request of this thread got no answer within its time-out.
bool LastRequestTimedOut();
// What a save tells the clerk when its post got no good reply: that the server cannot be reached
// when the latest request found none, that it did not answer when it timed out, else "数据提交错误！".
QString SubmitErrorText();
// Told on the user-interface thread, at the end of a request that waits in no other, when a request
// there found no server to connect to and the clerk has not been told since.
void SetUnreachableObserver(std::function<void()> Observer);
// A request's text as GBK bytes for the wire: the one conversion of the request routines. When the
// text holds a character GBK has no code for (it would arrive as "?"), the next request of this
// thread, the one that carries these bytes, is not sent: it fails at once, and the observer below
// is told the characters (on the user-interface thread).
QByteArray RequestGbk(const QString &Text);
// The same for a node's text, judged by the values its escapes stand for.
QByteArray RequestGbk(const TQORNode &Node);
void SetUnheldTextObserver(std::function<void(const QString &Unheld)> Observer);
// True when the latest request of this thread was kept back for its text and the clerk was already
// told why: a form's own failure message would be a second word for the same failure.
bool LastRefusalTold();
// True when a request of this thread found no server since the clerk was last told so (by the
// message of SubmitErrorText or by MarkUnreachableTold).
bool UnreachableUntold();
void MarkUnreachableTold();
// Told on the user-interface thread when a request that waits in no other has waited WaitShownMs
// (true) and again when it ends (false), so the clerk sees that the program waits.
void SetWaitObserver(std::function<void(bool Waiting)> Observer);
constexpr int WaitShownMs = 1000;
// The clerk's key or click that began the work under way, as a tick of the clock seam (-1: none):
// a request of that work shows its wait WaitShownMs after it, however many questions and requests
// came before, rather than WaitShownMs after the request itself began.
void SetWorkStarted(qint64 Tick);
qint64 WorkStarted();
// While one lives, the requests of this thread are background work nobody asked for (polls): one
// that finds no server is not told, and their waits do not show.
class BackgroundRequests
{
public:
    BackgroundRequests();
    ~BackgroundRequests();
    BackgroundRequests(const BackgroundRequests &) = delete;
    BackgroundRequests &operator=(const BackgroundRequests &) = delete;
};
// Depth of requests currently waiting on this thread (0 when none).
int HttpWaitDepth();
// Ends every request waiting on this thread as one that got no answer in time (the program knows
// the server is lost: the clerk hears of it now, not at the time-out). Returns how many there were.
int AbandonWaitingRequests();
// Nested waits beyond this depth fail at once instead of growing the stack.
constexpr int MaxHttpWaitDepth = 16;
// The cookie jar that lives for the whole run (thread-safe).
QNetworkCookieJar *WebCookieJar();
// Forgets every cookie of the run (tests, logout).
void ClearWebCookies();

// Proxy rule of shop requests: a numeric (dotted IPv4) ShopServerIP makes the client send in proxy
// form to that address and port, with ShopAccessToken in "Accept"; Clear or a host name: direct.
void SetShopProxy(THttpClient &client, bool Clear);

// ---- Request routines ----
// LX=%d (callers pass 1) on the shop server or the central service; reply loaded into Doc.
bool QueryToDocument(TMyXML &Doc, int LX, const QString &SQL, bool UseCentral);
// Central "SQLForm.aspx?LX=<word>": Doc rebuilt as root/REC with SQL (when not empty) and one child
// per "name=value" line of NameValues (lines separated by character 7); reply reloaded into Doc.
bool PostNameValues(TMyXML &Doc, const QString &SQL, const QString &NameValues, const QString &LXWord);
// LX=1; the object is always returned, Error true unless a good reply was loaded.
std::unique_ptr<TMyXML> QueryToXml(const QString &SQL, bool UseCentral = false);
// LX=71 on the shop server.
std::unique_ptr<TMyXML> QueryPaged(const QString &SQL, const QString &SumFDS, int PageHM, int PageLen);
// LX=73: the reply NodeText; Error true unless the seal was good.
std::unique_ptr<TQORNode> QueryToNode(const QString &SQL);
// LX=8: the first row as NodeText (one item per column).
std::unique_ptr<TQORNode> QueryFirstRowNode(const QString &SQL);
// LX=8: the first item of the first row, Default when the request fails.
QString QueryValueDef(const QString &SQL, const QString &Default);
// Shop LX=77 or central LX=GetAnyRecList: the RecListText, empty on failure. Answered: a sealed
// reply came (so an empty text is an empty list, not a failure).
QString GetRecList(const QString &SQL, bool UseCentral = false, bool *Answered = nullptr);

// LX=3 IsReturn NO: true on a good seal.
bool RunSqlNoReturn(const QString &SQL);
// LX=3 IsReturn YES: Result.Text is the statement's value. Throws GatewayError before sending when
// the SQL contains "@@identity".
void RunSqlReturn(const QString &SQL, TCrcDec &Result);
// LX=105: schema statement.
void ExecDdl(const QString &SQL, TCrcDec &Result);
// LX=106&SJBT=<Title>: uploads the script resource ":/<ResourceType>/<ResourceName>" (UTF-8 text,
// sent as GBK lines joined with CR LF). A missing resource sends nothing.
void UploadSqlScript(const QString &Title, const QString &ResourceName, const QString &ResourceType, TCrcDec &Result);
// True only when the server answers that Table has no column Column.
bool ColumnMissing(const QString &Table, const QString &Column);

// Document posts: the reply converted from UTF-8 with its seal left in place (the caller checks
// it); empty when the request failed.
void PostDocument(int FX, const QString &Packet, const QString &PGUID, int LX, QString &Reply);
void PostCashDocument(int FX, const QString &Packet, const QString &PGUID, QString &Reply);
void PostCardDocument(int FX, const QString &Packet, const QString &PGUID, QString &Reply);
void PostStockTakeNew(int FX, const QString &Packet, const QString &PGUID, QString &Reply);
void PostStockTakeDraft(int FX, const QString &Packet, const QString &PGUID, QString &Reply);
// LX=74: FX (a condition such as "ID>5" or empty), table name and key columns go into the URL.
void SaveTableRows(const QString &FX, const QString &Rows, const QString &Table, const QString &Key, QString &Reply);
// LX=72: true on a good seal.
bool PostStockRows(const QString &Text);

// LX=4 GET: the raw bytes; on failure Bytes is one zero byte and the answer false.
bool GetBlob(int ID, TByte &Bytes);
// LX=6 POST of the raw bytes: true when the reply is exactly "1".
bool PutBlob(int ID, const TByte &Bytes);

// Central LX=SendSMS.
void SendSms(qint64 QbID, qint64 UserID, qint64 HMCount, const QString &DHHM, const QString &SMS, const QString &FSQM,
             qint64 DSDT, TCrcDec &Result);
// Central LX=GetSetCPBSVer (GET, UTF-8 reply): Flag 0 and the text on a good seal, else Flag 1, empty.
void GetSetServerVersion(const QString &PubCPBS, const QString &MyVer, const QString &CZLX, TCrcDec &Result);

// Central "ClentForm.aspx?LX=UserCheck" with LoginAccount/LoginPassword, cookies attached.
bool WebLogin();
// The central service's answer to a statement outside a web session it knows.
bool SessionExpiredReply(const THttpResult &Reply);
// A post within the web session: one the service no longer knows is signed in again and the post
// sent once more. TimeoutMs 0 keeps the client's default.
THttpResult CentralSessionPost(const QString &Path, const QByteArray &Body, int TimeoutMs = 0);
// Central "ClentForm.aspx?LX=Authenticated": logs in again when the session has expired.
void CheckWebSession();

// Bit 1 serial numbers, 2 colour and size, 4 batch and dates; false for bit 0 without a request.
bool GoodsHasAttr(int GoodsID, int Bit);

// Appends the non-empty parts of Text split at every Separator.
void SplitAppend(QStringList &List, const QString &Text, const QString &Separator);

// Four decimal parts 0..255 separated by dots, nothing else (a host name or port is refused).
bool IsDottedIPv4(const QString &s);

// Form-URL encoding of the class library's HTTP encoder over the UTF-8 bytes (blank as "+").
QString HttpFormEncode(const QString &text);
