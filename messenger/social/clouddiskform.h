#pragma once
// The personal cloud disk window ("我的Ostrel") and its two recipient pickers: groups for a copy
// into group files, users and a remark for a cloud-send. Pickers answer through Picked; the
// window connects one row (or itself) at a time, and a freed row is never called.
#include "myunit.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "clouddisk.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TTPPanel;
class TYunCunFrame;

// A list that scrolls by -(wheel delta) / 10 pixels under the pointer and, with Keys, by 10
// pixels for Down and Up.
class TListScroller : public QObject
{
public:
    TListScroller(QAbstractScrollArea *Area, bool Keys);
    static constexpr int KeyStep = 10;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QAbstractScrollArea *m_area;
};

class TSelectQunForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectQunForm(QWidget *parent = nullptr);
    // name(id) rows, checkable; filled from the user's groups on the first show.
    QListWidget *ListGroups;
    QStringList Result;
    void FillFromGroups();
    void Send(); // "发送"

signals:
    void Picked(const QStringList &IDs, const QString &Remark, bool OK);

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
};

class TSelectYunForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectYunForm(QWidget *parent = nullptr);
    QLineEdit *EditSearch;
    QLineEdit *EditRemark;
    QLabel *LabelFile;
    QStackedWidget *Pages;
    QListWidget *ListContacts;
    QListWidget *ListFound;
    QListWidget *ListPicked;
    QStringList Result;
    void FillFromContacts();
    void SearchUsers(const QString &Text);
    // The selected item of List into the recipients (the own id never).
    void PickFromList(QListWidget *List);
    void RemovePicked();
    void Send(); // "发送"

signals:
    void Picked(const QStringList &IDs, const QString &Remark, bool OK);

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    // Enter, Up and Down in the edits go to the list shown.
    bool eventFilter(QObject *o, QEvent *e) override;
};

class TMYYunCunForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TMYYunCunForm(QWidget *parent = nullptr);

    QLabel *LabelCount;
    QLabel *LabelNick;
    // The own avatar; the window icon follows it.
    TTPPanel *TPPanel1;
    // What the disk holds against its nominal capacity.
    QLabel *LabelCapacity;
    QProgressBar *GaugeCapacity;
    QComboBox *ComboKind;
    QLineEdit *EditSearch;
    QListWidget *ListSuggest;
    QToolButton *BtnPrior;
    QToolButton *BtnNext;
    QList<QToolButton *> SpeedPages;
    QWidget *ListBox;
    QScrollArea *Scroll;
    TSelectQunForm *QunPicker;
    TSelectYunForm *YunPicker;

    qint64 Block = 1;
    qint64 Pages = 0;
    qint64 FileCount = 0;
    qint64 UsedBytes = 0;
    // Counts asked so far: a count whose answer comes after a later one's keeps out of its way.
    quint64 CountsAsked = 0;
    int RowCounter = 0;
    QString SearchKey;
    CloudDisk::TKindFilter Kind = CloudDisk::kfAll;

    QString FilterText() const;
    void Refresh();
    // The header: nickname, avatar, title and window icon.
    void ShowHeader();
    void ShowCapacity();
    void Recount();
    void ShowPageButtons();
    void LoadPage(qint64 Page);
    void UploadFile(const QString &Path);
    // The files chosen in the open dialog, each in turn.
    void UploadFiles(const QStringList &Paths);
    TYunCunFrame *AddGongXiangFile(qint64 OwnerID, qint64 UploaderID, quint8 RowMode, const QString &Remark,
                                   qint64 DownNum, bool CanDelete, const QString &DateText, qint64 FileSize,
                                   const QString &SourceName, const QString &FilePath, qint64 FileID);
    // The suggestions of the text typed; a reply that arrives after a newer keystroke is dropped.
    void Suggest(const QString &Text);
    void PickSuggestion(const QString &Text);
    void YunChuanChecked();
    void CopyCheckedToUsers(const QStringList &IDs, const QString &Remark, bool OK);
    QList<TYunCunFrame *> Rows() const;
    // Rows shown at once; the ones added beyond wait hidden and are shown ShowBatch at a time
    // from the message loop.
    static constexpr int ShownAtOnce = 16;
    static constexpr int ShowBatch = 24;
    void ShowWaitingRows();
    int WaitingRows() const { return int(m_unshown.size()); }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void countAgain();
    void openGroupPicker(TYunCunFrame *Row);
    void openUserPicker(TYunCunFrame *Row);
    QVBoxLayout *m_rows;
    bool m_headerPending = true;
    quint64 m_suggestSeq = 0;
    QList<QPointer<TYunCunFrame>> m_unshown;
    QTimer m_showTimer;
};

// The window, made once; the business client's backup files arrive here.
TMYYunCunForm *MYYunCunForm();
// The business client's backup files (copy-data 10) go up through the window.
void RegisterCloudDisk();
