#pragma once
// Package archives picked out of a drop, and an extension's stored script
// state forgotten when its package goes.

#include <QString>
#include <QStringList>

class QMimeData;

namespace Packages {

/** The local files of a drop whose names end in ".mvpkg" (any case), in drop
    order; nothing is checked on disk. */
QStringList packageFilesIn(const QMimeData* data);

/** Deletes the package's state file in the packages home's ".state" folder and
    the ".state" file in its own folder; nothing for an invalid id. */
void forgetStoredState(const QString& id);

} // namespace Packages
