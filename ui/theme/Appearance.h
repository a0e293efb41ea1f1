#pragma once

// Applying a new appearance to the running program. The callers keep one
// order: read the new theme, start the fade (themeswitch::fadeAllWindows),
// make the palette and its name current, call theme::applyAppearance, save
// the theme where that applies, then MainWindow::refreshTheme. Every step
// records a lap. GUI thread only.

#include "ui/theme/PackageServices.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

/** Appends one lap: the label and the milliseconds since the last lap. */
void themeRefreshMark(const char* label);

/** The laps of the latest appearance pass and the main window's after it. */
QList<QPair<QString, double>>& themeRefreshTimings();

namespace theme {

/** The process-wide pass over packages, icon folders, fonts, skin, Qt
    palettes, style sheets and repaints of every top-level window. */
void applyAppearance(const Packages::PackageList& packages);
/** The same over a fresh package scan. */
void applyAppearance();

/** Installs the kit's menu shadow filter on the application, once per
    process; the first main window calls it. */
void installMenuShadowFilterOnce();

/** The font step: registers the theme package's fonts and resolves the
    palette's families; sets the application font when they changed. */
void refreshAppFont(const Packages::PackageList& packages);

} // namespace theme

namespace skinparts {

/** What choosing a skin needs of the skin runtime. */
struct WearHooks
{
    std::function<void()> takeOff;                      // takes the worn skin off (nothing when none)
    std::function<void(const Packages::Package&)> wear; // wears the package's skin
    std::function<bool()> worn;                         // a skin is worn
    std::function<QString()> wornId;                    // the worn skin's package id
    std::function<QString()> wornFolder;                // and folder
    std::function<bool()> wornHasScript;                // the worn skin has a script
    std::function<bool(const QString& id)> scriptHeld;  // the script host holds a skin script for the id
    std::function<void()> serveRestyles;                // every restyle requested so far counts as done
};

/** The hooks the skin runtime fills. */
WearHooks& wearHooks();

/** Wears the skin of the theme package `themeId` (the session's theme
    package first), or takes the skin off when it cannot be worn, with
    "--no-skin" or in safe mode. Re-wearing the worn skin does nothing. */
void wearActiveSkin(const Packages::PackageList& packages, const QString& themeId);

/** Whether "--no-skin" was on the command line (noted once). */
bool noSkinRequested();

} // namespace skinparts
