#pragma once
// The window in which the user writes a feed post: a text with emoticons and one to nine
// pictures, each cropped first; "发表" stores the post and uploads the pictures with it.
#include "feedlogic.h"
#include "myunit.h"

#include <QPointer>
#include <functional>

class QLabel;
class QPushButton;
class TEditDTPicForm;
class TPLTextFrame;

class TEditDongTaiForm : public TMyForm
{
    Q_OBJECT
public:
    explicit TEditDongTaiForm(QWidget *parent = nullptr);
    ~TEditDongTaiForm() override;
    QWidget *Panel1;
    QPushButton *ImageH[9];
    QPushButton *LabelH[9];
    TPLTextFrame *PLTextFrame1;
    std::function<void(TEditDongTaiForm *)> OnPosted;
    // The filled slots in order (PictureCount = Slots.size()).
    QList<Feed::TSlotFiles> Slots;
    int PictureCount() const { return int(Slots.size()); }
    // The cropper the window uses (made on first use).
    TEditDTPicForm *Cropper();

    void ImageH1Click(int N);
    void LabelH1Click(int N);
    void PictureCropped(TEditDTPicForm *Cropper);
    void PLTextFrame1bsSkinButton3Click();
    bool UploadPictures(qint64 PostID);
    // Empties the window: text, pictures and their files.
    void Clear();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void cropNext();
    void refreshSlots();
    void removeFiles(const Feed::TSlotFiles &F);
    QStringList m_pending;
    int m_nextSlot = 0;
    QPointer<TEditDTPicForm> m_cropper;
    bool m_keepOnShow = false;
};

// Opens the program's one compose window for the user; AfterPost runs after a complete post.
void ShowComposeWindow(int UserID, std::function<void()> AfterPost);
