#pragma once
// A project's kept versions as the start screen shows them (the listing is
// versions::list): the newest picture and the small popup that offers them;
// the popup itself is recentversions::Popup, and the start-up flow restores
// the version picked once the project is open. [[ gui_thread ]]

#include "ui/shared/RecentVersionsPopup.h"
#include "ui/shared/KeptVersions.h"

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

namespace versions {

/** The newest ".png" under "Versions" when the folder holds exactly one
    ".morvellan" file; empty otherwise. */
QString newestPicture(const QString& projectPath);

} // namespace versions
