#pragma once
// "数据管理": backup to a local file or for the cloud disk, restore from a file, and the three
// destructive server procedures (clear, tidy, carry-forward), each behind the user's password.
#include "qorjcunit.h"

#include <functional>

class QLineEdit;
class QProgressBar;
class QPushButton;
class SeamTimer;
class TInputMMForm;

// The guard text the server procedures check (a setting; the default is the shipped value).
QString BackupGuard();
// "<company>-Quelbo数据备份<yyyy年mm月dd日>.QBK", with every character that could leave the
// folder or is not allowed in a file name replaced by "_".
QString DefaultBackupName(const QString &Company, const QDate &Day);
// Path with its extension made ".QBK".
QString WithQbkExtension(const QString &Path);
// The parts of a restore: (flags, bytes) with the first/last flags; the last part carries the MD5.
struct TRestorePart {
    QString Flags;
    qint64 Offset = 0;
    qint64 Length = 0;
};
QList<TRestorePart> RestoreParts(qint64 FileSize, qint64 PartSize = 1048576);

class TSJGLForm : public TQORJCForm
{
    Q_OBJECT
public:
    explicit TSJGLForm(QWidget *parent = nullptr);

    bool Downloading = false;
    // Fired with true after a verified network backup (the main window passes the path on).
    std::function<void(bool Ok, const QString &Path)> OnBackupDone;

    QLineEdit *QorLabeledWLDW;  // local backup file
    QLineEdit *QorLabeledEdit1; // file to restore
    QLineEdit *QorLabeledEdit2; // network backup name
    QPushButton *bsSkinSpeedButton1, *bsSkinSpeedButton2, *bsSkinSpeedButton3, *bsSkinSpeedButton4, *bsSkinSpeedButton5,
        *bsSkinSpeedButton6;
    QPushButton *BrowseLocal, *BrowseRestore;
    QProgressBar *ProgressBar1, *ProgressBar2, *ProgressBar3;
    SeamTimer *Timer1;
    TInputMMForm *InputMM;
    int Job = 0; // 1 local backup, 2 restore, 3 network backup

    void SetButtonsEnabled(bool On);
    void bsSkinSpeedButton1Click();
    void bsSkinSpeedButton2Click();
    void bsSkinSpeedButton3Click();
    void bsSkinSpeedButton4Click(); // 数据清空
    void bsSkinSpeedButton6Click(); // 数据清理
    void bsSkinSpeedButton5Click(); // 数据结转
    void QorLabeledWLDWButtonClick();
    void QorLabeledEdit1ButtonClick();
    void LocalBackup();
    void NetworkBackup();
    void Restore();

protected:
    void ShowStep() override;

private:
    bool passwordCancelled();
    // Asks the server for a backup and downloads it to Path: "" when verified, else the message.
    // Private: the file is new, of mode 0600 (never an existing name or a planted link).
    bool backupTo(const QString &Path, QProgressBar *Gauge, QString &Failure, bool Private = false);
    void runProcedure(const QString &Title, const QString &Sql);
};
