#pragma once

#include <QColor>
#include <QList>

namespace markers {

/** A palette colour with the dark companion for text and outlines on it. */
struct PaletteEntry
{
    QColor colour;
    QColor dark;
};
/** The 48 marker colours with their dark companions, built once on first use. */
const QList<PaletteEntry>& palette();

} // namespace markers
