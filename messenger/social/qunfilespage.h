#pragma once
// The "文件" page of the group window: the group's shared files, 10 a page, a type-ahead search
// by file name, uploads, and rows that delete for the uploader and the group's managers. The
// group window hosts the page and sets GroupId and OwnRole at show.
#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;
class QPushButton;
class QVBoxLayout;
class TAnyPageFrame;
class TGongXinagFrame;

class TQunFilesPage : public QWidget
{
    Q_OBJECT
public:
    explicit TQunFilesPage(QWidget *parent = nullptr);

    qint64 GroupId = 0;
    int OwnRole = 0; // 0 member, 1 administrator, 2 owner
    QString FileKeyword;
    qint64 FileCount = 0;
    qint64 FilePageCount = 0;
    qint64 CurrentPage = 0; // from 0
    int FileRowCount = 0;
    bool Loaded = false; // the refresh button's tag: the page loads on its first show only

    QLabel *LabelFNum;
    QLineEdit *Edit3;
    QListWidget *ListSuggest;
    QPushButton *BtnRefresh;
    QPushButton *BtnUpload;
    TAnyPageFrame *AnyPageFrame2;

    // The tab was shown.
    void PageShown();
    void Refresh(); // the refresh button: search dropped, counted again, page 0
    void RefreshSharedFiles();
    // The count follows the files: an upload stored or a row deleted counts them again; the rows
    // shown stay.
    void CountAgain();
    // Counts asked so far: a count whose answer comes after a later one's keeps out of its way.
    quint64 CountsAsked = 0;
    void LoadSharedFilePage(qint64 Page);
    TGongXinagFrame *AddSharedFileRow(qint64 OwnerID, qint64 UploaderID, quint8 RowMode, qint64 DownNum, bool CanDelete,
                                      const QString &DateText, qint64 FileSize, const QString &SourceName,
                                      const QString &FilePath, qint64 FileID);
    void UploadFiles(const QStringList &Paths);
    void Suggest(const QString &Text);
    void PickSuggestion(const QString &Text);
    QList<TGongXinagFrame *> Rows() const;

private:
    QWidget *m_box;
    QVBoxLayout *m_rows;
};
