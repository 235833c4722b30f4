/*
 * Builds a frameless splash of fixed size: the given picture scaled over the whole window, and a
 * small label on it that plays a GIF if one can be read.
 */
#include "shapform.h"

#include "programdir.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMovie>
#include <QScreen>

TShapForm::TShapForm(const QPixmap &background, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::SplashScreen)
{
    // close() also frees the widget, so create it with new and don't use it after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(405, 284);
    Image1 = new QLabel(this);
    Image1->setGeometry(rect());
    Image1->setScaledContents(true);
    Image1->setPixmap(background);
    Image2 = new QLabel(this);
    Image2->setGeometry(186, 126, 32, 32);
    Image2->setAttribute(Qt::WA_TranslucentBackground);
    const QString gif = ProgramDir::path(QStringLiteral("Drv/RotationWait.dll"));
    if (QFile::exists(gif)) {
        auto *movie = new QMovie(gif, "GIF", this);
        if (movie->isValid()) {
            Animation = movie;
            Image2->setMovie(movie);
            movie->start();
        } else {
            delete movie;
        }
    }
    // No primary screen leaves the position to the system.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}
