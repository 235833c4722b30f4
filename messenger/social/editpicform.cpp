/*
 * Crops album pictures and uploads them one after another through a single window. Enqueue adds to
 * m_queue, next shows the first usable entry and sets m_busy, and finish frees the window and
 * schedules the next entry. A picture ends by closing the window or by a successful post;
 * m_posting marks a running post, during which closeEvent leaves the finishing to the click
 * handler. The opener is held weakly, so its callback runs only while it lives.
 */
#include "editpicform.h"

#include "albumlogic.h"
#include "dialogs.h"
#include "feedlogic.h"
#include "httpcomm.h"
#include "photoroutines.h"
#include "zknetconst.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>

TEditPicForm::TEditPicForm(QWidget *parent) : TPicCropBase(QSize(777, 514), parent)
{
    setObjectName(QStringLiteral("EditPicForm"));
    SetCaption(QStringLiteral("裁剪照片"));
    // Replaces the base's default boxes, which MakeOutputs passes on as size limits.
    BigBox = Album::LargeBox;
    SmallBox = Album::ThumbBox;
    const int y = bsSkinSpeedButton1->y();
    ImmeEdit1 = new QLineEdit(this);
    ImmeEdit1->setObjectName(QStringLiteral("ImmeEdit1"));
    ImmeEdit1->setPlaceholderText(QStringLiteral("输入照片名称或描述"));
    ImmeEdit1->setMaxLength(Album::CaptionLimit);
    ImmeEdit1->setGeometry(210, y, 340, 28);
    bsSkinSpeedButton2 = new QPushButton(QStringLiteral(" 相同文字"), this);
    bsSkinSpeedButton2->setObjectName(QStringLiteral("bsSkinSpeedButton2"));
    bsSkinSpeedButton2->setGeometry(560, y, 100, 28);
    bsSkinSpeedButton1->setText(QStringLiteral("上传"));
    bsSkinSpeedButton1->setObjectName(QStringLiteral("bsSkinSpeedButton1"));
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TEditPicForm::bsSkinSpeedButton1Click);
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, &TEditPicForm::bsSkinSpeedButton2Click);
}

void TEditPicForm::Enqueue(const QString &File, const QString &Kind, qint64 Owner, QObject *Opener,
                           std::function<void(TEditPicForm *)> Done)
{
    // HasOpener is stored apart from the pointer: a null QPointer alone could mean either that no
    // opener was given or that it has been destroyed.
    m_queue.append(TPending{File, Kind, Owner, QPointer<QObject>(Opener), Opener != nullptr, std::move(Done)});
    if (!m_busy && !m_posting)
        next();
}

// Entries whose opener is gone or whose file cannot be read are dropped; the first one shown sets
// m_busy and ends the loop.
void TEditPicForm::next()
{
    while (!m_busy && !m_queue.isEmpty()) {
        TPending p = m_queue.takeFirst();
        // The window that asked for it was closed meanwhile.
        if (p.HasOpener && !p.Opener)
            continue;
        if (!LoadPicture(p.File, p.Kind, p.Owner))
            continue;
        OnUploaded = std::move(p.Done);
        m_opener = p.Opener;
        m_hasOpener = p.HasOpener;
        PID = p.Owner;
        m_busy = true;
        show();
        raise();
    }
}

bool TEditPicForm::LoadPicture(const QString &File, const QString &Kind, qint64 Owner)
{
    AID = Owner;
    AlbumKind = Kind;
    if (!LoadPictureFile(File))
        return false;
    // Only after a successful load, so a bad file does not wipe the caption of the picture still
    // shown.
    ImmeEdit1->clear();
    return true;
}

void TEditPicForm::showEvent(QShowEvent *e)
{
    TPicCropBase::showEvent(e);
    SetCaption(QStringLiteral("上传图片"));
}

void TEditPicForm::closeEvent(QCloseEvent *e)
{
    TPicCropBase::closeEvent(e);
    // A close (not a minimise) ends this picture; the post in progress finishes it itself.
    if (e->isAccepted() && !m_posting)
        finish();
}

void TEditPicForm::finish()
{
    m_busy = false;
    OnUploaded = nullptr;
    m_opener.clear();
    m_hasOpener = false;
    // The next waiting picture once this close is over.
    if (!m_queue.isEmpty())
        QMetaObject::invokeMethod(this, &TEditPicForm::next, Qt::QueuedConnection);
}

void TEditPicForm::bsSkinSpeedButton2Click()
{
    ImmeEdit1->setText(LastCaption);
}

// Posts the picture with its caption; an empty caption needs a confirmation and leaves LastCaption
// alone. After a failed post an open window stays for another try, and MakeOutputs then writes new
// files.
void TEditPicForm::bsSkinSpeedButton1Click()
{
    if (!Loaded || m_posting)
        return;
    const QString caption = ImmeEdit1->text();
    if (caption.isEmpty()) {
        if (Dialogs::messageBox(QStringLiteral("建议将照片命名或加注描述,便于进行搜索,确定不加注文字吗?"),
                                QStringLiteral("消息"), Dialogs::OkCancel | Dialogs::IconQuestion,
                                this) != Dialogs::IdOk) {
            ImmeEdit1->setFocus();
            return;
        }
    } else {
        // Remembered before the upload, so the same-text button offers it even if the post fails.
        LastCaption = caption;
    }
    if (!MakeOutputs())
        return;
    m_posting = true;
    const bool ok = PostPhotos(BigFile, SmallFile, caption);
    // Must be off before close() below, or closeEvent would skip finish and the queue would stop.
    m_posting = false;
    const bool closedMeanwhile = isHidden();
    if (!ok) {
        // closeEvent left this undone because the post was running.
        if (closedMeanwhile)
            finish();
        return;
    }
    if (OnUploaded && (!m_hasOpener || m_opener)) {
        // A copy, so the callback stays alive even if OnUploaded is changed while it runs.
        auto done = OnUploaded;
        done(this);
    }
    bsSkinCheckRadioBox1->setChecked(false);
    if (closedMeanwhile)
        finish();
    else
        close();
}

// Sends the fields and both files as one multipart request. Only the exact reply "11" counts as
// success; another reply that arrived leads to a session check. Both files are deleted whatever
// the result, so each attempt needs fresh ones.
bool TEditPicForm::PostPhotos(const QString &LargeFile, const QString &ThumbFile, const QString &Caption)
{
    const QList<Feed::TUploadPart> parts = {{QStringLiteral("UID"), QString::number(LoginAccountNo), false},
                                            {QStringLiteral("DID"), QString::number(AID), false},
                                            {QStringLiteral("ACap"), Caption, false},
                                            {QStringLiteral("FLX"), AlbumKind, false},
                                            {QStringLiteral("maxFile"), LargeFile, true},
                                            {QStringLiteral("minFile"), ThumbFile, true}};
    // A new UUID for each request makes it practically impossible for the separator to occur in
    // the picture data.
    const QByteArray boundary = "----QuelboXC" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray body;
    bool ok = false;
    if (BuildMultipart(parts, boundary, body)) {
        THttpClient http;
        http.UseCookies = true;
        http.Accept = "text/html, */*";
        http.ContentType = "multipart/form-data; boundary=" + boundary;
        const THttpResult r = http.Post(WebBase + QStringLiteral("ClentForm.aspx?LX=SendPhotos"), body);
        ok = r.Ok && r.Body == "11";
        if (r.Ok && !ok)
            CheckWebSession();
    }
    QFile::remove(LargeFile);
    QFile::remove(ThumbFile);
    return ok;
}

// The QPointer turns null if the window is deleted, and the next call then makes a new one.
TEditPicForm *EditPicForm()
{
    static QPointer<TEditPicForm> one;
    if (!one)
        one = new TEditPicForm;
    return one;
}
