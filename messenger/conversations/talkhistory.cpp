/*
 * Shows the stored messages of one conversation in pages of ten, with search, date choice and
 * deletion. LoadHistoryCount asks for the number of pages and puts the last one into Edit2;
 * StartQuery reads Edit2 or DateTag and fetches that page on a worker thread. The result returns
 * to the pane's own thread in queryDone, which keeps it in PageDoc for RenderHistoryPage to draw.
 * Edit2 is therefore state as well as display and must be set before StartQuery. The request
 * strings come from the THistoryRequests given at construction.
 */
#include "talkhistory.h"

#include "chatbody.h"
#include "chatpageview.h"
#include "clock.h"
#include "dialogexec.h"
#include "dialogs.h"
#include "gbk.h"
#include "myxml.h"
#include "programdir.h"
#include "pubfunbase.h"
#include "pubfunutil.h"
#include "qordatetime.h"
#include "socialrecords.h"
#include "zkdialogs.h"
#include "zkweb.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

double DelphiDays(const QDateTime &When)
{
    // Day 0 is 1899-12-30 at midnight and the fraction is the time of day: in UTC, noon on
    // 1900-01-01 gives 2.5.
    const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0), When.timeZone());
    return double(origin.msecsTo(When)) / 86400000.0;
}

THistoryPane::THistoryPane(const THistoryRequests &Requests, QWidget *parent) : QWidget(parent), m_req(Requests)
{
    setObjectName(QStringLiteral("TabSheetHistory"));
    WebBrowser3 = new ChatPageView(this);
    WebBrowser3->setObjectName(QStringLiteral("WebBrowser3"));
    WebBrowser3->LoadPageStyle(ProgramDir::path(QStringLiteral("Drv/aminling.bin")));
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    ComboBoxRQ = new QComboBox(this);
    ComboBoxRQ->setObjectName(QStringLiteral("ComboBoxRQ"));
    bsSkinSpeedButtonA = button("bsSkinSpeedButtonA", QStringLiteral("首页"));
    bsSkinSpeedButtonB = button("bsSkinSpeedButtonB", QStringLiteral("上页"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setFixedWidth(40);
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    bsSkinSpeedButtonC = button("bsSkinSpeedButtonC", QStringLiteral("下页"));
    bsSkinSpeedButtonD = button("bsSkinSpeedButtonD", QStringLiteral("最后页"));
    bsSkinSpeedButton6 = button("bsSkinSpeedButton6", QStringLiteral("搜索"));
    bsSkinSpeedButton13 = button("bsSkinSpeedButton13", QStringLiteral("清除"));
    PopupMenuDelMsg = new QMenu(this);
    N12 = PopupMenuDelMsg->addAction(QStringLiteral("自定义清除"));
    N13 = PopupMenuDelMsg->addAction(QStringLiteral("全部清除"));
    PanelFindMsg = new QWidget(this);
    PanelFindMsg->setObjectName(QStringLiteral("PanelFindMsg"));
    Edit1 = new QLineEdit(PanelFindMsg);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    bsSkinSpeedButton7 = new QPushButton(QStringLiteral("搜索"), PanelFindMsg);
    bsSkinSpeedButton7->setObjectName(QStringLiteral("bsSkinSpeedButton7"));
    auto *find = new QHBoxLayout(PanelFindMsg);
    find->setContentsMargins(0, 0, 0, 0);
    find->addWidget(Edit1, 1);
    find->addWidget(bsSkinSpeedButton7);
    PanelFindMsg->hide();
    auto *bar = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{ComboBoxRQ, bsSkinSpeedButtonA, bsSkinSpeedButtonB, Edit2,
                                                       Label3, bsSkinSpeedButtonC, bsSkinSpeedButtonD,
                                                       bsSkinSpeedButton6, bsSkinSpeedButton13})
        bar->addWidget(w);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(WebBrowser3, 1);
    lay->addWidget(PanelFindMsg);
    lay->addLayout(bar);

    m_retry = new SeamTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &SeamTimer::timeout, this, &THistoryPane::StartQuery);
    connect(bsSkinSpeedButtonA, &QPushButton::clicked, this, [this] { GoPage(1); });
    connect(bsSkinSpeedButtonD, &QPushButton::clicked, this, [this] { GoPage(HistoryPages); });
    connect(bsSkinSpeedButtonB, &QPushButton::clicked, this, [this] {
        // The page is read back from the field, so a typed number counts too. Text that is no
        // number reads as 0, which makes this button do nothing and the next-page button go to
        // page 1.
        const int p = Edit2->text().toInt() - 1;
        if (p >= 1)
            GoPage(p);
    });
    connect(bsSkinSpeedButtonC, &QPushButton::clicked, this, [this] {
        const int p = Edit2->text().toInt() + 1;
        if (p <= HistoryPages)
            GoPage(p);
    });
    // This signal comes from the user's choice only, so LoadHistoryCount can refill the list
    // without starting a query. The date becomes a number in DateTag, which StartQuery uses in
    // place of a page; text that cannot be converted starts nothing.
    connect(ComboBoxRQ, &QComboBox::activated, this, [this](int) {
        try {
            DateTag = DigitsToInt(ComboBoxRQ->currentText(), -1);
        } catch (...) {
            return;
        }
        StartQuery();
        WebBrowser3->setFocus();
    });
    connect(bsSkinSpeedButton6, &QPushButton::clicked, this, &THistoryPane::ToggleSearch);
    connect(bsSkinSpeedButton7, &QPushButton::clicked, this, &THistoryPane::Search);
    connect(Edit1, &QLineEdit::returnPressed, this, &THistoryPane::Search);
    connect(bsSkinSpeedButton13, &QPushButton::clicked, this,
            [this] { PopupMenuDelMsg->popup(bsSkinSpeedButton13->mapToGlobal(QPoint(0, 0))); });
    connect(N12, &QAction::triggered, this, &THistoryPane::CustomClear);
    connect(N13, &QAction::triggered, this, &THistoryPane::ClearAll);
    connect(WebBrowser3, &ChatPageView::LinkActivated, this, [this](const QString &url, int from) {
        const QString prefix = QStringLiteral("Open://删除历史=");
        // Only the rows this pane wrote carry the delete command.
        if (from == ChatPageView::FromWindow && url.startsWith(prefix, Qt::CaseInsensitive))
            DeleteRow(url.mid(prefix.size()).toLongLong());
    });
}

THistoryPane::~THistoryPane()
{
    m_retry->stop();
    if (m_thread) {
        // A running QThread must not be destroyed, so closing the pane blocks until the request
        // ends. Waiting here, while the pane is still whole, also keeps the worker's self pointer
        // valid for its whole run.
        m_thread->wait();
        delete m_thread;
    }
}

int THistoryPane::LoadHistoryCount(const QString &Find)
{
    TMyXML doc;
    // This call runs on the pane's own thread and returns with the answer. The first record holds
    // the message count, the second a comma-separated list of dates.
    const bool ok = WebCallToDoc(doc, {}, m_req.CountParams(Find), QStringLiteral("GetQQRecn"));
    const auto &recs = doc.Records();
    if (ok && !recs.empty()) {
        const int count = TMyXML::NodeText(recs[0]).trimmed().toInt();
        // Rounds up to whole pages of ten: 40 messages make 4 pages, 41 make 5.
        HistoryPages = (count + 9) / 10;
        Edit2->setText(QString::number(HistoryPages));
        Label3->setText(QString::asprintf("第       页共%.3d页", HistoryPages));
        ComboBoxRQ->clear();
        // Dates are offered for the full history only, not for search results.
        if (Find.isEmpty() && HistoryPages > 0 && recs.size() > 1) {
            for (const QString &d : TMyXML::NodeText(recs[1]).split(u',', Qt::SkipEmptyParts)) {
                // A date that cannot be converted is left out and the others are still listed.
                try {
                    ComboBoxRQ->addItem(IntDateText(d.trimmed().toInt()));
                } catch (...) {
                }
            }
            ComboBoxRQ->setCurrentIndex(0);
        }
    } else {
        // A failed call looks like an empty history: the result is 0 and callers start no query.
        HistoryPages = 0;
        Edit2->setText(QStringLiteral("0"));
        Label3->setText(QStringLiteral("第             页共0页"));
        ComboBoxRQ->clear();
    }
    UpdatePageButtons(HistoryPages);
    // Edit2 was set to HistoryPages in both branches, so this returns the page count.
    return Edit2->text().toInt();
}

void THistoryPane::StartQuery()
{
    // A start while one runs asks again once it ends: the page shown is the one asked for last.
    if (m_running) {
        m_pending = true;
        return;
    }
    m_running = true;
    int page;
    if (DateTag >= 20000001) {
        page = DateTag;
        // A date serves for one query; the next start goes by Edit2 again.
        DateTag = 0;
    } else {
        bool ok = false;
        int shown = Edit2->text().toInt(&ok);
        if (!ok || shown < 1)
            shown = 1;
        // The request numbers pages in the opposite direction to the display: of 5 pages, shown
        // page 5 is asked for as 1 and shown page 1 as 5.
        page = HistoryPages - shown + 1;
    }
    // Built before the thread starts, so that the worker gets a finished string and reads none of
    // the pane's fields.
    const QString params = m_req.PageParams(HistoryFind, page, 10);
    if (m_thread) {
        // The previous worker has already delivered its result, since m_running was clear, so this
        // only waits for it to finish before it is deleted.
        m_thread->wait();
        delete m_thread;
    }
    QPointer<THistoryPane> self(this);
    m_thread = QThread::create([self, params] {
        TMyXML doc;
        const bool ok = WebCallToDoc(doc, {}, params, QStringLiteral("GetQQHostTMsg"));
        const QString xml = ok ? doc.GetXml() : QString();
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, ok, xml] {
                    // Checked again because the pane may go away between the posting and the
                    // running of this call.
                    if (self)
                        self->queryDone(ok, xml);
                },
                Qt::QueuedConnection);
    });
    m_thread->start();
}

void THistoryPane::queryDone(bool ok, const QString &xml)
{
    // Cleared first, because the StartQuery below would otherwise only mark itself as pending
    // again.
    m_running = false;
    if (m_pending) {
        // The result just received is dropped, even a good one, because a newer request has
        // replaced it.
        m_pending = false;
        StartQuery();
        return;
    }
    if (!ok) {
        // The view keeps its content; the request is tried again later, less often each time.
        m_retry->start(m_retryMs);
        // After a success the waits run 1, 2, 4, 8 and 16 seconds, then stay at 30.
        m_retryMs = std::min(m_retryMs * 2, 30000);
        return;
    }
    m_retryMs = 1000;
    PageDoc = xml;
    // The set hides rows of the page held in PageDoc, so a newly fetched page starts without it.
    m_deleted.clear();
    RenderHistoryPage();
}

void THistoryPane::RenderHistoryPage()
{
    ClearHistoryView();
    TMyXML doc;
    // The view is already cleared here, so a page that does not parse leaves it empty.
    if (!doc.LoadXml(PageDoc))
        return;
    for (int i = 0; i < doc.RecordCount(); ++i) {
        const QString msg = doc.GetStr(i, QStringLiteral("MSG"), QString());
        const qint64 id = doc.GetStr(i, QStringLiteral("ID"), QStringLiteral("0")).toLongLong();
        // A null text is the default passed to GetStr above and means that the record has no
        // message to show.
        if (msg.isNull() || m_deleted.contains(id))
            continue;
        AddHistoryRow(msg, doc.GetStr(i, QStringLiteral("FYXM"), {}), doc.GetStr(i, QStringLiteral("FYID"), {}),
                      doc.GetStr(i, QStringLiteral("FYDT"), {}), id);
    }
    WebBrowser3->ScrollToEnd();
}

void THistoryPane::AddHistoryRow(const QString &Msg, const QString &Name, const QString &SenderId,
                                 const QString &DateText, qint64 Id)
{
    // The own account's rows get the same class as own lines in the chat window, the others that
    // of the peer's lines.
    const QString cls = SenderId == m_req.OwnId ? QStringLiteral("FYDX") : QStringLiteral("JSDX");
    WebBrowser3->Append(QStringLiteral("<div><a class=\"%1\">%2 %3</a> <a class=\"mmr\" "
                                       "href=\"Open://删除历史=%4\" title=\"删除此记录\"><img src=\"%5\"/></a></div>")
                            .arg(cls, Name.toHtmlEscaped(), DateText.toHtmlEscaped())
                            .arg(Id)
                            .arg(DeleteIconUrl.toHtmlEscaped()),
                        ChatPageView::FromWindow);
    // Appended apart from the head line and marked FromBody: the link handler obeys the delete
    // command only in FromWindow content, so a link inside a message cannot delete a row.
    WebBrowser3->Append(QStringLiteral("<div style=\"%1\">%2</div>")
                            .arg(SafePeerStyle(GetSendStyle(SenderId)).toHtmlEscaped(), ChatTextDecode(Msg)),
                        ChatPageView::FromBody);
}

void THistoryPane::UpdatePageButtons(int Page)
{
    // Needs HistoryPages to be current. With no pages, Page is 0 and all four buttons are
    // disabled.
    bsSkinSpeedButtonA->setEnabled(Page > 1);
    bsSkinSpeedButtonB->setEnabled(Page > 1);
    bsSkinSpeedButtonC->setEnabled(Page < HistoryPages);
    bsSkinSpeedButtonD->setEnabled(Page < HistoryPages);
}

bool THistoryPane::DeleteHistory(double Begin, double End)
{
    // A Begin of 0 stands for the whole history and must go out unshifted. Otherwise 1900-01-01,
    // which is 2 in DelphiDays, is sent as 0.
    if (Begin != 0) {
        // The service counts days from 1900-01-01.
        Begin -= 2;
        End -= 2;
    }
    TCrcDec dec;
    // Ten decimals of a day are about 9 microseconds, so the milliseconds of the chosen times
    // survive.
    WebCallParams(m_req.DeleteParams(QString::asprintf("%0.10f", Begin), QString::asprintf("%0.10f", End)),
                  QStringLiteral("DeleteAnyMsg"), dec);
    if (dec.Flag != 0) {
        // The failure is reported here, so callers need no message of their own.
        Dialogs::messageBox(Gbk::decode(dec.Text), QStringLiteral("错误"), Dialogs::Ok | Dialogs::IconError, this);
        return false;
    }
    return true;
}

void THistoryPane::ClearHistoryView()
{
    WebBrowser3->Clear();
}

void THistoryPane::Open()
{
    PanelFindMsg->hide();
    // The count comes first because StartQuery works from the HistoryPages and Edit2 it sets.
    if (LoadHistoryCount(QString()) > 0)
        StartQuery();
}

void THistoryPane::DeleteRow(qint64 Id)
{
    try {
        MarkMsgDeleted(Id);
    } catch (const TRecordError &e) {
        Dialogs::messageBox(e.Text, QStringLiteral("错误"), Dialogs::Ok | Dialogs::IconError, this);
        return;
    }
    // The row disappears by redrawing the page already held, without a new request, so the page
    // shows one row fewer until the next query.
    m_deleted.insert(Id);
    RenderHistoryPage();
}

void THistoryPane::GoPage(int Page)
{
    // Must precede StartQuery, which takes the page from this field.
    Edit2->setText(QString::number(Page));
    StartQuery();
    UpdatePageButtons(Page);
}

void THistoryPane::ToggleSearch()
{
    // isVisible is false while the pane itself is not on screen; isHidden tells whether the panel
    // was hidden explicitly, so an opened panel is recognised in both cases.
    if (PanelFindMsg->isVisible() || !PanelFindMsg->isHidden()) {
        PanelFindMsg->hide();
        // Cleared before the reload, since StartQuery puts HistoryFind into its request and would
        // otherwise still ask for the search results.
        HistoryFind.clear();
        Edit1->clear();
        if (LoadHistoryCount(QString()) > 0)
            StartQuery();
        ComboBoxRQ->show();
        return;
    }
    PanelFindMsg->show();
}

void THistoryPane::Search()
{
    // Kept in the field rather than a local, so the page buttons stay within the results until
    // ToggleSearch clears it.
    HistoryFind = Edit1->text().trimmed();
    if (HistoryFind.isEmpty()) {
        ShowEditTip(Edit1, QStringLiteral("请输入搜索关键字"), QStringLiteral("消息"));
        return;
    }
    if (LoadHistoryCount(HistoryFind) > 0) {
        StartQuery();
        // The date list belongs to the full history; ToggleSearch shows it again.
        ComboBoxRQ->hide();
    }
}

void THistoryPane::CustomClear()
{
    TSeleTimeForm form(this);
    if (Dialogs::execDialog(&form) != QDialog::Accepted)
        return;
    DeleteHistory(DelphiDays(form.QorDateTime1->DateTime()), DelphiDays(form.QorDateTime2->DateTime()));
    // The count is reloaded whether or not the deletion worked, because a cleared range changes
    // the number of pages that StartQuery calculates with.
    if (LoadHistoryCount(QString()) > 0)
        StartQuery();
}

void THistoryPane::ClearAll()
{
    if (Dialogs::messageBox(QStringLiteral("确定要清空当前的所有聊天记录吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    // Two zeros ask for everything. After a failure the view and the date list stay as they are.
    if (!DeleteHistory(0, 0))
        return;
    ClearHistoryView();
    ComboBoxRQ->clear();
}
