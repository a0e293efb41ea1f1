#include "ui/startscreen/ProjectVersions.h"

#include "model/ProjectState.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/startscreen/StartTimeTexts.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QCoreApplication>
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
    if (folder.entryList({ QStringLiteral("*.morvellan") }, QDir::Files).size() != 1)
        return {};
    QString best;
    QDateTime bestTime;
    QDirIterator it(folder.filePath(QStringLiteral("Versions")), { QStringLiteral("*.png") }, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QDateTime t = it.fileInfo().lastModified();
        if (best.isEmpty() || t > bestTime) {
            best = it.filePath();
            bestTime = t;
        }
    }
    return best;
}

} // namespace versions

namespace startflow {

void restoreVersionFromStart(MainWindow* window, const QString& versionFile)
{
    if (!window || window->currentProjectPath.isEmpty())
        return;
    const QFileInfo wanted(versionFile);
    for (const versions::Entry& e : versions::list(window->currentProjectPath)) {
        if (!wanted.exists() || QFileInfo(e.path) != wanted)
            continue;
        bool ok = false;
        const morvellan::ProjectState state = morvellan::readProjectDocument(versions::readVersionFile(e.path), &ok);
        if (ok) {
            const QString project = window->currentProjectPath;
            window->applyProjectState(state);
            window->currentProjectPath = project;
            return;
        }
        break;
    }
    const QString text = QCoreApplication::translate("StartScreen", "That version is no longer kept for this project");
    window->statusText = text;
    window->showToast(text, 4500);
}

} // namespace startflow
