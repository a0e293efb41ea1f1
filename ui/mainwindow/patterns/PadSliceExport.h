#pragma once
// The folder question of the pad slice export; tests replace it.

#include <QString>

#include <functional>

class QWidget;

namespace padslices {
/** Asks for a folder (caption, start folder); empty when cancelled. */
using FolderAsker = std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;
FolderAsker& folderAsker();
} // namespace padslices
