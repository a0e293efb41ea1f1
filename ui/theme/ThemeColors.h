#pragma once

// The "colors" object of a theme: one member per colour role, a plain colour
// ("#rrggbb", "#aarrggbb", any text QColor reads) or a reference to other
// roles: "@panelBg", "@panelBg +6" (lighter by 6 of 100), "@accent 40%"
// (40% opacity), "@accent 18% over @panelBg" (laid over another role).
// References read the colours of the palette being built, in up to 16 passes;
// one that never resolves (a cycle, a chain too long) keeps the base colour.

#include "ui/theme/ThemePalette.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

/** A copy of `base` with the colours object applied and the derived roles
    completed; only the colours change. */
ThemePalette readThemeColors(const ThemePalette& base, const QJsonObject& colors);

/** The last step of reading a theme's colours: in table order, a derived role not
    yet resolved is computed by its rule from the palette as it stands when the
    colours object does not name it or it is marked for derivation. */
void deriveMissingRoles(ThemePalette& palette, const QSet<int>& resolved, const QJsonObject& colors,
                        const QSet<int>& marked);

/** The settings copy of the theme's colours: a text that is not a JSON
    object gives an unchanged copy of `base`. */
ThemePalette themeColorsFromJsonText(const ThemePalette& base, const QString& text);
