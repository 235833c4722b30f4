#pragma once
// The emoticon picker: one pop-up for the whole program; whichever window showed it last gets the
// chosen number.
#include <QFrame>
#include <QWidget>
#include <functional>

class QLabel;
class QMovie;

// One cell: the emoticon still until the pointer enters, then animated.
class TMyImage : public QFrame
{
    Q_OBJECT
public:
    TMyImage(int Number, const QString &GifPath, QWidget *parent);
    QLabel *Image;
    QMovie *Movie;
    int Number;
    std::function<void(int)> OnPick;

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
};

class TFacialForm : public QWidget
{
    Q_OBJECT
public:
    explicit TFacialForm(QWidget *parent = nullptr);
    QString FacialDir;
    std::function<void(int)> OnPick;
    QList<TMyImage *> Cells;
    // Places the picker by the pointer position within the work area and shows it.
    void ShowAt(const QPoint &Pointer, const QRect &WorkArea);
    void Pick(int Number);
};

// The program's picker, made at start.
TFacialForm *FacialForm();
// The name (hint) of emoticon n; empty beyond 95.
QString EmoticonName(int Number);
// Writes the program's own emoticons 0-99 into the emoticon folder where missing.
void EnsureEmoticonFiles();
// A small still GIF of emoticon n (the program's own pictures).
QByteArray MakeEmoticonGif(int Number);
