#pragma once

// The themes of the settings dialog's list: their order and display names,
// swatches, the user's theme files, file names made from theme names, the
// theme editor's seed values and the settings copy of the theme in use.

#include "ui/theme/ThemePalette.h"
#include "ui/themeeditor/ThemeDerive.h"

#include <QIcon>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

/** Rank of a theme name in the fixed order (0 to 18), 100 for any other. */
int themeOrder(const QString& name);
/** The name with " (Old Theming)" for the four classic names. */
QString themeDisplayName(const QString& name);

QIcon themeSwatchIcon(const ThemePalette& palette, QSize size, double dpr);
QIcon builtInThemeSwatch(int kind, QSize size, double dpr);
/** The swatch of the theme the file holds, empty when it does not read. */
QIcon swatchForThemeFile(const QString& path, QSize size, double dpr);

/** The documents root followed by "/themes". */
QString themesFolder();
bool ensureThemesFolder();
/** (theme name, absolute path) of every readable "*.json" of the themes folder. */
QList<QPair<QString, QString>> listThemeFiles();
/** Writes the theme file with the wallpaper path in full; false when it cannot be written. */
bool writeThemeFile(const QString& path, const QString& name, const ThemePalette& palette);

/** Every character other than a letter, digit, "-" or "_" made "-", + ".json". */
QString themeFileNameFor(const QString& name);
/** The export proposal: spaces made "-", lower case, + ".json". */
QString exportFileNameFor(const QString& name);
/** folder + "/" + fileName, or the first free of "-2", "-3" ... before ".json". */
QString freeThemePath(const QString& folder, const QString& fileName);

/** The dialog's top bar: panelBg moved 0.35 of the way to workspaceBg. */
QColor topBarColour(const ThemePalette& palette);
/** The checked-box rule with its tick picture in the cache, or empty. */
QString checkMarkStyle();

/** Writes the theme in use into the native store: "appearance/themeName",
    "appearance/themePalette" (every colour, compact JSON), "appearance/themeLook"
    (removed when every choice is the first), "appearance/themeShape" (removed
    when no token is set) and "appearance/themeExtra" (removed when empty). [[ gui_thread ]] */
void storeThemeSettings();

