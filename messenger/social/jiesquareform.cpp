/*
 * Cuts a square out of a picture and hands the result to OnCropped. LoadPicture opens the editing
 * state, PlaceFrame sets the frame with a new Dragger bound to the picture, and dragging or the
 * arrow keys then change it. The OK button builds the outputs, calls OnCropped and closes, which
 * deletes the window.
 */
#include "jiesquareform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

TJIESquareForm::TJIESquareForm(QWidget *parent) : TPicCropBase(QSize(488, 433), parent)
{
    setObjectName(QStringLiteral("JIESquareForm"));
    SetCaption(QStringLiteral("编辑定比图片"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(618, 465 + 30);
    bsSkinCheckRadioBox1->hide();
    bsSkinSpeedButton12->move(500, 120);
    bsSkinSpeedButton1->setText(QStringLiteral("确定"));
    bsSkinSpeedButton1->move(500, 400);
    bsSkinSpeedButton1->setEnabled(false);
    BigBox = QSize(600, 600);
    PaintBox1->Thirds = true;
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TJIESquareForm::SpeedButtonOKClick);
}

// The picture may be loaded before the window is shown, so the state is reset only when none is
// there.
void TJIESquareForm::showEvent(QShowEvent *e)
{
    TPicCropBase::showEvent(e);
    if (!Loaded) {
        EditState = 0;
        PaintBox1->hide();
    }
    SetCaption(QStringLiteral("编辑图片"));
}

bool TJIESquareForm::LoadPicture(const QString &File)
{
    if (!LoadPictureFile(File))
        return false;
    EditState = 2;
    bsSkinSpeedButton1->setEnabled(true);
    return true;
}

void TJIESquareForm::PlaceFrame()
{
    // The largest square that fits, or 20 when either side is under 80: 300 x 200 gives 200, 70 x
    // 300 gives 20.
    const int side = PictureRect.width() < 80 || PictureRect.height() < 80
                         ? 20
                         : std::min(PictureRect.width(), PictureRect.height());
    PaintBox1->setGeometry((Image1->width() - side) / 2, (Image1->height() - side) / 2, side, side);
    PaintBox1->show();
    // Every placing starts from a fresh controller.
    delete Dragger;
    Dragger = new uDrag::TDragClass(Image1);
    // Uses left + width because QRect::right() is one less.
    Dragger->DragBounds = {PictureRect.left(), PictureRect.top(), PictureRect.left() + PictureRect.width(),
                           PictureRect.top() + PictureRect.height()};
    Dragger->AddControl(PaintBox1);
    Dragger->SetHandlesVisible(true);
    PaintBox1->update();
}

void TJIESquareForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (EditState != 2)
        return;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        bsSkinSpeedButton1->click();
        return;
    }
    QRect r = PaintBox1->geometry();
    // Shift must be the sole modifier; it then moves the right or bottom edge, shrinking no
    // further than 15 pixels, while the opposite edge stays.
    const bool shift = e->modifiers() == Qt::ShiftModifier;
    switch (e->key()) {
    case Qt::Key_Left:
        if (!shift)
            r.translate(-1, 0);
        else if (r.width() - 1 >= 15)
            r.setWidth(r.width() - 1);
        break;
    case Qt::Key_Right:
        shift ? r.setWidth(r.width() + 1) : r.translate(1, 0);
        break;
    case Qt::Key_Up:
        if (!shift)
            r.translate(0, -1);
        else if (r.height() - 1 >= 15)
            r.setHeight(r.height() - 1);
        break;
    case Qt::Key_Down:
        shift ? r.setHeight(r.height() + 1) : r.translate(0, 1);
        break;
    default:
        TPicCropBase::keyPressEvent(e);
        return;
    }
    PaintBox1->setGeometry(r);
    PaintBox1->update();
    // The frame was moved in code, so its handles have to be moved too.
    if (Dragger)
        Dragger->PlaceHandles(r);
}

void TJIESquareForm::SpeedButtonOKClick()
{
    // If the outputs fail the window stays open. OnCropped runs before close(), while the cropper
    // still exists.
    if (!Loaded || !MakeOutputs())
        return;
    if (OnCropped)
        OnCropped(this);
    close();
}

void TJIESquareForm::closeEvent(QCloseEvent *e)
{
    delete Dragger;
    Dragger = nullptr;
    TPicCropBase::closeEvent(e);
}
