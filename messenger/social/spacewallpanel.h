#pragma once
// The photo wall of a space on screen: eight tiles of the current page with their delete marks,
// the page bar, the add tile in edit mode, the square cropper for new photos and the viewer for
// stored ones. The positions and the post are TSpaceWall's. Downloaded and cropped pictures are
// deleted with the panel.
#include "spacewall.h"

#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class TJIESquareForm;

class TSpaceWallPanel : public QWidget
{
    Q_OBJECT
public:
    // FLX: "GRZPQ" (a person's wall) or "QUNZPQ" (a group's).
    TSpaceWallPanel(const QString &FLX, QWidget *parent = nullptr);
    // The cropper goes with the wall it adds to.
    ~TSpaceWallPanel() override;

    TSpaceWall Wall;
    qint64 OwnerID = 0;
    QLabel *ImageH[TSpaceWall::TilesPerPage];
    QLabel *LabelH[TSpaceWall::TilesPerPage]; // "×"
    QWidget *PanelPage;
    QPushButton *SpeedPhoto[TSpaceWall::MaxPages];
    QImage AddTileBmp;
    QPointer<TJIESquareForm> Cropper;
    // Keeps the owning window alive while a download waits (the window may be closed meanwhile).
    std::function<std::shared_ptr<void>()> Hold;

    // Reads the wall from the server; a failure leaves it empty.
    void LoadWall();
    void SetPage(int Page);
    void ShowPage();
    void SetEditMode(bool E);
    // Position Tag (1..8) of the current page clicked: the add tile picks pictures for the
    // cropper, a photo opens in the viewer.
    void TileClick(int Tag);
    void DeleteClick(int Tag);
    void OpenCropper(const QString &File);
    void AddCroppedPhoto(TJIESquareForm *C);
    // Closes the cropper; a crop it still delivers goes nowhere.
    void CloseCropper();
    // What a tile shows: the picture file, "+" for the add tile, or empty.
    QString TileFile(int Tag) const { return m_tileFiles[Tag - 1]; }
    // Posts the pending changes; false (edit mode stays) when they were not saved.
    bool Save();
    // False, with the message, when a new photo's file is gone (nothing may be saved then).
    bool FilesPresent();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void applyLayout();
    QString keepFile(const QString &File);
    std::shared_ptr<void> hold();
    QString m_flx;
    QString m_tileFiles[TSpaceWall::TilesPerPage];
    QSet<QString> m_ownFiles;
};
