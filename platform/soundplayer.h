#pragma once
// Short notification sounds played without waiting. The player sits behind a seam so that tests
// record the file instead of needing an audio device.
#include <QString>
#include <functional>

namespace SoundPlayer {
// Plays the wave file once, asynchronously; a missing file plays nothing.
void play(const QString &file);
// Replaces the player (nullptr restores QSoundEffect).
void setBackend(std::function<void(const QString &file)> backend);
} // namespace SoundPlayer
