#pragma once

// The skin markup that lets a worn skin draw its "tray" part behind a widget.

#include <QString>

/** The markup of the tray part for `selector` with "style=<styleName>", the
    rest state and `inset` on all four sides; empty while the control kit is
    off. [[ gui_thread ]] */
QString transportSkinMarkup(const QString& selector, const QString& styleName, int inset);
