#pragma once
// The square cropper of the photo walls: a square frame over the picture, dragged by its corners
// or moved, arrows to nudge it; "确定" writes a large picture (600 x 600 at most) and an 80 x 80
// thumbnail.
#include "editdtpicform.h"
#include "udrag.h"

class TJIESquareForm : public TPicCropBase
{
    Q_OBJECT
public:
    explicit TJIESquareForm(QWidget *parent = nullptr);
    uDrag::TDragClass *Dragger = nullptr;
    std::function<void(TJIESquareForm *Cropper)> OnCropped;
    bool LoadPicture(const QString &File);
    void PlaceFrame() override;
    bool CropOn() const override { return true; }
    void SpeedButtonOKClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
};
