/*
 * Builds the gateway requests, sends each over a fresh THttpClient and turns the reply into a
 * document, a node, a TCrcDec or plain text. Most calls go through postSealed, which puts the CRC
 * prefix before the body and checks the prefix of the reply. FastFindToDoc, WebCallToStream and
 * WebGetText use request directly, because one side of their exchange has another form. Two
 * thread-local values set by TWorkerRequests decide whether a request can be cancelled and whether
 * a bad seal may start a session check. TMyXMLThred runs two of these calls on a thread of its
 * own, fed by Start.
 */
#include "zkweb.h"

#include "gbk.h"
#include "httpcomm.h"

#include <QUuid>

namespace {
// Set on a worker thread by TWorkerRequests.
thread_local std::function<bool()> t_workerCancelled;
// Both values are per thread: a TWorkerRequests on one thread changes nothing for requests made on
// another.
thread_local bool t_onWorker = false;
} // namespace

namespace ZkWeb {
QList<QPair<QString, QString>> SplitParams(const QString &params)
{
    QStringList pieces;
    SplitAppend(pieces, params, QString(QChar(7)));
    QList<QPair<QString, QString>> out;
    // At most the first 127 pieces are taken; later ones are ignored.
    for (const QString &p : pieces.mid(0, 127)) {
        // A piece without "=" becomes a name with an empty value; "B=x=y" gives the name B and the
        // value "x=y".
        const qsizetype eq = p.indexOf(u'=');
        out << (eq < 0 ? qMakePair(p, QString()) : qMakePair(p.left(eq), p.mid(eq + 1)));
    }
    return out;
}

// The bare prefix with nothing behind it also gives an empty text, so IsRefusal does not count it
// as a refusal.
QString RefusalText(const QString &Reply)
{
    static const QString prefix = QStringLiteral("错误:");
    const QString text = Reply.trimmed();
    return text.startsWith(prefix) ? text.mid(prefix.size()).trimmed() : QString();
}

// Both conditions are needed: status 403 with "错误:x" is a refusal, status 500 with the same text
// is not.
bool IsRefusal(int Status, const QString &Reply)
{
    return Status >= 200 && Status < 500 && !RefusalText(Reply).isEmpty();
}

// Marks the calling thread, so the object must be created and destroyed on the worker itself, not
// on the thread that starts it.
TWorkerRequests::TWorkerRequests(std::function<bool()> Cancelled)
{
    t_onWorker = true;
    t_workerCancelled = std::move(Cancelled);
}

// The values are cleared, not put back to what they were, so keep one object at a time per thread:
// the end of an inner one would also end the effect of the outer one.
TWorkerRequests::~TWorkerRequests()
{
    t_onWorker = false;
    t_workerCancelled = {};
}
} // namespace ZkWeb

namespace {

// The session belongs to the user-interface thread: a read on a worker only fails on a bad seal,
// the session is checked by the next request of the window itself (a new login started from a
// worker, or at some later moment for it, could change the session under a request under way).
void checkSession()
{
    if (!t_onWorker)
        CheckWebSession();
}

// An empty {} at a call means cookies on and no time-out named. The clent flag only switches the
// cookies; the caller has to pass a page query that matches it.
struct Page {
    bool clent = true; // ClentForm.aspx with cookies, else SQLForm.aspx without
    int timeoutMs = 0;
};

THttpResult request(const QByteArray &method, const QString &pageQuery, const QByteArray &body, const Page &page,
                    const QByteArray &contentType = {})
{
    THttpClient c;
    c.UseCookies = page.clent;
    c.TimeoutMs = page.timeoutMs;
    // Empty on a thread without a TWorkerRequests, so requests there have no cancel test.
    c.ShouldCancel = t_workerCancelled;
    if (!contentType.isEmpty())
        c.ContentType = contentType;
    return c.Request(method, WebBase + pageQuery, body);
}

QString clent(const QString &word)
{
    return QStringLiteral("ClentForm.aspx?LX=") + word;
}

// A sealed POST, its reply checked; the session check runs on a bad seal when asked.
TCrcDec postSealed(const QString &pageQuery, const QByteArray &gbkBody, const Page &page, bool check,
                   bool *raised = nullptr, bool *answered = nullptr)
{
    const THttpResult r = request("POST", pageQuery, AddCrcPrefix(gbkBody), page);
    if (raised)
        *raised = !r.Ok;
    // A reply without Ok still counts as an answer from status 300 up, for example 500. The
    // statuses 502, 503 and 504 do not, since they leave open whether the service handled the
    // post.
    if (answered)
        *answered = r.Ok || (r.Status >= 300 && r.Status != 502 && r.Status != 503 && r.Status != 504);
    // Starts as a failure, and only CheckCrcPrefix can set Flag to 0. A refused request therefore
    // still reads as failed, but carries its words in Text for RunSqlInt and others to show.
    TCrcDec dec;
    if (r.Ok)
        CheckCrcPrefix(r.Body, dec);
    else if (ZkWeb::IsRefusal(r.Status, Gbk::decode(r.Body)))
        dec.Text = r.Body; // a refusal keeps its words with a status of its own
    // Only a reply that came and failed its seal is checked here. A request that failed outright
    // is reported through raised, and the caller decides.
    if (r.Ok && dec.Flag != 0 && check)
        checkSession();
    return dec;
}

// The body for SeleSQL, GetOneRecToNode and SQLForm's LX=1 is the text of a node in GBK; the other
// SQL calls send record XML.
QByteArray nodeSql(const QString &sql)
{
    TQORNode n;
    n.AddValue(QStringLiteral("SQL"), sql);
    return Gbk::encode(n.Text);
}

// Record XML: root/REC with SQL (when asked), IsReturn (when given), then the parameters.
void buildRecord(TMyXML &x, const QString *sql, const QString &isReturn, const QString &params)
{
    x.Reset();
    x.AddRecord(QStringLiteral("REC"));
    // A pointer, so that "no SQL field" differs from an empty statement: WebCallText sets the
    // field even for an empty SQL, WebCallToDoc passes nullptr and leaves it out.
    if (sql)
        x.SetField(QStringLiteral("SQL"), *sql);
    if (!isReturn.isEmpty())
        x.SetField(QStringLiteral("IsReturn"), isReturn);
    for (const auto &[name, value] : ZkWeb::SplitParams(params))
        x.SetField(name, value);
}

QByteArray recordBody(const QString *sql, const QString &isReturn, const QString &params)
{
    TMyXML x;
    buildRecord(x, sql, isReturn, params);
    return x.GetXmlGbk();
}

} // namespace

bool SeleSQLToDoc(TMyXML &Doc, const QString &SQL)
{
    // Emptied before the request, so a failed call does not leave the rows of an earlier query in
    // Doc.
    Doc.Reset();
    const TCrcDec dec = postSealed(clent(QStringLiteral("SeleSQL")), nodeSql(SQL), {}, true);
    return dec.Flag == 0 && Doc.LoadXmlGbk(dec.Text);
}

bool WebCallToDoc(TMyXML &Doc, const QString &SQL, const QString &Params, const QString &LXWord)
{
    // Doc holds the outgoing record first and the reply afterwards. After a failed seal it still
    // contains the request, so a caller must test the result before reading it.
    buildRecord(Doc, SQL.isEmpty() ? nullptr : &SQL, {}, Params);
    const TCrcDec dec = postSealed(clent(LXWord), Doc.GetXmlGbk(), {}, true);
    if (dec.Flag != 0)
        return false;
    Doc.Clear();
    return Doc.LoadXmlGbk(dec.Text);
}

bool FastFindToDoc(TMyXML &Doc, const QString &TN, const QString &FDS, const QString &Wheres, const QString &OrderBy)
{
    // A new GUID in each boundary keeps it from turning up inside a value, which would cut the
    // form at that place.
    const QByteArray boundary = "----ZkFind" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    QByteArray body;
    const QList<QPair<QByteArray, QString>> fields = {
        {"TN", TN}, {"FDS", FDS}, {"Wheres", Wheres}, {"OrderBy", OrderBy}};
    for (const auto &[name, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value.toUtf8() +
                "\r\n";
    body += "--" + boundary + "--\r\n";
    const THttpResult r =
        request("POST", clent(QStringLiteral("FastFindFrend")), body, {}, "multipart/form-data; boundary=" + boundary);
    if (!r.Ok)
        return false;
    // The form went out in UTF-8 without a seal, but the reply carries the usual prefix. Doc is
    // untouched until that prefix has proved good.
    TCrcDec dec;
    CheckCrcPrefix(r.Body, dec);
    if (dec.Flag != 0) {
        checkSession();
        return false;
    }
    return Doc.LoadXmlGbk(dec.Text);
}

std::unique_ptr<TMyXML> WebQueryToXml(const QString &SQL, bool ViaClentForm)
{
    auto x = std::make_unique<TMyXML>();
    // Marked as an error until both seal and XML have proved good. The caller gets an object in
    // either case and has to look at Error.
    x->Error = true;
    const TCrcDec dec =
        postSealed(ViaClentForm ? clent(QStringLiteral("SeleSQL")) : QStringLiteral("SQLForm.aspx?LX=1"), nodeSql(SQL),
                   Page{ViaClentForm, 0}, true);
    if (dec.Flag == 0 && x->LoadXmlGbk(dec.Text))
        x->Error = false;
    return x;
}

void WebCallText(const QString &SQL, const QString &Params, const QString &LXWord, TCrcDec &Dec)
{
    // The call waits in an event loop; meanwhile Dec already reads as failed instead of showing
    // the previous answer.
    Dec = TCrcDec{};
    Dec = postSealed(clent(LXWord), recordBody(&SQL, QStringLiteral("NO"), Params), {}, true);
}

void WebGetFieldValue(const QString &SQL, bool ViaClentForm, TCrcDec &Dec)
{
    Dec = TCrcDec{};
    Dec = postSealed(ViaClentForm ? clent(QStringLiteral("GetOneFieldValue"))
                                  : QStringLiteral("SQLForm.aspx?LX=GetOneFieldValue"),
                     recordBody(&SQL, {}, {}), Page{ViaClentForm, 0}, true);
}

QString QueryValue(const QString &SQL)
{
    TCrcDec dec;
    WebGetFieldValue(SQL, true, dec);
    // An empty text can be an empty field or a failure; a caller that must tell them apart uses
    // WebGetFieldValue and looks at Dec.Flag.
    return dec.Flag == 0 ? Gbk::decode(dec.Text) : QString();
}

QString GetFieldOf(int Kind, const QString &FieldName, qint64 ID)
{
    // The field name is the caller's constant; the id is a number.
    if (Kind == 0)
        return QueryValue(QStringLiteral("SELECT %1 FROM ZkUsers WHERE ID=%2").arg(FieldName).arg(ID));
    if (Kind == 1)
        return QueryValue(QStringLiteral("SELECT %1 FROM ZkCrowd WHERE ID=%2").arg(FieldName).arg(ID));
    // Any other Kind gives an empty text without a request.
    return {};
}

bool WebRunSql(const QString &SQL, bool ViaClentForm)
{
    bool raised = false;
    const TCrcDec dec = postSealed(ViaClentForm ? clent(QStringLiteral("RunSql")) : QStringLiteral("SQLForm.aspx?LX=0"),
                                   recordBody(&SQL, QStringLiteral("NO"), {}),
                                   Page{ViaClentForm, ViaClentForm ? ZkWeb::LongTimeoutMs : 0}, true, &raised);
    // postSealed has already checked the session if the reply had a bad seal; this covers the
    // request that failed outright, so one failure leads to one check.
    if (raised)
        checkSession();
    return dec.Flag == 0;
}

bool RunSqlInt(const QString &SQL, qint64 &Value, QString *Refusal)
{
    bool raised = false;
    const TCrcDec dec = postSealed(clent(QStringLiteral("RunSql")), recordBody(&SQL, QStringLiteral("NO"), {}),
                                   Page{true, ZkWeb::LongTimeoutMs}, true, &raised);
    const QString refusal = dec.Flag != 0 ? ZkWeb::RefusalText(Gbk::decode(dec.Text)) : QString();
    if (Refusal)
        *Refusal = refusal;
    if (raised)
        checkSession();
    bool ok = false;
    // The result tells whether a well-sealed reply came, not whether it was a number: "12" gives
    // Value 12 and "abc" gives 0, both with true.
    Value = dec.Flag == 0 ? Gbk::decode(dec.Text).trimmed().toLongLong(&ok) : 0;
    if (!ok)
        Value = 0;
    return dec.Flag == 0;
}

// Sends IsReturn as YES where WebRunSql and RunSqlInt send NO. A request that fails outright runs
// no session check here, as raised is not asked for.
void WebRunSqlReturn(const QString &SQL, TCrcDec &Dec)
{
    Dec = TCrcDec{};
    Dec = postSealed(clent(QStringLiteral("RunSql")), recordBody(&SQL, QStringLiteral("YES"), {}),
                     Page{true, ZkWeb::LongTimeoutMs}, true);
}

void WebCallParams(const QString &Params, const QString &LXWord, TCrcDec &Dec)
{
    Dec = TCrcDec{};
    Dec = postSealed(clent(LXWord), recordBody(nullptr, {}, Params), Page{true, ZkWeb::LongTimeoutMs}, true);
}

void PostMyXml(const TMyXML &Doc, const QString &LXWord, TCrcDec &Dec, bool *Answered)
{
    Dec = TCrcDec{};
    Dec = postSealed(clent(LXWord), Doc.GetXmlGbk(), Page{true, ZkWeb::LongTimeoutMs}, true, nullptr, Answered);
}

bool WebCallToStream(QByteArray &Stream, const QString &Params, const QString &LXWord)
{
    Stream.clear();
    // The request is sealed but the reply is taken as raw bytes, with no prefix check and so no
    // session check. After a failure Stream stays empty.
    const THttpResult r = request("POST", clent(LXWord), AddCrcPrefix(recordBody(nullptr, {}, Params)), {});
    if (r.Ok)
        Stream = r.Body;
    return r.Ok;
}

QString WebGetFieldList(const QString &Text)
{
    const TCrcDec dec = postSealed(clent(QStringLiteral("GetFieldList")), Gbk::encode(Text), {}, true);
    return dec.Flag == 0 ? Gbk::decode(dec.Text) : QString();
}

std::unique_ptr<TQORNode> WebGetRecToNode(const QString &SQL)
{
    auto node = std::make_unique<TQORNode>();
    node->Error = true;
    const TCrcDec dec = postSealed(clent(QStringLiteral("GetOneRecToNode")), nodeSql(SQL), {}, true);
    if (dec.Flag == 0) {
        node->SetText(Gbk::decode(dec.Text));
        node->Error = false;
    }
    return node;
}

QString GetOnLineStates(qint64 ID, int HYORQUN)
{
    TCrcDec dec;
    // The \a is character 7, the separator at which SplitParams cuts.
    WebCallText({}, QStringLiteral("ID=%1\aHYORQUN=%2").arg(ID).arg(HYORQUN), QStringLiteral("GetOnLines"), dec);
    return dec.Flag == 0 ? Gbk::decode(dec.Text) : QStringLiteral("-1");
}

void WebGetText(const QString &Query, TCrcDec &Dec)
{
    Dec = TCrcDec{};
    const THttpResult r = request("GET", clent(Query), {}, Page{true, ZkWeb::LongTimeoutMs});
    if (!r.Ok)
        return;
    CheckCrcPrefix(r.Body, Dec);
    if (Dec.Flag != 0)
        checkSession();
}

TMyXMLThred::TMyXMLThred(QObject *parent) : QThread(parent)
{
}

TMyXMLThred::~TMyXMLThred()
{
    {
        // The inner block frees m_lock before wait(), because run needs the lock to see m_stop;
        // holding it would hang here. A job not yet taken is dropped, a request under way is
        // waited for.
        QMutexLocker lock(&m_lock);
        m_stop = true;
        m_wake.wakeAll();
    }
    wait();
}

// The fields are a single slot, not a queue: a Start before the worker has taken the previous job
// replaces it, one during a request is taken afterwards.
void TMyXMLThred::Start(quint8 Flag, int Mode, const QString &SQL, const QString &Params, const QString &LXWord)
{
    QMutexLocker lock(&m_lock);
    m_flag = Flag;
    m_mode = Mode;
    m_sql = SQL;
    m_params = Params;
    m_word = LXWord;
    m_pending = true;
    // The thread starts with the first job. Its run waits for m_lock until this method returns and
    // then finds m_pending set, so no wake-up is lost.
    if (!isRunning())
        start();
    m_wake.wakeAll();
}

void TMyXMLThred::run()
{
    for (;;) {
        quint8 flag;
        int mode;
        QString sql, params, word;
        {
            QMutexLocker lock(&m_lock);
            // The condition is tested again after each wake-up, since a wait may also end without
            // a reason.
            while (!m_pending && !m_stop)
                m_wake.wait(&m_lock);
            if (m_stop)
                return;
            m_pending = false;
            // Copied under the lock, so the request below runs without it and Start need not wait
            // for the network.
            flag = m_flag;
            mode = m_mode;
            sql = m_sql;
            params = m_params;
            word = m_word;
        }
        // A mode outside 1 to 4 is taken from the slot and gives no signal.
        if (mode == 1 || mode == 2 || mode == 4) {
            TMyXML doc;
            const bool ok = WebCallToDoc(doc, sql, params, word);
            // When ok is false, the text may be the request record that WebCallToDoc left in doc,
            // so a receiver tests ok first.
            emit DocDone(doc.GetXml(), mode, flag, ok);
        } else if (mode == 3) {
            QByteArray stream;
            const QString all = params + QStringLiteral("\aGG=60\aGR=") + (flag == 0 ? u'G' : u'Q');
            const bool ok = WebCallToStream(stream, all, word);
            emit PicDone(stream, ok);
        }
    }
}
