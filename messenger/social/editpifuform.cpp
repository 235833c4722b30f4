/*
 * Lets the user choose a 2 : 1 part of a picture and post it. LoadPictureFile enables the two
 * buttons, PlaceFrame sets the starting frame with a fresh Dragger, and later changes of the frame
 * reach frameMoved, which corrects its shape through FitSkinFrame. Either button first runs
 * MakeSkinFile, which cuts the picture and keeps the path in SkinFile. The form owns that file and
 * deletes it when it is replaced or the form is destroyed.
 */
#include "editpifuform.h"

#include "photoroutines.h"
#include "setpfform.h"
#include "zkconst.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>

QRect PlaceSkinFrameRect(const QRect &PictureRect)
{
    const int w = PictureRect.width(), h = PictureRect.height();
    // A picture wider than 2 : 1 is limited by its height, others by their width: 600 x 200 gives
    // 400 x 200, and so does 400 x 300. Testing h first avoids a division by zero.
    const QSize size = h > 0 && w / double(h) > 2 ? QSize(h * 400 / 200, h) : QSize(w, w * 200 / 400);
    QRect r(QPoint(0, 0), size);
    r.moveCenter(PictureRect.center());
    return r;
}

QRect FitSkinFrame(const QRect &Frame, const QRect &PictureRect)
{
    // The corner drags keep the frame square; the skin wants 2 : 1, never past the picture.
    const int w = std::max(2, std::min({Frame.width(), PictureRect.width(), PictureRect.height() * 2}));
    // A 300 x 300 frame over a 480 x 120 picture gets w = 240 and becomes 240 x 120. The size is
    // reduced before the clamps, because std::clamp needs a lower limit that is not above the
    // upper one.
    QRect r(Frame.topLeft(), QSize(w, w / 2));
    r.moveLeft(std::clamp(r.left(), PictureRect.left(), PictureRect.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), PictureRect.top(), PictureRect.bottom() + 1 - r.height()));
    return r;
}

TEDITPiFuForm::TEDITPiFuForm(QWidget *parent) : TPicCropBase(QSize(488, 433), parent)
{
    setObjectName(QStringLiteral("EDITPiFuForm"));
    SetCaption(QStringLiteral("编辑皮肤图片"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(618, 465 + 30);
    bsSkinCheckRadioBox1->hide();
    bsSkinSpeedButton1->hide();
    bsSkinSpeedButton12->move(500, 120);
    SpeedButtonOK = new QPushButton(QStringLiteral("确定"), this);
    SpeedButtonOK->setObjectName(QStringLiteral("SpeedButtonOK"));
    SpeedButtonOK->setGeometry(500, 400, 100, 28);
    SpeedButtonShare = new QPushButton(QStringLiteral("公用"), this);
    SpeedButtonShare->setObjectName(QStringLiteral("SpeedButtonShare"));
    SpeedButtonShare->setGeometry(500, 360, 100, 28);
    SpeedButtonOK->setEnabled(false);
    SpeedButtonShare->setEnabled(false);
    PaintBox1->Thirds = true;
    PaintBox1->OnChange = [this] { frameMoved(); };
    connect(SpeedButtonOK, &QPushButton::clicked, this, &TEDITPiFuForm::SpeedButtonOKClick);
    connect(SpeedButtonShare, &QPushButton::clicked, this, &TEDITPiFuForm::SpeedButtonShareClick);
}

TEDITPiFuForm::~TEDITPiFuForm()
{
    dropSkinFile();
}

void TEDITPiFuForm::dropSkinFile()
{
    if (!SkinFile.isEmpty())
        QFile::remove(SkinFile);
    SkinFile.clear();
}

void TEDITPiFuForm::showEvent(QShowEvent *e)
{
    TPicCropBase::showEvent(e);
    if (!Loaded) {
        EditState = 0;
        PaintBox1->hide();
    }
}

bool TEDITPiFuForm::LoadPictureFile(const QString &File)
{
    if (!TPicCropBase::LoadPictureFile(File))
        return false;
    EditState = 2;
    SpeedButtonOK->setEnabled(true);
    SpeedButtonShare->setEnabled(true);
    return true;
}

void TEDITPiFuForm::PlaceFrame()
{
    PaintBox1->setGeometry(PlaceSkinFrameRect(PictureRect));
    PaintBox1->show();
    // The drag bounds belong to one PictureRect, so a new placing needs a new Dragger. They use
    // left + width, since QRect::right() is one less.
    delete Dragger;
    Dragger = new uDrag::TDragClass(Image1);
    Dragger->DragBounds = {PictureRect.left(), PictureRect.top(), PictureRect.left() + PictureRect.width(),
                           PictureRect.top() + PictureRect.height()};
    Dragger->AddControl(PaintBox1);
    Dragger->OnChange = [this](QObject *) { frameMoved(); };
    Dragger->SetHandlesVisible(true);
    Dragger->PlaceHandles(PaintBox1->geometry());
    PaintBox1->update();
}

void TEDITPiFuForm::frameMoved()
{
    const QRect r = FitSkinFrame(PaintBox1->geometry(), PictureRect);
    if (r != PaintBox1->geometry())
        PaintBox1->setGeometry(r);
    // Dragger is null before the first PlaceFrame and after closeEvent. The handles go to the
    // corrected frame, not the one that was dragged.
    if (Dragger)
        Dragger->PlaceHandles(r);
    PaintBox1->update();
}

bool TEDITPiFuForm::MakeSkinFile()
{
    if (!Loaded || PictureRect.isEmpty())
        return false;
    // The frame's inside, in the picture's own pixels.
    const QRect inner = PaintBox1->geometry().adjusted(1, 1, -1, -1).translated(-PictureRect.topLeft());
    // PictureRect at (10, 20), 400 wide, showing an 800 wide picture gives scale 2; a 400 x 200
    // frame at the same corner has its inside at (1, 1), 398 x 198, so source is (2, 2), 796 x
    // 396.
    const double scale = turnedOriginal().width() / double(PictureRect.width());
    const QRect source(int(inner.left() * scale), int(inner.top() * scale), int(inner.width() * scale),
                       int(inner.height() * scale));
    QString error;
    const QString file = MakeCutFile(PictureFile, source, Turns, QSize(400, 200), error);
    if (file.isEmpty())
        return false;
    // The former cut is dropped only once a new one exists, so a failed cut leaves SkinFile as it
    // was.
    dropSkinFile();
    SkinFile = file;
    return true;
}

void TEDITPiFuForm::SpeedButtonOKClick()
{
    if (!MakeSkinFile())
        return;
    PostOwnSkin(0, SkinFile, this);
    // Closing destroys the form through WA_DeleteOnClose, and the cut file with it, so OnOK runs
    // while SkinFile still exists.
    if (OnOK)
        OnOK(this);
    close();
}

void TEDITPiFuForm::SpeedButtonShareClick()
{
    if (!MakeSkinFile())
        return;
    // A refused publication leaves the editor open with its picture.
    if (!PostSkinPicture(0, 0, SkinFile))
        return;
    if (OnShared)
        OnShared(this);
    close();
}

void TEDITPiFuForm::keyPressEvent(QKeyEvent *e)
{
    if (EditState == 2 && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        SpeedButtonOK->click();
        return;
    }
    TPicCropBase::keyPressEvent(e);
}

void TEDITPiFuForm::closeEvent(QCloseEvent *e)
{
    delete Dragger;
    Dragger = nullptr;
    TPicCropBase::closeEvent(e);
}
