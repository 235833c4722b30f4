#pragma once
// The screen capture: the whole screen frozen and tinted, a rubber band or a click marks a box,
// handles move and resize it, and the marked part goes to the clipboard and to a JPEG
// (PictureFile) in the user's own capture folder for the message input. Only the confirm button
// ends the form as accepted; any other end removes that file.
#include "udragjtx.h"

#include <QDialog>
#include <QImage>
#include <functional>

class QFrame;
class QPushButton;
class SeamTimer;

// Where the screen picture comes from (the primary screen by default); tests supply a picture.
// An empty picture stands for a failed copy.
std::function<QImage()> &ScreenGrabber();

// The user's own folder for screen captures and pasted pictures (made readable by the user only),
// inside the user's cache folder.
QString CaptureFolder();
// A new picture file "~SD….<Suffix>" there, readable by the user only; empty when it could not be
// written.
QString SaveCapture(const QImage &Picture, const char *Format, const QString &Suffix);

class TJIETUForm : public QDialog
{
    Q_OBJECT
public:
    explicit TJIETUForm(QWidget *parent = nullptr);
    ~TJIETUForm() override;

    QWidget *Image1;
    QWidget *PaintBox1;
    QFrame *ToolPanel;
    QPushButton *bsSkinSpeedButton1; // " 确定"
    QPushButton *bsSkinSpeedButton2; // cancel
    QPushButton *bsSkinSpeedButton3; // save to file
    SeamTimer *Timer1;

    int CaptureState = 0; // 0 nothing, 1 rubber band, 2 selection placed
    QPoint StartPoint;
    uDragJTX::TDragClass *Dragger = nullptr;
    QImage ScreenShot;
    QString PictureFile;
    QColor PenColor;
    // The box as the user draws it (width and height may be negative during a rubber band).
    int BoxLeft = 0, BoxTop = 0, BoxWidth = 0, BoxHeight = 0;

    void snapscreen();
    // False (the form stays open) when a JPEG file could not be written.
    bool TakeSelection(const QString &FileName);
    void setVisible(bool visible) override;
    void done(int r) override;

    // The steps, reached from the controls' events.
    void Image1MouseDown(const QPoint &p);
    void Image1MouseMove(const QPoint &p, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
    void Timer1Timer();
    void PaintBox1Paint(QPainter &p);
    void PaintBox1DblClick();
    void ConfirmClick();
    void SaveClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void placeSelection();
    void applyBox();
    void placeToolPanel();
    QImage m_tinted;
    bool m_firstPaint = true;
};

// The one capture form of the program (made at start, reused for every capture).
TJIETUForm *JIETUForm();
