// Going back to a kept version, a received copy or the last save, and the
// media a saved document carries in its own "Audio" folder.

#include "model/AssetBin.h"
#include "model/MediaWalker.h"
#include "model/ProjectState.h"
#include "model/ProjectVersionKeep.h"
#include "model/SamplerState.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/timeline/AssetBinList.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Does nothing on undo or redo. It serves to make the undo stack unclean; the content is changed
// beside it, directly in the state.
struct Step : QUndoCommand {
    void undo() override {}
    void redo() override {}
};

/** A window with a saved project named `name`, its boxes recorded and answered. */
struct Saved {
    // The hooks set in the constructor capture the address of this object, so a Saved has to stay
    // where it was built and must not be copied or moved.
    MainWindow w;
    QStringList boxes; // "title|text"
    // Read when a box appears, so a test can change the reply between two calls.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    // The hooks have to be in place before the save at the end, which asks for the name. That save
    // also keeps a first version, so a fresh Saved starts with one entry in versions().
    explicit Saved(const QString& name)
    {
        w.modalBoxShown = [this](QMessageBox* box) {
            boxes << box->windowTitle() + QLatin1Char('|') + box->text();
            box->setResult(answer);
        };
        // The name is captured by value, because the hook lives on after the constructor's
        // argument may be gone.
        w.askNameSheet = [name](const QString&, const QString&, const QString&) {
            return std::optional<QString>(name);
        };
        // Title bar and state both get the name before the save, so the written document carries
        // it too.
        w.topHeaderBar()->setProjectTitle(name);
        w.appliedState.metadata.projectName = name;
        w.saveProjectAs();
    }
    // The newest version comes first, so after a step that keeps one, first() is the version just
    // made. Path and id are read at each call and follow the window's current project.
    QList<keptversions::Version> versions() const
    {
        return keptversions::listVersions(w.currentProjectPath, w.appliedState.metadata.projectId);
    }
    /** Changes the project's content (its name) through one undo step. */
    void edit(const QString& name)
    {
        // The name is set directly and the step holds no old value, so undoing it would not bring
        // the name back. projectModified is not touched: the project counts as unsaved through its
        // undo history alone.
        w.appliedState.metadata.projectName = name;
        w.undoStack->push(new Step);
    }
};

QString nameIn(const QByteArray& document)
{
    bool ok = false;
    return morvellan::readProjectDocument(document, &ok).metadata.projectName;
}

// Makes the missing parent folders and replaces an existing file. It returns void because
// ASSERT_TRUE requires that; a failed open ends this helper and is reported as a test failure.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// Goes through three situations with no way back: never saved, saved and unchanged, and changed
// but with the file gone from disk. The reason is given in the status text, without a box.
TEST(SaveRestore, RevertSaysWhyWhenThereIsNothingToGoBackTo)
{
    MainWindow never;
    never.revertToLastSave(true);
    EXPECT_EQ(never.statusText,
              QStringLiteral("This project has not been saved yet, so there is no save to revert to."));

    Saved s(QStringLiteral("Revert Nothing"));
    s.w.revertToLastSave(true);
    EXPECT_EQ(s.w.statusText, QStringLiteral("Nothing to revert: the project is as it was last saved."));
    s.edit(QStringLiteral("Changed"));
    // The window still knows a path here, yet the answer is the one for a project never saved:
    // what counts is whether the file is there.
    QFile::remove(s.w.currentProjectPath); // deleted since it was opened
    s.w.revertToLastSave(true);
    EXPECT_EQ(s.w.statusText,
              QStringLiteral("This project has not been saved yet, so there is no save to revert to."));
    EXPECT_TRUE(s.boxes.isEmpty());
}

// Reverts twice, first cancelled and then confirmed. The cancelled one must leave no trace. The
// confirmed one keeps the unsaved state as a version, loads the last save and leaves the project
// file's bytes alone.
TEST(SaveRestore, RevertKeepsTheUnsavedChangesAsAVersionFirst)
{
    Saved s(QStringLiteral("Revert Me"));
    const QString id = s.w.appliedState.metadata.projectId;
    // A UUID in plain text: 32 hex digits and 4 hyphens.
    ASSERT_EQ(id.size(), 36);
    // Read before any change, for the byte comparison at the end; the lambda closes the file again
    // at once.
    const QByteArray onDisk = [&] {
        QFile f(s.w.currentProjectPath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    s.edit(QStringLiteral("Unsaved Idea")); // only undo history: the flag stays clear
    ASSERT_FALSE(s.w.projectModified);

    s.answer = QMessageBox::Cancel;
    s.w.revertToLastSave(true);
    ASSERT_EQ(s.boxes.size(), 1);
    EXPECT_EQ(s.boxes[0], QStringLiteral("Revert to Last Save|Revert to the project as it was last saved (Just now)?"
                                         "\n\nYour unsaved changes are kept as a version first, so you can return "
                                         "to them from Project Versions."));
    // The one version is from the save in the constructor.
    EXPECT_EQ(s.versions().size(), 1); // cancelled: nothing kept, nothing changed
    EXPECT_TRUE(s.w.hasUnsavedChanges());

    s.answer = QMessageBox::Yes;
    // The counter goes up by exactly one with a confirmed revert, although the project file itself
    // is not written.
    const auto counter = s.w.saveCounter;
    s.w.revertToLastSave(true);
    const QList<keptversions::Version> kept = s.versions();
    // The version from the first save and the one just kept. The newer one comes first and has to
    // hold the unsaved name, which shows that it was kept before the saved state replaced it.
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(nameIn(keptversions::readVersionFile(kept.first().stateFile)), QStringLiteral("Unsaved Idea"));
    EXPECT_EQ(s.w.saveCounter, counter + 1);
    EXPECT_FALSE(s.w.hasUnsavedChanges());
    // The old steps belong to content that has been replaced, so they must not be left for an undo
    // to run on the reverted project.
    EXPECT_EQ(s.w.undoStack->count(), 0);
    EXPECT_EQ(s.w.appliedState.metadata.projectName, QStringLiteral("Revert Me"));
    EXPECT_EQ(s.w.appliedState.metadata.projectId, id);
    EXPECT_EQ(s.w.statusText,
              QStringLiteral("Reverted to the last save. Your unsaved changes are kept in Project Versions."));
    QFile f(s.w.currentProjectPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), onDisk); // nothing written to the project file
}

// Restores one of the project's own versions, then a copy received from someone else. Both must
// keep the current state first, leave the project's id and lineage as they are, and mark the
// result as unsaved.
TEST(SaveRestore, GoingBackToAVersionOrACopyKeepsTheIdentityAndMarksChanges)
{
    struct Case {
        // An empty label means a version of one's own; a filled one makes this a received copy and
        // changes the question's title. "Ana" is expected in lower case within the sentence: "Make
        // the project ana?".
        const char* label;
        const char* title;
        const char* description;
    };
    const Case cases[] = {
        {"", "Go Back to This Version", "the version saved Just now"},
        {"Ana", "Use Their Copy", "ana"},
    };
    for (const Case& c : cases) {
        Saved s(QStringLiteral("Going Back"));
        const QString id = s.w.appliedState.metadata.projectId;
        const QStringList lineage = s.w.appliedState.metadata.lineage;
        // Starts out as the version that the first save kept; the received copy overwrites path
        // and id and adds its source folder.
        projectversions::Entry entry;
        entry.id = s.versions().first().stamp;
        entry.time = QDateTime::currentDateTime();
        entry.path = s.versions().first().stateFile;
        entry.label = QString::fromUtf8(c.label);

        // A received copy lies in its own folder with its own identity and media.
        QTemporaryDir copyFolder;
        if (!entry.label.isEmpty()) {
            morvellan::ProjectState theirs;
            theirs.metadata.projectName = QStringLiteral("Their Mix");
            // A different id from the window's own, so the check further down can tell whether the
            // copy's identity slipped in.
            theirs.metadata.projectId = QStringLiteral("11111111-2222-3333-4444-555555555555");
            morvellan::AssetState asset;
            // This path does not exist here. The file is found by its name in the Audio folder
            // beside the copy, and the restored state must point there.
            asset.path = QStringLiteral("/their/machine/take.wav");
            theirs.assetBin << asset;
            writeFile(copyFolder.path() + QStringLiteral("/Audio/take.wav"), "RIFF");
            entry.path = copyFolder.path() + QStringLiteral("/Their Mix.morvellan");
            writeFile(entry.path, QJsonDocument(theirs.toJson()).toJson());
            entry.id = QStringLiteral("incoming");
            // Tells the restore where the copy lies, so that its media can be looked up below that
            // folder.
            entry.sourceFolder = copyFolder.path();
        }
        s.edit(QStringLiteral("Now"));
        s.w.restoreProjectVersion(entry, true);
        ASSERT_EQ(s.boxes.size(), 1);
        const QString description = QString::fromUtf8(c.description);
        EXPECT_EQ(s.boxes[0], QStringLiteral("%1|Make the project %2?\n\nThe project as it is now is kept as a version "
                                             "first, so you can return to it from Project Versions. Nothing is "
                                             "written to the project file until you save.")
                                  .arg(QString::fromUtf8(c.title), description));
        // The newest version has to hold the edited name "Now", so the state was kept before it
        // was replaced.
        EXPECT_EQ(nameIn(keptversions::readVersionFile(s.versions().first().stateFile)), QStringLiteral("Now"));
        // The undo stack is emptied by the restore, so this flag is what still marks the project
        // as unsaved. Without it the window could close without asking, and the restored content
        // would be lost.
        EXPECT_TRUE(s.w.projectModified);
        EXPECT_EQ(s.w.undoStack->count(), 0);
        EXPECT_EQ(s.w.appliedState.metadata.projectId, id);
        EXPECT_EQ(s.w.appliedState.metadata.lineage, lineage);
        EXPECT_EQ(s.w.statusText, QStringLiteral("Now using %1. The project as it was is kept in Project Versions; "
                                                 "save to keep this one.")
                                      .arg(description));
        if (!entry.label.isEmpty()) {
            EXPECT_EQ(s.w.appliedState.metadata.projectName, QStringLiteral("Their Mix"));
            ASSERT_EQ(s.w.appliedState.assetBin.size(), 1);
            // The path stays absolute, in the copy's own folder; a restore does not bring the file
            // into this project's Audio folder.
            EXPECT_EQ(s.w.appliedState.assetBin[0].path, copyFolder.path() + QStringLiteral("/Audio/take.wav"));
        }
    }
}

// First tries versions that cannot be read, then a readable one while the current state cannot be
// kept. Content and undo history have to survive in both situations.
TEST(SaveRestore, NothingChangesWhenTheVersionCannotBeReadOrTheProjectCannotBeKept)
{
    Saved s(QStringLiteral("Refused"));
    projectversions::Entry entry;
    entry.id = QStringLiteral("20260101-000000-000Z");
    entry.time = QDateTime::currentDateTime();
    // Three ways to be unreadable: a missing file (the empty entry is never written), text that is
    // not JSON, and valid JSON that is an array where an object is needed.
    for (const QByteArray& junk : {QByteArray(), QByteArray("not json"), QByteArray("[1, 2]")}) {
        QTemporaryDir d;
        entry.path = d.path() + QStringLiteral("/v.morvellan");
        if (!junk.isEmpty())
            writeFile(entry.path, junk);
        s.w.restoreProjectVersion(entry, false);
        EXPECT_EQ(s.w.statusText, QStringLiteral("Could not read that version"));
        // loadProjectFile() must leave the passed state as it was when it fails, so a caller can
        // go on using it.
        morvellan::ProjectState untouched;
        untouched.metadata.projectName = QStringLiteral("kept");
        EXPECT_FALSE(loadProjectFile(entry.path, untouched));
        EXPECT_EQ(untouched.metadata.projectName, QStringLiteral("kept"));
    }

    // The versions folder is a file: the current content cannot be kept.
    entry.path = s.w.currentProjectPath;
    const QString versions = QFileInfo(s.w.currentProjectPath).absolutePath() + QStringLiteral("/Versions");
    // The folder from the first save has to go before a plain file can take its name. With that
    // file in the way, the folder cannot be made again and keeping a version fails.
    ASSERT_TRUE(QDir(versions).removeRecursively());
    writeFile(versions, "in the way");
    s.edit(QStringLiteral("Precious"));
    const auto counter = s.w.saveCounter;
    s.w.restoreProjectVersion(entry, true);
    // The unreadable versions above added no box, so these two both come from this restore: the
    // question answered with Yes, then the warning.
    ASSERT_EQ(s.boxes.size(), 2); // the question, then the warning
    EXPECT_TRUE(s.boxes[1].startsWith(QStringLiteral("Could Not Go Back|The project as it is now could not be kept "
                                                     "as a version (")))
        << s.boxes[1].toStdString();
    EXPECT_TRUE(s.w.statusText.endsWith(QStringLiteral("), so nothing was changed.")));
    // The counter moves even though the version could not be kept, just as it does for a
    // successful revert.
    EXPECT_EQ(s.w.saveCounter, counter + 1);
    EXPECT_EQ(s.w.appliedState.metadata.projectName, QStringLiteral("Precious"));
    EXPECT_EQ(s.w.undoStack->count(), 1);

    // Without a screen the refusal is not shown as a box: the count of boxes stays at 2 and the
    // reason goes to harnessNotes.
    s.w.headless = true;
    s.w.restoreProjectVersion(entry, false);
    EXPECT_EQ(s.boxes.size(), 2);
    ASSERT_FALSE(s.w.harnessNotes.isEmpty());
    EXPECT_TRUE(s.w.harnessNotes.last().startsWith(QStringLiteral("restore refused: ")));
}

// Gathers media for a state whose clips and bin name six paths, then for a second state into the
// same folder, then into a folder that cannot be made. Each call rewrites the paths inside the
// state it is given.
TEST(SaveRestore, GatheringPointsTheStateIntoAudioAndCopiesEachFileOnce)
{
    QTemporaryDir project, a, b;
    const QString audio = project.path() + QStringLiteral("/Audio");
    const QString kickA = a.path() + QStringLiteral("/kick.wav");
    const QString kickB = b.path() + QStringLiteral("/kick.wav");
    const QString inside = audio + QStringLiteral("/pad.wav");
    writeFile(kickA, "one");
    writeFile(kickB, "two");
    writeFile(inside, "pad");
    // The state does not name this file, and the listing further down shows that it is not copied
    // along with its neighbour.
    writeFile(a.path() + QStringLiteral("/piano.sf2"), "sfbk");

    morvellan::ProjectState state;
    morvellan::TrackState track;
    morvellan::ClipState clip;
    clip.filePath = kickA;
    track.clips << clip;
    clip.filePath = kickB;
    track.clips << clip;
    clip.filePath = QStringLiteral("C:/Old/gone.wav"); // not here: left for the missing-media report
    track.clips << clip;
    // Already in the form that a saved document uses, so it is left alone, although no such file
    // exists here.
    clip.filePath = QStringLiteral("Audio/relative.wav");
    track.clips << clip;
    state.tracks << track;
    // kickA is used by a clip and by the bin. Both have to end at the same Audio/kick.wav, with
    // one copy on disk.
    for (const QString& path : {kickA, inside}) {
        morvellan::AssetState asset;
        asset.path = path;
        state.assetBin << asset;
    }

    MainWindow w;
    QHash<QString, QString> relocations;
    w.gatherProjectMedia(state, audio, &relocations);
    const QList<morvellan::ClipState>& clips = state.tracks[0].clips;
    EXPECT_EQ(clips[0].filePath, QStringLiteral("Audio/kick.wav"));
    // The name is taken by a file with other content, so a number is added: kick.wav holds "one"
    // and kick_1.wav holds "two".
    EXPECT_EQ(clips[1].filePath, QStringLiteral("Audio/kick_1.wav"));
    EXPECT_EQ(clips[2].filePath, QStringLiteral("C:/Old/gone.wav"));
    EXPECT_EQ(clips[3].filePath, QStringLiteral("Audio/relative.wav"));
    EXPECT_EQ(state.assetBin[0].path, QStringLiteral("Audio/kick.wav"));
    // Already in the folder, so just the path changes, from absolute to relative.
    EXPECT_EQ(state.assetBin[1].path, QStringLiteral("Audio/pad.wav"));
    // The file missing at C:/Old is not reported here: this list is for files that exist but could
    // not be brought in.
    EXPECT_TRUE(w.mediaNotGathered.isEmpty());
    EXPECT_EQ(QDir(audio).entryList(QDir::Files),
              (QStringList{QStringLiteral("kick.wav"), QStringLiteral("kick_1.wav"), QStringLiteral("pad.wav")}));
    // Plain audio is not entered in the relocations; the instrument files in a later test are.
    EXPECT_TRUE(relocations.isEmpty());

    // A second gathering finds its copies; an equal file is reused, a different one is not.
    morvellan::ProjectState again;
    again.tracks << morvellan::TrackState();
    for (const QString& path : {kickA, kickB}) {
        clip.filePath = path;
        again.tracks[0].clips << clip;
    }
    w.gatherProjectMedia(again, audio);
    EXPECT_EQ(again.tracks[0].clips[0].filePath, QStringLiteral("Audio/kick.wav"));
    // kick.wav differs from this source, so the search goes on to kick_1.wav, finds equal bytes
    // there and reuses it. The folder stays at three files.
    EXPECT_EQ(again.tracks[0].clips[1].filePath, QStringLiteral("Audio/kick_1.wav"));
    EXPECT_EQ(QDir(audio).entryList(QDir::Files).size(), 3);

    // The folder cannot be made: the path stays absolute and is reported.
    const QString blocked = project.path() + QStringLiteral("/Blocked");
    // A plain file by this name means that no folder can be made below it.
    writeFile(blocked, "file");
    morvellan::ProjectState stuck;
    morvellan::AssetState asset;
    asset.path = kickA;
    stuck.assetBin << asset;
    w.gatherProjectMedia(stuck, blocked + QStringLiteral("/Audio"));
    // Keeping the absolute path lets the project still find the file, where a relative one would
    // point at a copy that was never made.
    EXPECT_EQ(stuck.assetBin[0].path, kickA);
    EXPECT_EQ(w.mediaNotGathered, QStringList{kickA});
}

// A recording noted before any project exists has to be copied by the first save, after which its
// entry points to the copy.
TEST(SaveRestore, ASaveCarriesTheSessionsGeneratedAudio)
{
    AssetBin& bin = AssetBin::instance();
    bin.clear();
    QTemporaryDir temp;
    const QString take = temp.path() + QStringLiteral("/take.wav");
    writeFile(take, "RIFF take");
    bin.noteFile(take, AssetBin::Recording, QStringLiteral("Take"));

    // The save happens in this constructor, so the recording must already be noted by now.
    Saved s(QStringLiteral("Carried"));
    const QString audio = QFileInfo(s.w.currentProjectPath).absolutePath() + QStringLiteral("/Audio");
    EXPECT_TRUE(QFileInfo(audio + QStringLiteral("/take.wav")).isFile());
    // Still one entry: the copy takes the place of the temporary path and is not added beside it.
    ASSERT_EQ(bin.entries().size(), 1);
    EXPECT_EQ(bin.entries()[0].path, audio + QStringLiteral("/take.wav"));
    EXPECT_EQ(bin.entries()[0].home, audio);
    EXPECT_TRUE(bin.unsavedEntries().isEmpty()); // no question at close for it any more
    // The bin outlives this test; left in place, the entry would also be there when a later test
    // saves.
    bin.clear();
}

// A relative path is read against the project's folder, so saving under a new name must bring the
// file along, or "Audio/keep.wav" would point to nothing in the new place.
TEST(SaveRestore, SaveAsElsewhereTakesTheMediaOfTheOldFolderAlong)
{
    Saved s(QStringLiteral("Old Home"));
    const QString oldFolder = QFileInfo(s.w.currentProjectPath).absolutePath();
    writeFile(oldFolder + QStringLiteral("/Audio/keep.wav"), "RIFF keep");
    morvellan::AssetState asset;
    asset.path = QStringLiteral("Audio/keep.wav"); // as the opened file named it
    s.w.appliedState.assetBin = {asset};
    // The bin shows it, as an open puts it there: the save writes the bin's rows.
    ASSERT_TRUE(s.w.assetList);
    // The list takes ownership of the row once it is added.
    auto* row = new QListWidgetItem(QStringLiteral("keep.wav"));
    // The row holds the absolute path in the old folder, which is how the save can find the file
    // after the project's path has changed.
    row->setData(AssetBinList::PathRole, oldFolder + QStringLiteral("/Audio/keep.wav"));
    s.w.assetList->addItem(row);
    s.w.projectModified = true;

    s.w.askNameSheet = [](const QString&, const QString&, const QString&) {
        return std::optional<QString>(QStringLiteral("New Home"));
    };
    s.w.saveProjectAs();
    const QString newFolder = QFileInfo(s.w.currentProjectPath).absolutePath();
    ASSERT_NE(newFolder, oldFolder);
    QFile copy(newFolder + QStringLiteral("/Audio/keep.wav"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("RIFF keep"));
    QFile saved(s.w.currentProjectPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    bool ok = false;
    const morvellan::ProjectState state = morvellan::readProjectDocument(saved.readAll(), &ok);
    // State and bin both name the file, yet the saved document lists it once.
    ASSERT_EQ(state.assetBin.size(), 1);
    EXPECT_EQ(state.assetBin[0].path, QStringLiteral("Audio/keep.wav"));
}

// An SFZ file finds its samples by paths relative to itself, so it is copied into a folder of its
// own with that layout kept. An SF2 file is a single file and goes straight into Audio.
TEST(SaveRestore, InstrumentFilesTravelWithTheirSamples)
{
    QTemporaryDir source, other, project;
    const QString audio = project.path() + QStringLiteral("/Audio");
    const QString sfz = source.path() + QStringLiteral("/Piano/piano.sfz");
    writeFile(sfz, "<region> sample=samples/c4.wav\n<region> sample=samples/d4.wav\n");
    writeFile(source.path() + QStringLiteral("/Piano/samples/c4.wav"), "c4");
    writeFile(source.path() + QStringLiteral("/Piano/samples/d4.wav"), "d4");
    // Same file name but a different instrument, so it needs a second folder, "piano (SFZ)_1",
    // with its own sample beside it.
    const QString sameName = other.path() + QStringLiteral("/piano.sfz"); // another instrument, same name
    writeFile(sameName, "<region> sample=e4.wav\n");
    writeFile(other.path() + QStringLiteral("/e4.wav"), "e4");
    const QString sf2 = source.path() + QStringLiteral("/Fonts/strings.sf2");
    writeFile(sf2, "sfbk");

    // Builds a player state around a small chunk and has replaceSamplePath() put the path in. The
    // explicit lengths are needed because the literals contain zero bytes, at which a plain C
    // string would end.
    auto playerFor = [](const QString& path) {
        morvellan::PluginState p;
        p.stockUid = QString::fromLatin1(morvellan::kStockSoundFontUid);
        p.stateChunk = stockstate::replaceSamplePath(QByteArray("MSF2\x01\0\0\0\0\0\0\0", 12) + QByteArray(12, '\0') +
                                                         QByteArray("\x01\0\0\0", 4) + "x",
                                                     path);
        return p;
    };
    morvellan::ProjectState state;
    // sfz is listed twice, so both players have to end at one shared copy.
    state.plugins = {playerFor(sfz), playerFor(sf2), playerFor(sameName), playerFor(sfz)};

    MainWindow w;
    QHash<QString, QString> relocations;
    w.gatherProjectMedia(state, audio, &relocations);
    QStringList paths;
    // The paths are visited in the order of the plugins and passed by reference; here they are
    // just read.
    forEachSoundFontPlayerPath(state, [&](QString& p) { paths << p; });
    EXPECT_EQ(paths, (QStringList{QStringLiteral("Audio/piano (SFZ)/piano.sfz"), QStringLiteral("Audio/strings.sf2"),
                                  QStringLiteral("Audio/piano (SFZ)_1/piano.sfz"),
                                  QStringLiteral("Audio/piano (SFZ)/piano.sfz")}));
    for (const QString& copied : {QStringLiteral("piano (SFZ)/samples/c4.wav"), QStringLiteral("piano (SFZ)/samples/d4.wav"),
                                  QStringLiteral("piano (SFZ)_1/e4.wav"), QStringLiteral("strings.sf2")})
        EXPECT_TRUE(QFileInfo(audio + QLatin1Char('/') + copied).isFile()) << copied.toStdString();
    // Keyed by the cleaned source path, with the absolute place of the copy as the value, whereas
    // the state itself gets the path relative to the project.
    EXPECT_EQ(relocations.value(QDir::cleanPath(sfz)), audio + QStringLiteral("/piano (SFZ)/piano.sfz"));
    EXPECT_EQ(relocations.value(QDir::cleanPath(sf2)), audio + QStringLiteral("/strings.sf2"));
    EXPECT_TRUE(w.mediaNotGathered.isEmpty()) << w.mediaNotGathered.join(u',').toStdString();

    // Gathering again reuses the copies.
    morvellan::ProjectState again;
    again.plugins = {playerFor(sfz)};
    w.gatherProjectMedia(again, audio);
    paths.clear();
    forEachSoundFontPlayerPath(again, [&](QString& p) { paths << p; });
    EXPECT_EQ(paths, QStringList{QStringLiteral("Audio/piano (SFZ)/piano.sfz")});
    // Two instrument folders, as before: the second gathering made no third one. strings.sf2 is a
    // file and does not count.
    EXPECT_EQ(QDir(audio).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

// SFZ instruments are read aside while the window's timers go on: three large
// ones and one whose defines explode take far longer than a frame to read, yet
// the ticks of a 5 ms timer keep coming all along.
TEST(SaveRestore, ReadingSfzInstrumentsLetsTheWindowTurn)
{
    QTemporaryDir source, project;
    QByteArray big;
    // About a megabyte of short regions, which makes reading it slow enough to measure.
    while (big.size() < 1000000)
        big += "<region> sample=x.wav lokey=1 hikey=2\n";
    // Each define names the one before it twice, so the length doubles: $a1 is two x, $a2 four,
    // and $a25 would be 2^25 = 33554432. The file itself stays tiny.
    QByteArray chain = "#define $a0 x\n";
    for (int i = 1; i < 26; ++i)
        chain += "#define $a" + QByteArray::number(i) + " $a" + QByteArray::number(i - 1) + "$a" +
                 QByteArray::number(i - 1) + "\n";
    morvellan::ProjectState state;
    for (const char* name : {"one", "two", "three", "chain"}) {
        // Both %1 are filled by the one argument, giving for example one/one.sfz, so each
        // instrument has its own folder.
        const QString sfz = source.path() + QStringLiteral("/%1/%1.sfz").arg(QLatin1String(name));
        writeFile(sfz, QByteArray(name) == "chain" ? chain : big);
        morvellan::PluginState p;
        p.stockUid = QString::fromLatin1(morvellan::kStockSoundFontUid);
        p.stateChunk = stockstate::replaceSamplePath(QByteArray("MSF2\x01\0\0\0\0\0\0\0", 12) + QByteArray(12, '\0') +
                                                         QByteArray("\x01\0\0\0", 4) + "x",
                                                     sfz);
        state.plugins.append(p);
    }
    MainWindow w;
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    // Ticks arrive only while events are processed, so a gap between two of them shows how long
    // the window's thread was held up.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
        ++ticks;
    });
    timer.start();
    // No events run between starting the timer and the clock, so the first tick cannot come before
    // the clock is valid.
    clock.start();
    w.gatherProjectMedia(state, project.path() + QStringLiteral("/Audio"));
    const qint64 total = clock.elapsed();
    // The stretch after the last tick counts as a gap too. Had no tick come at all, the longest
    // gap would equal the total and the comparison below would fail.
    longest = std::max(longest, total - last);
    EXPECT_GT(ticks, 3) << total << " ms";
    // Read on the window's thread, the reads would be one gap as long as the whole.
    EXPECT_LT(longest, total / 4) << "of " << total << " ms";
    // The samples named x.wav do not exist either, but missing samples are not reported, so the
    // count stays at one.
    EXPECT_EQ(w.mediaNotGathered.size(), 1); // the exploding one
}
