#pragma once

// The theme editor's colour maths: OKLCH colours, a palette derived from a
// few choices (the seeds), the seeds that reproduce a palette, the editor's
// table of colour roles and the readability check. Plain computation.

#include "ui/theme/ThemePalette.h"
#include "ui/theme/TrackTones.h"

#include <QColor>
#include <QJsonObject>
#include <QAnyStringView>
#include <QList>
#include <QString>

#include <array>

namespace themederive {

struct Seeds
{
    bool light = false;
    double tint = 240.0;
    double tintStrength = 0.012;
    double brightness = 0.0;
    double contrast = 1.0;
    double accentHue = 230.0;
    double accentStrength = 1.0;
    double accentLight = 0.0;
    int tracks = 0; // 0 bright, 1 soft, 2 matchTint, 3 themeOwn
};

/** OKLCH of the colour's 8-bit red, green and blue (alpha left out). */
Oklch toOklch(const QColor& colour);

/** The OKLCH colour with the given alpha; chroma is lowered (x 0.92, at most
    40 tries) until the linear channels lie within -0.001 to 1.001. */
QColor fromOklch(double lightness, double chroma, double hueDegrees, int alpha);

/** The base palette recoloured by the seeds: neutrals follow the tint,
    brightness and contrast, the accent family follows the accent; other
    coloured roles stay. */
ThemePalette derivePalette(const ThemePalette& base, const Seeds& seeds, const QList<QColor>& ownTrackColours);

QList<QColor> deriveTrackColours(const ThemePalette& base, const Seeds& seeds, const QList<QColor>& ownTrackColours);

/** Seeds whose derivation of the base comes close to the target. */
Seeds inferSeeds(const ThemePalette& base, const ThemePalette& target);

/** False, leaving out as it was, for an object without "tint"; values are
    kept within the controls' ranges. */
bool seedsFromJson(const QJsonObject& object, Seeds& out);
QJsonObject seedsToJson(const Seeds& seeds);

} // namespace themederive

namespace themeeditor {

inline constexpr int kColourGroupCount = 13;

struct ColourRoleRow
{
    const char* key;
    const char* label;
    const char* description;
    int group;
};

/** Every colour role once, grouped, with the words the editor shows. */
const std::array<ColourRoleRow, kPaletteRoleCount>& colourRoleTable();

/** The names the groups are shown under, by group number. */
const std::array<const char*, kColourGroupCount>& colourGroupNames();

/** "trackHeaderBg" gives "Track header bg". */
QString wordsFromKey(const char* key);

/** The palette role entry whose key equals the text exactly, or null. */
const PaletteRoleEntry* roleByKey(QAnyStringView key);

} // namespace themeeditor

namespace themecheck {

struct ContrastPair
{
    const char* textKey;
    const char* backgroundKey;
    double minimum;
    QString message;
};

/** WCAG 2 relative luminance of the colour's red, green and blue. */
double relativeLuminance(const QColor& colour);

/** The first pair of the readability table that falls short, or null. */
const ContrastPair* contrastWarnings(const ThemePalette& palette);

} // namespace themecheck
