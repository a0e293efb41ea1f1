#pragma once

// The five built-in themes, chosen by kind: 0 Prototype, 1 Varazuv Odid (the
// default, also every kind other than 0, 2, 3 and 4), 2 Morvellan Light,
// 3 Graphite, 4 Onyx. Each fill sets the 68 colours at positions 0 to 67,
// then completes the derived roles; every other field keeps its default.

#include "ui/theme/ThemePalette.h"

#include <QString>

ThemePalette& fillPrototypePalette(ThemePalette& palette);
ThemePalette& fillDefaultPalette(ThemePalette& palette);
ThemePalette& fillLightPalette(ThemePalette& palette);
ThemePalette& fillGraphitePalette(ThemePalette& palette);
ThemePalette& fillOnyxPalette(ThemePalette& palette);

/** A fresh palette of the built-in theme `kind`. */
ThemePalette builtInPalette(int kind);

/** The display name of a kind ("Varazuv Odid" for unknown kinds). */
QString builtInThemeName(int kind);

/** The settings identifier of a kind, e.g. "builtin:StealthDark" for kind 1. */
QString builtInThemeSettingsId(int kind);

inline constexpr int kBuiltInThemeCount = 5;

namespace theme {

/** Makes a fresh palette of `kind` and its name current; applies nothing to
    the running windows. [[ gui_thread ]] */
void applyBuiltInTheme(int kind);

} // namespace theme
