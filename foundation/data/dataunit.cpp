/*
 * Sends SQL over HTTP to the shop server or through the central session and turns the replies into
 * values, rows, lists and success flags. The SQL requests carry a CRC prefix. QueryScalar,
 * QueryFirstRow and QueryColumnList share tryQuery, which repeats failed requests and parses into
 * the one m_doc, while ExecSql and ExecCentralSql post just once. Server settings, document
 * reversal, the work log and the partner and price look-ups build on these calls. The free
 * functions among them reach the server through the global DataForm.
 */
#include "dataunit.h"

#include "clock.h"
#include "debuglog.h"
#include "dialogs.h"
#include "gbk.h"
#include "httpcomm.h"
#include "myxml.h"
#include "programdir.h"
#include "pubfunbase.h"
#include "pubfununit.h"
#include "qornode.h"
#include "sqlquote.h"
#include "textfmt.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>

// Points to the form that was built while it was null, and is cleared by that form's destructor.
// The free functions here test it before use.
TDataForm *DataForm = nullptr;
QStringList MemberLevelNames;
QStringList MemberLevelModes;
// One digit for each option, option N at position N-1; GetPrintOption and SetPrintOption do the
// counting.
QString PrintOptions = QStringLiteral("0");
QString ReceiptCopiesText = QStringLiteral("(白存根|红收款|黄客户)");
double PointsRate = 1.0;
// Integer date yyyymmdd; 0 means not read yet.
int FirstBizDateCache = 0;
std::function<QWidget *(const QString &caption)> OpenPageEvent;

namespace {

const QString ProfileSection = QStringLiteral("30000002");

// The SQL travels as a single named value. The CRC prefix goes on last, over the converted bytes
// that are really sent.
QByteArray nodeSqlBody(const QString &sql)
{
    TQORNode node;
    node.AddValue(QStringLiteral("SQL"), sql);
    return AddCrcPrefix(RequestGbk(node));
}

QString messageCaption()
{
    return QStringLiteral("消息");
}

} // namespace

// Gives a changeable reference to one static object. New defaults must be set before a TDataForm
// is built, because its constructor runs the migration that reads them.
TServerProfileDefaults &ServerProfileDefaults()
{
    static TServerProfileDefaults d{QString(), QStringLiteral("http://127.0.0.1/"), QStringLiteral("127.0.0.1")};
    return d;
}

int TXmlRow::FieldIndex(const QString &name) const
{
    for (int i = 0; i < Names.size(); ++i)
        if (Names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Creation and settings

TDataForm::TDataForm(QObject *parent) : QObject(parent), m_doc(std::make_unique<TMyXML>())
{
    ExeFolder = QDir::toNativeSeparators(ProgramDir::root());
    if (!ExeFolder.endsWith(QDir::separator()))
        ExeFolder += QDir::separator();
    IniFile = std::make_unique<TIniFile>(ProgramDir::path(QStringLiteral("TobrinIni.ini")));
    // It keeps the saved login and the mail and service credentials.
    IniFile->SetPrivate(true);
    // Can write to the ini file, so it comes after the switch to private mode.
    MigrateServerProfile();
    LoadSharedSecrets(*IniFile);
    // The setting counts megabytes, with the present limit as its default. Widening to 64 bits
    // before the multiplication keeps 2048 MB and above from overflowing an int.
    SetHttpMaxReplyBytes(qint64(IniFile->ReadInteger(QStringLiteral("Setup"), QStringLiteral("HttpMaxReplyMB"),
                                                     int(HttpMaxReplyBytes() / (1024 * 1024)))) *
                         1024 * 1024);
    CashPayment = IniFile->ReadBool(QStringLiteral("本地"), QStringLiteral("现金付款"), false);
    WorkDate = Clock::now().date();
    InputMethodName = IniFile->ReadString(QStringLiteral("本地"), QStringLiteral("输入法"), QString());
    KeyboardLayout = IniFile->ReadInteger(QStringLiteral("本地"), QStringLiteral("键盘布局"), 134481924);
    for (int i = 1; i <= 200; ++i)
        IdDataSet << i;
    if (!DataForm)
        DataForm = this;
}

TDataForm::~TDataForm()
{
    if (DataForm == this)
        DataForm = nullptr;
}

void TDataForm::MigrateServerProfile()
{
    // The section itself marks the migration as done, so its keys are filled in once and later
    // edits stay.
    if (IniFile->SectionExists(ProfileSection))
        return;
    const TServerProfileDefaults &d = ServerProfileDefaults();
    IniFile->WriteString(ProfileSection, QStringLiteral("Vardo密码"), d.PasswordText);
    IniFile->WriteString(ProfileSection, QStringLiteral("用户号"), QStringLiteral("1"));
    IniFile->WriteString(ProfileSection, QStringLiteral("QuelboUrl"), d.Url);
    IniFile->WriteString(ProfileSection, QStringLiteral("QuelboIP"), d.Ip);
    IniFile->WriteString(ProfileSection, QStringLiteral("QuelboPot"), QStringLiteral("80"));
    IniFile->WriteString(ProfileSection, QStringLiteral("Quelbo说明"), QStringLiteral("Tesmo电脑新版"));
    const QString net = QStringLiteral("网络");
    // The old keys are removed, not copied: the new section has been filled from the defaults
    // above.
    for (const char *key : {"Vardo密码", "用户号", "QuelboUrl", "QuelboIP", "QuelboPot"})
        IniFile->DeleteKey(net, QString::fromUtf8(key));
    // The list is rewritten to name this one section. QSaveFile replaces the old file only at
    // commit, so a write that breaks off leaves it whole.
    QSaveFile list(ProgramDir::path(QStringLiteral("UserList.bin")));
    if (list.open(QIODevice::WriteOnly)) {
        list.write(Gbk::encode(ProfileSection + QStringLiteral("\r\n")));
        list.commit();
    }
}

// ---------------------------------------------------------------------------------------------
// Requests

bool TDataForm::PostSqlRequest(TMyXML &Doc, const QString &SQL, bool OnShop, int LX)
{
    // Cleared before the post, so a failed request cannot leave the previous answer in Doc.
    Doc.Clear();
    THttpClient client;
    const QByteArray body = nodeSqlBody(SQL);
    const QString page = QStringLiteral("SQLForm.aspx?LX=%1").arg(LX);
    THttpResult reply;
    if (OnShop) {
        SetShopProxy(client, false);
        reply = client.Post(ShopBaseUrl + page, body);
        SetShopProxy(client, true);
    } else {
        reply = CentralSessionPost(page, body);
    }
    if (!reply.Ok)
        return false;
    TCrcDec dec;
    CheckCrcPrefix(reply.Body, dec);
    if (dec.Flag == 0)
        Doc.LoadXmlGbk(dec.Text);
    else if (!OnShop)
        DebugLog(QStringLiteral("XmlLoadDat错误:") + Gbk::decode(reply.Body));
    // True says only that the post went through. A reply that fails the prefix check also ends
    // here, with nothing loaded into Doc.
    return true;
}

// Makes up to QueryTries attempts with a pause between them, and calls onDoc once, on the first
// that succeeds. onDoc must copy what it needs, because m_doc is cleared right after it, and must
// not start another query, which would refill the same m_doc. With markFailures off,
// LastQueryFailed keeps its earlier value.
template <class OnDoc> bool TDataForm::tryQuery(const QString &SQL, bool OnShop, int LX, OnDoc onDoc, bool markFailures)
{
    for (int attempt = 1; attempt <= QueryTries; ++attempt) {
        const bool ok = PostSqlRequest(*m_doc, SQL, OnShop, LX);
        if (markFailures)
            LastQueryFailed = !ok;
        if (ok) {
            onDoc(*m_doc);
            m_doc->Clear();
            return true;
        }
        // a server that refuses the connection is not there, one that let the time-out pass does not
        // answer: asking again only keeps the clerk waiting
        if (LastRequestUnreachable() || LastRequestTimedOut())
            break;
        if (attempt < QueryTries)
            Clock::sleepMs(RetryDelayMs);
    }
    return false;
}

// Reads the first field of the first record. An empty result can mean no row, an empty field or a
// failed request; LastQueryFailed singles out the last, and of the query methods here this one
// alone updates it.
QString TDataForm::QueryScalar(const QString &SQL, bool OnShop)
{
    QString value;
    tryQuery(
        SQL, OnShop, 2, [&](TMyXML &doc) { value = doc.GetByIndex(0, 0, QString()); }, true);
    return value;
}

// A failed request and an answer without records both give a row with empty lists, in which
// FieldIndex finds nothing.
TXmlRow TDataForm::QueryFirstRow(const QString &SQL)
{
    TXmlRow row;
    tryQuery(
        SQL, true, 1,
        [&](TMyXML &doc) {
            if (doc.RecordCount() == 0)
                return;
            for (pugi::xml_node f = doc.Records().front().first_child(); f; f = f.next_sibling()) {
                // Skips text and comment nodes between the fields.
                if (f.type() != pugi::node_element)
                    continue;
                // The three lists grow together, so the index from FieldIndex fits them all.
                row.Names << QString::fromUtf8(f.name());
                row.Values << TMyXML::NodeText(f);
                row.Nulls << !TMyXML::NodeHasValue(f);
            }
        },
        false);
    return row;
}

void TDataForm::QueryColumnList(const QString &SQL, QStringList &List)
{
    tryQuery(
        SQL, true, 1,
        [&](TMyXML &doc) {
            // Runs only when a request has succeeded, so after a failure the caller keeps the list
            // it had.
            List.clear();
            for (int i = 0; i < doc.RecordCount(); ++i)
                List << doc.GetByIndex(i, 0, QString());
        },
        false);
}

// Refused: the server's own words when it answered with them ("错误:…", "失败:…"), else empty.
// A batch may carry a supervisor's grant of a reversal beside its text.
static bool execShopSql(const QString &SQL, int TimeoutMs, QString *Refused = nullptr, const QString &Grant = {})
{
    THttpClient client;
    client.TimeoutMs = TimeoutMs;
    SetShopProxy(client, false);
    QString path = QStringLiteral("SQLForm.aspx?LX=30");
    // Percent-encoded, so that a "+" or "&" in the grant is not read as part of the query string.
    if (!Grant.isEmpty())
        path += QStringLiteral("&HCSQ=") + QString::fromLatin1(QUrl::toPercentEncoding(Grant));
    // Posted once only: a time-out does not show whether the server ran the batch, and a second
    // post could apply it twice.
    const THttpResult reply = client.Post(ShopBaseUrl + path, AddCrcPrefix(RequestGbk(SQL)));
    if (!reply.Ok) {
        const QString words = Gbk::decode(reply.Body);
        // Both the status and one of the two openings are required, so some other error page is
        // not passed on as the shop server's words.
        if (Refused && reply.Status >= 400
            && (words.startsWith(QStringLiteral("错误:")) || words.startsWith(QStringLiteral("失败:"))))
            *Refused = words;
        return false;
    }
    TCrcDec dec;
    CheckCrcPrefix(reply.Body, dec);
    return dec.Flag == 0;
}

bool TDataForm::ExecSql(const QString &SQL)
{
    return execShopSql(SQL, ExecTimeoutMs);
}

// Unlike ExecSql, this wraps the statement in an XML record with one SQL field. True needs both a
// successful post and a reply that passes the prefix check.
bool TDataForm::ExecCentralSql(const QString &SQL)
{
    TMyXML doc;
    doc.AddRecord(QStringLiteral("REC"));
    doc.SetField(QStringLiteral("SQL"), SQL);
    const THttpResult reply =
        CentralSessionPost(QStringLiteral("SQLForm.aspx?LX=0"), AddCrcPrefix(RequestGbk(doc.GetXml())), ExecTimeoutMs);
    if (!reply.Ok)
        return false;
    TCrcDec dec;
    CheckCrcPrefix(reply.Body, dec);
    return dec.Flag == 0;
}

// Text is set on every path: the answer on success, a fixed notice when the request fails, and the
// decoded reply when the prefix check fails. Only the return value tells them apart.
bool TDataForm::CentralGet(const QString &Query, QString &Text)
{
    THttpClient client;
    client.TimeoutMs = ExecTimeoutMs;
    const THttpResult reply = client.Get(WebBase + QStringLiteral("SQLForm.aspx?") + Query);
    if (!reply.Ok) {
        Text = QStringLiteral("通讯错误");
        return false;
    }
    TCrcDec dec;
    // The prefix is checked over GBK bytes, so the UTF-8 reply is converted first.
    CheckCrcPrefix(Gbk::encode(QString::fromUtf8(reply.Body)), dec);
    if (dec.Flag == 0) {
        Text = Gbk::decode(dec.Text);
        return true;
    }
    Text = Gbk::decode(reply.Body);
    return false;
}

void TDataForm::ShopGet(const QString &Query, QString &Text)
{
    // Set beforehand, so the notice stays when the request fails. No prefix is checked here; the
    // reply is handed over whole.
    Text = QStringLiteral("通讯错误");
    THttpClient client;
    SetShopProxy(client, false);
    const THttpResult reply = client.Get(ShopBaseUrl + QStringLiteral("SQLForm.aspx?") + Query);
    if (reply.Ok)
        Text = Gbk::decode(reply.Body);
}

void TDataForm::PingShopServer()
{
    THttpClient client;
    SetShopProxy(client, false);
    // The result is dropped, so this call tells its caller nothing about the outcome.
    client.Get(ShopBaseUrl);
}

// ---------------------------------------------------------------------------------------------
// Server values

QString TDataForm::ReadSysIni(const QString &Name, const QString &Default)
{
    const QString v =
        QueryScalar(QStringLiteral("SELECT QZ FROM SysIni WHERE MC='") + Sql::esc(Name) + QStringLiteral("'"));
    // The default also stands in for a failed query and for a value stored as empty text.
    return v.isEmpty() ? Default : v;
}

// Updates or inserts in one batch, so no separate query is needed to see whether the name exists.
// Both texts go to one arg() call, which fills the places in a single pass; with chained calls a
// "%2" inside the name would be replaced as well.
bool TDataForm::WriteSysIni(const QString &Name, const QString &Value)
{
    return ExecSql(QStringLiteral("IF EXISTS(SELECT * FROM SysIni WHERE MC='%1') UPDATE SysIni SET QZ='%2' WHERE "
                                  "MC='%1' ELSE INSERT SysIni(MC,QZ) VALUES('%1','%2')")
                       .arg(Sql::esc(Name), Sql::esc(Value)));
}

void TDataForm::LoadMemberLevels(bool Force)
{
    // Only the names are tested, so changed levels are read again only with Force.
    if (!Force && !MemberLevelNames.isEmpty())
        return;
    // Both lists hold "id=..." entries in ID order, so an index in one fits the other when both
    // loads succeed.
    QueryColumnList(QStringLiteral("SELECT LTRIM(ID)+'='+MC XX FROM ML_HYDJ ORDER BY ID"), MemberLevelNames);
    QueryColumnList(QStringLiteral("SELECT LTRIM(ID)+'='+LTRIM(DJFS) XX FROM ML_HYDJ ORDER BY ID"), MemberLevelModes);
}

// N counts from 1. A position outside the text, or a character that is not a digit, reads as 0.
int GetPrintOption(int N)
{
    if (N < 1 || N > PrintOptions.size())
        return 0;
    const QChar c = PrintOptions.at(N - 1);
    return c.isDigit() ? c.digitValue() : 0;
}

void SetPrintOption(int N, int Digit)
{
    if (N < 1)
        return;
    // Pads with zeros up to the position: setting option 3 to 5 in "0" gives "005".
    while (PrintOptions.size() < N)
        PrintOptions += QLatin1Char('0');
    PrintOptions[N - 1] = QChar(QLatin1Char('0').unicode() + std::clamp(Digit, 0, 9));
}

// ---------------------------------------------------------------------------------------------
// Documents, logs and times

QString ReversalBatch(const QString &DocNo, const QString &Authorizer)
{
    // One batch: the server runs it as one transaction, so a reversal is whole or not at all.
    return QStringLiteral("UPDATE DANJU SET FX=0,Enabled=0,HCR='%2' WHERE DJID='%1';"
                          "UPDATE XJYHMX SET FX=0,Enabled=0 WHERE DJID='%1';"
                          "UPDATE ZC_SF SET FX=0,Enabled=0 WHERE DJID='%1';"
                          "UPDATE HY_JFInfo SET FX=0 WHERE DJID='%1';"
                          "UPDATE ZC_SF_XLH SET Enabled=0 WHERE SFID IN (SELECT ID FROM ZC_SF WHERE DJID='%1');"
                          "UPDATE ZC_SF_YSCM SET Enabled=0 WHERE SFID IN (SELECT ID FROM ZC_SF WHERE DJID='%1');"
                          "UPDATE ZC_SF_PHZBQ SET Enabled=0 WHERE SFID IN (SELECT ID FROM ZC_SF WHERE DJID='%1');"
                          "UPDATE FCXM_SF SET Enabled=0 WHERE DJID='%1';"
                          "UPDATE BSBYCE SET FX=0,Enabled=0 WHERE DJID='%1'")
        .arg(Sql::esc(DocNo), Sql::esc(Authorizer));
}

// The central service's grant of one reversal by the supervisor of the account, who proves himself
// with his password's digest as in the supervisor dialog; empty when it grants none.
static QString reversalGrant(qint64 Account, const QString &Proof, const QString &DocNo)
{
    TQORNode node;
    node.AddValue(QStringLiteral("ID"), QString::number(Account));
    node.AddValue(QStringLiteral("MM"), Proof);
    node.AddValue(QStringLiteral("QbID"), QString::number(CurrentShopId));
    node.AddValue(QStringLiteral("DJID"), DocNo);
    const THttpResult reply = CentralSessionPost(QStringLiteral("SQLForm.aspx?LX=HCSQ"),
                                                 AddCrcPrefix(RequestGbk(node.Text)), TDataForm::ExecTimeoutMs);
    // An empty grant covers a failed request and a refusal alike. ReverseDocument then sends the
    // batch without one and leaves the decision to the shop server.
    if (!reply.Ok)
        return {};
    TCrcDec dec;
    CheckCrcPrefix(reply.Body, dec);
    return dec.Flag == 0 ? Gbk::decode(dec.Text).trimmed() : QString();
}

// Asks for a supervisor, then for confirmation, fetches a grant if one is needed, runs the batch
// and writes the log. Authorized works both ways: a caller that passes the same variable again
// skips the dialog for further documents, and the authorizer, account and proof come from the
// members the earlier answer filled. Passing true therefore needs such an earlier call. Declining
// the confirmation leaves Authorized true.
bool TDataForm::ReverseDocument(const QString &DocNo, const QString &LogText, bool &Authorized)
{
    if (ClearSupervisorAccount)
        ClearSupervisorAccount();
    if (!Authorized) {
        const QString title = QStringLiteral("红冲单据需要验证");
        const TSupervisorAnswer a = SupervisorAuthorize ? SupervisorAuthorize(title) : TSupervisorAnswer();
        Authorized = a.Authorized;
        if (!Authorized)
            return false;
        ReversalAuthorizerId = a.AuthorizerId;
        ReversalAuthorizerName = a.AuthorizerName;
        m_reversalAccount = a.Account;
        m_reversalProof = a.Proof;
    }
    if (Dialogs::messageBox(QStringLiteral("确定要红冲单据吗【%1】？").arg(DocNo), messageCaption(),
                            int(Dialogs::OkCancel) | int(Dialogs::IconQuestion)) != Dialogs::IdOk)
        return false;
    // the shop server takes a supervisor other than the one signed in on his grant of this document only
    QString grant;
    if (m_reversalAccount > 0 && QString::number(ReversalAuthorizerId) != UserIdText.trimmed())
        grant = reversalGrant(m_reversalAccount, m_reversalProof, DocNo);
    QString refused;
    if (!execShopSql(ReversalBatch(DocNo, ReversalAuthorizerName), ExecTimeoutMs, &refused, grant)) {
        // a reversal the server refuses (a card's balance already spent, say) is told in its words
        if (!refused.isEmpty())
            Dialogs::messageBox(refused, messageCaption(), Dialogs::IconError);
        return false;
    }
    // Written only after the batch succeeded, and its own result is not looked at: the reversal
    // stands even if the log entry fails.
    WriteWorkLog(ReversalAuthorizerId,
                 QStringLiteral("由【%1】红冲了单据【%2】，%3").arg(ReversalAuthorizerName, DocNo, LogText),
                 QStringLiteral("系统日志"));
    return true;
}

// Numbers the entries separately for each UID, starting at 1. SQL Server counts days from
// 1900-01-01, so adding 2 moves the time to the 1899-12-30 count of TextFmt::toDayCount: noon on
// 1900-01-01 is 0.5 there and 2.5 here. The single arg() call leaves percent signs in Txt alone.
bool TDataForm::WriteWorkLog(int UID, const QString &Txt, const QString &LogType)
{
    return ExecSql(QStringLiteral("INSERT WorkLog(ID,UID,DT,Txt,LogType) VALUES((SELECT ISNULL(MAX(ID),0)+1 FROM "
                                  "WorkLog WHERE UID=%1),%1,CONVERT(float,GETDATE())+2,'%2','%3')")
                       .arg(Sql::num(UID), Sql::esc(Txt), Sql::esc(LogType)));
}

// Without a document number this is the server's clock. With one it is the document's creation
// time, or the clock where that is NULL; an unknown number finds no row and gives an empty text.
QString TDataForm::ServerNow(const QString &DocNo)
{
    if (DocNo.isEmpty())
        return QueryScalar(QStringLiteral("SELECT CONVERT(varchar,GetDate(),120) AS SNow"));
    return QueryScalar(
        QStringLiteral("SELECT CONVERT(varchar,ISNULL(CreateDT,GetDate()),120) AS SNow FROM DANJU WHERE DJID='%1'")
            .arg(Sql::esc(DocNo)));
}

QString TDataForm::NewGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Table goes into the statement as it stands, so it must be a name fixed in the program.
int TDataForm::ChildCount(const QString &Table, int PID)
{
    bool ok = false;
    const int n = QueryScalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE PID=%2").arg(Table, Sql::num(PID)))
                      .trimmed()
                      .toInt(&ok);
    // An unreadable answer counts as 1, so a caller asking whether children exist hears yes when
    // the query fails.
    return ok ? n : 1;
}

// True means the date was refused and the message shown; false lets it pass. The first date is
// read once and kept. While there are no documents it stays 0, so ordinary dates pass and the next
// call asks again.
bool CheckFirstBizDate(int Date)
{
    if (FirstBizDateCache == 0 && DataForm)
        FirstBizDateCache = int(TextFmt::strToIntDef(
            DataForm->QueryScalar(QStringLiteral("SELECT MIN(RQA) FROM DANJU WHERE Enabled=1 AND RQA>0")), 0));
    if (Date < FirstBizDateCache) {
        Dialogs::messageBox(QStringLiteral("发生业务日期不能在首张业务单据日期之前!"), messageCaption(),
                            Dialogs::IconError);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Dates

int TDataForm::PickDate(int Date, const QString &Caption)
{
    // A Date before 1900, 0 included, opens the dialog on today. Cancelling still returns the Date
    // passed in, not this preset.
    const int preset = Date > 18999999 ? Date : TextFmt::dateToInt(Clock::now().date());
    const QString caption = Caption.isEmpty() ? QStringLiteral("选择日期") : Caption;
    const TDatePickAnswer a = DateDialog ? DateDialog(preset, caption) : TDatePickAnswer();
    if (a.Ok)
        return a.Date;
    // A period such as "201503" becomes its first day, 20150301; one that does not read as a
    // number gives Date.
    if (!a.LockedPeriod.isEmpty())
        return int(TextFmt::strToIntDef(a.LockedPeriod + QStringLiteral("01"), Date));
    return Date;
}

QDate TDataForm::DateIntToDate(int yyyymmdd)
{
    return TextFmt::intToDate(yyyymmdd);
}

// Years before 1800, and 0 for no date, give an empty text. 20150308 gives "2015年03月08日"; whether
// the day exists in the calendar is not checked.
QString TDataForm::DateIntText(int yyyymmdd)
{
    if (yyyymmdd <= 17999999)
        return {};
    return QStringLiteral("%1年%2月%3日")
        .arg(yyyymmdd / 10000, 4, 10, QLatin1Char('0'))
        .arg(yyyymmdd / 100 % 100, 2, 10, QLatin1Char('0'))
        .arg(yyyymmdd % 100, 2, 10, QLatin1Char('0'));
}

QString VersionTextOf(const QString &fourPartVersion)
{
    QStringList p = fourPartVersion.split(QLatin1Char('.'));
    while (p.size() < 4)
        p << QStringLiteral("0");
    auto n = [&](int i) { return QString::number(p.at(i).trimmed().toInt()); };
    return n(0) + QLatin1Char('.') + n(1) + n(2) + n(3);
}

QString TDataForm::ExeVersionText()
{
    return VersionTextOf(QCoreApplication::applicationVersion());
}

// Mode 0 runs from the first of this month to today and mode 1 covers today; another mode leaves
// both dates as they were.
void SetPeriodPickers(QDate &From, QDate &To, int Mode)
{
    const QDate today = Clock::now().date();
    if (Mode == 0) {
        From = QDate(today.year(), today.month(), 1);
        To = today;
    } else if (Mode == 1) {
        From = today;
        To = today;
    }
}

// ---------------------------------------------------------------------------------------------
// Business look-ups

void ShowPartnerBalance(int PartnerID, QString &LabelText, QString &ValueText)
{
    // This label with an empty value is what remains for no partner, a failed query or a balance
    // of zero.
    LabelText = QStringLiteral("历史欠款");
    ValueText.clear();
    if (PartnerID == 0 || !DataForm)
        return;
    // FX multiplies each amount, and ReversalBatch sets it to 0, so a reversed document adds
    // nothing to the balance.
    const QString answer = DataForm->QueryScalar(
        QStringLiteral("SELECT SUM((YSYFJE-JEF)*FX) AS XX FROM DANJU WHERE RYAID=%1").arg(Sql::num(PartnerID)));
    const double sum = TextFmt::strToFloatDef(answer, 0);
    if (sum > 0) {
        LabelText = QStringLiteral("历史应收");
        ValueText = TextFmt::fixed(sum, 2);
    } else if (sum < 0) {
        // The label carries the direction, so the amount is shown without its sign: -12.5 reads
        // "12.50".
        LabelText = QStringLiteral("历史应付");
        ValueText = TextFmt::fixed(-sum, 2);
    }
}

// No partner, an unknown one and a failed query all give 0, the level for which LevelPrice reads
// DJ1.
int PartnerLevel(int PartnerID)
{
    if (PartnerID == 0 || !DataForm)
        return 0;
    return int(TextFmt::strToIntDef(
        DataForm->QueryScalar(QStringLiteral("SELECT HYDJ FROM RY_GYS WHERE ID=%1").arg(Sql::num(PartnerID))), 0));
}

// Level n reads column DJ(n+1), so level 2 takes DJ3. A level above 0 that is stopped or absent
// from ML_HYDJ finds no row, and the price is then 0, not DJ1.
double LevelPrice(int Level, int GoodsID)
{
    if (!DataForm)
        return 0;
    const QString sql =
        Level == 0
            ? QStringLiteral("SELECT DJ1 FROM ML_ZCA WHERE ID=%1").arg(Sql::num(GoodsID))
            : QStringLiteral("SELECT DJ%1 FROM ML_ZCA WHERE ID=%2 AND %3 IN (SELECT ID FROM ML_HYDJ WHERE Stop=0)")
                  .arg(Sql::num(Level + 1), Sql::num(GoodsID), Sql::num(Level));
    return TextFmt::strToFloatDef(DataForm->QueryScalar(sql), 0);
}

// ---------------------------------------------------------------------------------------------
// Messages and print

void TDataForm::ShowAutoMessage(const QString &Text, int X, int Y)
{
    if (AutoMessage)
        AutoMessage(Text, X, Y);
}

bool TDataForm::InCommaList2(const QString &Item, const QString &List)
{
    return InCommaList(Item, List);
}

void TDataForm::AddWithSep2(QString &S, const QString &Item, const QString &Sep)
{
    AddWithSep(S, Item, Sep);
}

QString TDataForm::NthField(const QString &Text, int N, const QString &Sep)
{
    // The leading :: picks the free function; without it the method would call itself endlessly.
    return ::NthField(Text, N, Sep);
}

// The first size found in this order wins, and a text naming none of them keeps Current.
// PaperPageSize turns the same codes into page sizes.
int TDataForm::PaperSizeOf(const QString &Setting, int Current)
{
    if (Setting.contains(QLatin1String("A3")))
        return 8;
    if (Setting.contains(QLatin1String("A4")))
        return 9;
    if (Setting.contains(QLatin1String("B4")))
        return 12;
    if (Setting.contains(QLatin1String("B5")))
        return 13;
    return Current;
}

void TDataForm::ApplyPaperSetting(const QString &Setting, TReportPage &Page)
{
    Page.PaperSize = PaperSizeOf(Setting, Page.PaperSize);
    // A setting that names neither direction leaves the page as it was.
    if (Setting.contains(QStringLiteral("横")))
        Page.Landscape = true;
    else if (Setting.contains(QStringLiteral("竖")))
        Page.Landscape = false;
}

QPageSize PaperPageSize(int paperCode)
{
    switch (paperCode) {
    case 8:
        return QPageSize(QPageSize::A3);
    case 12:
        return QPageSize(QPageSize::B4);
    case 13:
        return QPageSize(QPageSize::JisB5);
    // Takes in 9, the A4 code, and codes not listed above.
    default:
        return QPageSize(QPageSize::A4);
    }
}

QString CutToBytes(const QString &Text, int N)
{
    // N counts bytes of the GBK text, in which a Chinese character takes two.
    return Gbk::cutBytes(Text, N);
}

// Escapes the GBK bytes, so "中" gives "%D6%D0". "&", "=" and "?" pass unchanged, which lets a
// whole query string go through. The percent sign is escaped too, so a text must be passed only
// once.
QString UrlEscape(const QString &Text)
{
    static const QByteArray marks(" #%*+<>");
    QString out;
    for (const char ch : Gbk::encode(Text)) {
        // Made unsigned because a signed char would turn 0xD6 into a negative number and spoil its
        // hex text.
        const auto b = quint8(ch);
        if (b < 32 || b >= 128 || marks.contains(ch))
            out += QLatin1Char('%') + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += QLatin1Char(ch);
    }
    return out;
}

// A missing field and an empty one both give an empty text; Row.Nulls has to be asked to tell
// more.
QString XmlNodeText(const TXmlRow &Row, const QString &Name)
{
    const int i = Row.FieldIndex(Name);
    return i < 0 ? QString() : Row.Values.at(i);
}

// Whole numbers only: "12.5" gives 0 here, while XmlNodeFloat gives 12.5.
int XmlNodeInt(const TXmlRow &Row, const QString &Name)
{
    return int(TextFmt::strToIntDef(XmlNodeText(Row, Name), 0));
}

double XmlNodeFloat(const TXmlRow &Row, const QString &Name)
{
    return TextFmt::strToFloatDef(XmlNodeText(Row, Name), 0);
}

// Only a null or invalid value is replaced; a text that is present but empty is returned as it is.
QString VarAsStrDef(const QVariant &V, const QString &Default)
{
    return V.isNull() || !V.isValid() ? Default : V.toString();
}

int VarAsIntDef(const QVariant &V)
{
    return V.isNull() || !V.isValid() ? 0 : V.toInt();
}

double VarAsFloatDef(const QVariant &V)
{
    return V.isNull() || !V.isValid() ? 0.0 : V.toDouble();
}
