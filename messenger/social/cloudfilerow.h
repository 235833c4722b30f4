#pragma once
// A row of a cloud file list: TYunCunFrame in the personal cloud disk, TGongXinagFrame in a
// group's shared files. A row made for a new local file uploads it at once; a listed row
// downloads, copies and deletes. Transfers are CloudTransfer objects owned by the row: freeing
// the row (a page load, the window closing) cancels them and waits for their end.
#include "clouddisktransfer.h"

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QToolButton;

namespace CloudRows {
// The folder of the last download (both row kinds); empty at start.
QString &LastDownloadFolder();
// How a file or folder is opened ("open"); tests replace it.
std::function<void(const QUrl &)> &OpenUrlProc();
// Shows the personal cloud disk (the disk window sets it).
std::function<void()> &ShowDiskProc();
// The file name shortened to 48 characters, its extension kept.
QString ShortName(const QString &Name, int Max = 48);
} // namespace CloudRows

class TCloudFileRow : public QFrame
{
    Q_OBJECT
public:
    qint64 OwnerID = 0;
    qint64 UploaderID = 0;
    quint8 RowMode = 1;
    qint64 FileID = 0;
    QString FilePath;
    QString FileName;
    qint64 FileSize = 0;
    QString SourceName;
    qint64 DownNum = 0;
    QString Remark;
    bool CanDelete = false;
    QColor RowColor = Qt::white;
    quint8 TransferState = 0;
    QString SavePath;

    QLabel *LabelIcon;
    QLabel *LabelName;
    QLabel *LabelSize;
    QLabel *LabelSource;
    QLabel *LabelDown;
    QLabel *LabelDate;
    // Why the last transfer failed; hidden while none did.
    QLabel *LabelState;
    QProgressBar *Gauge;
    QToolButton *BtnDown;
    QToolButton *BtnSecond;
    QToolButton *BtnThird;

    void Setup(qint64 AOwnerID, qint64 AUploaderID, quint8 ARowMode, const QString &ARemark, qint64 ADownNum,
               bool ACanDelete, const QString &DateText, qint64 AFileSize, const QString &ASourceName,
               const QString &AFilePath, qint64 AFileID);
    void SetRowColor(const QColor &C);
    void SetDownNum(qint64 N);
    void SetFilePath(const QString &P);
    void SetFileSize(qint64 N);
    void SetSourceName(const QString &S);
    // DownNum + 1 on screen and on the server: for a copy, and for a download once it completed.
    void CountDownload();
    bool Busy() const;

    // The buttons' actions.
    void Download();
    void DeleteOrCancel();
    virtual void SecondAction() = 0;
    CloudTransfer *Transfer() const { return m_transfer; }

signals:
    // The row left its list (deleted, or dropped by a click on its size).
    void Released(TCloudFileRow *Row);
    void TransferEnded(quint8 State);

protected:
    explicit TCloudFileRow(QWidget *parent);
    virtual QString DeleteQuestion() const = 0;
    virtual void SetBusy(bool Busy);
    virtual void EnableActions(bool On);
    void FinishTransfer(quint8 State, qint64 NewFileID, const QString &Saved);
    void ShowFailure(const QString &Words);
    void Release();
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

    CloudTransfer *m_transfer;
    bool m_busy = false;
};

class TYunCunFrame : public TCloudFileRow
{
    Q_OBJECT
public:
    explicit TYunCunFrame(QWidget *parent = nullptr);
    QToolButton *BtnYunChuan;
    QCheckBox *CheckBox;
    QLabel *LabelRemark;

    void SecondAction() override; // "转入群文件"
    void YunChuanAction();        // "云传"
    // The pickers' answers.
    void CopyToGroups(const QStringList &IDs, const QString &Remark, bool OK);
    bool CopyToUsers(const QStringList &IDs, const QString &Remark);
    void CopyToUsersPicked(const QStringList &IDs, const QString &Remark, bool OK);

signals:
    void WantGroupPicker(TYunCunFrame *Row);
    void WantUserPicker(TYunCunFrame *Row);

protected:
    QString DeleteQuestion() const override;
    void EnableActions(bool On) override;
};

class TGongXinagFrame : public TCloudFileRow
{
    Q_OBJECT
public:
    explicit TGongXinagFrame(QWidget *parent = nullptr);
    void SecondAction() override; // "转入Ostrel"

protected:
    QString DeleteQuestion() const override;
};

// "下载成功": the file name, the saved path; "打开", "打开文件夹", "关闭".
class TGXRecvOKForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGXRecvOKForm(QWidget *parent = nullptr);
    QLabel *Label1;
    QString SavedPath;
    void OpenFile();
    void OpenFolder();
};

// "成功转入Ostrel": the file name; "打开Ostrel", "关闭".
class TGXToYunCunForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGXToYunCunForm(QWidget *parent = nullptr);
    QLabel *Label1;
    void OpenDisk();
};

// The two notices, made once.
TGXRecvOKForm *GXRecvOKForm();
TGXToYunCunForm *GXToYunCunForm();
