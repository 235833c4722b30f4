#pragma once
// The picture arithmetic of the avatar editor, free of widgets: where a picture is shown in the
// view, the darkened background and the byte-wise bilinear resampling of the previews.
#include <QImage>
#include <QRect>
#include <QSize>
#include <QSysInfo>

namespace Avatar {
// Picture pixels per shown pixel: 1.0 when the picture fits the view, else the larger ratio.
double Scale(QSize Picture, QSize View);
// Where the picture is shown, centred in the view, in the view's coordinates.
QRect PictureRect(QSize Picture, QSize View, double Scale);
// A picture with whole bytes per channel: 24-bit stays 24-bit, everything else becomes 32-bit.
QImage WholeBytes(const QImage &Picture);
// Every colour byte minus By, not below 0; alpha is kept.
QImage DarkenBitmap(const QImage &Picture, int By);
// Bilinear resampling on whole bytes into a picture of TargetSize in the source's format.
QImage SmoothResize(const QImage &Source, QSize TargetSize);
// The part of Loaded under a frame given relative to the shown picture's origin.
QRect SourceRect(const QRect &FrameInPicture, double Scale);
} // namespace Avatar
