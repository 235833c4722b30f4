#pragma once
// The history tab of the conversation windows: ten stored messages a page, newest page first,
// the dates with messages, a keyword search and deletion of a row, a range or everything. The
// windows differ only in their request parameters.
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>

class ChatPageView;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QThread;
class SeamTimer;

struct THistoryRequests {
    // GetQQRecn, GetQQHostTMsg and DeleteAnyMsg parameters (BEL separated).
    std::function<QString(const QString &Find)> CountParams;
    // Page counts from the newest; Len rows a page (the pane shows ten).
    std::function<QString(const QString &Find, int Page, int Len)> PageParams;
    std::function<QString(const QString &Begin, const QString &End)> DeleteParams;
    // The own id as the rows' FYID carries it (own rows get the class FYDX).
    QString OwnId;
};

class THistoryPane : public QWidget
{
    Q_OBJECT
public:
    explicit THistoryPane(const THistoryRequests &Requests, QWidget *parent = nullptr);
    ~THistoryPane() override;

    ChatPageView *WebBrowser3;
    QComboBox *ComboBoxRQ;
    QPushButton *bsSkinSpeedButtonA, *bsSkinSpeedButtonB, *bsSkinSpeedButtonC, *bsSkinSpeedButtonD;
    QLineEdit *Edit2;
    QLabel *Label3;
    QPushButton *bsSkinSpeedButton6;  // "搜索": the search bar
    QPushButton *bsSkinSpeedButton13; // "清除"
    QMenu *PopupMenuDelMsg;
    QAction *N12, *N13;
    QWidget *PanelFindMsg;
    QLineEdit *Edit1;
    QPushButton *bsSkinSpeedButton7;

    QString HistoryFind;
    int HistoryPages = 0;
    // A chosen date (yyyymmdd) for the next query; 0 otherwise.
    int DateTag = 0;
    // The last page's reply, as XML.
    QString PageDoc;

    // Count and dates; returns the page now in Edit2.
    int LoadHistoryCount(const QString &Find);
    // Runs the page query on its own thread; retries back off from 1 s to 30 s. A start while
    // one runs runs again after it.
    void StartQuery();
    bool QueryRunning() const { return m_running; }
    void RenderHistoryPage();
    void AddHistoryRow(const QString &Msg, const QString &Name, const QString &SenderId, const QString &DateText,
                       qint64 Id);
    void UpdatePageButtons(int Page);
    // Days since 1899-12-30 (time as fraction); 0/0 deletes everything.
    bool DeleteHistory(double Begin, double End);
    void ClearHistoryView();
    // Opening the tab: search bar hidden, count loaded, the query started when there are pages.
    void Open();
    // The "删除历史" link of a row: the row goes only once the mark is stored.
    void DeleteRow(qint64 Id);

    void GoPage(int Page);
    void ToggleSearch();
    void Search();
    void CustomClear();
    void ClearAll();

private:
    void queryDone(bool ok, const QString &xml);
    THistoryRequests m_req;
    QThread *m_thread = nullptr;
    SeamTimer *m_retry;
    int m_retryMs = 1000;
    bool m_running = false;
    bool m_pending = false;
    QSet<qint64> m_deleted;
};

// Days since 1899-12-30 of a date-time, the time as fraction.
double DelphiDays(const QDateTime &When);
