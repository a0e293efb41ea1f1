// Saving a project: Save, Save As with its project folder, the one write
// behind both and saving a copy as a template.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/SettingsStore.h"
#include "model/MediaWalker.h"
#include "model/ProjectSave.h"
#include "model/ProjectVersionKeep.h"
#include "model/ProjectState.h"
#include "model/RecentProjects.h"
#include "model/SessionFolder.h"
#include "model/SongSketch.h"
#include "model/WinPath.h"
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/plugins/PluginRestoreJob.h"
#include "ui/mainwindow/project/ProjectCoverFile.h"
#include "ui/mainwindow/project/ProjectOpenBoxes.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/mainwindow/project/ProjectOpenSteps.h"
#include "ui/mainwindow/project/SaveThumbnail.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/mainwindow/versions/VersionNames.h"
#include "ui/mainwindow/versions/VersionPicture.h"
#include "ui/startscreen/ProjectPictures.h"
#include "ui/timeline/TimelineView.h"
#include "ui/theme/InputSheet.h"
#include "ui/mainwindow/project/MediaCollector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUuid>

namespace {

const QString kStillLoading = QStringLiteral("You can save as soon as they are in.");

// Shows a warning with only an OK button, run through projectopen::runBox with the window as its
// parent.
void warn(MainWindow& window, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, &window);
    projectopen::runBox(window, box);
}

} // namespace

// True while a plug-in restore is unfinished or overlayWaiting is set. Saves are turned away
// meanwhile with the kStillLoading notice.
bool MainWindow::projectPluginsLoading() const
{
    return (pendingRestore && !pendingRestore->finished()) || overlayWaiting;
}

// Returns nullopt when the question is cancelled, which differs from an empty answer. The text
// comes back as typed, so callers clean it and drop an empty result themselves. When askNameSheet
// is set it answers in place of the dialog.
std::optional<QString> MainWindow::askSaveName(const QString& title, const QString& text, const QString& proposed)
{
    if (askNameSheet)
        return askNameSheet(title, text, proposed);
    std::unique_ptr<uisheet::detail::InputSheet> sheet(newNameSheet(this, title, text, proposed));
    if (sheet->exec() != QDialog::Accepted)
        return std::nullopt;
    return nameSheetText(sheet.get());
}

// Saves in place, or goes to Save As when the project has no file yet. The collaborator question
// comes before the write, so cancelling it leaves the disk untouched, and the send follows only a
// write that succeeded. The empty second argument tells writeProjectToDisk that the project is not
// moving.
void MainWindow::saveProject()
{
    if (projectPluginsLoading()) {
        showCenterNotice(kStillLoading);
        return;
    }
    if (currentProjectPath.isEmpty()) {
        saveProjectAs();
        return;
    }
    if (!confirmCollabSave())
        return;
    if (writeProjectToDisk(currentProjectPath, QString()))
        sendSaveToCollaborator();
}

void MainWindow::saveProjectAs()
{
    if (projectPluginsLoading()) {
        showCenterNotice(kStillLoading);
        return;
    }
    QString proposed = topHeaderBar()->projectTitle();
    if (proposed.isEmpty())
        proposed = QStringLiteral("Untitled");
    const std::optional<QString> answer =
        askSaveName(QStringLiteral("Save Project"), QStringLiteral("Project name:"), proposed);
    if (!answer)
        return;
    const QString name = projectsave::cleanName(*answer);
    if (name.isEmpty())
        return;

    const QString projects = app::projectsFolder();
    QDir().mkpath(projects);
    const QString folder = projectsave::folderInside(projects, name);
    // mkpath also succeeds for a folder that is already there, so an existing project folder is no
    // error. An empty `folder` means the name gave no usable place; the warning then builds the
    // path from its parts.
    if (folder.isEmpty() || !QDir().mkpath(folder) || !QDir().mkpath(folder + QStringLiteral("/Audio"))) {
        warn(*this, QStringLiteral("Save Failed"),
             QStringLiteral("Could not create the project folder:\n%1")
                 .arg(folder.isEmpty() ? projects + QLatin1Char('/') + name : folder));
        return;
    }

    // Path, title and name switch before the write, since writeProjectToDisk works on the window's
    // current values and notes currentProjectPath as the saved file. The old three are kept so
    // that a failed write can put them back together.
    const QString oldPath = currentProjectPath;
    const QString oldTitle = topHeaderBar()->projectTitle();
    const QString oldName = appliedState.metadata.projectName;
    currentProjectPath = folder + QLatin1Char('/') + name + QStringLiteral(".morvellan");
    topHeaderBar()->setProjectTitle(name);
    appliedState.metadata.projectName = name;
    if (!writeProjectToDisk(currentProjectPath, oldPath)) {
        currentProjectPath = oldPath;
        topHeaderBar()->setProjectTitle(oldTitle);
        appliedState.metadata.projectName = oldName;
    }
}

// Writes the project to `path` and returns true once the file is on disk; trouble after that
// point, such as a version that could not be kept, is reported but does not turn the result to
// false. `previousPath` is empty for a save in place and names the old file for a Save As.
bool MainWindow::writeProjectToDisk(const QString& path, const QString& previousPath)
{
    // Reading SFZ instruments can run a nested event loop in which timers still fire, so a second
    // save could start inside the first one.
    if (projectMediaBeingRead())
        return false; // a save is already gathering its media
    // Asked again although the callers did: their questions run event loops, and a restore may
    // have begun in the meantime.
    if (projectPluginsLoading()) {
        showCenterNotice(kStillLoading);
        return false;
    }
    const QFileInfo info(path);
    blackbox::noteText(QStringLiteral("save project %1").arg(info.fileName()).toStdString());

    const QString audio = info.absolutePath() + QStringLiteral("/Audio");
    // Must come before buildProjectState: it moves the live project onto the collected copies, so
    // the state built below already names them.
    collectSessionMedia(audio);
    ensurePatternIds();
    morvellan::ProjectState state = buildProjectState();
    // Filled again by gatherProjectMedia; entries from an earlier save must not linger.
    relocationMap.clear();
    // Saved elsewhere: media the project names relative to its old folder come along.
    if (!previousPath.isEmpty()) {
        // For a move from /p/Old to /p/New, the relative "Audio/kick.wav" becomes
        // "/p/Old/Audio/kick.wav" if it exists there and not under /p/New. The absolute path lets
        // gatherProjectMedia treat it as an outside file, so this has to run first. A file already
        // present in the new folder is used as it is.
        const QDir from(QFileInfo(previousPath).absolutePath());
        const QDir to(info.absolutePath());
        if (from != to)
            missingmedia::forEachMediaPath(state, [&](QString& media, const QString&) {
                if (!media.isEmpty() && !winpath::isAbsoluteAnyPlatform(media) && !QFileInfo::exists(to.filePath(media)) &&
                    QFileInfo::exists(from.filePath(media)))
                    media = QDir::cleanPath(from.filePath(media));
            });
    }
    gatherProjectMedia(state, audio, &relocationMap);

    // A save as to another file starts a new project; its lineage carries on.
    const QString oldId = state.metadata.projectId;
    if (!previousPath.isEmpty() && QFileInfo(previousPath) != info)
        state.metadata.projectId.clear();
    // Covers both the Save As just cleared above and a project that has never had an id.
    if (state.metadata.projectId.isEmpty())
        state.metadata.projectId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Taken after the media paths were rewritten, so the fingerprint belongs to the state that is
    // written.
    projectsave::appendLineage(state.metadata.lineage, projectFingerprint(state));

    // The same bytes go to the project file and to the kept version, so the two cannot differ.
    const QByteArray bytes = QJsonDocument(state.toJson()).toJson(QJsonDocument::Indented);
    const SafeWriteResult written = writeFileSafely(path, bytes);
    // Returns before the project is marked saved, so it stays modified and can be saved again. A
    // headless run gets a note instead of a box, which nobody would be there to answer.
    if (!written.ok) {
        blackbox::noteText(QStringLiteral("save failed: %1").arg(written.error).toStdString());
        flashStatus(QStringLiteral("Save Failed: %1 was left as it was (%2)").arg(info.fileName(), written.error));
        if (headless)
            harnessNotes << QStringLiteral("save failed: %1: %2").arg(path, written.error);
        else
            warn(*this, QStringLiteral("Save Failed"),
                 QStringLiteral("The project could not be saved. The file on disk was left exactly as it was.\n\n%1\n\n%2")
                     .arg(QDir::toNativeSeparators(path), written.error));
        return false;
    }

    // Only the id and lineage go back to the live project. Without them the next save would make
    // up another id and lose the lineage entry just added.
    appliedState.metadata.projectId = state.metadata.projectId;
    appliedState.metadata.lineage = state.metadata.lineage;
    if (!headless) {
        if (auto store = app::openSettings())
            store->setValue(QStringLiteral("projectIdentity/") + state.metadata.projectId, info.absoluteFilePath());
    }
    projectModified = false;
    setWindowModified(false);
    // Makes this point of the undo history the saved one.
    if (undoStack)
        undoStack->setClean();
    ++saveCounter;
    simpleSavedAt = QDateTime::currentDateTime();
    simpleSavedPath = currentProjectPath;
    lastSavedState = state;
    hasLastSavedState = true;
    if (projectDiffWindow && projectDiffWindow->isVisible())
        refreshProjectDiff();
    if (sessionRecord)
        sessionRecord->clear();
    // A clock that was never started stays that way.
    if (autosaveClock.isValid())
        autosaveClock.restart();
    renderTimelineThumbnail(timeline, path);

    // Versions are kept under the project's id, so a copy with a new id needs them carried over. A
    // project without an earlier file or id has none to carry.
    if (!previousPath.isEmpty() && !oldId.isEmpty())
        carryVersionsToCopy(previousPath, path, oldId, state.metadata.projectId);
    KeepRequest keep;
    keep.identity = state.metadata.projectId;
    keep.picture = captureVersionPicture(*this, path);
    // Status 2 means the version was not kept and gives a reason, 1 gets the plain saved message,
    // and otherwise a new numbered version was kept. The picture is dropped only after this call,
    // which still needs it.
    const KeepResult kept = keepProjectVersion(path, bytes, keep);
    dropVersionPicture(keep.picture);
    if (kept.status == 2) {
        blackbox::noteText(QStringLiteral("version not kept: %1").arg(kept.reason).toStdString());
        if (headless)
            harnessNotes << QStringLiteral("version not kept: %1").arg(kept.reason);
        flashStatus(QStringLiteral("Saved %1, but this version could not be kept in Project Versions (%2)")
                        .arg(info.fileName(), kept.reason));
    } else if (kept.status == 1) {
        flashStatus(QStringLiteral("Saved %1").arg(info.fileName()));
    } else {
        statusText = QStringLiteral("Version %1 kept").arg(kept.number);
        // File and number are captured by value: the button can be pressed seconds after `kept` is
        // gone.
        showTopStatus(statusText, QStringLiteral("Name it"),
                      [this, file = kept.stateFile, number = kept.number] { nameProjectVersion(file, number); }, 6000);
    }

    // Set by gatherProjectMedia during this save. Such files keep their old paths in the project,
    // so this is a notice and not a failure.
    if (!mediaNotGathered.isEmpty()) {
        const QString text = QStringLiteral("%1 media file(s) could not be copied into the project's Audio folder; "
                                            "the project still uses them where they are.")
                                 .arg(mediaNotGathered.size());
        if (headless)
            harnessNotes << text;
        showToast(text, 6000);
    }

    if (!headless) {
        writeProjectCover(path, state.metadata.coverArt);
        if (auto store = app::openSettings())
            RecentProjects::add(*store, path, state.metadata.projectName, state.metadata.tempo,
                                state.metadata.activeTrackCount, buildSongSketch(state));
    }
    Scripts::Extensions* host = Scripts::extensions();
    // The mask has one bit per hook; testing it first avoids building the map when no script
    // listens for saves.
    if (host && (host->hookMask() & (1u << Scripts::ProjectSaved)))
        host->runHook(Scripts::ProjectSaved,
                      QVariantMap{{QStringLiteral("path"), path}, {QStringLiteral("name"), info.completeBaseName()}});
    return true;
}

// Brings the cover file in line with the project's cover art: art that decodes to nothing removes
// the file, so a deleted cover does not linger. An empty cover path means there is nothing to do.
void writeProjectCover(const QString& projectFile, const QByteArray& coverArtBase64)
{
    const QString cover = projectCoverPath(projectFile);
    if (cover.isEmpty())
        return;
    const QByteArray png = QByteArray::fromBase64(coverArtBase64);
    if (png.isEmpty()) {
        QFile::remove(cover);
        return;
    }
    // Whole or not at all: the start screen may read it at any time.
    QDir().mkpath(QFileInfo(cover).absolutePath());
    writeFileSafely(cover, png);
}

QString MainWindow::templatesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Morvellan/Templates");
}

// Writes a copy of the project as a template while currentProjectPath, title and modified mark
// stay as they are. The name and metadata changes are made on a local state only.
void MainWindow::saveAsTemplate()
{
    QString proposed = topHeaderBar()->projectTitle();
    if (proposed.isEmpty() || proposed == QLatin1String("Untitled"))
        proposed = QStringLiteral("My Template");
    const std::optional<QString> answer = askSaveName(
        QStringLiteral("Save as Template"),
        QStringLiteral("Template name (it appears on the start screen under New Project > Templates):"), proposed);
    if (!answer)
        return;
    const QString name = projectsave::cleanName(*answer);
    if (name.isEmpty())
        return;
    const QString root = templatesFolder();
    const QString folder = projectsave::folderInside(root, name);
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".morvellan");
    // With an empty folder, `file` would point at the root of the drive, so the lookup is skipped
    // and the refusal is reported further down.
    if (!folder.isEmpty() && QFileInfo::exists(file)) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Save as Template"),
                        QStringLiteral("A template named \"%1\" already exists. Replace it?").arg(name),
                        QMessageBox::Yes | QMessageBox::No, this);
        // Enter means No, and only a plain Yes goes on to replace the template.
        box.setDefaultButton(QMessageBox::No);
        if (projectopen::runBox(*this, box) != QMessageBox::Yes)
            return;
    }
    if (folder.isEmpty() || !QDir().mkpath(folder + QStringLiteral("/Audio"))) {
        warn(*this, QStringLiteral("Save as Template"),
             QStringLiteral("Could not create the template folder:\n%1")
                 .arg(folder.isEmpty() ? root + QLatin1Char('/') + name : folder));
        return;
    }

    ensurePatternIds();
    morvellan::ProjectState state = buildProjectState();
    state.metadata.projectName = name;
    state.metadata.playheadPositionSeconds = 0.0;
    // An empty id makes writeProjectToDisk create a fresh one, so projects begun from this
    // template do not share the identity or lineage of the one it came from.
    state.metadata.projectId.clear();
    state.metadata.lineage.clear();
    // No relocation map is passed, unlike in a normal save, so this call records no moves for the
    // live project.
    gatherProjectMedia(state, folder + QStringLiteral("/Audio"));

    const QByteArray bytes = QJsonDocument(state.toJson()).toJson(QJsonDocument::Indented);
    if (!writeFileSafely(file, bytes).ok) {
        warn(*this, QStringLiteral("Save as Template"), QStringLiteral("Could not write the template:\n%1").arg(file));
        return;
    }
    flashStatus(QStringLiteral("Saved template \"%1\" - it is on the start screen under Templates").arg(name));
}
