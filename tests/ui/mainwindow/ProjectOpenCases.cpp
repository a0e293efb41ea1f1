// Opening a project file through the window: the road a file takes, what a
// failed open leaves, a fixture that opens with its texts and a clean undo
// stack, moved audio, the question about a received copy, the missing-audio
// dialog, the open indicator beside modal windows and plug-in files
// double-clicked in the browser; the bins beside the timeline after an open.

#include "model/MissingMedia.h"
#include "model/ProjectState.h"
#include "model/RecentProjects.h"
#include "plugins/scan/TimingMarks.h"
#include "ui/browser/FilesPane.h"
#include "ui/mainwindow/history/ProjectInfoStrip.h"
#include "ui/mainwindow/versions/VersionsOverlay.h"
#include "ui/startscreen/ProjectPictures.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/project/MissingAudioDialog.h"
#include "ui/mainwindow/layout/Overlays.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/plugins/PluginRestore.h"
#include "ui/mainwindow/transport/RecorderController.h"
#include "ui/mainwindow/project/ProjectOpenCover.h"
#include "ui/shared/ProjectOpenIndicator.h"
#include "ui/mainwindow/project/ProjectOpenSteps.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/topbar/AudioLCDDisplay.h"
#include "ui/topbar/LCDWaveformOverview.h"
#include "ui/editors/clipeditor/ClipEditorPanel.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/audio/ClipQuickWindow.h"
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/shared/AudioLoadPool.h"
#include "ui/pianoroll/PianoRollView.h"

#include "app/core/SettingsStore.h"
#include "model/ClipData.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo through the namespace of the argument's type. QString is in the global
// namespace, so this overload has to stand here and not in the unnamed namespace below.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Joins the entries into one line, so a failed comparison of recorded boxes or loads shows the
// text of both lists.
void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '{' << l.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace {

/** The dialog with its drop handler in reach. */
struct DropDialog : missingmedia::Dialog {
    using missingmedia::Dialog::Dialog;
    using missingmedia::Dialog::dropEvent;
};

/** Runs the event loop until the condition holds or 20 s passed. */
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tried before any event is run, so one that already holds returns at once.
    // Each pass handles events for at most about 20 ms before the condition is tried again.
    while (!done() && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition that came true in the last pass counts even
    // if the time ran out meanwhile.
    return done();
}

QString artefact(const QString& name)
{
    // Saving a picture does not create its folder, so the folder is made first. UI_ARTEFACT_DIR
    // has to be a string literal, since the next line joins it with another at compile time.
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

// Creates the parent folders and replaces an existing file, which lets a test write the same path
// again for its next case. The file is closed on return, so the bytes are on disk when the caller
// opens it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A fatal check leaves just this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

void writeProject(const QString& path, const morvellan::ProjectState& s)
{
    writeFile(path, QJsonDocument(s.toJson()).toJson(QJsonDocument::Indented));
}

// Has the sox program write a mono 60 Hz sine of 0.2 s at 44100 Hz. The result is false when sox
// is not installed or ends with an error, so callers assert on it. Missing parent folders are
// created first.
bool makeKick(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return QProcess::execute(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"),
                                                     QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("1"),
                                                     path, QStringLiteral("synth"), QStringLiteral("0.2"),
                                                     QStringLiteral("sine"), QStringLiteral("60")}) == 0;
}

// A plug-in entry on mixer channel 0 whose slot equals its reference id, so two entries with
// different ids do not share a slot.
morvellan::PluginState insert(int refId, const QString& path, const QString& name)
{
    morvellan::PluginState p;
    p.refId = refId;
    p.path = path;
    p.name = name;
    p.mixerChannel = 0;
    p.slotIndex = refId;
    return p;
}

/** One track with one audio clip of the file, and two zam-plugins inserts on its strip. */
morvellan::ProjectState demoSong(const QString& clipPath)
{
    morvellan::ProjectState s;
    s.metadata.projectName = QStringLiteral("Demo");
    s.metadata.tempo = 100.0;
    morvellan::TrackState t;
    t.trackId = 0;
    t.trackName = QStringLiteral("Drums");
    morvellan::ClipState c;
    c.clipId = 1;
    c.kind = QStringLiteral("audio");
    c.name = QStringLiteral("Kick");
    // The path is stored just as given. Tests pass a relative path, a path that no longer exists
    // or one from another disk to choose how the open has to resolve it.
    c.filePath = clipPath;
    c.clipLengthSeconds = 0.2;
    // 0.2 s at 44100 Hz is 8820 samples, which matches the length of the file that makeKick
    // writes.
    c.sourceSampleOffsetEnd = 8820;
    t.clips = {c};
    s.tracks = {t};
    // The order matters to the fixture test, which expects the loads to be recorded as ZamComp
    // first and ZamEQ2 second.
    s.plugins = {insert(1, QStringLiteral("/usr/lib/vst3/ZamComp.vst3"), QStringLiteral("ZamComp")),
                 insert(2, QStringLiteral("/usr/lib/vst3/ZamEQ2.vst3"), QStringLiteral("ZamEQ2"))};
    return s;
}

/** A window that records its boxes and plug-in loads instead of showing or loading them. */
struct Window {
    MainWindow w;
    QStringList boxes;  // "title|text"
    QStringList loads;
    // Called with each box after it was recorded. Left empty, the box is recorded and gets no
    // answer; a test that needs a button pressed sets it before opening a project.
    std::function<void(QMessageBox*)> answer;
    Window()
    {
        // The hooks capture this, so a Window must stay where it was built; a copy or move would
        // leave them writing into the old object.
        w.modalBoxShown = [this](QMessageBox* box) {
            boxes << box->windowTitle() + QLatin1Char('|') + box->text();
            if (answer)
                answer(box);
        };
        // Records the path and returns a made-up instance id, 701 and 702 for the two inserts of
        // demoSong, so no plug-in is loaded.
        w.projectPluginLoader = [this](const morvellan::PluginState& p, QList<int>*) {
            loads << p.path;
            return 700 + p.refId;
        };
        // Answers false, which cancels an open with missing audio. A test that wants to go on
        // without the files replaces it with one that returns true.
        w.missingMediaDialog = [](QList<missingmedia::Item>&, const QString&) { return false; };
    }
};

// Collects the timing marks made while run executes. The collecting hook refers to the local list,
// so both hooks are cleared before the list is returned; marks made later, such as during a
// delayed plug-in restore, are not in it.
QStringList marksOf(const std::function<void()>& run)
{
    QStringList marks;
    pluginscan::setTimingHooks([] { return std::int64_t(0); }, [&](const QString& m) { marks << m; });
    run();
    pluginscan::setTimingHooks({}, {});
    return marks;
}

} // namespace

// The route is decided from the name alone, so none of these files has to exist.
TEST(ProjectOpen, EachNameTakesItsRoad)
{
    using projectopen::Route;
    // Upper-case endings count like lower-case ones, and an autosave follows the song it belongs
    // to. A path inside a .logicx or .band package takes the route of the package. For x.flp.bak
    // the last ending decides, so it goes to the program's own reader, as unknown endings do.
    const std::pair<const char*, Route> cases[] = {
        {"x.FLP", Route::Fl},
        {"b.dawproject", Route::DawProject},
        {"c.RPP", Route::Rpp},
        {"d.als", Route::Als},
        {"e.song", Route::Song},
        {"a.song.AUTOSAVE", Route::Song},
        {"p.logicx/Alternatives/000/x", Route::Logic},
        {"Music/Tune.LOGICX", Route::Logic},
        {"Tune.band/Alternatives/001/ProjectData", Route::Logic},
        {"m.flm", Route::Flm},
        {"s.aaf", Route::Aaf},
        {"old.mrv", Route::Own},
        {"song.morvproj", Route::Own},
        {"snapshot.morvellan", Route::Own},
        {"notes.json", Route::Own},
        {"x.flp.bak", Route::Own},
    };
    for (const auto& [path, route] : cases)
        EXPECT_EQ(projectopen::routeFor(QString::fromLatin1(path)), route) << path;
}

// None of the files is created. Each failure text therefore shows which reader got the path: an
// importer answers that it is not part of the build, the own reader that it could not read the
// file.
TEST(ProjectOpen, ForeignFilesReachTheirImportersAndTheRestTheOwnReader)
{
    QTemporaryDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"x.FLP", "Could not read this FL Studio project:\n%1\n\nthe FL Studio importer is not part of this build"},
        {"a.song.AUTOSAVE", "Could not read this Studio One song:\n%1\n\nthe Studio One importer is not part of this build"},
        {"s.aaf", "Could not read this AAF file:\n%1\n\nthe AAF importer is not part of this build"},
        {"m.flm", "Could not read this FL Studio Mobile project:\n%1\n\nthe FL Studio Mobile importer is not part of this build"},
        {"old.mrv", "Could not read project file:\n%1"},
    };
    for (const auto& [name, text] : cases) {
        // A fresh window per case, so the list of boxes holds just what this open showed.
        Window win;
        const QString path = dir.filePath(QString::fromLatin1(name));
        win.w.loadProjectFromFile(path);
        const QString title = QString::fromLatin1(name) == QLatin1String("old.mrv") ? QStringLiteral("Open Failed")
                                                                                   : QStringLiteral("Import Failed");
        EXPECT_EQ(win.boxes, QStringList{title + QLatin1Char('|') + QString::fromLatin1(text).arg(path)}) << name;
        // The loading flag must be taken back on the failure path too, not just after a successful
        // open.
        EXPECT_FALSE(win.w.loadingProject);
    }

    // The Logic importer names the program and the package.
    Window logic;
    // The path points deep into the package, while the expected text names the package folder
    // /m/p.logicx, so the importer has to cut the path back to it.
    logic.w.loadProjectFromFile(QStringLiteral("/m/p.logicx/Alternatives/000/x"));
    EXPECT_EQ(logic.boxes, QStringList{QStringLiteral("Import Failed|Could not read this Logic Pro project:\n"
                                                      "/m/p.logicx\n\nthe Logic Pro importer is not part of this build")});

    // A headless run keeps the failure as a note.
    Window headless;
    // With headless set, the same kind of failure must show no box, since nobody is there to
    // answer it; the reason goes into harnessNotes instead.
    headless.w.headless = true;
    headless.w.loadProjectFromFile(dir.filePath(QStringLiteral("y.dawproject")));
    EXPECT_TRUE(headless.boxes.isEmpty());
    EXPECT_EQ(headless.w.harnessNotes,
              QStringList{QStringLiteral("import failed: the DAWproject importer is not part of this build")});
}

// Opens a good project first, then tries a path that does not exist, a file that is not JSON and a
// project whose open is cancelled. After each one the window must still hold the first project.
TEST(ProjectOpen, AFailedOpenKeepsThePreviousProject)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.morvellan"));
    morvellan::ProjectState song;
    // An unusual tempo, so that finding 133 again later proves the first project is still applied
    // and was not replaced by default values.
    song.metadata.tempo = 133.0;
    writeProject(first, song);
    const QString junk = dir.filePath(QStringLiteral("junk.morvellan"));
    writeFile(junk, "<xml>not a project</xml>");
    const QString unreadable = dir.filePath(QStringLiteral("missing.morvellan"));

    Window win;
    win.w.loadProjectFromFile(first);
    // Without a successful first open the checks below would prove nothing, so both conditions are
    // fatal.
    ASSERT_EQ(win.w.currentProjectPath, first);
    ASSERT_TRUE(win.boxes.isEmpty()) << win.boxes.join(u'\n').toStdString();

    const std::pair<QString, QString> cases[] = {
        {unreadable, QStringLiteral("Open Failed|Could not read project file:\n%1").arg(unreadable)},
        {junk, QStringLiteral("Open Failed|Not a valid Morvellan project:\n%1").arg(junk)},
    };
    for (const auto& [path, box] : cases) {
        // The same window serves both cases. Clearing the list lets the next comparison demand
        // exactly one box for this open.
        win.boxes.clear();
        win.w.loadProjectFromFile(path);
        EXPECT_EQ(win.boxes, QStringList{box});
        EXPECT_EQ(win.w.currentProjectPath, first);
        // The state is built back from the window instead of read from a stored copy, so a
        // half-applied project would show here.
        EXPECT_DOUBLE_EQ(win.w.buildProjectState().metadata.tempo, 133.0);
    }

    // Cancelling the missing-audio dialog keeps it too.
    const QString lost = dir.filePath(QStringLiteral("lost.morvellan"));
    // The clip's file does not exist, so the missing-audio dialog is asked, and the default hook
    // of Window answers with cancel.
    writeProject(lost, demoSong(QStringLiteral("/nowhere/at/all/gone.wav")));
    win.w.loadProjectFromFile(lost);
    EXPECT_EQ(win.w.statusText, QStringLiteral("Open cancelled: lost.morvellan"));
    EXPECT_EQ(win.w.currentProjectPath, first);
    // The song has two inserts, yet none was asked for by the time the open returned: the cancel
    // comes before plug-ins are restored.
    EXPECT_TRUE(win.loads.isEmpty());
}

// The open starts from a window that is marked as changed and has a step on its undo stack, so the
// clean state afterwards must come from the open itself.
TEST(ProjectOpen, TheFixtureOpensWithItsTextsAndACleanUndoStack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(makeKick(dir.filePath(QStringLiteral("Audio/kick.wav"))));
    const QString demo = dir.filePath(QStringLiteral("demo.morvellan"));
    // The clip path is relative. It must resolve against the folder of the project file, where the
    // kick was just written.
    writeProject(demo, demoSong(QStringLiteral("Audio/kick.wav")));

    Window win;
    win.w.setWindowModified(true);
    win.w.projectModified = true;
    win.w.undoStack->push(new QUndoCommand(QStringLiteral("before")));
    // Marks are gathered during this call only. The plug-in restore runs later from the event loop
    // and adds nothing to the list.
    const QStringList marks = marksOf([&] { win.w.loadProjectFromFile(demo); });

    EXPECT_TRUE(win.boxes.isEmpty()) << win.boxes.join(u'\n').toStdString();
    EXPECT_EQ(win.w.statusText, QStringLiteral("Opened demo.morvellan"));
    EXPECT_EQ(win.w.currentProjectPath, demo);
    EXPECT_EQ(win.w.undoStack->count(), 0);
    EXPECT_TRUE(win.w.undoStack->isClean());
    EXPECT_FALSE(win.w.isWindowModified());
    EXPECT_FALSE(win.w.projectModified);
    EXPECT_FALSE(win.w.loadingProject);
    EXPECT_TRUE(win.w.mediaBaseFolder.isEmpty());
    // The plug-ins come back over several passes of the event loop.
    EXPECT_TRUE(waitFor([&] { return win.loads.size() >= 2; }));
    // The order is compared too: the inserts must be asked for in the order in which the project
    // lists them.
    EXPECT_EQ(win.loads, (QStringList{QStringLiteral("/usr/lib/vst3/ZamComp.vst3"),
                                      QStringLiteral("/usr/lib/vst3/ZamEQ2.vst3")}));
    // Fatal, because the three entries are read by index next: reading, parsing and applying, in
    // that order.
    ASSERT_EQ(marks.size(), 3) << marks.join(u' ').toStdString();
    // The byte count in the mark must equal the size of the project file on disk. The time may be
    // any whole number of milliseconds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^proj-read=\\d+ms bytes=%1$").arg(QFileInfo(demo).size()))
                    .match(marks[0])
                    .hasMatch())
        << marks[0].toStdString();
    EXPECT_TRUE(marks[1].startsWith(QStringLiteral("proj-parse="))) << marks[1].toStdString();
    EXPECT_TRUE(marks[2].startsWith(QStringLiteral("proj-apply="))) << marks[2].toStdString();
    ASSERT_TRUE(win.w.timeline);
    ASSERT_EQ(win.w.timeline->clips.size(), 1);
    // Just the file name is compared, which leaves open how the window writes the folder part.
    EXPECT_EQ(QFileInfo(win.w.timeline->clips[0]->filePath).fileName(), QStringLiteral("kick.wav"));
}

// The stored folders do not exist, but files of the same names lie in Audio beside the project.
// The open must find them there without asking, and the status must use the right plural for one
// and for two files.
TEST(ProjectOpen, MovedAudioIsRelinkedSaidAndMarksTheProjectChanged)
{
    struct Case {
        QStringList stored;  // clip files as the project names them
        QString status;
    };
    const Case cases[] = {
        {{QStringLiteral("/old/disk/Audio/kick.wav")},
         QStringLiteral("Opened demo.morvellan - relinked 1 moved audio file; save to keep the new locations")},
        {{QStringLiteral("/old/disk/Audio/kick.wav"), QStringLiteral("/old/disk/Audio/snare.wav")},
         QStringLiteral("Opened demo.morvellan - relinked 2 moved audio files; save to keep the new locations")},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        morvellan::ProjectState song = demoSong(c.stored[0]);
        // demoSong already holds the first clip, so index 0 just creates its file. Later indexes
        // also add a copy of that clip with its own id, 2 for the second one, and its own path.
        for (qsizetype i = 0; i < c.stored.size(); ++i) {
            ASSERT_TRUE(makeKick(dir.filePath(QStringLiteral("Audio/") + QFileInfo(c.stored[i]).fileName())));
            if (i > 0) {
                morvellan::ClipState more = song.tracks[0].clips[0];
                more.clipId = int(i) + 1;
                more.filePath = c.stored[i];
                song.tracks[0].clips.append(more);
            }
        }
        const QString demo = dir.filePath(QStringLiteral("demo.morvellan"));
        writeProject(demo, song);
        Window win;
        win.w.loadProjectFromFile(demo);
        EXPECT_EQ(win.w.statusText, c.status);
        // The new locations are not in the project file yet, so the window counts as changed. The
        // relink is no undo step, which is why the undo stack stays empty all the same.
        EXPECT_TRUE(win.w.isWindowModified());
        EXPECT_TRUE(win.w.projectModified);
        EXPECT_EQ(win.w.undoStack->count(), 0);
        for (const morvellan::ClipData* clip : win.w.timeline->clips)
            EXPECT_TRUE(clip->filePath.startsWith(dir.path())) << clip->filePath.toStdString();
    }
}

// Checks when the hook runs: kept waiting while no extensions are set, run during the open when
// there are no plug-ins, and delayed until the restore has ended when there are some.
TEST(ProjectOpen, ProjectLoadedGoesToExtensionsForTheOpenedPathOnly)
{
    struct Host : Scripts::Extensions {
        QList<QPair<int, QVariantMap>> runs;
        // The mask has one bit per hook kind. Setting the bit of ProjectLoaded alone asks for no
        // other hook.
        uint32_t hookMask() const override { return 1u << Scripts::ProjectLoaded; }
        void runHook(int kind, const QVariantMap& payload) override { runs.append({kind, payload}); }
        void setProjectBridge(Scripts::ProjectBridge*) override {}
        QList<Scripts::MenuEntry> menuEntriesFor(const QString&, const QString&) const override { return {}; }
    };
    QTemporaryDir dir;
    const QString demo = dir.filePath(QStringLiteral("demo.morvellan"));
    writeProject(demo, morvellan::ProjectState());

    // Before the extension host starts the payload waits.
    Window early;
    // No extensions are set at this point, so the payload has to be kept in pendingProjectLoaded
    // with the path and the name without its ending.
    early.w.loadProjectFromFile(demo);
    EXPECT_EQ(early.w.pendingProjectLoaded.value(QStringLiteral("name")).toString(), QStringLiteral("demo"));
    EXPECT_EQ(early.w.pendingProjectLoaded.value(QStringLiteral("path")).toString(), demo);

    Host host;
    Scripts::setExtensions(&host);
    Window win;
    win.w.loadProjectFromFile(demo);
    // The registered pointer refers to a local object. It is taken back before the assertions, as
    // a fatal one would leave the test with the pointer still set.
    Scripts::setExtensions(nullptr);
    ASSERT_EQ(host.runs.size(), 1);
    EXPECT_EQ(host.runs[0].first, 7);
    EXPECT_EQ(host.runs[0].second,
              (QVariantMap{{QStringLiteral("path"), demo}, {QStringLiteral("name"), QStringLiteral("demo")}}));

    // With plug-ins to restore the hook waits for them, and is dropped once another path is open.
    const QString song = dir.filePath(QStringLiteral("song.morvellan"));
    writeProject(song, demoSong(QStringLiteral("/nowhere/kick.wav")));
    // The first pass leaves the project open and expects one run. The second switches to another
    // path during the restore and expects none.
    for (const bool moveOn : {false, true}) {
        host.runs.clear();
        Scripts::setExtensions(&host);
        Window restoring;
        // The clip's file is missing here as well. Answering true lets the open go on without it;
        // the default hook would cancel and nothing would be restored.
        restoring.w.missingMediaDialog = [](QList<missingmedia::Item>&, const QString&) { return true; };
        restoring.w.loadProjectFromFile(song);
        // The open has returned, but the plug-ins have not been restored yet, so the hook must not
        // have run.
        EXPECT_TRUE(host.runs.isEmpty()) << "before the restore";
        if (moveOn)
            restoring.w.currentProjectPath = demo;
        // Waits for both loads and for the end of the restore; a restore object that is already
        // gone counts as ended.
        EXPECT_TRUE(waitFor([&] {
            return restoring.loads.size() >= 2 &&
                   (!restoring.w.pendingRestore || restoring.w.pendingRestore->finished());
        }));
        // One more pass gives a call queued at the very end of the restore the chance to run. In
        // the second case it also gives a wrongly kept hook the chance to show itself.
        QApplication::processEvents();
        Scripts::setExtensions(nullptr);
        EXPECT_EQ(host.runs.size(), moveOn ? 0 : 1);
    }
}

// A project counts as a copy when its id is recorded in the settings for another path. Lineage and
// content then decide whether there is a question and what it says.
TEST(ProjectOpen, ACopyOfTheUsersProjectAsksFirst)
{
    QTemporaryDir dir;
    const QString mine = dir.filePath(QStringLiteral("Mine.morvellan"));
    const QString theirs = dir.filePath(QStringLiteral("Theirs.morvellan"));
    morvellan::ProjectState own;
    own.metadata.projectId = QStringLiteral("id-417");
    // The lineage lists the saves from oldest to newest. It is compared entry by entry with that
    // of the copy to find where the two part.
    own.metadata.lineage = {QStringLiteral("f1"), QStringLiteral("f2")};
    own.metadata.tempo = 120.0;
    writeProject(mine, own);
    // Records Mine.morvellan as the user's own file for this id. Without the entry the second file
    // would not be recognised as a copy.
    app::openSettings()->setValue(QStringLiteral("projectIdentity/id-417"), mine);

    struct Case {
        QStringList copyLineage;
        double tempo;       // the same as the user's: the same content
        QString button;     // answered with; empty: no question
        QString origin;
        bool opened;
    };
    // The first copy has f1 and f2 like the original, so it started from the latest save. The
    // second shares just f1: the user saved once after it (f2) and the copy once (c1), hence 1
    // save ago and 1 more time. The third equals the original in tempo as well, so no question
    // appears.
    const Case cases[] = {
        {{QStringLiteral("f1"), QStringLiteral("f2")}, 90.0, QStringLiteral("Cancel"),
         QStringLiteral("It started from your latest save.\n\n"), false},
        {{QStringLiteral("f1"), QStringLiteral("c1")}, 90.0, QStringLiteral("Open Their Copy Only"),
         QStringLiteral("It started from your project as it was 1 save ago, and was saved 1 more time after that.\n\n"),
         true},
        {{QStringLiteral("f1"), QStringLiteral("f2")}, 120.0, QString(), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        // Starts from the user's state, so the copy differs in nothing but lineage and tempo. It
        // is written over the file of the previous case.
        morvellan::ProjectState copy = own;
        copy.metadata.lineage = c.copyLineage;
        copy.metadata.tempo = c.tempo;
        writeProject(theirs, copy);
        Window win;
        QStringList buttons;
        QString defaultButton;
        win.answer = [&](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            // The texts are copied while the box is open, because the checks run after the open
            // has returned and the box may be gone by then.
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            // Button texts can carry an & that marks the shortcut letter. It is removed before the
            // comparison, or a button with one would not be found and not be clicked.
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove(u'&') == c.button)
                    b->click();
        };
        win.w.loadProjectFromFile(theirs);
        if (c.button.isEmpty()) {
            EXPECT_TRUE(win.boxes.isEmpty());
        } else {
            ASSERT_EQ(win.boxes.size(), 1);
            EXPECT_EQ(win.boxes[0],
                      QStringLiteral("A Copy of Your Project|\"Theirs\" is a copy of your project \"Mine\".\n\n") +
                          c.origin +
                          QStringLiteral("Compare it with yours? Their copy appears in Project Versions beside your "
                                         "project, with what changed and a way to listen to both. Nothing changes "
                                         "unless you choose to use their copy."));
            ASSERT_EQ(buttons.size(), 3);
            EXPECT_TRUE(buttons.contains(QStringLiteral("Compare With Mine")));
            EXPECT_TRUE(buttons.contains(QStringLiteral("Open Their Copy Only")));
            EXPECT_EQ(defaultButton, QStringLiteral("Compare With Mine"));
        }
        // The window is new in each case, so after Cancel no path may be set, while both other
        // cases must end with the copy open.
        EXPECT_EQ(win.w.currentProjectPath, c.opened ? theirs : QString());
    }

    // Compare With Mine opens the user's project and keeps the copy for Project Versions.
    morvellan::ProjectState copy = own;
    // Another tempo makes the content differ; an identical copy would open without a question.
    copy.metadata.tempo = 95.0;
    writeProject(theirs, copy);
    Window win;
    win.answer = [](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Compare With Mine"))
                b->click();
    };
    win.w.loadProjectFromFile(theirs);
    EXPECT_EQ(win.w.currentProjectPath, mine);
    // The copy's path is held here until Project Versions picks it up on a later turn of the event
    // loop. The wait below sees it emptied again.
    EXPECT_EQ(win.w.incomingCopyPath, theirs);
    // On the next turn Project Versions opens with their copy first.
    ASSERT_TRUE(waitFor([&] { return win.w.versionsOverlay && win.w.incomingCopyPath.isEmpty(); }));
    // Fatal, since the first card is read next. The copy must come before the cards of the user's
    // own versions.
    ASSERT_FALSE(win.w.versionsOverlay->cards.empty());
    EXPECT_EQ(win.w.versionsOverlay->cards[0].entry.id, QStringLiteral("incoming"));
    EXPECT_EQ(win.w.versionsOverlay->cards[0].entry.path, QFileInfo(theirs).absoluteFilePath());
    // The settings are shared with later tests. Removing the group also removes the entry below
    // it, so no later project is taken for a copy.
    app::openSettings()->remove(QStringLiteral("projectIdentity"));
}

// Title and button count the files that are still missing, not the rows of the table: with one
// missing and one found, both say 1. When nothing is missing any more, the texts change to the
// plain open.
TEST(MissingAudioDialog, TitlesAndButtonsFollowTheCount)
{
    QTemporaryDir dir;
    const auto item = [&](const QString& name) {
        missingmedia::Item i;
        i.path = QStringLiteral("/gone/Audio/") + name;
        i.key = i.path;
        i.fileName = name;
        i.usedBy = {QStringLiteral("Audio clip")};
        return i;
    };
    // One real file stands in for every found entry; the entries differ by their own names.
    const QString kick = dir.filePath(QStringLiteral("Found/kick.wav"));
    ASSERT_TRUE(makeKick(kick));

    struct Case {
        int missing;
        int found;
        QString title;
        QString button;
    };
    const Case cases[] = {
        {1, 0, QStringLiteral("1 audio file could not be found"), QStringLiteral("Open Without 1 File")},
        {2, 0, QStringLiteral("2 audio files could not be found"), QStringLiteral("Open Without 2 Files")},
        {1, 1, QStringLiteral("1 audio file could not be found"), QStringLiteral("Open Without 1 File")},
        {0, 2, QStringLiteral("All missing audio has been found"), QStringLiteral("Open Project")},
    };
    for (const Case& c : cases) {
        QList<missingmedia::Item> items;
        // The found items go in before the missing ones, so the missing rows can be on top just
        // because the dialog orders them itself.
        for (int i = 0; i < c.found; ++i) {
            items << item(QStringLiteral("found%1.wav").arg(i));
            items.back().found = kick;
        }
        for (int i = 0; i < c.missing; ++i)
            items << item(QStringLiteral("gone%1.wav").arg(i));
        missingmedia::Dialog dialog(items, QStringLiteral("demo"));
        EXPECT_EQ(dialog.titleLabel()->text(), c.title);
        EXPECT_EQ(dialog.primaryButton()->text(), c.button);
        // Found files keep their row, so the row count is the sum of both. Row c.missing is then
        // the first found one.
        ASSERT_EQ(dialog.table()->rowCount(), c.missing + c.found);
        // Missing rows first.
        if (c.missing > 0)
            EXPECT_TRUE(dialog.table()->item(0, 0)->text().startsWith(QStringLiteral("\u2022  gone")));
        if (c.found > 0)
            EXPECT_TRUE(dialog.table()->item(c.missing, 2)->text().startsWith(QStringLiteral("Found: ")));
    }
}

// What a drop does depends on where it lands and what it holds: a file on a row, a folder off the
// rows, or a file off the rows.
TEST(MissingAudioDialog, DropsPointARowOrSearchFolders)
{
    QTemporaryDir dir;
    // BigKick.wav matches none of the wanted names, so it can be assigned by pointing at a row but
    // not by a search. The snare lies three folders deep to test the search through subfolders.
    const QString renamed = dir.filePath(QStringLiteral("Elsewhere/BigKick.wav"));
    const QString snare = dir.filePath(QStringLiteral("Pack/Deep/Down/snare.wav"));
    ASSERT_TRUE(makeKick(renamed));
    ASSERT_TRUE(makeKick(snare));
    // Builds the list anew for each dialog, so files found in the first one do not carry over to
    // the second.
    const auto make = [] {
        QList<missingmedia::Item> items;
        for (const char* name : {"kick.wav", "snare.wav"}) {
            missingmedia::Item i;
            i.path = QStringLiteral("/gone/Audio/") + QLatin1String(name);
            i.key = i.path;
            i.fileName = QLatin1String(name);
            i.usedBy = {QStringLiteral("Audio clip"), QStringLiteral("Audio asset bin")};
            items << i;
        }
        return items;
    };
    // Builds the drop event by hand and passes it straight to the handler, without a real drag.
    // The point is in coordinates of the dialog, and the data lives until the call has returned.
    const auto drop = [](DropDialog& d, const QString& path, QPoint at) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDropEvent event(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        d.dropEvent(&event);
        EXPECT_TRUE(event.isAccepted());
    };

    DropDialog dialog(make(), QStringLiteral("demo"));
    // The dialog is shown and its events are run before row positions are read, so the table has
    // been laid out.
    dialog.show();
    QApplication::processEvents();
    dialog.grab().save(artefact(QStringLiteral("missing-audio-2-files.png")));

    // One file on the first row points that row, whatever its name.
    QTableWidget* table = dialog.table();
    // The table gives the row's rectangle in coordinates of its viewport, so the centre is mapped
    // to the dialog before the drop.
    const QRect row0 = table->visualItemRect(table->item(0, 0));
    drop(dialog, renamed, table->viewport()->mapTo(&dialog, row0.center()));
    EXPECT_EQ(dialog.items()[0].found, renamed);
    EXPECT_TRUE(dialog.items()[1].found.isEmpty());
    EXPECT_EQ(dialog.titleLabel()->text(), QStringLiteral("1 audio file could not be found"));

    // A folder dropped anywhere is searched with its subfolders.
    drop(dialog, dir.filePath(QStringLiteral("Pack")), QPoint(5, 5));
    // The search through Pack fills in the second item and leaves the first alone, which already
    // had its file.
    EXPECT_EQ(dialog.items()[1].found, snare);
    EXPECT_EQ(dialog.titleLabel()->text(), QStringLiteral("All missing audio has been found"));
    EXPECT_EQ(dialog.primaryButton()->text(), QStringLiteral("Open Project"));
    QApplication::processEvents();
    dialog.grab().save(artefact(QStringLiteral("missing-audio-all-found.png")));

    // A single file dropped off the rows only matches by name, and its folder is searched.
    DropDialog byName(make(), QStringLiteral("demo"));
    // A second dialog with nothing found yet, so the effect of the two drops below can be told
    // from that of the drops above.
    byName.show();
    drop(byName, renamed, QPoint(5, 5));
    // Off the rows the name has to match. BigKick.wav is not kick.wav and its folder holds nothing
    // wanted, so the drop is accepted but changes no item.
    EXPECT_TRUE(byName.items()[0].found.isEmpty());
    drop(byName, snare, QPoint(5, 5));
    EXPECT_EQ(byName.items()[1].found, snare);
    // The folder of the dropped file becomes the starting point for the next search.
    EXPECT_EQ(byName.searchFolder, QFileInfo(snare).absolutePath());
}

// The card and the busy cursor must give way while at least one modal window is up. The indicator
// counts such windows, so overlapping ones are handled in any order of closing.
TEST(ProjectOpenIndicator, ModalWindowsHideTheCardAndGiveBackTheCursor)
{
    QWidget owner;
    owner.resize(900, 600);
    owner.show();
    QApplication::processEvents();
    // Override cursors form a stack for the whole application. Leftovers are removed first, or the
    // checks for no cursor could fail because of an earlier test.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();

    projectopen::Indicator indicator(&owner, QStringLiteral("/songs/Demo.morvellan"));
    projectopen::Card* card = indicator.card();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->text(), QStringLiteral("Getting started"));
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    card->setProgress(QStringLiteral("Loading plug-ins"), 0.45);
    card->grab().save(artefact(QStringLiteral("open-card.png")));

    // The boxes are shown with show() rather than exec(), so the test keeps control and can
    // overlap two of them.
    QMessageBox first(QMessageBox::Question, QStringLiteral("Plug-in"), QStringLiteral("Load it?"));
    first.setWindowModality(Qt::ApplicationModal);
    QMessageBox second(QMessageBox::Warning, QStringLiteral("Other"), QStringLiteral("Again?"));
    second.setWindowModality(Qt::ApplicationModal);
    QWidget tool;
    tool.setWindowFlag(Qt::Tool);

    tool.show();
    EXPECT_TRUE(card->isVisible()) << "a non-modal window leaves the card";
    first.show();
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(QApplication::overrideCursor());
    second.show();
    // The count goes from 2 to 1 here, so card and cursor stay away. Hiding the second box brings
    // it to 0 and both return.
    first.hide();
    EXPECT_FALSE(card->isVisible()) << "one modal window is still up";
    EXPECT_FALSE(QApplication::overrideCursor());
    second.hide();
    EXPECT_TRUE(card->isVisible());
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // A stray hide never counts below zero.
    second.show();
    second.hide();
    second.hide();
    // One show and two hides must end at 0. At -1 the next modal window would bring the count just
    // to 0 and the card would stay visible above it.
    EXPECT_EQ(indicator.modalCount(), 0);
    EXPECT_TRUE(card->isVisible());
}

TEST(ProjectOpenIndicator, BusyOverlayPicture)
{
    QWidget owner;
    owner.resize(600, 400);
    LoadingOverlay overlay(&owner);
    overlay.message = QStringLiteral("Loading kick.wav");
    overlay.angle = 120.0;
    // The grab renders the widget without showing it. The picture is measured in device pixels, so
    // 260x120 presumes a scale factor of 1.
    overlay.resize(260, 120);
    const QImage picture = overlay.grab().toImage();
    EXPECT_EQ(picture.size(), QSize(260, 120));
    picture.save(artefact(QStringLiteral("busy-overlay-260x120.png")));
}

// Moves one file and looks for its old path in the clips and in the whole project built back from
// the window.
TEST(ProjectOpen, RelocatedAudioLeavesNoOldPathBehind)
{
    MainWindow w;
    morvellan::ProjectState song = demoSong(QStringLiteral("/rec/Takes/Kick.wav"));
    morvellan::ClipState other = song.tracks[0].clips[0];
    other.clipId = 2;
    // Differs from the first path just in the case of one letter. On a case-sensitive file system
    // it is another file, so the move must not touch it.
    other.filePath = QStringLiteral("/rec/Takes/kick.wav"); // another file here
    song.tracks[0].clips.append(other);
    // This is a plain MainWindow without the recording loader, so the inserts are dropped to keep
    // plug-ins from being loaded.
    song.plugins.clear();
    w.applyProjectState(song);

    w.relocateAudioPath(QStringLiteral("/rec/Takes/Kick.wav"), QStringLiteral("/songs/Audio/Kick.wav"));
    QStringList clips;
    for (const morvellan::ClipData* c : w.timeline->clips)
        clips << c->filePath;
    // Sorted because the order of the clips does not matter; upper case sorts by its character
    // code like any other letter.
    clips.sort();
    EXPECT_EQ(clips, (QStringList{QStringLiteral("/rec/Takes/kick.wav"), QStringLiteral("/songs/Audio/Kick.wav")}));
    const QByteArray built = QJsonDocument(w.buildProjectState().toJson()).toJson();
    // Searching the complete JSON also catches an old path kept somewhere other than in a clip. Qt
    // writes slashes unescaped, so the plain path can be searched for.
    EXPECT_FALSE(built.contains("/rec/Takes/Kick.wav"));
    EXPECT_TRUE(built.contains("/rec/Takes/kick.wav"));
    EXPECT_EQ(w.movedFiles.value(QStringLiteral("/rec/Takes/Kick.wav")), QStringLiteral("/songs/Audio/Kick.wav"));

    // To itself: nothing recorded.
    w.relocateAudioPath(QStringLiteral("/a/b.wav"), QStringLiteral("/a/./b.wav"));
    // /a/./b.wav is the same file as /a/b.wav once the path is cleaned, so the map still holds
    // just the first move.
    EXPECT_EQ(w.movedFiles.size(), 1);
}

// The move is remembered and applied when the state is built, so it also reaches a clip that
// enters the timeline later with the old path.
TEST(ProjectOpen, AClipArrivingAfterARelocationIsBuiltWithTheNewPath)
{
    // Clips placed after the move (a late placement, a paste) may still carry the old path.
    const struct {
        // The path is cleaned before it is looked up, so /rec/Takes/./Kick.wav is recognised as
        // the moved file. A different case or a relative path is not, and stays as it came.
        const char* arriving;
        const char* built;
    } cases[] = {
        {"/rec/Takes/Kick.wav", "/songs/Audio/Kick.wav"},
        {"/rec/Takes/./Kick.wav", "/songs/Audio/Kick.wav"},
        {"/rec/Takes/kick.wav", "/rec/Takes/kick.wav"}, // another file on Linux
        {"Takes/Kick.wav", "Takes/Kick.wav"},           // relative: left to the project folder
    };
    for (const auto& c : cases) {
        // Declared before the window so that it is destroyed after it: the timeline is given a
        // bare pointer to this clip.
        auto late = std::make_unique<morvellan::ClipData>();
        MainWindow w;
        morvellan::ProjectState song = demoSong(QStringLiteral("/rec/Takes/Kick.wav"));
        song.plugins.clear();
        w.applyProjectState(song);
        w.relocateAudioPath(QStringLiteral("/rec/Takes/Kick.wav"), QStringLiteral("/songs/Audio/Kick.wav"));

        late->kind = QStringLiteral("audio");
        late->filePath = QString::fromUtf8(c.arriving);
        late->timelinePositionSeconds = 4.0;
        late->clipLengthSeconds = 0.2;
        // Added directly to the timeline after the move, with the path set just before, so the
        // relocation itself had no chance to rewrite it.
        w.timeline->addClipItem(late.get(), false);

        QStringList built;
        for (const morvellan::TrackState& t : w.buildProjectState().tracks)
            for (const morvellan::ClipState& clip : t.clips)
                built << clip.filePath;
        built.sort();
        // Two clips are expected: the song's own, which the move rewrote, and the late one. Where
        // the late path is rewritten too, the same path stands in the list twice.
        QStringList expected{QStringLiteral("/songs/Audio/Kick.wav"), QString::fromUtf8(c.built)};
        expected.sort();
        EXPECT_EQ(built, expected) << c.arriving;
    }
}

TEST(ProjectOpen, DoubleClickedPluginFilesLoadAndOtherFilesDoNot)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("kick.wav"));
    ASSERT_TRUE(makeKick(wav));
    const QString folder = dir.filePath(QStringLiteral("Folder"));
    QDir().mkpath(folder);

    MainWindow w;
    QStringList loads;
    // Replaces the real loading and records path, track and uid in one string, so a single
    // comparison checks all three. The track -1 with an empty uid reads as " -1 []".
    w.pluginController()->pluginLoader = [&](const QString& path, int track, const QString& uid) {
        loads << QStringLiteral("%1 %2 [%3]").arg(path).arg(track).arg(uid);
        return 1;
    };
    QFileSystemModel model;
    model.setRootPath(QStringLiteral("/"));
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("/usr/lib/clap/ZamComp.clap"), true},
        {QStringLiteral("/usr/lib/vst3/ZamComp.vst3"), true},
        {QStringLiteral("/usr/lib/vst/ZamComp-vst.so"), true},
        {wav, false},
        {folder, false},
    };
    for (const auto& [path, loads_] : cases) {
        // The cases need the zam-plugins installed in these folders. A missing file is reported as
        // such and its case is left out, rather than failing later with a puzzling empty list.
        if (loads_ && !QFileInfo::exists(path)) {
            ADD_FAILURE() << "zam-plugins file missing: " << path.toStdString();
            continue;
        }
        loads.clear();
        w.onFileBrowserDoubleClicked(model.index(path));
        EXPECT_EQ(loads, loads_ ? QStringList{path + QStringLiteral(" -1 []")} : QStringList()) << path.toStdString();
    }
    loads.clear();
    // An invalid index, as a click beside the entries could give, must be ignored.
    w.onFileBrowserDoubleClicked(QModelIndex());
    EXPECT_TRUE(loads.isEmpty());

    // The browser's files tree, through its proxy, in capitals too.
    auto* pane = w.findChild<filestree::FilesPane*>(QStringLiteral("FilesTab"));
    ASSERT_TRUE(pane && pane->tree && pane->fileModel);
    // A real plug-in copied under a name with a capital ending, to show that the ending is matched
    // without regard to case.
    const QString upper = dir.filePath(QStringLiteral("Loud.CLAP"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/lib/clap/ZamComp.clap"), upper));
    // The tree shows pinned folders, so the temporary folder has to be pinned before the file can
    // have a row in it.
    pane->setPinnedFolders({dir.path()});
    const QModelIndex source = pane->fileModel->index(upper);
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(pane->tree->model());
    // The view's indexes belong to its proxy, not to the file model, so the index is mapped first.
    // A file that the proxy filters out would give an invalid index, and the next line catches
    // that.
    const QModelIndex shown = proxy ? proxy->mapFromSource(source) : source;
    ASSERT_TRUE(shown.isValid());
    emit pane->tree->doubleClicked(shown);
    EXPECT_EQ(loads, QStringList{upper + QStringLiteral(" -1 []")});

    // The linear and simple workflows load an effect onto the selected track, else the current one.
    const QString clap = QStringLiteral("/usr/lib/clap/ZamComp.clap");
    ASSERT_GT(w.trackHeaders.size(), 3);
    ASSERT_TRUE(w.trackHeaders[3]);
    // Workflow 0 passes -1 even though track 3 is selected. Workflows 1 and 2 pass the selected
    // track 3, and without a selection workflow 1 passes 0, the current track.
    const struct {
        int workflow;
        bool trackSelected;
        QString load;
    } flows[] = {
        {0, true, clap + QStringLiteral(" -1 []")},
        {1, true, clap + QStringLiteral(" 3 []")},
        {2, true, clap + QStringLiteral(" 3 []")},
        {1, false, clap + QStringLiteral(" 0 []")},
    };
    for (const auto& f : flows) {
        // The number is copied into the function, which stays set in the window after this pass of
        // the loop has ended.
        w.activeWorkflow = [n = f.workflow] { return n; };
        w.trackHeaders[3]->selected = f.trackSelected;
        loads.clear();
        w.onFileBrowserDoubleClicked(model.index(clap));
        EXPECT_EQ(loads, QStringList{f.load}) << f.workflow << " " << f.trackSelected;
    }
}

TEST(ProjectOpenIndicator, TheCardIsTitledByTheFileName)
{
    // Just the last ending is dropped, so demo.final.morvellan becomes demo.final. A name that
    // consists of an ending alone is kept whole, as the title would otherwise be empty.
    const std::pair<const char*, const char*> cases[] = {
        {"/songs/demo.final.morvellan", "demo.final"},
        {"/songs/.morvellan", ".morvellan"},
        {"My Song", "My Song"},
    };
    QWidget owner;
    owner.resize(600, 400);
    for (const auto& [path, title] : cases) {
        projectopen::Indicator indicator(&owner, QString::fromUtf8(path));
        ASSERT_TRUE(indicator.card());
        EXPECT_EQ(indicator.card()->projectName, QString::fromUtf8(title));
        EXPECT_TRUE(indicator.card()->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The card of 340x80 is centred in the owner of 600x400: (600 - 340) / 2 = 130 and (400 -
        // 80) / 2 = 160.
        EXPECT_EQ(indicator.card()->geometry(), QRect(130, 160, 340, 80));
    }
}

TEST(ProjectOpen, CoverArtIsStoredAtMost512Square)
{
    QTemporaryDir dir;
    // Writes a plain coloured picture of the given size and returns its path. The file format
    // follows from the ending, so one of the cases is a JPEG.
    const auto picture = [&](const QString& name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    };
    // The longer side is brought down to 512 and the ratio kept: 4000x2000 becomes 512x256 and
    // 600x1200 becomes 256x512. A picture of 300x200 already fits and is not enlarged.
    const std::pair<QString, QSize> cases[] = {
        {picture(QStringLiteral("wide.png"), QSize(4000, 2000)), QSize(512, 256)},
        {picture(QStringLiteral("tall.jpg"), QSize(600, 1200)), QSize(256, 512)},
        {picture(QStringLiteral("small.png"), QSize(300, 200)), QSize(300, 200)},
    };
    for (const auto& [path, stored] : cases) {
        MainWindow w;
        // Takes the place of the file dialog. The path is captured by an explicit copy, because it
        // is a structured binding, which older language standards do not let a lambda capture by
        // name.
        w.coverArtChooser = [path = path] { return path; };
        w.chooseCoverArt();
        EXPECT_EQ(w.statusText, QStringLiteral("Cover art set from %1").arg(QFileInfo(path).fileName()));
        EXPECT_TRUE(w.projectModified);
        // The cover is stored as base64 of a PNG whatever the source was, so the JPEG case has to
        // decode as PNG as well.
        const QImage back = QImage::fromData(QByteArray::fromBase64(w.buildProjectState().metadata.coverArt), "PNG");
        EXPECT_EQ(back.size(), stored) << path.toStdString();
        ASSERT_TRUE(w.infoStrip);
        EXPECT_EQ(w.infoStrip->coverData, w.buildProjectState().metadata.coverArt);
    }

    // A text file leaves the cover as it was.
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    // The name ends in .png but the content is text, so the failure must come from reading the
    // picture and not from checking the name.
    writeFile(text, "just words");
    MainWindow w;
    w.coverArtChooser = [&] { return text; };
    w.chooseCoverArt();
    EXPECT_EQ(w.statusText, QStringLiteral("Could not read notes.png as an image"));
    EXPECT_TRUE(w.buildProjectState().metadata.coverArt.isEmpty());
    EXPECT_TRUE(projectopen::coverImageFilter().contains(QStringLiteral("*.png")));
    EXPECT_TRUE(projectopen::coverImageFilter().startsWith(QStringLiteral("Images (")));
}

// Slots are handed out to distinct files in row order, 0 to 63. The second half checks which slots
// are uploaded again after a row has moved.
TEST(ProjectOpen, TheFirst64BinFilesGetSlotsAndAMovedRowLosesItsUpload)
{
    MainWindow w;
    ASSERT_TRUE(w.assetList);
    AssetBinList* bin = w.assetList.data();
    bin->clear();
    const auto row = [](const QString& path) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName());
        item->setData(AssetBinList::PathRole, path);
        return item;
    };
    const auto file = [](int i) { return QStringLiteral("/lib/Sounds/hit%1.wav").arg(i); };
    for (int i = 0; i < 70; ++i)
        bin->addItem(row(file(i)));
    // hit40 now stands in row 2 and again further down. It takes slot 2 and pushes hit2 to hit39
    // up by one, to 3 up to 40. Its second row uses no slot, so hit41 keeps 41, hit63 gets the
    // last slot and hit64 none, which reads as -1.
    bin->insertItem(2, row(file(40))); // listed twice: the slot of its first row
    w.rebuildAssetSlotMap();
    EXPECT_EQ(patternclips::sampleSlotForPath(w, file(0)), 0);
    EXPECT_EQ(patternclips::sampleSlotForPath(w, file(1)), 1);
    EXPECT_EQ(patternclips::sampleSlotForPath(w, file(40)), 2);
    EXPECT_EQ(patternclips::sampleSlotForPath(w, file(2)), 3);
    EXPECT_EQ(patternclips::sampleSlotForPath(w, file(39)), 40);
    EXPECT_EQ(patternclips::sampleSlotForPath(w, file(41)), 41);
    EXPECT_EQ(patternclips::sampleSlotForPath(w, file(63)), 63);
    EXPECT_EQ(patternclips::sampleSlotForPath(w, file(64)), -1);
    EXPECT_EQ(patternclips::sampleSlotForPath(w, file(69)), -1);

    // Six files in rows 0..5, each uploaded to its slot.
    bin->clear();
    QList<int> uploads;
    // Stands in for the real upload and notes the slot. Returning true reports success, so the
    // slot counts as filled and is not uploaded again without need.
    patternclips::setSampleUploader(w, [&](int slot, const AudioFile&) {
        uploads << slot;
        return true;
    });
    const morvellan::Pcm16Buffer audio = morvellan::Pcm16Buffer::fromFloats(std::vector<float>(64, 0.25f));
    for (int i = 0; i < 6; ++i) {
        bin->addItem(row(file(i)));
        // Registers decoded audio for a path directly, so the files under /lib need not exist.
        patternclips::setDecodedSample(w, file(i), audio, 1, 44100);
    }
    w.rebuildAssetSlotMap();
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(patternclips::ensureSlotUploaded(w, file(i)));
    ASSERT_EQ(uploads, (QList<int>{0, 1, 2, 3, 4, 5}));

    // Row 3 to row 5: slot 3's material goes; the untouched rows keep theirs.
    bin->insertItem(5, bin->takeItem(3));
    // Taking row 3 out and putting it back at 5 gives the order hit0, hit1, hit2, hit4, hit5,
    // hit3. Slots 3 to 5 now belong to other files than those uploaded there, while 0 to 2 are
    // unchanged.
    w.rebuildAssetSlotMap();
    EXPECT_EQ(patternclips::sampleSlotForPath(w, file(3)), 5);
    uploads.clear();
    for (int i : {0, 1, 2})
        ASSERT_TRUE(patternclips::ensureSlotUploaded(w, file(i)));
    EXPECT_TRUE(uploads.isEmpty());
    ASSERT_TRUE(patternclips::ensureSlotUploaded(w, file(4)));
    ASSERT_TRUE(patternclips::ensureSlotUploaded(w, file(3)));
    // hit4 is uploaded into slot 3 and hit3 into slot 5. The list was cleared before, so an upload
    // for one of the first three rows would show as an extra entry.
    EXPECT_EQ(uploads, (QList<int>{3, 5}));
}

// Goes through a whole failing open of a visible window, where the test above drove the indicator
// by itself.
TEST(ProjectOpenIndicator, AnOpenOfAShownWindowStepsAsideForItsMessageBox)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.morvellan"));
    writeFile(junk, "not json");
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();

    Window win;
    win.w.resize(1000, 700);
    win.w.show();
    QApplication::processEvents();
    // The flags start at the opposite of what is expected, so the test fails if the box handler
    // does not run.
    bool cardDuringBox = true;
    bool cursorDuringBox = true;
    bool cardBefore = false;
    win.answer = [&](QMessageBox* box) {
        projectopen::Indicator* indicator = projectopen::Indicator::current();
        cardBefore = indicator && indicator->card() && indicator->card()->isVisible();
        // The window's hook takes the place of showing the box, so the handler makes it modal and
        // shows it itself; that is what the indicator reacts to.
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
        cardDuringBox = indicator && indicator->card() && indicator->card()->isVisible();
        cursorDuringBox = QApplication::overrideCursor() != nullptr;
        // Hidden again before the handler returns, so the count of modal windows is back to what
        // it was when the open ends.
        box->hide();
    };
    win.w.loadProjectFromFile(junk);
    ASSERT_EQ(win.boxes.size(), 1);
    EXPECT_TRUE(cardBefore);
    EXPECT_FALSE(cardDuringBox);
    EXPECT_FALSE(cursorDuringBox);
    // The indicator ends with the open: no card, no busy cursor.
    EXPECT_EQ(projectopen::Indicator::current(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Searching the children as well shows that the card was deleted and not merely hidden.
    EXPECT_TRUE(win.w.findChildren<projectopen::Card*>().isEmpty());
}

// Locating one file by hand also looks for the other missing files beside it. What lies elsewhere
// takes a folder search, which goes through subfolders too.
TEST(MissingAudioDialog, LocatingOneFileFindsItsNeighboursAndSearchingAFolderAsks)
{
    QTemporaryDir dir;
    for (const char* name : {"kick.wav", "snare.wav", "hat.wav"})
        ASSERT_TRUE(makeKick(dir.filePath(QStringLiteral("Moved/") + QLatin1String(name))));
    // clap.wav lies outside Moved, so it has to stay missing after the first step.
    ASSERT_TRUE(makeKick(dir.filePath(QStringLiteral("Deep/er/clap.wav"))));
    QList<missingmedia::Item> items;
    for (const char* name : {"kick.wav", "snare.wav", "hat.wav", "clap.wav"}) {
        missingmedia::Item i;
        i.path = QStringLiteral("/gone/Audio/") + QLatin1String(name);
        i.key = i.path;
        i.fileName = QLatin1String(name);
        items << i;
    }
    missingmedia::Dialog dialog(items, QStringLiteral("demo"));
    EXPECT_EQ(dialog.searchFolder, QDir::homePath()) << "no stored folder exists any more";

    QStringList asked;
    // Takes the place of the file dialog and notes what the dialog was asked with. The filter is
    // cut at the first ;; so that just the entry for the wanted name is compared.
    dialog.chooseFile = [&](const QString& title, const QString& start, const QString& filter) {
        asked << title << start << filter.section(QStringLiteral(";;"), 0, 0);
        return dir.filePath(QStringLiteral("Moved/kick.wav"));
    };
    dialog.locateRow(0);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Locate kick.wav"), QDir::homePath(),
                                  QStringLiteral("kick.wav (kick.wav)")}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog.items()[i].found, QDir::cleanPath(dir.filePath(QStringLiteral("Moved/")) + items[i].fileName));
    // Still missing although three others were found, so the search went no further than the
    // folder of the located file.
    EXPECT_TRUE(dialog.items()[3].found.isEmpty());
    EXPECT_EQ(dialog.titleLabel()->text(), QStringLiteral("1 audio file could not be found"));

    dialog.chooseFolder = [&](const QString& title, const QString& start) {
        asked = {title, start};
        return dir.filePath(QStringLiteral("Deep"));
    };
    dialog.searchChosenFolder();
    // The search now starts in the folder where the last file was located, no longer in the home
    // folder.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Search a folder for the missing audio"),
                                  QFileInfo(dir.filePath(QStringLiteral("Moved/kick.wav"))).absolutePath()}));
    EXPECT_EQ(dialog.items()[3].found, QDir::cleanPath(dir.filePath(QStringLiteral("Deep/er/clap.wav"))));
    EXPECT_EQ(dialog.primaryButton()->text(), QStringLiteral("Open Project"));
}

// Opens the same copy first headless and then attended. The question, the entry in the recent
// projects and the cover picture on disk belong to the attended open alone; the project itself
// opens both times.
TEST(ProjectOpen, OnlyAnAttendedOpenAsksAboutCopiesAndListsTheProject)
{
    QTemporaryDir dir;
    const QString mine = dir.filePath(QStringLiteral("Mine.morvellan"));
    const QString theirs = dir.filePath(QStringLiteral("Theirs.morvellan"));
    morvellan::ProjectState own;
    own.metadata.projectId = QStringLiteral("id-9");
    own.metadata.projectName = QStringLiteral("Listed");
    writeProject(mine, own);
    // Mine.morvellan is already written, so this change and the cover go into the copy alone. The
    // different tempo is what makes the content differ and the question appear.
    own.metadata.tempo = 77.0;
    QImage art(8, 8, QImage::Format_RGB32);
    art.fill(Qt::red);
    // The raw PNG bytes are kept beside the base64 text in the project, to be compared with the
    // cover file later.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    art.save(&buffer, "PNG");
    own.metadata.coverArt = png.toBase64();
    writeProject(theirs, own);
    app::openSettings()->setValue(QStringLiteral("projectIdentity/id-9"), mine);
    const QString cover = projectCoverPath(theirs);
    ASSERT_FALSE(cover.isEmpty());
    // Reads the recent projects from the settings anew on each call and compares by the list's own
    // key rather than by the text of the path.
    const auto listed = [](const QString& path) {
        for (const RecentProjects::Entry& e : RecentProjects::load(*app::openSettings()))
            if (RecentProjects::sameProject(e.path, RecentProjects::entryKey(path)))
                return true;
        return false;
    };

    for (const bool headless : {true, false}) {
        // Entry and cover file are removed before each pass, so whatever is found afterwards was
        // written by this open.
        RecentProjects::remove(*app::openSettings(), theirs);
        QFile::remove(cover);
        Window win;
        win.w.headless = headless;
        win.answer = [](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("Open Their Copy Only"))
                    b->click();
        };
        win.w.loadProjectFromFile(theirs);
        EXPECT_EQ(win.boxes.size(), headless ? 0 : 1) << headless;
        EXPECT_EQ(win.w.currentProjectPath, theirs);
        EXPECT_EQ(listed(theirs), !headless) << headless;
        QFile written(cover);
        // A file that cannot be opened reads as empty, which is what the headless pass expects.
        EXPECT_EQ(written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray(), headless ? QByteArray() : png)
            << headless;
    }
    app::openSettings()->remove(QStringLiteral("projectIdentity"));
}

TEST(ProjectOpen, TheCurrentSoundsRowArmsItsFileAndShowsItsPeaks)
{
    QTemporaryDir dir;
    const QString kick = dir.filePath(QStringLiteral("kick.wav"));
    const QString snare = dir.filePath(QStringLiteral("snare.wav"));
    ASSERT_TRUE(makeKick(kick) && makeKick(snare));
    MainWindow w;
    ASSERT_TRUE(w.assetList && w.lcdDisplay && w.lcdDisplay->overview());
    AssetBinList* bin = w.assetList.data();
    bin->clear();
    // The group header takes row 0, so the kick is row 1 and the snare row 2.
    auto* group = new QListWidgetItem(QStringLiteral("Drums"));
    group->setData(AssetBinList::GroupHeaderRole, true);
    bin->addItem(group);
    for (const QString& path : {kick, snare}) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName());
        item->setData(AssetBinList::PathRole, path);
        bin->addItem(item);
    }
    // A reference to the overview's own data, not a copy, so each check below sees what is shown
    // at that moment.
    const std::vector<float>& shown = w.lcdDisplay->overview()->trace();

    // Not loaded yet: an empty overview, then the peaks once the file arrives.
    bin->setCurrentRow(1);
    // The path is armed as soon as the row is current, before the file has been decoded; just the
    // picture has to wait for the peaks.
    EXPECT_EQ(w.audioClips().armedSamplePath, kick);
    EXPECT_EQ(w.liveMidi.keyboardSamplePath, kick);
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(waitFor([&] { return w.audioClips().decodedAudio.contains(kick); }));
    const auto peaks = w.audioClips().decodedAudio.value(kick).peaks;
    ASSERT_TRUE(peaks && !peaks->empty());
    EXPECT_EQ(shown, *peaks);

    // A cached file shows at once and becomes the selected sample; a group row changes nothing.
    bin->setCurrentRow(2);
    // The snare is loaded so that going back to row 1 is a real change of row, this time to a file
    // already in the cache.
    ASSERT_TRUE(waitFor([&] { return w.audioClips().decodedAudio.contains(snare); }));
    bin->setCurrentRow(1);
    // No event is run between the change of row and this check, so the peaks must come straight
    // from the cache.
    EXPECT_EQ(shown, *peaks);
    EXPECT_EQ(w.audioClips().lastSelectedAssetPath, kick);
    bin->setCurrentRow(0);
    // The header has no file of its own, so the sample armed before has to stay.
    EXPECT_EQ(w.audioClips().armedSamplePath, kick);
    EXPECT_EQ(w.liveMidi.keyboardSamplePath, kick);
    EXPECT_EQ(shown, *peaks);

    // No current row: the overview empties and the keyboard lets go of the sample.
    bin->setCurrentItem(nullptr);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(w.liveMidi.keyboardSamplePath.isEmpty());
}

TEST(ProjectOpen, AFilesSoundsRowsLeaveOnlyForItsExactPath)
{
    MainWindow w;
    AssetBinList* bin = w.assetList.data();
    ASSERT_TRUE(bin);
    bin->clear();
    // The wanted path is listed twice and both rows must go. The other two differ in case and in a
    // doubled slash, and both must stay.
    const QStringList rows{QStringLiteral("/s/Kick.wav"), QStringLiteral("/s/kick.wav"), QStringLiteral("/s/Kick.wav"),
                           QStringLiteral("/s//Kick.wav")};
    for (const QString& path : rows) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName());
        item->setData(AssetBinList::PathRole, path);
        bin->addItem(item);
    }
    w.audioClips().assetFiles.insert(QStringLiteral("/s/Kick.wav"));
    w.removeAssetBinRowsForPath(QStringLiteral("/s/Kick.wav"));
    QStringList left;
    for (int r = 0; r < bin->count(); ++r)
        left << bin->item(r)->data(AssetBinList::PathRole).toString();
    // /s//Kick.wav would name the same file after cleaning, yet its row stays: rows are matched by
    // the exact text of the path.
    EXPECT_EQ(left, (QStringList{QStringLiteral("/s/kick.wav"), QStringLiteral("/s//Kick.wav")}));
    EXPECT_FALSE(w.audioClips().assetFiles.contains(QStringLiteral("/s/Kick.wav")));
    w.removeAssetBinRowsForPath(QStringLiteral("/s/KICK.wav"));
    EXPECT_EQ(bin->count(), 2);
}

// A bounced clip stores the id of its pattern and a hash of the content it was made from. It is
// marked when that hash no longer matches the pattern as it is now.
TEST(ProjectOpen, BouncedClipsAreMarkedWhenTheirPatternChanged)
{
    MainWindow w;
    const QString a = w.createPattern(QColor(), QString());
    const QString b = w.createPattern(QColor(), QString());
    std::vector<std::unique_ptr<morvellan::ClipData>> clips;
    // Adds an audio clip that carries the pattern id and hash. Its start time also makes the file
    // name unique, such as bounce2.wav at 2 s.
    const auto bounce = [&](const QString& pattern, const QString& hash, double at) {
        auto clip = std::make_unique<morvellan::ClipData>();
        clip->kind = QStringLiteral("audio");
        clip->filePath = QStringLiteral("/b/bounce%1.wav").arg(at);
        clip->timelinePositionSeconds = at;
        clip->clipLengthSeconds = 1.0;
        clip->bounceOfPattern = pattern;
        clip->bounceHash = hash;
        ClipItem* item = w.timeline->addClipItem(clip.get(), false);
        clips.push_back(std::move(clip));
        return item;
    };
    // The hashes are taken before the patterns are edited. The other two clips have no hash, or
    // name a pattern that does not exist, so neither can be compared.
    ClipItem* ofA = bounce(a, w.patternContentHashById(a), 0.0);
    ClipItem* ofB = bounce(b, w.patternContentHashById(b), 2.0);
    ClipItem* noHash = bounce(a, QString(), 4.0);
    ClipItem* ofGone = bounce(QStringLiteral("gone"), QStringLiteral("abc"), 6.0);
    ASSERT_TRUE(ofA && ofB && noHash && ofGone);
    // One note in each pattern changes the content of both, so the hashes stored in the clips are
    // now out of date.
    for (const QString& id : {a, b}) {
        morvellan::Note n;
        n.note = 64;
        n.lengthSteps = 2.0;
        w.patterns[id].notes.push_back(n);
    }

    w.markStaleBounces(a);
    EXPECT_TRUE(ofA->patternChanged);
    EXPECT_FALSE(ofB->patternChanged); // another pattern: left for its own call
    EXPECT_FALSE(noHash->patternChanged);
    // An empty id means that the bounces of all patterns are checked, so the clip of the second
    // pattern is marked now.
    w.markStaleBounces(QString());
    EXPECT_TRUE(ofB->patternChanged);
    EXPECT_FALSE(ofGone->patternChanged);
    w.patterns.erase(a);
    w.markStaleBounces(QString());
    // With its pattern gone there is nothing left to compare with, so the next check takes the
    // mark off again. The other clip's pattern still exists and stays marked.
    EXPECT_FALSE(ofA->patternChanged);
    EXPECT_TRUE(ofB->patternChanged);
}

// A pattern with a clip on the timeline opens through that clip. One without gets a detached clip,
// so it can be edited before it is placed.
TEST(ProjectOpen, APatternOfTheBinOpensInThePianoRoll)
{
    MainWindow w;
    ASSERT_TRUE(w.leftSidebar && w.leftSidebar->patternList && w.pianoRollView && w.centreStack);
    const QString placedId = w.createPattern(QColor(), QString());
    const QString looseId = w.createPattern(QColor(), QString());
    morvellan::ClipData* placed = patternclips::placeClipAt(w, placedId, 1, 2.0, false);
    ASSERT_NE(placed, nullptr);
    // The bin is filled again after the patterns were made, so that both have a row to be looked
    // up by id.
    w.refreshPatternBin();
    QListWidget* list = w.leftSidebar->patternList;
    const auto rowOf = [&](const QString& id) -> QListWidgetItem* {
        for (int r = 0; r < list->count(); ++r)
            if (list->item(r)->data(Qt::UserRole).toString() == id)
                return list->item(r);
        return nullptr;
    };
    ASSERT_TRUE(rowOf(placedId) && rowOf(looseId));

    emit list->itemDoubleClicked(rowOf(placedId));
    EXPECT_EQ(w.centreStack->currentWidget(), w.pianoRoll);
    // Comparing pointers shows that the piano roll edits the clip on the timeline itself and not a
    // copy of it.
    EXPECT_EQ(w.pianoRollView->clip, placed);
    EXPECT_EQ(patternclips::activeClip(w), placed);

    w.onPatternBinDoubleClicked(rowOf(looseId));
    EXPECT_EQ(w.pianoRollView->clip, w.detachedPatternClip(looseId));

    // An id neither placed nor in the library changes nothing.
    QListWidgetItem stray(QStringLiteral("Stray"));
    stray.setData(Qt::UserRole, QStringLiteral("no-such-pattern"));
    morvellan::ClipData* before = w.pianoRollView->clip;
    // Neither a row with an unknown id nor a null row may change the clip that is open.
    w.onPatternBinDoubleClicked(&stray);
    w.onPatternBinDoubleClicked(nullptr);
    EXPECT_EQ(w.pianoRollView->clip, before);
}

// The file is moved while its load is under way. Waiting placements, recorded takes and take
// groups all hold the old path and have to follow it to the new one.
TEST(ProjectOpen, AFileMovedWhileItLoadsLandsUnderItsNewPath)
{
    QTemporaryDir dir;
    const QString take = dir.filePath(QStringLiteral("Takes/kick.wav"));
    const QString kept = dir.filePath(QStringLiteral("Audio/kick.wav"));
    ASSERT_TRUE(makeKick(take));
    QDir().mkpath(QFileInfo(kept).absolutePath());
    ASSERT_TRUE(QFile::copy(take, kept));

    MainWindow w;
    // Null means that the clip could not be placed yet. The request waits for the file, for track
    // 0 at 1 s.
    EXPECT_EQ(w.requestAudioPlacement(take, 0, 1.0, false, false), nullptr); // waits for its file
    // A recorded take waiting for the same file, and a run still collecting its takes.
    w.recordFlow.pendingPlacements[take] = {{1.0, 3.0, 0.0, 0.0, 0.0}};
    w.ensureTakeAudioLoaded(take);
    auto group = std::make_shared<PendingTakeGroup>();
    // Two takes are expected and one is there, so the group is still collecting when the file
    // moves.
    group->expectedTakes = 2;
    RecordedClipInfo first;
    first.path = take;
    group->takes = {first};
    w.recordFlow.pendingTakeGroups.insert(7, group);

    w.relocateAudioPath(take, kept);
    // The waiting request is now filed under the new path. Left under the old one, it would not be
    // found when the audio arrives.
    EXPECT_TRUE(w.pendingPlacements.contains(kept));
    EXPECT_EQ(group->takes[0].path, kept);
    ASSERT_TRUE(waitFor([&] { return w.audioClips().decodedAudio.contains(kept); }));
    // The load was started with the old path, but its result must be stored under the new one
    // alone.
    EXPECT_FALSE(w.audioClips().decodedAudio.contains(take));
    QStringList placed;
    for (const morvellan::ClipData* c : w.timeline->clips)
        placed << QStringLiteral("%1 %2 %3").arg(c->filePath).arg(c->trackIndex).arg(c->timelinePositionSeconds);
    placed.sort();
    // Each entry reads as path, track and start. The one on track 0 at 1 s is the first request,
    // the one on track 1 at 3 s the recorded take.
    EXPECT_EQ(placed, (QStringList{kept + QStringLiteral(" 0 1"), kept + QStringLiteral(" 1 3")}));
    EXPECT_TRUE(w.pendingPlacements.isEmpty());
    EXPECT_TRUE(w.recordFlow.pendingPlacements.isEmpty());
    EXPECT_TRUE(w.recordFlow.decodingTakes.isEmpty());
    // The moved file is not decoded again.
    EXPECT_FALSE(w.audioLoadPool().isLoading(kept));
    // The audio is already in the cache under the new path, so asking for it again must not start
    // another load.
    w.ensureAudioLoaded(kept);
    EXPECT_FALSE(w.audioLoadPool().isLoading(kept));
}

// A sound that is on no track opens through a preview clip made for it. Once a clip on the
// timeline plays the file, that clip is opened instead.
TEST(ProjectOpen, ASoundOfTheBinOpensInTheQuickWindowThroughItsPreviewClip)
{
    QTemporaryDir dir;
    const QString kick = dir.filePath(QStringLiteral("kick.wav"));
    const QString snare = dir.filePath(QStringLiteral("snare.wav"));
    ASSERT_TRUE(makeKick(kick) && makeKick(snare));
    MainWindow w;
    AssetBinList* bin = w.assetList.data();
    ASSERT_TRUE(bin);
    bin->clear();
    for (const QString& path : {kick, snare}) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName());
        item->setData(AssetBinList::PathRole, path);
        bin->addItem(item);
    }
    // A hidden quick window counts as showing nothing, even if it still holds a clip from before.
    const auto shownClip = [&]() -> morvellan::ClipData* {
        ClipQuickWindow* quick = w.clipQuickWindow.data();
        return quick && quick->isVisible() ? quick->clipFor(quick->mainId) : nullptr;
    };
    // Reads the bottom editor in the same way, to check that opening a sound does not reach it.
    const auto editorClip = [&]() -> morvellan::ClipData* {
        auto* panel = qobject_cast<ClipEditorPanel*>(w.clipEditorPage.data());
        return panel ? panel->currentClip() : nullptr;
    };

    // Not decoded yet: said, nothing opens.
    emit bin->itemDoubleClicked(bin->item(0));
    EXPECT_EQ(w.statusText, QStringLiteral("Status: sample is still loading"));
    EXPECT_EQ(shownClip(), nullptr);

    w.ensureAudioLoaded(kick);
    w.ensureAudioLoaded(snare);
    ASSERT_TRUE(waitFor([&] {
        return w.audioClips().decodedAudio.contains(kick) && w.audioClips().decodedAudio.contains(snare);
    }));
    emit bin->itemDoubleClicked(bin->item(0));
    ASSERT_TRUE(w.assetPreviewClips.contains(kick));
    // The map of preview clips owns the clip and the window shows that same object, which is why
    // the bare pointers are compared.
    EXPECT_EQ(shownClip(), w.assetPreviewClips.value(kick).get());
    EXPECT_FALSE(w.timeline->clips.contains(shownClip())); // on no track
    EXPECT_EQ(w.clipQuickWindow->windowTitle(), QStringLiteral("kick.wav"));
    EXPECT_EQ(editorClip(), nullptr); // the bottom editor stays closed
    QDir().mkpath(UI_ARTEFACT_DIR);
    w.clipQuickWindow->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/clip-quick-bin-sample.png"));

    // A file a timeline clip plays opens that clip.
    morvellan::ClipData* placed = w.requestAudioPlacement(snare, 1, 2.0, false, false);
    // Unlike a file that is still loading, the snare is decoded by now, so the request returns its
    // clip at once.
    ASSERT_NE(placed, nullptr);
    emit bin->itemDoubleClicked(bin->item(1));
    EXPECT_EQ(shownClip(), placed);
    // No preview clip is made for the snare, as the clip on track 1 already stands for the file.
    EXPECT_FALSE(w.assetPreviewClips.contains(snare));
    EXPECT_EQ(editorClip(), nullptr);
}
