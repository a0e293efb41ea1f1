#pragma once

// The window's commands that turn what is on screen into a new, linked
// package in the user's documents folder. GUI thread only.

#include <QString>

#include <functional>

class MainWindow;

namespace packagecommands {

/** Seams: each replaces a dialog or the file manager when set. */
struct Seams
{
    std::function<bool(const QString& title, QString& name)> askName;
    std::function<void(const QString& title, const QString& text)> warn;
    std::function<void(const QString& folder)> openFolder;
};
Seams& seams();

/** Asks a name, writes documents/Layouts/<id> from the workspace, links it,
    makes it the active layout and opens the folder. */
void newLayoutPackageFromWorkspace(MainWindow& window);

/** Asks a name, writes documents/Themes/<id> from the colours on screen
    with the look's wallpaper, links it and wears it. */
void newThemePackageFromCurrent(MainWindow& window);

/** Writes a Look from the look on screen (a theme, its icons, a skin) into
    MORVELLAN_NEW_LOOK_PARENT or documents/Themes, links and wears it. With a
    name nothing is asked and failures are status texts. The new folder, or
    empty when none was made. */
QString newLookPackageFromCurrent(MainWindow& window, const QString& name = QString(), bool open = true);

} // namespace packagecommands
