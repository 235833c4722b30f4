#pragma once
// The splash shown while the messenger loads after the login: the login window's background
// with an animation when Drv/RotationWait.dll (a GIF) is beside the program.
#include <QWidget>

class QLabel;
class QMovie;

class TShapForm : public QWidget
{
    Q_OBJECT
public:
    explicit TShapForm(const QPixmap &background, QWidget *parent = nullptr);
    QLabel *Image1;
    QLabel *Image2;
    QMovie *Animation = nullptr; // none when the file is missing or no animation
};
