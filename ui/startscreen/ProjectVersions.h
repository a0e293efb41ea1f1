#pragma once
// A project's kept versions as the start screen shows them (the listing is
// versions::list): the newest picture, the small popup that offers them,
// and the restore of a picked version once the project is open in the main
// window; the popup itself is recentversions::Popup. [[ gui_thread ]]

#include "ui/shared/RecentVersionsPopup.h"
#include "ui/shared/KeptVersions.h"

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class MainWindow;

namespace versions {

/** The newest ".png" under "Versions" when the folder holds exactly one
    ".morvellan" file; empty otherwise. */
QString newestPicture(const QString& projectPath);

} // namespace versions


namespace startflow {

/** Restores the kept version `versionFile` of the window's open project; a
    version no longer kept shows "That version is no longer kept for this
    project". Nothing without an open project. */
void restoreVersionFromStart(MainWindow* window, const QString& versionFile);

} // namespace startflow
