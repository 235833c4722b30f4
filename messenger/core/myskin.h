#pragma once
// The messenger's skin: the user's picture faded into a gradient of its edge colour on a
// screen-sized background that windows and skinned controls draw from, its colour and the font
// colour that reads on it; and the pictures the messenger carries as resources.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

struct TSkinState {
    QImage SkinBackground; // screen-sized, empty until a skin was built
    QColor SkinColor = QColor(0, 128, 128);
    QColor SkinFontColor = Qt::black;
};
TSkinState &Skin();

// A picture the messenger carries (":/zkcontrols/<Name>.png"); null when there is none.
QImage ZkResourceImage(const QString &Name);

// The average colour of the picture's bottom row and rightmost column.
QColor SkinEdgeAverage(const QImage &Picture);
// White when red + green + blue of the colour is at most 480, else black.
QColor SkinFontColorFor(const QColor &Average);
// The picture with its right and bottom 80 px faded into transparency (dither past 62), every
// write kept inside the picture whatever its size.
QImage FadeSkinPicture(const QImage &Picture, quint32 Seed);
// The screen-sized background of a picture; fills Skin().
void BuildSkinBackgroundFrom(const QImage &Picture, const QSize &Screen);
// The skin of a user: the file named by the settings file's key "PicturesName" of section UID,
// or the carried "BACKPIC" when that file is missing or no picture.
void BuildSkinBackground(qint64 UID, const QString &SettingsFile, const QSize &Screen);
