/*
 * Reads the WorkLogA table into a grid one page at a time and lets permitted users empty or
 * shorten it. Reload() starts again at page 1, and reaching the bottom of the grid asks LoadPage()
 * for the next page of the same stored query until AllLoaded is set. Both delete buttons end in
 * Reload(), so the grid shows what the server still holds.
 */
#include "xtrzunit.h"

#include "dataunit.h"
#include "dialogs.h"
#include "httpcomm.h"
#include "qorexgrid.h"
#include "rights.h"
#include "shareddialogs.h"
#include "waitunit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TXTRZForm::TXTRZForm(QWidget *parent) : TQORJCForm(parent)
{
    setObjectName(QStringLiteral("XTRZForm"));
    setWindowTitle(QStringLiteral("系统日志"));
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("系统日志"), this));
    top->addStretch();
    bsSkinSpeedButton1 = new QPushButton(QStringLiteral("清空"), this);
    bsSkinSpeedButton4 = new QPushButton(QStringLiteral("仅保留最近一月"), this);
    top->addWidget(bsSkinSpeedButton1);
    top->addWidget(bsSkinSpeedButton4);
    lay->addLayout(top);
    QorExGrid1 = new TQorExGrid(this);
    QorExGrid1->SetupColumns({"HH", "DT", "XM", "TXT", "IP"}, {"行号", "时间", "操作员", "事件", "IP地址"},
                             {40, 140, 90, 400, 110}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1});
    QorExGrid1->ScrollToBottom = [this](QObject *) { QorExGrid1ScrollToBottom(); };
    lay->addWidget(QorExGrid1, 1);
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TXTRZForm::bsSkinSpeedButton1Click);
    connect(bsSkinSpeedButton4, &QPushButton::clicked, this, &TXTRZForm::bsSkinSpeedButton4Click);
    SetModified(false);
    RegisterRight(objectName(), windowTitle(), 43, QStringLiteral("查看,清空"));
}

void TXTRZForm::ShowStep()
{
    if (!HasRight(this, QStringLiteral("查看"))) {
        Dialogs::messageBox(QStringLiteral("您未获得此权限"), QStringLiteral("错误"), Dialogs::IconError);
        // The close is queued with a zero timer, so the page finishes its show step before it goes
        // away.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    CanClose = false;
    Reload();
    CanClose = true;
}

void TXTRZForm::Reload()
{
    PageNo = 1;
    // The LEFT JOIN keeps log entries whose UID has no match in RY_ZiYuan; their XM is empty.
    QueryText =
        QStringLiteral("SELECT XM,DT,TXT,IP FROM WorkLogA A LEFT JOIN RY_ZiYuan B ON A.UID=B.ID ORDER BY DT DESC");
    LoadPage(QueryText, QorExGrid1);
}

void TXTRZForm::LoadPage(const QString &Query, TQorExGrid *Grid)
{
    TWaitForm *wait = SharedDialogs().WaitForm;
    if (wait)
        wait->ShowBusy();
    const std::unique_ptr<TMyXML> doc = QueryPaged(Query, QString(), PageNo, PageLen);
    if (!doc->Error) {
        const int n = doc->RecordCount();
        // A full page of 65 means more may follow, 64 or fewer is the end. A log of exactly 65
        // entries takes one more, empty page to find that out.
        AllLoaded = n <= PageLen - 1;
        int first = 1;
        if (PageNo == 1) {
            Grid->ClearRows();
            Grid->SetRowCount(std::max(50, n + 1));
            Grid->SetLineCount(0);
        } else {
            // Later pages are added below the filled lines: after a first page of 65, the next
            // record goes to row 66.
            first = Grid->LineCount + 1;
            Grid->SetRowCount(std::max(Grid->RowCount(), first + n));
        }
        for (int i = 0; i < n; ++i)
            for (const char *f : {"DT", "XM", "TXT", "IP"})
                Grid->SetCell(QLatin1String(f), first + i, doc->GetStr(i, QLatin1String(f), {}));
        Grid->SetLineCount(first - 1 + n);
        if (PageNo == 1)
            Grid->SetRow(1);
    }
    if (wait)
        wait->close();
}

void TXTRZForm::QorExGrid1ScrollToBottom()
{
    // Loading drops a scroll event that arrives while a page is still being fetched, which would
    // otherwise advance PageNo twice.
    if (AllLoaded || Loading)
        return;
    Loading = true;
    ++PageNo;
    LoadPage(QueryText, QorExGrid1);
    Loading = false;
}

void TXTRZForm::bsSkinSpeedButton1Click()
{
    if (!HasRight(this, QStringLiteral("清空"))) {
        Dialogs::messageBox(QStringLiteral("您未获得删除日志的权限"), QStringLiteral("错误"), Dialogs::IconError);
        return;
    }
    if (Dialogs::messageBox(QStringLiteral("确定要清空日志吗"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    DataForm->ExecSql(QStringLiteral("TRUNCATE TABLE WorkLogA"));
    Reload();
}

void TXTRZForm::bsSkinSpeedButton4Click()
{
    if (!HasRight(this, QStringLiteral("清空"))) {
        Dialogs::messageBox(QStringLiteral("您未获得删除日志的权限"), QStringLiteral("错误"), Dialogs::IconError);
        return;
    }
    if (Dialogs::messageBox(QStringLiteral("确定删除并保留最近一个月的日志吗"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion) != Dialogs::IdOk)
        return;
    // DATEDIFF counts calendar days: an entry 30 days old stays, one of 31 days goes.
    DataForm->ExecSql(QStringLiteral("DELETE WorkLogA WHERE DATEDIFF(DAY,DT,GETDATE())>30"));
    Reload();
}
