#pragma once
// The croppers of the social windows: a picture shown fitted under a dark veil, a crop frame
// dragged over it showing the picture unveiled, turning by quarter turns, and the two JPEG files
// of "确定". TEditDTPicForm is the feed's cropper.
#include "myunit.h"

#include <QImage>
#include <QWidget>
#include <functional>

namespace uDragJTX {
class TDragClass;
}

class QCheckBox;
class QPushButton;

// The crop frame: shows the picture under it without the veil. Without a controller it moves
// with the mouse and grows or shrinks from its lower right corner, kept on the picture.
class TCropFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TCropFrame(QWidget *parent);
    QImage Back;  // the view's picture without the veil
    QRect Bounds; // where the picture is shown
    bool Thirds = false;
    // Off while a handle controller moves and sizes the frame.
    bool OwnDrag = true;
    std::function<void()> OnChange;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QPoint m_press;
    QRect m_start;
    bool m_resize = false;
    bool m_down = false;
};

// The view: the picture fitted, a blue line around it and the veil over it.
class TCropView : public QWidget
{
    Q_OBJECT
public:
    explicit TCropView(QWidget *parent);
    QImage Back; // view-sized: the picture drawn at PictureRect
    QRect PictureRect;
    bool Veil = false;

protected:
    void paintEvent(QPaintEvent *e) override;
};

class TPicCropBase : public TMyForm
{
    Q_OBJECT
public:
    TPicCropBase(const QSize &ViewSize, QWidget *parent);
    TCropView *Image1;
    TCropFrame *PaintBox1;
    QCheckBox *bsSkinCheckRadioBox1;  // "照片裁剪"
    QPushButton *bsSkinSpeedButton12; // " 旋转"
    QPushButton *bsSkinSpeedButton1;  // "确定" / "上传"
    QString PictureFile;
    QSize Original; // the file's own size
    QImage Picture; // shown size, turned
    int Turns = 0;
    QRect PictureRect;
    int EditState = 0;
    bool Loaded = false;
    QString BigFile, SmallFile;
    QSize BigBox{900, 600};
    QSize SmallBox{80, 80};
    // The eight-handle frame controller of PlaceFrame; the square croppers keep their own.
    uDragJTX::TDragClass *FrameDragger = nullptr;

    // False (the window as it was) when the file is no picture.
    bool LoadPictureFile(const QString &File);
    void Redraw();
    virtual void PlaceFrame();
    // Whether the frame cuts (the check box here; always for the square cropper).
    virtual bool CropOn() const;
    void Turn();
    // The picture pixels to cut (turned picture).
    QRect SourceRect() const;
    // Writes BigFile and SmallFile; false (with a message) when it could not.
    bool MakeOutputs();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void dropFrameDragger();
    QSize turnedOriginal() const { return Turns % 2 ? Original.transposed() : Original; }
};

class TEditDTPicForm : public TPicCropBase
{
    Q_OBJECT
public:
    explicit TEditDTPicForm(QWidget *parent = nullptr);
    int SlotIndex = 0;
    QString Kind;
    std::function<void(TEditDTPicForm *Cropper)> OnCropped;
    // Told when the window closes, cropped or not.
    std::function<void()> OnFinished;
    bool LoadPicture(const QString &File, const QString &AKind, qint64 OwnerID);
    void bsSkinSpeedButton1Click();

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
};
