/*
 * Hands each sound file to a replaceable backend or, when none is set, to a QSoundEffect that
 * plays it once and deletes itself.
 */
#include "soundplayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace SoundPlayer {
namespace {
std::function<void(const QString &)> &backend()
{
    static std::function<void(const QString &)> b;
    return b;
}

void playEffect(const QString &file)
{
    if (!QFileInfo::exists(file))
        return;
    // One effect per play; it frees itself once it stopped.
    auto *effect = new QSoundEffect(QCoreApplication::instance());
    // playingChanged also fires when playback begins, so only the change to not playing deletes
    // the effect.
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying())
            effect->deleteLater();
    });
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Ready)
            effect->play();
        else if (effect->status() == QSoundEffect::Error)
            effect->deleteLater();
    });
    // Set last: loading reports through statusChanged, and a Ready signalled before the connection
    // would leave the sound unplayed.
    effect->setSource(QUrl::fromLocalFile(file));
}
} // namespace

void play(const QString &file)
{
    if (backend())
        backend()(file);
    else
        playEffect(file);
}

void setBackend(std::function<void(const QString &)> b)
{
    backend() = std::move(b);
}
} // namespace SoundPlayer
