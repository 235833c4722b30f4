/*
 * Lets the user choose a new head picture, cut from a local file or picked among four former ones.
 * SpeedButton1Click loads a file, places the crop frame and fills the three previews; moving the
 * frame by mouse or keys renews them. LoadPicture must come first, as the later steps rely on its
 * Scale, PictureRect and bitmaps. The OK button calls OnOK, whose receiver can read the largest
 * preview through Result, while a former picture goes out through OnPickOld; both ways then close
 * the window.
 */
#include "jietouxiangform.h"

#include "avatarimage.h"
#include "dialogs.h"
#include "tppanel.h"
#include "udrag.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {
constexpr int ToolBarHeight = 64; // the title bar and the two buttons under it
const QSize ViewSize(488, 301);

TTPPanel *previewPanel(QWidget *Parent, int Width, int X, int Y, const QString &Text)
{
    auto *p = new TTPPanel(Parent);
    p->SetWidth(Width);
    p->move(X, Y);
    auto *l = new QLabel(Text, Parent);
    l->move(X, Y + Width + 2);
    return p;
}
} // namespace

TJIETouXiangForm::TJIETouXiangForm(QWidget *parent) : TMyForm(parent)
{
    setObjectName(QStringLiteral("JIETouXiangForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    SetIsMaxIcon(false);
    SetCaption(QStringLiteral("更换头像"));
    resize(618, 465);
    SpeedButton1 = new QPushButton(QStringLiteral("本地照片"), this);
    SpeedButton1->move(8, 34);
    SpeedButtonOK = new QPushButton(QStringLiteral("确定"), this);
    SpeedButtonOK->move(100, 34);
    SpeedButtonOK->setEnabled(false);
    Image1 = new QLabel(this);
    Image1->setGeometry(QRect(QPoint(0, ToolBarHeight), ViewSize));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setCursor(Qt::CrossCursor);
    PaintBox1 = new QWidget(this);
    PaintBox1->hide();
    PaintBox1->installEventFilter(this);
    PaintBox1->setCursor(Qt::SizeAllCursor);
    auto *preview = new QLabel(QStringLiteral("预览"), this);
    preview->move(500, ToolBarHeight + 4);
    // Each panel is 6 pixels wider than the picture it shows, the same 6 that UpdatePreview takes
    // off: 106 gives 100.
    TPPanel100 = previewPanel(this, 106, 500, ToolBarHeight + 24, QStringLiteral("100×100"));
    TPPanel60 = previewPanel(this, 66, 500, ToolBarHeight + 150, QStringLiteral("60×60"));
    TPPanel40 = previewPanel(this, 46, 500, ToolBarHeight + 236, QStringLiteral("40×40"));
    auto *now = new QLabel(QStringLiteral("当前头像"), this);
    now->move(8, ToolBarHeight + ViewSize.height() + 6);
    TPPanelNow = new TTPPanel(this);
    TPPanelNow->SetWidth(46);
    TPPanelNow->move(8, ToolBarHeight + ViewSize.height() + 26);
    auto *old = new QLabel(QStringLiteral("曾使用过的头像"), this);
    old->move(120, ToolBarHeight + ViewSize.height() + 6);
    // Tag runs from 1 to 4, the numbering OldPanel takes; the panels stand at x = 120, 176, 232
    // and 288.
    for (int i = 0; i < 4; ++i) {
        TPPanelOld[i] = new TTPPanel(this);
        TPPanelOld[i]->SetWidth(46);
        TPPanelOld[i]->move(120 + i * 56, ToolBarHeight + ViewSize.height() + 26);
        TPPanelOld[i]->setProperty("Tag", i + 1);
        TPPanelOld[i]->OnClick = [this](QObject *s) { TPPanelOld1Click(s); };
    }
    connect(SpeedButton1, &QPushButton::clicked, this, &TJIETouXiangForm::SpeedButton1Click);
    connect(SpeedButtonOK, &QPushButton::clicked, this, &TJIETouXiangForm::SpeedButtonOKClick);
    BackBitmap = QImage(ViewSize, QImage::Format_RGB32);
    BackBitmap.fill(Qt::black);
}

TJIETouXiangForm::~TJIETouXiangForm() = default;

// Slots count from 1, so slot 1 is element 0; a number outside 1 to 4 gives null.
TTPPanel *TJIETouXiangForm::OldPanel(int Slot)
{
    return Slot >= 1 && Slot <= 4 ? TPPanelOld[Slot - 1] : nullptr;
}

QImage TJIETouXiangForm::Result() const
{
    return TPPanel100->IconBmp();
}

void TJIETouXiangForm::showEvent(QShowEvent *e)
{
    TMyForm::showEvent(e);
    if (!Loaded) {
        EditState = 0;
        PaintBox1->hide();
        Image1->clear();
        Image1->hide();
    }
    SetCaption(QStringLiteral("编辑头像"));
    activated();
}

void TJIETouXiangForm::changeEvent(QEvent *e)
{
    TMyForm::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        activated();
}

// Runs on show and on each activation. With a picture loaded the frame goes back to its starting
// place. EditState becomes 2 even without a picture, so the key handler has to test Loaded as
// well.
void TJIETouXiangForm::activated()
{
    if (Loaded) {
        PlaceCropFrame();
        UpdatePreviews();
    }
    EditState = 2;
}

// A cancelled dialog or a failed load leaves the editor unchanged. After a load the frame is
// placed first, since the previews are cut from its geometry; Loaded then lets a later activation
// place it again.
void TJIETouXiangForm::SpeedButton1Click()
{
    if (!LoadLocalPicture())
        return;
    Image1->show();
    PaintBox1->show();
    PaintBox1->raise();
    PlaceCropFrame();
    UpdatePreviews();
    EditState = 2;
    Loaded = true;
    SpeedButtonOK->setEnabled(true);
}

bool TJIETouXiangForm::LoadLocalPicture()
{
    const QString path = Dialogs::openFileName(
        QStringLiteral("打开"), QString(),
        QStringLiteral(
            "图像文件(*.jpg *.jpeg *.bmp);;JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;Bitmaps (*.bmp)"),
        this);
    if (path.isEmpty())
        return false;
    return LoadPicture(path);
}

bool TJIETouXiangForm::LoadPicture(const QString &Path)
{
    // The suffix picks the format, whatever its case: "a.Jpg" is read as JPEG, while "a.png" gets
    // the message.
    const QString ext = QFileInfo(Path).suffix().toUpper();
    const char *format = nullptr;
    if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG"))
        format = "JPEG";
    else if (ext == QLatin1String("BMP"))
        format = "BMP";
    if (!format) {
        Dialogs::messageBox(QStringLiteral("本系统仅支持文件格式为BMP/JPG,其它格式暂不支持!"), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconError, this);
        return false;
    }
    QImageReader reader(Path, format);
    QImage img = reader.read();
    if (img.isNull()) {
        // A picture that does not decode leaves the editor as it was.
        Dialogs::messageBox(QStringLiteral("图片无法读取:") + reader.errorString(), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconError, this);
        return false;
    }
    LoadedBitmap = Avatar::WholeBytes(img);
    Scale = Avatar::Scale(LoadedBitmap.size(), Image1->size());
    const QRect shown = Avatar::PictureRect(LoadedBitmap.size(), Image1->size(), Scale);
    // BackBitmap is painted twice. The darkened picture goes to Image1 as a pixmap of its own; the
    // bright one stays in BackBitmap for paintFrame, so the picture looks lit inside the frame and
    // dim around it.
    BackBitmap = QImage(Image1->size(), QImage::Format_RGB32);
    BackBitmap.fill(Qt::black);
    {
        // The block ends the painter before the image is read.
        QPainter p(&BackBitmap);
        p.drawImage(shown, Avatar::DarkenBitmap(LoadedBitmap, 50));
    }
    Image1->setPixmap(QPixmap::fromImage(BackBitmap));
    BackBitmap.fill(Qt::black);
    {
        QPainter p(&BackBitmap);
        p.drawImage(shown, LoadedBitmap);
    }
    // Moved into the window's coordinates, because PaintBox1 is a child of the window and not of
    // Image1.
    PictureRect = shown.translated(Image1->pos());
    return true;
}

void TJIETouXiangForm::PlaceCropFrame()
{
    // A picture under 80 on either side gets a frame of 20. Image1 lies at (0, 64) with 488 x 301,
    // so a frame of 80 starts at x = 408 / 2 = 204 and y = 64 + 221 / 2 = 174.
    const int side = PictureRect.width() < 80 || PictureRect.height() < 80 ? 20 : 80;
    PaintBox1->setGeometry(Image1->x() + (Image1->width() - side) / 2, Image1->y() + (Image1->height() - side) / 2,
                           side, side);
    delete Dragger;
    Dragger = new uDrag::TDragClass(this);
    Dragger->DragBounds = {PictureRect.left(), PictureRect.top(), PictureRect.left() + PictureRect.width(),
                           PictureRect.top() + PictureRect.height()};
    Dragger->SetHandlesVisible(true);
    Dragger->AddControl(PaintBox1);
    Dragger->OnChange = [this](QObject *) { UpdatePreviews(); };
    PaintBox1->update();
}

void TJIETouXiangForm::UpdatePreviews()
{
    UpdatePreview(TPPanel40);
    UpdatePreview(TPPanel60);
    UpdatePreview(TPPanel100);
}

void TJIETouXiangForm::UpdatePreview(TTPPanel *Panel)
{
    if (Scale == 0)
        return;
    // The frame is taken relative to the picture's corner and turned by Scale into a part of
    // LoadedBitmap, so the previews are cut from the loaded picture and not from the scaled view.
    const QRect frame = PaintBox1->geometry().translated(-PictureRect.topLeft());
    const QImage part = LoadedBitmap.copy(Avatar::SourceRect(frame, Scale));
    Panel->SetIconBmp(Avatar::SmoothResize(part, QSize(Panel->width() - 6, Panel->height() - 6)));
}

void TJIETouXiangForm::SpeedButtonOKClick()
{
    // OnOK runs before close(), which leads to the deletion of the window and of the preview that
    // Result reads.
    if (OnOK)
        OnOK(this);
    close();
}

void TJIETouXiangForm::TPPanelOld1Click(QObject *Sender)
{
    if (OnPickOld)
        OnPickOld(qobject_cast<TTPPanel *>(Sender));
    close();
}

void TJIETouXiangForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (EditState != 2)
        return TMyForm::keyPressEvent(e);
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (Loaded) {
            // Enter copies the framed part at view size and closes without OnOK. One pixel is left
            // out on each side, where paintFrame draws its border: 80 x 80 gives 78 x 78.
            const QRect inside = PaintBox1->geometry().translated(-Image1->pos()).adjusted(1, 1, -1, -1);
            QApplication::clipboard()->setImage(BackBitmap.copy(inside));
        }
        close();
        return;
    }
    if (!Loaded || !PaintBox1->isVisible())
        return TMyForm::keyPressEvent(e);
    QRect g = PaintBox1->geometry();
    // Shift must be the only modifier held. Shrinking stops at 15: from width 15, max(15, 14)
    // stays 15.
    const bool resize = e->modifiers() == Qt::ShiftModifier;
    switch (e->key()) {
    case Qt::Key_Left:
        resize ? g.setWidth(std::max(15, g.width() - 1)) : g.translate(-1, 0);
        break;
    case Qt::Key_Right:
        resize ? g.setWidth(g.width() + 1) : g.translate(1, 0);
        break;
    case Qt::Key_Up:
        resize ? g.setHeight(std::max(15, g.height() - 1)) : g.translate(0, -1);
        break;
    case Qt::Key_Down:
        resize ? g.setHeight(g.height() + 1) : g.translate(0, 1);
        break;
    default:
        return TMyForm::keyPressEvent(e);
    }
    PaintBox1->setGeometry(g);
    if (Dragger)
        Dragger->PlaceHandles(g);
    UpdatePreviews();
}

bool TJIETouXiangForm::eventFilter(QObject *o, QEvent *e)
{
    if (o != PaintBox1)
        return TMyForm::eventFilter(o, e);
    switch (e->type()) {
    // PaintBox1 is a plain QWidget, so its content is drawn from here; returning true keeps the
    // event from its own handler.
    case QEvent::Paint:
        paintFrame();
        return true;
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return TMyForm::eventFilter(o, e);
    }
}

void TJIETouXiangForm::paintFrame()
{
    QPainter p(PaintBox1);
    const QRect r = PaintBox1->rect();
    p.drawImage(r, BackBitmap, PaintBox1->geometry().translated(-Image1->pos()));
    QPen dots(palette().color(QPalette::Active, QPalette::Highlight), 1, Qt::DotLine);
    p.setPen(dots);
    // Lines at one and two thirds: a width of 80 puts them at x = 26 and 53.
    for (int i = 1; i < 3; ++i) {
        p.drawLine(r.width() * i / 3, 0, r.width() * i / 3, r.height());
        p.drawLine(0, r.height() * i / 3, r.width(), r.height() * i / 3);
    }
    p.setPen(QPen(QColor(0, 128, 128), 1));
    // A one-pixel outline reaches a pixel beyond the rectangle's size, so without the -1 the right
    // and bottom edges would fall outside.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}
