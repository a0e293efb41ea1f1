#pragma once
// The shortcuts cheat sheet: a tool window listing every bindable action with
// the key in force when it opened and where it applies, with a filter field.

class QWidget;
class DawToolWindow;

/** Builds the sheet under the parent (deleted when closed); not shown yet. */
DawToolWindow* buildShortcutsCheatSheet(QWidget* parent);
/** Builds, shows, raises and activates the sheet. */
void showShortcutsCheatSheet(QWidget* parent);
