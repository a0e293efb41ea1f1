#pragma once

// The process-wide theme: 101 colour roles (65 primary, 36 derived from the
// primary ones), the look choices, shape tokens and clip tones, the theme's
// track colours, typefaces and wallpaper, and the name of the theme in use.
//
// One palette lives for the whole process and is reached through
// currentPalette(); a theme change assigns a whole new palette to it, so
// references taken earlier stay valid. Everything here runs on the GUI thread
// without locks; the first-use creation of each process-wide object and table
// is thread-safe.

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>
#include <QVariantMap>

#include <array>
#include <cstdint>
#include <functional>

class QWidget;

/** Position of each colour role in ThemePalette::colors (palette order). */
enum class PaletteRole : int {
    // Primary roles, 0 to 64: every built-in theme sets them.
    workspaceBg, panelBg, panelBgAlt, trackHeaderBg, trackHeaderTop, trackHeaderBottom, surfaceRaised,
    border, borderSubtle, borderActive, accent, accentDim, accentBright, accentCyan,
    textStandard, textSecondary, textMuted, textActive, textBright, textOnAccent,
    gridBar, gridBeat, gridTrackSep, trackLane, rulerTick, rulerBeatTick, headerStripe,
    clipFill, clipWave, waveTop, waveBottom, patternFill, patternBorder, patternNote, patternText,
    playhead, ledActive, ledGold, meterLow, meterMid, meterHigh,
    buttonBg, buttonHover, buttonPressed, buttonBorder, buttonActiveBg, buttonActiveText,
    sliderGroove, sliderHandle, sliderFill, knobBody, knobIndicator, selectionBg, hoverBg,
    danger, warning, dangerBg, warningBg, scrollHandle, scrollTrough, scrollOutline,
    scrollGradTop, scrollGradBottom, statusPillBg, statusPillText,
    // Derived roles, 65 to 100: computed by their default rule unless a theme sets them.
    navCardRest, navCardGradA, navCardGradB, titleBarBg, transportBgTop, transportBgBottom,
    muteFill, muteBg, muteInk, soloFill, soloBg, soloInk, armFill, armBg, armInk, trackMeterWell,
    iconInk, iconInkHover, iconInkDisabled, iconOnInk, iconOnPlate, iconHoverPlate,
    trayBg, trayEdge, fieldBg, fieldEdge, popupBg, popupEdge, popupHover,
    clipSelected, songMapThumb, meterGhost, armRest, capOnPlate, rollKeyLine, rollOctaveLine,
    Count
};

inline constexpr int kPaletteRoleCount = static_cast<int>(PaletteRole::Count); // 101
inline constexpr int kPrimaryRoleCount = 65;
inline constexpr int kLookOptionCount = 23;
inline constexpr int kShapeTokenCount = 7;
inline constexpr int kClipToneCount = 18;

/** The default clip-tone numbers, in clip-tone table order. */
inline constexpr std::array<float, kClipToneCount> kDefaultClipTones {
    0.47f, 0.63f, 0.16f, -0.12f, 0.135f, 0.91f, 0.045f, 0.96f, 0.02f,
    -0.05f, 0.07f, 0.34f, 0.03f, 0.6f, 0.06f, 0.66f, 0.12f, 0.02f
};

struct ThemePalette
{
    /** Every colour invalid, every other field at its default; usable only
        after a fill or a copy of a filled palette. */
    ThemePalette();

    QColor& operator[](PaletteRole role) { return colors[static_cast<int>(role)]; }
    const QColor& operator[](PaletteRole role) const { return colors[static_cast<int>(role)]; }

    std::array<QColor, kPaletteRoleCount> colors;   // by role position
    std::array<std::uint8_t, kLookOptionCount> look {}; // choice index per look option, 0 = first choice
    std::array<float, kShapeTokenCount> shape;       // px; negative = not set
    std::array<float, kClipToneCount> clipTone = kDefaultClipTones;
    QList<QColor> trackColors;                       // carried and written back only
    std::int32_t dark = -1;                          // -1 not stated, 0 light, 1 dark
    QString typeUi;                                  // interface typeface family
    QString typeNumeric;                             // numeric readout typeface family
    QString fontDir;                                 // folder of the theme's font files
    QString wallpaperImage;                          // absolute path; empty = no wallpaper
    float wallpaperStrength = 0.42f;                 // 0 to 1
    float wallpaperBlur = 0.6f;                      // 0 to 1
    std::int32_t wallpaperTile = 0;                  // 1 = tiled, 0 = fitted
};

struct PaletteRoleEntry
{
    const char* name; // Latin-1, exact
    PaletteRole role;
};

struct DerivedRoleEntry
{
    const char* name;
    PaletteRole role;
    QColor (*rule)(const ThemePalette&); // reads primary roles only
};

/** The 101 colour roles in palette order; an entry's index is its position. */
const std::array<PaletteRoleEntry, kPaletteRoleCount>& paletteRoleTable();

/** The 36 derived roles (positions 65 to 100) with their default rules. */
const std::array<DerivedRoleEntry, kPaletteRoleCount - kPrimaryRoleCount>& derivedRoleTable();

/** Position of the role named exactly `name`, or -1. */
int paletteRoleIndex(QStringView name);

/** Sets every invalid derived role to its default rule; valid colours stay. */
void fillDerivedRoles(ThemePalette& palette);

/** Opaque colour between a and b at t (not clamped), channels truncated. */
QColor blendColor(const QColor& a, const QColor& b, double t);

/** Floating-point mix of all four channels, t clamped to [0, 1]. */
QColor mixColors(const QColor& a, const QColor& b, double t);

/** Mix of the four 0-255 channels, truncated, t clamped to [0, 1]. */
QColor mixColorsWithAlpha(const QColor& a, const QColor& b, double t);

/** The process-wide palette, Varazuv Odid on first use. [[ gui_thread ]] */
ThemePalette& currentPalette();

/** Whether the current theme is light: by `dark` when stated, else by the
    luma of workspaceBg. [[ gui_thread ]] */
bool isLightTheme();

/** The current palette as a map from role name to "#rrggbb", in the form
    in-house plug-ins read it. [[ gui_thread ]] */
QVariantMap themeColourMap();

namespace theme {

/** The name of the theme in use ("Varazuv Odid" on first use). [[ gui_thread ]] */
QString& currentThemeName();

/** Copies the palette and the name into the current ones; nothing else. [[ gui_thread ]] */
void setCurrentTheme(const ThemePalette& palette, const QString& name);

/** A QPalette for Qt's own widgets, built from the current palette. */
QPalette qtPalette();

} // namespace theme
