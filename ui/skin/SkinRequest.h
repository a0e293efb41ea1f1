#pragma once

// A request for one skin part: the slot, the size in logical pixels, the
// device pixel ratio and the slot's facts in the order they were added.

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <cstdint>

class QPainter;

namespace skinparts {

struct Fact
{
    QByteArray name;
    std::uint8_t kind = 0; // 0 text, 1 number, 2 flag
    QByteArray text;       // a text fact's value
    double number = 0.0;   // a number; 1 or 0 for a flag
};

struct Request
{
    std::int32_t slot = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double ratio = 1.0;
    QList<Fact> facts;

    void setText(const QByteArray& name, const QByteArray& value);
    void setNumber(const QByteArray& name, double value);
    void setFlag(const QByteArray& name, bool on);
    /** The first fact of exactly that name, or null. */
    const Fact* fact(const QByteArray& name) const;
    /** A text fact's text; empty when absent or not text. */
    QByteArray textOf(const QByteArray& name) const;
    /** A transparent picture of the request's device size, with its ratio set. */
    QPixmap blankPixmap() const;
    /** "slot|WxH@ratio*100|name=value;...|themeHash|skinGeneration"; depends on the fact order. */
    QByteArray cacheKey() const;
    /** At most 4096 device pixels a side and 1,048,576 in all; else false with the message. */
    bool fitsSizeCap(QString& message) const;
    /** The picture from the cache or the slot's data part; a script part is
        queued and answers false until a pass has built it. */
    bool render(QPixmap& picture) const;
    /** Builds the request's script part now and caches it. */
    bool renderWithScript() const;
};

/** 64-bit hash of the current palette's colour roles and shape tokens. [[ gui_thread ]] */
std::uint64_t themeHash();

/** Draws `pixmap` over `target` as nine slices with the given logical insets:
    corners copied (shrunk in proportion when the target is smaller than two
    insets), edges stretched one way, only the middle smoothed. */
void paintNineSlice(QPainter& painter, const QPixmap& pixmap, const QRectF& target, double left, double top,
                    double right, double bottom);

} // namespace skinparts

/** Where a linear level sits on a meter: -60 dB and below 0, +6 dB and above 1. */
float meterFraction(float level);
