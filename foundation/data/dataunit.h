#pragma once
// The business client's data module: scalar, row, list and execute requests with their retries,
// the settings file TobrinIni.ini, the server key-value table SysIni, the per-login fields,
// document reversal with the work log, and small routines shared by document, report and print
// forms. One instance (DataForm) lives for the whole run. The rights registry is rights.h.
#include "idhashcrc.h"
#include "inifile.h"

#include <QDate>
#include <QObject>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>

class QIODevice;
class QWidget;
class TMyXML;
class TToolTip;

// One record of a reply: its field names and texts in order (a missing row is IsNil).
struct TXmlRow {
    QStringList Names;
    QStringList Values;
    QList<bool> Nulls; // a field element without text
    bool IsNil() const { return Names.isEmpty(); }
    int FieldIndex(const QString &name) const;
};

// Paper of a list print as the report page keeps it: a paper code (8 A3, 9 A4, 12 B4, 13 B5) and
// the orientation.
struct TReportPage {
    int PaperSize = 9;
    bool Landscape = false;
};

// What the supervisor authorization dialog answers: authorized (not cancelled), with who; and
// the account and password digest the dialog checked, with which the central service grants
// each reversal he authorizes (none: the supervisor is taken to be the one signed in).
struct TSupervisorAnswer {
    TSupervisorAnswer() = default;
    TSupervisorAnswer(bool authorized, int authorizerId, QString authorizerName, qint64 account = 0,
                      QString proof = QString())
        : Authorized(authorized), AuthorizerId(authorizerId), AuthorizerName(std::move(authorizerName)),
          Account(account), Proof(std::move(proof))
    {
    }
    bool Authorized = false;
    int AuthorizerId = 0;
    QString AuthorizerName;
    qint64 Account = 0;
    QString Proof;
};

// What the date dialog answers.
struct TDatePickAnswer {
    bool Ok = false;
    int Date = 0;         // yyyymmdd chosen (on OK)
    QString LockedPeriod; // "yyyymm" when the dialog had one
};

class TDataForm : public QObject
{
    Q_OBJECT
public:
    static constexpr int QueryTries = 5;
    static constexpr int RetryDelayMs = 1000;
    static constexpr int ExecTimeoutMs = 100000;

    // Opens TobrinIni.ini in the program folder, migrates the old server profile, reads the local
    // settings (DataModuleCreate).
    explicit TDataForm(QObject *parent = nullptr);
    ~TDataForm() override;

    // ---- Fields set at creation ----
    QString ExeFolder; // program folder with a trailing separator
    std::unique_ptr<TIniFile> IniFile;
    bool CashPayment = false;
    QString InputMethodName;
    int KeyboardLayout = 134481924;
    QDate WorkDate;
    TToolTip *ToolTip = nullptr; // set by the main window, which owns it
    QList<int> IdDataSet;        // 1 to 200 (fixed-row print layouts)

    // ---- Per-login fields (login and main window) ----
    QString UserIdText;
    QString UserName;
    QString UserPassword;
    int DefaultWarehouseId = 0;
    QString DefaultWarehouseName;
    int UserColor = 0;
    int DecimalPlaces = 4;
    int RequireUpstreamNo = 0;
    int DocRows = 7;
    QDate StaffDate;
    bool ShowMemberLevels = false;
    bool ReportPrinted = false;
    bool LastQueryFailed = false;

    // ---- Requests (shop server unless said otherwise) ----
    // One try: the NodeText SQL posted with LX; a good seal loads Doc. False only when the request
    // itself failed; a bad seal answers True with an empty Doc.
    bool PostSqlRequest(TMyXML &Doc, const QString &SQL, bool OnShop, int LX);
    // The queries below try five times, 1000 ms apart, and give up at once when the server refuses
    // the connection or lets the time-out pass.
    // First field of the first row (LX=2); empty after five failed tries.
    QString QueryScalar(const QString &SQL, bool OnShop = true);
    // First record (LX=1); nil when there is none or every try failed.
    TXmlRow QueryFirstRow(const QString &SQL);
    // First field of every record (LX=1); List untouched when every try failed.
    void QueryColumnList(const QString &SQL, QStringList &List);
    // LX=30 on the shop server / LX=0 on the central service: True on a good seal.
    bool ExecSql(const QString &SQL);
    bool ExecCentralSql(const QString &SQL);
    bool CentralGet(const QString &Query, QString &Text);
    void ShopGet(const QString &Query, QString &Text);
    void PingShopServer();

    // ---- Settings and server values ----
    void MigrateServerProfile();
    QString ReadSysIni(const QString &Name, const QString &Default);
    bool WriteSysIni(const QString &Name, const QString &Value);
    void LoadMemberLevels(bool Force);

    // ---- Documents, logs and times ----
    // Reverses (红冲) a saved document. Authorized carries over between calls so a caller
    // reversing several documents asks the supervisor once.
    bool ReverseDocument(const QString &DocNo, const QString &LogText, bool &Authorized);
    bool WriteWorkLog(int UID, const QString &Txt, const QString &LogType);
    QString ServerNow(const QString &DocNo = QString());
    static QString NewGuid();
    int ChildCount(const QString &Table, int PID);
    // The supervisor who authorized the last reversal.
    int ReversalAuthorizerId = 0;
    QString ReversalAuthorizerName;

    // ---- Dates ----
    int PickDate(int Date, const QString &Caption);
    static QDate DateIntToDate(int yyyymmdd);
    static QString DateIntText(int yyyymmdd);
    static QString ExeVersionText();

    // ---- Messages and print ----
    void ShowAutoMessage(const QString &Text, int X, int Y);
    static int PaperSizeOf(const QString &Setting, int Current);
    static void ApplyPaperSetting(const QString &Setting, TReportPage &Page);

    // ---- Hashes ----
    static QString Md5Hex(const QString &S) { return MD5HexAnsi(S); }
    static QString Md5HexStream(QIODevice &Stream) { return ::Md5HexStream(Stream); }
    static QString Md5HexFile(const QString &Path) { return ::Md5HexFile(Path); }

    // ---- Slots of the shared dialogs (CreateSharedDialogs plugs them in; tests answer here) ----
    // Unplugged: nobody is authorized, the date stays, no strip shows.
    // The supervisor authorization with a title; asked only when not yet authorized.
    std::function<TSupervisorAnswer(const QString &title)> SupervisorAuthorize;
    // Empties the supervisor dialog's account, so a reversal never offers the last supervisor's.
    std::function<void()> ClearSupervisorAccount;
    // The date dialog preset to a date (yyyymmdd) with a caption.
    std::function<TDatePickAnswer(int preset, const QString &caption)> DateDialog;
    // The self-closing message strip at a point.
    std::function<void(const QString &text, int x, int y)> AutoMessage;

    // Part of the shared utilities under the data module's names.
    static bool InCommaList2(const QString &Item, const QString &List);
    static void AddWithSep2(QString &S, const QString &Item, const QString &Sep);
    static QString NthField(const QString &Text, int N, const QString &Sep);

private:
    // The account and password digest of that supervisor, for the grant of each reversal.
    qint64 m_reversalAccount = 0;
    QString m_reversalProof;
    template <class OnDoc> bool tryQuery(const QString &SQL, bool OnShop, int LX, OnDoc onDoc, bool markFailures);
    std::unique_ptr<TMyXML> m_doc; // XMLDocument1
};

extern TDataForm *DataForm;

// ---- Module globals ----
extern QStringList MemberLevelNames; // ID=MC
extern QStringList MemberLevelModes; // ID=DJFS
extern QString PrintOptions;         // one digit per print kind, position = kind
extern QString ReceiptCopiesText;
extern double PointsRate;
extern int FirstBizDateCache;
// Opens a business page by caption (the main window's page dispatch).
extern std::function<QWidget *(const QString &caption)> OpenPageEvent;

// Defaults of the server profile written by the migration (a reachable default or empty).
struct TServerProfileDefaults {
    QString PasswordText; // scrambled password text
    QString Url;
    QString Ip;
};
TServerProfileDefaults &ServerProfileDefaults();

// The one batch that reverses (红冲) a saved document, the authorizer named as its reverser.
QString ReversalBatch(const QString &DocNo, const QString &Authorizer);
int GetPrintOption(int N);
void SetPrintOption(int N, int Digit);

// True (after the message) when Date lies before the first business document's date.
bool CheckFirstBizDate(int Date);
// Mode 0: first day of this month to today; 1: today to today; other modes change nothing.
void SetPeriodPickers(QDate &From, QDate &To, int Mode);

// Partner balance line: label "历史应收" / "历史应付" / "历史欠款" and the amount shown (two decimals).
void ShowPartnerBalance(int PartnerID, QString &LabelText, QString &ValueText);
int PartnerLevel(int PartnerID);
double LevelPrice(int Level, int GoodsID);

// "1.2.3.4" -> "1.234".
QString VersionTextOf(const QString &fourPartVersion);
QPageSize PaperPageSize(int paperCode);
QString CutToBytes(const QString &Text, int N);
QString UrlEscape(const QString &Text);

QString XmlNodeText(const TXmlRow &Row, const QString &Name);
int XmlNodeInt(const TXmlRow &Row, const QString &Name);
double XmlNodeFloat(const TXmlRow &Row, const QString &Name);
QString VarAsStrDef(const QVariant &V, const QString &Default);
int VarAsIntDef(const QVariant &V);
double VarAsFloatDef(const QVariant &V);
