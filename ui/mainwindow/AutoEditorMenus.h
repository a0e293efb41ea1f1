#pragma once
// The window's side of plug-ins' own parameter menus.

#include <QString>

#include <cstddef>

class MainWindow;

/** A plug-in menu item's UTF-8 name: up to the first zero byte, cut at a character
    boundary within 127 bytes. */
QString pluginMenuItemName(const char* name, std::size_t size);

/** Makes the window the receiver of VST3 parameter menus and of the parameter search. */
void installParameterMenuCallback(MainWindow* window);
