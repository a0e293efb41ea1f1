#pragma once
// The process-wide loader of plug-in pictures for the browser's lists and
// shelves: decodes at most 250 x 88 (device-independent) on a small low-priority
// pool, newest request first, and hands each result to the interface thread,
// which stores its aspect ratio and image and tells the landing listeners.
// [[ gui_thread ]] except the decode tasks.

#include <QImage>
#include <QString>

#include <functional>

namespace thumbnailLoader {

/** Starts a decode unless one is pending for the path. */
void requestDecode(const QString& picturePath);
int addLandingListener(std::function<void(const QString&)> listener);
void removeLandingListener(int id);
/** The stored aspect (negative: unreadable), else the fallback. */
double aspectOr(const QString& picturePath, double fallback);
/** The decoded image from memory; unknown paths start a decode and give a null image. */
QImage decodedImage(const QString& picturePath);
/** Stores a result and tells the listeners (what a finished decode does). */
void land(const QString& picturePath, const QImage& image, double aspect, int generation);
int generation();
/** Tests: waits for the pool, then delivers the posted results. */
void waitForDecodes();
/** Tests: forgets every picture, aspect and pending request (a new generation). */
void reset();

} // namespace thumbnailLoader
