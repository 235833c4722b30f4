#pragma once
// The album upload window: the picture turned and, with "照片裁剪", cut by a frame, a caption,
// and "上传" posts a large picture (within 900 x 600) and a thumbnail (180 x 120) with SendPhotos.
// One window serves the run; pictures chosen while it is busy, or several at once, wait in its
// queue in order, each with the album it goes to and the window that asked, and a window closed
// in between gets no answer.
#include "editdtpicform.h"

#include <QList>
#include <QPointer>
#include <functional>

class QLineEdit;

class TEditPicForm : public TPicCropBase
{
    Q_OBJECT
public:
    explicit TEditPicForm(QWidget *parent = nullptr);

    QLineEdit *ImmeEdit1;            // the caption, at most 50 characters
    QPushButton *bsSkinSpeedButton2; // " 相同文字"
    QString AlbumKind;               // "GRPhoto" or "GXPhoto"
    QString LastCaption;
    // Raised after a successful upload, for the picture's opener only while it lives.
    std::function<void(TEditPicForm *Sender)> OnUploaded;

    // The picture of an album of Kind and owner Owner for Opener: shown now when the window is
    // free, else queued; Done runs after its upload while Opener lives.
    void Enqueue(const QString &File, const QString &Kind, qint64 Owner, QObject *Opener,
                 std::function<void(TEditPicForm *Sender)> Done);
    int Queued() const { return int(m_queue.size()); }
    // True while a picture waits for "上传" or the window's close.
    bool Busy() const { return m_busy; }

    bool LoadPicture(const QString &File, const QString &Kind, qint64 Owner);
    void bsSkinSpeedButton1Click();
    void bsSkinSpeedButton2Click();
    bool PostPhotos(const QString &LargeFile, const QString &ThumbFile, const QString &Caption);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    struct TPending {
        QString File, Kind;
        qint64 Owner = 0;
        QPointer<QObject> Opener;
        bool HasOpener = false;
        std::function<void(TEditPicForm *)> Done;
    };
    void next();
    // This picture is done with: the next waiting one follows.
    void finish();
    QList<TPending> m_queue;
    QPointer<QObject> m_opener;
    bool m_hasOpener = false;
    bool m_busy = false;
    bool m_posting = false;
};

// The run's album upload window (made on first use).
TEditPicForm *EditPicForm();
