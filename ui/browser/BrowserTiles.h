#pragma once
// Tiles of the navigation cards' shelves: a sound pack's cover, a ready
// picture, a plug-in picture that is decoded in the background, and a list of
// folder or drive names.
// Copies of one tile share its picture cache. [[ gui_thread ]]

#include "ui/browser/NavCards.h"

#include <QPixmap>
#include <QStringList>

class QWidget;
namespace soundpacks { struct Pack; }

namespace browsernav {

/** The pack's cover, loaded in the background for `receiver` (repainted when it
    lands); the pack's two colours as a gradient while it loads or without one. */
NavCard::ShelfTile packTile(const soundpacks::Pack& pack, QWidget* receiver);

NavCard::ShelfTile pictureTile(const QPixmap& picture, double aspect);
NavCard::ShelfTile pluginThumbTile(const QString& picturePath, double aspect);
NavCard::ShelfTile folderListTile(const QStringList& folders, const QStringList& drives);

/** The names a folder tile shows in `height` pixels: all of them, or the first
    fit - 1 and a count of the rest (`*more`). */
QStringList folderTileLines(const QStringList& names, int height, int* more);

} // namespace browsernav
