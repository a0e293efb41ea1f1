#pragma once
// Colours and fonts shared by the versions overlay's painting files: palette
// roles, faded roles, sized fonts and the text colour on the accent.
// [[ gui_thread ]]

#include "ui/theme/ThemePalette.h"

#include <QColor>
#include <QFont>

#include <algorithm>

namespace projectversions::style {

inline QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

/** The role's colour with its alpha scaled by a (clamped to 0..1). */
inline QColor faded(PaletteRole r, double a)
{
    QColor c = role(r);
    c.setAlphaF(float(std::clamp(c.alphaF() * a, 0.0, 1.0)));
    return c;
}

inline QFont sized(const QFont& base, int px, int weight)
{
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

/** Text on the accent colour: dark on a light accent, else light. */
inline QColor onAccent()
{
    return role(PaletteRole::accent).lightnessF() > 0.6 ? QColor(16, 20, 24) : QColor(245, 246, 248);
}

} // namespace projectversions::style
