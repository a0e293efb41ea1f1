/*
 * Finds the most recently modified PNG at any depth below a project's "Versions" folder, provided
 * the project's own folder holds a single project file.
 */
#include "ui/startscreen/ProjectVersions.h"

#include "ui/startscreen/StartTimeTexts.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace versions {

QString newestPicture(const QString& projectPath)
{
    const QFileInfo project(projectPath);
    const QDir folder = project.absoluteDir();
    // Versions belongs to the folder, not to one file, so with two projects side by side a picture
    // could be either's.
    if (folder.entryList({ QStringLiteral("*.morvellan") }, QDir::Files).size() != 1)
        return {};
    QString best;
    QDateTime bestTime;
    QDirIterator it(folder.filePath(QStringLiteral("Versions")), { QStringLiteral("*.png") }, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QDateTime t = it.fileInfo().lastModified();
        // The first picture is taken whatever its time; on equal times the one found first stays.
        if (best.isEmpty() || t > bestTime) {
            best = it.filePath();
            bestTime = t;
        }
    }
    return best;
}

} // namespace versions
