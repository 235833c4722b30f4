#pragma once
// The avatar editor ("更换头像"): a local JPEG or BMP picture under a square frame, previews at
// 100, 60 and 40 pixels, or one of the former avatars. It uploads nothing itself: the opener
// takes the result through OnOK and OnPickOld.
#include "myunit.h"
#include "talkwindow.h"

#include <QImage>
#include <QPointer>
#include <QRect>

class QLabel;
namespace uDrag {
class TDragClass;
}
class QPushButton;

class TJIETouXiangForm : public TMyForm, public TAvatarEditor
{
    Q_OBJECT
public:
    explicit TJIETouXiangForm(QWidget *parent = nullptr);
    ~TJIETouXiangForm() override;

    QLabel *Image1;
    QWidget *PaintBox1;
    QPushButton *SpeedButton1;  // "本地照片"
    QPushButton *SpeedButtonOK; // "确定"
    TTPPanel *TPPanel100;
    TTPPanel *TPPanel60;
    TTPPanel *TPPanel40;
    TTPPanel *TPPanelNow;
    TTPPanel *TPPanelOld[4]; // Tags 1..4

    QImage LoadedBitmap;
    QImage BackBitmap;
    QRect PictureRect; // in the coordinates of Image1's parent
    double Scale = 0;
    int EditState = 0;
    bool Loaded = false;
    // The four-corner controller of the frame; made anew with every placed frame.
    QPointer<uDrag::TDragClass> Dragger;

    TTPPanel *NowPanel() override { return TPPanelNow; }
    TTPPanel *OldPanel(int Slot) override;
    QImage Result() const override;

    void SpeedButton1Click();
    // Loads Path into the editor; false (with the error box) leaves it unchanged.
    bool LoadPicture(const QString &Path);
    bool LoadLocalPicture();
    void PlaceCropFrame();
    void UpdatePreviews();
    void UpdatePreview(TTPPanel *Panel);
    void SpeedButtonOKClick();
    void TPPanelOld1Click(QObject *Sender);

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void paintFrame();
    void activated();
};
