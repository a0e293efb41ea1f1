/*
 * Holds the process-wide theme and works out the colours a theme leaves open. Two fixed tables tie
 * role names to palette positions and to default rules; deriveMissingRoles runs those rules, which
 * read primary roles, so the primary colours must be in place first. The current palette and its
 * name are function-local statics that setCurrentTheme overwrites together. The light test, the
 * colour map and the Qt palette are computed from them on each call, so callers must ask again
 * after a theme change.
 */
#include "ui/theme/ThemePalette.h"

#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemeColors.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

using R = PaletteRole;

// The source role is a template argument, so each instance is a plain function that fits the
// table's rule pointer.
template <PaletteRole Source>
QColor copyOf(const ThemePalette& p)
{
    return p[Source];
}

// Moves panelBg away from its own brightness, estimated with integer weights of 11, 16 and 5 out
// of 32. A grey of 130 is darkened, while a grey of 128 is not above the limit and is lightened.
QColor navCardRestRule(const ThemePalette& p)
{
    const QColor& c = p[R::panelBg];
    const int weighted = (11 * c.red() + 16 * c.green() + 5 * c.blue()) / 32;
    return weighted > 128 ? c.darker(106) : c.lighter(135);
}

QColor navCardGradARule(const ThemePalette&) { return QColor(0x5F, 0x5B, 0xFF); }
QColor navCardGradBRule(const ThemePalette&) { return QColor(0x00, 0xFF, 0x66); }

QColor titleBarRule(const ThemePalette& p)
{
    // lighter() keeps the source's alpha, so it is set to 255 afterwards to keep the bar opaque
    // over a translucent surfaceRaised.
    QColor c = p[R::surfaceRaised].lighter(118);
    c.setAlpha(255);
    return c;
}

QColor meterWellRule(const ThemePalette&) { return QColor(0, 0, 0, 55); }
QColor armRestRule(const ThemePalette& p) { return mixColorsWithAlpha(p[R::buttonBg], p[R::danger], 0.45); }
QColor capOnPlateRule(const ThemePalette& p) { return mixColorsWithAlpha(p[R::buttonBg], p[R::accent], 0.18); }

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

QColor rollKeyLineRule(const ThemePalette& p) { return withAlpha(p[R::gridBeat], 45); }
QColor rollOctaveLineRule(const ThemePalette& p) { return withAlpha(p[R::gridBar], 130); }

// Cuts the fraction off before limiting, so 145.45 gives 145, 300.2 gives 255 and -3.2 gives 0.
int channel(double v)
{
    return std::clamp(static_cast<int>(std::trunc(v)), 0, 255);
}

} // namespace

ThemePalette::ThemePalette()
{
    shape.fill(-1.0f);
}

// Callers use a row's index directly on ThemePalette::colors, so the rows must follow the enum
// order. An extra row does not compile, but a forgotten one leaves an entry with a null name at
// the end.
const std::array<PaletteRoleEntry, kPaletteRoleCount>& paletteRoleTable()
{
    static const std::array<PaletteRoleEntry, kPaletteRoleCount> table { {
#define ROLE(n) { #n, R::n }
        ROLE(workspaceBg), ROLE(panelBg), ROLE(panelBgAlt), ROLE(trackHeaderBg), ROLE(trackHeaderTop),
        ROLE(trackHeaderBottom), ROLE(surfaceRaised), ROLE(border), ROLE(borderSubtle), ROLE(borderActive),
        ROLE(accent), ROLE(accentDim), ROLE(accentBright), ROLE(accentCyan), ROLE(textStandard),
        ROLE(textSecondary), ROLE(textMuted), ROLE(textActive), ROLE(textBright), ROLE(textOnAccent),
        ROLE(gridBar), ROLE(gridBeat), ROLE(gridTrackSep), ROLE(trackLane), ROLE(rulerTick),
        ROLE(rulerBeatTick), ROLE(headerStripe), ROLE(clipFill), ROLE(clipWave), ROLE(waveTop),
        ROLE(waveBottom), ROLE(patternFill), ROLE(patternBorder), ROLE(patternNote), ROLE(patternText),
        ROLE(playhead), ROLE(ledActive), ROLE(ledGold), ROLE(meterLow), ROLE(meterMid),
        ROLE(meterHigh), ROLE(buttonBg), ROLE(buttonHover), ROLE(buttonPressed), ROLE(buttonBorder),
        ROLE(buttonActiveBg), ROLE(buttonActiveText), ROLE(sliderGroove), ROLE(sliderHandle), ROLE(sliderFill),
        ROLE(knobBody), ROLE(knobIndicator), ROLE(selectionBg), ROLE(hoverBg), ROLE(danger),
        ROLE(warning), ROLE(dangerBg), ROLE(warningBg), ROLE(scrollHandle), ROLE(scrollTrough),
        ROLE(scrollOutline), ROLE(scrollGradTop), ROLE(scrollGradBottom), ROLE(statusPillBg), ROLE(statusPillText),
        ROLE(navCardRest), ROLE(navCardGradA), ROLE(navCardGradB), ROLE(titleBarBg), ROLE(transportBgTop),
        ROLE(transportBgBottom), ROLE(muteFill), ROLE(muteBg), ROLE(muteInk), ROLE(soloFill),
        ROLE(soloBg), ROLE(soloInk), ROLE(armFill), ROLE(armBg), ROLE(armInk),
        ROLE(trackMeterWell), ROLE(iconInk), ROLE(iconInkHover), ROLE(iconInkDisabled), ROLE(iconOnInk),
        ROLE(iconOnPlate), ROLE(iconHoverPlate), ROLE(trayBg), ROLE(trayEdge), ROLE(fieldBg),
        ROLE(fieldEdge), ROLE(popupBg), ROLE(popupEdge), ROLE(popupHover), ROLE(clipSelected),
        ROLE(songMapThumb), ROLE(meterGhost), ROLE(armRest), ROLE(capOnPlate), ROLE(rollKeyLine),
        ROLE(rollOctaveLine),
#undef ROLE
    } };
    return table;
}

// No rule here reads a derived role, so the order of the rows does not affect the result. A rule
// that did would depend on that role being filled earlier.
const std::array<DerivedRoleEntry, kPaletteRoleCount - kPrimaryRoleCount>& derivedRoleTable()
{
    static const std::array<DerivedRoleEntry, kPaletteRoleCount - kPrimaryRoleCount> table { {
#define DERIVED(n, rule) { #n, R::n, rule }
        DERIVED(navCardRest, navCardRestRule),
        DERIVED(navCardGradA, navCardGradARule),
        DERIVED(navCardGradB, navCardGradBRule),
        DERIVED(titleBarBg, titleBarRule),
        DERIVED(transportBgTop, copyOf<R::surfaceRaised>),
        DERIVED(transportBgBottom, copyOf<R::panelBgAlt>),
        DERIVED(muteFill, copyOf<R::danger>),
        DERIVED(muteBg, copyOf<R::dangerBg>),
        DERIVED(muteInk, copyOf<R::danger>),
        DERIVED(soloFill, copyOf<R::warning>),
        DERIVED(soloBg, copyOf<R::warningBg>),
        DERIVED(soloInk, copyOf<R::ledGold>),
        DERIVED(armFill, copyOf<R::danger>),
        DERIVED(armBg, copyOf<R::dangerBg>),
        DERIVED(armInk, copyOf<R::danger>),
        DERIVED(trackMeterWell, meterWellRule),
        DERIVED(iconInk, copyOf<R::textSecondary>),
        DERIVED(iconInkHover, copyOf<R::textBright>),
        DERIVED(iconInkDisabled, copyOf<R::textMuted>),
        DERIVED(iconOnInk, copyOf<R::buttonActiveText>),
        DERIVED(iconOnPlate, copyOf<R::buttonActiveBg>),
        DERIVED(iconHoverPlate, copyOf<R::hoverBg>),
        DERIVED(trayBg, copyOf<R::panelBgAlt>),
        DERIVED(trayEdge, copyOf<R::borderSubtle>),
        DERIVED(fieldBg, copyOf<R::sliderGroove>),
        DERIVED(fieldEdge, copyOf<R::border>),
        DERIVED(popupBg, copyOf<R::surfaceRaised>),
        DERIVED(popupEdge, copyOf<R::border>),
        DERIVED(popupHover, copyOf<R::hoverBg>),
        DERIVED(clipSelected, copyOf<R::textBright>),
        DERIVED(songMapThumb, copyOf<R::scrollHandle>),
        DERIVED(meterGhost, copyOf<R::borderSubtle>),
        DERIVED(armRest, armRestRule),
        DERIVED(capOnPlate, capOnPlateRule),
        DERIVED(rollKeyLine, rollKeyLineRule),
        DERIVED(rollOctaveLine, rollOctaveLineRule),
#undef DERIVED
    } };
    return table;
}

int paletteRoleIndex(QStringView name)
{
    const auto& table = paletteRoleTable();
    for (int i = 0; i < kPaletteRoleCount; ++i)
        if (name == QLatin1String(table[i].name))
            return i;
    return -1;
}

// Roles in `resolved` are left alone. The others get their rule's colour, except that a role named
// in `colors` but not listed in `marked` keeps the palette's present value.
void deriveMissingRoles(ThemePalette& palette, const QSet<int>& resolved, const QJsonObject& colors,
                        const QSet<int>& marked)
{
    // Held at 8 bits a channel, as theme files and the settings store them.
    for (const DerivedRoleEntry& entry : derivedRoleTable()) {
        const int i = static_cast<int>(entry.role);
        if (resolved.contains(i))
            continue;
        // Copying a primary role that was never set gives opaque black, since that is what rgba()
        // returns for an invalid QColor; the derived role then counts as valid and later fills
        // skip it.
        if (!colors.contains(QLatin1String(entry.name)) || marked.contains(i))
            palette.colors[i] = QColor::fromRgba(entry.rule(palette).rgba());
    }
}

// Once filled, a role is valid, so a second call does not follow a changed primary colour unless
// the derived role is made invalid first.
void fillDerivedRoles(ThemePalette& palette)
{
    // A valid colour counts as resolved; filling a row never changes a later row's validity.
    QSet<int> valid;
    for (const DerivedRoleEntry& entry : derivedRoleTable())
        if (palette[entry.role].isValid())
            valid.insert(static_cast<int>(entry.role));
    deriveMissingRoles(palette, valid, QJsonObject(), QSet<int>());
}

// An out-of-range t is held by channel(): 200 towards 250 at t = 2 gives 300, stored as 255. The
// alpha of both inputs is ignored.
QColor blendColor(const QColor& a, const QColor& b, double t)
{
    auto at = [t](int x, int y) { return channel(x + (y - x) * t); };
    return QColor(at(a.red(), b.red()), at(a.green(), b.green()), at(a.blue(), b.blue()), 255);
}

// Works on fractions without cutting to whole 8-bit steps: halfway between 10 and 13 stays near
// 11.5, where the integer mixes give 11. Clamping t keeps each channel between those of a and b.
QColor mixColors(const QColor& a, const QColor& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    auto at = [t](float x, float y) { return x + (y - x) * t; };
    return QColor::fromRgbF(at(a.redF(), b.redF()), at(a.greenF(), b.greenF()), at(a.blueF(), b.blueF()),
                            at(a.alphaF(), b.alphaF()));
}

// At t = 0.45 a channel going from 100 to 201 reaches 145.45 and is stored as 145. Alpha is mixed
// the same way.
QColor mixColorsWithAlpha(const QColor& a, const QColor& b, double t)
{
    t = std::max(std::min(t, 1.0), 0.0);
    auto at = [t](int x, int y) { return channel(x + (y - x) * t); };
    return QColor(at(a.red(), b.red()), at(a.green(), b.green()), at(a.blue(), b.blue()),
                  at(a.alpha(), b.alpha()));
}

ThemePalette& currentPalette()
{
    // The lambda runs once, on the first call. fillDefaultPalette must not call currentPalette(),
    // because re-entering a static's initialiser is undefined behaviour.
    static ThemePalette palette = [] {
        ThemePalette p;
        fillDefaultPalette(p);
        return p;
    }();
    return palette;
}

bool isLightTheme()
{
    const ThemePalette& p = currentPalette();
    // Any other value of `dark` counts as not stated and falls through to the luma test, where
    // grey 128 gives 0.502 (light) and grey 127 gives 0.498 (dark).
    if (p.dark == 0 || p.dark == 1)
        return p.dark == 0;
    const QColor& c = p[R::workspaceBg];
    return (0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue()) / 255.0 > 0.5;
}

// HexRgb drops alpha, so the default trackMeterWell, black at alpha 55, appears as plain
// "#000000".
QVariantMap themeColourMap()
{
    const ThemePalette& palette = currentPalette();
    QVariantMap map;
    for (const PaletteRoleEntry& entry : paletteRoleTable())
        map.insert(QString::fromLatin1(entry.name), palette[entry.role].name(QColor::HexRgb));
    return map;
}

namespace theme {

QString& currentThemeName()
{
    static QString name = builtInThemeName(1);
    return name;
}

// Style sheets that were already expanded hold literal colours, so they show the new theme only
// once they are expanded again.
void setCurrentTheme(const ThemePalette& palette, const QString& name)
{
    currentPalette() = palette;
    currentThemeName() = name;
}

QPalette qtPalette()
{
    const ThemePalette& p = currentPalette();
    QPalette q;
    auto set = [&q, &p](QPalette::ColorGroup group, QPalette::ColorRole role, PaletteRole source) {
        q.setBrush(group, role, QBrush(p[source], Qt::SolidPattern));
    };
    // The All calls must come first because they also write the Disabled group; the three Disabled
    // calls then mute just its text colours.
    const auto all = QPalette::All;
    set(all, QPalette::Window, R::panelBg);
    set(all, QPalette::WindowText, R::textStandard);
    set(all, QPalette::Base, R::workspaceBg);
    set(all, QPalette::AlternateBase, R::surfaceRaised);
    set(all, QPalette::Text, R::textStandard);
    set(all, QPalette::Button, R::buttonBg);
    set(all, QPalette::ButtonText, R::textStandard);
    set(all, QPalette::BrightText, R::textBright);
    set(all, QPalette::Highlight, R::accent);
    set(all, QPalette::HighlightedText, R::textOnAccent);
    set(all, QPalette::ToolTipBase, R::surfaceRaised);
    set(all, QPalette::ToolTipText, R::textStandard);
    set(all, QPalette::PlaceholderText, R::textMuted);
    set(all, QPalette::Link, R::accent);
    set(all, QPalette::LinkVisited, R::accentDim);
    set(all, QPalette::Mid, R::border);
    set(all, QPalette::Dark, R::panelBgAlt);
    set(QPalette::Disabled, QPalette::Text, R::textMuted);
    set(QPalette::Disabled, QPalette::ButtonText, R::textMuted);
    set(QPalette::Disabled, QPalette::WindowText, R::textMuted);
    return q;
}

} // namespace theme
