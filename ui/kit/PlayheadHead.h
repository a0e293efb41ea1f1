#pragma once
// The head of the playhead in the rulers, cached per colour, size and ratio,
// from the skin when it offers one.

#include <QColor>
#include <QPixmap>
#include <QRectF>

#include <cstdint>

class QPainter;

namespace playheadptr {

/** The skin's playhead head, when a skin offers one; any may be null. */
struct SkinHooks
{
    bool (*available)() = nullptr;
    std::uint64_t (*generation)() = nullptr;
    std::uint64_t (*stamp)() = nullptr;
    bool (*render)(bool roll, int width, int height, double ratio, QPixmap& out) = nullptr;
};

SkinHooks& skinHooks();

/** Draws the head into rect at its top-left; kind "roll" is the piano roll's. */
void paintHead(QPainter& painter, const QRectF& rect, const QColor& colour, const char* kind);

/** The four cached heads, for tests: the pixmap of the slot last written. */
QPixmap lastCachedHead();
int cachedHeadRenders();

} // namespace playheadptr
