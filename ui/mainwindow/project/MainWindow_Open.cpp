// Opening a project file: the road by the file's name, the own reader, the
// question about a received copy of the user's project and what the window
// holds after a successful open.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/extensions/ExtensionRuntime.h"

#include "app/core/SettingsStore.h"
#include "model/ProjectOpen.h"
#include "model/ProjectState.h"
#include "model/RecentProjects.h"
#include "model/SessionFolder.h"
#include "model/SongSketch.h"
#include "plugins/scan/TimingMarks.h"
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/project/ProjectCoverFile.h"
#include "ui/mainwindow/project/ProjectOpenBoxes.h"
#include "ui/shared/ProjectOpenIndicator.h"
#include "ui/mainwindow/project/ProjectOpenSteps.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/mainwindow/versions/VersionsOverlay.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

// Followed by a project id, this is the settings key under which the path of the user's own file
// is stored.
constexpr const char* kIdentityGroup = "projectIdentity/";

// A file that cannot be opened leaves `state` alone, but one that cannot be parsed has already
// overwritten it, so callers must go by the result.
bool readStateFile(const QString& path, morvellan::ProjectState& state)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    state = morvellan::readProjectDocument(file.readAll(), &ok);
    return ok;
}

} // namespace

int projectopen::runBox(MainWindow& window, QMessageBox& box)
{
    // When the hook is set it gets the box in place of exec(), so no event loop blocks here and
    // the result is whatever the hook left in the box.
    if (window.modalBoxShown) {
        window.modalBoxShown(&box);
        return box.result();
    }
    return box.exec();
}

void projectopen::warnOpenFailed(MainWindow& window, const QString& text)
{
    // Without a user a modal box would wait for ever, so the message goes into the notes.
    if (window.headless) {
        window.harnessNotes << QStringLiteral("open failed: %1").arg(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Open Failed"), text, QMessageBox::Ok, &window);
    runBox(window, box);
}

void projectopen::warnImportFailed(MainWindow& window, const QString& text, const QString& error)
{
    if (window.headless) {
        // The note keeps the bare error, while the box shows the caller's full text.
        window.harnessNotes << QStringLiteral("import failed: %1").arg(error);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Import Failed"), text, QMessageBox::Ok, &window);
    runBox(window, box);
}

// For the program's own format every early return lies before applyProjectState(), so an
// unreadable file, an invalid document or a cancelled relink never applies the new state. Imported
// formats leave at the switch and skip all the bookkeeping further down.
void MainWindow::loadProjectFromFile(const QString& path)
{
    const QFileInfo info(path);
    blackbox::noteText(QStringLiteral("open project %1").arg(info.fileName()).toStdString());
    projectOpenedClock.restart();

    std::unique_ptr<projectopen::Indicator> indicator;
    // Only one indicator at a time: the nested open that offerCopyCompare() can start goes on
    // under the outer one. The pointer removes it on every return.
    if (!headless && isVisible() && !projectopen::Indicator::current())
        indicator = std::make_unique<projectopen::Indicator>(this, path);
    projectopen::setProgress(QStringLiteral("Reading the file"), 0.1);

    // The former value is put back, not false, because opens can nest: the inner one must not end
    // the loading state of the outer one. Autosave stands still while the flag is set, and the
    // destructor covers each return below.
    const bool openWas = loadingProject;
    loadingProject = true;
    struct Restore {
        MainWindow* window;
        bool was;
        ~Restore() { window->loadingProject = was; }
    } restore{this, openWas};

    switch (projectopen::routeFor(path)) {
    case projectopen::Route::Fl: importFlProject(path); return;
    case projectopen::Route::DawProject: importDawProject(path); return;
    case projectopen::Route::Rpp: importRppProject(path); return;
    case projectopen::Route::Als: importAlsProject(path); return;
    case projectopen::Route::Song: importSongProject(path); return;
    case projectopen::Route::Logic: importLogicProject(path); return;
    case projectopen::Route::Flm: importFlmProject(path); return;
    case projectopen::Route::Aaf: importAafProject(path); return;
    case projectopen::Route::Own: break;
    }

    QElapsedTimer stopwatch;
    stopwatch.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        projectopen::warnOpenFailed(*this, QStringLiteral("Could not read project file:\n%1").arg(path));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    pluginscan::addStartupTimingMark(
        QStringLiteral("proj-read=%1ms bytes=%2").arg(stopwatch.elapsed()).arg(bytes.size()));

    bool ok = false;
    morvellan::ProjectState state;
    {
        pluginscan::perfLogMark scope(QStringLiteral("proj-parse"));
        state = morvellan::readProjectDocument(bytes, &ok);
    }
    if (!ok) {
        projectopen::warnOpenFailed(*this, QStringLiteral("Not a valid Morvellan project:\n%1").arg(path));
        return;
    }
    // True means the matter was settled in there, by a comparison or a cancel, and this file must
    // not be opened as well.
    if (!headless && offerCopyCompare(path, state))
        return;

    const QString folder = info.absolutePath();
    // Works on the parsed state before it is applied. A negative result is a cancel, 0 means
    // nothing was relinked, and a positive one is the number of files found elsewhere.
    const int relinked = reportMissingMedia(state, folder, info.completeBaseName());
    if (relinked < 0) {
        flashStatus(QStringLiteral("Open cancelled: %1").arg(info.fileName()));
        return;
    }

    // Set only while the state is applied and cleared right after, so later work does not resolve
    // media against this project's folder.
    mediaBaseFolder = folder;
    {
        pluginscan::perfLogMark scope(QStringLiteral("proj-apply"));
        applyProjectState(state);
    }
    mediaBaseFolder.clear();

    if (undoStack) {
        // Runs after the apply, so the former project's steps and any the apply itself pushed are
        // gone and undo cannot reach behind the open.
        undoStack->clear();
        undoStack->setClean();
    }
    projectModified = false;
    setWindowModified(false);
    if (sessionRecord)
        sessionRecord->clear();
    // Gives the new project a full interval before its first snapshot.
    if (autosaveClock.isValid())
        autosaveClock.restart();

    // Set only once the state is in place; the plug-in callback below compares against it.
    currentProjectPath = path;
    if (m_topHeaderBar)
        m_topHeaderBar->setProjectTitle(info.completeBaseName());

    if (relinked < 1)
        flashStatus(QStringLiteral("Opened %1").arg(info.fileName()));
    else
        flashStatus(QStringLiteral("Opened %1 - relinked %2 moved audio file%3; save to keep the new locations")
                        .arg(info.fileName())
                        .arg(relinked)
                        .arg(relinked == 1 ? QString() : QStringLiteral("s")));
    // The state in memory now differs from the file on disk, so it counts as unsaved. This has to
    // follow the reset of the flags above, which would wipe it out.
    if (relinked > 0) {
        projectModified = true;
        setWindowModified(true);
    }

    if (!headless) {
        writeProjectCover(path, state.metadata.coverArt);
        if (auto store = app::openSettings())
            RecentProjects::add(*store, path, state.metadata.projectName, state.metadata.tempo,
                                state.metadata.activeTrackCount, buildSongSketch(state));
    }

    const QVariantMap payload{{QStringLiteral("path"), path}, {QStringLiteral("name"), info.completeBaseName()}};
    // Before the runtime starts, the start-up delivers it once.
    const bool heldBack = !extensionRuntimeStarted && (extruntime::available() || !Scripts::extensions());
    // Keeps the payload for later when the runtime has not started and either can start or has no
    // host yet. The callback below then stays silent, or the hook would run twice for one open.
    if (heldBack)
        pendingProjectLoaded = payload;
    extensionHookState.baseline = false;
    // Loading plug-ins can outlast this project. The callback therefore checks that the window
    // still exists and that the same path is still open before it tells the extensions.
    whenPluginsLoaded([self = QPointer<MainWindow>(this), payload, path, heldBack] {
        if (!self || self->currentProjectPath != path || heldBack)
            return;
        Scripts::Extensions* host = Scripts::extensions();
        // Each hook has one bit in the mask, so nothing is run when no extension asks for this
        // one.
        if (host && (host->hookMask() & (1u << Scripts::ProjectLoaded)))
            host->runHook(Scripts::ProjectLoaded, payload);
    });

    patternclips::clearMakeUniqueOffer(*this);
    // The old offer is cleared at once and the new one comes 1.5 s later; if the window is
    // destroyed before that, the timer does not fire.
    QTimer::singleShot(1500, this, [this] { patternclips::offerMakeClipsUnique(*this); });
}

// False lets the plain open go on, true tells the caller to stop. The question comes up only when
// the file's project id has a recorded file of the user's that exists, is a different file, can be
// read and differs in its fingerprint.
bool MainWindow::offerCopyCompare(const QString& path, const morvellan::ProjectState& state)
{
    const QString id = state.metadata.projectId;
    if (id.isEmpty())
        return false;
    QString own;
    if (auto store = app::openSettings())
        own = store->value(QLatin1String(kIdentityGroup) + id).toString();
    // File infos are compared, not texts, so two spellings of one location count as the same file.
    if (own.isEmpty() || !QFileInfo::exists(own) || QFileInfo(own) == QFileInfo(path))
        return false;
    morvellan::ProjectState mine;
    if (!readStateFile(own, mine))
        return false;
    // Equal fingerprints leave nothing to compare, so the copy opens without a question.
    if (projectFingerprint(state) == projectFingerprint(mine))
        return false;

    const QString origin = projectopen::copyOriginText(state.metadata.lineage, mine.metadata.lineage);
    QMessageBox box(this);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QStringLiteral("A Copy of Your Project"));
    box.setText(QStringLiteral("\"%1\" is a copy of your project \"%2\".\n\n%3Compare it with yours? Their copy "
                               "appears in Project Versions beside your project, with what changed and a way to "
                               "listen to both. Nothing changes unless you choose to use their copy.")
                    .arg(QFileInfo(path).completeBaseName(), QFileInfo(own).completeBaseName(), origin));
    QPushButton* compare = box.addButton(QStringLiteral("Compare With Mine"), QMessageBox::AcceptRole);
    QPushButton* theirs = box.addButton(QStringLiteral("Open Their Copy Only"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(compare);
    projectopen::runBox(*this, box);
    if (box.clickedButton() == theirs)
        return false;
    // Cancelling or closing the box ends the open with the current project as it was.
    if (box.clickedButton() != compare)
        return true;

    const bool ownIsOpen = !currentProjectPath.isEmpty() && QFileInfo(currentProjectPath) == QFileInfo(own);
    const bool unsaved = projectModified || isWindowModified() || (undoStack && !undoStack->isClean());
    // The user's project is loaded unless it is already open without unsaved changes. In that
    // nested open the path is the recorded file itself, so the test above returns false and the
    // question does not come up again.
    if (!ownIsOpen || unsaved)
        loadProjectFromFile(own);
    // Checked anew because the nested open can fail or be cancelled, and the copy must not be set
    // beside some other project. The result is true even then, so the copy is not opened in its
    // place.
    if (!currentProjectPath.isEmpty() && QFileInfo(currentProjectPath) == QFileInfo(own)) {
        if (versionsOverlay && versionsOverlay->isVisible() && versionsOverlay->flyGoal <= 0.5)
            versionsOverlay->flyTo(-2);
        // Stored before the deferred call so that it is there when the overlay is toggled. The
        // zero timer waits for the event loop, by which time the outer open has returned and put
        // its loading flag back.
        incomingCopyPath = path;
        // Project Versions shows the copy beside the user's versions.
        QTimer::singleShot(0, this, [self = QPointer<MainWindow>(this)] {
            if (self)
                self->toggleProjectVersions();
        });
    }
    return true;
}
