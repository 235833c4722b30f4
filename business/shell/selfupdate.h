#pragma once
// Version check and self-update: the published version against the own one, the file digest
// request, the download beside the program with its MD5 check, and the swap of the running
// program the Linux way (the new file is written beside the program, renamed over it and the
// program is started again; the old one is kept as FD12345AB99FH.TMP).
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

// The digest the central service announces for a file (32 hex digits, zeros when missing);
// empty when the reply's seal was bad or no reply came.
QString RequestFileMd5(const QString &FileName);

bool SelfUpdate(QWidget *Parent);
bool DownloadSupportFile(const QString &Name);
// Swaps the running program for ProgramFolder/RelativeName and starts it; false when the new
// file is missing or the swap failed.
bool ReplaceRunningExe(const QString &RelativeName);

// The running program's file (a setting for tests) and how the new one is started.
QString &UpdateProgramPath();
std::function<bool(const QString &Path)> &StartUpdatedProgram();

// Opens a web page in the browser (the installer page when no update file is published).
std::function<void(const QString &Url)> &OpenWebPage();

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
