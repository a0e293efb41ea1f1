#include "app/ThemeRestore.h"

#include "app/AppState.h"
#include "app/CommandLineModes.h"
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "app/ThemeArguments.h"
#include "extensions/packages/Packages.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/WindowFollowers.h"

#include <QApplication>

#include <cstdio>

namespace app {
namespace {

const QString kThemeNameKey = QStringLiteral("appearance/themeName");
const QString kThemePaletteKey = QStringLiteral("appearance/themePalette");
const QString kThemeLookKey = QStringLiteral("appearance/themeLook");
const QString kThemeShapeKey = QStringLiteral("appearance/themeShape");
const QString kThemeExtraKey = QStringLiteral("appearance/themeExtra");
const QString kGenerationKey = QStringLiteral("appearance/defaultThemeGeneration");

const QString kDefaultThemePackage = QStringLiteral("com.morvellan.theme-stealth-dark-2");
const QString kDefaultThemeFallbackName = QStringLiteral("Dizidar Ezaz 2");
const QString kOldDefaultThemeName = QStringLiteral("Varazuv Odid");

ThemePalette builtInDefault()
{
    ThemePalette p;
    fillDefaultPalette(p);
    return p;
}

bool sameColours(const ThemePalette& a, const ThemePalette& b)
{
    for (const PaletteRoleEntry& entry : paletteRoleTable()) {
        if (a[entry.role] != b[entry.role])
            return false;
    }
    return true;
}

} // namespace

void restoreSavedTheme(const ThemeRestoreInputs& in)
{
    const auto native = openNativeSettings();
    const QString savedName = native->value(kThemeNameKey).toString();
    const QString savedPalette = native->value(kThemePaletteKey).toString();
    // The active package lives in one store only, the one it is written to.
    const bool packageTheme = !openSettings()->value(settingskey::activeTheme).toString().isEmpty();
    const bool skipSaved = in.safeMode && packageTheme;

    bool migrated = false;
    if (!in.safeMode && native->value(kGenerationKey, 1).toInt() <= 1) {
        bool migrate = false;
        if (savedName.isEmpty() || savedPalette.isEmpty())
            migrate = true;
        else if (savedName == kOldDefaultThemeName && !packageTheme)
            migrate = sameColours(theme::parsePaletteJson(savedPalette, builtInDefault()), builtInDefault());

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
                SettingsDialog::applyThemeFromSettings();
                migrated = true;
            } else {
                fileMissing = true;  // tried again at the next start
            }
        }
        if (!fileMissing)
            native->setValue(kGenerationKey, 2);
    }

    if (!migrated && !skipSaved && !savedName.isEmpty() && !savedPalette.isEmpty()) {
        ThemePalette palette = theme::parsePaletteJson(savedPalette, builtInDefault());
        palette.look = theme::parseLook(native->value(kThemeLookKey).toString());
        palette.shape = theme::parseShape(native->value(kThemeShapeKey).toString());
        theme::parseExtra(native->value(kThemeExtraKey).toString(), palette);
        theme::setCurrentTheme(palette, savedName);
        theme::refreshFontForTheme();
    }

    const QString boot = startup::argumentValue(in.arguments, QStringLiteral("--theme-boot"));
    if (cli::isHeadlessShotRun(in.arguments) && !boot.isEmpty()) {
        ThemePalette palette;
        QString name;
        QString error;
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
    restoreSavedTheme({ safeMode(), QCoreApplication::arguments(), Packages::builtInFolder() });
    QApplication::setPalette(theme::qtPalette());
    auto* chrome = new windowchrome::Follower(&application);
    application.installEventFilter(chrome);
    auto* sheets = new uisheet::detail::Follower(&application);
    application.installEventFilter(sheets);
}

} // namespace app
