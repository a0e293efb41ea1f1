#pragma once

// theme.json (format "morvellan-theme", version 3): a palette with its name,
// look, shape, clip tones, track colours, dark flag, typefaces and wallpaper;
// and the theme extras text the settings keep under "appearance/themeExtra".
// Bad values fall back silently; only a file that cannot be read as a JSON
// object (or is over 1 MiB) fails a read.

#include "ui/theme/ThemePalette.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

/** The wallpaper a theme brings. */
struct ThemeWallpaper
{
    QString image;            // absolute, cleaned path of an existing file; empty = none
    float strength = 0.42f;   // 0 to 1
    float blur = 0.6f;        // 0 to 1
    std::int32_t tile = 0;    // 1 repeated, 0 fills the area
};

/** theme.json files (and the extras text) larger than this are unreadable. */
inline constexpr qint64 kThemeFileMaxBytes = 1 << 20;

/** Reads a theme file; true on success. Neither output is touched unless
    the file is a JSON object of at most 1 MiB. */
bool readThemeJson(const QString& path, QString& name, ThemePalette& palette);

/** Reads the theme extras into `palette`: clip tones, track colours, dark,
    typefaces, font folder and wallpaper (absolute images only) are all
    assigned, so an empty text resets them. */
void readThemeExtra(const QString& text, ThemePalette& palette);

/** The wallpaper of a "wallpaper" object. A relative image is taken only
    inside `folder` (canonical paths, symlinks resolved, case-sensitive);
    without a folder only absolute images count. */
ThemeWallpaper readWallpaper(const QJsonObject& object, const QString& folder);

/** The trimmed "family" of role "ui" or "numeric"; empty when over 64 characters. */
QString readTypeFamily(const QJsonObject& type, const QString& role);

/** The bytes of a theme.json for `palette`, indented. With `fileNameOnly` the
    wallpaper is named by its file name alone (for packages). */
QByteArray writeThemeJson(const QString& name, const ThemePalette& palette, bool fileNameOnly);

/** The "wallpaper" object; empty when no image is set. */
QJsonObject wallpaperToJson(const ThemeWallpaper& wallpaper, bool fileNameOnly);

/** The "type" object; empty when neither family is set. */
QJsonObject themeTypeToJson(const ThemePalette& palette);

/** The palette's wallpaper fields as a ThemeWallpaper. */
ThemeWallpaper paletteWallpaper(const ThemePalette& palette);

/** The compact extras text of `palette`; empty when nothing differs from
    the defaults. */
QString themeExtraText(const ThemePalette& palette);

namespace skinparts::style {

/** Reads four comma-separated integers ("w" is the theme's border width when
    `allowThemeWidth`); false unless there are exactly four items. */
bool parseEdgeList(const QString& text, std::array<int, 4>& out, bool allowThemeWidth);

/** The comma-separated words of `text`, each trimmed; empty items are kept. */
QStringList splitWordList(const QString& text);

} // namespace skinparts::style
