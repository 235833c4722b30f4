/*
 * Sends statements, documents and blobs over HTTP to the shop server or the central service and
 * waits for the reply in a nested event loop. Most texts are encoded by RequestGbk, given a
 * checksum prefix and posted; the reply's prefix is checked before its text is parsed. RequestGbk
 * leaves a per-thread note that the next request on that thread consumes, so encoding and sending
 * must follow each other directly. The flags about the last request are per thread as well and are
 * read right after the call. Addresses and login data are globals to be set beforehand.
 */
#include "httpcomm.h"

#include <optional>

#include "clock.h"
#include "doclimits.h"
#include "docpacketxml.h"
#include "gbk.h"
#include "pubfununit.h"
#include "sqlquote.h"
#include "zknetconst.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

// This base and ShopBaseUrl are joined to paths such as SQLForm.aspx with nothing between, so each
// must bring its own closing slash.
QString WebBase;
QString ShopBaseUrl;
QString ShopServerIP;
int ShopServerPort = 0;
QString ShopAccessToken;
int CurrentShopId = 0;
int CurrentMUID = 0;
QString CompanyName;
QString CompanyCategory;
bool WebNotVerified = true;

namespace {

// Atomic because requests on worker threads read the limits too. The default is 100 seconds, and
// the setter restores it for zero or less.
std::atomic<int> g_timeoutMs{100000};
std::atomic<qint64> g_maxReplyBytes{qint64(1) << 30};
// Counts the waits now open on this thread, one inside the other; 0 means that no request is
// waiting.
thread_local int t_waitDepth = 0;
// Both are set after an exchange returns. A request nested in another's wait ends first, so after
// the outer call they speak of the outer one.
thread_local bool t_lastUnreachable = false;
thread_local bool t_lastTimedOut = false;
// The latest request was kept back for its text and the clerk was told why by the observer.
thread_local bool t_lastRefusalTold = false;
// A count rather than a flag, so that BackgroundRequests scopes can be nested.
thread_local int t_background = 0;
// Requests that found no server, and how many of them the clerk had been told of.
thread_local quint64 t_unreachableCount = 0;
thread_local quint64 t_unreachableTold = 0;
// The observers are plain globals without a lock; they are called on the user-interface thread
// only and should be set there.
std::function<void()> g_unreachableObserver;
std::function<void(const QString &)> g_unheldObserver;
// The characters GBK cannot hold in the text of the request being made (RequestGbk), until it goes.
thread_local QString t_unheldRequest;
std::function<void(bool)> g_waitObserver;
// A negative value means that no start of work is recorded.
qint64 g_workStarted = -1;
// The waits of this thread's requests, innermost last, so that a lost server ends them at once.
struct PendingWait {
    // Points at the loop on requestOnce's stack; the entry leaves t_pending before that loop is
    // destroyed.
    QEventLoop *Loop = nullptr;
    bool Abandoned = false;
};
thread_local QList<PendingWait *> t_pending;

bool onUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Shows the wait of an outermost request on the user-interface thread once it lasts WaitShownMs.
class WaitShown
{
public:
    WaitShown()
    {
        // Nested and background requests show nothing: the outermost wait already speaks for the
        // nested ones.
        if (t_waitDepth != 0 || t_background > 0 || !g_waitObserver || !onUiThread())
            return;
        m_timer = std::make_unique<SeamTimer>();
        m_timer->setSingleShot(true);
        // counted from the key or click that began the work, when that came within the last WaitShownMs
        qint64 delay = WaitShownMs;
        if (g_workStarted >= 0)
            delay = std::clamp<qint64>(g_workStarted + WaitShownMs - Clock::tickMs(), 0, WaitShownMs);
        m_timer->setInterval(int(delay));
        QObject::connect(m_timer.get(), &SeamTimer::timeout, m_timer.get(), [this] {
            m_shown = true;
            if (g_waitObserver)
                g_waitObserver(true);
        });
        m_timer->start();
    }
    ~WaitShown()
    {
        // The timer goes first, so no late tick can announce a wait that is over. The observer
        // hears false only if it heard true.
        m_timer.reset();
        if (m_shown && g_waitObserver)
            g_waitObserver(false);
    }
    // The timer's handler holds this object's address, so a copy would leave it pointing at the
    // wrong one.
    WaitShown(const WaitShown &) = delete;
    WaitShown &operator=(const WaitShown &) = delete;

private:
    std::unique_ptr<SeamTimer> m_timer;
    bool m_shown = false;
};

// The central session's cookies, shared by every thread for the whole run.
class RunCookieJar : public QNetworkCookieJar
{
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override
    {
        // The base class does no locking of its own, and requests of several threads read and
        // write the one jar.
        QMutexLocker lock(&m_lock);
        return QNetworkCookieJar::cookiesForUrl(url);
    }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override
    {
        QMutexLocker lock(&m_lock);
        return QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    }
    void clearAll()
    {
        QMutexLocker lock(&m_lock);
        setAllCookies({});
    }

private:
    mutable QMutex m_lock;
};

RunCookieJar &cookieJar()
{
    // Not installed in any network manager, since a manager takes ownership of the jar it is
    // given; requestOnce loads and stores the cookies itself.
    static RunCookieJar jar;
    return jar;
}

// The network managers of one thread, one per proxy (the empty key: direct). A manager keeps its
// connections open between requests and its own network thread running; both end with the
// thread, the main thread's when the application object goes.
struct ThreadManagers {
    std::map<QString, std::unique_ptr<QNetworkAccessManager>> byProxy;
};
QThreadStorage<ThreadManagers *> &threadManagers()
{
    static QThreadStorage<ThreadManagers *> storage;
    return storage;
}

void dropMainManagers()
{
    if (threadManagers().hasLocalData())
        threadManagers().setLocalData(nullptr);
}

QNetworkAccessManager &managerFor(const QString &proxyServer, int proxyPort)
{
    QThreadStorage<ThreadManagers *> &storage = threadManagers();
    if (!storage.hasLocalData() || !storage.localData()) {
        storage.setLocalData(new ThreadManagers);
        // The main thread never finishes before the program does: its managers go before the
        // application object, while the network layer can still close them.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            qAddPostRoutine(dropMainManagers);
    }
    // A port of zero or less means 80, and the key is built from that result, so port 0 and port
    // 80 share one manager.
    const quint16 port = quint16(proxyPort > 0 ? proxyPort : 80);
    const QString key = proxyServer.isEmpty() ? QString() : proxyServer + QLatin1Char(':') + QString::number(port);
    // The manager is held by pointer, so the reference returned stays good when a nested request
    // adds another proxy to the map.
    std::unique_ptr<QNetworkAccessManager> &nam = storage.localData()->byProxy[key];
    if (!nam) {
        nam = std::make_unique<QNetworkAccessManager>();
        // Redirects are not followed: a 302 comes back as a failed result with the error "HTTP
        // 302".
        nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        if (key.isEmpty())
            nam->setProxy(QNetworkProxy::NoProxy);
        else
            nam->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxyServer, port));
    }
    return *nam;
}

// The connection itself failed: nothing was sent, nothing can have been stored.
bool noConnection(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    // A broken or timed-out connection is not counted here, since the server may already have
    // acted on the request.
    default:
        return false;
    }
}

QString errorText(QNetworkReply::NetworkError e, int status)
{
    // A reply that breaks off after a 200 status has status below 300 and is therefore described
    // by its network error.
    if (status >= 300)
        return QStringLiteral("HTTP %1").arg(status);
    return QStringLiteral("network error %1").arg(int(e));
}

bool isDottedIPv4(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch())
        return false;
    // The pattern allows three digits per part, so the conversion cannot overflow; 255 passes and
    // 256 fails.
    for (int i = 1; i <= 4; ++i) {
        if (m.captured(i).toInt() > 255)
            return false;
    }
    return true;
}

// A value placed in a query string: escaped so that it cannot split or end the query.
QString urlArg(const QString &value)
{
    // The characters listed stay as they are; "&", "#", "%" and "+" are not among them, so "A&B"
    // becomes "A%26B".
    return QString::fromLatin1(QUrl::toPercentEncoding(value, "!$'()*,;:@/>=<[]{}"));
}

QByteArray sealed(const QByteArray &gbk)
{
    // The checksum covers the encoded bytes, so sealing is the last step before sending; changing
    // the body afterwards would break the match.
    return AddCrcPrefix(gbk);
}

QByteArray sqlNodeBody(const QString &sql)
{
    TQORNode n;
    n.AddValue(QStringLiteral("SQL"), sql);
    return sealed(RequestGbk(n));
}

THttpResult shopPost(const QString &path, const QByteArray &body)
{
    // A new client per call costs no new connection, because connections belong to the thread's
    // manager.
    THttpClient c;
    SetShopProxy(c, false);
    THttpResult r = c.Post(ShopBaseUrl + path, body);
    SetShopProxy(c, true);
    return r;
}

THttpResult shopGet(const QString &path)
{
    THttpClient c;
    SetShopProxy(c, false);
    THttpResult r = c.Get(ShopBaseUrl + path);
    SetShopProxy(c, true);
    return r;
}

THttpResult centralRequestOnce(const QByteArray &method, const QString &path, const QByteArray &body, bool cookies,
                               int timeoutMs)
{
    THttpClient c;
    c.UseCookies = cookies;
    // Without a positive time the client keeps its own TimeoutMs, and failing that the global
    // limit applies.
    if (timeoutMs > 0)
        c.TimeoutMs = timeoutMs;
    return c.Request(method, WebBase + path, body);
}

// With the run's web session: the central service answers statements only within one. A session
// it no longer knows (it restarted, or the session ran out) is signed in again and asked once more.
THttpResult centralRequest(const QByteArray &method, const QString &path, const QByteArray &body, bool cookies = true,
                           int timeoutMs = 0)
{
    THttpResult r = centralRequestOnce(method, path, body, cookies, timeoutMs);
    // At most one repeat. WebLogin uses centralRequestOnce itself, so an expired reply to the
    // sign-in cannot lead back here.
    if (cookies && SessionExpiredReply(r) && WebLogin())
        r = centralRequestOnce(method, path, body, cookies, timeoutMs);
    return r;
}

THttpResult centralPost(const QString &path, const QByteArray &body, bool cookies = true)
{
    return centralRequest(QByteArrayLiteral("POST"), path, body, cookies);
}

THttpResult centralGet(const QString &path, bool cookies = true)
{
    return centralRequest(QByteArrayLiteral("GET"), path, {}, cookies);
}

// Posts a sealed body and checks the sealed reply. Flag 1 with empty text when no reply came.
TCrcDec postSealed(const QString &path, const QByteArray &body, bool useCentral, bool *replied = nullptr)
{
    const THttpResult r = useCentral ? centralPost(path, body) : shopPost(path, body);
    // Lets the caller tell a reply whose seal failed from no usable reply at all; both give a
    // non-zero Flag.
    if (replied)
        *replied = r.Ok;
    TCrcDec dec;
    if (r.Ok)
        CheckCrcPrefix(r.Body, dec);
    return dec;
}

// A reply travelling as UTF-8: its seal is over the bytes sent; the text is kept as GBK bytes.
TCrcDec checkUtf8Reply(const QByteArray &utf8)
{
    TCrcDec dec;
    CheckCrcPrefix(utf8, dec);
    if (dec.Flag == 0)
        dec.Text = Gbk::encode(QString::fromUtf8(dec.Text));
    return dec;
}

void fillResult(const TCrcDec &dec, TCrcDec &result)
{
    result.Flag = dec.Flag;
    result.Text = dec.Text;
}

std::unique_ptr<TMyXML> xmlRequest(const QString &path, const QByteArray &body, bool useCentral)
{
    auto x = std::make_unique<TMyXML>();
    // Error stays true until the seal and the parse have both succeeded. Callers get an object in
    // every case, and Reset drops what a failed parse left behind.
    x->Error = true;
    const TCrcDec dec = postSealed(path, body, useCentral);
    if (dec.Flag == 0) {
        if (x->LoadXmlGbk(dec.Text))
            x->Error = false;
        else
            x->Reset();
    }
    return x;
}

std::unique_ptr<TQORNode> nodeRequest(const QString &path, const QString &sql)
{
    auto n = std::make_unique<TQORNode>();
    n->Error = true;
    const TCrcDec dec = postSealed(path, sqlNodeBody(sql), false);
    if (dec.Flag == 0) {
        n->SetText(Gbk::decode(dec.Text));
        // Unlike xmlRequest, a correct seal alone clears Error; the node text is taken as it came.
        n->Error = false;
    }
    return n;
}

} // namespace

// ---- THttpClient ----

THttpClient::THttpClient() = default;
THttpClient::~THttpClient() = default;

THttpResult THttpClient::Get(const QString &url)
{
    return Request("GET", url, {});
}

THttpResult THttpClient::Post(const QString &url, const QByteArray &body)
{
    return Request("POST", url, body);
}

// One exchange; retryAfter receives the seconds of a Retry-After header (-1 without one).
static THttpResult requestOnce(THttpClient &self, const QByteArray &method, const QString &url, const QByteArray &body,
                               int timeoutMs, int &retryAfter)
{
    THttpResult result;
    retryAfter = -1;
    // Event loops and the network layer need the application object, so without one the request
    // fails at once instead of waiting.
    if (!QCoreApplication::instance()) {
        result.Error = QStringLiteral("no application object");
        return result;
    }
    // The depth counts waits already open, so the request that would exceed MaxHttpWaitDepth is
    // refused before anything is sent.
    if (t_waitDepth >= MaxHttpWaitDepth) {
        result.Error = QStringLiteral("requests nested too deep");
        return result;
    }
    const QUrl u(url, QUrl::TolerantMode);
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) ||
        u.host().isEmpty()) {
        result.Error = QStringLiteral("bad address");
        return result;
    }

    // The thread's manager for this proxy: its kept connection saves a connect per request.
    QNetworkAccessManager &nam = managerFor(self.ProxyServer, self.ProxyPort);

    QNetworkRequest req(u);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Manual cookie handling keeps the manager's private jar out of play; the shared jar is
    // consulted below.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!self.Accept.isEmpty())
        req.setRawHeader("Accept", self.Accept);
    if (self.BasicAuth)
        req.setRawHeader("Authorization",
                         "Basic " + (self.BasicUser + QLatin1Char(':') + self.BasicPassword).toUtf8().toBase64());
    if (self.UseCookies) {
        const QList<QNetworkCookie> cookies = cookieJar().cookiesForUrl(u);
        if (!cookies.isEmpty())
            req.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
    }
    if (method == "POST")
        req.setHeader(QNetworkRequest::ContentTypeHeader, self.ContentType);
    // Set last, so a caller's header replaces one of the same name set above.
    for (const auto &h : self.Headers)
        req.setRawHeader(h.first, h.second);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    // Declared after the loop and timers, so it is destroyed before them and cannot signal a loop
    // that is gone.
    std::unique_ptr<QNetworkReply> reply(method == "GET" ? nam.get(req) : nam.sendCustomRequest(req, method, body));
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (self.OnProgress)
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                         [&self](qint64 received, qint64 total) { self.OnProgress(received, total); });
    if (self.OnUploadProgress)
        QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &loop,
                         [&self](qint64 sent, qint64 total) { self.OnUploadProgress(sent, total); });
    bool cancelled = false;
    QTimer cancelPoll;
    if (self.ShouldCancel) {
        // Polled every 20 ms, so a cancel is noticed even while no data arrives.
        QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
            if (self.ShouldCancel()) {
                cancelled = true;
                loop.quit();
            }
        });
        cancelPoll.start(20);
    }
    bool sinkRefused = false;
    // A sink takes the reply as it comes: the network layer holds only a little of it at a time.
    if (self.OnData)
        reply->setReadBufferSize(1 << 20);
    if (self.OnData)
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
            // After the first refusal the sink is not called again, though more data may arrive
            // before the loop ends.
            if (!sinkRefused && !self.OnData(reply->readAll())) {
                sinkRefused = true;
                loop.quit();
            }
        });
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // A reply larger than the cap is dropped as it arrives, not read into memory whole.
    bool tooLarge = false;
    // Read once, so a change of the limit during the transfer does not affect this request.
    const qint64 maxReply = HttpMaxReplyBytes();
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        // The announced total alone can trip the cap: with a limit of 1 MiB, a reply announcing 5
        // MiB stops at the first progress signal. An unknown total is -1 and leaves only the
        // received count to judge. Replies going to a sink are exempt.
        if (!self.OnData && (received > maxReply || total > maxReply)) {
            tooLarge = true;
            loop.quit();
        }
    });
    // On a repeat the time budget may be used up by now, and a timer takes no negative interval; 1
    // ms makes the request end almost at once.
    timer.start(std::max(1, timeoutMs));
    // The same time-out on the clock seam, so that a test can move past it without waiting. Only on
    // the user-interface thread: the seam's test clock belongs to that thread, and workers (album
    // reads, the send thread) must not touch it.
    std::optional<SeamTimer> seamTimeout;
    if (onUiThread()) {
        seamTimeout.emplace();
        seamTimeout->setSingleShot(true);
        QObject::connect(&*seamTimeout, &SeamTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        seamTimeout->start(std::max(1, timeoutMs));
    }

    // Events keep flowing while we wait; a handler may start its own request, which waits in a
    // nested loop. An application quit also ends this loop, so finishing is checked, not assumed.
    PendingWait pending{&loop};
    t_pending.append(&pending);
    ++t_waitDepth;
    // A quit sent before exec has no effect, so entering the loop for a finished reply would wait
    // until the time-out.
    if (!reply->isFinished())
        loop.exec();
    --t_waitDepth;
    t_pending.removeOne(&pending);
    // An abandoned request counts as timed out, not as unreachable: it may have been sent, so the
    // clerk must not be told that nothing was.
    if (pending.Abandoned && !reply->isFinished())
        timedOut = true;
    timer.stop();
    if (seamTimeout)
        seamTimeout->stop();
    cancelPoll.stop();
    // Hands over the bytes that came between the last readyRead and the end, which would otherwise
    // be lost to the sink.
    if (self.OnData && !sinkRefused && !cancelled && reply->isFinished() && reply->bytesAvailable() > 0 &&
        !self.OnData(reply->readAll()))
        sinkRefused = true;

    if (tooLarge || cancelled || sinkRefused || !reply->isFinished()) {
        // abort() emits finished on the spot; the connections go first so that no handler runs and
        // changes the flags read below.
        QObject::disconnect(reply.get(), nullptr, &loop, nullptr);
        reply->abort();
        // Several flags can be set at once, and the order here decides which reason is named.
        result.Error = tooLarge      ? QStringLiteral("reply too large")
                       : cancelled   ? QStringLiteral("cancelled")
                       : sinkRefused ? QStringLiteral("reply refused")
                       : timedOut    ? QStringLiteral("time-out")
                                     : QStringLiteral("wait interrupted");
        result.TimedOut = timedOut && !tooLarge && !cancelled && !sinkRefused;
        return result;
    }
    // Stays 0 when no HTTP answer arrived.
    result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool hinted = false;
    // Only the form in seconds is understood: "3" gives 3, while a date does not convert and
    // leaves -1, meaning no repeat.
    const int hint = reply->rawHeader("Retry-After").trimmed().toInt(&hinted);
    retryAfter = hinted && hint >= 0 ? hint : -1;
    result.Body = self.OnData ? QByteArray() : reply->readAll();
    if (self.UseCookies) {
        // Cookies are stored whatever the status, so an error reply can still renew the session.
        const auto set = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
        if (!set.isEmpty())
            cookieJar().setCookiesFromUrl(set, u);
    }
    result.Ok = reply->error() == QNetworkReply::NoError && result.Status >= 200 && result.Status < 300;
    if (!result.Ok) {
        result.Error = errorText(reply->error(), result.Status);
        // Needs status 0 as well as a connection error: together they say that no server answered
        // at all.
        result.Unreachable = result.Status == 0 && noConnection(reply->error());
    }
    return result;
}

THttpResult THttpClient::Request(const QByteArray &method, const QString &url, const QByteArray &body)
{
    // a text GBK cannot hold would reach the server with "?" in place of its characters: it stays here
    if (!t_unheldRequest.isEmpty()) {
        // Reading the note also clears it, so exactly one request is refused and the next one goes
        // out.
        const QString unheld = std::exchange(t_unheldRequest, QString());
        t_lastUnreachable = false;
        t_lastTimedOut = false;
        // True only when the observer is really called below, so a caller knows whether it still
        // has to explain the refusal.
        t_lastRefusalTold = g_unheldObserver && onUiThread();
        if (t_lastRefusalTold)
            g_unheldObserver(unheld);
        THttpResult refused;
        refused.Error = QStringLiteral("text GBK cannot hold");
        return refused;
    }
    t_lastRefusalTold = false;
    // A busy server (503) that says when to come back has done nothing with the request: it is
    // asked again then, twice at most and within the request's time. Everything else is final.
    const int budget = TimeoutMs > 0 ? TimeoutMs : HttpTimeoutMs();
    const WaitShown shown;
    QElapsedTimer spent;
    spent.start();
    for (int tries = 0;; ++tries) {
        int retryAfter = -1;
        THttpResult r = requestOnce(*this, method, url, body, int(budget - spent.elapsed()), retryAfter);
        t_lastUnreachable = r.Unreachable;
        t_lastTimedOut = r.TimedOut;
        // Background failures are left out, so they never cause a message to the clerk.
        if (r.Unreachable && t_background == 0)
            ++t_unreachableCount;
        // told once no request waits any more: the work that failed can only be over then
        if (t_unreachableTold != t_unreachableCount && t_waitDepth == 0 && g_unreachableObserver && onUiThread())
            g_unreachableObserver();
        // A wait is capped at 5 seconds: Retry-After 30 gives 5000 ms.
        const int waitMs = std::min(retryAfter, 5) * 1000;
        // With a budget of 100000 ms, 97000 spent and a wait of 5000, the sum passes the budget
        // and the 503 is returned as final. tries reaches 2 after three exchanges, which ends it
        // too.
        if (r.Status != 503 || retryAfter < 0 || tries >= 2 || spent.elapsed() + waitMs >= budget ||
            (ShouldCancel && ShouldCancel()))
            return r;
        // Retry-After 0 skips the pause and asks again at once.
        if (waitMs > 0) {
            QEventLoop wait;
            SeamTimer::singleShot(waitMs, &wait, [&wait] { wait.quit(); });
            // a clock held by a test must not hold the request past its time
            QTimer::singleShot(int(budget - spent.elapsed()), &wait, &QEventLoop::quit);
            // The pause counts as a wait, so a request nested in it neither reports a lost server
            // nor shows a second wait.
            ++t_waitDepth;
            wait.exec();
            --t_waitDepth;
        }
    }
}

QByteArray MultipartBody(const QList<TFormPart> &Parts, QByteArray &ContentType)
{
    // The random part, 32 hex digits, keeps the boundary from turning up inside a part's data.
    const QByteArray boundary = "----Quelbo" + QUuid::createUuid().toByteArray(QUuid::Id128);
    ContentType = "multipart/form-data; boundary=" + boundary;
    // A quote or line break in a name would end the quoted value or the header line early, so each
    // becomes "_".
    auto clean = [](QByteArray v) { return v.replace('"', '_').replace('\r', '_').replace('\n', '_'); };
    // Only an estimate, with 200 bytes per part for its headers; a longer header costs a
    // reallocation and nothing else.
    qsizetype size = 64;
    for (const TFormPart &p : Parts)
        size += p.Data.size() + 200;
    QByteArray body;
    body.reserve(size);
    for (const TFormPart &p : Parts) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + clean(p.Name) + "\"";
        if (p.IsFile)
            body += "; filename=\"" + clean(p.FileName) + "\"";
        body += "\r\n";
        if (p.IsFile && !p.ContentType.isEmpty())
            body += "Content-Type: " + p.ContentType + "\r\n";
        // The empty line ends the part's headers; the data follows unencoded, so binary files pass
        // unchanged.
        body += "\r\n";
        body += p.Data;
        body += "\r\n";
    }
    // The two dashes after the boundary mark the end of the body.
    body += "--" + boundary + "--\r\n";
    return body;
}

qint64 HttpMaxReplyBytes()
{
    return g_maxReplyBytes;
}

void SetHttpMaxReplyBytes(qint64 bytes)
{
    g_maxReplyBytes = bytes > 0 ? bytes : qint64(1) << 30;
}

int HttpTimeoutMs()
{
    return g_timeoutMs;
}

void SetHttpTimeoutMs(int ms)
{
    g_timeoutMs = ms > 0 ? ms : 100000;
}

int HttpWaitDepth()
{
    return t_waitDepth;
}

bool LastRequestUnreachable()
{
    return t_lastUnreachable;
}

BackgroundRequests::BackgroundRequests()
{
    // The counter belongs to the thread, so the object must be destroyed on the thread that made
    // it.
    ++t_background;
}

BackgroundRequests::~BackgroundRequests()
{
    --t_background;
}

bool LastRequestTimedOut()
{
    return t_lastTimedOut;
}

bool LastRefusalTold()
{
    return t_lastRefusalTold;
}

void SetWaitObserver(std::function<void(bool Waiting)> Observer)
{
    g_waitObserver = std::move(Observer);
}

int AbandonWaitingRequests()
{
    // Reaches this thread's waits only. quit() merely marks each loop, so the list does not change
    // during the walk; the requests then return one after the other, innermost first.
    for (PendingWait *p : std::as_const(t_pending)) {
        p->Abandoned = true;
        p->Loop->quit();
    }
    return int(t_pending.size());
}

void SetWorkStarted(qint64 Tick)
{
    g_workStarted = Tick;
}

qint64 WorkStarted()
{
    return g_workStarted;
}

QByteArray RequestGbk(const QString &Text)
{
    // Each call overwrites the note, so the text encoded last before a request decides whether
    // that request goes.
    t_unheldRequest = Gbk::unheldChars(Text);
    return Gbk::encode(Text);
}

QByteArray RequestGbk(const TQORNode &Node)
{
    // the node's escapes carry any character; the server keeps what they say in GBK columns
    const QByteArray bytes = RequestGbk(Node.Text);
    // Replaces the note from the call above, which saw the escaped text and would miss characters
    // hidden in the escapes.
    t_unheldRequest = Gbk::unheldChars(DecodeNodeValue(Node.Text));
    return bytes;
}

void SetUnheldTextObserver(std::function<void(const QString &Unheld)> Observer)
{
    g_unheldObserver = std::move(Observer);
}

void SetUnreachableObserver(std::function<void()> Observer)
{
    g_unreachableObserver = std::move(Observer);
}

bool UnreachableUntold()
{
    return t_unreachableTold != t_unreachableCount;
}

void MarkUnreachableTold()
{
    // Catches up with the count in one step, so several failures are settled by a single message.
    t_unreachableTold = t_unreachableCount;
}

QString SubmitErrorText()
{
    // The text returned tells of the lost server, so the observer need not report the same failure
    // again.
    if (t_lastUnreachable)
        MarkUnreachableTold();
    if (t_lastUnreachable)
        return QStringLiteral("无法连接Quelbo服务器，数据未提交！请稍候再试。");
    // the server may have taken the data before it stopped answering: the clerk looks before saving again
    if (t_lastTimedOut)
        return QStringLiteral("Quelbo服务器没有应答，数据可能未提交！请稍候再试。");
    // Reached when a server answered with an error or the text was refused here, neither of which
    // sets the two flags above.
    return QStringLiteral("数据提交错误！");
}

QNetworkCookieJar *WebCookieJar()
{
    // The jar is a static object: the caller must not delete it or give it to a manager, which
    // would take ownership.
    return &cookieJar();
}

void ClearWebCookies()
{
    cookieJar().clearAll();
}

void SetShopProxy(THttpClient &client, bool Clear)
{
    if (client.Connected())
        client.Disconnect();
    // Only a plain IPv4 address is used as a proxy; with a host name or an empty value the request
    // goes directly to ShopBaseUrl.
    if (Clear || !isDottedIPv4(ShopServerIP)) {
        client.ProxyServer.clear();
        client.ProxyPort = 0;
        return;
    }
    client.ProxyServer = ShopServerIP;
    if (ShopServerPort == 0)
        ShopServerPort = 80;
    client.ProxyPort = ShopServerPort;
    client.Accept = ShopAccessToken.toUtf8();
}

// ---- Queries ----

bool QueryToDocument(TMyXML &Doc, int LX, const QString &SQL, bool UseCentral)
{
    // Emptied first, so a failed request cannot leave rows of an earlier query behind.
    Doc.Clear();
    const TCrcDec dec = postSealed(QStringLiteral("SQLForm.aspx?LX=%1").arg(LX), sqlNodeBody(SQL), UseCentral);
    if (dec.Flag != 0)
        return false;
    return Doc.LoadXmlGbk(dec.Text);
}

bool PostNameValues(TMyXML &Doc, const QString &SQL, const QString &NameValues, const QString &LXWord)
{
    Doc.Reset();
    Doc.AddRecord(QStringLiteral("REC"));
    if (!SQL.isEmpty())
        Doc.SetField(QStringLiteral("SQL"), SQL);
    // Pairs are separated by character 7, which leaves line breaks and commas free for the values.
    for (const QString &line : NameValues.split(QChar(7), Qt::SkipEmptyParts)) {
        // The first "=" splits the pair, so "B=x=y" sets B to "x=y"; a pair with no "=" or no name
        // is skipped.
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq <= 0)
            continue;
        Doc.SetField(line.left(eq), line.mid(eq + 1));
    }
    const TCrcDec dec =
        postSealed(QStringLiteral("SQLForm.aspx?LX=%1").arg(urlArg(LXWord)), sealed(RequestGbk(Doc.GetXml())), true);
    if (dec.Flag != 0)
        return false;
    return Doc.LoadXmlGbk(dec.Text);
}

std::unique_ptr<TMyXML> QueryToXml(const QString &SQL, bool UseCentral)
{
    return xmlRequest(QStringLiteral("SQLForm.aspx?LX=1"), sqlNodeBody(SQL), UseCentral);
}

std::unique_ptr<TMyXML> QueryPaged(const QString &SQL, const QString &SumFDS, int PageHM, int PageLen)
{
    TQORNode n;
    n.AddValue(QStringLiteral("SQL"), SQL);
    n.AddInt(QStringLiteral("PageHM"), PageHM);
    n.AddInt(QStringLiteral("PageLen"), PageLen);
    n.AddValue(QStringLiteral("SumFDS"), SumFDS);
    return xmlRequest(QStringLiteral("SQLForm.aspx?LX=71"), sealed(RequestGbk(n)), false);
}

std::unique_ptr<TQORNode> QueryToNode(const QString &SQL)
{
    return nodeRequest(QStringLiteral("SQLForm.aspx?LX=73"), SQL);
}

std::unique_ptr<TQORNode> QueryFirstRowNode(const QString &SQL)
{
    return nodeRequest(QStringLiteral("SQLForm.aspx?LX=8"), SQL);
}

QString QueryValueDef(const QString &SQL, const QString &Default)
{
    const auto n = QueryFirstRowNode(SQL);
    // Default stands for a failed request only; an answered one gives its first value even when
    // the query found no rows.
    return n->Error ? Default : n->GetValueAt(0);
}

QString GetRecList(const QString &SQL, bool UseCentral, bool *Answered)
{
    const QString path =
        UseCentral ? QStringLiteral("SQLForm.aspx?LX=GetAnyRecList") : QStringLiteral("SQLForm.aspx?LX=77");
    bool replied = false;
    const TCrcDec dec = postSealed(path, sealed(RequestGbk(SQL)), UseCentral, &replied);
    // Lets the caller tell an empty list from a failed request, since both return an empty string.
    if (Answered)
        *Answered = dec.Flag == 0;
    if (dec.Flag == 0)
        return Gbk::decode(dec.Text);
    // A reply came but its seal did not match, so the session is checked and renewed if need be.
    // This call still returns empty; only a later one profits.
    if (replied && !UseCentral)
        CheckWebSession();
    return {};
}

// ---- Statements ----

bool RunSqlNoReturn(const QString &SQL)
{
    TQORNode n;
    n.AddValue(QStringLiteral("SQL"), SQL);
    n.AddValue(QStringLiteral("IsReturn"), QStringLiteral("NO"));
    return postSealed(QStringLiteral("SQLForm.aspx?LX=3"), sealed(RequestGbk(n)), false).Flag == 0;
}

void RunSqlReturn(const QString &SQL, TCrcDec &Result)
{
    if (SQL.contains(QLatin1String("@@identity")))
        throw GatewayError(QStringLiteral("SQL 中不要包含 SELECT @@identity"));
    // Set to failure first, so a success left in Result by an earlier call cannot be taken for
    // this one's.
    Result.Flag = 1;
    Result.Text.clear();
    TQORNode n;
    n.AddValue(QStringLiteral("SQL"), SQL);
    n.AddValue(QStringLiteral("IsReturn"), QStringLiteral("YES"));
    fillResult(postSealed(QStringLiteral("SQLForm.aspx?LX=3"), sealed(RequestGbk(n)), false), Result);
}

void ExecDdl(const QString &SQL, TCrcDec &Result)
{
    Result.Flag = 1;
    Result.Text.clear();
    fillResult(postSealed(QStringLiteral("SQLForm.aspx?LX=105"), sealed(RequestGbk(SQL)), false), Result);
}

void UploadSqlScript(const QString &Title, const QString &ResourceName, const QString &ResourceType, TCrcDec &Result)
{
    Result.Flag = 1;
    Result.Text.clear();
    // The script is a Qt resource at ":/type/name"; if it cannot be opened, Result keeps the
    // failure set above.
    QFile f(QStringLiteral(":/%1/%2").arg(ResourceType, ResourceName));
    if (!f.open(QIODevice::ReadOnly))
        return;
    QString text = QString::fromUtf8(f.readAll());
    // Every line ending is brought to LF before splitting and sent as CRLF: "a", CRLF, "b", CR
    // goes out as "a" CRLF "b" CRLF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A closing line break yields one empty last item; dropping it avoids an extra blank line at
    // the end.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString body;
    for (const QString &l : lines)
        body += l + QStringLiteral("\r\n");
    fillResult(
        postSealed(QStringLiteral("SQLForm.aspx?LX=106&SJBT=%1").arg(urlArg(Title)), sealed(RequestGbk(body)), false),
        Result);
}

bool ColumnMissing(const QString &Table, const QString &Column)
{
    const QString sql = QStringLiteral("IF EXISTS(SELECT * FROM syscolumns WHERE id=object_id('%1') and name='%2') "
                                       "SELECT 1 ELSE SELECT 0")
                            .arg(Sql::esc(Table), Sql::esc(Column));
    // A failed query gives "Err" and so false: a lost server is never read as a missing column.
    return QueryValueDef(sql, QStringLiteral("Err")) == QLatin1String("0");
}

// ---- Document posts ----

void PostDocument(int FX, const QString &Packet, const QString &PGUID, int LX, QString &Reply)
{
    // refused here in the server's words: the server would refuse it the same way
    const QByteArray body = sealed(RequestGbk(Packet));
    const bool large = DocLimits::capped(LX) && body.size() > DocLimits::kMaxPacketBytes;
    // The size is tested first, so an oversized packet is not parsed. A packet that cannot be
    // counted gives -1, passes this test and is left to the server to judge.
    if (large || (DocLimits::capped(LX) && DocPacketXml::lines(Packet) > DocLimits::kMaxLines)) {
        const QString text = large ? DocLimits::tooLargeText() : DocLimits::tooManyLinesText();
        t_unheldRequest.clear(); // nothing goes
        // Built like a server reply, checksum before text, so the caller can check and show it the
        // same way.
        Reply = WebCrcHexUtf8(text) + text;
        return;
    }
    const THttpResult r =
        shopPost(QStringLiteral("SQLForm.aspx?LX=%1&FX=%2&PGUID=%3").arg(LX).arg(FX).arg(urlArg(PGUID)), body);
    // An empty Reply means that no successful answer came; SubmitErrorText then words the reason.
    Reply = r.Ok ? QString::fromUtf8(r.Body) : QString();
}

void PostCashDocument(int FX, const QString &Packet, const QString &PGUID, QString &Reply)
{
    PostDocument(FX, Packet, PGUID, 78, Reply);
}

void PostCardDocument(int FX, const QString &Packet, const QString &PGUID, QString &Reply)
{
    PostDocument(FX, Packet, PGUID, 85, Reply);
}

void PostStockTakeNew(int FX, const QString &Packet, const QString &PGUID, QString &Reply)
{
    PostDocument(FX, Packet, PGUID, 76, Reply);
}

void PostStockTakeDraft(int FX, const QString &Packet, const QString &PGUID, QString &Reply)
{
    PostDocument(FX, Packet, PGUID, 75, Reply);
}

void SaveTableRows(const QString &FX, const QString &Rows, const QString &Table, const QString &Key, QString &Reply)
{
    const THttpResult r =
        shopPost(QStringLiteral("SQLForm.aspx?LX=74&FX=%1&PGUID=%2&KEY=%3").arg(urlArg(FX), urlArg(Table), urlArg(Key)),
                 sealed(RequestGbk(Rows)));
    Reply = r.Ok ? QString::fromUtf8(r.Body) : QString();
}

bool PostStockRows(const QString &Text)
{
    return postSealed(QStringLiteral("SQLForm.aspx?LX=72"), sealed(RequestGbk(Text)), false).Flag == 0;
}

// ---- Blobs ----

bool GetBlob(int ID, TByte &Bytes)
{
    const THttpResult r = shopGet(QStringLiteral("SQLForm.aspx?LX=4&ID=%1").arg(ID));
    if (!r.Ok) {
        // One zero byte reads as level 0, so RightsBlobGrants refuses even if the caller ignores
        // the false result.
        Bytes = TByte(1, '\0');
        return false;
    }
    Bytes = r.Body;
    return true;
}

bool PutBlob(int ID, const TByte &Bytes)
{
    // The bytes go out as they are, with neither GBK encoding nor checksum, and only the exact
    // answer "1" counts as stored.
    const THttpResult r = shopPost(QStringLiteral("SQLForm.aspx?LX=6&ID=%1").arg(ID), Bytes);
    return r.Ok && r.Body == "1";
}

// ---- Central service ----

void SendSms(qint64 QbID, qint64 UserID, qint64 HMCount, const QString &DHHM, const QString &SMS, const QString &FSQM,
             qint64 DSDT, TCrcDec &Result)
{
    Result.Flag = 1;
    Result.Text.clear();
    TQORNode n;
    n.AddInt(QStringLiteral("QbID"), QbID);
    n.AddInt(QStringLiteral("UserID"), UserID);
    n.AddInt(QStringLiteral("HMCount"), HMCount);
    n.AddValue(QStringLiteral("DHHM"), DHHM);
    n.AddValue(QStringLiteral("SMS"), SMS);
    n.AddValue(QStringLiteral("FSQM"), FSQM);
    n.AddInt(QStringLiteral("DSDT"), DSDT);
    n.AddValue(QStringLiteral("LogUserMM"), LoginPassword);
    // The digest runs over password, salt text and decimal UserID in this order, so a digest made
    // for one user does not fit another.
    n.AddValue(QStringLiteral("MM"), MD5HexUtf8(LoginPassword + SmsSaltText() + QString::number(UserID)));
    fillResult(postSealed(QStringLiteral("SQLForm.aspx?LX=SendSMS"), sealed(RequestGbk(n)), true), Result);
}

void GetSetServerVersion(const QString &PubCPBS, const QString &MyVer, const QString &CZLX, TCrcDec &Result)
{
    Result.Flag = 1;
    Result.Text.clear();
    const QString jmmm = MD5HexUtf8(PubCPBS + VersionSaltText() + MyVer);
    const THttpResult r =
        centralGet(QStringLiteral("SQLForm.aspx?LX=GetSetCPBSVer&PubCPBS=%1&MyVer=%2&JMMM=%3&CZLX=%4")
                       .arg(HttpFormEncode(PubCPBS), HttpFormEncode(MyVer), jmmm, HttpFormEncode(CZLX)));
    if (!r.Ok)
        return;
    // A reply with a wrong seal is dropped here, and Result keeps the failure set at the start.
    const TCrcDec dec = checkUtf8Reply(r.Body);
    if (dec.Flag == 0) {
        Result.Flag = 0;
        Result.Text = dec.Text;
    }
}

bool SessionExpiredReply(const THttpResult &Reply)
{
    // The notice comes without a seal under a successful status, so it is recognised by comparing
    // the whole body.
    return Reply.Ok && Reply.Body == QStringLiteral("已经过期").toUtf8();
}

THttpResult CentralSessionPost(const QString &Path, const QByteArray &Body, int TimeoutMs)
{
    return centralRequest(QByteArrayLiteral("POST"), Path, Body, true, TimeoutMs);
}

bool WebLogin()
{
    TMyXML x;
    x.AddRecord(QStringLiteral("REC"));
    x.SetField(QStringLiteral("UserName"), LoginAccount);
    x.SetField(QStringLiteral("Password"), LoginPassword);
    // Sent without centralRequest, which would answer an expired session by calling this function
    // again.
    const THttpResult r = centralRequestOnce(QByteArrayLiteral("POST"), QStringLiteral("ClentForm.aspx?LX=UserCheck"),
                                             sealed(RequestGbk(x.GetXml())), true, 0);
    TCrcDec dec;
    if (r.Ok)
        CheckCrcPrefix(r.Body, dec);
    // A missing reply, a wrong seal and a refused login all leave the session unverified.
    WebNotVerified = dec.Flag != 0;
    WriteLog(WebNotVerified ? QStringLiteral("WEB验证失败") : QStringLiteral("WEB验证成功"));
    return !WebNotVerified;
}

void CheckWebSession()
{
    const THttpResult r =
        centralRequestOnce(QByteArrayLiteral("GET"), QStringLiteral("ClentForm.aspx?LX=Authenticated"), {}, true, 0);
    // With no answer nothing is known about the session, so neither the log nor WebNotVerified
    // changes.
    if (!r.Ok)
        return;
    // Any answer other than this text counts as expired and leads to a new login.
    if (QString::fromUtf8(r.Body) == QStringLiteral("没有过期")) {
        WriteLog(QStringLiteral("检测到:没有过期"));
        return;
    }
    WriteLog(QStringLiteral("检测到:已经过期"));
    WebLogin();
}

// ---- Small helpers ----

bool GoodsHasAttr(int GoodsID, int Bit)
{
    // Masking with 0 gives 0 for any goods, so the query is spared.
    if (Bit == 0)
        return false;
    const auto n = QueryFirstRowNode(
        QStringLiteral("SELECT A=SRXLH&%1 FROM ML_ZCA WHERE ID=%2").arg(Sql::num(Bit), Sql::num(GoodsID)));
    bool ok = false;
    // An SRXLH of 6 with Bit 4 gives 4 and true, with Bit 1 it gives 0 and false. An empty or
    // failed answer does not convert and also gives false.
    const qint64 v = n->GetValue(QStringLiteral("A")).trimmed().toLongLong(&ok);
    return ok && v != 0;
}

void SplitAppend(QStringList &List, const QString &Text, const QString &Separator)
{
    // Splitting at an empty separator would cut the text into single characters, so it is added
    // whole instead.
    if (Separator.isEmpty()) {
        if (!Text.isEmpty())
            List << Text;
        return;
    }
    // Empty parts are dropped, so "a,,b" adds two entries; what List already holds stays.
    for (const QString &part : Text.split(Separator, Qt::SkipEmptyParts))
        List << part;
}

bool IsDottedIPv4(const QString &s)
{
    return isDottedIPv4(s);
}

QString HttpFormEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    // Works on the UTF-8 bytes: "A b&中" becomes "A+b%26%E4%B8%AD".
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // Unsigned, since a negative char would give an index outside the hex digits.
        const auto c = static_cast<unsigned char>(ch);
        // strchr also finds the terminating zero, so a zero byte is kept out of that test and
        // written as "%00".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            (c != 0 && std::strchr("*@._-$!'()", c) != nullptr)) {
            out += QLatin1Char(char(c));
        } else if (c == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 15]);
        }
    }
    return out;
}
