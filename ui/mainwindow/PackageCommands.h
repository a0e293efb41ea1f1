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

} // namespace packagecommands
