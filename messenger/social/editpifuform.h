#pragma once
// The skin editor: a 2 : 1 frame over a picture, dragged by its corners or moved; "确定" keeps the
// cut (at most 400 x 200) as the own skin, "公用" publishes it as a system skin.
#include "editdtpicform.h"
#include "udrag.h"

// The frame of a shown picture: the largest 2 : 1 frame, centred on the picture.
QRect PlaceSkinFrameRect(const QRect &PictureRect);
// A moved or dragged frame made 2 : 1 again (height = width / 2) and kept inside the picture.
QRect FitSkinFrame(const QRect &Frame, const QRect &PictureRect);

class TEDITPiFuForm : public TPicCropBase
{
    Q_OBJECT
public:
    explicit TEDITPiFuForm(QWidget *parent = nullptr);
    ~TEDITPiFuForm() override;
    uDrag::TDragClass *Dragger = nullptr;
    QPushButton *SpeedButtonOK;    // "确定"
    QPushButton *SpeedButtonShare; // "公用"
    QString SkinFile;
    std::function<void(TEDITPiFuForm *Sender)> OnOK;
    std::function<void(TEDITPiFuForm *Sender)> OnShared;

    bool LoadPictureFile(const QString &File);
    void PlaceFrame() override;
    bool CropOn() const override { return true; }
    bool MakeSkinFile();
    void SpeedButtonOKClick();
    void SpeedButtonShareClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void frameMoved();
    void dropSkinFile();
};
