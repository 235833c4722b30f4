#pragma once
// What both programs' self-update share: the progress window, the digest the central service
// announces for a published file, the checked download beside the program, and the browser hook
// for the installer page.
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

// The digest the central service announces for a file (32 hex digits, zeros when missing);
// empty when the reply's seal was bad or no reply came.
QString RequestFileMd5(const QString &FileName);

// True when Md5 is the answer for a file the server does not publish.
bool IsMissingFileMd5(const QString &Md5);

class TJDTForm;
// GETs Url while Progress, when given, follows the transfer, and writes it into File only when it
// arrived whole and its MD5 equals Md5 (any letter case); true then. Otherwise nothing is written.
bool DownloadCheckedFile(const QString &Url, const QString &File, const QString &Md5, TJDTForm *Progress = nullptr);

// Opens a web page in the browser (the installer page when no update file is published).
std::function<void(const QString &Url)> &OpenWebPage();

// The small progress window shown while a new program is downloaded.
class TJDTForm : public QWidget
{
    Q_OBJECT
public:
    explicit TJDTForm(QWidget *parent = nullptr);
    void Start(const QString &Text);
    void SetMax(qint64 N);
    void SetProgress(qint64 N);
    void Stop();
    bool Active = false;
    QLabel *Label1;
    QProgressBar *Gauge1;
};
