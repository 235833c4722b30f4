// The main window's start-up, session settings, online state and messenger link.
#include "banbenmanage.h"
#if __has_include("serverscripts/serverscripts.h")
#include "serverscripts/serverscripts.h"
#endif
#include "clock.h"
#include "dataunit.h"
#include "debugmsgunit.h"
#include "debugunit.h"
#include "dialogexec.h"
#include "gbk.h"
#include "httpcomm.h"
#include "livenessunit.h"
#include "loginunit.h"
#include "mainunit.h"
#include "pageregistry.h"
#include "partnerlink.h"
#include "pubfunutil.h"
#include "pubvarunit.h"
#include "rights.h"
#include "roundunit.h"
#include "runoncetest.h"
#include "selfupdate.h"
#include "servicesetunit.h"
#include "shellconst.h"
#include "sqlquote.h"
#include "textfmt.h"
#include "vclcolor.h"
#include "windowhandle.h"
#include "zknetconst.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>

// The time follows the text with no separator, so the label in a call such as the one in
// probeFailed carries its own colon at the end.
void DebugLogLine(const QString &Text)
{
    DebugLog(Text + Clock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

namespace {
// Waits ms on the clock seam while events keep being dispatched.
void waitMs(int ms)
{
    // The loop is also the context object of the timer, so the callback cannot fire into a loop
    // that is gone. The caller stands still for ms, but clicks, repaints and network replies still
    // run meanwhile: state read before the wait may have changed after it.
    QEventLoop loop;
    SeamTimer::singleShot(ms, &loop, [&loop] { loop.quit(); });
    loop.exec();
}
} // namespace

// Runs once, queued by the first showEvent; false makes that caller close the window without a
// question. The order matters: the partner's account and password go into the login dialog first,
// the running-instance check needs that account, the first-time setup can fill the dialog again,
// and the database work at the end needs the session that ConnectAndLogin opens.
bool TMainForm::StartUp()
{
    Panel1->setPalette(QPalette(QColor(6, 154, 216)));
    RzPageControl1->setCurrentIndex(0);
    Login->AutoLogin = false;
    // Partner command line (read by main into the partner start record).
    const TPartnerStart &ps = PartnerStart();
    if (!ps.HasArguments) {
        LoginAccount.clear();
        LoginPassword.clear();
    } else {
        PartnerWnd = ps.PartnerWnd;
        LoginAccount = ps.Account;
        // An account that is not a plain number gives 0 here; LoginAccount keeps the text as it
        // was passed.
        LoginAccountNo = ps.Account.toLongLong();
        LoginPassword = ps.Password;
        Login->LabeledTXH->setEditText(LoginAccount);
        Login->LabeledEditMM->setText(LoginPassword);
        Login->AutoLogin = true;
        // Started by the partner without the password: it follows over the local channel.
        if (LoginPassword.isEmpty() && PartnerWnd != 0) {
            // With automatic login switched off the dialog would simply wait for the clerk.
            // ReceiveCopyData switches it on again when the cdPassword message comes, and clears
            // the waiting flag so that this happens once.
            Login->AutoLogin = false;
            WaitingForPartnerPassword = true;
        }
        // The window gets its channel number even when the arguments name no partner window;
        // SendCopyData passes the same registration along so that the partner knows where to
        // reply.
        WindowHandle::registerWindow(this);
        if (PartnerWnd != 0)
            SendCopyData(cdRequest, QStringLiteral("请求Quelbo相关信息"));
    }
    if (!RightsRegistryOK) {
        Dialogs::messageBox(RightsDuplicateMessage(), QStringLiteral("系统错误"), Dialogs::IconError, this);
        return false;
    }
    bool handedOver = false;
    // Asked only for an automatic login, where the account is given at this point; in the dialog
    // the clerk can still type another one.
    if (Login->AutoLogin && RegisterRunningInstance(WindowHandle::registerWindow(this), LoginAccount, &handedOver)) {
        // This start ends either way; a window that did not come forward is worth a word.
        if (!handedOver)
            Dialogs::messageBox(QStringLiteral("帐号%1已在本机运行,但未能切换到该程序窗口,请在任务栏或托盘中找到它。")
                                    .arg(LoginAccount),
                                QStringLiteral("消息"), Dialogs::IconWarning, this);
        return false;
    }
    if (TServiceSetForm::NeedsSetup()) {
        TServiceSetForm setup(this);
        if (Dialogs::execDialog(&setup) == QDialog::Accepted) {
            InstallLocalService();
            // The setup's account and password go into the dialog's fields, not into LoginAccount
            // and LoginPassword. The login that follows reads them as if the clerk had typed them,
            // with the remember box ticked.
            Login->LabeledTXH->setEditText(setup.Account());
            Login->LabeledEditMM->setText(setup.Password());
            Login->QorCheckBoxJZMM->setChecked(true);
            Login->FromServiceSetup = true;
        }
    }
    if (!ConnectAndLogin()) {
        Login->LoggedIn = false;
        return false;
    }
    if (ShellHooks::LoadCompanyInfo)
        ShellHooks::LoadCompanyInfo();
    // Set only now, after the login, so that nothing opens a page by caption through this event
    // while the start can still fail. The destructor clears it, because the function holds this
    // window.
    OpenPageEvent = [this](const QString &caption) { return OpenPageByCaption(caption); };
    UpgradeShopSchema();
    UploadServerScripts();
    TCrcDec r;
    // Fills in opening rows (document numbers starting with QC) that have an original price but no
    // price yet. With YDJ 200, ZKB 90 and SL 3 the row gets DJ 180, JE 540 and CKJ 200. A filled
    // row no longer has DJ=0, so running this at every start leaves it alone.
    ExecDdl(QStringLiteral("UPDATE ZC_SF SET DJ=YDJ*ZKB/100,JE=YDJ*ZKB/100*SL,CKJ=YDJ WHERE LEFT(DJID,2)='QC' AND "
                           "YDJ<>0 AND DJ=0"),
            r);
    Starting = false;
    return true;
}

// Goes from the network check through the version check and the login dialog to the session
// settings. False means the program must end: the user gave up, an update took over or failed, or
// the login was cancelled.
bool TMainForm::ConnectAndLogin()
{
    // Repeats until the port answers. Each OK waits ten seconds before the next try; Cancel is the
    // way out.
    for (;;) {
        if (!IsTcpPortReachable(WebHost, WebPort)) {
            if (Dialogs::messageBox(QStringLiteral("网络故障,确定重新检测网络,取消退出程序？"), QStringLiteral("消息"),
                                    int(Dialogs::OkCancel) | Dialogs::IconQuestion, this) != Dialogs::IdOk)
                return false;
            waitMs(10000);
            continue;
        }
        break;
    }
    CloseLoadingBackground();
    // Before the login the central service runs no statement: the published version comes by its
    // own request word.
    TCrcDec version;
    GetSetServerVersion(ClientProductKey, TDataForm::ExeVersionText(), QString(), version);
    // A failed request gives an empty text, the same as a server that has no version yet. The
    // check of Flag below keeps the two apart: on failure the whole version step is skipped and
    // the login goes ahead.
    const QString published = version.Flag == 0 ? version.Text.trimmed() : QString();
    ServerVersionText = published;
    if (version.Flag == 0) {
        VersionText = TDataForm::ExeVersionText();
        // No version is published yet, so this program's own version is sent with the word SET and
        // the start ends here.
        if (published.isEmpty()) {
            GetSetServerVersion(ClientProductKey, VersionText, QStringLiteral("SET"), version);
            return false;
        }
        // Both outcomes of the update end this start: after a success the new program takes over,
        // after a failure the user has been told. An equal or older published version falls
        // through to the login.
        if (TextFmt::versionNewer(published, VersionText)) {
            if (BgForm)
                BgForm->Release();
            if (!SelfUpdate(this))
                Dialogs::messageBox(QStringLiteral("自动升级失败,请联系生产或销售商!"), QStringLiteral("消息"),
                                    Dialogs::IconError, this);
            return false;
        }
    }
    if (BgForm)
        BgForm->Pause();
    if (Login->RunModal() != QDialog::Accepted)
        return false;
    if (BgForm)
        BgForm->Resume();
    // The central service's statements go with the session of this account.
    WebLogin();
    LoadSessionSettings();
    if (BgForm)
        BgForm->Release();
    // AliveStop is 255 from the constructor on and is set to 255 again by FormCloseQuery. It has
    // to be cleared before the probe starts, not after.
    AliveStop = 0;
    IdThreadSrvOnLine->Start();
    // A colour of 0 or below counts as none chosen and leaves the panel in the default blue set by
    // StartUp.
    if (DataForm->UserColor > 0)
        Panel1->setPalette(QPalette(VclColor::toQColor(DataForm->UserColor)));
    return true;
}

// Besides the login this also runs from RefreshCompanyCaption in the middle of a session, so each
// value is read anew and overwritten, and nothing here may depend on being run only once.
void TMainForm::LoadSessionSettings()
{
    const QString options = DataForm->QueryScalar(
        QStringLiteral("SELECT QbBBMannage FROM ZkQbServer WHERE QbID=%1").arg(Sql::num(CurrentShopId)), false);
    // At most the first 255 characters are taken as option text. ApplyShopOptions must come after
    // this line, since it works from ShopOptions.
    ShopOptions.SetOptionText(options.left(255));
    ApplyShopOptions();
    CompanyName = DataForm->QueryScalar(QStringLiteral("SELECT DWMC FROM GS_Info WHERE ID=1"));
    CompanyCategory = DataForm->QueryScalar(QStringLiteral("SELECT LeiBie FROM GS_Info WHERE ID=1"));
    if (CompanyCategory.isEmpty())
        CompanyCategory = CompanyName;
    bool ok = false;
    int branches = DataForm->QueryScalar(QStringLiteral("SELECT COUNT(*) FROM ML_CK WHERE Stop=0")).toInt(&ok);
    // When the count cannot be read the shop is treated as having a single branch, so the caption
    // leaves out the warehouse name. With a count of 3 it is shown between the company and the
    // user.
    if (!ok)
        branches = 1;
    QString caption = QStringLiteral("单位:") + CompanyName;
    if (branches > 1)
        caption += QStringLiteral("  分店:") + DataForm->DefaultWarehouseName;
    caption += QStringLiteral("  登录:") + DataForm->UserName + QLatin1Char('(') + LoginAccount + QLatin1Char(')');
    LabelDWMC->setText(caption);

    DataForm->DecimalPlaces = DataForm->ReadSysIni(QStringLiteral("小数位数"), QStringLiteral("4")).toInt();
    DataForm->RequireUpstreamNo = DataForm->ReadSysIni(QStringLiteral("要求上家单号"), QStringLiteral("0")).toInt();
    DataForm->LoadMemberLevels(true);
    const double rate = DataForm->ReadSysIni(QStringLiteral("定价积分系数"), QStringLiteral("1")).toDouble(&ok);
    // Text that is no number falls back to 1, while a stored 0 is a valid number and stays 0.
    PointsRate = ok ? rate : 1;
    DataForm->ShowMemberLevels =
        DataForm->ReadSysIni(QStringLiteral("显示会员等级"), QStringLiteral("隐藏")) == QStringLiteral("显示");
    PrintOptions = DataForm->ReadSysIni(QStringLiteral("小票打印格式号"), QStringLiteral("0"));
    ReceiptCopiesText = DataForm->ReadSysIni(QStringLiteral("小票联数说明"), QStringLiteral("(白存根|红收款|黄客户)"));
    if (ShellHooks::LoadUnitNames)
        ShellHooks::LoadUnitNames();
    if (ShellHooks::LoadAccounts)
        ShellHooks::LoadAccounts();
    // A failed query yields 0, and that 0 is also what DateIntToDate is then given.
    StaffDate = QueryStaffDate();
    DataForm->StaffDate = TDataForm::DateIntToDate(StaffDate);
    DataForm->DocRows =
        DataForm->IniFile ? DataForm->IniFile->ReadInteger(QStringLiteral("本地"), QStringLiteral("单据行数"), 7) : 7;
}

// Runs after each load of the session settings and, through ShellHooks::ApplyShopOptions, when the
// options are changed. It brings the caption, the tray hint, the option flags, the open documents
// and the two optional tiles into line with ShopOptions.
void TMainForm::ApplyShopOptions()
{
    const QString text = QStringLiteral("QuelboUra管理软件 - %1 V%2")
                             .arg(QString::fromUtf8(VariantShortNames[size_t(ShopOptions.VariantIndex())]),
                                  (VersionText.isEmpty() ? TDataForm::ExeVersionText() : VersionText).left(3));
    LabelCaption->setText(text);
    if (bsTrayIcon1)
        bsTrayIcon1->setToolTip(text);
    ApplyOptionFlags(ShopOptions);
    // The line discount columns of the open documents follow the switches when they are saved,
    // not only when a document's tab is next opened.
    const PubVar::LineFlags &now = PubVar::Flags();
    // The last values shown are kept in two members, so saving options that leave both switches
    // alone does not touch the open documents. On a change, BeforeDocking runs again on each
    // docked business form that has one; such a hook must therefore stand being called repeatedly
    // on the same form.
    if (m_lineDiscountShown != now.SalesLineDiscountOn || m_purchaseDiscountShown != now.PurchaseLineDiscountOn) {
        m_lineDiscountShown = now.SalesLineDiscountOn;
        m_purchaseDiscountShown = now.PurchaseLineDiscountOn;
        for (const PageEntry *e : PageRegistry::All())
            if (e->Table == PageTable::Business && e->BeforeDocking)
                if (QWidget *f = DockedForm(e->Caption))
                    e->BeforeDocking(f);
    }
    // This tile starts hidden and appears for industry variant 5 alone.
    if (QorDHButtonCKYW)
        QorDHButtonCKYW->setVisible(ShopOptions.GetIndustryVariant() == 5);
    if (QorDHButtonXLHPH) {
        const PubVar::LineFlags &f = PubVar::Flags();
        if (f.BatchExpiryOn || f.SerialNumbersOn) {
            // The tile opens whatever its caption says at the moment of the click, so changing the
            // caption also changes the page it leads to. Batch reports win when both switches are
            // on. PageButtons still holds the tile under its first caption.
            QorDHButtonXLHPH->SetCaption(f.BatchExpiryOn ? QStringLiteral("批号报表") : QStringLiteral("序列号报表"));
            QorDHButtonXLHPH->show();
        } else {
            QorDHButtonXLHPH->hide();
        }
    }
}

// Returns the date as the integer the shop server sends, or 0 when the request fails or the body
// is not a number. The request needs DataForm->UserIdText, so it makes sense only after a login.
int TMainForm::QueryStaffDate()
{
    THttpClient c;
    SetShopProxy(c, false);
    const THttpResult r = c.Get(ShopBaseUrl + QStringLiteral("SQLForm.aspx?LX=47&ID=") + DataForm->UserIdText);
    bool ok = false;
    const int v = QString::fromLatin1(r.Body).trimmed().toInt(&ok);
    return r.Ok && ok ? v : 0;
}

// Coming online takes effect at once, going offline does not: it only starts the 25-second timer
// whose timeout greys the work area. A relogin within that time stops the timer, and the clerk
// never sees the interruption.
void TMainForm::LoginStateChanged(bool On)
{
    if (On) {
        SetTrayImage(0);
        ReLoginCB->setEnabled(false);
        SetOnline(true);
        TimerYianShiDX->stop();
    } else {
        // Switching an active timer on again must not push its notice further away.
        if (!TimerYianShiDX->isActive())
            TimerYianShiDX->start();
        DebugLogLine(QStringLiteral("收到掉线通知"));
    }
}

const QString TMainForm::OfflineWords = QStringLiteral("网络掉线,不能操作。正在重新连接Quelbo服务器…");
const QString TMainForm::BackOnlineWords = QStringLiteral("已重新连接Quelbo服务器,可以继续操作。");

// The banner and the abandoned requests belong to a change of state, not to each call. The
// constructor sets Online to true directly, so the first login finds no change and shows no
// "reconnected" banner.
void TMainForm::SetOnline(bool V)
{
    const bool was = Online;
    Panel3->setEnabled(V);
    Online = V;
    if (!V && was) {
        // A hide still pending from an earlier reconnect would otherwise be running while the
        // offline words are up.
        TimerLinkWords->stop();
        LabelLinkState->setStyleSheet(QStringLiteral("background:#FFF1C2;color:#A40000"));
        LabelLinkState->setText(OfflineWords);
        LabelLinkState->show();
        // a request still waiting on the lost server is told now, in its form's own words
        AbandonWaitingRequests();
    } else if (V && !was) {
        LabelLinkState->setStyleSheet(QStringLiteral("background:#DFF3DF;color:#1B5E20"));
        LabelLinkState->setText(BackOnlineWords);
        LabelLinkState->show();
        TimerLinkWords->start();
    }
}

QString TMainForm::LinkWords() const
{
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // main window sits in the tray, and the words would be lost then.
    return LabelLinkState->isHidden() ? QString() : LabelLinkState->text();
}

// The tray turns grey and the relogin entry opens at once, but work goes on until the timer's
// notice. The server address is fetched again only for a Tag below 3, which limits the requests
// during a long outage.
void TMainForm::probeFailed(int Tag)
{
    if (!TimerYianShiDX->isActive())
        TimerYianShiDX->start();
    DebugLogLine(QStringLiteral("Quelbo服务器掉线:"));
    SetTrayImage(1);
    ReLoginCB->setEnabled(true);
    // the address is asked for beside the clerk's work, not inside it: a save waiting meanwhile
    // must not wait for this answer too
    if (Tag < 3)
        Login->FetchServerIPInBackground();
}

void TMainForm::probeOk(int)
{
    // The shop server answers again while the offline notice is pending or shown: renew the
    // login, which brings the window back online (as a relay reconnect does).
    if ((TimerYianShiDX->isActive() || !Online) && Login->LoggedIn) {
        // the relay may be back too: reconnect now rather than at the next network check
        if (Login->Connected)
            Login->SendLoginRequest();
        else
            Login->TimerReLoginTimer();
    }
}

void TMainForm::ReLoginCBClick()
{
    // If the attempt gets no answer, the offline notice still comes after the timer's interval. A
    // successful login stops the timer in LoginStateChanged.
    if (!TimerYianShiDX->isActive())
        TimerYianShiDX->start();
    if (Login->Connected)
        Login->SendLoginRequest();
    else
        Login->TimerReLoginTimer();
}

void TMainForm::RefreshCompanyCaption()
{
    Login->LoadRights(false);
    LoadSessionSettings();
}

void TMainForm::DataManageNotify(bool Ok, const QString &Path)
{
    if (Ok)
        SendCopyData(cdOpenDisk, Path);
}

// Runs at each start, so each step has to bear repetition. The results in r are not examined: a
// refused step stops neither the later ones nor the start.
void TMainForm::UpgradeShopSchema()
{
    TCrcDec r;
    auto ddl = [&r](const QString &sql) { ExecDdl(sql, r); };
    ddl(QStringLiteral("EXEC sp_dbcmptlevel 'QUELBO','90'"));
    ddl(BuildAddColumnSql(QStringLiteral("ML_ZCA"), QStringLiteral("SRXLH"), QStringLiteral("INT"), QStringLiteral("0"),
                          QStringLiteral("1输入序列号2输入颜色尺码4输入批号质保期")));
    ddl(BuildAddColumnSql(QStringLiteral("ZC_SF"), QStringLiteral("JSCKJBZ"), QStringLiteral("tinyint"), QString(),
                          QStringLiteral("计算成本价时要重复计算的标志")));
    // The fill runs only when the column was missing. IDF first takes the row's own ID, then BakID
    // where that is above 0: ID 12 with BakID 7 ends as 7, ID 13 with BakID 0 stays 13. The order
    // matters, since the first statement touches only rows that are still NULL.
    if (ColumnMissing(QStringLiteral("ZC_SF"), QStringLiteral("IDF"))) {
        ddl(BuildAddColumnSql(QStringLiteral("ZC_SF"), QStringLiteral("IDF"), QStringLiteral("BIGINT"), QString(),
                              QStringLiteral("增加保存修正ID的字段")));
        RunSqlNoReturn(QStringLiteral("UPDATE ZC_SF SET IDF=ID WHERE IDF IS NULL"));
        RunSqlNoReturn(QStringLiteral("UPDATE ZC_SF SET IDF=BakID WHERE BakID>0"));
    }
    // The existing names get their PY value once, when the column is new; the condition spares
    // later starts this pass over the table.
    if (ColumnMissing(QStringLiteral("ML_KM"), QStringLiteral("PY"))) {
        ddl(BuildAddColumnSql(QStringLiteral("ML_KM"), QStringLiteral("PY"), QStringLiteral("varchar(30)"), QString(),
                              QStringLiteral("拼音")));
        RunSqlNoReturn(QStringLiteral("UPDATE ML_KM SET PY=DBO.HZTOPY(MC)"));
    }
    ddl(BuildAddColumnSql(QStringLiteral("ML_FCXM"), QStringLiteral("PY"), QStringLiteral("varchar(50)"), QString(),
                          QStringLiteral("拼音")));
    ddl(BuildAddColumnSql(QStringLiteral("ML_FCXM"), QStringLiteral("Stop"), QStringLiteral("tinyint"),
                          QStringLiteral("0"), QStringLiteral("是否停用")));
    ddl(BuildAddColumnSql(QStringLiteral("RY_GYS"), QStringLiteral("CPH"), QStringLiteral("varchar(30)"), QString(),
                          QStringLiteral("车牌号")));
    // The first text holds table name, key column, key type and description. Each further text
    // describes one column as name, type, default and description, with an empty third part for no
    // default.
    ddl(CreateTableSql(QStringLiteral("SYS_Upgrade,ID,INT,系统升级标志表"),
                       {QStringLiteral("MC,varchar(50) NULL,,升级项目名称")}));
    ddl(CreateTableSql(QStringLiteral("ML_FCXM,ID,INT,分次消费项目表"),
                       {QStringLiteral("MC,varchar(30) NULL,,项目名称"), QStringLiteral("DW,varchar(20) NULL,,单位"),
                        QStringLiteral("DJ,float NULL,0,单次单价"), QStringLiteral("CZDJ,float NULL,0,充值单价"),
                        QStringLiteral("Stop,TINYINT NULL,0,是否停用")}));
    // YXRQ, the valid-until date, is stored as an integer and defaults to 99991231, read as
    // 9999-12-31, so a row given no date of its own does not expire.
    ddl(CreateTableSql(QStringLiteral("FCXM_SF,ID,BIGINT,分次充值消费收发流水表"),
                       {QStringLiteral("DJID,nchar(15) NULL,,单据号"), QStringLiteral("RQA,int NULL,0,单据日期"),
                        QStringLiteral("CreateDT,datetime NULL,GETDATE(),建立日期"),
                        QStringLiteral("RYAID,int NULL,0,会员号"), QStringLiteral("RYBID,int NULL,0,业务员ID"),
                        QStringLiteral("ZDRID,int NULL,0,制单人ID"), QStringLiteral("ML_ID,int NULL,0,项目目录ID"),
                        QStringLiteral("MC,varchar(30) NULL,,项目名称"), QStringLiteral("DW,varchar(20) NULL,,单位"),
                        QStringLiteral("SL,float NULL,0,发生数量"), QStringLiteral("JE,float NULL,0,发生金额"),
                        QStringLiteral("FX,smallint NULL,0,方向"), QStringLiteral("FXF,smallint NULL,0,方向副"),
                        QStringLiteral("YXRQ,INT NULL,99991231,有效日期"),
                        QStringLiteral("Enabled,tinyint NULL,1,是否有效")}));
    ddl(BuildAddColumnSql(QStringLiteral("FCXM_SF"), QStringLiteral("MC"), QStringLiteral("varchar(30)"), QString(),
                          QStringLiteral("项目名称")));
    ddl(BuildAddColumnSql(QStringLiteral("FCXM_SF"), QStringLiteral("CZSL"), QStringLiteral("float"),
                          QStringLiteral("0"), QStringLiteral("收现数量")));
}

void TMainForm::UploadServerScripts()
{
#if __has_include("serverscripts/serverscripts.h")
    InitServerScripts();
#endif
    // The first name of a pair is passed as the title, the second names the resource holding the
    // text. Their numbers do not match, for example title SJHPLS6 goes with resource SJHPLS1, so a
    // pair must be changed with both sides in view.
    const QList<QPair<QString, QString>> scripts = {
        {QStringLiteral("SengJiKCBBCCGC2"), QStringLiteral("SJGC1")},
        {QStringLiteral("SengJiKCBBCCGC4"), QStringLiteral("SJGC2")},
        {QStringLiteral("SJHPLS6"), QStringLiteral("SJHPLS1")},
        {QStringLiteral("SJHPLS4"), QStringLiteral("SJHPLS2")},
        {QStringLiteral("SJHPLS5"), QStringLiteral("SJHPLS3")},
        {QStringLiteral("GETCKJ_FROM_MLID8"), QStringLiteral("GETCKJ_FROM_MLID")},
        {QStringLiteral("JGBHFunction1"), QStringLiteral("JGBHFunction")},
        {QStringLiteral("ZC_SFCFQ"), QStringLiteral("ZC_SFCFQ")},
        {QStringLiteral("ML_ZCA_CFQ"), QStringLiteral("ML_ZCA_CFQ")},
        {QStringLiteral("RY_GYS_CFQ"), QStringLiteral("RY_GYS_CFQ")},
        {QStringLiteral("ML_FCXM_CFQ"), QStringLiteral("ML_FCXM_CFQ")},
        {QStringLiteral("GETKCCBJE2"), QStringLiteral("GETKCCBJE")},
        {QStringLiteral("CHANG_FCXF_SF"), QStringLiteral("CHANG_FCXF_SF")},
        {QStringLiteral("DATACLEAR"), QStringLiteral("DATACLEAR")},
        {QStringLiteral("Func_MyFX"), QStringLiteral("Func_MyFX")},
        {QStringLiteral("REPY_ML_KM"), QStringLiteral("REPY_ML_KM")}};
    for (const auto &[title, resource] : scripts) {
        TCrcDec r;
        UploadSqlScript(title, resource, QStringLiteral("TXT"), r);
    }
}

// ---- Messenger link ----

void TMainForm::SendCopyData(quint8 Cmd, const QString &Text)
{
    // Callers need not ask whether there is a partner: without one the message is dropped.
    if (PartnerWnd == 0)
        return;
    WindowHandle::sendCopyData(PartnerWnd, WindowHandle::registerWindow(this), BuildCopyDataBlock(Cmd, Text));
}

// Reached through a queued call set up in the constructor, so the sender has its return before
// anything is answered here.
void TMainForm::ReceiveCopyData(quint32 Sender, const QByteArray &Block)
{
    const TCopyDataRec rec = ParseCopyDataBlock(Block);
    // From here on SendCopyData answers whoever wrote last. That is why the password case below
    // compares with the window from the command line and not with PartnerWnd, which by then equals
    // Sender in any case.
    PartnerWnd = Sender;
    switch (rec.Cmd) {
    case cdRequest:
        SendCopyData(cdTest, QString());
        // Our own partner (started by the messenger button) gets the password over this channel.
        if (Sender != 0 && Sender == StartedPartner && !LoginPassword.isEmpty())
            SendCopyData(cdPassword, LoginPassword);
        return;
    case cdTest:
        WriteLog(QStringLiteral("程序间通讯测试"));
        return;
    case cdPassword:
        // Accepted once, only while waiting, and only from the window that was named at the start;
        // otherwise the message is ignored.
        if (WaitingForPartnerPassword && Sender == PartnerStart().PartnerWnd) {
            WaitingForPartnerPassword = false;
            LoginPassword = rec.Text;
            Login->LabeledEditMM->setText(rec.Text);
            Login->AutoLogin = true;
            // The relay is ready already: log in now, else command 39 will.
            if (Login->TransPanelOK->isEnabled() && !Login->LoggedIn) {
                // Cleared before the request, so that the relay's command 39 does not start a
                // second login for the same password.
                Login->AutoLogin = false;
                Login->SendLoginRequest();
            }
        }
        return;
    default:
        return;
    }
}

void TMainForm::StartMessenger()
{
    const QString path = MessengerProgramPath();
    if (!QFileInfo::exists(path)) {
        ShowControlTip(QorDHButton41, QStringLiteral("Miravo程序不存在!"), QStringLiteral("消息"));
        return;
    }
    // A messenger already running for this account is brought forward instead of starting another.
    if (ActivateRunningInstance(path, LoginAccount))
        return;
    // The partner is started with the account number but no password. The returned window number
    // is kept, because ReceiveCopyData hands the password over only when a request comes from
    // exactly that window.
    StartedPartner = StartPartnerProgram(path, WindowHandle::registerWindow(this), LoginAccountNo);
}
