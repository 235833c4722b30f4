/*
 * Shows a picture fitted into a view and cuts, turns and saves it. Frame and picture share the
 * view's coordinates, and only the shown copy is turned on screen; MakeOutputs works from the
 * file, with SourceRect mapping the frame to full-size pixels and Turns giving the rotation.
 * Redraw is the centre: loading, turning and the check box all lead to it, and it places or hides
 * the frame. In the feed's cropper, confirming hands the files to OnCropped before closing, and
 * the hide then fires OnFinished.
 */
#include "editdtpicform.h"

#include "dialogs.h"
#include "feedlogic.h"
#include "photoroutines.h"
#include "udragjtx.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

TCropFrame::TCropFrame(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::SizeAllCursor);
    hide();
}

void TCropFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The frame is a child of the view, so geometry() is in view coordinates and picks exactly the
    // part of Back that lies beneath it. Back must therefore be as large as the view.
    p.drawImage(rect(), Back, geometry());
    QPen pen(QColor(0, 120, 215));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (Thirds) {
        p.drawLine(0, height() / 3, width(), height() / 3);
        p.drawLine(0, height() * 2 / 3, width(), height() * 2 / 3);
        p.drawLine(width() / 3, 0, width() / 3, height());
        p.drawLine(width() * 2 / 3, 0, width() * 2 / 3, height());
        p.setPen(QColor(0, 128, 128));
    }
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TCropFrame::mousePressEvent(QMouseEvent *e)
{
    if (!OwnDrag)
        return;
    m_down = e->button() == Qt::LeftButton;
    // Global positions, because the frame itself moves under the pointer and local ones would
    // shift with it.
    m_press = e->globalPosition().toPoint();
    m_start = geometry();
    // The last 10 pixels of both sides resize: in a 200 x 100 frame, a press beyond x = 190 and y
    // = 90.
    m_resize = e->position().x() > width() - 10 && e->position().y() > height() - 10;
}

// Works from the geometry at the press, not from the previous move, so clamping does not add up
// errors. QRect::right() is the last pixel inside, hence the + 1: with Bounds from 100 and 400
// wide, a frame at x = 300 can grow to 200.
void TCropFrame::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_down)
        return;
    const QPoint d = e->globalPosition().toPoint() - m_press;
    QRect r = m_start;
    if (m_resize) {
        r.setWidth(std::max(15, std::min(m_start.width() + d.x(), Bounds.right() + 1 - r.left())));
        r.setHeight(std::max(15, std::min(m_start.height() + d.y(), Bounds.bottom() + 1 - r.top())));
    } else {
        // The inner std::max keeps the upper limit from falling below the lower one, which
        // std::clamp requires; a frame wider than the picture stays at its left edge.
        r.moveTo(
            std::clamp(m_start.left() + d.x(), Bounds.left(), std::max(Bounds.left(), Bounds.right() + 1 - r.width())),
            std::clamp(m_start.top() + d.y(), Bounds.top(), std::max(Bounds.top(), Bounds.bottom() + 1 - r.height())));
    }
    setGeometry(r);
    // The frame shows a different part of Back after each move, so it has to be painted again.
    update();
}

void TCropFrame::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_down)
        return;
    m_down = false;
    if (OnChange)
        OnChange();
}

TCropView::TCropView(QWidget *parent) : QWidget(parent)
{
}

void TCropView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (Back.isNull())
        return;
    p.drawImage(0, 0, Back);
    p.setPen(Qt::blue);
    // The outline falls one pixel outside the picture on each side, so the veil drawn next does
    // not darken it.
    p.drawRect(PictureRect.adjusted(-1, -1, 0, 0));
    if (Veil)
        p.fillRect(PictureRect, QColor(0, 0, 0, 128));
}

TPicCropBase::TPicCropBase(const QSize &ViewSize, QWidget *parent) : TMyForm(parent)
{
    SetIsMaxIcon(false);
    SetMinTaskLX(1);
    resize(ViewSize.width() + 10, ViewSize.height() + 107);
    Image1 = new TCropView(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(5, 34, ViewSize.width(), ViewSize.height());
    PaintBox1 = new TCropFrame(Image1);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    const int y = Image1->geometry().bottom() + 20;
    bsSkinCheckRadioBox1 = new QCheckBox(QStringLiteral("照片裁剪"), this);
    bsSkinCheckRadioBox1->setGeometry(10, y, 100, 24);
    bsSkinSpeedButton12 = new QPushButton(QStringLiteral(" 旋转"), this);
    bsSkinSpeedButton12->setGeometry(120, y, 80, 28);
    bsSkinSpeedButton1 = new QPushButton(this);
    bsSkinSpeedButton1->setGeometry(width() - 110, y, 90, 28);
    // clicked, not toggled: setChecked() in code does not redraw, so Turn calls Redraw itself.
    connect(bsSkinCheckRadioBox1, &QCheckBox::clicked, this, &TPicCropBase::Redraw);
    connect(bsSkinSpeedButton12, &QPushButton::clicked, this, &TPicCropBase::Turn);
}

// Decodes into locals first, so a bad file changes no member. Picture is only as large as the view
// needs; Original keeps the file's size for mapping the frame back.
bool TPicCropBase::LoadPictureFile(const QString &File)
{
    QSize original;
    const QImage shown = DecodeFitted(File, Image1->size(), &original);
    if (shown.isNull()) {
        // The window keeps what it showed.
        Dialogs::messageBox(QStringLiteral("不能读取该图片文件,请选择其他图片!"), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconWarning, this);
        return false;
    }
    PictureFile = File;
    Original = original;
    Turns = 0;
    Picture = shown;
    Loaded = true;
    Redraw();
    return true;
}

void TPicCropBase::Redraw()
{
    const QImage turned = Picture;
    PictureRect = Feed::FitCenter(turned.width(), turned.height(), Image1->width(), Image1->height());
    QImage back(Image1->size(), QImage::Format_RGB32);
    back.fill(Qt::white);
    {
        QPainter p(&back);
        p.drawImage(PictureRect, turned);
    }
    Image1->Back = back;
    Image1->PictureRect = PictureRect;
    PaintBox1->Back = back;
    PaintBox1->Bounds = PictureRect;
    Image1->Veil = CropOn();
    if (Image1->Veil)
        PlaceFrame();
    else {
        if (FrameDragger)
            FrameDragger->SetHandlesVisible(false);
        PaintBox1->hide();
    }
    Image1->update();
}

bool TPicCropBase::CropOn() const
{
    return bsSkinCheckRadioBox1->isChecked();
}

// Centres a frame of two thirds of the picture: 600 x 400 gives 400 x 266. If either side is under
// 80, both sides become 20.
void TPicCropBase::PlaceFrame()
{
    const int w = PictureRect.width() < 80 || PictureRect.height() < 80 ? 20 : PictureRect.width() * 2 / 3;
    const int h = PictureRect.width() < 80 || PictureRect.height() < 80 ? 20 : PictureRect.height() * 2 / 3;
    PaintBox1->setGeometry((Image1->width() - w) / 2, (Image1->height() - h) / 2, w, h);
    PaintBox1->show();
    // A fresh controller each time: one set of handles around the new frame.
    dropFrameDragger();
    // Has to follow dropFrameDragger, which turns OwnDrag on again; otherwise frame and controller
    // would both answer the mouse.
    PaintBox1->OwnDrag = false;
    FrameDragger = new uDragJTX::TDragClass(Image1);
    // Right and bottom are left + width and top + height, one past the last pixel, unlike
    // QRect::right().
    FrameDragger->DragBounds = {PictureRect.left(), PictureRect.top(), PictureRect.left() + PictureRect.width(),
                                PictureRect.top() + PictureRect.height()};
    FrameDragger->AddControl(PaintBox1);
    FrameDragger->SetHandlesVisible(true);
    PaintBox1->update();
}

void TPicCropBase::dropFrameDragger()
{
    delete FrameDragger;
    FrameDragger = nullptr;
    PaintBox1->OwnDrag = true;
}

void TPicCropBase::Turn()
{
    if (!Loaded)
        return;
    // The old frame was placed on the unturned picture, so cropping starts anew after a turn.
    bsSkinCheckRadioBox1->setChecked(false);
    Turns = (Turns + 1) % 4;
    Picture = Feed::RotateBitmap(Picture, 1);
    Redraw();
}

// In pixels of the turned full-size picture: a 4000 x 3000 file after one turn counts as 3000 x
// 4000. Without a frame the whole picture is taken.
QRect TPicCropBase::SourceRect() const
{
    if (!CropOn() || PaintBox1->isHidden())
        return QRect(QPoint(0, 0), turnedOriginal());
    return Feed::CropSource(PaintBox1->geometry(), PictureRect, turnedOriginal());
}

// BigFile and SmallFile change only on success; from then on the caller has to keep or delete the
// files.
bool TPicCropBase::MakeOutputs()
{
    const TCropOutput out = MakeCropFiles(PictureFile, SourceRect(), Turns, BigBox, SmallBox);
    if (!out.Error.isEmpty()) {
        Dialogs::messageBox(out.Error, QStringLiteral("消息"), Dialogs::Ok | Dialogs::IconWarning, this);
        return false;
    }
    BigFile = out.BigFile;
    SmallFile = out.SmallFile;
    return true;
}

void TPicCropBase::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TMyForm::keyPressEvent(e);
}

void TPicCropBase::closeEvent(QCloseEvent *e)
{
    // A later Redraw with cropping on builds a new controller.
    dropFrameDragger();
    TMyForm::closeEvent(e);
}

TEditDTPicForm::TEditDTPicForm(QWidget *parent) : TPicCropBase(QSize(777, 514), parent)
{
    setObjectName(QStringLiteral("EditDTPicForm"));
    SetCaption(QStringLiteral("裁剪动态照片"));
    bsSkinSpeedButton1->setText(QStringLiteral("确定"));
    bsSkinSpeedButton1->setObjectName(QStringLiteral("bsSkinSpeedButton1"));
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TEditDTPicForm::bsSkinSpeedButton1Click);
}

bool TEditDTPicForm::LoadPicture(const QString &File, const QString &AKind, qint64 OwnerID)
{
    AID = OwnerID;
    Kind = AKind;
    return LoadPictureFile(File);
}

void TEditDTPicForm::showEvent(QShowEvent *e)
{
    TPicCropBase::showEvent(e);
    SetCaption(QStringLiteral("图片编辑"));
}

void TEditDTPicForm::hideEvent(QHideEvent *e)
{
    TPicCropBase::hideEvent(e);
    if (OnFinished) {
        // Taken out and cleared before the call, so it runs once and may set a new OnFinished. A
        // moved-from std::function has no specified content, hence the explicit nullptr.
        auto f = std::move(OnFinished);
        OnFinished = nullptr;
        f();
    }
}

// OnCropped must come before close(): closing fires OnFinished, and the compose window then counts
// its filled slots. Whoever sets OnCropped owns the files; with no receiver they are deleted.
void TEditDTPicForm::bsSkinSpeedButton1Click()
{
    if (!Loaded || !MakeOutputs())
        return;
    if (OnCropped)
        OnCropped(this);
    else {
        QFile::remove(BigFile);
        QFile::remove(SmallFile);
    }
    // Otherwise the next picture in this reused window would open with a crop frame.
    bsSkinCheckRadioBox1->setChecked(false);
    close();
}
