// Project Versions on the main window: opening and closing the overlay, the
// hooks it calls back, and comparing a version with the project by ear.
#include "ui/mainwindow/MainWindow.h"

#include "engine/transport/TransportControl.h"
#include "model/ProjectState.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/mainwindow/history/ChangesPanel.h"
#include "ui/mainwindow/versions/ComparePanel.h"
#include "ui/mainwindow/versions/CompareRenders.h"
#include "ui/shared/KeptVersions.h"
#include "ui/mainwindow/versions/ProjectDiff.h"
#include "ui/mainwindow/versions/VersionsOverlay.h"
#include "ui/topbar/TopHeaderBar.h"
#include "ui/theme/KitUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>

#include <memory>

namespace {

// A received copy as the first card: its file, its sender and its picture.
projectversions::Entry incomingEntry(const QString& path, const QString& sender)
{
    const QFileInfo file(path);
    projectversions::Entry entry;
    entry.id = QStringLiteral("incoming");
    entry.time = file.lastModified();
    entry.path = file.absoluteFilePath();
    entry.bytes = file.size();
    // The label is never empty here, and together with the source folder it marks the entry as a
    // received copy: compareVersionByEar then rebases media paths and showChangesSinceVersion
    // turns the direction round.
    entry.label = sender.isEmpty() ? QStringLiteral("Their copy") : sender;
    entry.sourceFolder = file.absolutePath();
    const QString window = file.absoluteDir().filePath(QStringLiteral("window.png"));
    if (QFileInfo::exists(window)) {
        entry.picture = window;
    } else {
        // Without a window.png beside the copy, the versions kept next to it are searched. The
        // list is newest first, so the loop stops at the latest one with a picture.
        for (const projectversions::Entry& version : versions::list(entry.path, {}))
            if (!version.picture.isEmpty()) {
                entry.picture = version.picture;
                break;
            }
    }
    entry.confirmed = true;
    return entry;
}

bool readVersionState(const QString& path, morvellan::ProjectState& state)
{
    const QByteArray bytes = versions::readVersionFile(path);
    // Empty bytes leave the state untouched, but a failed parse has already overwritten it, so
    // callers may use it only when this returns true.
    if (bytes.isEmpty())
        return false;
    bool ok = false;
    state = morvellan::readProjectDocument(bytes, &ok);
    return ok;
}

} // namespace

void MainWindow::toggleProjectVersions()
{
    // Only a visible overlay with flyGoal at or below 0.5 is sent away; in every other case the
    // call goes on to open it.
    if (versionsOverlay && versionsOverlay->isVisible() && versionsOverlay->flyGoal <= 0.5) {
        versionsOverlay->flyTo(-2);
        return;
    }
    if (!versionsOverlay) {
        auto* overlay = new projectversions::VersionsOverlay(this);
        // The cache is held by the changesBetween callback alone, so parsed states are reused
        // across calls and freed along with that callback.
        auto states = std::make_shared<versionStateCache::Cache>();
        overlay->showChanges = [this](const projectversions::Entry& e) { showChangesSinceVersion(e); };
        overlay->hearDifference = [this](const projectversions::Entry& e) { compareVersionByEar(e); };
        overlay->restoreVersion = [this](const projectversions::Entry& e) { restoreProjectVersion(e, false); };
        overlay->listVersions = [this] { return versions::list(currentProjectPath, {}); };
        overlay->changesBetween = [states](const projectversions::Entry& older, const projectversions::Entry& newer) {
            return versionChangeLines(*states, older, newer);
        };
        // The live state is built anew on each call, so edits made while the overlay exists are
        // included.
        overlay->changesSince = [this](const projectversions::Entry& e) {
            return liveChangeLines(e, buildProjectState());
        };
        versionsOverlay = overlay;
    }
    QList<projectversions::Entry> incoming;
    if (!incomingCopyPath.isEmpty() && QFileInfo::exists(incomingCopyPath))
        incoming << incomingEntry(incomingCopyPath, incomingCopySender);
    // Cleared whether or not the file was found, so a received copy is offered for one opening
    // only.
    incomingCopyPath.clear();
    incomingCopySender.clear();
    versionsOverlay->open(currentProjectPath, m_topHeaderBar ? m_topHeaderBar->projectTitle() : QString(), incoming);
}

void MainWindow::requestProjectVersions()
{
    // Runs from the event loop after the current handler has returned, and not at all if the
    // window is destroyed first. The condition is the exact opposite of the closing test in
    // toggleProjectVersions, so a request can open the overlay but never close it.
    QTimer::singleShot(0, this, [this] {
        if (!versionsOverlay || !versionsOverlay->isVisible() || versionsOverlay->flyGoal > 0.5)
            toggleProjectVersions();
    });
}

void MainWindow::compareVersionByEar(const projectversions::Entry& entry)
{
    if (currentProjectPath.isEmpty()) {
        showToast(QStringLiteral("Save the project first - versions are kept from the first save."), 4500);
        return;
    }
    const QString folder = QFileInfo(currentProjectPath).absolutePath();
    QByteArray versionBytes = versions::readVersionFile(entry.path);
    // A received copy names its media relative to another folder, so it is parsed, its paths are
    // rebased and it is written out again. The render key is then made from the rebased document,
    // so renders with different media paths are kept apart.
    if (!versionBytes.isEmpty() && !entry.label.isEmpty() && !entry.sourceFolder.isEmpty()) {
        bool ok = false;
        morvellan::ProjectState copy = morvellan::readProjectDocument(versionBytes, &ok);
        if (ok) {
            rebaseVersionMediaPaths(copy, entry.sourceFolder, folder);
            versionBytes = QJsonDocument(copy.toJson()).toJson(QJsonDocument::Compact);
        } else {
            // Unreadable copies end in the same message as a version file that could not be read.
            versionBytes.clear();
        }
    }
    if (versionBytes.isEmpty()) {
        showToast(QStringLiteral("Could not read that version"), 4500);
        return;
    }
    QByteArray nowBytes;
    // Without unsaved changes the file's own bytes are used: the key is a hash of the bytes, so an
    // unchanged project finds its cached render again. If the file cannot be read, the document is
    // built from the live state instead.
    if (!hasUnsavedChanges()) {
        QFile saved(currentProjectPath);
        if (saved.open(QIODevice::ReadOnly))
            nowBytes = saved.readAll();
    }
    if (nowBytes.isEmpty()) {
        ensurePatternIds();
        nowBytes = QJsonDocument(buildProjectState().toJson()).toJson(QJsonDocument::Compact);
    }
    if (!versionsOverlay)
        return;
    // The panel is made once, as a child of the overlay, and reused by later comparisons; the
    // decoder and the hook have to be set before start() can need them.
    if (!versionCompare) {
        auto* panel = new versionab::ComparePanel(versionsOverlay);
        panel->decoder = versionab::decodeCompareRender;
        panel->beforePlay = [this] {
            // Pauses the song so that it does not sound over the side being auditioned.
            if (transportCalls.isPlaying && transportCalls.isPlaying())
                pause();
        };
        versionCompare = panel;
        versionsOverlay->setEngine(panel);
    }
    const double position = songPositionSeconds ? songPositionSeconds() : engine::positionSeconds();
    versionCompare->start(folder, nowBytes, versionBytes, position);
}

void MainWindow::showChangesSinceVersion(const projectversions::Entry& entry)
{
    morvellan::ProjectState version;
    if (!readVersionState(entry.path, version)) {
        showToast(QStringLiteral("Could not read that version"), 4500);
        return;
    }
    lastSavedState = version;
    hasLastSavedState = true;
    const QString title = entry.label.isEmpty()
        ? QStringLiteral("Changes since %1").arg(uikit::relativeTimeText(entry.time))
        : QStringLiteral("Your project against %1").arg(entry.label.toLower());
    // Toggled only when the window is not showing, because a toggle on an open one would not leave
    // it open.
    if (!projectDiffWindow || !projectDiffWindow->isVisible())
        toggleProjectDiff();
    if (projectDiffPanel) {
        const morvellan::ProjectState live = buildProjectState();
        // A kept version is the older side, so the list reads from it to the project now. For a
        // received copy the order is swapped and the list reads from the project to the copy: a
        // track found only in the copy then counts as added.
        projectDiffPanel->setResult(entry.label.isEmpty() ? compareProjectStates(version, live)
                                                          : compareProjectStates(live, version),
                                    title);
    }
}
