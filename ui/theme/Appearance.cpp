/*
 * Applies the current theme to the running application and decides which skin it wears.
 * applyAppearance() works through icon folders, fonts, skin and application palette, then restyles
 * and repaints each top-level window, noting a lap time after each stage. wearActiveSkin() acts
 * only through the table from wearHooks(), whose entries may be empty. The lap list, the timer,
 * the hooks and the run-once flags live in function statics, so they last for the whole run.
 */
#include "ui/theme/Appearance.h"

#include "ui/skin/SkinRuntime.h"

#include "ui/theme/Icons.h"
#include "ui/theme/MenuSearch.h"
#include "ui/theme/Restyle.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QWidget>

namespace {

QElapsedTimer& lapTimer()
{
    static QElapsedTimer timer;
    return timer;
}

// The session's theme package id, else the active theme setting.
QString themeIdInUse()
{
    return Packages::sessionThemeId().isEmpty() ? activeThemeId() : Packages::sessionThemeId();
}

} // namespace

// Stores the milliseconds since the previous mark and starts the next lap: 2,500,000 ns is stored
// as 2.5. Marks must therefore come straight after the work they name.
void themeRefreshMark(const char* label)
{
    QElapsedTimer& timer = lapTimer();
    if (!timer.isValid())
        timer.start();
    themeRefreshTimings().append({ QString::fromLatin1(label), double(timer.nsecsElapsed()) / 1e6 });
    timer.restart();
}

QList<QPair<QString, double>>& themeRefreshTimings()
{
    static QList<QPair<QString, double>> laps;
    return laps;
}

namespace theme {

void installMenuShadowFilterOnce()
{
    static bool installed = false;
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application object the flag stays unset, so a later call can still install the
    // filter.
    if (installed || !application)
        return;
    installed = true;
    application->installEventFilter(new kit::MenuShadowFilter(application));
}

void refreshAppFont(const Packages::PackageList& packages)
{
    const bool registered = Packages::registerPackageFonts(packageFontsFolder(packages));
    currentPalette().fontDir = Packages::packageFonts().folder;
    // Kept apart from the || below, which would skip this call whenever fonts had been registered.
    const bool families = syncThemeFamilies();
    if ((registered || families) && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(makeUiFont(0, 400, false));
}

void applyAppearance(const Packages::PackageList& packages)
{
    themeRefreshTimings().clear();
    lapTimer().start();
    Theme::detail::registry() = Theme::detail::RestyleStats {};
    themeRefreshMark("packages.scan");

    icons::setSearchFolders(Packages::iconSearchFolders(packages));
    themeRefreshMark("icons.roots");

    refreshAppFont(packages);
    themeRefreshMark("fonts");

    skinparts::wearActiveSkin(packages, themeIdInUse());
    themeRefreshMark("skin");

    // Palettes and widgets need a QApplication; under a plain QCoreApplication these steps are
    // left out.
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setPalette(qtPalette());
    themeRefreshMark("app.palette");

    if (gui) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->setPalette(qtPalette());
            themeRefreshMark("window.palette");
            Theme::restyleTree(window);
            themeRefreshMark("window.styles");
            window->update();
            for (QWidget* child : window->findChildren<QWidget*>())
                child->update();
            themeRefreshMark("window.update");
        }
    }
    // Runs last, once the windows have their new palette and styles.
    if (skinparts::wearHooks().serveRestyles)
        skinparts::wearHooks().serveRestyles();
}

void applyAppearance()
{
    const Packages::PackageList packages = scanPackages();
    applyAppearance(packages);
}

} // namespace theme

namespace skinparts {

WearHooks& wearHooks()
{
    static WearHooks hooks = runtimeWearHooks();
    return hooks;
}

bool noSkinRequested()
{
    static int answer = -1; // noted at the first call with an application object
    // The answer is kept only once there is an application to read arguments from; until then the
    // result is false and the question stays open.
    if (answer < 0 && QCoreApplication::instance())
        answer = QCoreApplication::arguments().contains(QStringLiteral("--no-skin")) ? 1 : 0;
    return answer == 1;
}

void wearActiveSkin(const Packages::PackageList& packages, const QString& themeId)
{
    const WearHooks& hooks = wearHooks();
    auto takeOff = [&hooks] {
        if (hooks.takeOff)
            hooks.takeOff();
    };
    if (noSkinRequested() || Packages::inSafeMode()) {
        takeOff();
        return;
    }
    const Packages::Package* candidate = &Packages::sessionThemePackage();
    // The session's package counts only if it is the theme asked for; otherwise the id is looked
    // up in the list, and "-" stands for no package.
    if (candidate->id.isEmpty() || candidate->id != themeId)
        candidate = themeId == QLatin1String("-") ? nullptr : Packages::findById(packages, themeId);
    if (!candidate || !candidate->usable() || !candidate->providesTheme() || !candidate->providesSkin()) {
        takeOff();
        return;
    }
    // Leaves a skin on if both id and folder match, so the same id from another folder is put on
    // again. A skin with a script also needs scriptHeld to confirm it.
    if (hooks.worn && hooks.worn() && hooks.wornId && hooks.wornId() == candidate->id && hooks.wornFolder
        && hooks.wornFolder() == candidate->folder) {
        const bool script = hooks.wornHasScript && hooks.wornHasScript();
        if (!script || (hooks.scriptHeld && hooks.scriptHeld(candidate->id)))
            return;
    }
    if (hooks.wear)
        hooks.wear(*candidate);
}

} // namespace skinparts
