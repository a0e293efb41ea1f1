#pragma once
// The window's side of plug-ins' own parameter menus.

#include <QString>

#include <cstddef>

class MainWindow;
class PluginControllerHost;
class StockPluginEditorHost;

/** A plug-in menu item's UTF-8 name: up to the first zero byte, cut at a character
    boundary within 127 bytes. */
QString pluginMenuItemName(const char* name, std::size_t size);

/** Makes the window the receiver of VST3 parameter menus and of the parameter search. */
void installParameterMenuCallback(MainWindow* window);

/** The in-house editor's parameter menu opens the host's parameter automation
    menu, the parameter's id turned into its place in the instance's list. */
void connectParameterAutomationMenu(StockPluginEditorHost& editor, PluginControllerHost* host);
