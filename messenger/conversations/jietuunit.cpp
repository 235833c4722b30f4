/*
 * Freezes the primary screen into a picture, shows it tinted on a frameless dialog and lets the
 * user cut out a rectangle. CaptureState leads through it: 0 before the first press, 1 while the
 * box is drawn, 2 once it is placed and can be moved, resized and taken. The Box fields and the
 * geometry of PaintBox1 describe the same rectangle and are kept in step in both directions.
 * TakeSelection puts the cut-out on the clipboard and into a JPEG file; only an accepted dialog
 * keeps that file, while the other endings leave just the clipboard picture.
 */
#include "jietuunit.h"

#include "clock.h"
#include "dialogs.h"
#include "framerelease.h"
#include "vclcolor.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryFile>

// Returns a reference to one shared function, so assigning to it changes where later captures get
// their picture. The default gives a null image when there is no screen.
std::function<QImage()> &ScreenGrabber()
{
    static std::function<QImage()> grab = [] {
        QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->grabWindow(0).toImage() : QImage();
    };
    return grab;
}

QString CaptureFolder()
{
    // Not the shared temporary folder: what is on the screen is nobody else's business.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/captures");
    QDir().mkpath(dir);
    // Set on each call, so a folder that already existed with wider rights is narrowed too. The
    // execute right is what lets the owner enter the folder.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

// Returns the path of a new file, or an empty string when it can't be created or written; a
// half-written file is removed. From then on the caller has to delete it.
QString SaveCapture(const QImage &Picture, const char *Format, const QString &Suffix)
{
    // The file is made readable by the user only.
    QTemporaryFile f(CaptureFolder() + QStringLiteral("/~SDXXXXXX.") + Suffix);
    // Otherwise the file would vanish when f goes out of scope, before anyone could use the
    // returned path.
    f.setAutoRemove(false);
    if (!f.open())
        return QString();
    if (!Picture.save(&f, Format)) {
        f.remove();
        return QString();
    }
    f.close();
    return f.fileName();
}

namespace {
// A plain surface whose painting the form does.
class PaintSurface : public QWidget
{
public:
    PaintSurface(QWidget *parent, std::function<void(QPainter &)> paint) : QWidget(parent), m_paint(std::move(paint))
    {
        // Qt no longer clears the background, so the paint callback has to cover the whole widget
        // itself. That is why the one for Image1 fills with black before drawing the picture.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

// A black cross with a white one shifted by a pixel, so that it shows on both dark and light
// ground. The hot spot is where the black lines meet, at 15, 15.
QCursor dragCursor()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(15, 2, 15, 29);
    p.drawLine(2, 15, 29, 15);
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(16, 2, 16, 29);
    p.drawLine(2, 16, 29, 16);
    return QCursor(pm, 15, 15);
}
} // namespace

TJIETUForm::TJIETUForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("JIETUForm"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    Image1 = new PaintSurface(this, [this](QPainter &p) {
        p.fillRect(Image1->rect(), Qt::black);
        p.drawImage(0, 0, m_tinted);
    });
    if (QScreen *s = QGuiApplication::primaryScreen())
        Image1->resize(s->size());
    Image1->setCursor(dragCursor());
    // Moves without a button place the rubber band.
    Image1->setMouseTracking(true);
    // The surfaces have no mouse handling of their own; their events reach the form through
    // eventFilter.
    Image1->installEventFilter(this);
    PaintBox1 = new PaintSurface(this, [this](QPainter &p) { PaintBox1Paint(p); });
    PaintBox1->hide();
    PaintBox1->installEventFilter(this);
    ToolPanel = new QFrame(this);
    ToolPanel->resize(129, 30);
    ToolPanel->setAutoFillBackground(true);
    QPalette pal = ToolPanel->palette();
    pal.setColor(QPalette::Window, VclColor::toQColor(14614510));
    ToolPanel->setPalette(pal);
    ToolPanel->hide();
    bsSkinSpeedButton1 = new QPushButton(QStringLiteral(" 确定"), ToolPanel);
    bsSkinSpeedButton1->setGeometry(2, 3, 45, 24);
    bsSkinSpeedButton2 = new QPushButton(QStringLiteral("取消"), ToolPanel);
    bsSkinSpeedButton2->setGeometry(49, 3, 38, 24);
    bsSkinSpeedButton3 = new QPushButton(QStringLiteral("保存"), ToolPanel);
    bsSkinSpeedButton3->setGeometry(89, 3, 38, 24);
    // The buttons must not take the focus, or Enter and the arrow keys would go to them instead of
    // to keyPressEvent.
    for (QPushButton *b : {bsSkinSpeedButton1, bsSkinSpeedButton2, bsSkinSpeedButton3}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(bsSkinSpeedButton1, &QPushButton::clicked, this, &TJIETUForm::ConfirmClick);
    connect(bsSkinSpeedButton2, &QPushButton::clicked, this, &QDialog::reject);
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this, &TJIETUForm::SaveClick);
    Timer1 = new SeamTimer(this);
    // Long enough to tell a drag from a press held still, for which Timer1Timer places a small
    // box.
    Timer1->setInterval(200);
    connect(Timer1, &SeamTimer::timeout, this, &TJIETUForm::Timer1Timer);
}

TJIETUForm::~TJIETUForm() = default;

// show(), open() and exec() all pass through here, so each showing of the hidden form takes a
// fresh picture. A repeated call while it is visible does not.
void TJIETUForm::setVisible(bool visible)
{
    // The picture is taken before the form covers the screen.
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

// The form is reused, so everything the last capture left behind is reset here.
void TJIETUForm::FormShow()
{
    CaptureState = 0;
    // the last accepted picture is the message input's now
    PictureFile.clear();
    PenColor = QColor(0, 128, 128);
    PaintBox1->hide();
    snapscreen();
    ToolPanel->hide();
    m_firstPaint = true;
    // Merge-copy with a brush of RGB(192, 255, 255): the frozen screen, tinted.
    m_tinted = ScreenShot.convertToFormat(QImage::Format_RGB32);
    // Only red changes, and only its two highest bits stay: white becomes (192, 255, 255), and a
    // red of 100 becomes 64. The conversion to RGB32 above is what allows a line to be read as
    // QRgb values. A null picture has height 0 and skips the loop.
    for (int y = 0; y < m_tinted.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(m_tinted.scanLine(y));
        for (int x = 0; x < m_tinted.width(); ++x)
            line[x] = qRgb(qRed(line[x]) & 192, qGreen(line[x]), qBlue(line[x]));
    }
    if (!ScreenShot.isNull()) {
        // The form covers the screen it froze.
        Image1->resize(ScreenShot.size());
        setGeometry(QRect(QPoint(0, 0), ScreenShot.size()));
    }
    Image1->update();
}

void TJIETUForm::snapscreen()
{
    ScreenShot = ScreenGrabber() ? ScreenGrabber()() : QImage();
}

// Starts the rubber band, but only while no box is shown: once there is one, presses beside it are
// ignored until the form is shown again.
void TJIETUForm::Image1MouseDown(const QPoint &p)
{
    if (!PaintBox1->isHidden())
        return;
    StartPoint = p;
    BoxLeft = p.x();
    BoxTop = p.y();
    BoxWidth = BoxHeight = 1;
    applyBox();
    PaintBox1->show();
    CaptureState = 1;
    Timer1->start();
}

// The box follows while the left button alone is held, and its width and height turn negative when
// dragging left or up. The release itself is not handled: the first move without the button, or
// with a modifier key down, places the box.
void TJIETUForm::Image1MouseMove(const QPoint &p, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    if (CaptureState != 1)
        return;
    Timer1->stop();
    if (buttons == Qt::LeftButton && mods == Qt::NoModifier) {
        BoxWidth = p.x() - StartPoint.x();
        BoxHeight = p.y() - StartPoint.y();
        applyBox();
        return;
    }
    placeSelection();
}

// Runs when the mouse did not move within 200 ms of the press, and places the smallest box at that
// point.
void TJIETUForm::Timer1Timer()
{
    Timer1->stop();
    BoxLeft = StartPoint.x();
    BoxTop = StartPoint.y();
    BoxWidth = BoxHeight = 15;
    placeSelection();
}

// Ends the drawing phase. A drag from (200, 150) to (120, 100) arrives as -80 by -50 and becomes
// an 80 by 50 box at (120, 100).
void TJIETUForm::placeSelection()
{
    if (BoxWidth < 0) {
        BoxLeft += BoxWidth;
        BoxWidth = -BoxWidth;
    }
    if (BoxHeight < 0) {
        BoxTop += BoxHeight;
        BoxHeight = -BoxHeight;
    }
    // The minimum extends the box to the right and downwards; its top left corner stays.
    BoxWidth = std::max(BoxWidth, 15);
    BoxHeight = std::max(BoxHeight, 15);
    applyBox();
    CaptureState = 2;
    // The controller of an earlier box has to go first, so that only one handles PaintBox1.
    delete Dragger;
    Dragger = new uDragJTX::TDragClass(this);
    Dragger->DragBounds = {0, 0, width(), height()};
    Dragger->SetHandlesVisible(true);
    Dragger->AddControl(PaintBox1);
}

// Copies the Box fields to the widget without changing them, so negative sizes survive during a
// drag. A drag straight down has width 0 and is shown 1 pixel wide.
void TJIETUForm::applyBox()
{
    const QRect r = QRect(QPoint(BoxLeft, BoxTop), QSize(BoxWidth, BoxHeight)).normalized();
    PaintBox1->setGeometry(r.x(), r.y(), std::max(1, r.width()), std::max(1, r.height()));
    // A box that only moved shows another piece of the screen, so it must be repainted even when
    // its size is the same.
    PaintBox1->update();
}

// Draws the untinted screen from under the box, which makes it look like a clear window in the
// tinted picture.
void TJIETUForm::PaintBox1Paint(QPainter &p)
{
    const QRect g = PaintBox1->geometry();
    p.drawImage(QPoint(0, 0), ScreenShot, g);
    p.setPen(PenColor);
    // One less than the size, because a one-pixel outline would otherwise fall outside the right
    // and bottom edges.
    p.drawRect(0, 0, g.width() - 1, g.height() - 1);
    // The panel appears with the first picture of the box and then follows it; widgets are not
    // moved while painting, so that happens right after.
    if (m_firstPaint) {
        m_firstPaint = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The form may have been closed or shown anew before this queued call runs.
                if (!PaintBox1->isHidden()) {
                    ToolPanel->show();
                    placeToolPanel();
                }
            },
            Qt::QueuedConnection);
    }
}

// Aligns the panel with the right edge of the box: an edge at 500 puts it at 500 - 129 = 371. If
// that would be negative, it starts at the box's left edge. It sits 5 pixels below the box, or
// above when there is no room: on a form 1080 high, a box ending at 1050 needs 1090, so the panel
// goes above.
void TJIETUForm::placeToolPanel()
{
    const QRect g = PaintBox1->geometry();
    const int left = g.x() + g.width() >= ToolPanel->width() ? g.x() + g.width() - ToolPanel->width() : g.x();
    const int top = height() < g.y() + g.height() + ToolPanel->height() + 10 ? g.y() - ToolPanel->height() - 5
                                                                             : g.y() + g.height() + 5;
    ToolPanel->move(left, top);
    ToolPanel->raise();
}

void TJIETUForm::PaintBox1DblClick()
{
    // While the timer runs, the box is still the single pixel of the first press and not yet a
    // selection.
    if (Timer1->isActive())
        return;
    if (TakeSelection({}))
        reject();
}

// The only way out that accepts, and so the only one that leaves PictureFile for the caller.
void TJIETUForm::ConfirmClick()
{
    if (CaptureState == 2 && TakeSelection({}))
        accept();
}

void TJIETUForm::SaveClick()
{
    if (CaptureState != 2)
        return;
    const QString file = Dialogs::saveFileName(
        QString(), QStringLiteral("未命名"),
        QStringLiteral("All (*.jpg;*.bmp)|*.jpg;*.bmp|JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp"), this,
        Dialogs::ReplaceAskedByCaller);
    if (file.isEmpty())
        return;
    // The file dialog was told not to ask about replacing, so the question is put here. Declining
    // leaves the form open with its selection.
    if (QFileInfo::exists(file) &&
        Dialogs::messageBox(QStringLiteral("文件已存在,确定要覆盖吗?"), QStringLiteral("消息"),
                            Dialogs::OkCancel | Dialogs::IconQuestion, this) != Dialogs::IdOk)
        return;
    if (TakeSelection(file))
        reject();
}

// Returns false after telling the user that a file could not be written; the callers then keep the
// form open. The clipboard is set first, so it holds the picture even in that case.
bool TJIETUForm::TakeSelection(const QString &FileName)
{
    const QRect g = PaintBox1->geometry();
    // Leaves out the pixels under the drawn frame: a 15 by 15 box gives a 13 by 13 picture. Box
    // coordinates can be used on the screenshot directly because Image1 shows it from 0, 0.
    const QImage bitmap = ScreenShot.copy(g.x() + 1, g.y() + 1, g.width() - 2, g.height() - 2);
    QGuiApplication::clipboard()->setImage(bitmap);
    auto failed = [this](const QString &path) {
        Dialogs::messageBox(QStringLiteral("无法保存图片“%1”。").arg(path), QStringLiteral("消息"),
                            Dialogs::Ok | Dialogs::IconError, this);
        return false;
    };
    if (!FileName.isEmpty()) {
        const QString ext = QFileInfo(FileName).suffix().toUpper();
        if (ext == QLatin1String("JPG")) {
            if (!bitmap.save(FileName, "JPG"))
                return failed(FileName);
        } else if (ext == QLatin1String("BMP")) {
            bitmap.save(FileName, "BMP");
        } else {
            // Any other ending is kept and .BMP added: "a.png" is saved as "a.png.BMP".
            bitmap.save(FileName + QStringLiteral(".BMP"), "BMP");
        }
    }
    PictureFile = SaveCapture(bitmap, "JPG", QStringLiteral("JPG"));
    if (PictureFile.isEmpty())
        return failed(CaptureFolder());
    return true;
}

// accept() and reject() both end here, so the clean-up holds for each button and key that closes
// the form.
void TJIETUForm::done(int r)
{
    delete Dragger;
    Dragger = nullptr;
    Timer1->stop();
    // Only an accepted capture goes to the message input; the rest is not kept.
    if (r != Accepted && !PictureFile.isEmpty()) {
        QFile::remove(PictureFile);
        PictureFile.clear();
    }
    QDialog::done(r);
    // Released only after QDialog::done has hidden the form, since its surfaces paint from both
    // pictures.
    ScreenShot = QImage();
    m_tinted = QImage();
}

void TJIETUForm::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    if (key == Qt::Key_Escape) {
        reject();
        return;
    }
    if (CaptureState != 2)
        return;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (TakeSelection({}))
            reject();
        return;
    }
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
        return;
    // Arrow keys can carry the keypad flag, which must not count as a modifier here.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        BoxLeft += key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        BoxTop += key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
    } else if (mods == Qt::ShiftModifier) {
        // Shift with an arrow moves the right or bottom edge. Shrinking stops at 15, the same
        // minimum as in placeSelection.
        if (key == Qt::Key_Left && BoxWidth - 1 >= 15)
            --BoxWidth;
        else if (key == Qt::Key_Up && BoxHeight - 1 >= 15)
            --BoxHeight;
        else if (key == Qt::Key_Right)
            ++BoxWidth;
        else if (key == Qt::Key_Down)
            ++BoxHeight;
    } else {
        return;
    }
    applyBox();
    // The form moved the box itself, so the handles have to be placed around it again.
    if (Dragger)
        Dragger->PlaceHandles(PaintBox1->geometry());
}

bool TJIETUForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Image1) {
        if (event->type() == QEvent::MouseButtonPress)
            Image1MouseDown(static_cast<QMouseEvent *>(event)->position().toPoint());
        else if (event->type() == QEvent::MouseMove) {
            auto *me = static_cast<QMouseEvent *>(event);
            Image1MouseMove(me->position().toPoint(), me->buttons(), me->modifiers());
        }
    } else if (watched == PaintBox1) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            PaintBox1DblClick();
            return true;
        }
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            // The box follows the handles and the moves of the controller, the panel the box.
            const QRect g = PaintBox1->geometry();
            // The geometry is read back only once the box is placed. During a drag BoxLeft and
            // BoxTop must stay at the pressed point: after a drag from 200 to 120 the widget
            // starts at 120, and taking that over would make the next move count its negative
            // width from the wrong place.
            if (CaptureState == 2) {
                BoxLeft = g.x();
                BoxTop = g.y();
                BoxWidth = g.width();
                BoxHeight = g.height();
            }
            // Until the first paint has happened the panel is not shown, and the queued call there
            // places it.
            if (!m_firstPaint)
                placeToolPanel();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Creates the form on first use and keeps it for later captures. The QPointer turns null if the
// form is destroyed, and the next call then makes a new one.
TJIETUForm *JIETUForm()
{
    static QPointer<TJIETUForm> form;
    if (!form)
        form = new TJIETUForm;
    return form;
}
