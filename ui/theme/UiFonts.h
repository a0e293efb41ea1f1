#pragma once

// The interface fonts: Inter (carried in ":/fonts" when the build has it,
// else the system's), the wide display face Anybody, the families a theme
// names and the fonts a theme package brings. Qt 6.4 has no variable font
// axes, so weights go through QFont::setWeight and the display face's width
// through setStretch. GUI thread only.

#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringList>

/** Registers the font files of ":/fonts" once per process. */
void registerAppFonts();

/** The families the ":/fonts" files brought, each once, in registration order. */
const QStringList& appFontFamilies();

/** Whether the font database holds exactly this family; the answer is kept. */
bool hasFontFamily(const QString& family);

/** The Inter family of a weight ("Inter SemiBold" for 600 ...), empty for 301 to 499. */
QString interFamilyForWeight(int weight);

/** The family list of the interface font. */
QStringList uiFontFamily();

/** The interface family named by the current theme (empty: Inter). */
QString& uiFontOverride();

/** The interface font at `pixelSize` (0 or less keeps the default size) and `weight`. */
QFont makeUiFont(int pixelSize, int weight, bool useVariableAxis);

/** A CSS font-family value for style sheets, e.g. "'Inter SemiBold', 'Inter'". */
QString cssFontFamilies(int weight);

/** A font in the wide display face (the light interface font without it). */
QFont scaledUiFont(double pixelSize, int weight);

/** The display face's family among the registered files, or empty. */
QString anybodyFontFamily();
/** The display face's family among all installed families, or empty. */
QString findAnybodyFontFamily();

/** The outline of `text` in bold Inter, centred on `centre`. */
QPainterPath glyphOutline(const QString& text, const QPointF& centre, double pixelSize);

/** A theme's family when it is installed or brought by the package fonts
    (case ignored), trimmed; empty otherwise or when over 64 characters. */
QString resolveThemeFamily(const QString& family);

/** Resolves the current palette's two families into the overrides; true when they changed. */
bool syncThemeFamilies();

/** Registers the palette's font folder and resolves its families; sets the
    application font when either changed. The caller skips it in safe mode. */
void syncThemeFonts();

namespace theme {

/** The numeric-readout family named by the current theme (empty: the readouts' own). */
QString& displayFontFamily();

} // namespace theme

namespace Packages {

struct PackageFonts
{
    QString folder;      // cleaned folder registered last; empty when none
    QList<int> fontIds;  // application font ids added from it
    QStringList families;
};

/** The fonts registered from a package folder. */
PackageFonts& packageFonts();

/** Makes the fonts of `folder` the registered package fonts: only a trusted
    folder (Packages::isTrustedFontFolder) with a licence file, at most 12
    "*.ttf" or "*.otf" files of 1 byte to 4 MiB each, no links. True when the
    registered set was replaced, false when the folder is the one registered. */
bool registerPackageFonts(const QString& folder);

} // namespace Packages
