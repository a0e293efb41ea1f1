// Going back: a kept version, a copy received from someone else or the last
// save becomes the live project, after the project as it is now was kept as a
// version. Nothing is written to the project file until the user saves.
#include "ui/mainwindow/MainWindow.h"

#include "model/MissingMedia.h"
#include "model/ProjectVersionKeep.h"
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/project/ProjectOpenBoxes.h"
#include "ui/mainwindow/versions/VersionPicture.h"
#include "ui/theme/KitUtilities.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMessageBox>
#include <QUndoStack>

namespace {

// Decides the wording, whether media are looked for in a sender's folder, and whether the project
// ends up clean or modified.
enum class Kind { LastSave, ReceivedCopy, KeptVersion };

// The id is tested first because the entry made by revertToLastSave has a label too and would
// otherwise pass for a received copy.
Kind kindOf(const projectversions::Entry& entry)
{
    if (entry.id == QLatin1String("last-save"))
        return Kind::LastSave;
    return entry.label.isEmpty() ? Kind::KeptVersion : Kind::ReceivedCopy;
}

void say(MainWindow& w, const QString& text)
{
    w.statusText = text;
    w.showToast(text, 4500);
}

} // namespace

void MainWindow::revertToLastSave(bool ask)
{
    if (currentProjectPath.isEmpty() || !QFileInfo::exists(currentProjectPath)) {
        say(*this, QStringLiteral("This project has not been saved yet, so there is no save to revert to."));
        return;
    }
    // Without changes the file and the live project agree, so a restore would only add a needless
    // version.
    if (!hasUnsavedChanges()) {
        say(*this, QStringLiteral("Nothing to revert: the project is as it was last saved."));
        return;
    }
    // The saved file is presented as a version entry, so reverting takes the same keep-first path
    // as any other restore.
    projectversions::Entry entry;
    entry.id = QStringLiteral("last-save");
    entry.time = QFileInfo(currentProjectPath).lastModified();
    entry.path = currentProjectPath;
    entry.label = QStringLiteral("The last save");
    restoreProjectVersion(entry, ask);
}

// Works in the order read, ask, keep, replace. The live project is not replaced until the version
// was read, the user agreed and the present project was kept. With ask false there is no question,
// and a failed keep is reported without a box.
void MainWindow::restoreProjectVersion(const projectversions::Entry& entry, bool ask)
{
    if (currentProjectPath.isEmpty() || !timeline)
        return;
    morvellan::ProjectState version;
    // Read into a separate state before the question, so an unreadable file costs neither an
    // answer nor a kept version.
    if (!loadProjectFile(entry.path, version)) {
        say(*this, QStringLiteral("Could not read that version"));
        return;
    }

    const Kind kind = kindOf(entry);
    const QString when = uikit::relativeTimeText(entry.time);
    QString description;
    QString title;
    QString question;
    switch (kind) {
    case Kind::LastSave:
        description = QStringLiteral("the last save");
        title = QStringLiteral("Revert to Last Save");
        question = QStringLiteral("Revert to the project as it was last saved (%1)?\n\nYour unsaved changes are kept "
                                  "as a version first, so you can return to them from Project Versions.")
                       .arg(when);
        break;
    case Kind::ReceivedCopy:
        // In lower case because it is set into the middle of a sentence in the question and in the
        // closing message.
        description = entry.label.toLower();
        title = QStringLiteral("Use Their Copy");
        break;
    case Kind::KeptVersion:
        description = QStringLiteral("the version saved ") + when;
        title = QStringLiteral("Go Back to This Version");
        break;
    }
    if (kind != Kind::LastSave)
        question = QStringLiteral("Make the project %1?\n\nThe project as it is now is kept as a version first, so "
                                  "you can return to it from Project Versions. Nothing is written to the project "
                                  "file until you save.")
                       .arg(description);
    if (ask) {
        QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::Cancel, this);
        box.setDefaultButton(QMessageBox::Yes);
        if (projectopen::runBox(*this, box) != QMessageBox::Yes)
            return;
    }

    // The project as it is now is kept first; when that fails nothing changes.
    const QString folder = QFileInfo(currentProjectPath).absolutePath();
    const QString audio = folder + QStringLiteral("/Audio");
    // Runs before the state is built, so the version kept describes the project with its media
    // already collected.
    collectSessionMedia(audio);
    ensurePatternIds();
    morvellan::ProjectState now = buildProjectState();
    gatherProjectMedia(now, audio);
    KeepRequest keep;
    keep.picture = captureVersionPicture(*this, currentProjectPath);
    keep.identity = now.metadata.projectId;
    // The entry being gone back to is named as protected while a further version is kept; a
    // received copy is not.
    if (kind != Kind::ReceivedCopy)
        keep.protectedStamps << entry.id;
    const KeepResult kept =
        keepProjectVersion(currentProjectPath, QJsonDocument(now.toJson()).toJson(QJsonDocument::Indented), keep);
    // Dropped before the status is looked at, so the refusal path does not leave the picture
    // behind.
    dropVersionPicture(keep.picture);
    ++saveCounter;
    // Status 2 is the one that refuses; with any other the restore goes on.
    if (kept.status == 2) {
        const QString text = QStringLiteral("The project as it is now could not be kept as a version (%1), so "
                                            "nothing was changed.")
                                 .arg(kept.reason);
        blackbox::noteText(QStringLiteral("restore refused: %1").arg(kept.reason).toStdString());
        // A headless run has nobody to close a box, so the reason goes into the notes instead.
        if (headless) {
            harnessNotes << QStringLiteral("restore refused: %1").arg(kept.reason);
        } else if (ask) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Could Not Go Back"), text, QMessageBox::Ok, this);
            projectopen::runBox(*this, box);
        }
        say(*this, text);
        return;
    }

    // Playback is paused only after the keep succeeded, so a refused restore does not interrupt
    // it. The callback may be unset, hence the test before the call.
    if (engineReady && transportCalls.isPlaying && transportCalls.isPlaying())
        pause();
    // Comes before the missing media report, so files found in the sender's folder are not
    // reported as missing.
    if (kind == Kind::ReceivedCopy && !entry.sourceFolder.isEmpty())
        pointMissingMediaAt(version, entry.sourceFolder, folder);
    // A negative result ends the restore with the live project still in place; the version kept
    // above remains.
    if (reportMissingMedia(version, folder, QFileInfo(currentProjectPath).completeBaseName()) < 0)
        return;

    // Path, id and lineage are copied out first because applying the version replaces the applied
    // state that two of them come from.
    const QString path = currentProjectPath;
    const QString id = appliedState.metadata.projectId.isEmpty() ? now.metadata.projectId
                                                                 : appliedState.metadata.projectId;
    // The lineage is taken from the same state as the id, so the two belong together.
    const QStringList lineage = id == appliedState.metadata.projectId ? appliedState.metadata.lineage
                                                                      : now.metadata.lineage;
    // Set for the duration of the apply only and cleared straight after, so it does not affect
    // later work.
    mediaBaseFolder = folder;
    applyProjectState(version);
    mediaBaseFolder.clear();
    currentProjectPath = path;
    if (!id.isEmpty()) {
        // Going back never changes which project this is.
        appliedState.metadata.projectId = id;
        appliedState.metadata.lineage = lineage;
    }
    // The commands on the stack were made for the project just replaced; undoing them now would
    // act on the wrong content.
    if (undoStack)
        undoStack->clear();
    refreshZoomLimits();
    // After a revert the live project equals the file, so it is clean. Any other version differs
    // from the file until the user saves, so it is marked as modified.
    if (kind == Kind::LastSave) {
        projectModified = false;
        setWindowModified(false);
        if (undoStack)
            undoStack->setClean();
        flashStatus(QStringLiteral("Reverted to the last save. Your unsaved changes are kept in Project Versions."));
    } else {
        projectModified = true;
        flashStatus(QStringLiteral("Now using %1. The project as it was is kept in Project Versions; save to keep "
                                   "this one.")
                        .arg(description));
    }
}
