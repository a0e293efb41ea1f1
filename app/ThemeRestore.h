#pragma once

// Settles the look before the first window: restores the saved theme, moves
// users of the untouched old default theme to the default theme package once,
// applies a "--theme-boot" theme in headless picture runs, hands the result to
// Qt's widgets and installs the kit's window followers. [[ gui_thread ]]

#include <QString>
#include <QStringList>

class QApplication;

namespace app {

/** What the restore depends on beyond the settings. */
struct ThemeRestoreInputs {
    bool safeMode = false;            // Shift held at start: no package theme
    QStringList arguments;            // the whole argument list
    QString builtInPackagesFolder;    // where the default theme package lies
};

/** The settings and theme part of the restore (no QPalette, no followers). */
void restoreSavedTheme(const ThemeRestoreInputs& inputs);

/** The whole step of the start-up, inside the "theme" phase: restoreSavedTheme
    with app::safeMode(), the application's arguments and the program's own
    packages folder, then the application palette and the two followers. */
void restoreThemeAtStartup(QApplication& application);

} // namespace app
