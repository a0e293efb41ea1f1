#pragma once

// The process-wide theme: a palette of colour roles with the look, shape and
// extra values that painters read, and the name of the theme in use.

#include <QColor>
#include <QMap>
#include <QPalette>
#include <QString>
#include <QVariantMap>
#include <QStringList>

#include <array>

class QWidget;

/** Position of each colour role in ThemePalette::colors. */
enum class PaletteRole : int {
    workspaceBg,
    panelBg,
    panelAltBg,
    border,
    text,
    textMuted,
    accent,
    accentText,
    selection,
    clipBg,
    Count
};

struct ThemePalette
{
    /** An empty palette: every colour invalid, numbers at their defaults. */
    ThemePalette() = default;
    ThemePalette& operator=(const ThemePalette&) = default;
    ThemePalette(const ThemePalette&) = default;

    QColor& operator[](PaletteRole role) { return colors[static_cast<int>(role)]; }
    const QColor& operator[](PaletteRole role) const { return colors[static_cast<int>(role)]; }

    std::array<QColor, static_cast<int>(PaletteRole::Count)> colors;
    QMap<QString, double> look;   // look numbers by name
    QMap<QString, double> shape;  // shape tokens by name
    // Extra values
    QString clipTone;
    QStringList trackColors;
    bool dark = true;
    QString type;
    QString fontDir;
    QString wallpaper;
};

struct PaletteRoleEntry
{
    const char* name;
    PaletteRole role;
};

/** The fixed ordered table of colour roles, in palette order. */
const std::array<PaletteRoleEntry, static_cast<int>(PaletteRole::Count)>& paletteRoleTable();

/** Fills `palette` with the built-in "Varazuv Odid" colours. */
void fillDefaultPalette(ThemePalette& palette);

/** The process-wide palette, filled with the built-in default look on first use. [[ gui_thread ]] */
ThemePalette& currentPalette();

/** The current palette as a map from role name to "#rrggbb", in the form
    in-house plug-ins read it. [[ gui_thread ]] */
QVariantMap themeColourMap();

/** Reads a theme.json file: true when read; `name` is left empty when the file has none. */
bool readThemeJson(const QString& path, QString& name, ThemePalette& palette);

/** The interface font: the application font at `pixelSize` (0 keeps its size) and `weight`. */
QFont makeUiFont(int pixelSize, int weight, bool useVariableAxis);

namespace theme {

/** The name of the theme in use (initially "Varazuv Odid"). [[ gui_thread ]] */
QString& currentThemeName();

/** The palette described by a JSON object text; roles not named keep `base`.
    A text that is not a JSON object gives `base`. */
ThemePalette parsePaletteJson(const QString& text, const ThemePalette& base);

/** The look numbers of a JSON object text (empty for anything else). */
QMap<QString, double> parseLook(const QString& text);

/** The shape numbers of a JSON object text (empty for anything else). */
QMap<QString, double> parseShape(const QString& text);

/** Reads clipTone, trackColors, dark, type, fontDir and wallpaper of a JSON
    object text into `palette`. */
void parseExtra(const QString& text, ThemePalette& palette);

/** Replaces the process-wide palette and theme name. */
void setCurrentTheme(const ThemePalette& palette, const QString& name);

/** Registers the fonts of the current theme's font folder (when any). */
void refreshFontForTheme();

/** A QPalette for Qt's own widgets, built from the current palette. */
QPalette qtPalette();

/** Re-applies the current look to the application and, when given, to `window`. */
void applyAppearance(QWidget* window);

} // namespace theme
