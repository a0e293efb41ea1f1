/*
 * Decides which theme is in force when the program starts. restoreSavedTheme first tries the
 * one-time move to the default package; if that did not happen it loads the saved theme, and in a
 * headless picture run a boot theme can then replace either. restoreThemeAtStartup sets the
 * package hooks before that, because the restore can already call Packages, and afterwards
 * installs the script host, the application palette and the event filters. The native store holds
 * the theme data and the generation number, while the active package id is read through
 * openSettings().
 */
#include "app/ThemeRestore.h"

#include "extensions/scripting/SkinScriptHost.h"

#include "app/AppState.h"
#include "app/CommandLineModes.h"
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "app/ThemeArguments.h"
#include "extensions/packages/Packages.h"
#include "extensions/packages/PackageInstaller.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/PackageServices.h"
#include "ui/theme/ThemeColors.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/WindowFollowers.h"

#include <QApplication>

#include <cstdio>

namespace app {
namespace {

const QString kGenerationKey = QStringLiteral("appearance/defaultThemeGeneration");

const QString kDefaultThemePackage = QStringLiteral("com.morvellan.theme-stealth-dark-2");
const QString kDefaultThemeFallbackName = QStringLiteral("Dizidar Ezaz 2");
const QString kOldDefaultThemeName = QStringLiteral("Varazuv Odid");

ThemePalette builtInDefault()
{
    return builtInPalette(1);
}

// Compares the roles of the table only; differences in look or shape do not count.
bool sameColours(const ThemePalette& a, const ThemePalette& b)
{
    for (const PaletteRoleEntry& entry : paletteRoleTable()) {
        if (a[entry.role].rgba() != b[entry.role].rgba())
            return false;
    }
    return true;
}

} // namespace

void restoreSavedTheme(const ThemeRestoreInputs& in)
{
    const auto native = openNativeSettings();
    const QString savedName = native->value(settingskey::themeName).toString();
    const QString savedPalette = native->value(settingskey::themePalette).toString();
    // The active package lives in one store only, the one it is written to.
    const bool packageTheme = !openSettings()->value(settingskey::activeTheme).toString().isEmpty();
    // Safe mode drops the saved theme only when a package is active; a theme without a package is
    // still restored.
    const bool skipSaved = in.safeMode && packageTheme;

    bool migrated = false;
    // A missing key reads as 1, so the test runs until 2 is stored. Safe mode leaves the key alone
    // and so puts the decision off to a normal start.
    if (!in.safeMode && native->value(kGenerationKey, 1).toInt() <= 1) {
        bool migrate = false;
        // An incomplete saved theme moves at once. The old default name moves only if its colours
        // still equal the built-in default, so a single changed role keeps the user's version.
        if (savedName.isEmpty() || savedPalette.isEmpty())
            migrate = true;
        else if (savedName == kOldDefaultThemeName && !packageTheme)
            migrate = sameColours(themeColorsFromJsonText(builtInDefault(), savedPalette), builtInDefault());

        bool fileMissing = false;
        if (migrate) {
            const QString file = in.builtInPackagesFolder + QLatin1Char('/') + kDefaultThemePackage
                + QStringLiteral("/theme.json");
            ThemePalette palette;
            QString name;
            if (readThemeJson(file, name, palette)) {
                currentPalette() = palette;
                theme::currentThemeName() = name.isEmpty() ? kDefaultThemeFallbackName : name;
                openSettings()->setValue(settingskey::activeTheme, kDefaultThemePackage);
                storeThemeSettings();
                migrated = true;
            } else {
                fileMissing = true;  // tried again at the next start
            }
        }
        // Also stored when no move was needed, so a later return to the old default is not moved
        // again.
        if (!fileMissing)
            native->setValue(kGenerationKey, 2);
    }

    // savedName and savedPalette were read before the move, so loading them after it would bring
    // the old theme back.
    if (!migrated && !skipSaved && !savedName.isEmpty() && !savedPalette.isEmpty()) {
        ThemePalette palette = themeColorsFromJsonText(builtInDefault(), savedPalette);
        palette.look = lookOptionsFromJsonText(native->value(settingskey::themeLook).toString());
        palette.shape = shapeTokensFromJsonText(native->value(settingskey::themeShape).toString());
        readThemeExtra(native->value(settingskey::themeExtra).toString(), palette);
        theme::setCurrentTheme(palette, savedName);
        if (!in.safeMode)
            syncThemeFonts();
    }

    const QString boot = startup::argumentValue(in.arguments, QStringLiteral("--theme-boot"));
    if (cli::isHeadlessShotRun(in.arguments) && !boot.isEmpty()) {
        ThemePalette palette;
        QString name;
        QString error;
        // If this fails, the theme settled above stays and the error goes to stderr.
        if (Packages::resolveThemeArgument(boot, name, palette, &error)) {
            currentPalette() = palette;
            theme::currentThemeName() = name;
        } else {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            std::fflush(stderr);
        }
    }
}

void restoreThemeAtStartup(QApplication& application)
{
    Packages::installScanner();
    PackageInstaller::installWindowInstaller();
    Packages::safeModeHook() = [] { return safeMode(); };
    restoreSavedTheme({ safeMode(), QCoreApplication::arguments(), Packages::bundledFolder() });
    Scripts::Host::install(); // runs the skin scripts of the Looks worn
    QApplication::setPalette(theme::qtPalette());
    auto* chrome = new windowchrome::Follower(&application);
    application.installEventFilter(chrome);
    auto* sheets = new uisheet::detail::Follower(&application);
    // Qt runs the filter installed last first, so sheets sees an event before chrome.
    application.installEventFilter(sheets);
}

} // namespace app
