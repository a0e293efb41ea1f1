// Project open, recovery of a crashed session and the plug-in restore hook.
#include "ui/mainwindow/MainWindow.h"

#include "model/AssetBin.h"
#include "model/ProjectOpen.h"
#include "model/SessionCleanup.h"
#include "model/SessionFolder.h"
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/plugins/PluginRestore.h"
#include "ui/mainwindow/header/TopHeaderBar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

// Created on first use and owned by the window, so callers need no null check.
TopHeaderBar* MainWindow::topHeaderBar()
{
    if (!m_topHeaderBar) {
        m_topHeaderBar = new TopHeaderBar(this);
    }
    return m_topHeaderBar;
}

// True means that loading was started, not that it succeeded: the outcome of loadProjectFromFile
// is not looked at here. False means an empty path or that the unsaved changes held it back.
bool MainWindow::tryOpenProject(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (!maybeSaveChanges())
        return false;
    loadProjectFromFile(path);
    return true;
}

// With no restore under way the callback runs at once, before this method returns, so callers must
// be ready for both cases.
void MainWindow::whenPluginsLoaded(std::function<void()> callback)
{
    if (!callback)
        return;
    if (pendingRestore && !pendingRestore->finished()) {
        pendingRestore->addCallback(std::move(callback));
        return;
    }
    callback();
}

// Returns false only while the open project is still untouched: the snapshot is read and parsed in
// full before anything is replaced.
bool MainWindow::recoverSession(const recovery::Candidate& candidate)
{
    QFile file(candidate.snapshotPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    bool ok = false;
    const morvellan::ProjectState state = morvellan::readProjectDocument(bytes, &ok);
    if (!ok)
        return false;

    blackbox::noteText(QStringLiteral("recover session %1").arg(candidate.projectName).toStdString());
    projectopen::setProgress(QStringLiteral("Reading the recovered session"), 0.1);

    loadingProject = true;
    mediaBaseFolder.clear();
    // Allowed only for this one call, then put back to what it was.
    const bool restoreWas = backgroundRestoreAllowed;
    if (!headless)
        backgroundRestoreAllowed = true;
    applyProjectState(state);
    backgroundRestoreAllowed = restoreWas;
    loadingProject = false;

    // Save goes to the original project file; if the session never had one, the empty path leads
    // to Save As.
    currentProjectPath = candidate.projectPath;
    topHeaderBar()->setProjectTitle(candidate.projectName.isEmpty() ? QStringLiteral("Untitled")
                                                                    : candidate.projectName);
    undoStack->clear();
    // Set after clear(), which leaves the undo stack clean although the recovered work is not
    // saved yet.
    setWindowModified(true);

    // Copied, since the callback may outlive `candidate`. The folder is removed only once the
    // plug-ins are in, so a crash while they load still leaves it to recover from.
    const QString folder = candidate.folder;
    whenPluginsLoaded([folder] { recovery::removeSessionFolder(folder); });

    // The files a summary names are not this session's own: they keep the kind
    // the summary gave them and are marked as recovered, so that the quit-time
    // handling of unsaved media never takes them for fresh recordings.
    for (qsizetype i = 0; i < candidate.mediaFiles.size(); ++i) {
        const QString& media = candidate.mediaFiles[i];
        if (!QFileInfo(media).isFile())
            continue;
        // The list of kinds may be shorter than the list of files: with three files and two kinds,
        // the third counts as a Recording.
        const int32_t kind = i < candidate.mediaKinds.size() ? candidate.mediaKinds[i] : AssetBin::Recording;
        AssetBin::instance().noteFile(media, kind, QFileInfo(media).completeBaseName(), AssetBin::kRecovered);
    }

    statusText = QStringLiteral("Recovered unsaved work from %1 - use Save to keep it")
                     .arg(QLocale::c().toString(candidate.savedAt, QStringLiteral("ddd d MMM, HH:mm")));
    showToast(statusText, 4500);
    return true;
}
