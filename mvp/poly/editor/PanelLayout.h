#pragma once
/*
 * Where MorvPoly's panel controls, keys, wheels and voice lamps sit. All
 * rectangles are in panel-picture pixels (twice the logical size, the body's
 * top at 0); toLogical maps them onto the editor (x / 2, y / 2 + 48).
 * Built once; constant afterwards.
 */

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <array>

namespace mpoly {

inline constexpr int kPanelRows = 72;
inline constexpr int kKeyCount = 61;
inline constexpr int kFirstKey = 36;
inline constexpr int kLampCount = 8;

struct PanelRow {
    enum Kind { Slider = 0, Stepped = 1, Button = 2 };
    int kind;
    int parameter;
    int positions;       // stepped sliders only
    const char* label;   // shown in the panel display
    QPointF travelStart; // sliders: position 0
    QPointF travelEnd;   // sliders: position 1
    QRect capOrButton;   // sliders: the cap at mid travel; buttons: the button
    QRect slotOrLamp;    // sliders: the slot; buttons: the lamp
};

struct KeyRow {
    int note;
    bool white;
    QRect rect;
};

const std::array<PanelRow, kPanelRows>& panelRows();
const std::array<KeyRow, kKeyCount>& keyRows();
/** Wheel 0 pitch, 1 modulation. */
QRect wheelRect(int wheel);
QRect lampRect(int lamp);
/** The panel display strip, logical. */
inline QRectF displayRect() { return { 1239.5, 128, 158, 20.5 }; }

inline QRectF toLogical(const QRectF& picture)
{
    return { picture.x() / 2.0, picture.y() / 2.0 + 48.0, picture.width() / 2.0, picture.height() / 2.0 };
}
inline QPointF toLogical(const QPointF& p) { return { p.x() / 2.0, p.y() / 2.0 + 48.0 }; }
/** A picture rectangle given as (x1, y1, x2, y2) corners, in logical units. */
inline QRectF cornersToLogical(const QRect& r)
{
    return toLogical(QRectF(r.left(), r.top(), r.right() - r.left(), r.bottom() - r.top()));
}

} // namespace mpoly
