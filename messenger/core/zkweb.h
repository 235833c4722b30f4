#pragma once
// The messenger's requests to the web gateway (ClentForm.aspx, a few on SQLForm.aspx), on the
// foundation's one HTTP client and cookie jar. Nothing raises to the caller: a failure gives
// False, an empty text, a TCrcDec with Flag 1, an object with Error set, or "-1". A reply with a
// bad seal runs one session check (a new web login when the session expired); the request is not
// repeated. Calls wait in a local event loop with a time-out, so the window keeps painting.
#include "myxml.h"
#include "pubfununit.h"
#include "qornode.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <functional>
#include <memory>

namespace ZkWeb {
// The read time-out of the requests that name one.
constexpr int LongTimeoutMs = 100000;
// Name=value lines separated by the BEL character; empty pieces dropped, cut at the first "=".
QList<QPair<QString, QString>> SplitParams(const QString &params);
// The service's own words when a reply is its refusal ("错误:" and the reason); empty for any
// other reply, such as none at all after a network failure.
QString RefusalText(const QString &Reply);
// A refusal of the request itself, which asking again cannot change: its words with a status of
// success or a client error. A server's own failure (5xx: busy, out of room) is none.
bool IsRefusal(int Status, const QString &Reply);

// While one lives on a worker thread, that thread's requests here are abandoned once Cancelled
// turns true, and a bad seal runs no session check there (the session is the user-interface
// thread's; its own next request checks it).
class TWorkerRequests
{
public:
    explicit TWorkerRequests(std::function<bool()> Cancelled);
    ~TWorkerRequests();
    TWorkerRequests(const TWorkerRequests &) = delete;
    TWorkerRequests &operator=(const TWorkerRequests &) = delete;
};
} // namespace ZkWeb

bool SeleSQLToDoc(TMyXML &Doc, const QString &SQL);
bool WebCallToDoc(TMyXML &Doc, const QString &SQL, const QString &Params, const QString &LXWord);
bool FastFindToDoc(TMyXML &Doc, const QString &TN, const QString &FDS, const QString &Wheres, const QString &OrderBy);
std::unique_ptr<TMyXML> WebQueryToXml(const QString &SQL, bool ViaClentForm);
void WebCallText(const QString &SQL, const QString &Params, const QString &LXWord, TCrcDec &Dec);
void WebGetFieldValue(const QString &SQL, bool ViaClentForm, TCrcDec &Dec);
QString QueryValue(const QString &SQL);
QString GetFieldOf(int Kind, const QString &FieldName, qint64 ID);
bool WebRunSql(const QString &SQL, bool ViaClentForm);
// Refusal (when given): the service's words when it refused the statement, else empty.
bool RunSqlInt(const QString &SQL, qint64 &Value, QString *Refusal = nullptr);
void WebRunSqlReturn(const QString &SQL, TCrcDec &Dec);
void WebCallParams(const QString &Params, const QString &LXWord, TCrcDec &Dec);
// TMyXML.Post: the document's own XML under a word. Answered (when given): the service's reply was
// read whole, a refusal or its own failure included; false when none came (no connection, a
// connection closed or timed out before the reply, a gateway or busy status): the post may have
// been stored or not.
void PostMyXml(const TMyXML &Doc, const QString &LXWord, TCrcDec &Dec, bool *Answered = nullptr);
bool WebCallToStream(QByteArray &Stream, const QString &Params, const QString &LXWord);
QString WebGetFieldList(const QString &Text);
std::unique_ptr<TQORNode> WebGetRecToNode(const QString &SQL);
QString GetOnLineStates(qint64 ID, int HYORQUN);
void WebGetText(const QString &Query, TCrcDec &Dec);

// The worker thread of the main window's list and head loads: one request per Start, the answer
// delivered on the user-interface thread by the signals (queued).
class TMyXMLThred : public QThread
{
    Q_OBJECT
public:
    explicit TMyXMLThred(QObject *parent = nullptr);
    ~TMyXMLThred() override;

    // Mode 1, 2, 4: WebCallToDoc; mode 3: WebCallToStream with GG 60 and GR G (Flag 0) or Q.
    void Start(quint8 Flag, int Mode, const QString &SQL, const QString &Params, const QString &LXWord);

signals:
    void DocDone(const QString &xml, int mode, int flag, bool ok);
    void PicDone(const QByteArray &stream, bool ok);

protected:
    void run() override;

private:
    QMutex m_lock;
    QWaitCondition m_wake;
    bool m_pending = false;
    bool m_stop = false;
    quint8 m_flag = 0;
    int m_mode = 0;
    QString m_sql, m_params, m_word;
};
