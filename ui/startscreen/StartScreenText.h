#pragma once
// What every start-screen file reaches for: its texts' translation context and the palette's colours.

#include "ui/theme/ThemePalette.h"

#include <QColor>
#include <QCoreApplication>
#include <QString>

namespace startscreen {

inline QString ts(const char* text)
{
    return QCoreApplication::translate("StartScreen", text);
}

inline QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

} // namespace startscreen
