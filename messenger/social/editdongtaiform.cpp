/*
 * Collects a text and up to nine cropped pictures and publishes them as one feed post. Chosen
 * files wait in m_pending; cropNext shows them one at a time in a single reused cropper, whose
 * OnCropped puts the result into Slots and whose OnFinished brings up the next file. Slots holds
 * the picture files still on disk and decides what the buttons show, so refreshSlots has to follow
 * a change to it. Publishing stores the row first, because the upload needs its id, and deletes
 * the row again when the upload fails.
 */
#include "editdongtaiform.h"

#include "dialogs.h"
#include "editdtpicform.h"
#include "photoroutines.h"
#include "pltextframe.h"
#include "pubfunutil.h"
#include "socialrecords.h"
#include "urichedit.h"
#include "zkconst.h"
#include "zknetconst.h"
#include "zkweb.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TEditDongTaiForm::TEditDongTaiForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("EditDongTaiForm"));
    SetCaption(QStringLiteral("动态编辑"));
    SetIsMaxIcon(false);
    SetMinTaskLX(1);
    resize(330, 420);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 43, 4, 4);
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(106);
    for (int i = 0; i < 9; ++i) {
        ImageH[i] = new QPushButton(Panel1);
        ImageH[i]->setObjectName(QStringLiteral("ImageH%1").arg(i + 1));
        // A 3 x 3 grid with a pitch of 86: i = 4 is column 1, row 1, at (116, 99). Its delete
        // button starts 66 further right and is 14 wide, so both end at x = 196.
        ImageH[i]->setGeometry(30 + (i % 3) * 86, 13 + (i / 3) * 86, 80, 80);
        ImageH[i]->setIconSize(QSize(80, 80));
        ImageH[i]->setFlat(true);
        // Made after ImageH[i], so it is stacked above it and gets the clicks on that corner.
        LabelH[i] = new QPushButton(QStringLiteral("×"), Panel1);
        LabelH[i]->setObjectName(QStringLiteral("LabelH%1").arg(i + 1));
        LabelH[i]->setToolTip(QStringLiteral("删除"));
        LabelH[i]->setGeometry(30 + (i % 3) * 86 + 66, 13 + (i / 3) * 86, 14, 14);
        LabelH[i]->setStyleSheet(QStringLiteral("color: red"));
        LabelH[i]->hide();
        // The click handlers count slots from 1, the arrays from 0.
        connect(ImageH[i], &QPushButton::clicked, this, [this, i] { ImageH1Click(i + 1); });
        connect(LabelH[i], &QPushButton::clicked, this, [this, i] { LabelH1Click(i + 1); });
    }
    lay->addWidget(Panel1);
    PLTextFrame1 = new TPLTextFrame(this);
    PLTextFrame1->setObjectName(QStringLiteral("PLTextFrame1"));
    SetCommentPlaceholder(PLTextFrame1, QStringLiteral("我来说点什么吧…"));
    PLTextFrame1->OnCommentEvent = [this](TCommentEventRec &, const QString &) {
        PLTextFrame1bsSkinButton3Click();
        return quint8(2); // the window keeps or clears its own text
    };
    lay->addWidget(PLTextFrame1);
    lay->addStretch(1);
    refreshSlots();
}

TEditDongTaiForm::~TEditDongTaiForm()
{
    // Pictures that were never uploaded leave no files behind. The cropper has no parent, so it is
    // deleted here by hand; the QPointer is null if it is already gone.
    for (const Feed::TSlotFiles &f : std::as_const(Slots))
        removeFiles(f);
    delete m_cropper;
}

TEditDTPicForm *TEditDongTaiForm::Cropper()
{
    if (!m_cropper)
        m_cropper = new TEditDTPicForm;
    return m_cropper;
}

void TEditDongTaiForm::removeFiles(const Feed::TSlotFiles &F)
{
    QFile::remove(F.Large);
    QFile::remove(F.Small);
}

void TEditDongTaiForm::Clear()
{
    PLTextFrame1->RxRichEdit1->clear();
    for (const Feed::TSlotFiles &f : std::as_const(Slots))
        removeFiles(f);
    Slots.clear();
    m_pending.clear();
    refreshSlots();
}

// A fresh show starts empty. m_keepOnShow skips that for one show only, when a failed post brings
// the window back.
void TEditDongTaiForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    if (m_keepOnShow) {
        m_keepOnShow = false;
        return;
    }
    Clear();
    PLTextFrame1->SetEditMode(true);
    SetCaption(QStringLiteral("动态的发布"));
}

void TEditDongTaiForm::closeEvent(QCloseEvent *e)
{
    // Pictures waiting for an upload do not outlive the window's content.
    Clear();
    TMyForm::closeEvent(e);
}

// The first n buttons show thumbnails with a delete button, button n is the "+", the rest are
// hidden. With n = 2, slots 1 and 2 are filled and slot 3 adds; with n = 9 no index equals n, so
// there is no "+". The icons are read from the Small files, which must still exist.
void TEditDongTaiForm::refreshSlots()
{
    const int n = PictureCount();
    for (int i = 0; i < 9; ++i) {
        if (i < n) {
            ImageH[i]->setIcon(QPixmap(Slots[i].Small));
            ImageH[i]->setText(QString());
            LabelH[i]->show();
        } else if (i == n) {
            ImageH[i]->setIcon(QIcon());
            ImageH[i]->setText(QStringLiteral("+"));
            LabelH[i]->hide();
        } else {
            ImageH[i]->setIcon(QIcon());
            ImageH[i]->setText(QString());
            LabelH[i]->hide();
        }
        ImageH[i]->setVisible(i <= n);
    }
    Panel1->setFixedHeight(Feed::ComposerPanelHeight(n));
}

void TEditDongTaiForm::ImageH1Click(int N)
{
    // Only the "+" slot reacts; a click on a filled picture does nothing.
    if (N != PictureCount() + 1 || N > 9)
        return;
    const QStringList files = Dialogs::openFileNames(
        QStringLiteral("打开"), QString(),
        QStringLiteral(
            "All (*.png *.jpg *.jpeg *.bmp);;Portable Network Graphics (*.png);;JPEG Image File (*.jpg);;JPEG "
            "Image File (*.jpeg);;Bitmaps (*.bmp)"),
        this);
    // Each file in turn, into the next free slots.
    m_pending = files;
    m_nextSlot = N;
    cropNext();
}

// Shows the next readable file and returns; the rest of the list continues from OnFinished. Files
// that fail to load are skipped. With 7 slots filled and 4 files chosen, two crops fill the window
// and the other two files are dropped at the end. A picture closed without cropping fills no slot,
// so the next file gets the same number.
void TEditDongTaiForm::cropNext()
{
    while (!m_pending.isEmpty() && PictureCount() < 9) {
        const QString file = m_pending.takeFirst();
        TEditDTPicForm *c = Cropper();
        if (!c->LoadPicture(file, QStringLiteral("DTPhoto"), AID))
            continue;
        c->OnCropped = [this](TEditDTPicForm *Cr) { PictureCropped(Cr); };
        c->PID = AID;
        c->SlotIndex = PictureCount() + 1;
        // OnFinished runs inside the cropper's hideEvent. The queued call lets that hide end
        // before the same window is loaded and shown again, and the QPointer covers this form
        // being deleted in between.
        c->OnFinished = [self = QPointer<TEditDongTaiForm>(this)] {
            if (self)
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        if (self)
                            self->cropNext();
                    },
                    Qt::QueuedConnection);
        };
        c->show();
        return;
    }
    m_pending.clear();
}

// Takes over the two files the cropper wrote. A target of 0 means there is no place for them, so
// they are deleted; a filled target loses its old files first; otherwise the pair is appended.
void TEditDongTaiForm::PictureCropped(TEditDTPicForm *Cr)
{
    const Feed::TSlotFiles files{Cr->BigFile, Cr->SmallFile};
    const int n = Feed::TargetSlot(Cr->SlotIndex, PictureCount());
    if (n == 0) {
        removeFiles(files);
        return;
    }
    if (n <= PictureCount()) {
        removeFiles(Slots[n - 1]);
        Slots[n - 1] = files;
    } else {
        Slots.append(files);
    }
    refreshSlots();
}

void TEditDongTaiForm::LabelH1Click(int N)
{
    if (N < 1 || N > PictureCount())
        return;
    // The files go first: after RemoveSlot, index N - 1 no longer means this picture.
    removeFiles(Slots[N - 1]);
    Feed::RemoveSlot(Slots, N);
    refreshSlots();
}

void TEditDongTaiForm::PLTextFrame1bsSkinButton3Click()
{
    const QString text = RichEditToText(PLTextFrame1->RxRichEdit1);
    if (PictureCount() == 0) {
        ShowControlTip(ImageH[0], QStringLiteral("没有图片,不能发表!"), QStringLiteral("消息"));
        return;
    }
    if (text.isEmpty()) {
        ShowControlTip(PLTextFrame1->RxRichEdit1, QStringLiteral("没有文字,不能发表!"), QStringLiteral("消息"));
        return;
    }
    // Hidden rather than closed, because closeEvent would clear the text and pictures that the
    // upload and a retry need.
    hide();
    const qint64 id = AddFeedPost(text, int(LoginAccountNo), ZkNetConst::MyNickName, quint8(PictureCount()), 0);
    if (id > 0 && UploadPictures(id)) {
        if (OnPosted)
            OnPosted(this);
        Clear();
        close();
        return;
    }
    // No post without its pictures: the row goes, the window comes back with its content.
    if (id > 0)
        WebRunSql(Feed::DeletePostSql(id), true);
    // Must be set before show(), whose showEvent would otherwise empty the window.
    m_keepOnShow = true;
    show();
    Dialogs::messageBox(QStringLiteral("动态发布失败,请重试!"), QStringLiteral("消息"),
                        Dialogs::Ok | Dialogs::IconWarning, this);
}

// Deletes the local files only after a successful upload; on failure Slots stays whole for another
// try.
bool TEditDongTaiForm::UploadPictures(qint64 PostID)
{
    const bool ok = SendDTPhotos(PostID, Slots);
    if (ok) {
        for (const Feed::TSlotFiles &f : std::as_const(Slots))
            removeFiles(f);
        Slots.clear();
    }
    return ok;
}

// Reuses one window, and each call replaces the user id and the callback. If the window is already
// visible, show() raises no new showEvent, so text being written stays.
void ShowComposeWindow(int UserID, std::function<void()> AfterPost)
{
    static QPointer<TEditDongTaiForm> form;
    if (!form)
        form = new TEditDongTaiForm;
    form->AID = UserID;
    form->OnPosted = [AfterPost](TEditDongTaiForm *) {
        if (AfterPost)
            AfterPost();
    };
    form->show();
    form->raise();
}
